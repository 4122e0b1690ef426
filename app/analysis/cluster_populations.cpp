#include "app/analysis/cluster_populations.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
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
#include "core/common/siphash.hpp"
#include "core/preprocess/sampling.hpp"
#include "core/preprocess/scaling.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::app {

namespace {

using preprocess::scaling::ColumnStandard;

constexpr std::uint32_t kNoCentre = std::numeric_limits<std::uint32_t>::max();

// The scale fluorescence values are clustered on, before standardising: the page's asinh (cofactor
// 150), under which the few very bright events of a channel no longer stretch it so far that every
// cluster but one or two is a handful of outliers. Scatter and time stay linear, as they are shown.
constexpr transforms::Asinh kFitScale{150.0};

// Per chosen column, whether it is clustered on the asinh scale: every column but scatter and time.
std::vector<char> asinh_columns(const fcs::FcsFile& file, std::span<const std::uint64_t> columns) {
  std::vector<char> out;
  out.reserve(columns.size());
  for (std::uint64_t c : columns) {
    std::string name = file.text.parameters[c].name;
    std::ranges::transform(name, name.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    const bool linear = name.starts_with("FSC") || name.starts_with("SSC") || name == "TIME";
    out.push_back(linear ? 0 : 1);
  }
  return out;
}

double fit_value(double x, char on_asinh) { return on_asinh ? kFitScale.forward(x) : x; }

std::unexpected<std::string> clustering_failure(std::string text) {
  return std::unexpected(CoreError::clustering(std::move(text)).display());
}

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
                             std::span<const std::uint64_t> columns, std::span<const char> on_asinh) {
  const std::size_t d = columns.size();
  std::vector<double> values;
  values.reserve(sample.size() * d);
  for (std::uint64_t row : sample) {
    const auto event = events.row(row);
    bool finite = true;
    for (std::uint64_t c : columns) finite = finite && std::isfinite(event[c]);
    if (!finite) continue;
    for (std::size_t c = 0; c < columns.size(); ++c) values.push_back(fit_value(event[columns[c]], on_asinh[c]));
  }
  return values;
}

// The nearest centre of every event (kNoCentre for an event with a non-finite value, or one that
// no centre is strictly nearer than infinity to), in standardised units. None when memory runs out.
std::optional<std::vector<std::uint32_t>> nearest_centres(const fcs::EventMatrix& events,
                                                          std::span<const std::uint64_t> columns,
                                                          std::span<const char> on_asinh,
                                                          std::span<const ColumnStandard> standard,
                                                          const clustering::DenseMatrix& centres) {
  const std::size_t n = events.rows();
  const std::size_t d = columns.size();
  std::vector<std::uint32_t> nearest(n, kNoCentre);
  std::atomic<bool> out_of_memory{false};
  parallel::for_blocks(n, clustering::points_per_block(d * centres.rows + d), [&](std::size_t begin, std::size_t end) {
    std::vector<double> z;
    try {
      z.resize(d);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const auto event = events.row(i);
      bool finite = true;
      for (std::size_t c = 0; c < d && finite; ++c) {
        const double x = event[columns[c]];
        finite = std::isfinite(x);
        z[c] = standard[c].apply(fit_value(x, on_asinh[c]));
      }
      if (!finite) continue;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t r = 0; r < centres.rows; ++r) {
        const double distance = clustering::squared_distance(z.data(), centres.row(r).data(), d);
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

clustering::ClusterFit fit_groups(const ClusterJob& job, const clustering::PointMatrix& points, std::uint64_t k) {
  if (job.algorithm == ClusterAlgorithm::KMeans) {
    clustering::KMeansParams params;
    params.seed = job.seed;
    params.k = static_cast<std::size_t>(k);
    params.max_iter = 300;
    params.tol = 1e-4;
    return clustering::kmeans_fit(params, points);
  }
  clustering::GmmParams params;
  params.k = static_cast<std::size_t>(k);
  params.max_iter = 100;
  params.tol = 1e-4;
  params.seed = 42;
  params.covariance_type = clustering::CovarianceType::Full;
  return clustering::gmm_fit(params, points);
}

// Whether every group of a fit holds at least kMinGroupShare of its `rows` fitted events.
bool every_group_holds(const clustering::ClusterFit& fit, std::size_t rows) {
  if (!fit.centers || fit.centers->rows == 0) return true;
  std::vector<std::size_t> sizes(fit.centers->rows, 0);
  for (std::int32_t label : fit.labels) {
    if (label >= 0 && static_cast<std::size_t>(label) < sizes.size()) ++sizes[static_cast<std::size_t>(label)];
  }
  const double least = kMinGroupShare * static_cast<double>(rows);
  return std::ranges::all_of(sizes, [&](std::size_t n) { return static_cast<double>(n) >= least; });
}

// The mean simplified silhouette of a fit: per point (b - a) / max(a, b), a the distance to its own
// centre and b to the nearest other one; near 1 for groups well apart, near 0 for a cut through one.
double separation(const clustering::ClusterFit& fit, const clustering::PointMatrix& points) {
  if (!fit.centers || fit.centers->rows < 2 || points.rows() == 0) return -1.0;
  const clustering::DenseMatrix& centres = *fit.centers;
  const std::size_t d = points.columns();
  double total = 0.0;
  for (std::size_t i = 0; i < points.rows(); ++i) {
    const auto own = static_cast<std::size_t>(fit.labels[i]);
    const double a = std::sqrt(clustering::squared_distance(points.row(i).data(), centres.row(own).data(), d));
    double b = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < centres.rows; ++c) {
      if (c != own)
        b = std::min(b, std::sqrt(clustering::squared_distance(points.row(i).data(), centres.row(c).data(), d)));
    }
    const double wider = std::max(a, b);
    total += wider > 0.0 ? (b - a) / wider : 0.0;
  }
  return total / static_cast<double>(points.rows());
}

// The number of groups the data support, up to the job's k: of the fits with 2 to k groups in
// which every group holds at least kMinGroupShare of the events, the one whose groups stand
// furthest apart (the fewest groups among equals). With none such, the fit of 2 groups.
clustering::ClusterFit best_supported_fit(const ClusterJob& job, const clustering::PointMatrix& points) {
  std::optional<clustering::ClusterFit> best;
  double best_score = -std::numeric_limits<double>::infinity();
  for (std::uint64_t k = 2; k <= job.k; ++k) {
    clustering::ClusterFit fit = fit_groups(job, points, k);
    if (!every_group_holds(fit, points.rows())) continue;
    const double score = separation(fit, points);
    if (!best || score > best_score + 1e-9) {
      best_score = score;
      best = std::move(fit);
    }
  }
  return best ? std::move(*best) : fit_groups(job, points, 2);
}

// The codes of the centres: the centre with most events is code 0, then by falling size (ties in
// centre order); kUnlabelledCode for a centre no event is nearest to.
std::vector<std::uint32_t> codes_by_size(std::span<const std::uint32_t> nearest, std::size_t centres) {
  std::vector<std::size_t> sizes(centres, 0);
  for (std::uint32_t centre : nearest) {
    if (centre != kNoCentre) ++sizes[centre];
  }
  std::vector<std::uint32_t> order(centres);
  for (std::uint32_t c = 0; c < centres; ++c) order[c] = c;
  std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) { return sizes[a] > sizes[b]; });
  std::vector<std::uint32_t> code_of_centre(centres, kUnlabelledCode);
  std::uint32_t next = 0;
  for (std::uint32_t c : order) {
    if (sizes[c] > 0) code_of_centre[c] = next++;
  }
  return code_of_centre;
}

}  // namespace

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
  const std::vector<char> on_asinh = asinh_columns(file, job.parameters);
  std::vector<double> fit;
  try {
    fit = fit_rows(file.events, sample, job.parameters, on_asinh);
  } catch (const std::bad_alloc&) {
    return clustering_failure(
        fmt::format("could not build the fit matrix: there is not enough memory for {} x {} values", sample.size(), d));
  }
  const std::size_t rows = fit.size() / d;

