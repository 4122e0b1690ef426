#include "core/analysis/edge_lookup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace morvantix::analysis::density {

namespace {

using transforms::Transform;

// The tops for which edge tables are built: far enough from underflow that the Newton slope never
// drops below its cut-off, and from overflow that the scale terms stay finite.
constexpr double kLowestTop = 1e-20;
constexpr double kHighestTop = 1e200;

}  // namespace

EdgeLookup::EdgeLookup(const transforms::AxisMapping& map, double lo, double hi, std::span<const double> edges) {
  if (map.kind != Transform::Logicle && map.kind != Transform::Hyperlog) return;
  if (!(map.top >= kLowestTop && map.top <= kHighestTop) || !std::isfinite(lo) || !(lo <= hi && hi <= map.top)) return;
  // Up to the top, the solved positions lie within a few 1e-16 of the true ones (or both lie
  // beyond the same end of the axis).
  // The bands reach far wider than the rounding of the positions, by a small part of the narrowest bin.
  double gap = std::numeric_limits<double>::infinity();
  for (std::size_t j = 1; j < edges.size(); ++j) gap = std::min(gap, edges[j] - edges[j - 1]);
  if (!(gap > 0)) return;
  const double band = std::isfinite(gap) ? std::max(gap * 0x1p-12, 0x1p-36) : 0x1p-36;

  std::size_t size = 1;
  while (size < 2 * edges.size() + 1) size *= 2;
  std::vector<double> bounds;
  bounds.reserve(size);
  double previous = -std::numeric_limits<double>::infinity();
  for (double e : edges) {
    const double below = map.value_at(e - band);
    const double above = map.value_at(e + band);
    // Each band must be ordered and separate from the last, and the exact mapping must put its
    // ends clearly on their own sides of the edge.
    if (!std::isfinite(below) || !std::isfinite(above) || !(previous < below && below < above)) return;
    if (!(map(below) <= e - band / 2) || !(map(above) >= e + band / 2)) return;
    bounds.push_back(below);
    bounds.push_back(above);
    previous = above;
  }
  bounds.resize(size, std::numeric_limits<double>::infinity());
  bounds_ = std::move(bounds);
  lo_ = lo;
  hi_ = hi;
}

EdgeLookup EdgeLookup::for_steps(const transforms::AxisMapping& map, double t0, double step, std::size_t bins) {
  std::vector<double> edges(bins - 1);
  for (std::size_t j = 1; j < bins; ++j) edges[j - 1] = t0 + static_cast<double>(j) * step;
  return EdgeLookup(map, map.min, map.max, edges);
}

EdgeLookup EdgeLookup::for_unit(const transforms::AxisMapping& map, std::size_t bins) {
  std::vector<double> edges(bins - 1);
  for (std::size_t j = 1; j < bins; ++j) edges[j - 1] = static_cast<double>(j) / static_cast<double>(bins);
  return EdgeLookup(map, map.min, map.max, edges);
}

}  // namespace morvantix::analysis::density
