#include "app/analysis/auto_gate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/data/event_columns.hpp"
#include "core/analysis/density.hpp"
#include "core/clustering/dbscan.hpp"
#include "core/clustering/gmm.hpp"
#include "core/clustering/kmeans.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::app {

namespace {

using json::OrderedJson;

constexpr std::uint64_t kSeed = 42;
constexpr std::uint64_t kMaxMixtureComponents = 100;

clustering::PointMatrix point_matrix(const std::vector<double>& rows) { return {rows, rows.size() / 2, 2}; }

// The k-means and Gaussian-mixture fits of every automatic gate and curve; they fail only at the
// program's stop.
Result<clustering::ClusterFit> fit_kmeans(std::uint64_t k, const std::vector<double>& rows) {
  clustering::KMeansParams params;
  params.seed = kSeed;
  params.k = static_cast<std::size_t>(k);
  params.max_iter = 300;
  params.tol = 1e-4;
  return clustering::kmeans_fit(params, point_matrix(rows));
}

Result<clustering::GmmResult> fit_gmm(std::uint64_t k, const std::vector<double>& rows) {
  clustering::GmmParams params;
  params.k = static_cast<std::size_t>(k);
  params.max_iter = 100;
  params.tol = 1e-4;
  params.seed = kSeed;
  params.covariance_type = clustering::CovarianceType::Full;
  return clustering::gmm_fit_predict(params, point_matrix(rows));
}

double percent_of(std::uint64_t part, std::size_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole) * 100;
}

// The rows of each cluster in row order (labels outside 0 .. clusters-1 belong to none).
std::vector<std::vector<std::size_t>> members_by_cluster(const std::vector<std::int32_t>& labels,
                                                         std::size_t clusters) {
  std::vector<std::vector<std::size_t>> members(clusters);
  for (std::size_t row = 0; row < labels.size(); ++row) {
    const std::int32_t label = labels[row];
    if (label >= 0 && static_cast<std::size_t>(label) < clusters)
      members[static_cast<std::size_t>(label)].push_back(row);
  }
  return members;
}

// A gate from the members' unscaled values: mean centre and population moments.
AutoGate gate_from_members(const std::vector<double>& rows, const std::vector<std::size_t>& members) {
  const double count = static_cast<double>(members.size());
  double sum_x = 0, sum_y = 0;
  for (std::size_t row : members) {
    sum_x += rows[2 * row];
    sum_y += rows[2 * row + 1];
  }
  AutoGate gate;
  gate.center_x = sum_x / count;
  gate.center_y = sum_y / count;
  double sxx = 0, sxy = 0, syy = 0;
  for (std::size_t row : members) {
    const double dx = rows[2 * row] - gate.center_x;
    const double dy = rows[2 * row + 1] - gate.center_y;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  const EllipseAxes axes = ellipse_from_covariance(sxx / count, sxy / count, syy / count);
  gate.radius_x = axes.radius_x;
  gate.radius_y = axes.radius_y;
  gate.rotation = axes.rotation;
  gate.event_count = members.size();
  return gate;
}

// Which cluster holds each part of the plot: the sample's clusters on a grid over the clustering's
// scaled plane, each cell taken by the cluster most of its events belong to. A cell without
// events, or whose events lie mostly in none (DBSCAN's noise), belongs to no cluster.
class ClusterMap {
 public:
  static constexpr std::int32_t kNone = -1;
  static constexpr std::size_t kCells = 64;

  ClusterMap(const ScaledSample& scaled, const std::vector<std::int32_t>& labels, std::size_t clusters)
      : scaled_(scaled), cells_(kCells * kCells, kNone) {
    std::vector<std::uint32_t> votes(kCells * kCells * (clusters + 1), 0);
    for (std::size_t row = 0; row < labels.size() && 2 * row + 1 < scaled.rows.size(); ++row) {
      const auto cell = cell_of(scaled.rows[2 * row], scaled.rows[2 * row + 1]);
      if (!cell) continue;
      const std::int32_t label = labels[row];
      const std::size_t slot = label >= 0 && static_cast<std::size_t>(label) < clusters
                                   ? static_cast<std::size_t>(label)
                                   : clusters;
      ++votes[*cell * (clusters + 1) + slot];
    }
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
      std::uint32_t best = 0;
      for (std::size_t slot = 0; slot <= clusters; ++slot) {
        const std::uint32_t n = votes[cell * (clusters + 1) + slot];
        if (n > best) {
          best = n;
          cells_[cell] = slot < clusters ? static_cast<std::int32_t>(slot) : kNone;
        }
      }
    }
  }

  // The cluster holding a point given in axis positions.
  std::int32_t at(double u, double v) const {
    const auto cell = cell_of((u - scaled_.min_x) / scaled_.range_x, (v - scaled_.min_y) / scaled_.range_y);
    return cell ? cells_[*cell] : kNone;
  }

 private:
  static std::optional<std::size_t> cell_of(double sx, double sy) {
    if (!(sx >= 0 && sx <= 1 && sy >= 0 && sy <= 1)) return std::nullopt;
    const auto index = [](double s) { return std::min(static_cast<std::size_t>(s * kCells), kCells - 1); };
    return index(sx) + kCells * index(sy);
  }

  const ScaledSample& scaled_;
  std::vector<std::int32_t> cells_;
};

