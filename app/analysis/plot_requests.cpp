/*
 * Answers scatter and density requests on events that the caller has already chosen. Each request
 * checks its axes first, turns the optional gate into a mask, gathers the selected columns and
 * hands them to the builders in plot_data. The first failing step ends the request and its message
 * is passed on unchanged, so the order of the steps decides which error is reported.
 */
#include "app/analysis/plot_requests.hpp"

#include <fmt/format.h>

#include "app/data/event_columns.hpp"

namespace morvantix::app {

std::expected<std::vector<std::string>, std::string> check_axes(const fcs::FcsFile& file,
                                                                const fcs::EventMatrix& events,
                                                                std::initializer_list<PlotAxis> axes) {
  // The two passes fix which message wins. With 10 parameters but 8 columns, x = 9 and y = 12
  // reports the Y index as out of range, not the missing X values. Names come back in the order of
  // the axes, which callers rely on when they take them by position.
  std::vector<std::string> names;
  for (const PlotAxis& axis : axes) {
    if (axis.index >= file.text.parameters.size()) {
      return std::unexpected(fmt::format("{} parameter index {} out of range", axis.label, axis.index));
    }
    names.push_back(file.text.parameters[axis.index].name);
  }
  for (const PlotAxis& axis : axes) {
    if (axis.index >= events.columns()) {
      return std::unexpected(fmt::format("Failed to get {} parameter values", axis.column));
    }
  }
  return names;
}

std::expected<ScatterData, std::string> scatter_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                     std::size_t x, std::size_t y,
                                                     const std::optional<gating::GateSpec>& gate,
                                                     const std::optional<std::string>& label_set_id,
                                                     std::uint64_t max_events) {
  auto names = check_axes(file, events, {{x, "X", "X"}, {y, "Y", "Y"}});
  if (!names) return std::unexpected(names.error());
  auto labels = scatter_label_set(label_set_id, file);
  if (!labels) return std::unexpected(labels.error());
  Mask mask;
  if (gate) {
    auto evaluated = evaluate_gate_mask(file, events, *gate);
    if (!evaluated) return std::unexpected(evaluated.error());
    mask = std::move(*evaluated);
  }
  // The mask is passed only when there is a gate: an empty mask is not the same as none, as it
  // would select no label codes at all.
  const auto population = scatter_population(events, x, y, *labels, gate ? &mask : nullptr);
  return finish_scatter_data(std::move((*names)[0]), std::move((*names)[1]), population, file.text.total_events,
                             max_events);
}

std::expected<ScatterData, std::string> colored_scatter_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                             std::size_t x, std::size_t y, std::size_t color,
                                                             const std::optional<gating::GateSpec>& gate,
                                                             std::uint64_t max_events) {
  auto names = check_axes(file, events, {{x, "X", "X"}, {y, "Y", "Y"}, {color, "Color", "color"}});
  if (!names) return std::unexpected(names.error());
  Mask mask;
  if (gate) {
    auto evaluated = evaluate_gate_mask(file, events, *gate);
    if (!evaluated) return std::unexpected(evaluated.error());
    mask = std::move(*evaluated);
  }
  ScatterPopulation population = scatter_population(events, x, y, nullptr, gate ? &mask : nullptr);
  // The colours must be chosen by the same mask as x and y, and be in place before
  // finish_scatter_data, which picks all the lists at one index. A column gathered in another way
  // would colour the wrong points.
  population.colors = gate ? masked_column_values(events, color, mask) : column_values(events, color);
  auto data = finish_scatter_data(std::move((*names)[0]), std::move((*names)[1]), population, file.text.total_events,
                                  max_events);
  // Set afterwards because finish_scatter_data takes names for x and y only.
  data.color_name = std::move((*names)[2]);
  return data;
}

std::expected<DensityData, std::string> density_data(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                     std::size_t x, std::size_t y,
                                                     const std::optional<gating::GateSpec>& gate,
                                                     const DensityOptions& options) {
  auto names = check_axes(file, events, {{x, "X", "X"}, {y, "Y", "Y"}});
  if (!names) return std::unexpected(names.error());
  Mask mask;
  if (gate) {
    auto evaluated = evaluate_gate_mask(file, events, *gate);
    if (!evaluated) return std::unexpected(evaluated.error());
    mask = std::move(*evaluated);
  }
  const auto [xs, ys] = column_pair(events, x, y, gate ? &mask : nullptr);
  // The selected events go to the grid without thinning, so there is no max_events here. The bin
  // numbers are limited at this point because build_density_data uses them as given.
  return build_density_data(std::move((*names)[0]), std::move((*names)[1]), xs, ys, density_bins(options.x_bins),
                            density_bins(options.y_bins), transforms::axis_transform(options.x_scale),
                            transforms::axis_transform(options.y_scale), file.text.total_events);
}

}  // namespace morvantix::app
