#include "core/clustering/region_index.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace morvantix::clustering::dbscan {
namespace {

// Cells narrower than this, or more than this many along a coordinate, are not used: rounding of
// the cell coordinates could then move a neighbour more than one cell away.
constexpr double kSmallestEps = 1e-150;
constexpr double kMostCells = 1073741824.0;  // 2^30
constexpr double kWidening = 1.0 + 1e-6;

}  // namespace

RegionIndex::RegionIndex(const PointMatrix& points, double eps)
    : points_(points), d_(points.columns()), eps_squared_(eps * eps) {
  const std::size_t n = points.rows();
  if (!std::isfinite(eps_squared_) || d_ == 0) {
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), std::size_t{0});
    lay_out(all);
    return;
  }
  const std::size_t second = d_ > 1 ? 1 : 0;
  std::vector<std::size_t> eligible;
  eligible.reserve(n);
  double low0 = 0, high0 = 0, low1 = 0, high1 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = points.at(i, 0), b = points.at(i, second);
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    if (eligible.empty()) {
      low0 = high0 = a;
      low1 = high1 = b;
    }
    low0 = std::min(low0, a);
    high0 = std::max(high0, a);
    low1 = std::min(low1, b);
    high1 = std::max(high1, b);
    eligible.push_back(i);
  }
  const double width = std::abs(eps) * kWidening;
  if (std::abs(eps) >= kSmallestEps && (high0 - low0) / width <= kMostCells && (high1 - low1) / width <= kMostCells) {
    build_cells(eligible, width, low0, low1);
  } else {
    build_run(std::move(eligible));
  }
}

void RegionIndex::lay_out(const std::vector<std::size_t>& order) {
  rows_ = order;
  position_.assign(points_.rows(), kNone);
  sorted_.resize(order.size() * d_);
  for (std::size_t p = 0; p < order.size(); ++p) {
    position_[order[p]] = p;
    const auto row = points_.row(order[p]);
    std::copy(row.begin(), row.end(), sorted_.begin() + static_cast<std::ptrdiff_t>(p * d_));
  }
}

std::uint64_t RegionIndex::key_of(const double* x) const {
  const auto first = static_cast<std::uint64_t>(std::floor((x[0] - low0_) / width_));
  const auto second = d_ > 1 ? static_cast<std::uint64_t>(std::floor((x[1] - low1_) / width_)) : 0;
  return second << 32 | first;
}

void RegionIndex::build_cells(const std::vector<std::size_t>& eligible, double width, double low0, double low1) {
  mode_ = Mode::Cells;
  width_ = width;
  low0_ = low0;
  low1_ = low1;
  std::vector<std::pair<std::uint64_t, std::size_t>> keyed(eligible.size());
  for (std::size_t e = 0; e < eligible.size(); ++e) keyed[e] = {key_of(points_.row(eligible[e]).data()), eligible[e]};
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::size_t> order(keyed.size());
  cell_of_.resize(keyed.size());
  for (std::size_t p = 0; p < keyed.size(); ++p) {
    order[p] = keyed[p].second;
    if (p == 0 || keyed[p].first != keyed[p - 1].first) {
      cells_.push_back(keyed[p].first);
      cell_begin_.push_back(p);
    }
    cell_of_[p] = cells_.size() - 1;
  }
  cell_begin_.push_back(keyed.size());
  unlabelled_.resize(cells_.size());
  for (std::size_t c = 0; c < cells_.size(); ++c) unlabelled_[c] = cell_begin_[c + 1] - cell_begin_[c];
  lay_out(order);
}

void RegionIndex::build_run(std::vector<std::size_t> eligible) {
  mode_ = Mode::Run;
  std::stable_sort(eligible.begin(), eligible.end(),
                   [&](std::size_t a, std::size_t b) { return points_.at(a, 0) < points_.at(b, 0); });
  lay_out(eligible);
  first_.resize(eligible.size());
  for (std::size_t p = 0; p < eligible.size(); ++p) first_[p] = sorted_[p * d_];
}

template <class Visit>
void RegionIndex::ranges(std::size_t i, Visit&& visit) const {
  const std::size_t home = position_[i];
  if (home == kNone) return;
  switch (mode_) {
    case Mode::AllPairs: visit(std::size_t{0}, rows_.size(), kNone); return;
    case Mode::Run: {
      const double x0 = first_[home];
      auto close = [&](double v) {
        const double t = x0 - v;
        return t * t <= eps_squared_;
      };
      const auto begin = std::partition_point(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(home),
                                              [&](double v) { return !close(v); });
      const auto end = std::partition_point(first_.begin() + static_cast<std::ptrdiff_t>(home), first_.end(), close);
      visit(static_cast<std::size_t>(begin - first_.begin()), static_cast<std::size_t>(end - first_.begin()), kNone);
      return;
    }
    case Mode::Cells: {
      const std::uint64_t key = cells_[cell_of_[home]];
      const std::uint64_t first = key & 0xffffffffULL;
      const std::uint64_t second = key >> 32;
      const std::uint64_t from = first == 0 ? 0 : first - 1;
      for (std::uint64_t row = second == 0 ? 0 : second - 1; row <= second + 1; ++row) {
        const std::uint64_t lowest = row << 32 | from;
        const std::uint64_t highest = row << 32 | (first + 1);
        for (auto it = std::lower_bound(cells_.begin(), cells_.end(), lowest); it != cells_.end() && *it <= highest;
             ++it) {
          const auto c = static_cast<std::size_t>(it - cells_.begin());
          if (!visit(cell_begin_[c], cell_begin_[c + 1], c)) return;
        }
      }
      return;
    }
  }
}

std::size_t RegionIndex::count(std::size_t i, std::size_t limit) const {
  std::size_t found = 0;
  if (limit == 0) return 0;
  const double* x = points_.row(i).data();
  ranges(i, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t p = begin; p < end; ++p) {
      if (within(x, sorted_.data() + p * d_, d_, eps_squared_) && ++found == limit) return false;
    }
    return true;
  });
  return found;
}

void RegionIndex::take(std::size_t i, std::int32_t cluster, std::span<std::int32_t> labels) {
  labels[i] = cluster;
  if (mode_ == Mode::Cells && position_[i] != kNone) --unlabelled_[cell_of_[position_[i]]];
}

void RegionIndex::claim(std::size_t i, std::int32_t cluster, std::span<std::int32_t> labels,
                        std::vector<std::size_t>& claimed) {
  const double* x = points_.row(i).data();
  ranges(i, [&](std::size_t begin, std::size_t end, std::size_t cell) {
    if (cell != kNone && unlabelled_[cell] == 0) return true;
    for (std::size_t p = begin; p < end; ++p) {
      const std::size_t r = rows_[p];
      if (labels[r] != -1 || !within(x, sorted_.data() + p * d_, d_, eps_squared_)) continue;
      labels[r] = cluster;
      if (cell != kNone) --unlabelled_[cell];
      claimed.push_back(r);
    }
    return true;
  });
}

}  // namespace morvantix::clustering::dbscan