// A gate found in axis positions: its centre in data units, and its ellipse on the axes as an
// outline in data units, cut back along each ray from the centre where the plot's events belong
// to another cluster (so that the gates of one run do not overlap). An ellipse whose centre lies
// among another cluster's events is kept whole.
void to_data_units(AutoGate& gate, std::int32_t cluster, const ShownAxes& axes, const ClusterMap& map) {
  constexpr int kRaySteps = 256;
  const double c = std::cos(gate.rotation);
  const double s = std::sin(gate.rotation);
  const auto held_by_other = [&](double u, double v) {
    const std::int32_t holder = map.at(u, v);
    return holder != ClusterMap::kNone && holder != cluster;
  };
  const bool clip = !held_by_other(gate.center_x, gate.center_y);
  gate.outline.reserve(kOutlineVertices);
  for (std::size_t k = 0; k < kOutlineVertices; ++k) {
    const double a = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(kOutlineVertices);
    const double du = c * gate.radius_x * std::cos(a) - s * gate.radius_y * std::sin(a);
    const double dv = s * gate.radius_x * std::cos(a) + c * gate.radius_y * std::sin(a);
    double reach = 1;
    for (int step = 1; clip && step <= kRaySteps; ++step) {
      const double t = static_cast<double>(step) / kRaySteps;
      if (held_by_other(gate.center_x + t * du, gate.center_y + t * dv)) {
        reach = static_cast<double>(step - 1) / kRaySteps;
        break;
      }
    }
    gate.outline.emplace_back(axes.x.inverse(gate.center_x + reach * du), axes.y.inverse(gate.center_y + reach * dv));
  }
  gate.center_x = axes.x.inverse(gate.center_x);
  gate.center_y = axes.y.inverse(gate.center_y);
  gate.axes = axes;
}

// `shown`: the axes and cluster map when the clustering ran on a plot's non-linear axes.
struct Shown {
  const ShownAxes& axes;
  const ClusterMap& map;
};

void finish_gate(AutoGate& gate, std::string label, std::size_t x, std::size_t y, std::size_t m, std::size_t cluster,
                 const std::optional<Shown>& shown) {
  gate.label = std::move(label);
  gate.x_param_index = x;
  gate.y_param_index = y;
  gate.percent = percent_of(gate.event_count, m);
  if (shown) to_data_units(gate, static_cast<std::int32_t>(cluster), shown->axes, shown->map);
}

OrderedJson axis_json(const transforms::AxisMapping& axis) {
  OrderedJson out = OrderedJson::object();
  out["type"] = transforms::transform_name(axis.kind);
  out["min"] = json::finite_or_null(axis.min);
  out["max"] = json::finite_or_null(axis.max);
  return out;
}

OrderedJson gate_json(const AutoGate& gate) {
  OrderedJson out = OrderedJson::object();
  out["label"] = gate.label;
  out["x_param_index"] = gate.x_param_index;
  out["y_param_index"] = gate.y_param_index;
  out["center_x"] = json::finite_or_null(gate.center_x);
  out["center_y"] = json::finite_or_null(gate.center_y);
  out["radius_x"] = json::finite_or_null(gate.radius_x);
  out["radius_y"] = json::finite_or_null(gate.radius_y);
  out["rotation"] = json::finite_or_null(gate.rotation);
  out["event_count"] = gate.event_count;
  out["percent"] = json::finite_or_null(gate.percent);
  if (gate.axes) {
    OrderedJson vertices = OrderedJson::array();
    for (const auto& [vx, vy] : gate.outline)
      vertices.push_back(OrderedJson::array({json::finite_or_null(vx), json::finite_or_null(vy)}));
    out["vertices"] = std::move(vertices);
    out["scale"] = OrderedJson{{"x", axis_json(gate.axes->x)}, {"y", axis_json(gate.axes->y)}};
  }
  return out;
}

