// The scatter gate (intact cells above the debris, or the lymphocyte cluster) and the singlet gates
// (a band along the singlet ridge, or a cut on a width channel).

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <tuple>

#include "app/ai/proposers/finite_pair_sample.hpp"
#include "app/ai/proposers/fit_lists.hpp"
#include "app/ai/proposers/kept_in_blocks.hpp"
#include "app/ai/proposers/log_distances.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/proposers/ranked_values.hpp"
#include "core/analysis/order_statistics.hpp"
#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/gating/polygon.hpp"

namespace morvantix::ai::proposers {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Order statistics of finite values in any order, found by selection instead of a sort (the same
// values a sort would put at those ranks), the passes over a long list shared by threads in fixed
// blocks. The list is reordered.
class Ranks {
 public:
  explicit Ranks(std::span<double> values) : values_(values) {
    const std::size_t blocks = (values.size() + kBlock - 1) / kBlock;
    std::vector<std::pair<double, double>> extremes(blocks, {smallest_, largest_});
    parallel::for_each_block(values.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      auto& [low, high] = extremes[b];
      for (std::size_t i = begin; i < end; ++i) low = std::min(low, values[i]), high = std::max(high, values[i]);
    });
    for (const auto& [low, high] : extremes) smallest_ = std::min(smallest_, low), largest_ = std::max(largest_, high);
  }
  // With the extent of the values known, and the passes in blocks of `block` values.
  Ranks(std::span<double> values, const ValueExtent& extent, std::size_t block = kBlock)
      : block_(block), values_(values), smallest_(extent.lo), largest_(extent.hi) {}
  double largest() const { return largest_; }

  // quantiles::interpolated at each of `qs` over the `count` smallest values.
  std::vector<double> interpolated(std::span<const double> qs, std::size_t count) {
    std::vector<quantiles::RankPair> pairs;
    std::vector<std::size_t> wanted;
    for (const double q : qs) {
      pairs.push_back(quantiles::rank_pair(count, quantiles::position(count, q)));
      wanted.insert(wanted.end(), {pairs.back().lo, pairs.back().hi});
    }
    std::vector<double> found(wanted.size());
    values_at_ranks(values_, ValueExtent{smallest_, largest_, true}, wanted, found.data(), block_);
    std::vector<double> out;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      out.push_back(quantiles::interpolate(found[2 * k], found[2 * k + 1], pairs[k].fraction));
    }
    return out;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 15;
  std::size_t block_ = kBlock;
  std::span<double> values_;
  double smallest_ = std::numeric_limits<double>::infinity();
  double largest_ = -std::numeric_limits<double>::infinity();
};

bool point_less(const Point& a, const Point& b) {
  if (a.first != b.first) return NanLastLess{}(a.first, b.first);
  return NanLastLess{}(a.second, b.second);
}

double cross(const Point& o, const Point& a, const Point& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

constexpr int kGrid = 80;

// Fixed blocks of the loops below: their bounds depend on the list's length alone.
constexpr std::size_t kListBlock = std::size_t{1} << 15;

// value(i) for each i < n for which keep(i), in order of i, in the list that allocate(count) gives.
template <class Keep, class Value, class Allocate>
auto gathered_into(std::size_t n, Keep&& keep, Value&& value, Allocate&& allocate) {
  const std::vector<std::size_t> before = kept_before_blocks(n, kListBlock, keep);
  auto out = allocate(before.back());
  parallel::for_each_block(n, kListBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    double* at = out.data() + before[b];
    for (std::size_t i = begin; i < end; ++i) {
      if (keep(i)) *at++ = value(i);
    }
  });
  return out;
}

template <class Keep, class Value>
std::vector<double> gathered(std::size_t n, Keep&& keep, Value&& value) {
  return gathered_into(n, keep, value, [](std::size_t count) { return std::vector<double>(count); });
}

template <class Keep, class Value>
std::span<double> gathered(std::size_t n, Keep&& keep, Value&& value, FitLists& lists) {
  return gathered_into(n, keep, value, [&](std::size_t count) { return lists.next(count); });
}

// The number of i < n for which each of the answers of test(i) (an array of N) is true.
template <std::size_t N, class Test>
std::array<std::uint64_t, N> counts_in_blocks(std::size_t n, Test&& test, std::size_t block = kListBlock) {
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::array<std::uint64_t, N>> counts(blocks);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::array<std::uint64_t, N> count{};
    for (std::size_t i = begin; i < end; ++i) {
      const std::array<bool, N> answers = test(i);
      for (std::size_t k = 0; k < N; ++k) count[k] += answers[k] ? 1 : 0;
    }
    counts[b] = count;
  });
  std::array<std::uint64_t, N> total{};
  for (const auto& count : counts) {
    for (std::size_t k = 0; k < N; ++k) total[k] += count[k];
  }
  return total;
}

