#pragma once
// The one-dimensional densities the fits read: a histogram of equal bins that counts only the
// values within its range (unlike analysis::histogram_1d, which puts values beyond the ends in the
// end bins), its Gaussian smoothing normalised at the edges, its peaks with shallow dips merged,
// and the least bin between two.

#include <cstddef>
#include <span>
#include <vector>

namespace morvantix::proposers {

// `bins` counts over [lo, hi] (hi in the last bin); values outside are not counted; all zero unless lo < hi.
std::vector<double> density_histogram(std::span<const double> values, double lo, double hi, std::size_t bins);
// density_histogram of values sorted ascending: each bin's count is the distance between the first
// values of two consecutive bins, found by bisection.
std::vector<double> sorted_density_histogram(std::span<const double> sorted, double lo, double hi, std::size_t bins);
// A Gaussian of `bandwidth` bins, each bin normalised by the kernel weight that falls inside.
std::vector<double> smooth_gaussian(std::span<const double> counts, double bandwidth);
// Local maxima at or above fraction * the highest value, with shallow dips between neighbours merged.
std::vector<std::size_t> find_density_peaks(std::span<const double> density, double fraction);
// The first index of the smallest value in [first, last]; `first` when first >= last.
std::size_t argmin_in_range(std::span<const double> density, std::size_t first, std::size_t last);

}  // namespace morvantix::proposers