OrderedJson gates_json(const std::vector<AutoGate>& gates) {
  OrderedJson out = OrderedJson::array();
  for (const AutoGate& gate : gates) out.push_back(gate_json(gate));
  return out;
}

}  // namespace

std::expected<GateSample, std::string> sample_gate_channels(std::string_view path, std::size_t x, std::size_t y,
                                                            const std::optional<SpilloverInput>& spillover,
                                                            std::optional<std::uint64_t> limit,
                                                            std::uint64_t default_limit) {
  const std::size_t indices[] = {x, y};
  auto columns = load_event_columns(path, indices, std::nullopt, spillover);
  if (!columns) return std::unexpected(columns.error());
  GateSample sample;
  sample.x_column = std::move(columns->columns[0]);
  sample.y_column = std::move(columns->columns[1]);
  const std::uint64_t n = sample.x_column.size();
  const std::uint64_t shown = limit.value_or(default_limit);
  auto add = [&](std::size_t index) {
    sample.rows.push_back(sample.x_column[index]);
    sample.rows.push_back(sample.y_column[index]);
  };
  if (subsamples(n, shown)) {
    sample.rows.reserve(static_cast<std::size_t>(2 * shown));
    for (std::uint64_t index : display_subsample_indices(n, shown)) add(static_cast<std::size_t>(index));
  } else {
    sample.rows.reserve(static_cast<std::size_t>(2 * n));
    for (std::size_t index = 0; index < n; ++index) add(index);
  }
  return sample;
}

ScaledSample scale_min_max(const GateSample& sample) {
  auto span_of = [](const std::vector<double>& values, double& min, double& range) {
    min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    for (double v : values) {
      if (v < min) min = v;
      if (v > max) max = v;
    }
    const double difference = max - min;
    range = difference > 1e-10 ? difference : 1e-10;
  };
  ScaledSample scaled;
  span_of(sample.x_column, scaled.min_x, scaled.range_x);
  span_of(sample.y_column, scaled.min_y, scaled.range_y);
  scaled.rows.resize(sample.rows.size());
  for (std::size_t i = 0; i + 1 < sample.rows.size(); i += 2) {
    scaled.rows[i] = (sample.rows[i] - scaled.min_x) / scaled.range_x;
    scaled.rows[i + 1] = (sample.rows[i + 1] - scaled.min_y) / scaled.range_y;
  }
  return scaled;
}

std::optional<ShownAxes> to_shown_axes(GateSample& sample, const ShownScales& scales) {
  if (scales.linear()) return std::nullopt;
  const auto [x_min, x_max] = analysis::density::display_range(sample.x_column);
  const auto [y_min, y_max] = analysis::density::display_range(sample.y_column);
  ShownAxes axes{transforms::AxisMapping::for_plot(scales.x, x_min, x_max),
                 transforms::AxisMapping::for_plot(scales.y, y_min, y_max)};
  auto map = [](const transforms::AxisMapping& axis, double& v) {
    if (!std::isnan(v)) v = axis(v);
  };
  // The axes rise steadily, so each column's ends on the axes are the ends of its positions: all
  // that the scaling to 0..1 reads of the columns.
  auto ends = [&map](const transforms::AxisMapping& axis, std::vector<double>& column) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (double v : column) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    column.clear();
    if (!(lo <= hi)) return;
    map(axis, lo);
    map(axis, hi);
    column = {lo, hi};
  };
  ends(axes.x, sample.x_column);
  ends(axes.y, sample.y_column);
  for (std::size_t i = 0; i + 1 < sample.rows.size(); i += 2) {
    map(axes.x, sample.rows[i]);
    map(axes.y, sample.rows[i + 1]);
  }
  return axes;
}

