#pragma once
// DBSCAN of two-column points through a grid index, fast on whole files.
//
// The labels are exactly those of the row-by-row procedure (rows visited in order, each
// unlabelled core point starting the next cluster, clusters grown through core points, a border
// point kept by the first cluster that reaches it, neighbours where dx*dx + dy*dy <= eps*eps as
// computed in doubles): clusters are the connected components of core points, numbered by their
// lowest point, and a border point joins the lowest-numbered cluster with a core point within eps.
// The grid's cells have a diagonal just below eps, so the points of one cell are all neighbours
// and dense cells are never scanned pair by pair; conservative bounding-box tests with margins far
// above the rounding error decide whole cells at once. The margins cannot be guaranteed for a
// radius tiny against the coordinates, or an infinite one: grid_applies says so.

#include <cstddef>

#include "core/clustering/dbscan.hpp"
#include "core/clustering/points.hpp"
#include "core/common/error.hpp"

namespace morvantix::clustering::dbscan {

// Whether the grid can find the clusters of `points` for `eps`: two columns, at most 2^32 - 1
// rows, a finite radius whose square is at least 1e-200, and every finite point within
// eps * 2^20 of the origin on both coordinates.
bool grid_applies(const PointMatrix& points, double eps);

// The labels and cluster count (not the cluster sizes) of DBSCAN through the grid. Requires
// grid_applies(points, eps). Fails only at the program's stop.
Result<DbscanResult> run_grid_dbscan(const PointMatrix& points, double eps, std::size_t min_samples);

}  // namespace morvantix::clustering::dbscan
