#pragma once
// Densities, peaks and valleys: the smoothed histogram of a group of cells' values, the peaks that
// stand out of its ripples, and the valley between the two brightest where the values split so.
// The viability split reads them on the dye; the counts of cells left out and taken in where a
// stain splits the cells they read (a stain's own split, CD14 among the monocytes' band, a T
// subset's marker, a lineage's own cells on the dye).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence {

// Every smoothed histogram of the checks (the viability dye's first, whence the names) has this
// many bins between its ends, smoothed by a normal kernel of this standard deviation, in bins.
inline constexpr std::size_t kViabilityBins = 200;
inline constexpr double kViabilityBandwidth = 2;  // the smoothing's standard deviation, in bins
// A peak is at least this share of the histogram's highest point; two peaks are split where the
// deepest point between them falls below kValleyDip of the lower one.
inline constexpr double kValleyPeak = 0.05;
inline constexpr double kValleyDip = 0.5;
// A peak stands out of the ripples of a histogram when it falls below this share of its height
// on the way to every higher point (a shoulder that falls less is part of the higher peak).
inline constexpr double kPeakDip = 0.8;
// and falls by more than this many times the counting noise of its height (a few cells' ripple).
inline constexpr double kPeakNoise = 3;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

// The smoothed histogram of the values between the 0.5th and 99.5th percentiles (zero beyond its ends).
struct Density {
  double low = 0, width = 0;
  std::vector<double> heights;
  // The sum of the smoothing kernel's squared weights: a height h counted from cells varies by
  // about sqrt(h * kernel_square) from one draw of them to the next.
  double kernel_square = 0;
  double centre(std::size_t i) const { return low + (static_cast<double>(i) + 0.5) * width; }
  // The first bin whose centre is not below v, kept within the bins.
  std::size_t bin_of(double v) const {
    std::size_t i = 0;
    while (i < heights.size() && centre(i) < v) ++i;
    return std::min(i, heights.size() - 1);
  }
};

// The smoothed histogram of the values between `low` and `high`.
std::optional<Density> smoothed_density(const Values& sorted, double low, double high);
std::optional<Density> smoothed_density(const Values& sorted);

// The peaks of a smoothed histogram and, where the two brightest are split, the deepest point
// between them, where it falls below kValleyDip of the lower of their heights. A peak is a local
// highest point at least kValleyPeak of the highest one from which the histogram falls below
// kPeakDip of its height, and by more than kPeakNoise times the counting noise of that height, on
// the way to every higher point: the ripples of a few cells are none.
struct Peaks {
  std::size_t count = 0;
  std::optional<double> valley;
};

Peaks peaks_of(const Density& density);

// The level between the two brightest peaks of the smoothed histogram of the values (of the cells
// `in`, where given), where the values split so; none elsewhere.
std::optional<double> valley_level(const Values& values, const std::optional<Flags>& in = std::nullopt);

}  // namespace morvantix::model::competence::detail
