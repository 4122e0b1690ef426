#pragma once
// The two-dimensional layout of a fuzzy neighbour graph: a principal-component start followed by
// seeded stochastic gradient epochs, each spread over every core in a way that gives the same
// coordinates for a seed whatever the number of threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/common/error.hpp"
#include "core/embedding/fuzzy.hpp"
#include "core/embedding/progress.hpp"

namespace morvantix::embedding::umap {

struct LayoutParams {
  std::size_t n_epochs = 200;
  double learning_rate = 1.0;
  double min_dist = 0.1;
  double spread = 1.0;
  std::size_t negative_sample_rate = 5;
  std::uint64_t seed = 42;
};

// The m x 2 coordinates (x then y per point) of the m x d row-major points x laid out along the
// graph. Reports the end of stage 1 and one stage-2 event per epoch. Fails (kind Clustering) for
// no points, a graph without entries, or a layout that did not stay finite, and with stopped_error
// (program_stop.hpp) at the program's stop, which it looks at between blocks of heads.
Result<std::vector<double>> optimize_layout(std::span<const double> x, std::size_t m, std::size_t d,
                                            const FuzzyGraph& graph, const LayoutParams& params,
                                            const ProgressSink& progress);

// Dominant eigenvector (unit length) of the symmetric d x d row-major matrix, after removing the
// direction `deflate` when given; 64 steps from (1, 1.01, 1.02, ...).
std::vector<double> power_iteration(std::span<const double> matrix, std::size_t d,
                                    std::optional<std::span<const double>> deflate = std::nullopt);

// The curve parameters (a, b) for which 1 / (1 + a x^(2b)) best follows the target membership
// curve of min_dist and spread: a coarse grid, then a refinement that follows the best pair.
std::pair<double, double> fit_ab(double min_dist, double spread);

}  // namespace morvantix::embedding::umap
