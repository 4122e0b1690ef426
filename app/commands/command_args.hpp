#pragma once
// Command arguments read into the values that the services below the commands take: a gate
// definition (in the form app/analysis/request_gate.hpp reads), the grid of a density request and
// the spillover matrix sent with a data command. A failure is the call's argument error.

#include <optional>
#include <string_view>

#include "app/analysis/plot_requests.hpp"
#include "app/data/spillover_input.hpp"
#include "app/platform/call.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

gating::GateSpec gate_arg(const Call& call, std::string_view key);
std::optional<gating::GateSpec> optional_gate_arg(const Call& call, std::string_view key);

// `xBins`, `yBins`, `xScale`, `yScale`, in this order.
DensityOptions density_options_arg(const Call& call);

// The optional arguments `spilloverChannels`, then `spilloverValues`, as spillover_from_args takes them.
std::optional<SpilloverInput> optional_spillover_arg(const Call& call);

}  // namespace morvantix::app
