#pragma once
// The UMAP embedding of a file's events on chosen parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/error.hpp"
#include "core/embedding/progress.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::embedding {

struct UmapParams {
  std::vector<std::size_t> parameters;  // zero-based columns to embed on, in order
  std::size_t max_points = 20000;       // largest number of events embedded
  std::size_t n_neighbors = 15;
  std::size_t n_epochs = 200;
  double learning_rate = 1.0;
  double min_dist = 0.1;
  double spread = 1.0;
  std::size_t negative_sample_rate = 5;
  std::uint64_t seed = 42;  // of the subsample and of the layout
};

// One computed column to append to the file: its parameter record and one value per event.
struct DerivedColumn {
  fcs::FcsParameter parameter;
  std::vector<double> values;
};

struct UmapOutcome {
  std::uint64_t x_index = 0;  // the parameter index the first coordinate is appended at (P)
  std::uint64_t y_index = 0;  // P + 1
  std::uint64_t embedded = 0;
  std::uint64_t not_embedded = 0;
  std::uint64_t seed = 0;
  std::uint64_t n_neighbors = 0;
  // "UMAP1" and "UMAP2": n values each; events outside the subsample hold NaN.
  std::array<DerivedColumn, 2> columns;
};

// The parameter record of a computed column appended at `index`: linear, 16 bits, flagged as
// derived, with the display range of its finite values and range max(|lowest|, highest, 1)
// (262144 and no display range when it has no finite value).
fcs::FcsParameter derived_parameter(std::string name, std::string label, std::uint64_t index,
                                    std::span<const double> values);

// Embeds a deterministic subsample of at most max_points events on the chosen parameters. The file
// is only read; the caller appends the two returned columns. Refusals and layout failures are
// CoreError kind Clustering; at the program's stop it fails with stopped_error (program_stop.hpp).
Result<UmapOutcome> run_umap(const fcs::FcsFile& file, const UmapParams& params, const ProgressSink& progress);

}  // namespace morvantix::embedding
