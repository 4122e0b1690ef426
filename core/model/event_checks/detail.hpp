#pragma once
// What the files of the checks share and nobody else reads: one flag or one value per sampled
// cell, the sorted values of a group of cells and their quantiles, and the populations' names.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::model::competence::detail {

using Flags = std::vector<std::uint8_t>;
using Values = std::vector<double>;

inline constexpr std::string_view kLymphocytes = "Lymphocytes";
inline constexpr std::string_view kLive = "Live";
inline constexpr std::array<std::string_view, 3> kTCells = {"CD4-T", "CD8-T", "NK-T"};
// The lymphocytes alone, where a rule reads a list of populations.
inline constexpr std::array<std::string_view, 1> kLymphocyteCells = {kLymphocytes};

inline std::size_t count_of(const Flags& flags) {
  return static_cast<std::size_t>(std::count(flags.begin(), flags.end(), std::uint8_t{1}));
}

// The finite values of the cells whose flag is `wanted`, sorted.
inline Values sorted_where(const Values& values, const Flags& flags, bool wanted = true) {
  Values out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if ((flags[k] != 0) == wanted && std::isfinite(values[k])) out.push_back(values[k]);
  }
  sort_nan_last_radix(out);
  return out;
}

inline double quantile(std::span<const double> sorted, double q) { return quantiles::interpolated(sorted, q); }
inline double spread(const Values& sorted) { return (quantile(sorted, 0.75) - quantile(sorted, 0.25)) / 1.349; }

}  // namespace morvantix::model::competence::detail
