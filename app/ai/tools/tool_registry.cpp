/*
 * Keeps the catalogue of tools in one compile-time table and answers every lookup and listing from
 * it. Two checks run over the table during compilation, so a record whose route disagrees with its
 * proposal kind or report does not build. The functions below hand out views of the table, find a
 * record by name, or call the records' definition functions to make fresh definitions. Nothing
 * here runs a tool; callers take the route and body from a record and act on them. The table is
 * constant and lives as long as the program, so there is no set-up order to respect.
 */
#include "app/ai/tools/tool_registry.hpp"

#include <algorithm>
#include <iterator>

#include "app/ai/tools/tool_arms.hpp"
#include "app/ai/tools/tools.hpp"

namespace morvantix::ai {

namespace {

using R = ToolRoute;
using P = ProposalKind;
using Rp = ToolReport;
namespace arm = tool_arms;

// name, definition, route, proposal, report, body, read-only, takes a parent, changes state, creates gates
constexpr ToolRecord kTools[] = {
    {"list_parameters", tool_def_list_parameters, R::Executor, P::None, Rp::None, arm::list_parameters, true, false,
     false, false},
    {"get_sample_metadata", tool_def_get_sample_metadata, R::Executor, P::None, Rp::None, arm::get_sample_metadata,
     true, false, false, false},
    {"get_statistics", tool_def_get_statistics, R::Executor, P::None, Rp::Statistics, arm::get_statistics, true, false,
     false, false},
    {"create_gate", tool_def_create_gate, R::Proposal, P::Gate, Rp::None, arm::create_gate, false, true, true, true},
    {"create_quadrant_gates", tool_def_create_quadrant_gates, R::Proposal, P::QuadrantGates, Rp::None, nullptr, false,
     true, true, true},
    {"create_boolean_gate", tool_def_create_boolean_gate, R::Proposal, P::BooleanGate, Rp::None, nullptr, false, true,
     true, true},
    {"evaluate_gate", tool_def_evaluate_gate, R::Executor, P::None, Rp::None, arm::evaluate_gate, true, false, false,
     false},
    {"list_gates", tool_def_list_gates, R::Executor, P::None, Rp::GateList, arm::list_gates, true, false, false, false},
    {"set_plot_parameters", tool_def_set_plot_parameters, R::Executor, P::None, Rp::None, arm::set_plot_parameters,
     false, false, true, false},
    {"set_transform", tool_def_set_transform, R::Executor, P::None, Rp::None, arm::set_transform, false, false, true,
     false},
    {"suggest_gating_strategy", tool_def_suggest_gating_strategy, R::Executor, P::None, Rp::None,
     arm::suggest_gating_strategy, true, false, false, false},
    {"analyze_distributions", tool_def_analyze_distributions, R::Executor, P::None, Rp::Distributions,
     arm::analyze_distributions, true, false, false, false},
    {"analyze_bivariate_distribution", tool_def_analyze_bivariate_distribution, R::Executor, P::None, Rp::Bivariate,
     arm::analyze_bivariate_distribution, true, false, false, false},
    {"name_populations", tool_def_name_populations, R::Executor, P::None, Rp::None, arm::name_populations, false, false,
     false, false},
    {"toggle_compensation", tool_def_toggle_compensation, R::Executor, P::None, Rp::None, arm::toggle_compensation,
     false, false, true, false},
    {"delete_gate", tool_def_delete_gate, R::Executor, P::None, Rp::None, arm::delete_gate, false, false, true, false},
    {"rename_gate", tool_def_rename_gate, R::Executor, P::None, Rp::None, arm::rename_gate, false, false, true, false},
    {"run_auto_gate", tool_def_run_auto_gate, R::Executor, P::None, Rp::AutoGateClusters, arm::run_auto_gate, false,
     false, true, false},
    {"run_statistical_test", tool_def_run_statistical_test, R::Executor, P::None, Rp::None, arm::run_statistical_test,
     true, false, false, false},
    {"get_compensation_matrix", tool_def_get_compensation_matrix, R::Executor, P::None, Rp::None,
     arm::get_compensation_matrix, true, false, false, false},
    {"predict_populations", tool_def_predict_populations, R::Executor, P::None, Rp::ModelPopulations,
     arm::predict_populations, false, false, false, false},
    {"apply_model_gates", tool_def_apply_model_gates, R::Proposal, P::ModelGates, Rp::None, arm::apply_model_gates,
     false, true, true, false},
    {"propose_singlet_gate", tool_def_propose_singlet_gate, R::Proposer, P::SingletGate, Rp::None, nullptr, false, true,
     false, false},
    {"propose_scatter_gate", tool_def_propose_scatter_gate, R::Proposer, P::ScatterGate, Rp::None, nullptr, false, true,
     false, false},
    {"find_threshold", tool_def_find_threshold, R::Proposer, P::Threshold, Rp::None, nullptr, false, true, false,
     false},
    {"build_figure", tool_def_build_figure, R::Figure, P::None, Rp::None, nullptr, false, false, false, false},
    {"export_figure", tool_def_export_figure, R::Figure, P::None, Rp::None, nullptr, false, false, false, false},
};

// A proposal or proposer tool names what its call becomes, and no other tool names one.
constexpr bool measures(ProposalKind kind) {
  // Lists the kinds that belong to the Proposer route. A new measured kind has to be added here,
  // or its Proposer record fails the check below.
  return kind == P::SingletGate || kind == P::ScatterGate || kind == P::Threshold;
}
constexpr bool proposals_named() {
  for (const auto& tool : kTools) {
    const bool proposes = tool.proposal != P::None && !measures(tool.proposal);
    // Both comparisons must hold in each direction. create_gate passes as Proposal with Gate, and
    // find_threshold as Proposer with Threshold; an Executor record naming Gate would fail the
    // first comparison, and a Proposer record naming None the second.
    if ((tool.route == R::Proposal) != proposes || (tool.route == R::Proposer) != measures(tool.proposal)) return false;
  }
  return true;
}
static_assert(proposals_named());

// Only the answers of the tools the executor runs are noted: the others answer through their own route.
constexpr bool reports_from_executor() {
  for (const auto& tool : kTools) {
    // The rule runs one way: a report requires the Executor route, but an Executor tool may report
    // nothing, as list_parameters does.
    if (tool.report != Rp::None && tool.route != R::Executor) return false;
  }
  return true;
}
static_assert(reports_from_executor());

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const ToolRecord> tool_records() { return kTools; }

// Searches linearly by the name field and returns a pointer into the table, which the caller must
// not free. Nothing checks that names are unique; with a duplicate, the first record would win.
const ToolRecord* find_tool(std::string_view name) {
  const auto it = std::ranges::find(kTools, name, &ToolRecord::name);
  return it == std::end(kTools) ? nullptr : &*it;
}

// Calls each record's definition function anew, so the caller owns the result and can filter or
// change it without touching the table.
std::vector<ToolDefinition> build_tool_definitions() {
  std::vector<ToolDefinition> tools;
  tools.reserve(std::size(kTools));
  for (const auto& tool : kTools) tools.push_back(tool.definition());
  return tools;
}

void filter_tool_definitions(std::vector<ToolDefinition>& tools, std::span<const std::string_view> extra) {
  // The predicate says what to remove, so it is the negation of the keep rule. With "create_gate"
  // in extra, list_gates stays as read-only, create_gate stays by name and delete_gate goes. A
  // definition without a record stays only if extra names it.
  std::erase_if(tools, [&](const ToolDefinition& tool) {
    const ToolRecord* record = find_tool(tool.name);
    return !(record && record->read_only) && std::ranges::find(extra, tool.name) == extra.end();
  });
}

std::vector<ToolDefinition> read_only_tool_definitions() {
  std::vector<ToolDefinition> tools;
  for (const auto& tool : kTools) {
    // Selects on the read_only flag alone, which is not the opposite of changes_state:
    // predict_populations and build_figure have both flags false and are left out here.
    if (tool.read_only) tools.push_back(tool.definition());
  }
  return tools;
}

}  // namespace morvantix::ai
