#include "core/clustering/dbscan.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/common/parallel.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::clustering::dbscan {
namespace {

// The neighbour test: the squared distance summed over the columns in order, abandoned as soon as
// the partial sum passes eps_squared (the terms are never negative, so this changes no answer).
bool within(const double* a, const double* b, std::size_t d, double eps_squared) {
  double sum = 0;
  for (std::size_t c = 0; c < d; ++c) {
    const double t = a[c] - b[c];
    sum += t * t;
    if (sum > eps_squared) return false;
  }
  return sum <= eps_squared;
}

// Neighbourhoods found through the rows sorted by their first coordinate. For a finite
// eps_squared, a neighbour's first term (a0 - b0)^2 alone is <= eps_squared, and since rounding is
// monotonic the rows passing that test form one run of the sorted order around the query row; only
// that run is scanned, with the same full test as above. An infinite or NaN eps_squared, or
// points without columns, scan every row.
class NeighbourSearch {
 public:
  NeighbourSearch(const PointMatrix& points, double eps_squared)
      : points_(points), d_(points.columns()), eps_squared_(eps_squared),
        sweep_(std::isfinite(eps_squared) && d_ > 0) {
    if (!sweep_) return;
    const std::size_t n = points.rows();
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return NanLastLess{}(points.at(a, 0), points.at(b, 0)); });
    position_.resize(n);
    sorted_.resize(n * d_);
    for (std::size_t p = 0; p < n; ++p) {
      position_[order_[p]] = p;
      const auto row = points.row(order_[p]);
      std::copy(row.begin(), row.end(), sorted_.begin() + static_cast<std::ptrdiff_t>(p * d_));
    }
  }

  // Calls visit(row) for every neighbour of row i, in no particular order; stops early when visit
  // returns false.
  template <class Visit>
  void for_each(std::size_t i, Visit&& visit) const {
    const double* x = points_.row(i).data();
    if (!sweep_) {
      for (std::size_t j = 0; j < points_.rows(); ++j) {
        if (within(x, points_.row(j).data(), d_, eps_squared_) && !visit(j)) return;
      }
      return;
    }
    if (!std::isfinite(x[0])) return;  // every first term is NaN or infinite
    const std::size_t n = points_.rows();
    const std::size_t home = position_[i];
    auto in_run = [&](std::size_t p) {
      const double t = x[0] - sorted_[p * d_];
      return t * t <= eps_squared_;
    };
    auto test = [&](std::size_t p) { return !within(x, sorted_.data() + p * d_, d_, eps_squared_) || visit(order_[p]); };
    for (std::size_t p = home; p < n && in_run(p); ++p) {
      if (!test(p)) return;
    }
    for (std::size_t p = home; p-- > 0 && in_run(p);) {
      if (!test(p)) return;
    }
  }

 private:
  const PointMatrix& points_;
  std::size_t d_;
  double eps_squared_;
  bool sweep_;
  std::vector<std::size_t> order_;     // sorted position -> row
  std::vector<std::size_t> position_;  // row -> sorted position
  std::vector<double> sorted_;         // the rows in sorted order
};

}  // namespace

std::size_t DbscanResult::noise_count() const {
  return static_cast<std::size_t>(std::count(labels.begin(), labels.end(), -1));
}

std::vector<std::size_t> region_query(const PointMatrix& points, std::size_t i, double eps_squared) {
  std::vector<std::size_t> neighbours;
  const double* x = points.row(i).data();
  for (std::size_t j = 0; j < points.rows(); ++j) {
    if (within(x, points.row(j).data(), points.columns(), eps_squared)) neighbours.push_back(j);
  }
  return neighbours;
}

DbscanResult run_dbscan(const PointMatrix& points, double eps, std::size_t min_samples) {
  const std::size_t n = points.rows();
  DbscanResult result;
  result.labels.assign(n, -1);
  if (n == 0) return result;
  const double eps_squared = eps * eps;
  const NeighbourSearch search(points, eps_squared);

  // Which rows are core points; counting stops at min_samples.
  std::vector<char> core(n, 1);
  if (min_samples > 0) {
    parallel::for_blocks(n, 256, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        std::size_t count = 0;
        search.for_each(i, [&](std::size_t) { return ++count < min_samples; });
        core[i] = count >= min_samples;
      }
    });
  }

  // Each cluster is everything reachable through core points from its first core point among the
  // rows still unlabelled; which member is expanded first does not change the set.
  std::vector<std::size_t> queue;
  std::int32_t cluster = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (result.labels[start] != -1 || !core[start]) continue;
    result.labels[start] = cluster;
    queue.assign(1, start);
    std::size_t size = 1;
    while (!queue.empty()) {
      const std::size_t q = queue.back();
      queue.pop_back();
      if (!core[q]) continue;
      search.for_each(q, [&](std::size_t r) {
        if (result.labels[r] == -1) {
          result.labels[r] = cluster;
          ++size;
          queue.push_back(r);
        }
        return true;
      });
    }
    result.cluster_sizes.push_back(size);
    ++cluster;
  }
  result.n_clusters = static_cast<std::size_t>(cluster);
  return result;
}

}  // namespace morvantix::clustering::dbscan
