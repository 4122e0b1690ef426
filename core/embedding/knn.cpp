#include "core/embedding/knn.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::embedding {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kTile = 4;            // query rows sharing one pass over the candidates
constexpr std::size_t kBlock = 1024;        // candidates per distance block
constexpr std::size_t kBatch = 2048;        // rows searched between two rounds of progress events
constexpr std::size_t kTreeDimensions = 5;  // up to this many coordinates the tree search is used
constexpr std::size_t kScanPoints = 8192;   // up to this many points, the full scan beyond that

// Keeps the k best (squared distance, index) pairs; a candidate equal to the current k-th is not
// taken, and it goes after every kept candidate at the same distance.
void offer(double* best, std::uint32_t* index, std::size_t k, double squared, std::uint32_t j) {
  if (!(squared < best[k - 1])) return;
  std::size_t p = k - 1;
  while (p > 0 && best[p - 1] > squared) {
    best[p] = best[p - 1];
    index[p] = index[p - 1];
    --p;
  }
  best[p] = squared;
  index[p] = j;
}

// Squared distances of kTile query rows (starting at `first`) to the `width` candidates starting at
// `block`, into sums (kTile x kBlock), each summed over the columns in order. Candidates go four at a
// time with the 4 x 4 sums held in registers. `by_column` is x transposed (d x m).
void distance_block(std::span<const double> x, std::span<const double> by_column, std::size_t m, std::size_t d,
                    const std::size_t (&rows)[kTile], std::size_t block, std::size_t width, double* sums) {
  std::size_t t = 0;
  for (; t + 4 <= width; t += 4) {
    double acc[kTile][4] = {};
    for (std::size_t c = 0; c < d; ++c) {
      const double* column = by_column.data() + c * m + block + t;
      for (std::size_t q = 0; q < kTile; ++q) {
        const double xq = x[rows[q] * d + c];
        for (std::size_t u = 0; u < 4; ++u) {
          const double diff = xq - column[u];
          acc[q][u] += diff * diff;
        }
      }
    }
    for (std::size_t q = 0; q < kTile; ++q) {
      for (std::size_t u = 0; u < 4; ++u) sums[q * kBlock + t + u] = acc[q][u];
    }
  }
  for (; t < width; ++t) {
    for (std::size_t q = 0; q < kTile; ++q) {
      double sum = 0;
      for (std::size_t c = 0; c < d; ++c) {
        const double diff = x[rows[q] * d + c] - by_column[c * m + block + t];
        sum += diff * diff;
      }
      sums[q * kBlock + t] = sum;
    }
  }
}

// Searches the rows [begin, end) against every point.
void search_rows(std::span<const double> x, std::span<const double> by_column, std::size_t m, std::size_t d,
                 std::size_t k, std::size_t begin, std::size_t end, NeighbourTable& table) {
  std::vector<double> sums(kTile * kBlock);
  std::vector<double> best(kTile * k);
  for (std::size_t first = begin; first < end; first += kTile) {
    const std::size_t tile = std::min(kTile, end - first);
    std::size_t rows[kTile];
    for (std::size_t q = 0; q < kTile; ++q)
      rows[q] = first + std::min(q, tile - 1);  // a short tile repeats its last row
    std::fill(best.begin(), best.end(), kInf);
    std::uint32_t* index = table.indices.data() + first * k;
    std::fill(index, index + tile * k, NeighbourTable::kNone);
    for (std::size_t block = 0; block < m; block += kBlock) {
      const std::size_t width = std::min(kBlock, m - block);
      distance_block(x, by_column, m, d, rows, block, width, sums.data());
      for (std::size_t q = 0; q < tile; ++q) {
        const std::size_t i = first + q;
        const double* sum = sums.data() + q * kBlock;
        double* kept = best.data() + q * k;
        for (std::size_t t = 0; t < width; ++t) {
          const std::size_t j = block + t;
          if (sum[t] < kept[k - 1] && j != i) offer(kept, index + q * k, k, sum[t], static_cast<std::uint32_t>(j));
        }
      }
    }
    for (std::size_t q = 0; q < tile * k; ++q) {
      table.distances[first * k + q] = index[q] == NeighbourTable::kNone ? kInf : std::sqrt(std::max(best[q], 0.0));
    }
  }
}

}  // namespace

