#pragma once
// Exact eps-neighbourhoods for DBSCAN without comparing every pair of rows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/clustering/points.hpp"

namespace morvantix::clustering::dbscan {

// The neighbour test: the squared distance summed over the columns in order, abandoned as soon as
// the partial sum passes eps_squared (the terms are never negative, so this changes no answer).
inline bool within(const double* a, const double* b, std::size_t d, double eps_squared) {
  double sum = 0;
  for (std::size_t c = 0; c < d; ++c) {
    const double t = a[c] - b[c];
    sum += t * t;
    if (sum > eps_squared) return false;
  }
  return sum <= eps_squared;
}

// Finds exactly the rows that pass `within`, scanning only candidates that can pass it.
//
// With a finite eps_squared, a row with a non-finite first or second coordinate has no neighbour
// and is nobody's, and every neighbour lies within eps (up to rounding) on each coordinate. The
// rows are then put in square cells slightly wider than eps over the first two coordinates, so
// that a neighbour is always in one of the 3 x 3 cells around the row's own; the per-cell count of
// unlabelled rows lets a cluster's growth skip cells it has already taken. When the cells would be
// too fine for the coordinates' range, the rows are sorted by the first coordinate instead: since
// rounding is monotonic, the rows whose first term alone passes form one run around the row. An
// infinite or NaN eps_squared compares every pair.
class RegionIndex {
 public:
  RegionIndex(const PointMatrix& points, double eps);

  // The neighbours of row i (itself included when it passes), counting no further than `limit`.
  std::size_t count(std::size_t i, std::size_t limit) const;

  // Labels row i with `cluster`.
  void take(std::size_t i, std::int32_t cluster, std::span<std::int32_t> labels);

  // Labels every unlabelled (-1) neighbour of row i with `cluster` and appends it to `claimed`.
  void claim(std::size_t i, std::int32_t cluster, std::span<std::int32_t> labels, std::vector<std::size_t>& claimed);

 private:
  enum class Mode : std::uint8_t { AllPairs, Run, Cells };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void build_cells(const std::vector<std::size_t>& eligible, double width, double low0, double low1);
  void build_run(std::vector<std::size_t> eligible);
  void lay_out(const std::vector<std::size_t>& order);
  std::uint64_t key_of(const double* x) const;

  // Calls visit(begin, end, cell) for each candidate range of layout positions; stops when visit
  // returns false. `cell` is kNone outside the Cells mode.
  template <class Visit>
  void ranges(std::size_t i, Visit&& visit) const;

  const PointMatrix& points_;
  std::size_t d_;
  double eps_squared_;
  Mode mode_ = Mode::AllPairs;
  std::vector<std::size_t> rows_;      // layout position -> row
  std::vector<std::size_t> position_;  // row -> layout position, or kNone
  std::vector<double> sorted_;         // the rows' coordinates in layout order
  std::vector<double> first_;          // Run: first coordinates in layout order
  double width_ = 0, low0_ = 0, low1_ = 0;
  std::vector<std::uint64_t> cells_;     // Cells: occupied cell keys (second << 32 | first), ascending
  std::vector<std::size_t> cell_begin_;  // Cells: first layout position of each cell, and the end
  std::vector<std::size_t> cell_of_;     // Cells: layout position -> cell
  std::vector<std::size_t> unlabelled_;  // Cells: rows of each cell still labelled -1
};

}  // namespace morvantix::clustering::dbscan
