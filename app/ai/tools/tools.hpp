#pragma once
// The Copilot's tool definitions: for each tool a name, a description written for the language
// model and a JSON Schema of its arguments, built by its own constructor. The catalogue, its order
// and the read-only list are the tool records' (tool_registry.hpp).
//
// Every schema is an object with exactly "type" ("object"), "properties" (empty when the tool takes
// no argument) and "required" (empty when every argument is optional). Schemas are sorted maps:
// written out, an object's members come in ascending byte order of their names whatever the order
// of construction; arrays ("required", "enum") keep their order. Every call builds fresh values
// that the caller owns; nothing is cached or shared.

#include <string_view>
#include <vector>

#include "app/ai/providers/provider.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai {

// ---- the read-only tools ----
ToolDefinition tool_def_list_parameters();
ToolDefinition tool_def_get_sample_metadata();
ToolDefinition tool_def_list_gates();
ToolDefinition tool_def_get_compensation_matrix();
ToolDefinition tool_def_suggest_gating_strategy();
ToolDefinition tool_def_get_statistics();
ToolDefinition tool_def_evaluate_gate();
ToolDefinition tool_def_analyze_distributions();
ToolDefinition tool_def_analyze_bivariate_distribution();
ToolDefinition tool_def_run_statistical_test();

// ---- gate creation and workspace changes ----
ToolDefinition tool_def_create_gate();
ToolDefinition tool_def_create_quadrant_gates();
ToolDefinition tool_def_create_boolean_gate();
ToolDefinition tool_def_set_plot_parameters();
ToolDefinition tool_def_set_transform();
ToolDefinition tool_def_name_populations();
ToolDefinition tool_def_toggle_compensation();
ToolDefinition tool_def_delete_gate();
ToolDefinition tool_def_rename_gate();
ToolDefinition tool_def_run_auto_gate();

// ---- the gating model, the proposers and the figures ----
ToolDefinition tool_def_predict_populations();
ToolDefinition tool_def_apply_model_gates();
ToolDefinition tool_def_propose_singlet_gate();
ToolDefinition tool_def_propose_scatter_gate();
ToolDefinition tool_def_find_threshold();
ToolDefinition tool_def_build_figure();
ToolDefinition tool_def_export_figure();

// ---- shared property builders ----
// {"type": "string", "description": d}
json::Json string_property(std::string_view description);
// {"type": "array", "items": {"type": "string"}, "description": d}
json::Json string_array_property(std::string_view description);
// {"type": "string", "enum": values (in order, repeats kept), "description": d}
json::Json string_enum_property(const std::vector<std::string_view>& values, std::string_view description);
// A new properties object holding the optional `parent_gate_name` and `parent_gate_id` that the
// proposal tools share; the caller adds its own properties beside them.
json::Json parent_gate_properties();

}  // namespace morvantix::ai
