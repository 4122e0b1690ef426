#pragma once
// The Copilot's tool catalogue: 27 tools in one fixed order, each a name, a description written for
// the language model and a JSON Schema of its arguments, and the read-only list of the ten tools
// that only read the workspace and the data.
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

inline constexpr std::size_t kToolCount = 27;
inline constexpr std::size_t kReadOnlyToolCount = 10;

// list_parameters, get_sample_metadata, get_statistics, create_gate, create_quadrant_gates,
// create_boolean_gate, evaluate_gate, list_gates, set_plot_parameters, set_transform,
// suggest_gating_strategy, analyze_distributions, analyze_bivariate_distribution, name_populations,
// toggle_compensation, delete_gate, rename_gate, run_auto_gate, run_statistical_test,
// get_compensation_matrix, predict_populations, apply_model_gates, propose_singlet_gate,
// propose_scatter_gate, find_threshold, build_figure, export_figure.
std::vector<ToolDefinition> build_tool_definitions();

// list_parameters, get_sample_metadata, get_statistics, evaluate_gate, list_gates,
// suggest_gating_strategy, analyze_distributions, analyze_bivariate_distribution,
// run_statistical_test, get_compensation_matrix: each equal to its entry in the full catalogue.
std::vector<ToolDefinition> read_only_tool_definitions();

// ---- the read-only definitions, each built by its own constructor ----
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
