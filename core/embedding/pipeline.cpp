/*
 * Turns chosen columns of a file's event matrix into two new columns of 2-D coordinates. The
 * request is checked first, then a subsample of rows is copied into a row-major matrix,
 * standardized, and passed through neighbour search, fuzzy graph and layout in that order. The
 * subsample's row list ties both ends together: it selects the events read and later places each
 * coordinate back at its event's row. A failure at any step returns early, so no partial outcome
 * is handed out.
 */
#include "core/embedding/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/common/program_stop.hpp"
#include "core/embedding/fuzzy.hpp"
#include "core/embedding/knn.hpp"
#include "core/embedding/umap.hpp"
#include "core/preprocess/sampling.hpp"
#include "core/preprocess/scaling.hpp"

namespace morvantix::embedding {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Together the two tests on p make every later column read valid: each index is below p, and the
// matrix has exactly p columns.
Result<void> check_request(const fcs::FcsFile& file, const UmapParams& params) {
  const std::size_t d = params.parameters.size();
  const std::size_t p = file.text.parameters.size();
  if (d < 2) return fail(CoreError::clustering(fmt::format("UMAP needs at least 2 parameters to reduce, got {}", d)));
  for (std::size_t index : params.parameters) {
    if (index >= p) {
      return fail(CoreError::clustering(
          fmt::format("parameter index {} is out of range for a file with {} parameters", index, p)));
    }
  }
  // The event matrix must have one column per parameter before any column is read.
  if (file.events.columns() != p) return fail(CoreError::dimension_mismatch(p, file.events.columns()));
  return {};
}

}  // namespace

fcs::FcsParameter derived_parameter(std::string name, std::string label, std::uint64_t index,
                                    std::span<const double> values) {
  // Stays false until a finite value is seen, so the first one sets both bounds whatever its sign;
  // otherwise the initial zeros would leak into the range of, say, all-positive values.
  bool any = false;
  double lowest = 0, highest = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!any || v < lowest) lowest = v;
    if (!any || v > highest) highest = v;
    any = true;
  }
  fcs::FcsParameter parameter;
  parameter.name = std::move(name);
  parameter.label = std::move(label);
  parameter.index = index;
  parameter.amplification = fcs::Amplification::linear();
  parameter.bit_width = 16;
  parameter.derived = true;
  if (any) {
    parameter.display = std::pair{lowest, highest};
    // Values from -7.5 to 4 give 7.5, while values from -0.2 to 0.3 give 1. The highest needs no
    // abs: when it is negative, the lowest is at least as large in magnitude.
    parameter.range = std::max({std::abs(lowest), highest, 1.0});
  } else {
    parameter.range = 262144;
  }
  return parameter;
}

Result<UmapOutcome> run_umap(const fcs::FcsFile& file, const UmapParams& params, const ProgressSink& progress) {
  if (auto checked = check_request(file, params); !checked) return std::unexpected(checked.error());
  const std::size_t n = file.events.rows();
  const std::size_t d = params.parameters.size();
  const std::size_t k = params.n_neighbors;

  const std::vector<std::uint64_t> rows = preprocess::sampling::deterministic_subsample(n, params.max_points,
                                                                                        params.seed);
  const std::size_t m = rows.size();
  // A point is not its own neighbour, so k neighbours take at least k + 1 points: 15 events with k
  // = 15 leave only 14 others each and are refused.
  if (m <= k) {
    return fail(
        CoreError::clustering(fmt::format("need more than {} events to build a {}-neighbour graph, have {}", k, k, m)));
  }
  std::vector<double> x(m * d);
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < d; ++c) x[r * d + c] = file.events.at(rows[r], params.parameters[c]);
  }
  preprocess::scaling::standardize_columns(x, m, d);
  // Reached only when k is 0 and a single event was drawn, since the test above already ensures m
  // > k.
  if (m < 2) return fail(CoreError::clustering(fmt::format("k-NN needs at least 2 points, got {}", m)));
  if (k == 0) {
    return fail(
        CoreError::clustering(fmt::format("k must be in 1..{} (a point cannot be its own neighbour), got {}", m, k)));
  }

  const auto found = nearest_neighbours(x, m, d, k, progress);
  if (!found) return std::unexpected(found.error());
  const NeighbourTable& table = *found;
  if (progress) progress({static_cast<std::uint8_t>(EmbeddingStage::Graph), 0.0f, 0.27f});
  const FuzzyGraph graph = fuzzy_union(table, smooth_knn(table));
  // The graph step returns no error of its own, so a stop during it is caught here, before the
  // layout starts.
  if (program_stopping()) return fail(stopped_error());
  if (progress) progress({static_cast<std::uint8_t>(EmbeddingStage::Graph), 0.5f, 0.285f});

  umap::LayoutParams layout;
  layout.n_epochs = params.n_epochs;
  layout.learning_rate = params.learning_rate;
  layout.min_dist = params.min_dist;
  layout.spread = params.spread;
  layout.negative_sample_rate = params.negative_sample_rate;
  layout.seed = params.seed;
  auto y = umap::optimize_layout(x, m, d, graph, layout, progress);
  if (!y) return std::unexpected(std::move(y.error()));

  // Sized for all n events, not m, so the columns line up with the file's rows.
  std::vector<double> first(n, kNaN), second(n, kNaN);
  for (std::size_t r = 0; r < m; ++r) {
    // The layout interleaves its coordinates: if rows[3] is 17, y[6] and y[7] land at row 17 of
    // the two columns.
    first[rows[r]] = (*y)[2 * r];
    second[rows[r]] = (*y)[2 * r + 1];
  }
  const std::uint64_t p = file.text.parameters.size();
  UmapOutcome outcome;
  outcome.x_index = p;
  outcome.y_index = p + 1;
  outcome.embedded = m;
  outcome.not_embedded = n - m;
  outcome.seed = params.seed;
  outcome.n_neighbors = k;
  // The parameter record must be built before the move below, which empties the vector it scans.
  // NaN rows are skipped there, so the range covers embedded events only.
  outcome.columns[0].parameter = derived_parameter("UMAP1", "UMAP 1", p, first);
  outcome.columns[0].values = std::move(first);
  outcome.columns[1].parameter = derived_parameter("UMAP2", "UMAP 2", p + 1, second);
  outcome.columns[1].values = std::move(second);
  return outcome;
}

}  // namespace morvantix::embedding
