#pragma once
// The polygons of the scatter fits: the convex hull of points, its simplification to at most 16
// vertices, and the number of points inside a polygon by its crossing rule (gating::PolygonRegion).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace morvantix::proposers {

using Point = std::pair<double, double>;

// The points (xs[i], ys[i]) inside the polygon by its crossing rule, in fixed blocks; only those
// within the heights of its corners are tested, as no other can be inside.
std::uint64_t count_inside_polygon(std::span<const double> xs, std::span<const double> ys,
                                   const std::vector<Point>& polygon);
// Counter-clockwise, from the lowest-leftmost point; collinear points left out.
std::vector<Point> convex_hull(std::vector<Point> points);
// At most 16 vertices: the one spanning the smallest triangle with its neighbours goes first.
std::vector<Point> simplify_polygon(std::vector<Point> vertices);

}  // namespace morvantix::proposers
