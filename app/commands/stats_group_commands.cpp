// Commands over labelled groups: the values of population groups, hypothesis tests of population,
// value and paired groups, box-plot summaries and post hoc pairwise comparisons.

#include "app/analysis/stat_groups.hpp"
#include "app/analysis/statistical_tests.hpp"
#include "app/commands/stats_commands.hpp"
#include "app/data/event_columns.hpp"
#include "core/analysis/posthoc.hpp"
#include "core/analysis/statistics.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

constexpr std::uint64_t kDefaultMaxPoints = 500;

CommandResult get_group_values(Call& call) {
  const auto groups = call.arg<std::vector<StatTestGroup>>("groups");
  const std::uint64_t limit = call.optional_arg<std::uint64_t>("maxPoints").value_or(kDefaultMaxPoints);
  std::vector<std::vector<double>> loaded;
  loaded.reserve(groups.size());
  for (const auto& group : groups) {
    auto values = load_group_values(group);
    if (!values) return std::unexpected(std::move(values.error()));
    loaded.push_back(subsample_column(*values, limit));
  }
  OrderedJson out = OrderedJson::array();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    OrderedJson entry = OrderedJson::object();
    entry["label"] = groups[g].label;
    entry["values"] = json::finite_array(loaded[g]);
    out.push_back(std::move(entry));
  }
  return out;
}

// A hypothesis test of the `groups`, read as a list of Group, by `Run`.
template <class Group, auto Run>
CommandResult test_command(Call& call) {
  const auto test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<Group>>("groups");
  auto response = Run(test_type, groups);
  if (!response) return std::unexpected(std::move(response.error()));
  return test_response_json(*response);
}

OrderedJson group_summaries_to_json(const std::vector<analysis::statistics::GroupSummary>& summaries) {
  OrderedJson out = OrderedJson::array();
  for (const auto& summary : summaries)
    out.push_back(json::with_finite_numbers(analysis::statistics::to_json(summary)));
  return out;
}

CommandResult get_group_summary(Call& call) {
  const auto groups = call.arg<std::vector<StatTestGroup>>("groups");
  std::vector<analysis::statistics::GroupSummary> summaries;
  summaries.reserve(groups.size());
  for (const auto& group : groups) {
    auto values = load_group_values(group);
    if (!values) return std::unexpected(std::move(values.error()));
    summaries.push_back(analysis::statistics::summarize_group(group.label, *values));
  }
  return group_summaries_to_json(summaries);
}

CommandResult get_value_group_summary(Call& call) {
  const auto groups = call.arg<std::vector<ValueGroup>>("groups");
  std::vector<analysis::statistics::GroupSummary> summaries;
  summaries.reserve(groups.size());
  for (const auto& group : groups)
    summaries.push_back(analysis::statistics::summarize_group(group.label, group.values));
  return group_summaries_to_json(summaries);
}

// Pairwise comparisons of the `groups`, read as a list of Group.
template <class Group>
CommandResult pairwise_command(Call& call) {
  const auto test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<Group>>("groups");
  const auto post_hoc = call.optional_arg<std::string>("postHoc");
  const auto control = call.optional_arg<std::uint64_t>("control");
  if (groups.size() < 2) return std::unexpected("Need at least 2 groups");
  auto lists = load_compared_groups(groups);
  if (!lists) return std::unexpected(std::move(lists.error()));
  auto result = analysis::tests::pairwise_comparisons(
      test_type, post_hoc ? std::optional<std::string_view>(*post_hoc) : std::nullopt, control, lists->values,
      lists->labels);
  if (!result) return std::unexpected(std::move(result.error()));
  return json::with_finite_numbers(analysis::tests::to_json(*result));
}

}  // namespace

void register_stats_group_commands(CommandTable& table) {
  table.add_async("get_group_values", get_group_values);
  table.add_async("run_statistical_test", test_command<StatTestGroup, run_statistical_test>);
  table.add_async("run_test_on_value_groups", test_command<ValueGroup, run_test_on_value_groups>);
  table.add_async("run_paired_test", test_command<PairedValueGroup, run_paired_test>);
  table.add_async("get_group_summary", get_group_summary);
  table.add_async("get_value_group_summary", get_value_group_summary);
  table.add_async("run_pairwise_tests", pairwise_command<StatTestGroup>);
  table.add_async("run_pairwise_on_value_groups", pairwise_command<ValueGroup>);
}

}  // namespace morvantix::app
