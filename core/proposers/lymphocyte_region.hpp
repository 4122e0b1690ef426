#pragma once
// The lymphocyte cluster of forward against log side scatter, for the scatter gate: an 80 x 80
// grid of the pairs above the debris cut, smoothed twice over each cell and its neighbours. The
// seed is the first local maximum of at least 15 % of the highest cell in the lowest rows of side
// scatter (from the third column of forward scatter), climbed to the cluster's own mode. The
// region grows from it through cells no denser than the least density on the way to them (within
// the counting noise) and of at least 3 % of the seed's density, so it stops where the density
// rises toward the next cluster; and it keeps only the cells within 3.5 spreads of the cluster,
// measured on its core (the cells of at least half the seed's density), so that a cluster on its
// flank without a valley between stays out. Its outline is the simplified convex hull of the
// region's cell corners, in channel units.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/proposers/fit_passes.hpp"
#include "core/proposers/polygon_outline.hpp"

namespace morvantix::proposers {

// The pairs the cluster is sought in: every sampled pair, and the region's own (those with
// cut <= x <= x_limit and y <= y_limit, in the pairs' order, which the selections reorder) with
// their extremes.
struct LymphocyteSearch {
  std::span<const double> x, y;
  std::span<const std::uint8_t> marks;  // empty, or one per pair of x and y
  std::span<double> region_x, region_y;
  PairExtents region_extents;
  double cut = 0, x_limit = 0, y_limit = 0;
  bool in_region(double px, double py) const { return cut <= px && px <= x_limit && py <= y_limit; }
};

std::expected<std::vector<Point>, std::string> lymphocyte_outline(const LymphocyteSearch& search);

}  // namespace morvantix::proposers
