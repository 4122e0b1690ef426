#pragma once
// DBSCAN of two-dimensional points through a grid index, for automatic gates on whole files.
//
// The labels are exactly those of the plain procedure (points visited in order, each unlabelled
// core point starting the next cluster, clusters grown through core points, a border point kept
// by the first cluster that reaches it, neighbours where dx*dx + dy*dy <= eps*eps as computed in
// doubles): clusters are the connected components of core points, numbered by their lowest
// point, and a border point joins the lowest-numbered cluster with a core point within eps. The
// grid's cells have a diagonal just below eps, so the points of one cell are all neighbours and
// dense cells are never scanned pair by pair; conservative bounding-box tests with margins far
// above the rounding error decide whole cells at once. When the margins cannot be guaranteed (a
// radius tiny against the coordinates, or an infinite one) the exact row-by-row search is used.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvantix::app {

struct DbscanLabels {
  std::vector<std::int32_t> labels;  // per point: -1 noise, else the cluster number from 0
  std::size_t n_clusters = 0;
};

// `points` holds n rows of (x, y), row-major.
DbscanLabels dbscan_2d(std::span<const double> points, double eps, std::uint64_t min_samples);

}  // namespace morvantix::app
