#pragma once
// The marker threshold of one channel: the values on the top-scaled asinh scale of a cofactor and
// a top (asinh_scale.hpp), at most 200,000 finite ones (the k-th kept being the one at
// floor(k * n / 200000)), trimmed of a far negative tail; then the deepest well-placed valley
// between two density peaks, else the crossing of a separated two-Gaussian mixture, else a cut
// three standard deviations beyond the single mode. Quantiles interpolate linearly at position
// p * (k - 1) of the sorted sample. A refusal is a text for the model without a final full stop.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/proposers/fit_lists.hpp"

namespace morvantix::proposers {

struct ThresholdFit {
  std::optional<double> valley_to_peak;
  std::optional<double> separation;
  std::vector<double> modes;  // channel units
  std::string method;         // "valley", "mixture", "lower_tail", "upper_tail"
  std::string confidence;     // "high", "moderate", "low"
  double threshold = 0;       // channel units
  std::uint64_t analyzed = 0;
  std::uint64_t above = 0;
};

// The threshold of the values (any order, non-finite ones left out) on the asinh scale of
// cofactor `cofactor` and top `top`.
std::expected<ThresholdFit, std::string> fit_threshold(std::span<const double> values, double cofactor, double top);

}  // namespace morvantix::proposers
