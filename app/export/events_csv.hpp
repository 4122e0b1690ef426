#pragma once
// The events of one population as a comma-separated file: a header of channel names, then one
// line per event, values in their shortest round-trip positional form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/data/spillover_input.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

struct EventsCsvRequest {
  std::string path;         // the FCS file, as the dataset cache knows it
  std::string output_path;  // the file to write
  std::optional<gating::GateSpec> gate;
  std::optional<std::vector<std::size_t>> parameter_indices;  // none: every parameter
  std::optional<SpilloverInput> spillover;
};

// Writes the file and answers the number of event lines. Nothing is created when a check fails
// (output path, file, indices, spillover, gate); a failed write leaves the partial file. At the
// program's stop it fails with kStoppedText (core/common/program_stop.hpp) and leaves no file.
std::expected<std::uint64_t, std::string> export_events_csv(const EventsCsvRequest& request);

}  // namespace morvantix::app