// The number of i < n for which each of the two answers of test(i) is true.
template <class Test>
std::pair<std::uint64_t, std::uint64_t> counted_in_blocks(std::size_t n, Test&& test) {
  const auto [first, second] = counts_in_blocks<2>(n, [&](std::size_t i) {
    const auto [a, c] = test(i);
    return std::array<bool, 2>{a, c};
  });
  return {first, second};
}

// Fixed blocks of the passes over the scatter pairs and of the heavier ones (a polygon test or a
// logarithm for each): smaller ones, so that every core takes some.
constexpr std::size_t kPairBlock = std::size_t{1} << 13;

// density_histogram of the whole list, counted in blocks and added up (counts are whole numbers,
// so the sum is exact in any order).
std::vector<double> histogram_in_blocks(std::span<const double> values, double lo, double hi, std::size_t bins) {
  const std::size_t blocks = (values.size() + kListBlock - 1) / kListBlock;
  std::vector<std::vector<double>> counts(blocks);
  parallel::for_each_block(values.size(), kListBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    counts[b] = density_histogram(values.subspan(begin, end - begin), lo, hi, bins);
  });
  std::vector<double> total = density_histogram({}, lo, hi, bins);
  for (const auto& c : counts) {
    for (std::size_t i = 0; i < c.size(); ++i) total[i] += c[i];
  }
  return total;
}

// The values at 99.9 % of the largest or above, which the debris cut leaves out when more than
// 0.1 % lie there.
double debris_top(double largest) { return 0.999 * largest; }

// find_debris_cut of values of which `at_top` lie at debris_top or above.
std::pair<bool, double> debris_cut(std::span<double> v, Ranks& ranks, std::size_t at_top) {
  const std::size_t n = v.size();
  // The values left out are the largest: the rest are the `k` smallest.
  std::size_t k = n;
  if (static_cast<double>(at_top) > 0.001 * static_cast<double>(n)) {
    k = n - at_top;
    if (k == 0) return {false, 0};
  }
  const std::vector<double> qs = ranks.interpolated(std::array{0.001, 0.005, 0.995}, k);
  const double lo = std::max(qs[0], 0.0), edge = std::max(qs[1], 0.0), hi = qs[2];
  if (lo >= hi || k < 100) return {false, edge};
  // Every value left out lies above hi, outside the histogram.
  const std::span<const double> part = v;
  constexpr std::size_t kBins = 200;
  const std::vector<double> d = smooth_gaussian(histogram_in_blocks(part, lo, hi, kBins), 2);
  const std::vector<std::size_t> peaks = find_density_peaks(d, 0.05);
  if (peaks.size() < 2) return {false, edge};
  const std::size_t first = peaks.front();
  std::size_t main = peaks[1];
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    if (d[peaks[i]] >= d[main]) main = peaks[i];
  }
  const double w = (hi - lo) / kBins;
  auto centre = [&](std::size_t i) { return lo + (static_cast<double>(i) + 0.5) * w; };
  if (centre(first) > 0.2 * hi) return {false, edge};
  if (centre(main) < 2 * std::max(centre(first), w)) return {false, edge};
  if (d[main] < 0.15 * d[first]) return {false, edge};
  const std::size_t valley = argmin_in_range(d, first, main);
  if (d[valley] < 0.7 * std::min(d[first], d[main])) return {true, centre(valley)};
  return {false, edge};
}

}  // namespace

std::pair<bool, double> find_debris_cut(std::span<double> v) {
  if (v.empty()) return {false, 0};
  Ranks ranks(v);
  const double top = debris_top(ranks.largest());
  const auto [at_top] = counts_in_blocks<1>(v.size(), [&](std::size_t i) { return std::array{v[i] >= top}; });
  return debris_cut(v, ranks, at_top);
}

std::uint64_t count_inside_polygon(std::span<const double> xs, std::span<const double> ys, const std::vector<Point>& polygon) {
  if (polygon.size() < 3) return 0;
  // No edge counts for a point below the lowest corner, at the highest or above, or at no height
  // (NaN): none of those is inside, and the others alone are tested. A corner at no height leaves
  // every point to the test, and so does a polygon of a few edges, which costs less to test than
  // to sort the points out for.
  double y_lo = kInfinity, y_hi = -kInfinity;
  bool every_height = true;
  for (const auto& [x, y] : polygon) {
    every_height = every_height && !std::isnan(y);
    y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
  }
  const bool sorted_out = every_height && polygon.size() > 4;
  const gating::PolygonRegion region(polygon);
  const std::size_t n = std::min(xs.size(), ys.size());
  std::vector<std::uint64_t> inside((n + kPairBlock - 1) / kPairBlock, 0);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    constexpr std::size_t kBatch = 1024;
    std::array<double, kBatch> bx, by;
    std::array<std::uint8_t, kBatch> marks;
    std::uint64_t count = 0;
    for (std::size_t from = begin; from < end; from += kBatch) {
      const std::size_t to = std::min(end, from + kBatch);
      std::span<const double> x = xs.subspan(from, to - from), y = ys.subspan(from, to - from);
      if (sorted_out) {
        std::size_t kept = 0;
        for (std::size_t i = from; i < to; ++i) {
          const double v = ys[i];
          bx[kept] = xs[i], by[kept] = v;
          kept += y_lo <= v && v < y_hi ? 1 : 0;
        }
        x = std::span(bx.data(), kept), y = std::span(by.data(), kept);
      }
      region.contains_batch(x, y, marks.data());
      for (std::size_t i = 0; i < x.size(); ++i) count += marks[i];
    }
    inside[b] = count;
  });
  std::uint64_t total = 0;
  for (const std::uint64_t c : inside) total += c;
  return total;
}

