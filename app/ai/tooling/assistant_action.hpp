#pragma once
// A workspace change that a Copilot tool asks for. The page shows it and applies it only after the
// analyst approves it; the core never applies one itself.
//
// JSON: an object tagged by "type" ("create_gate", "set_plot_parameters", "set_transform",
// "toggle_compensation", "delete_gate", "rename_gate") with the variant's fields beside it;
// toggle_compensation writes "enable" null when the change is a toggle; delete_gate writes
// "destructive" (true) only for a destructive deletion.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/ai/tooling/proposed_gate.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai {

struct CreateGateAction {
  ProposedGate definition;  // the gate as the tool call and the program described it
  friend bool operator==(const CreateGateAction&, const CreateGateAction&) = default;
};
struct SetPlotParametersAction {
  std::uint64_t x_parameter = 0;
  std::uint64_t y_parameter = 0;
  friend bool operator==(const SetPlotParametersAction&, const SetPlotParametersAction&) = default;
};
struct SetTransformAction {
  std::string axis;
  std::string transform_type;
  friend bool operator==(const SetTransformAction&, const SetTransformAction&) = default;
};
struct ToggleCompensationAction {
  std::optional<bool> enable;  // none: switch to the other state
  friend bool operator==(const ToggleCompensationAction&, const ToggleCompensationAction&) = default;
};
struct DeleteGateAction {
  std::string gate_id;
  bool destructive = false;  // someone else's work: approved on its own, never in "Apply all"
  friend bool operator==(const DeleteGateAction&, const DeleteGateAction&) = default;
};
struct RenameGateAction {
  std::string gate_id;
  std::string new_name;
  friend bool operator==(const RenameGateAction&, const RenameGateAction&) = default;
};

using AssistantAction = std::variant<CreateGateAction, SetPlotParametersAction, SetTransformAction,
                                     ToggleCompensationAction, DeleteGateAction, RenameGateAction>;

json::OrderedJson to_json(const AssistantAction& action);

}  // namespace morvantix::ai
