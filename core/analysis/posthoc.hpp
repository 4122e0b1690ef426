#pragma once
// Post hoc pairwise comparisons after an omnibus test, with multiplicity-adjusted p values.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::analysis::tests {

struct PairwiseComparison {
  std::string group_a;
  std::string group_b;
  std::uint64_t group_a_index = 0;
  std::uint64_t group_b_index = 0;
  double statistic = 0;
  double p_value = 0;             // raw
  double p_adjusted = 0;          // after the method's multiplicity adjustment
  std::string p_value_formatted;  // of p_adjusted
  std::string significance;       // of p_adjusted
  bool significant = false;       // p_adjusted < 0.05
};

struct PairwiseResult {
  std::string method;       // "tukey_hsd", "dunn_bonferroni", ...
  std::string method_name;  // its display name
  std::vector<PairwiseComparison> comparisons;
};

enum class PAdjustMethod : std::uint8_t { Bonferroni, Holm, HolmSidak, BenjaminiHochberg };

// test_type: "welch", "t-test", "anova" (parametric) or "mannwhitney", "mann-whitney",
// "kruskalwallis", "kruskal-wallis" (rank). post_hoc: a method key of that family, or none for
// the family's default. control: the control group of Dunnett and Dunn-control (default 0).
// Fails with a message text on an unknown type or key, a key of the other family, a control
// group that does not exist, or fewer labels than groups.
std::expected<PairwiseResult, std::string> pairwise_comparisons(std::string_view test_type,
                                                                std::optional<std::string_view> post_hoc,
                                                                std::optional<std::uint64_t> control,
                                                                std::span<const std::vector<double>> groups,
                                                                std::span<const std::string> labels);

// Pooled-SD t-tests of every pair, adjusted with HolmSidak or BenjaminiHochberg.
std::vector<PairwiseComparison> pooled_t_comparisons(std::span<const std::vector<double>> groups,
                                                     std::span<const std::string> labels, PAdjustMethod adjust);

// Dunn's test of every pair on the joint ranks, adjusted with Bonferroni or Holm.
std::vector<PairwiseComparison> dunn_comparisons(std::span<const std::vector<double>> groups,
                                                 std::span<const std::string> labels, PAdjustMethod adjust);

// The adjusted p values in input order.
std::vector<double> adjust_p_values(std::span<const double> p_values, PAdjustMethod method);

// Keys in field order; non-finite numbers are null.
json::OrderedJson to_json(const PairwiseResult& result);

}  // namespace morvantix::analysis::tests