Result<NeighbourTable> brute_force_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                              const ProgressSink& progress) {
  NeighbourTable table = NeighbourTable::empty(m, k);
  std::vector<double> by_column(d * m);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t c = 0; c < d; ++c) by_column[c * m + i] = x[i * d + c];
  }
  for (std::size_t batch = 0; batch < m; batch += kBatch) {
    if (program_stopping()) return fail(stopped_error());
    const std::size_t batch_end = std::min(m, batch + kBatch);
    if (k > 0) {
      parallel::for_blocks(batch_end - batch, 64, [&](std::size_t begin, std::size_t end) {
        search_rows(x, by_column, m, d, k, batch + begin, batch + end, table);
      });
    }
    report_neighbours_found(progress, batch, batch_end, m);
  }
  if (program_stopping()) return fail(stopped_error());
  return table;
}

namespace {

constexpr std::size_t kLeafSize = 16;

// A k-d tree over the points whose coordinates are all finite (no other point can be anyone's
// neighbour: its squared distances are never finite). Each node holds a contiguous run of points in
// tree order and their bounding box.
class KdTree {
 public:
  KdTree(std::span<const double> x, std::size_t m, std::size_t d) : d_(d) {
    order_.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
      bool finite = true;
      for (std::size_t c = 0; c < d && finite; ++c) finite = std::isfinite(x[i * d + c]);
      if (finite) order_.push_back(static_cast<std::uint32_t>(i));
    }
    if (!order_.empty()) build(x, 0, order_.size());
    coordinates_.resize(order_.size() * d);
    for (std::size_t p = 0; p < order_.size(); ++p) {
      std::copy_n(x.data() + std::size_t{order_[p]} * d, d, coordinates_.data() + p * d);
    }
  }

