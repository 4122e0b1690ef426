#pragma once
// A workspace change that a Copilot tool asks for. The page shows it and applies it only after the
// analyst approves it; the core never applies one itself.
//
// JSON: an object tagged by "type" ("create_gate", "set_plot_parameters", "set_transform",
// "toggle_compensation", "delete_gate", "rename_gate") with the variant's fields beside it;
// toggle_compensation leaves "enable" out when the change is a toggle; delete_gate always writes
// "destructive", true or false.
//
// kAssistantActionKinds names every variant's tag and fields with what each holds; the JSON is
// written from it, and so is the page's list of them: frontend/src/lib/bridge/wire/
// assistantActionFields.ts is written from it by the core's tests, which fail while it differs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// What a field of an action holds, on both sides of the wire, from the field's type: a proposed
// gate's definition (its own record, sent with its keys as they came), a parameter index, a text,
// true or false, and true or false written only when it is set (none leaves the key out).
enum class ActionValue { Definition, Index, Text, Flag, FlagOrAbsent };

template <class T>
constexpr ActionValue action_value() {
  if constexpr (std::is_same_v<T, ProposedGate>) {
    return ActionValue::Definition;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return ActionValue::Index;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ActionValue::Text;
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    return ActionValue::FlagOrAbsent;
  } else {
    static_assert(std::is_same_v<T, bool>, "an action's field holds a definition, an index, a text or a flag");
    return ActionValue::Flag;
  }
}

template <class Action, class T>
struct ActionField {
  std::string_view key;
  T Action::*member;
  static constexpr ActionValue value = action_value<T>();
};

template <class Action, class... Fields>
struct ActionKind {
  using Type = Action;
  std::string_view type;
  std::tuple<Fields...> fields;
};

template <class Action, class... T>
constexpr ActionKind<Action, ActionField<Action, T>...> action_kind(std::string_view type,
                                                                    ActionField<Action, T>... fields) {
  return {type, {fields...}};
}

inline constexpr auto kAssistantActionKinds = std::tuple{
    action_kind<CreateGateAction>("create_gate", ActionField{"definition", &CreateGateAction::definition}),
    action_kind<SetPlotParametersAction>("set_plot_parameters",
                                         ActionField{"x_parameter", &SetPlotParametersAction::x_parameter},
                                         ActionField{"y_parameter", &SetPlotParametersAction::y_parameter}),
    action_kind<SetTransformAction>("set_transform", ActionField{"axis", &SetTransformAction::axis},
                                    ActionField{"transform_type", &SetTransformAction::transform_type}),
    action_kind<ToggleCompensationAction>("toggle_compensation",
                                          ActionField{"enable", &ToggleCompensationAction::enable}),
    action_kind<DeleteGateAction>("delete_gate", ActionField{"gate_id", &DeleteGateAction::gate_id},
                                  ActionField{"destructive", &DeleteGateAction::destructive}),
    action_kind<RenameGateAction>("rename_gate", ActionField{"gate_id", &RenameGateAction::gate_id},
                                  ActionField{"new_name", &RenameGateAction::new_name}),
};

// Every variant has its kind in the table, in the variant's order: a variant added without one
// fails to compile here.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return std::variant_size_v<AssistantAction> == sizeof...(I) &&
         (std::is_same_v<typename std::tuple_element_t<I, std::remove_cvref_t<decltype(kAssistantActionKinds)>>::Type,
                         std::variant_alternative_t<I, AssistantAction>> &&
          ...);
}(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(kAssistantActionKinds)>>>{}));

json::OrderedJson to_json(const AssistantAction& action);

}  // namespace morvantix::ai
