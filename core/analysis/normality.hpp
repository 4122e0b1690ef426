#pragma once
// The Shapiro-Wilk normality check (Royston's AS R94) and its per-group report.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/analysis/normal_distribution.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::analysis::normality {

enum class NormalityRefusal : std::uint8_t {
  TooFew,     // fewer than 3 finite values
  TooMany,    // more than 5000 finite values
  Identical,  // all finite values equal
};

// "too_few", "too_many", "identical"
std::string_view refusal_name(NormalityRefusal refusal);

struct ShapiroWilkResult {
  double w = 0;
  double p_value = 0;
  std::uint64_t n = 0;  // finite values used
};

using ShapiroWilkOutcome = std::expected<ShapiroWilkResult, NormalityRefusal>;

// Non-finite values are ignored.
ShapiroWilkOutcome shapiro_wilk(std::span<const double> values);

// One group's entry in a test result.
struct NormalityCheck {
  std::string label;
  std::uint64_t n = 0;  // finite values of the group, also when refused
  std::optional<double> w;
  std::optional<double> p_value;
  std::optional<std::string> p_value_formatted;
  std::optional<NormalityRefusal> refusal;
};

// The check of one group: the outcome of shapiro_wilk with the group's label and finite count.
NormalityCheck check_group(std::string label, std::span<const double> values);

// Keys "label", "n", "w", "p_value", "p_value_formatted", "refusal" in this order; absent values null.
json::OrderedJson to_json(const NormalityCheck& check);

}  // namespace morvantix::analysis::normality
