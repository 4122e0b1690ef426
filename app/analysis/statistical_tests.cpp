/*
 * Runs the hypothesis tests and completes their results for display. Population groups and value
 * groups are first brought to the same parallel lists and then share test_value_lists, which runs
 * the core test, describes each list and adds the normality checks. Paired values take their own
 * path, because the figures have to come from the complete pairs. On both paths
 * build_test_response comes before the normality checks and the difference are stored, since it
 * clears those two members.
 */
#include "app/analysis/statistical_tests.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/analysis/group_tests.hpp"
#include "core/analysis/paired_tests.hpp"
#include "core/analysis/statistics.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

namespace tests = analysis::tests;
using analysis::statistics::describe;

// normality_checks compares test names with its own list, so a further spelling accepted here gets
// no checks until it is added there too.
bool is_welch(std::string_view t) { return t == "ttest" || t == "t-test" || t == "welch"; }
bool is_mann_whitney(std::string_view t) { return t == "mannwhitney" || t == "mann-whitney"; }
bool is_kruskal_wallis(std::string_view t) { return t == "kruskalwallis" || t == "kruskal-wallis"; }

// labels[i] names values[i], and `labels` must be at least as long as `values`. ANOVA and
// Kruskal-Wallis get all the groups and set no limit here; the two-sample tests insist on exactly
// two.
std::expected<TestResult, std::string> run_core_test(std::string_view test_type, std::span<const std::string> labels,
                                                     std::span<const std::vector<double>> values) {
  std::optional<TestResult> result;
  if (is_welch(test_type)) {
    // Guards the indexing below, and keeps a third group from being silently left out of the
    // comparison.
    if (values.size() != 2) return std::unexpected("t-test requires exactly 2 groups");
    result = tests::welch_t_test(values[0], values[1], labels[0], labels[1]);
    if (!result) return std::unexpected("Could not compute t-test (insufficient data or zero variance)");
  } else if (test_type == "anova") {
    result = tests::one_way_anova(values, labels);
    if (!result) return std::unexpected("Could not compute ANOVA");
  } else if (is_mann_whitney(test_type)) {
    if (values.size() != 2) return std::unexpected("Mann-Whitney U test requires exactly 2 groups");
    result = tests::mann_whitney_u(values[0], values[1], labels[0], labels[1]);
    if (!result) return std::unexpected("Could not compute Mann-Whitney U test");
  } else if (is_kruskal_wallis(test_type)) {
    result = tests::kruskal_wallis(values, labels);
    if (!result) return std::unexpected("Could not compute Kruskal-Wallis test");
  } else {
    return std::unexpected(fmt::format("Unknown test type: {}", test_type));
  }
  // `result` is set here: each branch has either returned an error or found a value.
  return std::move(*result);
}

}  // namespace

// For example, 0.0005 gives "0.0005" with "***", and 0.03 gives "0.030" with "*".
std::pair<std::string, std::string> significance_label(double p) {
  return {tests::format_p_value(p), tests::significance_mark(p)};
}

// `result` is taken by value and handed back, so callers move their core result in and use the
// returned one.
TestResult build_test_response(TestResult result, std::vector<double> std_devs, std::vector<double> medians) {
  auto [text, mark] = significance_label(result.p_value);
  result.p_value_formatted = std::move(text);
  result.significance = std::move(mark);
  result.group_std_devs = std::move(std_devs);
  result.group_medians = std::move(medians);
  // Whatever the core result carried in these two is dropped; callers that have checks or a
  // difference store them afterwards.
  result.normality.clear();
  result.difference.reset();
  return result;
}

analysis::normality::NormalityCheck group_normality(std::string label, std::span<const double> values) {
  return analysis::normality::check_group(std::move(label), values);
}

std::vector<analysis::normality::NormalityCheck> normality_checks(std::string_view test_type,
                                                                  std::span<const std::string> labels,
                                                                  std::span<const std::vector<double>> values) {
  std::vector<analysis::normality::NormalityCheck> checks;
  // The rank tests do not assume normally distributed groups, so for them the list stays empty.
  if (test_type != "ttest" && test_type != "welch" && test_type != "anova" && test_type != "t-test") return checks;
  checks.reserve(values.size());
  for (std::size_t g = 0; g < values.size(); ++g) checks.push_back(group_normality(labels[g], values[g]));
  return checks;
}

