#include "core/clustering/grid_dbscan.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::clustering::dbscan {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Cell side over eps: a cell's diagonal is eps less one part in a million.
constexpr double kCellFactor = 0.70710678118654752440 * (1 - 1e-6);
// The grid needs |coordinate| <= eps * kReach, so that locating a point in its cell is off by
// far less than the cell margin, and the squared radius far from underflow.
constexpr double kReach = double(1 << 20);
constexpr double kSmallestRadiusSquared = 1e-200;
// Box tests decide a whole cell only this far from the radius (rounding is below 1e-15).
constexpr double kMargin = 1e-9;
constexpr std::int64_t kKeyOffset = std::int64_t{1} << 22;
// Cells of a pass between two looks at the program's stop.
constexpr std::size_t kCellsBetweenStopChecks = 256;

// The neighbour test of the row-by-row procedure, term by term in the same order.
bool within_2d(double ax, double ay, double bx, double by, double eps_squared) {
  const double dx = ax - bx;
  double sum = dx * dx;
  if (sum > eps_squared) return false;
  const double dy = ay - by;
  sum += dy * dy;
  return sum <= eps_squared;
}

struct Box {
  double x0 = kInf, x1 = -kInf, y0 = kInf, y1 = -kInf;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

double nearest_squared(double x, double y, const Box& b) {
  const double dx = std::max({0.0, b.x0 - x, x - b.x1});
  const double dy = std::max({0.0, b.y0 - y, y - b.y1});
  return dx * dx + dy * dy;
}
double farthest_squared(double x, double y, const Box& b) {
  const double dx = std::max(x - b.x0, b.x1 - x);
  const double dy = std::max(y - b.y0, b.y1 - y);
  return dx * dx + dy * dy;
}
double nearest_squared(const Box& a, const Box& b) {
  const double dx = std::max({0.0, b.x0 - a.x1, a.x0 - b.x1});
  const double dy = std::max({0.0, b.y0 - a.y1, a.y0 - b.y1});
  return dx * dx + dy * dy;
}
double farthest_squared(const Box& a, const Box& b) {
  const double dx = std::max(a.x1 - b.x0, b.x1 - a.x0);
  const double dy = std::max(a.y1 - b.y0, b.y1 - a.y0);
  return dx * dx + dy * dy;
}

struct UnionFind {
  std::vector<std::uint32_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t a) {
    while (parent[a] != a) {
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

class Grid {
 public:
  Grid(std::span<const double> points, double eps_squared, std::uint64_t min_samples)
      : b_(eps_squared),
        far_(eps_squared * (1 + kMargin)),
        near_(eps_squared * (1 - kMargin)),
        min_samples_(min_samples) {
    const std::size_t n = points.size() / 2;
    const double side = std::sqrt(eps_squared) * kCellFactor;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = points[2 * i], y = points[2 * i + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      const auto ix = static_cast<std::int64_t>(std::floor(x / side)) + kKeyOffset;
      const auto iy = static_cast<std::int64_t>(std::floor(y / side)) + kKeyOffset;
      keyed.emplace_back((static_cast<std::uint64_t>(ix) << 32) | static_cast<std::uint64_t>(iy),
                         static_cast<std::uint32_t>(i));
    }
    // Keys and positions together are distinct, so the order is the one std::sort gives, however
    // the threads share it; shared, the sort of a whole file is short enough to wait for at a stop.
    sort_parallel(std::span<std::pair<std::uint64_t, std::uint32_t>>(keyed), std::less<>{});
    const std::size_t count = keyed.size();
    x_.resize(count);
    y_.resize(count);
    index_.resize(count);
    std::unordered_map<std::uint64_t, std::uint32_t> by_key;
    for (std::size_t p = 0; p < count; ++p) {
      const std::uint32_t i = keyed[p].second;
      x_[p] = points[2 * std::size_t{i}];
      y_[p] = points[2 * std::size_t{i} + 1];
      index_[p] = i;
      if (p == 0 || keyed[p].first != keyed[p - 1].first) {
        by_key.emplace(keyed[p].first, static_cast<std::uint32_t>(cells_.size()));
        cells_.push_back(Cell{keyed[p].first, p, p, {}, {}, 0});
      }
      Cell& cell = cells_.back();
      cell.end = p + 1;
      cell.box.add(x_[p], y_[p]);
    }
    neighbour_begin_.reserve(cells_.size() + 1);
    neighbour_begin_.push_back(0);
    for (const Cell& cell : cells_) {
      const auto ix = static_cast<std::int64_t>(cell.key >> 32);
      const auto iy = static_cast<std::int64_t>(cell.key & 0xFFFFFFFFu);
      for (std::int64_t dx = -2; dx <= 2; ++dx) {
        for (std::int64_t dy = -2; dy <= 2; ++dy) {
          if (dx == 0 && dy == 0) continue;
          const auto key = (static_cast<std::uint64_t>(ix + dx) << 32) | static_cast<std::uint64_t>(iy + dy);
          if (auto it = by_key.find(key); it != by_key.end()) neighbours_.push_back(it->second);
        }
      }
      neighbour_begin_.push_back(neighbours_.size());
    }
  }

  // Fails only at the program's stop, looked at between runs of cells of every pass.
  Result<DbscanResult> run(std::size_t n) {
    find_core_points();
    if (program_stopping()) return fail(stopped_error());
    UnionFind components(cells_.size());
    connect(components);
    if (program_stopping()) return fail(stopped_error());

    DbscanResult result;
    result.labels.assign(n, -1);
    std::vector<std::int32_t> root_cluster(cells_.size(), -1);
    // The cell of each input point whose coordinates are finite, -2 when it is not a core point.
    std::vector<std::int32_t> core_cell(n, -1);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      for (std::size_t p = cells_[c].begin; p < cells_[c].end; ++p) {
        core_cell[index_[p]] = core_[p] ? static_cast<std::int32_t>(c) : -2;
      }
    }
    // Clusters are numbered by their lowest core point: walk the points in order.
    std::int32_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t c = core_cell[i];
      if (c == -1 && min_samples_ == 0) result.labels[i] = next++;  // a core point without neighbours
      if (c < 0) continue;
      std::int32_t& cluster = root_cluster[components.find(static_cast<std::uint32_t>(c))];
      if (cluster < 0) cluster = next++;
    }
    cluster_.assign(cells_.size(), -1);
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      if (cells_[c].core_count) cluster_[c] = root_cluster[components.find(static_cast<std::uint32_t>(c))];
    }
    assign_borders();
    if (program_stopping()) return fail(stopped_error());
    for (std::size_t p = 0; p < x_.size(); ++p) result.labels[index_[p]] = point_label_[p];
    result.n_clusters = static_cast<std::size_t>(next);
    return result;
  }

