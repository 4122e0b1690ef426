#pragma once
// The gating plan of a Copilot turn and the text readers it shares with the turn:
//   - the gating request in the analyst's latest message (populations, further markers, subsets,
//     quality-control steps), read word by word in several languages, with CJK, kana and Hangul
//     forms searched in the text itself;
//   - the analyst's own gating method in a message;
//   - the plan itself: before the turn's first provider call, an action turn that asks for a panel
//     to be gated gets its scatter, singlet, live, GX-4 lineage, CD3, CD4/CD8 and subset gates
//     proposed through the ordinary proposal tools, so that each waits for the analyst's approval,
//     and the model gets a report with fixed reply instructions.
// The readers are pure functions of their text. The plan runs on the turn's thread, one tool call
// at a time, and keeps no state beyond the request's proposal state.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/ai/gating_model/prediction.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/request/intent.hpp"
#include "app/ai/request/user_method.hpp"
#include "app/ai/tooling/assistant_action.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/workspace_context.hpp"

namespace morvantix::ai {

using gate_validation::name_claim_set;

namespace gating_plan {

// ---- the gating request of a message ----

enum class PlanSubsetKind : std::uint8_t { Memory = 0, Tregs = 1, Split = 2 };
enum class PlanScatter : std::uint8_t { Cells = 0, Lymphocytes = 1 };

struct PlanSubset {
  std::optional<std::pair<std::string, std::string>> pair;  // canonical marker names, X first
  std::optional<std::string_view> parent;                   // "CD3", "CD4-T" or "CD8-T"
  PlanSubsetKind kind = PlanSubsetKind::Memory;
  friend bool operator==(const PlanSubset&, const PlanSubset&) = default;
};

struct PlanRequest {
  // "CD3", "CD4-T", "CD8-T", "NK-T", "NK", "B-cell", "Monocyte" (static texts), each once.
  std::vector<std::string_view> populations;
  std::vector<std::string> markers;  // "CD25+", "CD127lo", ..., then cell-type words ("dendritic")
  std::vector<PlanSubset> subsets;
  bool singlets = false;
  bool live = false;
  std::optional<PlanScatter> scatter;
  friend bool operator==(const PlanRequest&, const PlanRequest&) = default;
};

// The gating request a message makes; none for a message that asks to delete, undo, rename,
// remove or explain something, or that names no step the plan can take (markers alone are none).
std::optional<PlanRequest> parse_plan_request(std::string_view message);

// Makes the gating model read a requested population name it does not know as the one population
// of a gating request ("NK cells" -> "NK"); other names stay as typed.
void install_population_reader();

// ---- whether a turn may run a plan ----

// Only action turns; a classification from the page, the word rules, the model or the cache is
// trusted, a fallback one is tested on the message (questions no, action words yes).
bool is_plan_turn(Intent turn_mode, IntentSource source, std::string_view message);

// ---- small operations of the plan ----

using Channels = std::span<const gate_validation::PanelChannel>;

// The text up to its first line feed (and a carriage return before it).
std::string_view first_line(std::string_view text);
// The one channel that carries the marker on its own, else none.
std::optional<std::uint64_t> marker_channel_index(Channels channels, std::string_view marker);
// Whether the name's claims hold exactly this marker at the positive level.
bool name_claims_positive(std::string_view name, std::string_view marker);
// Whether the existing gate is of the quality-control kind (never for no kind).
bool gate_has_axis_kind(Channels channels, std::optional<proposers::QcKind> kind, const GateContextEntry& gate);
// The deepest gate of the kind whose name no other gate shares: most ancestors, then the larger
// event count, then the later one.
std::optional<std::string> deepest_gate_of_kind(std::span<const GateContextEntry> gates, Channels channels,
                                                proposers::QcKind kind);
// The same over every quality-control kind.
std::optional<std::string> deepest_qc_gate(std::span<const GateContextEntry> gates, Channels channels);
bool is_qc_gate_entry(Channels channels, const GateContextEntry& gate);
// The populations that pass: none while the flag is clear; else every name but those whose
// defining markers (NK: CD56; CD3: CD3; NK-T: CD3, CD56; CD4-T: CD3, CD4; CD8-T: CD3, CD8;
// B-cell: CD20) include one of the markers.
std::vector<std::string> filter_plan_steps(std::span<const std::string> names, bool flag,
                                           std::span<const std::string> markers);
// The names with a usable model gate, in order, and the label of the first usable CD3 gate.
std::vector<std::string> populations_with_usable_model_gate(std::span<const std::string> names,
                                                            std::span<const app::gating_model::SuggestedGate> gates);
std::optional<std::string> usable_cd3_gate_label(std::span<const app::gating_model::SuggestedGate> gates);
// A usable "Live" gate whose contamination fraction is at most 0.15.
bool model_has_clean_live_gate(std::span<const app::gating_model::SuggestedGate> gates);
std::vector<std::string> names_not_in_list(std::span<const std::string> names, std::span<const std::string> list);
bool panel_has_marker_channel(Channels channels, std::string_view marker);
void remove_t_cell_targets(std::vector<std::string>& names);  // "CD3", "CD4-T", "CD8-T"
bool has_t_cell_target(std::span<const std::string> names);

// ---- the plan's tool calls ----

// How the plan's tool calls are carried out: the proposal-aware dispatch of the model's own calls.
using ToolDispatch = std::function<pending_proposals::ToolCallOutcome(pending_proposals::RequestProposalState&,
                                                                      const ToolCall&, const WorkspaceContext&)>;

// One tool call of a plan as the turn records it.
struct PlanToolRun {
  std::string tool_name;
  json::Json arguments;
  std::string result;
  bool is_error = false;
};

// What the plan's calls share: the calls made and the actions they produced, the request's state
// and the number of calls so far (the call ids are "plan_1", "plan_2", ...).
struct PlanCalls {
  const WorkspaceContext& workspace;
  pending_proposals::RequestProposalState& proposals;
  ToolDispatch dispatch;
  std::vector<PlanToolRun> executions;
  std::vector<AssistantAction> actions;
  std::uint64_t steps = 0;
};

struct PlanCallResult {
  std::string text;
  bool failed = false;  // an error, or a refused (repeated) proposal
};

// Runs one call through the dispatch and records it with its actions.
PlanCallResult run_plan_tool_call(std::string_view tool, const json::Json& arguments, PlanCalls& calls);

// ---- proposal steps ----

struct StepGates {
  std::vector<std::string> names;
  std::string summary;
};
using StepOutcome = std::variant<StepGates, std::string>;  // the gates made, or why not

// A refusal of one stored proposal's gate arguments, or none when it may be used.
using ProposalCheck = std::function<std::optional<std::string>(const json::Json& gate)>;

// A proposer that answers one proposal ("Proposal P{n}: ..."), then create_gate from it.
StepOutcome propose_single_step(std::string_view tool, const json::Json& arguments,
                                const std::optional<std::string>& parent, std::string_view gate_name, PlanCalls& calls);

// find_threshold, then create_gate from the proposals whose labels are wanted (label, gate name),
// after every wanted proposal has passed the check.
StepOutcome propose_named_cuts(const json::Json& arguments, const std::optional<std::string>& parent,
                               std::span<const std::pair<std::string, std::string>> wanted, const ProposalCheck& check,
                               PlanCalls& calls);

// The (id, label) pairs of a find_threshold answer ("P1 = 'CD3+' ...").
std::vector<std::pair<std::string, std::string>> labelled_proposals(std::string_view text);

// The text under the key of the gate arguments' "provenance" object.
std::optional<std::string> provenance_text(const json::Json& gate, std::string_view key);
std::optional<std::string> check_cut_confidence(const json::Json& gate);
std::optional<std::string> check_axis_cuts(Channels channels, std::string_view population, std::string_view noun,
                                           const json::Json& gate);
std::optional<std::string> check_viability_cut(const json::Json& gate);

// ---- the gating model ----

// A prediction from the process's recent ones that may stand for a new run of the model on the
// file for these populations (all when none); on a hit it becomes the latest prediction.
std::optional<app::gating_model::ModelPrediction> cached_model_run(
    std::string_view path, const std::optional<std::vector<std::string>>& requested);

// Tells the page that GX-4 runs (true) or stopped (false) for a chat request.
using PlanProgress = std::function<void(bool running)>;
// Sends "copilot-gx4-progress" {"running", "request_id"} to every page.
void emit_plan_progress(bool running, const std::optional<std::string>& request_id);

// ---- the plan ----

// The plan's input: the turn's messages, the tools it offers, its workspace and proposal state,
// and how its intent was decided.
struct PlanRun {
  std::span<const ChatMessage> messages;
  std::span<const ToolDefinition> tools;
  PlanProgress progress;
  const WorkspaceContext& workspace;
  pending_proposals::RequestProposalState& proposals;
  Intent turn_mode = Intent::Action;
  IntentSource intent_source = IntentSource::Skipped;
  ToolDispatch dispatch;  // empty: pending_proposals::execute_tool_with_proposals
};

struct GatingPlanOutcome {
  std::vector<PlanToolRun> executions;
  std::vector<AssistantAction> actions;
  std::string plan_text;  // appended to the turn's system prompt
};

// Runs the plan the latest user message asks for, once, before the turn's first provider call;
// none when no plan applies.
std::optional<GatingPlanOutcome> run_gating_plan(const PlanRun& run);

}  // namespace gating_plan
}  // namespace morvantix::ai
