// Plot data on events compensated with the spillover matrix the page sends: scatter, density and
// one-parameter values. The compensated events come from the compensated-matrix cache, so a
// redraw under the same matrix does not compensate the file again.

#include <fmt/format.h>

#include "app/commands/command_groups.hpp"
#include "app/commands/compensated_cache.hpp"
#include "app/commands/dataset_cache.hpp"
#include "app/commands/event_columns.hpp"
#include "app/commands/plot_data.hpp"
#include "app/commands/request_gate.hpp"

namespace morvantix::app {

namespace {

// Both spillover lists are required; an empty channel list is a matrix of no channels.
SpilloverInput spillover_args(const Call& call) {
  SpilloverInput input;
  input.channels = call.arg<std::vector<std::string>>("spilloverChannels");
  input.values = call.arg<std::vector<double>>("spilloverValues");
  return input;
}

// The value-count check, and the compensated events of the file for the matrix.
std::expected<SharedMatrix, std::string> compensated_events(std::string_view path, const fcs::FcsFile& file,
                                                            const SpilloverInput& input) {
  if (auto sized = check_spillover_size(input, false); !sized) return std::unexpected(sized.error());
  return compensated_cache::get_or_compute(path, file, input);
}

// The names of the X and Y parameters, each index checked against the file's parameters and
// then against the columns of the compensated events.
std::expected<std::pair<std::string, std::string>, std::string> axis_names(const fcs::FcsFile& file,
                                                                         const fcs::EventMatrix& events,
                                                                         std::size_t x, std::size_t y) {
  const auto& parameters = file.text.parameters;
  if (x >= parameters.size()) return std::unexpected(fmt::format("X parameter index {} out of range", x));
  if (y >= parameters.size()) return std::unexpected(fmt::format("Y parameter index {} out of range", y));
  if (x >= events.columns()) return std::unexpected(std::string("Failed to get X parameter values"));
  if (y >= events.columns()) return std::unexpected(std::string("Failed to get Y parameter values"));
  return std::pair{parameters[x].name, parameters[y].name};
}

std::size_t index_arg(const Call& call, std::string_view key) {
  return static_cast<std::size_t>(call.arg<std::uint64_t>(key));
}

CommandResult get_compensated_scatter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const std::size_t x = index_arg(call, "xIndex");
  const std::size_t y = index_arg(call, "yIndex");
  const SpilloverInput input = spillover_args(call);
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents");
  const auto gate = optional_gate_arg(call, "gate");
  const auto label_set_id = call.optional_arg<std::string>("labelSetId");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  auto events = compensated_events(path, **file, input);
  if (!events) return std::unexpected(events.error());
  auto names = axis_names(**file, **events, x, y);
  if (!names) return std::unexpected(names.error());
  // The label set is looked up before the gate is evaluated, so its failure comes first.
  auto labels = scatter_label_set(label_set_id, **file);
  if (!labels) return std::unexpected(labels.error());
  Mask mask;
  if (gate) {
    auto evaluated = evaluate_gate_mask(**file, **events, *gate);
    if (!evaluated) return std::unexpected(evaluated.error());
    mask = std::move(*evaluated);
  }
  const auto population = scatter_population(**events, x, y, *labels, gate ? &mask : nullptr);
  return to_json(finish_scatter_data(std::move(names->first), std::move(names->second), population,
                                     (*file)->text.total_events, max_events.value_or(0)));
}

CommandResult get_compensated_density_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const std::size_t x = index_arg(call, "xIndex");
  const std::size_t y = index_arg(call, "yIndex");
  const SpilloverInput input = spillover_args(call);
  const auto gate = optional_gate_arg(call, "gate");
  const auto x_bins = call.optional_arg<std::uint64_t>("xBins");
  const auto y_bins = call.optional_arg<std::uint64_t>("yBins");
  const auto x_scale = call.optional_arg<std::string>("xScale");
  const auto y_scale = call.optional_arg<std::string>("yScale");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  auto events = compensated_events(path, **file, input);
  if (!events) return std::unexpected(events.error());
  auto names = axis_names(**file, **events, x, y);
  if (!names) return std::unexpected(names.error());
  std::vector<double> xs, ys;
  if (gate) {
    auto mask = evaluate_gate_mask(**file, **events, *gate);
    if (!mask) return std::unexpected(mask.error());
    xs = masked_column_values(**events, x, *mask);
    ys = masked_column_values(**events, y, *mask);
  } else {
    xs = column_values(**events, x);
    ys = column_values(**events, y);
  }
  return to_json(build_density_data(std::move(names->first), std::move(names->second), xs, ys, density_bins(x_bins),
                                    density_bins(y_bins), parse_axis_scale(x_scale), parse_axis_scale(y_scale),
                                    (*file)->text.total_events));
}

CommandResult get_compensated_parameter_data(Call& call) {
  const auto path = call.arg<std::string>("path");
  const std::size_t index = index_arg(call, "parameterIndex");
  const SpilloverInput input = spillover_args(call);
  const auto max_events = call.optional_arg<std::uint64_t>("maxEvents").value_or(0);

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  if (auto sized = check_spillover_size(input, false); !sized) return std::unexpected(sized.error());
  // The index is checked before anything is compensated.
  const auto& parameters = (*file)->text.parameters;
  if (index >= parameters.size()) return std::unexpected(fmt::format("Parameter index {} out of range", index));
  auto events = compensated_cache::get_or_compute(path, **file, input);
  if (!events) return std::unexpected(events.error());
  if (index >= (*events)->columns()) return std::unexpected(std::string("Failed to get parameter values"));
  return to_json(build_parameter_data(parameters[index].name, column_values(**events, index), max_events));
}

}  // namespace

void register_compensated_plot_commands(CommandTable& table) {
  table.add_async("get_compensated_scatter_data", get_compensated_scatter_data);
  table.add_async("get_compensated_density_data", get_compensated_density_data);
  table.add_async("get_compensated_parameter_data", get_compensated_parameter_data);
}

}  // namespace morvantix::app