std::vector<Point> convex_hull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(), point_less);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() <= 2) return points;
  std::vector<Point> lower, upper;
  for (const Point& p : points) {
    while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
    lower.push_back(p);
  }
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0) upper.pop_back();
    upper.push_back(*it);
  }
  lower.pop_back();
  upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

std::vector<Point> simplify_polygon(std::vector<Point> v) {
  while (v.size() > 16) {
    const std::size_t n = v.size();
    std::size_t best = 0;
    double smallest = kInfinity;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& prev = v[(i + n - 1) % n];
      const Point& next = v[(i + 1) % n];
      const double area = std::abs(cross(prev, next, v[i]));
      if (area < smallest) smallest = area, best = i;
    }
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return v;
}

std::expected<ScatterGateFit, std::string> fit_scatter_gate(std::span<const double> xs, std::span<const double> ys,
                                                            ScatterTarget target) {
  const FinitePairSample sample(xs, ys, kFitSampleLimit);
  const std::size_t n = sample.kept();
  if (n < 500) {
    return std::unexpected(fmt::format("only {} events with finite scatter values; a scatter gate needs at least 500", n));
  }
  const bool lymphocytes = target == ScatterTarget::Lymphocytes;
  // The sampled pairs as two columns and forward scatter once more in a list that the debris cut
  // reorders; the lymphocyte region's two lists (at most n values each) follow.
  FitLists lists((lymphocytes ? 5 : 3) * n);
  const std::span<double> px = lists.next(n), py = lists.next(n), sx = lists.next(n);
  sample.take([&](std::size_t k, std::size_t i) { px[k] = sx[k] = xs[i], py[k] = ys[i]; });
  // The extremes of each block, combined in block order (the first of equal values is kept, as a
  // single pass would keep it).
  const std::size_t blocks = (n + kPairBlock - 1) / kPairBlock;
  // The pairs are finite: only their extremes are taken.
  struct Extents {
    ValueExtent x, y;
    void add(double px, double py) {
      x.lo = std::min(x.lo, px), x.hi = std::max(x.hi, px);
      y.lo = std::min(y.lo, py), y.hi = std::max(y.hi, py);
    }
    void add(const Extents& e) { x.add(e.x), y.add(e.y); }
  };
  std::vector<Extents> block_extents(blocks);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    Extents e;
    for (std::size_t i = begin; i < end; ++i) e.add(px[i], py[i]);
    block_extents[b] = e;
  });
  Extents extents;
  for (const Extents& e : block_extents) extents.add(e);
  const double x_largest = extents.x.hi, y_smallest = extents.y.lo, y_largest = extents.y.hi;
  ScatterGateFit fit;
  fit.analyzed = n;

  // The values at 99.95 % of either largest value or above, and those of forward scatter that the
  // debris cut leaves out.
  const double x_top_from = 0.9995 * x_largest, y_top_from = 0.9995 * y_largest;
  const double debris_from = debris_top(x_largest);
  const auto [x_top, y_top, at_debris_top] = counts_in_blocks<3>(n, [&](std::size_t i) {
    const double x = px[i];
    return std::array{x >= x_top_from, py[i] >= y_top_from, x >= debris_from};
  }, kPairBlock);
  Ranks x_ranks(sx, extents.x);
  const auto [found, cut] = debris_cut(sx, x_ranks, at_debris_top);
  fit.debris_found = found;
  fit.debris_cut = cut;

  struct Limit {
    bool saturated = false;
    double limit = 0;
  };
  // Saturated when more than 0.2 % of the values lie at 99.95 % of the largest or above.
  auto limit_of = [&](double max, std::size_t at_top) {
    if (max > 0 && static_cast<double>(at_top) > 0.002 * static_cast<double>(n)) return Limit{true, 0.999 * max};
    return Limit{false, max + std::max(0.001 * std::abs(max), 1.0)};
  };
  const Limit x_limit = limit_of(x_largest, x_top), y_limit = limit_of(y_largest, y_top);
  // The region of the lymphocyte search: above the cut and within both limits.
  auto in_region = [&](double x, double y) { return cut <= x && x <= x_limit.limit && y <= y_limit.limit; };
  // The saturated pairs, those below the cut and, for the lymphocytes, those of the region, counted
  // in each block.
  struct Counts {
    std::uint64_t saturated = 0, below_cut = 0;
    std::size_t region = 0;
  };
  std::vector<Counts> block_counts(blocks);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    Counts c;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      c.saturated += (x_limit.saturated && x > x_limit.limit) || (y_limit.saturated && y > y_limit.limit) ? 1 : 0;
      c.below_cut += x < cut ? 1 : 0;
      if (lymphocytes) c.region += in_region(x, y) ? 1 : 0;
    }
    block_counts[b] = c;
  });
  std::vector<std::size_t> region_before(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    fit.saturated += block_counts[b].saturated;
    fit.below_cut += block_counts[b].below_cut;
    region_before[b + 1] = region_before[b] + block_counts[b].region;
  }

  if (!lymphocytes) {
    const double y0 = y_smallest - std::max(0.01 * std::abs(y_smallest), 1.0);
    fit.polygon = {{cut, y0}, {x_limit.limit, y0}, {x_limit.limit, y_limit.limit}, {cut, y_limit.limit}};
    fit.inside = count_inside_polygon(px, py, fit.polygon);
    return fit;
  }

  // The region's pairs as two lists in the pairs' order, with their extremes; the selections reorder them.
  const std::size_t in_region_count = region_before[blocks];
  if (in_region_count < 500) return std::unexpected(std::string("fewer than 500 events remain after debris exclusion"));
  const std::span<double> rx = lists.next(in_region_count), ry = lists.next(in_region_count);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t at = region_before[b];
    Extents e;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      if (!in_region(x, y)) continue;
      rx[at] = x, ry[at] = y, ++at;
      e.add(x, y);
    }
    block_extents[b] = e;
  });
  Extents region_extents;
  for (const Extents& e : block_extents) region_extents.add(e);
  const double y_max = region_extents.y.hi;
  double x_hi = 0;
  std::vector<double> y_quantiles;
  const std::function<void()> selections[] = {
      [&] { y_quantiles = Ranks(ry, region_extents.y).interpolated(std::array{0.01, 0.002, 0.995}, ry.size()); },
      [&] { x_hi = Ranks(rx, region_extents.x).interpolated(std::array{0.995}, rx.size())[0]; }};
  parallel::run_together(selections);
  const double floor = std::max({y_quantiles[0], 1e-5 * y_max, 1e-6});
  const double ly_lo = std::log(std::max(y_quantiles[1], floor));
  const double ly_hi = std::log(std::max(y_quantiles[2], floor));
  if (cut >= x_hi || ly_hi <= ly_lo) return std::unexpected(std::string("scatter has no spread to find a cluster in"));
  const double step_x = (x_hi - cut) / kGrid, step_y = (ly_hi - ly_lo) / kGrid;
  // Forward scatter against log side scatter on an 80 x 80 grid, counted in each block and added
  // up (whole counts, the same in any order).
  constexpr std::size_t kCells = kGrid * kGrid;
  static_assert(kPairBlock <= 65535, "a block's count in a cell must fit its 16 bits");
  const std::size_t grid_blocks = (n + kPairBlock - 1) / kPairBlock;
  std::vector<std::uint16_t> block_grids(grid_blocks * kCells, 0);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::uint16_t* counts = block_grids.data() + b * kCells;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      if (!in_region(x, y) || !(x <= x_hi)) continue;
      const double ly = std::log(std::max(y, floor));
      if (!(ly_lo <= ly && ly <= ly_hi)) continue;
      const int ix = std::min(static_cast<int>((x - cut) / step_x), kGrid - 1);
      const int iy = std::min(static_cast<int>((ly - ly_lo) / step_y), kGrid - 1);
      ++counts[static_cast<std::size_t>(iy * kGrid + ix)];
    }
  });
  std::vector<std::uint32_t> totals(kCells, 0);  // at most n each
  for (std::size_t b = 0; b < grid_blocks; ++b) {
    const std::uint16_t* counts = block_grids.data() + b * kCells;
    for (std::size_t c = 0; c < kCells; ++c) totals[c] += counts[c];
  }
  std::vector<double> grid(kCells, 0.0);
  for (std::size_t c = 0; c < kCells; ++c) grid[c] = static_cast<double>(totals[c]);
  // The cells around a cell, in a fixed order.
  struct Around {
    std::array<std::pair<int, int>, 8> cells;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    auto begin() const { return cells.begin(); }
    auto end() const { return cells.begin() + static_cast<std::ptrdiff_t>(count); }
  };
  auto neighbours = [](int ix, int iy) {
    Around out;
    constexpr std::array<std::pair<int, int>, 8> offsets{
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    for (const auto& [dx, dy] : offsets) {
      const int nx = ix + dx, ny = iy + dy;
      if (nx >= 0 && nx < kGrid && ny >= 0 && ny < kGrid) out.cells[out.count++] = {nx, ny};
    }
    return out;
  };
  auto at = [&](const std::vector<double>& g, int ix, int iy) { return g[static_cast<std::size_t>(iy * kGrid + ix)]; };
  std::vector<double> before(kCells);
  for (int pass = 0; pass < 2; ++pass) {
    before = grid;
    for (int iy = 0; iy < kGrid; ++iy) {
      const bool inner_row = iy > 0 && iy < kGrid - 1;
      for (int ix = 0; ix < kGrid; ++ix) {
        if (inner_row && ix == 1) {
          // The row's inner cells, all eight around each added in the same order as for the edge
          // cells, a cell per vector lane.
          const double* b = before.data() + iy * kGrid;
          double* g = grid.data() + iy * kGrid;
          for (int i = 1; i < kGrid - 1; ++i) {
            g[i] = (b[i] + b[i - kGrid - 1] + b[i - kGrid] + b[i - kGrid + 1] + b[i - 1] + b[i + 1] + b[i + kGrid - 1] +
                    b[i + kGrid] + b[i + kGrid + 1]) /
                   9.0;
          }
          ix = kGrid - 2;
          continue;
        }
        double sum = at(before, ix, iy);
        const Around around = neighbours(ix, iy);
        for (const auto& [nx, ny] : around) sum += at(before, nx, ny);
        grid[static_cast<std::size_t>(iy * kGrid + ix)] = sum / static_cast<double>(around.size() + 1);
      }
    }
  }
  const double peak = *std::max_element(grid.begin(), grid.end());
  if (!(peak > 0)) return std::unexpected(std::string("no events to find a cluster in"));
  const double threshold = 0.15 * peak;
  std::optional<std::pair<int, int>> seed;  // least row, then least column
  for (int iy = 0; iy < kGrid && !seed; ++iy) {
    for (int ix = 2; ix < kGrid; ++ix) {
      const double v = at(grid, ix, iy);
      if (v < threshold) continue;
      const Around around = neighbours(ix, iy);
      if (std::ranges::all_of(around, [&](const auto& c) { return v >= at(grid, c.first, c.second); })) {
        seed = {ix, iy};
        break;
      }
    }
  }
  if (!seed) return std::unexpected(std::string("no dense low side-scatter cluster was found"));
  const double v_seed = at(grid, seed->first, seed->second);
  std::vector<std::uint8_t> marked(grid.size(), 0);
  std::vector<std::pair<int, int>> region;
  std::deque<std::pair<int, int>> queue{*seed};
  marked[static_cast<std::size_t>(seed->second * kGrid + seed->first)] = 1;
  while (!queue.empty()) {
    const auto cell = queue.front();
    queue.pop_front();
    region.push_back(cell);
    const double v_cell = at(grid, cell.first, cell.second);
    for (const auto& [nx, ny] : neighbours(cell.first, cell.second)) {
      auto& mark = marked[static_cast<std::size_t>(ny * kGrid + nx)];
      const double v = at(grid, nx, ny);
      if (mark || !(v <= 1.05 * v_cell + 1e-9) || !(v >= 0.12 * v_seed)) continue;
      mark = 1;
      queue.emplace_back(nx, ny);
    }
  }
  // The corners of the region's cells, each once: neighbouring cells share theirs.
  constexpr int kCorners = kGrid + 1;
  std::vector<std::uint8_t> is_corner(kCorners * kCorners, 0);
  for (const auto& [ix, iy] : region) {
    std::uint8_t* row = is_corner.data() + iy * kCorners + ix;
    row[0] = row[1] = row[kCorners] = row[kCorners + 1] = 1;
  }
  std::vector<Point> corners;
  for (int cy = 0; cy < kCorners; ++cy) {
    for (int cx = 0; cx < kCorners; ++cx) {
      if (is_corner[static_cast<std::size_t>(cy * kCorners + cx)]) corners.emplace_back(cut + cx * step_x, ly_lo + cy * step_y);
    }
  }
  std::vector<Point> outline = simplify_polygon(convex_hull(std::move(corners)));
  if (outline.size() < 3) return std::unexpected(std::string("the lymphocyte cluster is too small to bound"));
  for (auto& vertex : outline) vertex.second = std::exp(vertex.second);
  fit.polygon = std::move(outline);
  fit.inside = count_inside_polygon(px, py, fit.polygon);
  return fit;
}