EllipseAxes ellipse_from_covariance(double sxx, double sxy, double syy) {
  const double t = sxx + syy;
  const double d = std::sqrt(std::max(t * t * 0.25 + (sxy * sxy - sxx * syy), 0.0));
  const double l1 = t * 0.5 + d;
  const double l2 = t * 0.5 - d;
  EllipseAxes axes;
  axes.radius_x = 2 * std::sqrt(std::max(l1, 0.0));
  axes.radius_y = 2 * std::sqrt(std::max(l2, 0.0));
  if (std::fabs(sxy) > 1e-10) {
    axes.rotation = std::atan2(l1 - sxx, sxy);
  } else {
    axes.rotation = sxx >= syy ? 0.0 : std::numbers::pi / 2;
  }
  return axes;
}

std::expected<AutoGateResult, std::string> auto_gate(std::string_view path, std::size_t x, std::size_t y,
                                                     std::uint64_t n_clusters, std::optional<std::uint64_t> max_events,
                                                     const std::optional<SpilloverInput>& spillover,
                                                     const ShownScales& scales) {
  auto sample = sample_gate_channels(path, x, y, spillover, max_events, kGateSampleLimit);
  if (!sample) return std::unexpected(sample.error());
  const auto axes = to_shown_axes(*sample, scales);
  const ScaledSample scaled = scale_min_max(*sample);
  const std::size_t m = sample->m();
  const auto fitted = fit_kmeans(n_clusters, scaled.rows);
  if (!fitted) return std::unexpected(fitted.error().display());
  const clustering::ClusterFit& fit = *fitted;
  const ClusterMap map(scaled, fit.labels, fit.k);
  const auto shown = axes ? std::optional<Shown>(Shown{*axes, map}) : std::nullopt;

  AutoGateResult result;
  result.n_clusters = fit.k;
  const auto members = members_by_cluster(fit.labels, fit.k);
  for (std::size_t c = 0; c < fit.k; ++c) {
    if (members[c].empty()) continue;
    AutoGate gate = gate_from_members(sample->rows, members[c]);
    finish_gate(gate, fmt::format("Pop {}", c + 1), x, y, m, c, shown);
    result.gates.push_back(std::move(gate));
  }
  return result;
}

std::expected<AutoGateResult, std::string> auto_gate_gmm(std::string_view path, std::size_t x, std::size_t y,
                                                         std::uint64_t n_components,
                                                         std::optional<std::uint64_t> max_events,
                                                         const std::optional<SpilloverInput>& spillover,
                                                         const ShownScales& scales) {
  auto sample = sample_gate_channels(path, x, y, spillover, max_events, kGateSampleLimit);
  if (!sample) return std::unexpected(sample.error());
  const auto axes = to_shown_axes(*sample, scales);
  const std::size_t m = sample->m();
  if (m > 0 && n_components > kMaxMixtureComponents) {
    return std::unexpected(fmt::format(
        "A Gaussian mixture of {} components is more than this command fits (at most {}). Choose fewer components.",
        n_components, kMaxMixtureComponents));
  }
  if (m > 0 && n_components > m) {
    return std::unexpected(fmt::format(
        "A Gaussian mixture of {} components cannot be fitted to {} sampled events. Choose at most {} components, or "
        "sample more events.",
        n_components, m, m));
  }
  const ScaledSample scaled = scale_min_max(*sample);
  const auto fitted = fit_gmm(n_components, scaled.rows);
  if (!fitted) return std::unexpected(fitted.error().display());
  const clustering::GmmResult& fit = *fitted;
  const ClusterMap map(scaled, fit.labels, fit.k);
  const auto shown = axes ? std::optional<Shown>(Shown{*axes, map}) : std::nullopt;

  AutoGateResult result;
  result.n_clusters = fit.k;
  const auto members = members_by_cluster(fit.labels, fit.k);
  for (std::size_t c = 0; c < fit.k; ++c) {
    if (members[c].empty()) continue;
    const auto& mean = fit.component_means[c];
    const auto& cov = fit.covariances[c];
    AutoGate gate;
    gate.center_x = mean[0] * scaled.range_x + scaled.min_x;
    gate.center_y = mean[1] * scaled.range_y + scaled.min_y;
    const EllipseAxes ellipse = ellipse_from_covariance(cov[0] * scaled.range_x * scaled.range_x,
                                                        cov[1] * scaled.range_x * scaled.range_y,
                                                        cov[3] * scaled.range_y * scaled.range_y);
    gate.radius_x = ellipse.radius_x;
    gate.radius_y = ellipse.radius_y;
    gate.rotation = ellipse.rotation;
    gate.event_count = members[c].size();
    finish_gate(gate, fmt::format("Pop {}", c + 1), x, y, m, c, shown);
    result.gates.push_back(std::move(gate));
  }
  return result;
}

