#pragma once
// The lymphocyte cluster of forward against log side scatter, for the scatter gate: an 80 x 80
// grid of the pairs above the debris cut, smoothed twice over each cell and its neighbours; the
// seed is the first local maximum of at least 15 % of the highest cell in the lowest rows of side
// scatter (from the third column of forward scatter), and the region grows from it through cells
// no denser than the cell they are reached from and of at least 12 % of the seed's density. Its
// outline is the simplified convex hull of the region's cell corners, in channel units.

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
  std::span<double> region_x, region_y;
  PairExtents region_extents;
  double cut = 0, x_limit = 0, y_limit = 0;
  bool in_region(double px, double py) const { return cut <= px && px <= x_limit && py <= y_limit; }
};

std::expected<std::vector<Point>, std::string> lymphocyte_outline(const LymphocyteSearch& search);

}  // namespace morvantix::proposers