  std::vector<ColumnStandard> standard(d);
  for (std::size_t c = 0; c < d; ++c) standard[c] = preprocess::scaling::column_standard(fit, rows, d, c);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t c = 0; c < d; ++c) fit[i * d + c] = standard[c].apply(fit[i * d + c]);
  }

  if (rows > 0 && job.k > rows) {
    return clustering_failure(fmt::format(
        "clustering into {} groups needs at least that many events with finite values on these parameters, but the "
        "fit sample has {}. Ask for fewer groups, or raise maxFitPoints.",
        job.k, rows));
  }
  const clustering::PointMatrix points(fit, rows, d);
  clustering::ClusterFit result = job.choose_k ? best_supported_fit(job, points) : fit_groups(job, points, job.k);
  if (!result.centers) {
    return clustering_failure(
        "this algorithm produced no cluster centres, so the events it was not fit on could not be assigned");
  }
  const clustering::DenseMatrix& centres = *result.centers;
  if (centres.rows == 0) return clustering_failure("clustering found no groups at all");

  const auto assigned = nearest_centres(file.events, job.parameters, on_asinh, standard, centres);
  if (!assigned) return clustering_failure("there is not enough memory to assign the events to their clusters");
  const std::vector<std::uint32_t>& nearest = *assigned;

  // Codes by size, so that the populations list from the largest down and "Cluster 1" is the
  // largest; a centre no event is nearest to makes no population.
  LabelSet set;
  set.source = fmt::format("{} (k={}), {} parameters, seed {}", display_name(job.algorithm), centres.rows, d, job.seed);
  const std::vector<std::uint32_t> code_of_centre = codes_by_size(nearest, centres.rows);
  const auto populations = static_cast<std::size_t>(
      std::ranges::count_if(code_of_centre, [](std::uint32_t code) { return code != kUnlabelledCode; }));
  for (std::size_t code = 0; code < populations; ++code) set.names.push_back(fmt::format("Cluster {}", code + 1));
  set.codes.resize(nearest.size());
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    set.codes[i] = nearest[i] == kNoCentre ? kUnlabelledCode : code_of_centre[nearest[i]];
  }
  return set;
}

std::string clustered_label_set_id(const ClusterJob& job) {
  common::SipHasher hasher = common::sip13();
  hasher.write(job.path);
  hasher.write_u8(0xFF);
  hasher.write(display_name(job.algorithm));
  hasher.write_u8(0xFF);
  hasher.write_u64_le(job.k);
  hasher.write_u64_le(job.parameters.size());
  for (std::uint64_t index : job.parameters) hasher.write_u64_le(index);
  hasher.write_u64_le(job.seed);
  hasher.write_u64_le(job.fit_points);
  // Only a chosen number changes the id: every id of a fixed number stays what it was.
  if (job.choose_k) hasher.write("choose k");
  return fmt::format("clusters-{:016x}", hasher.finish());
}

}  // namespace morvantix::app
