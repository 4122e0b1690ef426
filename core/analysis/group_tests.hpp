#pragma once
// Unpaired tests: Welch's t-test and the Mann-Whitney U test for two groups, the one-way ANOVA
// and the Kruskal-Wallis H test for two or more. Non-finite values are dropped first; a test
// that cannot be computed from the data gives no result. The caller completes the p-value
// text, the mark, the standard deviations, the medians and the normality checks.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/test_result.hpp"

namespace morvantix::analysis::tests {

std::optional<TestResult> welch_t_test(std::span<const double> values_a, std::span<const double> values_b,
                                       const std::string& label_a, const std::string& label_b);

// Exact distribution when both groups hold fewer than 50 finite values, else the normal
// approximation with continuity and tie correction.
std::optional<TestResult> mann_whitney_u(std::span<const double> values_a, std::span<const double> values_b,
                                         const std::string& label_a, const std::string& label_b);

std::optional<TestResult> one_way_anova(std::span<const std::vector<double>> groups,
                                        std::span<const std::string> labels);

std::optional<TestResult> kruskal_wallis(std::span<const std::vector<double>> groups,
                                         std::span<const std::string> labels);

// The mean of a list (sum in order, divided by the count; NaN for an empty list).
double mean_of(std::span<const double> values);

}  // namespace morvantix::analysis::tests
