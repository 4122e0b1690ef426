// The plot-data commands on the file's own events: scatter (plain, gated, coloured by a third
// parameter), density, histogram (optionally compensated) and one-parameter values.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "app/analysis/plot_data.hpp"
#include "app/analysis/plot_requests.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/spillover_input.hpp"
#include "core/analysis/density.hpp"
#include "core/analysis/histogram.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

CommandResult scatter(Call& call, bool gated) {
  const auto path = call.arg<std::string>("path");
  const auto x = call.arg<std::size_t>("xIndex");
  const auto y = call.arg<std::size_t>("yIndex");
  const auto gate = gated ? optional_gate_arg(call, "gate") : std::nullopt;
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents");
  const auto label_set_id = call.optional_arg<std::string>("labelSetId");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  auto data = scatter_data(**file, (*file)->events, x, y, gate, label_set_id, max_events.value_or(0));
  if (!data) return std::unexpected(data.error());
  return to_json(*data);
}

CommandResult get_scatter_data(Call& call) { return scatter(call, false); }
CommandResult get_gated_scatter_data(Call& call) { return scatter(call, true); }

OrderedJson colored_answer(std::string x_name, std::string y_name, std::string color_name,
                           const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& cs,
                           std::uint32_t total_events) {
  double color_min = std::numeric_limits<double>::infinity();
  double color_max = -std::numeric_limits<double>::infinity();
  for (double c : cs) {
    if (c < color_min) color_min = c;
    if (c > color_max) color_max = c;
  }
  OrderedJson out = OrderedJson::object();
  out["x_name"] = std::move(x_name);
  out["y_name"] = std::move(y_name);
  out["color_name"] = std::move(color_name);
  out["x_values"] = json::finite_array(xs);
  out["y_values"] = json::finite_array(ys);
  out["color_values"] = json::finite_array(cs);
  out["color_min"] = json::finite_or_null(color_min);
  out["color_max"] = json::finite_or_null(color_max);
  out["total_events"] = total_events;
  out["displayed_events"] = static_cast<std::uint64_t>(xs.size());
  return out;
}

bool has_argument(const Call& call, std::string_view key) {
  const auto* object = std::get_if<Json>(&call.payload());
  return object && object->is_object() && object->contains(key);
}

// Without a population, the subsample is taken over all events, non-finite ones included. A
// request that names a population (a `gate` key, even null) or sends a spillover matrix gets the
// colours of exactly the points that get_gated_scatter_data (or its compensated form) shows for
// the same arguments: the same events, compensated alike, non-finite pairs dropped, the same stride.
CommandResult get_colored_scatter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto x = call.arg<std::size_t>("xIndex");
  const auto y = call.arg<std::size_t>("yIndex");
  const auto color = call.arg<std::size_t>("colorIndex");
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents").value_or(0);
  const auto gate = optional_gate_arg(call, "gate");
  const auto spillover = optional_spillover_arg(call);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  if (spillover || has_argument(call, "gate")) {
    auto compensated = compensated_cache::checked_get_or_compute(path, **file, spillover, false);
    if (!compensated) return std::unexpected(compensated.error());
    const fcs::EventMatrix& events = *compensated ? **compensated : (*file)->events;
    auto data = colored_scatter_data(**file, events, x, y, color, gate, max_events);
    if (!data) return std::unexpected(data.error());
    return colored_answer(std::move(data->x_name), std::move(data->y_name), std::move(data->color_name), data->x_values,
                          data->y_values, *data->color_values, (*file)->text.total_events);
  }
  auto names = check_axes(**file, (*file)->events, {{x, "X", "X"}, {y, "Y", "Y"}, {color, "Color", "color"}});
  if (!names) return std::unexpected(names.error());
  const fcs::EventMatrix& events = (*file)->events;
  std::vector<double> xs, ys, cs;
  if (subsamples(events.rows(), max_events)) {
    const auto indices = display_subsample_indices(events.rows(), max_events);
    xs = column_at_indices(events, x, indices);
    ys = column_at_indices(events, y, indices);
    cs = column_at_indices(events, color, indices);
  } else {
    xs = column_values(events, x);
    ys = column_values(events, y);
    cs = column_values(events, color);
  }
  return colored_answer(std::move((*names)[0]), std::move((*names)[1]), std::move((*names)[2]), xs, ys, cs,
                        (*file)->text.total_events);
}