std::expected<SingletBand, std::string> fit_singlet_band(std::span<const double> xs, std::span<const double> ys,
                                                         singlet_corridor::PulseOrientation orientation) {
  using singlet_corridor::PulseOrientation;
  // The sampled pairs, and their X twice more in lists that the selections reorder (later they hold
  // the residuals near the ridge and the X of the band), with room for as many pairs as the sample
  // can hold; the residuals follow. The pairs are taken as they are counted, and once more when
  // some of them are not finite.
  const std::size_t room = std::min({xs.size(), ys.size(), kFitSampleLimit});
  FitLists lists(5 * room);
  const std::span<double> px_room = lists.next(room), py_room = lists.next(room), x_order_room = lists.next(room),
                          x_window_room = lists.next(room);
  auto take = [&](std::size_t k, std::size_t i) {
    px_room[k] = x_order_room[k] = x_window_room[k] = xs[i], py_room[k] = ys[i];
  };
  const FinitePairSample sample(xs, ys, kFitSampleLimit, FinitePairSample::TakingAll{}, take);
  const std::size_t n = sample.kept();
  if (n < 200) return std::unexpected(fmt::format("only {} events with finite values; a singlet band needs at least 200", n));
  if (!sample.every_finite()) sample.take(take);
  const std::span<double> px = px_room.first(n), py = py_room.first(n), x_order = x_order_room.first(n),
                          x_window = x_window_room.first(n);
  // The band along a line: the residuals of the pairs from it, their spread near it, the band's
  // edges and its extent along X. It needs the debris floor and the window of X.
  double debris_floor = -kInfinity;
  std::vector<double> window;
  auto band_along = [&](const double slope, const double intercept) -> std::expected<SingletBand, std::string> {
    if (!(slope > 0)) {
      return std::unexpected(fmt::format(
          "the events do not run along a rising diagonal (ridge slope {:.4f}), so there is no singlet line to follow",
          slope));
    }
    const double sign = orientation == PulseOrientation::HeightOnX ? -1.0 : 1.0;
    const double win_lo = window[0], win_hi = window[1];
    // The signed log distance of each pair from the ridge line; NaN where it has none (a value or the
    // line at or below zero), which no comparison below lets through. The pairs inside the window of
    // X are the windowed ones, and those of them within 0.15 of the line the near ones. In the same
    // pass each block counts the density of its windowed residuals and lays out its near ones, with
    // their extent, from its own start in the space of the window's copy of X (the window is known),
    // and the blocks are closed up after.
    const std::span<double> residuals = lists.next(n);
    const std::size_t blocks = (n + kPairBlock - 1) / kPairBlock;
    constexpr std::size_t kBins = 140;
    const double d_lo = -1.0, d_hi = -1.0 + 140 * 0.01;
    std::vector<std::size_t> near_counts(blocks + 1, 0);
    std::vector<ValueExtent> near_extents(blocks);
    std::vector<std::vector<double>> block_densities(blocks);
    parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      std::array<double, kPairBlock> in_window;
      std::size_t count = 0;
      double* const first = x_window.data() + begin;
      double* at = first;
      ValueExtent e;
      log_distances(px.data() + begin, py.data() + begin, end - begin, slope, intercept, sign, residuals.data() + begin);
      for (std::size_t i = begin; i < end; ++i) {
        const double x = px[i], r = residuals[i];
        // The tests are taken whole, without branches (a NaN residual fails each of them).
        if (!(!std::isnan(r) & (x >= win_lo) & (x <= win_hi))) continue;
        in_window[count++] = r;
        if (std::abs(r) < 0.15) e.add(*at++ = r);
      }
      near_counts[b + 1] = static_cast<std::size_t>(at - first);
      near_extents[b] = e;
      block_densities[b] = density_histogram(std::span(in_window.data(), count), d_lo, d_hi, kBins);
    });
    const std::span<double> near = x_window.first(close_up_blocks(x_window.data(), kPairBlock, std::span(near_counts)));
    if (near.size() < 100) {
      return std::unexpected(std::string("fewer than 100 events lie near the singlet ridge, so its width cannot be measured"));
    }
    const double median = Ranks(near, extent_of(near_extents), kPairBlock).interpolated(std::array{0.5}, near.size())[0];
    // The near residuals' distances from their median, in their place.
    const ValueExtent deviation_extent =
        laid_out(near.size(), kPairBlock, near.data(), [&](std::size_t i) { return std::abs(near[i] - median); });
    const double s = std::clamp(
        Ranks(near, deviation_extent, kPairBlock).interpolated(std::array{0.5}, near.size())[0] * 1.4826, 0.008, 0.1);

    // The density of the windowed residuals: each block's whole counts, added up (the same in any order).
    std::vector<double> density = density_histogram({}, d_lo, d_hi, kBins);
    for (const auto& counts : block_densities) {
      for (std::size_t i = 0; i < counts.size(); ++i) density[i] += counts[i];
    }
    const std::vector<double> d = smooth_gaussian(density, 2);
    double lower = -std::min(std::max(3 * s, 0.05), 0.3);
    const double upper = std::min(std::max(3.5 * s, 0.06), 0.3);
    bool valley = false;
    const auto k = static_cast<std::size_t>(std::max(0.0, std::floor((1 - 2 * s) / 0.01)));
    if (k >= 45) {
      const std::size_t v = argmin_in_range(d, 44, std::min<std::size_t>(k, kBins - 1));
      double ridge_peak = 0, doublet_peak = 0, total = 0;
      for (std::size_t i = 90; i <= 110; ++i) ridge_peak = std::max(ridge_peak, d[i]);
      for (std::size_t i = 5; i < v; ++i) doublet_peak = std::max(doublet_peak, d[i]);
      for (const double value : d) total += value;
      if (0.5 * ridge_peak > d[v] && doublet_peak > 1.3 * d[v] && 10 * doublet_peak > 0.0005 * total) {
        lower = std::min(-2 * s, std::max(-1.0 + 0.01 * (static_cast<double>(v) + 0.5), -0.4));
        valley = true;
      }
    }

    // The X of the pairs inside the band, with their extent, where the selections' copy of X was:
    // each block's laid out from its own start while they are counted, the blocks closed up after.
    auto in_band = [&](std::size_t i) { return (residuals[i] >= lower) & (residuals[i] <= upper); };
    std::vector<std::size_t> band_counts(blocks + 1, 0);
    std::vector<ValueExtent> band_extents(blocks);
    parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      double* const first = x_order.data() + begin;
      double* at = first;
      ValueExtent e;
      for (std::size_t i = begin; i < end; ++i) {
        if (in_band(i)) e.add(*at++ = px[i]);
      }
      band_counts[b + 1] = static_cast<std::size_t>(at - first);
      band_extents[b] = e;
    });
    const std::span<double> band_x = x_order.first(close_up_blocks(x_order.data(), kPairBlock, std::span(band_counts)));
    if (band_x.size() < 100) return std::unexpected(std::string("fewer than 100 events fall inside the fitted singlet band"));
    const std::vector<double> extent =
        Ranks(band_x, extent_of(band_extents), kPairBlock).interpolated(std::array{0.999, 0.001}, band_x.size());
    const double right = extent[0] * 1.02;
    const double line_floor = intercept < 0 ? (0.02 * (slope * right + intercept) - intercept) / slope : 0;
    const double left = std::max({extent[1] * 0.98, line_floor, debris_floor});
    if (!(left < right)) return std::unexpected(std::string("the singlet band has no extent along X"));

    const bool area_on_x = orientation != PulseOrientation::HeightOnX;
    const double low_factor = std::exp(area_on_x ? lower : -upper);
    const double high_factor = std::exp(area_on_x ? upper : -lower);
    auto line = [&](double x) { return slope * x + intercept; };
    SingletBand band;
    band.vertices = {{left, low_factor * line(left)},
                     {right, low_factor * line(right)},
                     {right, high_factor * line(right)},
                     {left, high_factor * line(left)}};
    band.slope = slope;
    band.intercept = intercept;
    band.lower_edge = lower;
    band.upper_edge = upper;
    band.analyzed = n;
    band.valley = valley;
    std::tie(band.inside, band.excluded) = counted_in_blocks(n, [&](std::size_t i) {
      const bool along = (px[i] >= left) & (px[i] <= right);
      return std::pair<bool, bool>(along & in_band(i), along & (residuals[i] < lower));
    });
    return band;
  };
  // The pairs that the pair's summary and the ridge fit are found on: the even sample of the pairs
  // that the summary takes, on the calling thread (a copy that costs less than handing it over).
  const FinitePairSample observed(px, py, singlet_corridor::kObservedSample, FinitePairSample::AllFinite{});
  std::vector<Point> events(observed.kept());
  observed.take([&](std::size_t k, std::size_t i) { events[k] = {px[i], py[i]}; }, singlet_corridor::kObservedSample);
  // The pair's summary; beside it the debris cut, the ridge fit on those pairs without a floor and
  // the window of X, side by side, then the ridge fit above the cut (the same fit when the cut
  // leaves its window of X as it was) and the band along the ridge. Without a ridge the band follows
  // the summary's line, once the summary is done.
  std::expected<singlet_corridor::SingletCorridor, std::string> summary = std::unexpected(std::string());
  std::optional<singlet_corridor::SingletCorridor> ridge;
  std::expected<SingletBand, std::string> band = std::unexpected(std::string());
  const std::function<void()> steps[] = {
      [&] { summary = singlet_corridor::summarize_sampled_pair(events, n); },
      [&] {
        std::optional<singlet_corridor::CorridorEvents> ridge_events;
        std::optional<singlet_corridor::SingletCorridor> unfloored;
        const std::function<void()> cut_ridge_and_window[] = {
            [&] {
              const auto [floor_found, floor_cut] = find_debris_cut(x_order);
              if (floor_found) debris_floor = floor_cut;
            },
            [&] {
              ridge_events.emplace(events);
              unfloored = singlet_corridor::fit_corridor(*ridge_events, -kInfinity, kInfinity, orientation);
            },
            [&] { window = Ranks(x_window).interpolated(std::array{0.02, 0.98}, n); }};
        parallel::run_together(cut_ridge_and_window);
        if (ridge_events->window(debris_floor, kInfinity) == ridge_events->window(-kInfinity, kInfinity)) {
          ridge = unfloored;
        } else {
          ridge = singlet_corridor::fit_corridor(*ridge_events, debris_floor, kInfinity, orientation);
          if (!ridge) ridge = unfloored;
        }
        if (ridge) band = band_along(ridge->slope, ridge->intercept);
      }};
  parallel::run_together(steps);
  if (!summary) return std::unexpected(summary.error());
  summary->events = std::move(events);
  if (!ridge) band = band_along(summary->slope, summary->intercept);
  if (!band) return band;
  const gating::GateSpec polygon{gating::PolygonSpec{0, 1, band->vertices}};
  const auto issues = singlet_corridor::corridor_issue(polygon, *summary, orientation);
  if (!issues.empty()) {
    return std::unexpected(fmt::format("the fitted band failed the singlet corridor check ({})", fmt::join(issues, ", ")));
  }
  return band;
}