  // The k nearest points of query i at x_i into best (squared distances) and index, both kept in
  // (distance, index) order: exactly the points and order that the brute-force scan gives.
  void search(std::size_t i, const double* xi, std::size_t k, double* best, std::uint32_t* index,
              std::vector<std::uint32_t>& stack) const {
    std::fill_n(best, k, kInf);
    std::fill_n(index, k, NeighbourTable::kNone);
    if (nodes_.empty()) return;
    for (std::size_t c = 0; c < d_; ++c) {
      if (!std::isfinite(xi[c])) return;  // no distance from here is finite
    }
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
      const Node& node = nodes_[stack.back()];
      stack.pop_back();
      // A box no nearer than the k-th kept point cannot hold a better one. The bound is summed in
      // coordinate order like the distances, so it never exceeds the distance of a point inside.
      if (box_bound(node, xi) > best[k - 1]) continue;
      if (node.left == kLeaf) {
        for (std::size_t p = node.begin; p < node.end; ++p) {
          const std::uint32_t j = order_[p];
          if (j == i) continue;
          const double* xj = coordinates_.data() + p * d_;
          const double limit = best[k - 1];
          double sum = 0;
          std::size_t c = 0;
          for (; c < d_ && !(sum > limit); ++c) {
            const double t = xi[c] - xj[c];
            sum += t * t;
          }
          if (c == d_) offer(best, index, k, sum, j);
        }
        continue;
      }
      // The nearer child is searched first.
      const double left = box_bound(nodes_[node.left], xi), right = box_bound(nodes_[node.right], xi);
      if (left <= right) {
        stack.push_back(node.right);
        stack.push_back(node.left);
      } else {
        stack.push_back(node.left);
        stack.push_back(node.right);
      }
    }
  }

 private:
  static constexpr std::uint32_t kLeaf = std::numeric_limits<std::uint32_t>::max();
  struct Node {
    std::size_t begin = 0, end = 0;
    std::uint32_t left = kLeaf, right = kLeaf;
    std::size_t box = 0;  // offset of d lower and d upper bounds in boxes_
  };

  // Keeps the k best (squared distance, index) pairs in lexicographic order; only finite distances.
  static void offer(double* best, std::uint32_t* index, std::size_t k, double squared, std::uint32_t j) {
    if (!(squared < kInf)) return;
    if (!(squared < best[k - 1] || (squared == best[k - 1] && j < index[k - 1]))) return;
    std::size_t p = k - 1;
    while (p > 0 && (best[p - 1] > squared || (best[p - 1] == squared && index[p - 1] > j))) {
      best[p] = best[p - 1];
      index[p] = index[p - 1];
      --p;
    }
    best[p] = squared;
    index[p] = j;
  }

  double box_bound(const Node& node, const double* xi) const {
    const double* low = boxes_.data() + node.box;
    const double* high = low + d_;
    double sum = 0;
    for (std::size_t c = 0; c < d_; ++c) {
      const double t = xi[c] < low[c] ? low[c] - xi[c] : xi[c] > high[c] ? xi[c] - high[c] : 0.0;
      sum += t * t;
    }
    return sum;
  }

  std::uint32_t build(std::span<const double> x, std::size_t begin, std::size_t end) {
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({begin, end, kLeaf, kLeaf, boxes_.size()});
    boxes_.resize(boxes_.size() + 2 * d_);
    double* low = boxes_.data() + nodes_[id].box;
    double* high = low + d_;
    std::fill_n(low, d_, kInf);
    std::fill_n(high, d_, -kInf);
    for (std::size_t p = begin; p < end; ++p) {
      const double* xp = x.data() + std::size_t{order_[p]} * d_;
      for (std::size_t c = 0; c < d_; ++c) {
        low[c] = std::min(low[c], xp[c]);
        high[c] = std::max(high[c], xp[c]);
      }
    }
    if (end - begin <= kLeafSize) return id;
    std::size_t axis = 0;
    for (std::size_t c = 1; c < d_; ++c) {
      if (high[c] - low[c] > high[axis] - low[axis]) axis = c;
    }
    if (!(high[axis] > low[axis])) return id;  // every point the same
    const std::size_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(begin),
                     order_.begin() + static_cast<std::ptrdiff_t>(middle),
                     order_.begin() + static_cast<std::ptrdiff_t>(end), [&](std::uint32_t a, std::uint32_t b) {
                       const double va = x[std::size_t{a} * d_ + axis], vb = x[std::size_t{b} * d_ + axis];
                       return va < vb || (va == vb && a < b);
                     });
    const std::uint32_t left = build(x, begin, middle);
    const std::uint32_t right = build(x, middle, end);
    nodes_[id].left = left;
    nodes_[id].right = right;
    return id;
  }

  std::size_t d_;
  std::vector<std::uint32_t> order_;  // point indices in tree order
  std::vector<double> coordinates_;   // their coordinates in that order
  std::vector<Node> nodes_;
  std::vector<double> boxes_;
};

}  // namespace

Result<NeighbourTable> tree_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                       const ProgressSink& progress) {
  NeighbourTable table = NeighbourTable::empty(m, k);
  const KdTree tree(x, m, d);
  for (std::size_t batch = 0; batch < m; batch += kBatch) {
    if (program_stopping()) return fail(stopped_error());
    const std::size_t batch_end = std::min(m, batch + kBatch);
    if (k > 0) {
      parallel::for_blocks(batch_end - batch, 64, [&](std::size_t begin, std::size_t end) {
        std::vector<double> best(k);
        std::vector<std::uint32_t> stack;
        for (std::size_t i = batch + begin; i < batch + end; ++i) {
          std::uint32_t* index = table.indices.data() + i * k;
          tree.search(i, x.data() + i * d, k, best.data(), index, stack);
          for (std::size_t r = 0; r < k; ++r) {
            table.distances[i * k + r] = index[r] == NeighbourTable::kNone ? kInf : std::sqrt(std::max(best[r], 0.0));
          }
        }
      });
    }
    report_neighbours_found(progress, batch, batch_end, m);
  }
  if (program_stopping()) return fail(stopped_error());
  return table;
}

Result<NeighbourTable> nearest_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                          const ProgressSink& progress) {
  // The tree prunes well while the points are few-dimensional; beyond that it opens nearly every box,
  // and a full scan costs m^2 d: exact for a few thousand points, descent for more.
  if (d <= kTreeDimensions) return tree_neighbours(x, m, d, k, progress);
  if (m <= kScanPoints) return brute_force_neighbours(x, m, d, k, progress);
  return descent_neighbours(x, m, d, k, progress);
}

}  // namespace morvantix::embedding
