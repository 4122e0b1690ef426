#pragma once
// Correlation matrices of event parameters: the deterministic event sample, the display-scale
// transform of each parameter and the Pearson or Spearman cell with pairwise deletion.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morvantix::app {

// Ascending distinct positions in 0 .. n - 1: all n when k >= n, otherwise k of them, always the
// same ones for the same n and k (Floyd's sampling driven by SplitMix64 from a fixed seed).
std::vector<std::uint64_t> sample_distinct_indices(std::uint64_t n, std::uint64_t k);

enum class CorrelationMethod { Pearson, Spearman };

// Pearson for "pearson" in any ASCII letter case; Spearman for anything else and for none.
CorrelationMethod correlation_method(std::optional<std::string_view> text);

// The values mapped onto the unit scale of the transform named "log", "logicle", "asinh" or
// "hyperlog" over their own display range (non-finite values stay as they are); any other name,
// "linear" too, leaves them unchanged.
void to_display_scale(std::vector<double>& values, std::string_view scale);

// Pearson's r of the pairs whose two values are finite (over the shorter length), clamped to
// [-1, 1]; NaN for fewer than two pairs or when either side is constant over them.
double pearson_correlation(std::span<const double> x, std::span<const double> y);

// The size x size matrix (row-major, symmetric) of the columns' correlations; NaN where undefined.
std::vector<double> correlation_values(std::span<const std::vector<double>> columns, CorrelationMethod method);

}  // namespace morvantix::app