std::expected<TestResult, std::string> test_value_lists(std::string_view test_type, std::span<const std::string> labels,
                                                        std::span<const std::vector<double>> values) {
  auto result = run_core_test(test_type, labels, values);
  // A failed test or an unknown name ends here, before any group is described.
  if (!result) return result;
  std::vector<double> std_devs;
  std::vector<double> medians;
  // Spread and medians are collected in group order, matching the labels.
  for (const auto& list : values) {
    const auto stats = describe(list);
    std_devs.push_back(stats.std_dev);
    medians.push_back(stats.median);
  }
  TestResult response = build_test_response(std::move(*result), std::move(std_devs), std::move(medians));
  response.normality = normality_checks(test_type, labels, values);
  return response;
}

std::expected<TestResult, std::string> run_statistical_test(std::string_view test_type,
                                                            std::span<const StatTestGroup> groups) {
  // Checked before loading, so a request with too few groups costs no pass over a file.
  if (groups.size() < 2) return std::unexpected("Need at least 2 groups for comparison");
  auto lists = load_compared_groups(groups);
  if (!lists) return std::unexpected(std::move(lists.error()));
  return test_value_lists(test_type, lists->labels, lists->values);
}

std::expected<TestResult, std::string> run_test_on_value_groups(std::string_view test_type,
                                                                std::span<const ValueGroup> groups) {
  if (groups.size() < 2) return std::unexpected("Need at least 2 groups for comparison");
  // The overload for value groups copies the lists, which leaves the request's records untouched.
  auto lists = load_compared_groups(groups);
  if (!lists) return std::unexpected(std::move(lists.error()));
  return test_value_lists(test_type, lists->labels, lists->values);
}

std::expected<TestResult, std::string> run_paired_test(std::string_view test_type,
                                                       std::span<const PairedValueGroup> groups) {
  if (groups.size() != 2) return std::unexpected("A paired test compares exactly 2 groups");
  std::vector<double> a;
  std::vector<double> b;
  // An absent value becomes NaN instead of being skipped, which keeps the positions aligned: 1,
  // absent, 3 stays three long, and 3 still faces the other group's third value.
  for (const auto& v : groups[0].values) a.push_back(v.value_or(std::numeric_limits<double>::quiet_NaN()));
  for (const auto& v : groups[1].values) b.push_back(v.value_or(std::numeric_limits<double>::quiet_NaN()));
  const std::string& label_a = groups[0].label;
  const std::string& label_b = groups[1].label;
  const bool paired_t = test_type == "paired-t";
  // After this check anything that is not "paired-t" is "wilcoxon", which the two-way choices
  // below rely on.
  if (!paired_t && test_type != "wilcoxon") return std::unexpected(fmt::format("Unknown test type: {}", test_type));

  auto result = paired_t ? tests::paired_t_test(a, b, label_a, label_b)
                         : tests::wilcoxon_signed_rank(a, b, label_a, label_b);
  if (!result) return std::unexpected(tests::paired_test_error_message(result.error(), label_a, label_b));

  // The test succeeded, so the lists pair up.
  const auto pairs = tests::complete_pairs(a, b);
  // Described from the pairs, not from `a` and `b`, so that both groups' figures rest on the same
  // observations as the differences.
  const auto stats_a = describe(pairs->a);
  const auto stats_b = describe(pairs->b);
  TestResult response = build_test_response(std::move(*result), {stats_a.std_dev, stats_b.std_dev},
                                            {stats_a.median, stats_b.median});
  std::vector<double> differences(pairs->a.size());
  // First minus second: pairs (5, 4) and (7, 4) give 1 and 3, so the paired t-test reports a
  // difference of 2.
  for (std::size_t i = 0; i < differences.size(); ++i) differences[i] = pairs->a[i] - pairs->b[i];
  const auto stats_d = describe(differences);
  // The paired t-test works on the mean difference and assumes that the differences are normal,
  // hence one check on them and none per group. For the Wilcoxon test the median difference is
  // reported, without a check.
  if (paired_t) {
    response.difference = stats_d.mean;
    response.normality.push_back(group_normality(fmt::format("{} \u2212 {}", label_a, label_b), differences));
  } else {
    response.difference = stats_d.median;
  }
  return response;
}

json::OrderedJson test_response_json(const TestResult& response) {
  // JSON has no notation for NaN or infinity, so such numbers are replaced before the answer is
  // sent.
  return json::with_finite_numbers(tests::to_json(response));
}

}  // namespace morvantix::app
