#pragma once
// The hypothesis-test answers of the statistics commands: the test of population groups, of
// labelled value groups and of paired values, with the p-value text, the significance mark, the
// groups' spread and medians and the per-group normality checks.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/analysis/stat_groups.hpp"
#include "core/analysis/normality.hpp"
#include "core/analysis/test_result.hpp"

namespace morvantix::app {

using analysis::tests::TestResult;  // the answer record of every test command (TestResponse)

// (p-value text, mark): "< 0.0001" and "****" below 0.0001; otherwise fixed-point with 4 decimals
// below 0.001 and 3 from there on, with "***", "**", "*" below 0.001, 0.01, 0.05 and "ns".
std::pair<std::string, std::string> significance_label(double p);

// A core test's result completed with its p-value text and mark and the groups' standard
// deviations and medians; no normality checks, no difference.
TestResult build_test_response(TestResult result, std::vector<double> std_devs, std::vector<double> medians);

// The Shapiro-Wilk check of one group.
analysis::normality::NormalityCheck group_normality(std::string label, std::span<const double> values);

// One check per group for the parametric test types ("ttest", "welch", "anova", "t-test"), none
// for the others.
std::vector<analysis::normality::NormalityCheck> normality_checks(std::string_view test_type,
                                                                  std::span<const std::string> labels,
                                                                  std::span<const std::vector<double>> values);

// The test of labelled groups of values (loaded populations or values sent by the page):
// "ttest"/"t-test"/"welch", "anova", "mannwhitney"/"mann-whitney", "kruskalwallis"/"kruskal-wallis".
std::expected<TestResult, std::string> test_value_lists(std::string_view test_type, std::span<const std::string> labels,
                                                        std::span<const std::vector<double>> values);

// The test of population groups; also called directly with groups built by the caller.
std::expected<TestResult, std::string> run_statistical_test(std::string_view test_type,
                                                            std::span<const StatTestGroup> groups);

std::expected<TestResult, std::string> run_test_on_value_groups(std::string_view test_type,
                                                                std::span<const ValueGroup> groups);

// "paired-t" or "wilcoxon" on exactly two groups, first minus second.
std::expected<TestResult, std::string> run_paired_test(std::string_view test_type,
                                                       std::span<const PairedValueGroup> groups);

// The answer as JSON (keys in field order, non-finite numbers null).
json::OrderedJson test_response_json(const TestResult& response);

}  // namespace morvantix::app
