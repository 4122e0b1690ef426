/*
 * Fits a clustering to a repeatable sample of a file's events and turns it into one population
 * code per event. The request is checked first, then the sampled rows are standardised column by
 * column and handed to k-means or the Gaussian mixture. The fitted centres are in those
 * standardised units, so the same column standards are applied to each event before its distances
 * are taken. Codes and names are given out last, in one pass in event order. A separate function
 * hashes the request into an id without opening the file.
 */
#include "app/analysis/cluster_populations.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "app/data/dataset_cache.hpp"
#include "core/clustering/gmm.hpp"
#include "core/clustering/kmeans.hpp"
#include "core/common/error.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/siphash.hpp"
#include "core/preprocess/sampling.hpp"
#include "core/preprocess/scaling.hpp"

namespace morvantix::app {

namespace {

using preprocess::scaling::ColumnStandard;

constexpr std::uint32_t kNoCentre = std::numeric_limits<std::uint32_t>::max();
// Events assigned between two looks at the program's stop.
constexpr std::size_t kEventsBetweenStopChecks = 4096;

std::unexpected<std::string> clustering_failure(std::string text) {
  return std::unexpected(CoreError::clustering(std::move(text)).display());
}

// Runs before sampling because later steps rely on it: the row count is a division by the number
// of parameters, and events are read with the requested indices as they are.
Result<void> check_request(const ClusterJob& job, const fcs::FcsFile& file) {
  if (job.parameters.empty()) return fail(CoreError::clustering("clustering needs at least one parameter"));
  if (job.k < 2) {
    return fail(
        CoreError::clustering(fmt::format("clustering into {} group is not a clustering; ask for at least 2", job.k)));
  }
  if (job.k > kMaxClusters) {
    return fail(CoreError::clustering(fmt::format(
        "clustering into {} groups would make more populations than the {} a label set can hold; ask for at most {}",
        job.k, kMaxClusters, kMaxClusters)));
  }
  const auto& parameters = file.text.parameters;
  for (std::uint64_t index : job.parameters) {
    // The index must fit both the parameter list, read just below, and the event matrix, whose
    // columns fit_rows and nearest_centres read.
    if (index >= parameters.size() || index >= file.events.columns()) {
      return fail(CoreError::clustering(fmt::format("parameter index {} is out of range for this file", index)));
    }
    if (parameters[index].derived) {
      return fail(CoreError::clustering(fmt::format(
          "'{}' is a computed column, which only covers the events in its subsample. Cluster on measured channels.",
          parameters[index].name)));
    }
  }
  return {};
}

// The sampled events whose values on every chosen column are finite, as rows x d values.
std::vector<double> fit_rows(const fcs::EventMatrix& events, std::span<const std::uint64_t> sample,
                             std::span<const std::uint64_t> columns) {
  const std::size_t d = columns.size();
  std::vector<double> values;
  values.reserve(sample.size() * d);
  for (std::uint64_t row : sample) {
    const auto event = events.row(row);
    bool finite = true;
    for (std::uint64_t c : columns) finite = finite && std::isfinite(event[c]);
    // A row is dropped whole, so the result can hold fewer rows than the sample: with d = 2, five
    // sampled events of which one has a NaN give 8 values, and the caller's 8 / 2 finds 4 rows.
    if (!finite) continue;
    for (std::uint64_t c : columns) values.push_back(event[c]);
  }
  return values;
}

// The nearest centre of every event (kNoCentre for an event with a non-finite value, or one that
// no centre is strictly nearer than infinity to), in standardised units. None when memory runs out;
// unfinished at the program's stop, which the caller looks at.
std::optional<std::vector<std::uint32_t>> nearest_centres(const fcs::EventMatrix& events,
                                                          std::span<const std::uint64_t> columns,
                                                          std::span<const ColumnStandard> standard,
                                                          const clustering::DenseMatrix& centres) {
  const std::size_t n = events.rows();
  const std::size_t d = columns.size();
  // Starts out unassigned, so a skipped event needs no write. Each block writes only the entries
  // of its own events, so the blocks share this vector without a lock.
  std::vector<std::uint32_t> nearest(n, kNoCentre);
  std::atomic<bool> out_of_memory{false};
  parallel::for_blocks(n, clustering::points_per_block(d * centres.rows + d), [&](std::size_t begin, std::size_t end) {
    std::vector<double> z;
    try {
      z.resize(d);
    } catch (const std::bad_alloc&) {
      // The block gives up and leaves its events unassigned; the flag, read after the blocks end,
      // makes the whole result be thrown away.
      out_of_memory = true;
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      // Counted from the block's own start, so each block also looks before its first event.
      if ((i - begin) % kEventsBetweenStopChecks == 0 && program_stopping()) return;
      const auto event = events.row(i);
      bool finite = true;
      for (std::size_t c = 0; c < d && finite; ++c) {
        const double x = event[columns[c]];
        finite = std::isfinite(x);
        z[c] = standard[c].apply(x);
      }
      if (!finite) continue;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t r = 0; r < centres.rows; ++r) {
        const double distance = clustering::squared_distance(z.data(), centres.row(r).data(), d);
        // Strictly nearer, so of two centres at equal distance the lower index wins. A NaN
        // distance compares false and never wins.
        if (distance < best) {
          best = distance;
          nearest[i] = static_cast<std::uint32_t>(r);
        }
      }
    }
  });
  if (out_of_memory) return std::nullopt;
  return nearest;
}

}  // namespace

