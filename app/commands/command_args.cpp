/*
 * Turns the raw arguments of a call into typed inputs for the analysis and data services. A gate
 * that read_gate_spec rejects leaves as a thrown argument error that names its key, so callers
 * handle no error value.
 */
#include "app/commands/command_args.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "app/analysis/request_gate.hpp"

namespace morvantix::app {

gating::GateSpec gate_arg(const Call& call, std::string_view key) {
  const auto value = call.arg<json::Json>(key);
  auto gate = read_gate_spec(value);
  if (!gate) throw call.argument_error(key, gate.error());
  return std::move(*gate);
}

// Only an absent gate gives nullopt. One that is present but malformed still throws, so it is not
// mistaken for an ungated request.
std::optional<gating::GateSpec> optional_gate_arg(const Call& call, std::string_view key) {
  const auto value = call.optional_arg<json::Json>(key);
  if (!value) return std::nullopt;
  auto gate = read_gate_spec(*value);
  if (!gate) throw call.argument_error(key, gate.error());
  return std::move(*gate);
}

DensityOptions density_options_arg(const Call& call) {
  DensityOptions options;
  options.x_bins = call.optional_arg<std::uint64_t>("xBins");
  options.y_bins = call.optional_arg<std::uint64_t>("yBins");
  options.x_scale = call.optional_arg<std::string>("xScale");
  options.y_scale = call.optional_arg<std::string>("yScale");
  return options;
}

// The lists are read independently; spillover_from_args decides what a pair, or one list alone,
// amounts to.
std::optional<SpilloverInput> optional_spillover_arg(const Call& call) {
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");
  return spillover_from_args(channels, values);
}

}  // namespace morvantix::app
