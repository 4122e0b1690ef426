#pragma once
// The steps that the plot commands on the file's own events and those on compensated events
// share once the events are chosen: the checks of the axes, and the scatter and density answers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/plot_data.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

// One axis of a plot: the parameter index and how the messages name the axis.
struct PlotAxis {
  std::size_t index;
  std::string_view label;   // in "{} parameter index {} out of range": "X", "Y", "Color"
  std::string_view column;  // in "Failed to get {} parameter values": "X", "Y", "color"
};

// The names of the axes' parameters: every index checked against the file's parameters, then
// every index against the columns of `events` (the file's own or compensated ones).
std::expected<std::vector<std::string>, std::string> check_axes(const fcs::FcsFile& file,
                                                                const fcs::EventMatrix& events,
                                                                std::initializer_list<PlotAxis> axes);

// Columns x and y of `events`: the axes checked, the label set looked up, then the gate evaluated.
std::expected<ScatterData, std::string> scatter_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                     std::size_t x, std::size_t y,
                                                     const std::optional<gating::GateSpec>& gate,
                                                     const std::optional<std::string>& label_set_id,
                                                     std::uint64_t max_events);

// Columns x and y of `events` with the values of parameter `color` at the same displayed events:
// the axes checked, then the gate evaluated; the points are chosen as in scatter_data.
std::expected<ScatterData, std::string> colored_scatter_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                             std::size_t x, std::size_t y, std::size_t color,
                                                             const std::optional<gating::GateSpec>& gate,
                                                             std::uint64_t max_events);

// The optional grid arguments of a density request.
struct DensityOptions {
  std::optional<std::uint64_t> x_bins;
  std::optional<std::uint64_t> y_bins;
  std::optional<std::string> x_scale;
  std::optional<std::string> y_scale;
};

// Columns x and y of `events`: the axes checked, then the gate evaluated.
std::expected<DensityData, std::string> density_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                     std::size_t x, std::size_t y,
                                                     const std::optional<gating::GateSpec>& gate,
                                                     const DensityOptions& options);

}  // namespace morvantix::app
