// The gating model's gates (apply_model_gates) become pending proposals under the chosen parent,
// without repeating the ones already pending.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// The ancestors of the named parent (a pending gate of this conversation, else the one existing
// gate of that name), nearest first, each with its population where it can be found.
std::vector<QcAncestor> ancestors_of(const RequestProposalState& state, const WorkspaceContext& workspace,
                                     std::string_view parent) {
  // A pending gate already carries its lineage. For an existing gate it is computed and the first
  // step removed, so that the list starts above the parent. A name that fits neither case, such as
  // one shared by two existing gates, gives an empty list.
  gate_validation::Lineage lineage;
  // Searching from the back lets the latest pending gate of a repeated name win, the same choice
  // parent_population_label makes.
  const auto pending = std::ranges::find_if(state.proposals.rbegin(), state.proposals.rend(),
                                            [&](const PendingProposal& p) { return p.name == parent; });
  if (pending != state.proposals.rend()) {
    lineage = pending->lineage;
  } else if (std::ranges::count(workspace.gates, parent, &GateContextEntry::name) == 1) {
    lineage = gate_validation::gate_lineage(*std::ranges::find(workspace.gates, parent, &GateContextEntry::name),
                                            workspace.gates);
    if (!lineage.empty()) lineage.erase(lineage.begin());
  }
  std::vector<QcAncestor> out;
  for (const gate_validation::GateLineageStep& step : lineage) {
    // An ancestor that cannot be resolved stays in the list without a population, so the order and
    // number of steps are kept.
    const auto population = parent_population_label(state.proposals, Json{{"parent_gate_name", step.name}},
                                                    workspace.gates);
    const auto* resolved = std::get_if<ResolvedParent>(&population);
    out.push_back({step.name, resolved ? resolved->population : std::nullopt});
  }
  return out;
}

}  // namespace

