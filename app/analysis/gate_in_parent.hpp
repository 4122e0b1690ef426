#pragma once
// A gate and its optional parent gate evaluated on the events of an opened file: the file's own
// events, or compensated ones when the request sends a spillover matrix.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/gate_masks.hpp"
#include "app/data/spillover_input.hpp"

namespace morvantix::app {

struct GateInParent {
  SharedFile file;
  SharedMatrix compensated;  // null: the file's own events
  Mask gate;
  std::optional<Mask> parent;

  const fcs::EventMatrix& events() const { return compensated ? *compensated : file->events; }
};

// Checks, in this order: the dataset cache; the refusal of the gate, then of the parent, on computed
// columns; the spillover size and the compensated matrix; the gate's evaluation, then the parent's.
std::expected<GateInParent, std::string> evaluate_gate_in_parent(std::string_view path, const gating::GateSpec& gate,
                                                                 const std::optional<gating::GateSpec>& parent,
                                                                 const std::optional<SpilloverInput>& spillover);

}  // namespace morvantix::app