namespace {

// DBSCAN on the sample; without a radius, the radius comes from the sample.
std::expected<DbscanGateResult, std::string> dbscan_gates(std::string_view path, std::size_t x, std::size_t y,
                                                          std::optional<double> eps, std::uint64_t min_samples,
                                                          std::optional<std::uint64_t> max_events,
                                                          const std::optional<SpilloverInput>& spillover,
                                                          const ShownScales& scales) {
  auto sample = sample_gate_channels(path, x, y, spillover, max_events, kGateSampleLimit);
  if (!sample) return std::unexpected(sample.error());
  const auto axes = to_shown_axes(*sample, scales);
  const std::size_t m = sample->m();
  DbscanGateResult result;
  if (m == 0) return result;
  const ScaledSample scaled = scale_min_max(*sample);
  result.eps = eps ? *eps : dbscan_radius_from_data(scaled.rows, min_samples);
  const auto found = clustering::dbscan::run_dbscan(point_matrix(scaled.rows), result.eps,
                                                    static_cast<std::size_t>(min_samples));
  if (!found) return std::unexpected(found.error().display());
  const clustering::dbscan::DbscanResult& clusters = *found;
  result.n_clusters = clusters.n_clusters;
  result.noise_count = clusters.noise_count();
  result.noise_percent = percent_of(result.noise_count, m);
  const ClusterMap map(scaled, clusters.labels, clusters.n_clusters);
  const auto shown = axes ? std::optional<Shown>(Shown{*axes, map}) : std::nullopt;
  const auto members = members_by_cluster(clusters.labels, clusters.n_clusters);
  for (std::size_t c = 0; c < clusters.n_clusters; ++c) {
    AutoGate gate = gate_from_members(sample->rows, members[c]);
    finish_gate(gate, fmt::format("Cluster {}", c + 1), x, y, m, c, shown);
    result.gates.push_back(std::move(gate));
  }
  return result;
}

}  // namespace

double dbscan_radius_from_data(std::span<const double> rows, std::uint64_t min_samples) {
  // Distances from up to 2,000 events spread evenly over the sample to every event.
  constexpr std::size_t kProbes = 2000;
  constexpr double kQuantile = 0.9;
  const std::size_t m = rows.size() / 2;
  const std::size_t k = static_cast<std::size_t>(std::max<std::uint64_t>(min_samples, 1));
  if (m <= k) return 0.5;
  const std::size_t probes = std::min(m, kProbes);
  std::vector<double> kth(probes, 0.0);
  parallel::for_blocks(probes, 16, [&](std::size_t begin, std::size_t end) {
    std::vector<double> distances(m);
    for (std::size_t p = begin; p < end; ++p) {
      const std::size_t i = p * m / probes;
      const double px = rows[2 * i], py = rows[2 * i + 1];
      for (std::size_t j = 0; j < m; ++j) {
        const double dx = rows[2 * j] - px, dy = rows[2 * j + 1] - py;
        distances[j] = dx * dx + dy * dy;
      }
      // The event itself is its own nearest neighbour, as DBSCAN counts it among min_samples.
      std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(k - 1), distances.end());
      kth[p] = std::sqrt(distances[k - 1]);
    }
  });
  const std::size_t at = static_cast<std::size_t>(kQuantile * static_cast<double>(probes - 1));
  std::nth_element(kth.begin(), kth.begin() + static_cast<std::ptrdiff_t>(at), kth.end());
  return std::max(kth[at], 1e-9);
}

std::expected<DbscanGateResult, std::string> auto_gate_dbscan(std::string_view path, std::size_t x, std::size_t y,
                                                              double eps, std::uint64_t min_samples,
                                                              std::optional<std::uint64_t> max_events,
                                                              const std::optional<SpilloverInput>& spillover,
                                                              const ShownScales& scales) {
  return dbscan_gates(path, x, y, eps, min_samples, max_events, spillover, scales);
}

std::expected<DbscanGateResult, std::string> auto_gate_dbscan_fitted_radius(
    std::string_view path, std::size_t x, std::size_t y, std::uint64_t min_samples,
    std::optional<std::uint64_t> max_events, const std::optional<SpilloverInput>& spillover,
    const ShownScales& scales) {
  return dbscan_gates(path, x, y, std::nullopt, min_samples, max_events, spillover, scales);
}

