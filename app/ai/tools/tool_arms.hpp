#pragma once
// The tool bodies behind execute_tool_call, one per tool name; each reads the call's arguments
// (already stripped of the program's own keys) and the request's workspace context.

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/analysis/auto_gate.hpp"
#include "app/analysis/stat_groups.hpp"
#include "app/analysis/statistical_tests.hpp"
#include "app/data/matrix_result.hpp"

namespace morvantix::ai::tool_arms {

using app::AutoGate;
using app::get_fcs_keywords;
using app::get_spillover_matrix;
using app::kGateSampleLimit;
using app::MatrixResult;
using app::RecordGate;
using app::StatTestGroup;
using app::TestResult;

// workspace and file reads
ToolResult list_parameters(const ToolCall& call, const WorkspaceContext& context);
ToolResult get_sample_metadata(const ToolCall& call, const WorkspaceContext& context);
ToolResult list_gates(const ToolCall& call, const WorkspaceContext& context);
ToolResult get_compensation_matrix(const ToolCall& call, const WorkspaceContext& context);
ToolResult suggest_gating_strategy(const ToolCall& call, const WorkspaceContext& context);

// gate measurements and distributions
ToolResult get_statistics(const ToolCall& call, const WorkspaceContext& context);
ToolResult evaluate_gate(const ToolCall& call, const WorkspaceContext& context);
ToolResult analyze_distributions(const ToolCall& call, const WorkspaceContext& context);
ToolResult analyze_bivariate_distribution(const ToolCall& call, const WorkspaceContext& context);
ToolResult run_statistical_test(const ToolCall& call, const WorkspaceContext& context);
ToolResult name_populations(const ToolCall& call, const WorkspaceContext& context);
ToolResult run_auto_gate(const ToolCall& call, const WorkspaceContext& context);

// requested workspace changes
ToolResult set_plot_parameters(const ToolCall& call, const WorkspaceContext& context);
ToolResult set_transform(const ToolCall& call, const WorkspaceContext& context);
ToolResult toggle_compensation(const ToolCall& call, const WorkspaceContext& context);
ToolResult create_gate(const ToolCall& call, const WorkspaceContext& context);
ToolResult delete_gate(const ToolCall& call, const WorkspaceContext& context);
ToolResult rename_gate(const ToolCall& call, const WorkspaceContext& context);

// the gating model: predict_populations and apply_model_gates (app/ai/gating_model/gating_model_tools.hpp)

}  // namespace morvantix::ai::tool_arms