// The order of the steps matters: the parent is settled first, then the model runs, then repeats
// are taken out, and after that the remaining gates get ids and are recorded. Each early return
// leaves the pending proposals as they were.
ToolCallOutcome apply_model_gates(RequestProposalState& state, const ToolCall& call,
                                  const WorkspaceContext& workspace) {
  const auto dataset = load_turn_dataset(workspace);
  // The span points into `dataset->channels`, so `dataset` has to outlive the last
  // proposal_from_call below. Without an active file, or when loading fails, it stays empty and no
  // default parent is looked for.
  std::optional<std::span<const gate_validation::PanelChannel>> channels;
  if (dataset) channels = std::span<const gate_validation::PanelChannel>(dataset->channels);

  std::optional<std::string> parent;
  // A blank parent_gate_name counts as not given and leads to the deepest quality-control gate.
  // With no parent from either source, the model still runs, with an empty `qc_parent`.
  if (const std::string* given = text_argument(call.arguments, "parent_gate_name");
      given && !unicode::trim(*given).empty()) {
    parent = std::string(unicode::trim(*given));
  } else if (dataset) {
    parent = deepest_qc_parent(state.proposals, dataset->channels, workspace.gates);
  }
  std::optional<QcParent> qc_parent;
  if (parent) {
    const auto population = parent_population_label(state.proposals, Json{{"parent_gate_name", *parent}},
                                                    workspace.gates);
    const auto* resolved = std::get_if<ResolvedParent>(&population);
    // An unknown parent is refused before the model runs. A default from deepest_qc_parent passes
    // this check, since that function returns a pending name or a name exactly one existing gate
    // has.
    if (!resolved) {
      return {call.id,
              fmt::format("Not placed: parent '{}' is neither a gate proposed earlier in this conversation nor exactly "
                          "one existing gate. Omit parent_gate_name, or use the exact name.",
                          quoted_text(*parent)),
              true,
              {},
              false};
    }
    qc_parent = QcParent{*parent, resolved->population, ancestors_of(state, workspace, *parent)};
  }

  ToolResult model = run_gating_model_tool(qc_parent, call, workspace);
  ToolCallOutcome outcome{call.id, std::move(model.content), model.is_error, std::move(model.actions), false};
  if (outcome.is_error) return outcome;

  // Model gates already pending leave; their children move up to the dropped gate's parent.
  std::set<std::string> keys;
  // withdraw_already_pending looks up the lower-cased gate name among these keys, so `name_key`
  // has to hold that same form.
  for (const PendingProposal& p : state.proposals) keys.insert(p.name_key);
  std::vector<std::pair<std::string, std::optional<std::string>>> dropped;
  std::vector<std::string> dropped_names;
  // Tells an empty list caused by dropping repeats from one the model returned empty; the "Not
  // proposed again" answer is for the first case.
  const bool had_actions = !outcome.actions.empty();
  // withdraw_already_pending returns true for an action to keep, hence the negation. It also fills
  // `dropped` and `dropped_names` as it goes.
  std::erase_if(outcome.actions, [&](const AssistantAction& action) {
    return !withdraw_already_pending(keys, action, dropped, dropped_names);
  });
  std::vector<std::string> quoted_names;
  for (const auto& name : dropped_names) quoted_names.push_back(quoted_text(name));
  for (AssistantAction& action : outcome.actions) {
    auto* create = std::get_if<CreateGateAction>(&action);
    if (!create || !create->definition.parent_gate_name) continue;
    std::optional<std::string>& parent_name = create->definition.parent_gate_name;
    // A dropped parent may itself have a dropped parent. With A under B and B under Live, both
    // dropped, a child of A moves to B, then to Live, and the next round finds no hit. The round
    // limit ends the climb should the dropped names form a cycle; a dropped gate without a parent
    // name leaves the child without one too.
    for (std::size_t round = 0; round <= dropped.size(); ++round) {
      if (!parent_name) break;
      const auto hit = std::ranges::find(dropped, *parent_name,
                                         &std::pair<std::string, std::optional<std::string>>::first);
      if (hit == dropped.end()) break;
      parent_name = hit->second;
      if (!parent_name) break;
    }
  }
  if (had_actions && outcome.actions.empty()) {
    outcome.content = fmt::format(
        "Not proposed again: GX-4's gates ({}) are already pending the analyst's approval from earlier in this "
        "conversation. Do not call apply_model_gates again; continue with anything else the user asked for, or finish "
        "your reply.",
        fmt::join(quoted_names, ", "));
    outcome.repeated_proposal = true;
    return outcome;
  }
  if (!dropped.empty()) {
    outcome.content += fmt::format(
        "\nAlready pending, not proposed again: {} (a step below it is placed under its parent instead; the counts "
        "above include GX-4's own polygon for it).",
        fmt::join(quoted_names, ", "));
  }

  // Placed after the early returns, so a call whose gates were all pending does not append the
  // model's cuts a second time.
  record_model_values(state, workspace.active_file_path.value_or(std::string()));

  struct Recorded {
    std::string requested, id, name;
  };
  std::vector<Recorded> recorded;
  for (AssistantAction& action : outcome.actions) {
    auto* create = std::get_if<CreateGateAction>(&action);
    if (!create) continue;
    // The edits below are made on this JSON copy and reach the action when it is written back at
    // the end of the loop.
    Json definition = to_json(create->definition);
    const std::string requested = proposal_name(definition);
    if (const std::string* parent_name = text_argument(definition, "parent_gate_name")) {
      // Children still name their parent as the model did, so the lookup uses the requested name.
      // If the workspace already has a Live, the new one becomes "Live (2)" and its child, asking
      // for "Live", is tied to the new gate's id and name. This needs parents to come before their
      // children in the list; any other name is sought among pending and existing gates.
      const auto earlier = std::ranges::find(recorded, *parent_name, &Recorded::requested);
      if (earlier != recorded.end()) {
        write_parent_reference(definition, earlier->id, earlier->name);
      } else {
        (void)resolve_parent_reference(state.proposals, definition, workspace.gates);
      }
    }
    // Has to run before the proposal is recorded, so that the pending proposal, the action and the
    // id list in the answer all carry the same id and name.
    assign_gate_id_and_name(state.proposals, definition, workspace.gates);
    const std::string* id = text_argument(definition, "gate_id");
    recorded.push_back({requested, id ? *id : std::string(), proposal_name(definition)});
    proposal_from_call(state.proposals, definition, workspace.gates, channels);
    create->definition = proposed_gate_from_json(definition);
  }
  if (!recorded.empty()) {
    std::vector<std::string> items;
    for (const auto& r : recorded) items.push_back(fmt::format("'{}' = {}", quoted_text(r.name), r.id));
    outcome.content += fmt::format(
        "\nGate ids (a child names its parent by parent_gate_id; create_boolean_gate takes them as operands): {}.",
        fmt::join(items, ", "));
  }
  std::vector<std::string> renamed;
  for (const auto& r : recorded) {
    if (r.name != r.requested)
      renamed.push_back(fmt::format("'{}' is named '{}'", quoted_text(r.requested), quoted_text(r.name)));
  }
  if (!renamed.empty()) {
    outcome.content += fmt::format(
        "\nRenamed because a gate of that name already exists: {}. Refer to them by these names or their ids.",
        fmt::join(renamed, ", "));
  }
  outcome.is_error = false;
  outcome.repeated_proposal = false;
  return outcome;
}

}  // namespace morvantix::ai::pending_proposals
