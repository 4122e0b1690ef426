// Commands over labelled groups: the values of population groups, hypothesis tests of population,
// value and paired groups, box-plot summaries and post hoc pairwise comparisons.

#include <fmt/format.h>

#include "app/commands/event_columns.hpp"
#include "app/commands/stat_groups.hpp"
#include "app/commands/statistical_tests.hpp"
#include "app/commands/stats_commands.hpp"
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

CommandResult run_statistical_test_command(Call& call) {
  const auto test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<StatTestGroup>>("groups");
  auto response = run_statistical_test(test_type, groups);
  if (!response) return std::unexpected(std::move(response.error()));
  return test_response_json(*response);
}

CommandResult run_test_on_value_groups_command(Call& call) {
  const auto test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<ValueGroup>>("groups");
  auto response = run_test_on_value_groups(test_type, groups);
  if (!response) return std::unexpected(std::move(response.error()));
  return test_response_json(*response);
}

CommandResult run_paired_test_command(Call& call) {
  const auto test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<PairedValueGroup>>("groups");
  auto response = run_paired_test(test_type, groups);
  if (!response) return std::unexpected(std::move(response.error()));
  return test_response_json(*response);
}

OrderedJson group_summaries_to_json(const std::vector<analysis::statistics::GroupSummary>& summaries) {
  OrderedJson out = OrderedJson::array();
  for (const auto& summary : summaries) out.push_back(json::with_finite_numbers(analysis::statistics::to_json(summary)));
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
  for (const auto& group : groups) summaries.push_back(analysis::statistics::summarize_group(group.label, group.values));
  return group_summaries_to_json(summaries);
}

struct PairwiseArgs {
  std::string test_type;
  std::optional<std::string> post_hoc;
  std::optional<std::uint64_t> control;
};

CommandResult pairwise(const PairwiseArgs& args, const std::vector<std::string>& labels,
                       const std::vector<std::vector<double>>& values) {
  auto result = analysis::tests::pairwise_comparisons(
      args.test_type, args.post_hoc ? std::optional<std::string_view>(*args.post_hoc) : std::nullopt, args.control,
      values, labels);
  if (!result) return std::unexpected(std::move(result.error()));
  return json::with_finite_numbers(analysis::tests::to_json(*result));
}

CommandResult run_pairwise_tests(Call& call) {
  PairwiseArgs args;
  args.test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<StatTestGroup>>("groups");
  args.post_hoc = call.optional_arg<std::string>("postHoc");
  args.control = call.optional_arg<std::uint64_t>("control");
  if (groups.size() < 2) return std::unexpected("Need at least 2 groups");
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;
  for (const auto& group : groups) {
    auto loaded = load_group_values(group);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (loaded->empty()) return std::unexpected(fmt::format("Group '{}' has no events", group.label));
    labels.push_back(group.label);
    values.push_back(std::move(*loaded));
  }
  return pairwise(args, labels, values);
}

CommandResult run_pairwise_on_value_groups(Call& call) {
  PairwiseArgs args;
  args.test_type = call.arg<std::string>("testType");
  const auto groups = call.arg<std::vector<ValueGroup>>("groups");
  args.post_hoc = call.optional_arg<std::string>("postHoc");
  args.control = call.optional_arg<std::uint64_t>("control");
  if (groups.size() < 2) return std::unexpected("Need at least 2 groups");
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;
  for (const auto& group : groups) {
    if (group.values.empty()) return std::unexpected(fmt::format("Group '{}' has no values", group.label));
    labels.push_back(group.label);
    values.push_back(group.values);
  }
  return pairwise(args, labels, values);
}

}  // namespace

void register_stats_group_commands(CommandTable& table) {
  table.add_async("get_group_values", get_group_values);
  table.add_async("run_statistical_test", run_statistical_test_command);
  table.add_async("run_test_on_value_groups", run_test_on_value_groups_command);
  table.add_async("run_paired_test", run_paired_test_command);
  table.add_async("get_group_summary", get_group_summary);
  table.add_async("get_value_group_summary", get_value_group_summary);
  table.add_async("run_pairwise_tests", run_pairwise_tests);
  table.add_async("run_pairwise_on_value_groups", run_pairwise_on_value_groups);
}

}  // namespace morvantix::app
