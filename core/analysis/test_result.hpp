#pragma once
// The result record of every hypothesis test, the p-value text and significance mark, and the
// two routines that every test shares: the finite-value filter and average ranks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/normality.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::analysis::tests {

struct TestResult {
  std::string test_name;
  double statistic = 0;
  double p_value = 0;
  std::string p_value_formatted;  // completed by the caller
  std::string significance;       // completed by the caller
  std::optional<double> degrees_of_freedom;
  std::optional<double> denominator_degrees_of_freedom;
  std::optional<std::string> method;
  bool significant = false;  // p_value < 0.05
  std::vector<std::string> group_labels;
  std::vector<std::uint64_t> group_sizes;  // finite values of each group
  std::vector<double> group_means;
  std::vector<double> group_std_devs;                // completed by the caller
  std::vector<double> group_medians;                 // completed by the caller
  std::vector<normality::NormalityCheck> normality;  // completed by the caller
  std::optional<double> difference;                  // completed by the caller (paired tests)
};

// Keys in field order; absent optionals and non-finite numbers are null.
json::OrderedJson to_json(const TestResult& result);

// The p-value text of the one rule used for every p value shown: "< 0.0001" below 0.0001,
// 4 decimals below 0.001, else 3 decimals; "NaN" for NaN.
std::string format_p_value(double p);

// "****" below 0.0001, "***" below 0.001, "**" below 0.01, "*" below 0.05, else (and NaN) "ns".
std::string significance_mark(double p);

// The finite values of a list, in input order.
std::vector<double> finite_values(std::span<const double> values);

struct Ranks {
  std::vector<double> ranks;             // 1-based average ranks, input order
  std::vector<std::uint64_t> tie_sizes;  // sizes of the runs of two or more equal values, by ascending value
};

// Average ranks of finite values (a stable sort; equal values share the mean of their ranks).
Ranks average_ranks(std::span<const double> values);

// The sum of t^3 - t over tie-group sizes.
double tie_sum(std::span<const std::uint64_t> tie_sizes);

}  // namespace morvantix::analysis::tests
