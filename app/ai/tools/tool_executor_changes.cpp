// The tools that ask for a workspace change: plot axes, axis transforms, compensation, and gates
// created, deleted or renamed. Each only describes the change and returns the action that the
// analyst approves in the page.

#include <fmt/format.h>

#include <array>

#include "app/ai/tooling/proposal_texts.hpp"
#include "app/ai/tools/tool_arms.hpp"

namespace morvantix::ai {

namespace {

using json::Json;

// Indices are zero-based, so the last valid one is count - 1: index 12 in a file of 10 parameters
// is answered with "0-9". A count of 0 prints "0-0", because the unsigned subtraction would wrap
// to a huge number.
std::string out_of_range(std::uint64_t index, std::uint64_t count) {
  return fmt::format("Parameter index {} out of range (this file has {} parameters, 0-{})", index, count,
                     count == 0 ? 0 : count - 1);
}

}  // namespace

// Each warning loses its prefix and is split at the first colon that follows into an axis and a
// value: "coords_look_like_0_100_default:x:data_max_262144" becomes "  - the x channel's data
// reaches 262144." The closing line tells the model how to get the real range, since the gate
// itself is not held back by a warning.
std::string placeholder_warning_note(std::span<const std::string> warnings) {
  if (warnings.empty()) return {};
  constexpr std::string_view kPrefix = "coords_look_like_0_100_default:";
  std::vector<std::string> lines{
      "\n\nNote: the coordinates look like a 0-100 placeholder rather than values read from this channel."};
  for (const std::string_view warning : warnings) {
    if (!warning.starts_with(kPrefix)) continue;
    const std::string_view detail = warning.substr(kPrefix.size());
    const std::size_t colon = detail.find(':');
    // A detail without a colon has no value to split off, so it is shown whole instead of being
    // dropped.
    if (colon == std::string_view::npos) {
      lines.push_back(fmt::format("  - {}", detail));
      continue;
    }
    std::string_view value = detail.substr(colon + 1);
    // 9 is the length of "data_max_"; a value without that prefix is printed as it stands.
    if (value.starts_with("data_max_")) value.remove_prefix(9);
    lines.push_back(fmt::format("  - the {} channel's data reaches {}.", detail.substr(0, colon), value));
  }
  lines.emplace_back(
      "The gate was still prepared. If that was not deliberate, call analyze_distributions with the channel indices — "
      "for example {\"parameter_indices\": [0, 1]} — and create it again using the real range.");
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// The checks run from cheap to costly: the parent, then opening the file, then the gate's
// arguments against its data. The action is added only at the very end, so every refusal on the
// way returns without one.
ToolResult prepare_create_gate(const gate_validation::ParentResolution& parent, const ToolCall& call,
                               const WorkspaceContext& context) {
  ToolResult result;
  result.tool_call_id = call.id;
  // This has to come first: the parent's lineage is dereferenced further down, and a gate whose
  // parent is unknown could not be checked against its ancestors.
  if (!parent.resolved()) {
    const std::array<std::string, 1> codes{fmt::format("parent_unresolved:{}", parent.unresolved)};
    result.content = gate_validation::describe_rejection(codes);
    result.is_error = true;
    return result;
  }
  const Json& arguments = call.arguments;
  std::vector<std::string> warnings;
  if (arguments.is_object() && context.active_file_path) {
    const std::string& path = *context.active_file_path;
    auto info = load_dataset_blocking(path);
    if (!info) {
      // A file that is set but cannot be read fails closed: an unchecked gate is never proposed.
      result.content = fmt::format(
          "The gate was NOT created: the active file could not be read ({}), so the gate cannot be checked against "
          "its data. Tell the user the file could not be read and ask them to reopen it.",
          info.error());
      result.is_error = true;
      return result;
    }
    gate_validation::ChannelRanges ranges;
    // The first test asks whether the compensation context could be checked, the second whether
    // there is a matrix to apply. Channel ranges are loaded here only when both hold, and only for
    // the axes the gate uses; otherwise the gate check receives them empty.
    if (auto compensation = check_compensation_context(context); compensation && *compensation) {
      const auto axes = gate_validation::read_axis_indices(arguments, info->parameter_count);
      gate_validation::load_channel_ranges(path, axes, *compensation, ranges);
    }
    const auto channels = channel_marker_labels(info->parameters, context);
    gate_validation::ClaimSet parent_claims;
    // The claims are threaded through the lineage: each step takes the set gathered so far and
    // gives back the updated one, so the steps must run one after another in lineage order. The
    // result stands for what the ancestors' names claim when the new gate is checked.
    for (const gate_validation::GateLineageStep& step : *parent.lineage) {
      parent_claims = gate_validation::check_name_markers_on_axes(std::move(parent_claims), step, channels);
    }
    // The input holds a pointer to parent_claims, so that set must stay alive and unchanged until
    // check_gate_args has returned.
    const gate_validation::GateCheckInput input{arguments,     path, channels, ranges, info->parameter_count,
                                                &parent_claims};
    auto issues = gate_validation::check_gate_args(input);
    // Blocking issues refuse the gate and are described to the model together. Warnings alone let
    // it pass and are kept for the note appended to the answer.
    if (!issues.blocking.empty()) {
      result.content = gate_validation::describe_rejection(issues.blocking);
      result.is_error = true;
      return result;
    }
    warnings = std::move(issues.warnings);
  }
  // The text and the action are built from the same arguments, so what the model reads describes
  // what the analyst is asked to approve.
  result.content = pending_proposals::proposed_gate_note(arguments) + placeholder_warning_note(warnings);
  result.actions.emplace_back(CreateGateAction{proposed_gate_from_json(arguments)});
  return result;
}

namespace tool_arms {

ToolResult set_plot_parameters(const ToolCall& call, const WorkspaceContext& context) {
  const auto x = index_argument(call.arguments, "x_parameter_index");
  const auto y = index_argument(call.arguments, "y_parameter_index");
  if (!x || !y) return tool_error_result("Both x_parameter_index and y_parameter_index are required");
  // Indices are checked against the active file, so the analyst is never asked to approve a plot
  // of channels the file does not have.
  if (context.active_file_path) {
    auto info = load_dataset_blocking(*context.active_file_path);
    if (!info) return tool_error_result(info.error());
    // For a file of 10 parameters, 9 passes and 10 is refused. x is tested before y, so x is the
    // one named when both are out of range.
    for (const std::uint64_t index : {*x, *y}) {
      if (index >= info->parameter_count) return tool_error_result(out_of_range(index, info->parameter_count));
    }
  }
  ToolResult result;
  result.content = fmt::format("Plot will be updated to show parameter [{}] vs [{}].", *x, *y);
  result.actions.emplace_back(SetPlotParametersAction{*x, *y});
  return result;
}

// An argument that is absent or not text falls back to its default, so a call without arguments
// asks for a linear transform on both axes. The type is compared exactly: "Log" is refused where
// "log" passes.
ToolResult set_transform(const ToolCall& call, const WorkspaceContext&) {
  const std::string* axis_text = text_argument(call.arguments, "axis");
  const std::string* type_text = text_argument(call.arguments, "transform_type");
  const std::string axis = axis_text ? *axis_text : std::string("both");
  const std::string type = type_text ? *type_text : std::string("linear");
  if (type != "linear" && type != "log" && type != "logicle" && type != "asinh") {
    return tool_error_result(fmt::format("Invalid transform type: {}. Use linear, log, logicle, or asinh.", type));
  }
  ToolResult result;
  result.content = fmt::format("Transform will be set to '{}' on {} axis.", type, axis);
  result.actions.emplace_back(SetTransformAction{axis, type});
  return result;
}

// The file is opened first because only its own data tells whether there is a matrix to switch on
// or off.
ToolResult toggle_compensation(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result("No file loaded");
  auto info = load_dataset_blocking(*context.active_file_path);
  if (!info) return tool_error_result(fmt::format("Failed to read file info: {}", info.error()));
  ToolResult result;
  // A file without a matrix is a plain answer for the model, with no error flag, but it carries no
  // action, so the analyst has nothing to approve.
  if (!info->has_compensation) {
    result.content = "This file does not contain a spillover/compensation matrix. Compensation cannot be applied.";
    return result;
  }
  // Three states are kept apart: true enables, false disables, and empty asks for a toggle of the
  // current state. Anything but a JSON boolean, such as the text "true", leaves it empty here.
  std::optional<bool> enable;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("enable");
    if (it != call.arguments.end() && it->is_boolean()) enable = it->get<bool>();
  }
  const std::string_view sentence = !enable   ? "Compensation will be toggled."
                                    : *enable ? "Compensation will be enabled."
                                              : "Compensation will be disabled.";
  result.content = fmt::format("{} The frontend will apply this change to the active display.", sentence);
  result.actions.emplace_back(ToggleCompensationAction{enable});
  return result;
}

// The parent is resolved here, against the workspace's gates, because prepare_create_gate expects
// a finished resolution and turns a failed one into the refusal.
ToolResult create_gate(const ToolCall& call, const WorkspaceContext& context) {
  return prepare_create_gate(gate_validation::resolve_parent_gate(call.arguments, context.gates), call, context);
}

// The gate must exist in the workspace context, whose entry also decides how the deletion is
// presented: as an ordinary step, or as a destructive one with a warning for the model.
ToolResult delete_gate(const ToolCall& call, const WorkspaceContext& context) {
  const std::string* id = text_argument(call.arguments, "gate_id");
  if (!id) return tool_error_result("gate_id is required");
  const GateContextEntry* gate = find_gate(context.gates, *id);
  if (!gate) return tool_error_result(gate_not_found(*id));
  ToolResult result;
  // The flag in the action is false only for a gate made in this conversation. For every other
  // gate it is true, and it must agree with the text, which promises a separate approval outside
  // "Apply all".
  if (gate->this_conversation) {
    result.content = fmt::format("Gate '{}' [{}] will be deleted when you approve the action.", gate->name, *id);
    result.actions.emplace_back(DeleteGateAction{*id, false});
    return result;
  }
  result.content = fmt::format(
      "DESTRUCTIVE: gate '{}' [{}] was not made by you in this conversation (made by: {}). Deleting it discards that "
      "work. It is shown to the analyst as a destructive step that needs its own approval and is never part of "
      "\"Apply all\". Only propose this when the user asked to delete this gate; to improve on it, propose a new gate "
      "beside it and let the analyst compare. Tell the user plainly that this deletes existing work.",
      gate->name, *id, gate->origin.value_or("not recorded"));
  result.actions.emplace_back(DeleteGateAction{*id, true});
  return result;
}

// The old name in the answer comes from the workspace entry, not from the call, so a wrong id
// shows up as a wrong name. The action carries the id, which keeps it clear when two gates share a
// name.
ToolResult rename_gate(const ToolCall& call, const WorkspaceContext& context) {
  const std::string* id = text_argument(call.arguments, "gate_id");
  if (!id) return tool_error_result("gate_id is required");
  const std::string* new_name = text_argument(call.arguments, "new_name");
  if (!new_name) return tool_error_result("new_name is required");
  const GateContextEntry* gate = find_gate(context.gates, *id);
  if (!gate) return tool_error_result(gate_not_found(*id));
  ToolResult result;
  result.content = fmt::format("Gate '{}' [{}] will be renamed to '{}' when you approve the action.", gate->name, *id,
                               *new_name);
  result.actions.emplace_back(RenameGateAction{*id, *new_name});
  return result;
}

}  // namespace tool_arms

}  // namespace morvantix::ai