CommandResult get_density_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto x = call.arg<std::size_t>("xIndex");
  const auto y = call.arg<std::size_t>("yIndex");
  const auto gate = optional_gate_arg(call, "gate");
  const DensityOptions options = density_options_arg(call);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  auto data = density_data(**file, (*file)->events, x, y, gate, options);
  if (!data) return std::unexpected(data.error());
  return to_json(*data);
}

CommandResult get_histogram_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto index = call.arg<std::size_t>("parameterIndex");
  const auto gate = optional_gate_arg(call, "gate");
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");
  const auto scale = call.optional_arg<std::string>("scale");
  const auto bins_arg = call.optional_arg<std::uint64_t>("bins");
  const auto axis_min = call.optional_arg<double>("axisMin");
  const auto axis_max = call.optional_arg<double>("axisMax");

  auto population = load_parameter_values(path, index, gate, channels, values);
  if (!population) return std::unexpected(population.error());
  const auto range = analysis::density::display_range(population->values);
  auto axis = range;
  if (axis_min && axis_max && std::isfinite(*axis_min) && std::isfinite(*axis_max) && *axis_min < *axis_max) {
    axis = {*axis_min, *axis_max};
  }
  const std::uint64_t bins = std::clamp<std::uint64_t>(bins_arg.value_or(256), 1, 4096);
  const auto counts = analysis::histogram::histogram_1d(population->values, bins, axis.first, axis.second,
                                                        transforms::axis_transform(scale));

  OrderedJson out = OrderedJson::object();
  out["name"] = std::move(population->name);
  out["counts"] = json::integer_array<std::uint64_t>(counts);
  out["range"] = json_min_max(range);
  out["axis"] = json_min_max(axis);
  out["population_events"] = static_cast<std::uint64_t>(population->values.size());
  // The smallest and largest finite value (null without one): a range drawn to the end of the axis
  // reaches them, the axis stops short of the outermost thousandth.
  std::optional<std::pair<double, double>> extent;
  for (const double v : population->values) {
    if (!std::isfinite(v)) continue;
    if (!extent) extent.emplace(v, v);
    extent->first = std::min(extent->first, v);
    extent->second = std::max(extent->second, v);
  }
  out["extent"] = extent ? json_min_max(*extent) : OrderedJson();
  return out;
}

CommandResult parameter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto index = call.arg<std::size_t>("parameterIndex");
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents").value_or(0);
  auto data = get_parameter_data(path, index, max_events);
  if (!data) return std::unexpected(data.error());
  return to_json(*data);
}

CommandResult gated_parameter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto index = call.arg<std::size_t>("parameterIndex");
  const auto gate = gate_arg(call, "gate");
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents").value_or(0);
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");

  auto population = load_parameter_values(path, index, gate, channels, values);
  if (!population) return std::unexpected(population.error());
  return to_json(build_parameter_data(std::move(population->name), population->values, max_events));
}

}  // namespace

void register_plot_commands(CommandTable& table) {
  table.add_async("get_scatter_data", get_scatter_data);
  table.add_async("get_gated_scatter_data", get_gated_scatter_data);
  table.add_async("get_colored_scatter_data", get_colored_scatter_data);
  table.add_async("get_density_data", get_density_data);
  table.add_async("get_histogram_data", get_histogram_data);
  table.add_async("get_parameter_data", parameter_data);
  table.add_async("get_gated_parameter_data", gated_parameter_data);
}

}  // namespace morvantix::app
