/*
 * Builds the outlines drawn around scatter points and counts the points they hold. A hull comes
 * from sorted points in two sweeps that share one turn test, and thinning reuses that test as a
 * triangle area. Counting runs over fixed blocks in parallel, each block screening its points by
 * height in small batches before the region test. The functions share no state, and a polygon's
 * corner order is kept throughout.
 */
#include "core/proposers/polygon_outline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/common/parallel.hpp"
#include "core/common/sort_values.hpp"
#include "core/gating/polygon.hpp"
#include "core/proposers/fit_passes.hpp"

namespace morvantix::proposers {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool point_less(const Point& a, const Point& b) {
  if (a.first != b.first) return NanLastLess{}(a.first, b.first);
  return NanLastLess{}(a.second, b.second);
}

// Twice the signed area of the triangle o, a, b, positive when b lies left of the direction from o
// to a: (0,0), (1,0), (0,1) gives 1.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

}  // namespace

std::uint64_t count_inside_polygon(std::span<const double> xs, std::span<const double> ys,
                                   const std::vector<Point>& polygon) {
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
  // One slot per block, rounded up for a partial last one; no two blocks write the same slot, so
  // no lock is needed.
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
          // Written before the test: a rejected point leaves `kept` unchanged and the next one
          // overwrites it. `kept` never passes i - from, so the index stays below kBatch.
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
  // Popping on zero as well as on a right turn is what leaves collinear points out.
  for (const Point& p : points) {
    while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
    lower.push_back(p);
  }
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0) upper.pop_back();
    upper.push_back(*it);
  }
  // Each chain ends where the other begins, so both last points go. Points all on one line leave
  // just their two ends.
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
      // Double the area, which does not change which corner is smallest.
      const double area = std::abs(cross(prev, next, v[i]));
      // Strictly less, so the earliest corner wins a tie.
      if (area < smallest) smallest = area, best = i;
    }
    // Both neighbours now span other triangles, hence the fresh search each pass; 20 corners take
    // four passes.
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return v;
}

}  // namespace morvantix::proposers