 private:
  struct Cell {
    std::uint64_t key;
    std::size_t begin, end;  // positions in the sorted arrays
    Box box;                 // of every point
    Box core_box;            // of the core points
    std::size_t core_count = 0;
    std::size_t size() const { return end - begin; }
  };

  std::span<const std::uint32_t> neighbours(std::size_t cell) const {
    return {neighbours_.data() + neighbour_begin_[cell], neighbour_begin_[cell + 1] - neighbour_begin_[cell]};
  }

  // Every point of a cell is a neighbour of every other, so a cell of at least min_samples points
  // is all core; the others count their neighbours cell by cell until they reach min_samples.
  void find_core_points() {
    core_.assign(x_.size(), 0);
    parallel::for_blocks(cells_.size(), 64, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        if (c % kCellsBetweenStopChecks == 0 && program_stopping()) return;
        Cell& cell = cells_[c];
        const bool all_core = cell.size() >= min_samples_;
        for (std::size_t p = cell.begin; p < cell.end; ++p) {
          if (all_core || count_reaches(c, p)) {
            core_[p] = 1;
            cell.core_box.add(x_[p], y_[p]);
            ++cell.core_count;
          }
        }
      }
    });
  }

  bool count_reaches(std::size_t cell, std::size_t p) const {
    std::uint64_t count = cells_[cell].size();
    for (std::uint32_t other : neighbours(cell)) {
      const Cell& c = cells_[other];
      if (nearest_squared(x_[p], y_[p], c.box) > far_) continue;
      if (farthest_squared(x_[p], y_[p], c.box) < near_) {
        count += c.size();
      } else {
        for (std::size_t q = c.begin; q < c.end && count < min_samples_; ++q)
          count += within_2d(x_[p], y_[p], x_[q], y_[q], b_);
      }
      if (count >= min_samples_) return true;
    }
    return count >= min_samples_;
  }

  // Whether core point p has a core point of cell c within eps.
  bool reaches_core_of(std::size_t p, const Cell& c) const {
    if (nearest_squared(x_[p], y_[p], c.core_box) > far_) return false;
    if (farthest_squared(x_[p], y_[p], c.core_box) < near_) return true;
    for (std::size_t q = c.begin; q < c.end; ++q) {
      if (core_[q] && within_2d(x_[p], y_[p], x_[q], y_[q], b_)) return true;
    }
    return false;
  }

  // Two cells with core points join when some core point of one is within eps of one of the other.
  void connect(UnionFind& components) const {
    for (std::size_t a = 0; a < cells_.size(); ++a) {
      if (a % kCellsBetweenStopChecks == 0 && program_stopping()) return;
      const Cell& ca = cells_[a];
      if (!ca.core_count) continue;
      for (std::uint32_t b : neighbours(a)) {
        const Cell& cb = cells_[b];
        if (b < a || !cb.core_count || components.find(static_cast<std::uint32_t>(a)) == components.find(b)) continue;
        if (nearest_squared(ca.core_box, cb.core_box) > far_) continue;
        bool joined = farthest_squared(ca.core_box, cb.core_box) < near_;
        for (std::size_t p = ca.begin; p < ca.end && !joined; ++p) joined = core_[p] && reaches_core_of(p, cb);
        if (joined) components.unite(static_cast<std::uint32_t>(a), b);
      }
    }
  }

  // Core points take their cell's cluster; every other point the lowest-numbered cluster that
  // has a core point within eps of it, if any.
  void assign_borders() {
    point_label_.assign(x_.size(), -1);
    parallel::for_blocks(cells_.size(), 64, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) {
        if (c % kCellsBetweenStopChecks == 0 && program_stopping()) return;
        const Cell& cell = cells_[c];
        for (std::size_t p = cell.begin; p < cell.end; ++p) {
          if (core_[p]) {
            point_label_[p] = cluster_[c];
            continue;
          }
          std::int32_t best = cell.core_count ? cluster_[c] : std::numeric_limits<std::int32_t>::max();
          for (std::uint32_t other : neighbours(c)) {
            const Cell& o = cells_[other];
            if (o.core_count && cluster_[other] < best && reaches_core_of(p, o)) best = cluster_[other];
          }
          if (best != std::numeric_limits<std::int32_t>::max()) point_label_[p] = best;
        }
      }
    });
  }

  double b_, far_, near_;
  std::uint64_t min_samples_;
  std::vector<double> x_, y_;         // the finite points, sorted by cell
  std::vector<std::uint32_t> index_;  // their positions in the input
  std::vector<Cell> cells_;
  std::vector<std::size_t> neighbour_begin_;
  std::vector<std::uint32_t> neighbours_;  // up to 24 surrounding cells of each cell
  std::vector<char> core_;
  std::vector<std::int32_t> cluster_;      // per cell with core points
  std::vector<std::int32_t> point_label_;  // per sorted position
};

}  // namespace

bool grid_applies(const PointMatrix& points, double eps) {
  const double eps_squared = eps * eps;
  if (points.columns() != 2 || !std::isfinite(eps_squared) || eps_squared < kSmallestRadiusSquared) return false;
  if (points.rows() > std::numeric_limits<std::uint32_t>::max()) return false;
  const double reach = std::sqrt(eps_squared) * kReach;
  const double* values = points.data();
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const double x = values[2 * i], y = values[2 * i + 1];
    if (std::isfinite(x) && std::isfinite(y) && (std::fabs(x) > reach || std::fabs(y) > reach)) return false;
  }
  return true;
}

Result<DbscanResult> run_grid_dbscan(const PointMatrix& points, double eps, std::size_t min_samples) {
  const std::size_t n = points.rows();
  return Grid(std::span<const double>(points.data(), 2 * n), eps * eps, min_samples).run(n);
}

}  // namespace morvantix::clustering::dbscan
