// The reply's actions before they are sent: marker gates the model left at the top level go under
// the request's deepest quality-control proposal (unless a tool measured them where they stand),
// and every gate comes after the gates it names as parent or operand.

#include <algorithm>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// The texts of a list: the field's, or those of a list that also held other values (which the
// record keeps in `others` as it came).
void append_texts(const ProposedGate& definition, std::optional<std::vector<std::string>> ProposedGate::*field,
                  const char* key, std::vector<std::string>& out) {
  if (const auto& texts = definition.*field) {
    out.insert(out.end(), texts->begin(), texts->end());
    return;
  }
  if (!definition.others.is_object()) return;
  const auto it = definition.others.find(key);
  if (it == definition.others.end() || !it->is_array()) return;
  for (const auto& element : *it) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
}

bool made_from_measurement(const RequestProposalState& state, const ProposedGate& definition) {
  if (!definition.gate_id) return false;
  return std::ranges::any_of(state.aliases, [&](const auto& alias) { return alias.second == *definition.gate_id; });
}

std::vector<MovedGate> place_marker_gates(const RequestProposalState& state, std::vector<AssistantAction>& actions) {
  std::vector<MovedGate> moved;
  if (state.root_requested) return moved;
  const PendingProposal* qc = nullptr;
  for (const PendingProposal& p : state.proposals) {
    if (p.role == proposers::GateRole::QualityControl && (!qc || p.lineage.size() >= qc->lineage.size())) qc = &p;
  }
  if (!qc) return moved;
  const auto first_named = std::ranges::find(state.proposals, qc->name, &PendingProposal::name);
  std::vector<std::string> ancestors;
  for (const auto& step : first_named->lineage) ancestors.push_back(step.name);
  for (AssistantAction& action : actions) {
    auto* create = std::get_if<CreateGateAction>(&action);
    if (!create) continue;
    ProposedGate& definition = create->definition;
    const std::string name = proposed_gate_name(definition);
    const bool marker = std::ranges::any_of(state.proposals, [&](const PendingProposal& p) {
      return p.name == name && p.role == proposers::GateRole::Marker;
    });
    if (!marker) continue;
    const auto reference = gate_validation::read_parent_reference(to_json(definition));
    if (reference.id || reference.name) continue;
    if (names_whole_population(name)) continue;
    if (std::ranges::find(ancestors, name) != ancestors.end() || name == qc->name) continue;
    if (!definition.is_object()) continue;
    // A gate made from a proposer's measurement holds the cut measured in its own population: moved
    // under another one, it would keep a cut that population was never measured for.
    if (made_from_measurement(state, definition)) continue;
    definition.parent_gate_name = qc->name;
    definition.parent_gate_id = first_named->id;
    moved.push_back({name, qc->name});
  }
  return moved;
}

// A replacement reuses the replaced proposal's gate id: only the latest action with an id stays.
void drop_replaced_actions(std::vector<AssistantAction>& actions) {
  std::vector<std::string> later_ids;
  for (std::size_t i = actions.size(); i-- > 0;) {
    const auto* create = std::get_if<CreateGateAction>(&actions[i]);
    const std::string* id = create && create->definition.gate_id ? &*create->definition.gate_id : nullptr;
    if (!id) continue;
    if (std::ranges::find(later_ids, *id) != later_ids.end()) {
      actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      later_ids.push_back(*id);
    }
  }
}

}  // namespace

std::vector<MovedGate> finalize_reply_actions(const RequestProposalState& state,
                                              std::vector<AssistantAction>& actions) {
  drop_replaced_actions(actions);
  std::vector<MovedGate> moved = place_marker_gates(state, actions);
  struct Entry {
    AssistantAction action;
    std::vector<std::string> references;
    std::vector<std::string> identifiers;
    bool gate = false;
  };
  std::vector<Entry> remaining;
  for (auto& action : actions) {
    Entry entry{std::move(action), {}, {}, false};
    if (const auto* create = std::get_if<CreateGateAction>(&entry.action)) {
      entry.gate = true;
      const ProposedGate& d = create->definition;
      std::string parent = d.parent_gate_id     ? *d.parent_gate_id
                           : d.parent_gate_name ? std::string(unicode::trim(*d.parent_gate_name))
                                                : std::string();
      if (!parent.empty()) entry.references.push_back(std::move(parent));
      append_texts(d, &ProposedGate::operand_gate_ids, "operand_gate_ids", entry.references);
      entry.identifiers.push_back(proposed_gate_name(d));
      if (d.gate_id) entry.identifiers.push_back(*d.gate_id);
      append_texts(d, &ProposedGate::gate_ids, "gate_ids", entry.identifiers);
      append_texts(d, &ProposedGate::names, "names", entry.identifiers);
    }
    remaining.push_back(std::move(entry));
  }
  actions.clear();
  while (!remaining.empty()) {
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      bool waits = false;
      for (const auto& reference : remaining[i].references) {
        for (std::size_t k = 0; k < remaining.size() && !waits; ++k) {
          if (k == i || !remaining[k].gate) continue;
          waits = std::ranges::find(remaining[k].identifiers, reference) != remaining[k].identifiers.end();
        }
      }
      if (!waits) {
        chosen = i;
        break;
      }
    }
    actions.push_back(std::move(remaining[chosen].action));
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  return moved;
}

}  // namespace morvantix::ai::pending_proposals
