// A create_boolean_gate call of the model becomes one pending proposal: AND, OR or NOT of existing
// gates and gates proposed earlier in the request, placed under the operands' common parent.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// One shape for both kinds of operand, an existing gate or a pending proposal, so the code after
// the lookup need not tell them apart. The fields are copies, and an empty definition later leaves
// the combined gate without one too.
struct BooleanOperand {
  std::string id;
  std::string name;
  std::optional<std::string> parent;
  std::optional<gating::GateSpec> definition;
};

// The search resumes behind each match, so inserted text is not scanned again. The pattern must
// not be empty: an empty one would match at the same place forever.
std::string replace_all(std::string text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(pattern, start)) != std::string::npos; start = at + pattern.size()) {
    out.append(text, start, at - start);
    out += replacement;
  }
  out.append(text, start);
  return out;
}

}  // namespace

// Checks the operation and operands, looks for a repeat, names the gate, builds its definition,
// then records it. Refusals and the repeat answer return before state.proposals is touched, so a
// failed call leaves the request's state as it was.
ToolCallOutcome create_boolean_gate(RequestProposalState& state, const ToolCall& call,
                                    const WorkspaceContext& workspace) {
  const Json& arguments = call.arguments;
  const std::string* operation_text = text_argument(arguments, "operation");
  const std::string operation = operation_text ? unicode::ascii_to_lower(unicode::trim(*operation_text))
                                               : std::string();
  if (operation != "and" && operation != "or" && operation != "not") {
    return refused_outcome(call, "Nothing was proposed: operation must be \"and\", \"or\" or \"not\".");
  }
  // Elements that are not texts or are blank are dropped before counting, so ["g-1", ""] counts as
  // one operand and is refused for "and" but accepted for "not".
  std::vector<std::string> references;
  if (arguments.is_object()) {
    if (const auto it = arguments.find("operand_gate_ids"); it != arguments.end() && it->is_array()) {
      for (const Json& element : *it) {
        if (!element.is_string()) continue;
        const std::string_view trimmed = unicode::trim(element.get_ref<const std::string&>());
        if (!trimmed.empty()) references.emplace_back(trimmed);
      }
    }
  }
  if (operation != "not" && references.size() < 2) {
    return refused_outcome(call,
                           fmt::format("Nothing was proposed: \"{}\" takes two or more operand_gate_ids.", operation));
  }
  if (operation == "not" && references.size() != 1) {
    return refused_outcome(
        call,
        "Nothing was proposed: \"not\" takes exactly one operand (the population to exclude, inside its parent).");
  }

  std::vector<BooleanOperand> operands;
  for (const std::string& reference : references) {
    // Operands go through the parent resolver by posing as a parent_gate_id, which lets the model
    // give a name as well as an id. Its refusal text speaks of parent_gate_id, a key this call
    // never had, so the key is swapped for operand_gate_ids.
    Json lookup{{"parent_gate_id", reference}};
    if (auto refusal = resolve_parent_reference(state.proposals, lookup, workspace.gates)) {
      return refused_outcome(call, replace_all(std::move(*refusal), "parent_gate_id", "operand_gate_ids"));
    }
    const std::string* canonical = text_argument(lookup, "parent_gate_id");
    const std::string id = canonical ? *canonical : std::string();
    std::optional<BooleanOperand> operand;
    // Existing gates are searched first, then pending proposals. The empty-id test keeps an
    // unresolved reference from matching a gate whose id is empty.
    if (auto gate = std::ranges::find(workspace.gates, id, &GateContextEntry::id);
        !id.empty() && gate != workspace.gates.end()) {
      operand = BooleanOperand{gate->id, gate->name, gate->parent_id, gate->population_gate};
    } else if (auto p = std::ranges::find(state.proposals, id, &PendingProposal::id);
               !id.empty() && p != state.proposals.end()) {
      operand = BooleanOperand{p->id, p->name, p->parent_gate_id, p->definition};
    }
    if (!operand) {
      return refused_outcome(
          call, fmt::format("Nothing was proposed: '{}' is not the id of an existing gate or of one proposed in "
                            "this conversation. Ids are in list_gates and in each create_gate result.",
                            quoted_text(reference)));
    }
    // Compared by resolved id, so naming one gate once by id and once by name is still caught.
    if (std::ranges::any_of(operands, [&](const BooleanOperand& o) { return o.id == operand->id; })) {
      return refused_outcome(
          call, fmt::format("Nothing was proposed: '{}' is named twice as an operand.", quoted_text(operand->name)));
    }
    operands.push_back(std::move(*operand));
  }

  std::vector<std::string> names;
  std::vector<std::string> ids;
  for (const auto& o : operands) {
    names.push_back(o.name);
    ids.push_back(o.id);
  }
  // Operands CD4+ and CD8+ with "and" give the default name "CD4+ AND CD8+"; a single operand CD4+
  // with "not" gives "NOT CD4+".
  const std::string upper = unicode::ascii_to_upper(operation);
  const std::string default_name = operation == "not" ? fmt::format("NOT {}", names.front())
                                                      : fmt::format("{}", fmt::join(names, fmt::format(" {} ", upper)));
  const std::string* given = text_argument(arguments, "name");
  const std::string_view trimmed_name = given ? unicode::trim(*given) : std::string_view();
  const std::string requested = trimmed_name.empty() ? default_name : std::string(trimmed_name);
  // Sorting makes the key independent of operand order: "or" over g-2 and g-1 gives
  // "boolean:or:g-1,g-2" either way. The gate's name is not part of the key, so asking again under
  // another name is still a repeat. The ids list itself keeps the order given, for the arguments
  // and the reply.
  std::vector<std::string> sorted_ids = ids;
  std::ranges::sort(sorted_ids);
  const std::string key = fmt::format("boolean:{}:{}", operation, fmt::join(sorted_ids, ","));
  if (auto earlier = std::ranges::find(state.proposals, key, &PendingProposal::signature);
      earlier != state.proposals.end()) {
    // A repeat is answered without an error and without an action; the last value marks it as
    // repeated_proposal.
    return {call.id,
            fmt::format("Not proposed again: '{}' [{}] already combines these gates this way and is pending the "
                        "analyst's approval.",
                        quoted_text(earlier->name), quoted_text(earlier->id)),
            false,
            {},
            true};
  }

  // A top-level operand adds an empty entry, so it counts as a parent of its own. Operands under
  // g-1 and at the top level give two entries and no common parent; operands that are all at the
  // top level give one empty entry, which also leaves common unset.
  std::set<std::optional<std::string>> parents;
  for (const auto& o : operands) parents.insert(o.parent);
  std::optional<std::string> common;
  if (parents.size() == 1 && *parents.begin()) common = *parents.begin();

  Json a{{"name", requested},
         {"gate_type", "boolean"},
         {"operation", operation},
         {"operand_gate_ids", ids},
         {"operand_names", names}};
  // Must run before the copy below, so that the action's arguments and the recorded ones carry the
  // same gate_id and final name.
  assign_gate_id_and_name(state.proposals, a, workspace.gates);
  const std::string display = a.value("name", std::string("Unnamed Gate"));
  const std::string proposal_id = a.value("gate_id", std::string());

  // p is a plus the parent keys; the record and the placement sentence read p, the action is built
  // from a.
  Json p = a;
  std::optional<gating::GateSpec> parent_definition;
  if (common) {
    p["parent_gate_id"] = *common;
    if (auto gate = std::ranges::find(workspace.gates, *common, &GateContextEntry::id); gate != workspace.gates.end()) {
      p["parent_gate_name"] = gate->name;
      parent_definition = gate->population_gate;
    } else if (auto q = std::ranges::find(state.proposals, *common, &PendingProposal::id); q != state.proposals.end()) {
      p["parent_gate_name"] = q->name;
      parent_definition = q->definition;
    }
  }
  std::optional<gating::GateSpec> definition;
  // One operand without a definition leaves the whole gate without one, as a partial combination
  // would describe a different population.
  if (std::ranges::all_of(operands, [](const BooleanOperand& o) { return o.definition.has_value(); })) {
    gating::BooleanSpec own{operation == "and"  ? gating::BooleanOp::And
                            : operation == "or" ? gating::BooleanOp::Or
                                                : gating::BooleanOp::Not,
                            {}};
    for (const auto& o : operands) own.operands.push_back(*o.definition);
    definition = gating::GateSpec(std::move(own));
    // The result is limited to the parent's events. For "not" under a parent this reads parent AND
    // NOT operand, the parent's events outside the operand; without a parent NOT covers every
    // event.
    if (parent_definition) {
      definition = gating::GateSpec(
          gating::BooleanSpec{gating::BooleanOp::And, {*parent_definition, std::move(*definition)}});
    }
  }

  const auto dataset = load_turn_dataset(workspace);
  // The span borrows from dataset, which therefore has to stay alive until proposal_from_call
  // returns.
  std::optional<std::span<const gate_validation::PanelChannel>> channels;
  if (dataset) channels = std::span<const gate_validation::PanelChannel>(dataset->channels);
  proposal_from_call(state.proposals, p, workspace.gates, channels);
  // proposal_from_call has just appended this record, so back() is the new gate. Its signature is
  // replaced by the key because the repeat search above compares against that key; with the
  // general signature a second identical call would pass. The axis indices are cleared since a
  // combination of gates has no channels of its own.
  PendingProposal& recorded = state.proposals.back();
  recorded.signature = key;
  recorded.axis_indices.clear();
  recorded.definition = std::move(definition);

  std::vector<std::string> quoted;
  for (const auto& name : names) quoted.push_back(fmt::format("'{}'", quoted_text(name)));
  const std::string* parent_name = text_argument(p, "parent_gate_name");
  const std::string placement = parent_name
                                    ? fmt::format(", placed under the operands' parent '{}'", quoted_text(*parent_name))
                                : operation == "not"
                                    ? std::string(", at the top level (NOT is taken against all events)")
                                    : std::string(", at the top level");
  std::string content = fmt::format(
      "Boolean gate '{}' ({} of {}) proposed with id {}{}. It is PENDING the analyst's approval, so list_gates will not "
      "show it yet. A child may use parent_gate_id '{}'. Do not propose it again.",
      quoted_text(display), upper, fmt::join(quoted, ", "), proposal_id, placement, proposal_id);
  // Present only when the wanted name was taken and a numbered one was assigned, so the model
  // learns which name to use from here on.
  if (const std::string* asked = text_argument(a, "requested_name")) {
    content += fmt::format(" A gate named '{}' already exists, so this one is named '{}'.", quoted_text(*asked),
                           quoted_text(display));
  }
  ToolCallOutcome outcome{call.id, std::move(content), false, {}, false};
  outcome.actions.emplace_back(CreateGateAction{proposed_gate_from_json(a)});
  return outcome;
}

}  // namespace morvantix::ai::pending_proposals
