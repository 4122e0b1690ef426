#pragma once
// Automatic gates: ellipses around the clusters that k-means, a Gaussian mixture or DBSCAN find on
// an evenly spaced sample of two parameters of a file, and the cluster-count curves (k-means
// inertia, mixture BIC) that help choose the number of clusters.
//
// On a plot whose axes are not linear the clustering runs on the axis positions of the events
// (`ShownScales`), so that it finds the populations the plot shows; each gate is then also given as
// the outline of its ellipse on those axes, in data units (`AutoGate::outline`).
//
// The command functions are also called directly by the assistant's tools; they run wherever they
// are called (the commands hand them to the blocking pool).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/spillover_input.hpp"
#include "core/common/json_reader.hpp"
#include "core/transforms/axis_mapping.hpp"

namespace morvantix::app {

// The transforms of the plot's two axes.
struct ShownScales {
  transforms::Transform x = transforms::Transform::Linear;
  transforms::Transform y = transforms::Transform::Linear;
  bool linear() const { return x == transforms::Transform::Linear && y == transforms::Transform::Linear; }
};

// The axes of a plot with those transforms over the display ranges of all events of the file.
struct ShownAxes {
  transforms::AxisMapping x;
  transforms::AxisMapping y;
};

inline constexpr std::size_t kOutlineVertices = 32;

struct AutoGate {
  std::string label;  // "Pop {n}" or "Cluster {n}", counted from 1
  std::uint64_t x_param_index = 0;
  std::uint64_t y_param_index = 0;
  double center_x = 0, center_y = 0;  // data units
  // Along and across the major axis, and the major axis's angle in radians: in data units, or in
  // axis positions when the gate has an outline.
  double radius_x = 0, radius_y = 0;
  double rotation = 0;
  std::uint64_t event_count = 0;  // sample events in the cluster
  double percent = 0;             // of the sample
  // On non-linear axes: kOutlineVertices points of the ellipse on the axes, in data units, and the
  // axes they were taken on (a polygon gate whose edges are straight on those axes).
  std::vector<std::pair<double, double>> outline;
  std::optional<ShownAxes> axes;
};

struct AutoGateResult {
  std::vector<AutoGate> gates;
  std::uint64_t n_clusters = 0;
};

struct DbscanGateResult {
  std::vector<AutoGate> gates;
  std::uint64_t n_clusters = 0;
  std::uint64_t noise_count = 0;
  double noise_percent = 0;
  double eps = 0;  // the neighbourhood radius used, on the min-max-scaled axes
};

struct ElbowPoint {
  std::uint64_t k = 0;
  double inertia = 0;
};

struct BicPoint {
  std::uint64_t k = 0;
  double bic = 0;
};

struct BicCurve {
  std::vector<BicPoint> points;
  std::uint64_t suggested_k = 1;
};

// The two parameters of every event (compensated with a spillover input) and the evenly spaced
// sample of them as m rows of (x, y).
struct GateSample {
  std::vector<double> x_column;
  std::vector<double> y_column;
  std::vector<double> rows;  // m x 2, row-major, unscaled
  std::size_t m() const { return rows.size() / 2; }
};

// The sample mapped to (value - min) / range per axis, min and range taken over every event.
struct ScaledSample {
  std::vector<double> rows;
  double min_x = 0, range_x = 1, min_y = 0, range_y = 1;
};

struct EllipseAxes {
  double radius_x = 0, radius_y = 0, rotation = 0;
};

inline constexpr std::uint64_t kGateSampleLimit = 20000;
inline constexpr std::uint64_t kCurveSampleLimit = 10000;

std::expected<GateSample, std::string> sample_gate_channels(std::string_view path, std::size_t x, std::size_t y,
                                                            const std::optional<SpilloverInput>& spillover,
                                                            std::optional<std::uint64_t> limit,
                                                            std::uint64_t default_limit);
ScaledSample scale_min_max(const GateSample& sample);
// On non-linear scales: the sample's rows mapped to the axis positions of the plot (NaN stays NaN)
// and each column replaced by its two ends there (all that scale_min_max reads), and the axes;
// nothing for linear scales.
std::optional<ShownAxes> to_shown_axes(GateSample& sample, const ShownScales& scales);
// Two standard deviations along each principal axis of a 2 x 2 covariance.
EllipseAxes ellipse_from_covariance(double sxx, double sxy, double syy);

std::expected<AutoGateResult, std::string> auto_gate(std::string_view path, std::size_t x, std::size_t y,
                                                     std::uint64_t n_clusters, std::optional<std::uint64_t> max_events,
                                                     const std::optional<SpilloverInput>& spillover,
                                                     const ShownScales& scales = {});
std::expected<AutoGateResult, std::string> auto_gate_gmm(std::string_view path, std::size_t x, std::size_t y,
                                                         std::uint64_t n_components,
                                                         std::optional<std::uint64_t> max_events,
                                                         const std::optional<SpilloverInput>& spillover,
                                                         const ShownScales& scales = {});
std::expected<DbscanGateResult, std::string> auto_gate_dbscan(std::string_view path, std::size_t x, std::size_t y,
                                                              double eps, std::uint64_t min_samples,
                                                              std::optional<std::uint64_t> max_events,
                                                              const std::optional<SpilloverInput>& spillover,
                                                              const ShownScales& scales = {});
// DBSCAN whose radius comes from the sample itself: the 90th percentile of the events' distances to
// their min_samples-th nearest event on the min-max-scaled axes, so that the dense part of every
// cluster is connected while the sparse space between clusters is not. A fixed radius fits one
// file's spread and merges everything on another's.
std::expected<DbscanGateResult, std::string> auto_gate_dbscan_fitted_radius(
    std::string_view path, std::size_t x, std::size_t y, std::uint64_t min_samples,
    std::optional<std::uint64_t> max_events, const std::optional<SpilloverInput>& spillover,
    const ShownScales& scales = {});
// The radius auto_gate_dbscan_fitted_radius uses for scaled points (x, y interleaved).
double dbscan_radius_from_data(std::span<const double> rows, std::uint64_t min_samples);
std::expected<std::vector<ElbowPoint>, std::string> auto_gate_elbow(std::string_view path, std::size_t x, std::size_t y,
                                                                    std::uint64_t max_k,
                                                                    std::optional<std::uint64_t> max_events,
                                                                    const std::optional<SpilloverInput>& spillover,
                                                                    const ShownScales& scales = {});
std::expected<BicCurve, std::string> auto_gate_gmm_bic(std::string_view path, std::size_t x, std::size_t y,
                                                       std::uint64_t max_k, std::optional<std::uint64_t> max_events,
                                                       const std::optional<SpilloverInput>& spillover,
                                                       const ShownScales& scales = {});

json::OrderedJson to_json(const AutoGateResult& result);
json::OrderedJson to_json(const DbscanGateResult& result);
json::OrderedJson to_json(const std::vector<ElbowPoint>& points);
json::OrderedJson to_json(const BicCurve& curve);

}  // namespace morvantix::app