std::expected<std::vector<ElbowPoint>, std::string> auto_gate_elbow(std::string_view path, std::size_t x, std::size_t y,
                                                                    std::uint64_t max_k,
                                                                    std::optional<std::uint64_t> max_events,
                                                                    const std::optional<SpilloverInput>& spillover,
                                                                    const ShownScales& scales) {
  auto sample = sample_gate_channels(path, x, y, spillover, max_events, kCurveSampleLimit);
  if (!sample) return std::unexpected(sample.error());
  to_shown_axes(*sample, scales);
  const std::uint64_t last_k = std::clamp<std::uint64_t>(max_k, 2, 10);
  const auto& rows = sample->rows;
  std::vector<ElbowPoint> points;
  for (std::uint64_t k = 1; k <= last_k; ++k) {
    const auto fitted = fit_kmeans(k, rows);
    if (!fitted) return std::unexpected(fitted.error().display());
    const clustering::ClusterFit& fit = *fitted;
    if (!fit.centers) return std::unexpected("No centers computed");
    double inertia = 0;
    for (std::size_t row = 0; row < fit.labels.size(); ++row) {
      const auto centre = fit.centers->row(static_cast<std::size_t>(fit.labels[row]));
      const double dx = rows[2 * row] - centre[0];
      const double dy = rows[2 * row + 1] - centre[1];
      inertia += dx * dx + dy * dy;
    }
    points.push_back({k, inertia});
  }
  return points;
}

std::expected<BicCurve, std::string> auto_gate_gmm_bic(std::string_view path, std::size_t x, std::size_t y,
                                                       std::uint64_t max_k, std::optional<std::uint64_t> max_events,
                                                       const std::optional<SpilloverInput>& spillover,
                                                       const ShownScales& scales) {
  auto sample = sample_gate_channels(path, x, y, spillover, max_events, kCurveSampleLimit);
  if (!sample) return std::unexpected(sample.error());
  to_shown_axes(*sample, scales);
  const ScaledSample scaled = scale_min_max(*sample);
  const std::uint64_t last_k = std::clamp<std::uint64_t>(max_k, 1, 10);
  BicCurve curve;
  for (std::uint64_t k = 1; k <= last_k; ++k) {
    const auto fitted = fit_gmm(k, scaled.rows);
    if (!fitted) return std::unexpected(fitted.error().display());
    const clustering::GmmResult& fit = *fitted;
    double bic = std::numeric_limits<double>::infinity();
    if (fit.k > 0 && fit.n_samples > 0) {
      const std::uint64_t d = fit.n_features;
      const std::uint64_t parameters = fit.k * (d + d * (d + 1) / 2 + 1);
      bic = std::log(static_cast<double>(fit.n_samples)) * (static_cast<double>(parameters) - 1) -
            2 * fit.log_likelihood;
    }
    curve.points.push_back({k, bic});
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < curve.points.size(); ++i) {
    if (curve.points[i].bic < curve.points[best].bic) best = i;
  }
  curve.suggested_k = curve.points[best].k;
  return curve;
}

OrderedJson to_json(const AutoGateResult& result) {
  OrderedJson out = OrderedJson::object();
  out["gates"] = gates_json(result.gates);
  out["n_clusters"] = result.n_clusters;
  return out;
}

OrderedJson to_json(const DbscanGateResult& result) {
  OrderedJson out = OrderedJson::object();
  out["gates"] = gates_json(result.gates);
  out["n_clusters"] = result.n_clusters;
  out["noise_count"] = result.noise_count;
  out["noise_percent"] = json::finite_or_null(result.noise_percent);
  return out;
}

OrderedJson to_json(const std::vector<ElbowPoint>& points) {
  OrderedJson out = OrderedJson::array();
  for (const ElbowPoint& point : points)
    out.push_back(OrderedJson{{"k", point.k}, {"inertia", json::finite_or_null(point.inertia)}});
  return out;
}

OrderedJson to_json(const BicCurve& curve) {
  OrderedJson points = OrderedJson::array();
  for (const BicPoint& point : curve.points)
    points.push_back(OrderedJson{{"k", point.k}, {"bic", json::finite_or_null(point.bic)}});
  OrderedJson out = OrderedJson::object();
  out["points"] = std::move(points);
  out["suggested_k"] = curve.suggested_k;
  return out;
}

}  // namespace morvantix::app