std::expected<SingletBand, std::string> fit_width_singlet_gate(std::span<const double> area,
                                                               std::span<const double> width) {
  const FinitePairSample sample(area, width, kFitSampleLimit);
  const std::size_t n = sample.kept();
  if (n < 200) return std::unexpected(fmt::format("only {} events with finite values; a singlet gate needs at least 200", n));
  // The sampled pairs, and each of their values once more in a list that the selections reorder.
  FitLists lists(4 * n);
  const std::span<double> areas = lists.next(n), widths = lists.next(n), area_order = lists.next(n),
                          width_order = lists.next(n);
  sample.take([&](std::size_t k, std::size_t i) {
    areas[k] = area_order[k] = area[i];
    widths[k] = width_order[k] = width[i];
  });
  // The percentiles of width and of area, selected side by side.
  std::vector<double> width_at, area_at;
  const std::function<void()> steps[] = {
      [&] { width_at = Ranks(width_order).interpolated(std::array{0.005, 0.995, 0.001}, n); },
      [&] { area_at = Ranks(area_order).interpolated(std::array{0.001, 0.999}, n); }};
  parallel::run_together(steps);
  const double lo = width_at[0], hi = width_at[1];
  if (!(lo < hi)) return std::unexpected(std::string("the width channel has no spread"));
  constexpr std::size_t kBins = 200;
  const std::vector<double> m = smooth_gaussian(histogram_in_blocks(widths, lo, hi, kBins), 2);
  const double w = (hi - lo) / kBins;
  std::size_t mode = 0;
  for (std::size_t i = 0; i < kBins; ++i) {
    if (m[i] >= m[mode]) mode = i;
  }
  std::size_t half = mode;
  while (half < kBins && !(m[half] < 0.5 * m[mode])) ++half;
  if (half >= kBins) half = kBins - 1;
  const double sigma = std::max(static_cast<double>(half - mode) * w / 1.1774, w);
  double cut = lo + (static_cast<double>(mode) + 0.5) * w + 3 * sigma;
  bool valley = false;
  for (const std::size_t peak : find_density_peaks(m, 0.03)) {
    if (peak <= mode) continue;
    const std::size_t v = argmin_in_range(m, mode, peak);
    if (m[v] < 0.5 * std::min(m[mode], m[peak])) {
      cut = std::min(cut, lo + w * (static_cast<double>(v) + 0.5));
      valley = true;
    }
    break;
  }
  const double left = area_at[0] * 0.98;
  const double right = area_at[1] * 1.02;
  const double low_width = width_at[2];
  const double bottom = low_width - std::max(0.02 * std::abs(low_width), 1.0);
  SingletBand band;
  band.vertices = {{left, bottom}, {right, bottom}, {right, cut}, {left, cut}};
  band.intercept = cut;
  band.analyzed = n;
  band.valley = valley;
  std::tie(band.inside, band.excluded) = counted_in_blocks(n, [&](std::size_t i) {
    const double x = areas[i], y = widths[i];
    return std::pair{x >= left && x <= right && y >= bottom && y <= cut, y > cut};
  });
  return band;
}

}  // namespace morvantix::ai::proposers