// The text is also hashed by clustered_label_set_id, so rewording it changes the ids of the same
// requests.
std::string_view display_name(ClusterAlgorithm algorithm) {
  return algorithm == ClusterAlgorithm::KMeans ? "k-means" : "Gaussian mixture";
}

std::expected<LabelSet, std::string> cluster_populations(const ClusterJob& job) {
  auto shared = dataset_cache::get_or_open(job.path);
  if (!shared) return std::unexpected(shared.error());
  const fcs::FcsFile& file = **shared;
  if (auto checked = check_request(job, file); !checked) return std::unexpected(checked.error().display());

  const std::size_t d = job.parameters.size();
  const auto sample = preprocess::sampling::deterministic_subsample(file.events.rows(), job.fit_points, job.seed);
  std::vector<double> fit;
  try {
    fit = fit_rows(file.events, sample, job.parameters);
  } catch (const std::bad_alloc&) {
    return clustering_failure(
        fmt::format("could not build the fit matrix: there is not enough memory for {} x {} values", sample.size(), d));
  }
  const std::size_t rows = fit.size() / d;

  std::vector<ColumnStandard> standard(d);
  // The standards come from the fit sample alone and are all taken before the loop below
  // overwrites the values in place.
  for (std::size_t c = 0; c < d; ++c) standard[c] = preprocess::scaling::column_standard(fit, rows, d, c);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t c = 0; c < d; ++c) fit[i * d + c] = standard[c].apply(fit[i * d + c]);
  }

  // An empty sample skips this message and goes on to the fit as zero rows.
  if (rows > 0 && job.k > rows) {
    return clustering_failure(fmt::format(
        "clustering into {} groups needs at least that many events with finite values on these parameters, but the "
        "fit sample has {}. Ask for fewer groups, or raise maxFitPoints.",
        job.k, rows));
  }
  const clustering::PointMatrix points(fit, rows, d);
  Result<clustering::ClusterFit> fitted;
  if (job.algorithm == ClusterAlgorithm::KMeans) {
    clustering::KMeansParams params;
    params.seed = job.seed;
    params.k = static_cast<std::size_t>(job.k);
    params.max_iter = 300;
    params.tol = 1e-4;
    fitted = clustering::kmeans_fit(params, points);
  } else {
    clustering::GmmParams params;
    params.k = static_cast<std::size_t>(job.k);
    params.max_iter = 100;
    params.tol = 1e-4;
    params.seed = 42;
    params.covariance_type = clustering::CovarianceType::Full;
    fitted = clustering::gmm_fit(params, points);
  }
  if (!fitted) return std::unexpected(fitted.error().display());
  const clustering::ClusterFit& result = *fitted;
  if (!result.centers) {
    return clustering_failure(
        "this algorithm produced no cluster centres, so the events it was not fit on could not be assigned");
  }
  const clustering::DenseMatrix& centres = *result.centers;
  if (centres.rows == 0) return clustering_failure("clustering found no groups at all");

  const auto assigned = nearest_centres(file.events, job.parameters, standard, centres);
  // Looked at before the result is used: blocks that stopped early leave events at kNoCentre,
  // which would pass for events without a population.
  if (program_stopping()) return std::unexpected(stopped_error().display());
  if (!assigned) return clustering_failure("there is not enough memory to assign the events to their clusters");
  const std::vector<std::uint32_t>& nearest = *assigned;

  // Codes by first appearance, as for an imported label column: the population of the first
  // assigned event is code 0, whatever its centre.
  LabelSet set;
  set.source = fmt::format("{} (k={}), {} parameters, seed {}", display_name(job.algorithm), centres.rows, d, job.seed);
  // kUnlabelledCode marks a centre not met yet. With nearest centres 2, 0, 2 the codes become 0,
  // 1, 0 and the names Cluster 3 and Cluster 1; a centre nearest to no event gets neither code nor
  // name.
  std::vector<std::uint32_t> code_of_centre(centres.rows, kUnlabelledCode);
  set.codes.resize(nearest.size());
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    const std::uint32_t centre = nearest[i];
    if (centre == kNoCentre) {
      set.codes[i] = kUnlabelledCode;
      continue;
    }
    std::uint32_t& code = code_of_centre[centre];
    if (code == kUnlabelledCode) {
      code = static_cast<std::uint32_t>(set.names.size());
      set.names.push_back(fmt::format("Cluster {}", centre + 1));
    }
    set.codes[i] = code;
  }
  return set;
}

std::string clustered_label_set_id(const ClusterJob& job) {
  common::SipHasher hasher = common::sip13();
  hasher.write(job.path);
  // The byte 0xFF does not occur in UTF-8 text, so it marks where the path ends and the method
  // name begins.
  hasher.write_u8(0xFF);
  hasher.write(display_name(job.algorithm));
  hasher.write_u8(0xFF);
  hasher.write_u64_le(job.k);
  // The count goes in ahead of the indices to make the list's length part of the key. Indices are
  // hashed in the given order, so columns 1, 2 and columns 2, 1 are different requests.
  hasher.write_u64_le(job.parameters.size());
  for (std::uint64_t index : job.parameters) hasher.write_u64_le(index);
  hasher.write_u64_le(job.seed);
  hasher.write_u64_le(job.fit_points);
  return fmt::format("clusters-{:016x}", hasher.finish());
}

}  // namespace morvantix::app
