// Whether a create_gate call repeats a gate that is already pending from earlier in the request
// or already stands in the hierarchy under the same parent, and the answer that sends the model on.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

// Equality is exact: a set that merely contains the other does not match. Two empty sets are
// equal, so a caller has to rule out empty populations before asking.
bool same_marker_population(const gate_validation::ClaimSet& a, const gate_validation::ClaimSet& b) { return a == b; }

namespace {

// The facts about the requested gate, worked out once by find_duplicate so that its passes over
// proposals and gates compare like with like.
struct NewGate {
  std::string name;
  std::string key;
  std::string signature;
  std::vector<std::uint64_t> axes;
  gate_validation::Lineage lineage;
  // Claims of the gate's own name merged with those of its ancestors' names; the sibling check in
  // the hierarchy uses the own name's claims alone.
  gate_validation::ClaimSet population;
  // Name of the first lineage step, unset when the lineage is empty; same_parent reads unset as
  // the root.
  std::optional<std::string> parent_name;
  std::optional<proposers::QcKind> kind;
};

// Keeps x before y and skips an index that cannot be read, so a call with only x = 3 gives {3}.
// Order counts in later comparisons: {3, 5} and {5, 3} are different axes.
std::vector<std::uint64_t> whole_axes(const Json& arguments) {
  std::vector<std::uint64_t> axes;
  for (const char* key : {"x_parameter_index", "y_parameter_index"}) {
    if (auto v = index_argument(arguments, key)) axes.push_back(*v);
  }
  return axes;
}

// Without panel channels there is no kind, which switches off the quality-control comparisons.
std::optional<proposers::QcKind> kind_of(std::string_view name, std::span<const std::uint64_t> axes,
                                         std::optional<std::span<const gate_validation::PanelChannel>> channels) {
  if (!channels) return std::nullopt;
  return proposers::qc_gate_kind(name, axes, *channels);
}

// Parents are compared by exact name, not by id, because a pending parent is known here through
// its lineage. A proposal at the root matches only a gate without a parent name.
bool same_parent(const PendingProposal& p, const NewGate& g) {
  if (p.lineage.empty()) return !g.parent_name;
  return g.parent_name && *g.parent_name == p.lineage.front().name;
}

// Lists all pending names, not just the one that was hit, so the model sees what it must not
// propose again.
std::string pending_answer(std::string_view reason, const PendingProposal& hit,
                           std::span<const PendingProposal> proposals) {
  std::vector<std::string> names;
  for (const PendingProposal& p : proposals) names.push_back(fmt::format("'{}'", quoted_text(p.name)));
  return fmt::format(
      "Not proposed again: {} is already pending the analyst's approval as '{}' from earlier in this conversation. "
      "Pending gates are not in the hierarchy yet, so list_gates and evaluate_gate cannot show them — that is "
      "expected, not a failure. Pending now: {}. If you meant a different population, give it its own accurate name; "
      "otherwise move on to the next distinct gate the user asked for, or finish your reply.",
      reason, quoted_text(hit.name), fmt::join(names, ", "));
}

std::string hierarchy_answer(std::string_view reason, const GateContextEntry& gate) {
  return fmt::format(
      "Not proposed again: {} is already in the hierarchy as '{}' (gate id {}). Use it as the parent of the next gate "
      "(parent_gate_id \"{}\"), or move on to the next distinct gate the user asked for, or finish your reply. If the "
      "user wants it redone, they can say so and a replacement will be proposed.",
      reason, quoted_text(gate.name), quoted_text(gate.id), quoted_text(gate.id));
}

// The existing gate the new one goes under; none at the root. False when the parent is pending,
// ambiguous or unknown (the hierarchy cannot then hold a repeat).
bool hierarchy_parent(const Json& arguments, std::span<const PendingProposal> proposals,
                      std::span<const GateContextEntry> gates, const GateContextEntry*& parent) {
  parent = nullptr;
  const auto reference = gate_validation::read_parent_reference(arguments);
  // True with a null parent means the root, which callers must keep apart from false.
  if (!reference.id && !reference.name) return true;
  if (reference.id) {
    if (auto g = std::ranges::find(gates, *reference.id, &GateContextEntry::id); g != gates.end()) {
      parent = &*g;
      return true;
    }
    if (std::ranges::any_of(proposals, [&](const PendingProposal& p) { return p.id == *reference.id; })) return false;
  }
  // An id that matches neither a gate nor a proposal is not rejected yet: the name is tried if
  // given, otherwise the id text itself is read as a name.
  const std::string& text = reference.name ? *reference.name : *reference.id;
  if (std::ranges::any_of(proposals, [&](const PendingProposal& p) { return p.name == text; })) return false;
  // Rejects both an unknown name (count 0) and an ambiguous one (count 2 or more), so the find
  // below has exactly one gate to return.
  if (std::ranges::count(gates, text, &GateContextEntry::name) != 1) return false;
  parent = &*std::ranges::find(gates, text, &GateContextEntry::name);
  return true;
}

}  // namespace

// Returns the first repeat found, or nothing if the gate is new. Pending proposals are searched
// before the hierarchy, and each pending check runs over all proposals before the next begins. If
// proposal A has the same signature and a later B the same name, the answer therefore names B.
std::optional<DuplicateAnswer> find_duplicate(const ToolCall& call, std::span<const PendingProposal> proposals,
                                              std::span<const GateContextEntry> gates,
                                              std::optional<std::span<const gate_validation::PanelChannel>> channels) {
  if (call.name != "create_gate") return std::nullopt;
  const Json& arguments = call.arguments;
  NewGate g;
  g.name = proposal_name(arguments);
  g.key = unicode::to_lower(g.name);
  g.signature = argument_signature(arguments);
  g.axes = whole_axes(arguments);
  if (auto lineage = proposal_parent_lineage(proposals, arguments, gates); lineage.lineage) {
    g.lineage = std::move(*lineage.lineage);
  }
  g.population = name_claim_set(g.name);
  for (const auto& step : g.lineage) g.population.merge(name_claim_set(step.name));
  if (!g.lineage.empty()) g.parent_name = g.lineage.front().name;
  g.kind = kind_of(g.name, g.axes, channels);

  for (const PendingProposal& p : proposals) {
    // Either stored key is enough, whatever the coordinates; the signature only chooses the
    // wording of the reason.
    if (same_parent(p, g) && (p.name_key == g.key || p.requested_key == g.key)) {
      const std::string_view reason = p.signature == g.signature ? "the identical gate" : "a gate with this name";
      return DuplicateAnswer{pending_answer(reason, p, proposals), p.name};
    }
  }
  for (const PendingProposal& p : proposals) {
    // Catches the same gate proposed again under a new name.
    if (same_parent(p, g) && p.signature == g.signature) {
      return DuplicateAnswer{pending_answer("the same gate (same channels, coordinates and parent)", p, proposals),
                             p.name};
    }
  }
  // Without this guard, two gates whose names carry no claims would count as the same population.
  if (!g.population.empty()) {
    for (const PendingProposal& p : proposals) {
      if (same_parent(p, g) && same_marker_population(p.marker_population, g.population)) {
        return DuplicateAnswer{pending_answer("the same marker population", p, proposals), p.name};
      }
    }
  }
  constexpr std::string_view kSameQc = "the same quality-control gate (same kind, same channels)";
  if (g.kind && !g.axes.empty() && channels) {
    for (const PendingProposal& p : proposals) {
      // Coordinates are not compared: the same kind on the same axes in the same order is already
      // a repeat. Since g.kind is set here, a proposal without a kind cannot match.
      if (p.axis_indices != g.axes || kind_of(p.name, p.axis_indices, channels) != g.kind) continue;
      // A quality-control gate is also a repeat beneath its own pending counterpart, where the
      // parents differ and same_parent alone would miss it.
      const bool ancestor = std::ranges::any_of(g.lineage, [&](const auto& step) { return step.name == p.name; });
      if (same_parent(p, g) || ancestor) return DuplicateAnswer{pending_answer(kSameQc, p, proposals), p.name};
    }
  }

  const GateContextEntry* parent = nullptr;
  if (!hierarchy_parent(arguments, proposals, gates, parent)) return std::nullopt;
  // Siblings share their ancestors, so own names are enough here. Using g.population would set
  // merged ancestor claims against a bare gate name.
  const gate_validation::ClaimSet own_population = name_claim_set(g.name);
  const auto same_qc = [&](const GateContextEntry& gate) {
    if (!g.kind || g.axes.empty() || !channels) return false;
    // A gate without recorded axes becomes an empty list, which cannot equal g.axes because that
    // was checked to be non-empty.
    const std::vector<std::uint64_t> axes = gate.axis_indices.value_or(std::vector<std::uint64_t>{});
    return axes == g.axes && kind_of(gate.name, axes, channels) == g.kind;
  };
  for (const GateContextEntry& gate : gates) {
    // A missing and an empty parent_id both mean the root.
    const bool sibling = parent ? (gate.parent_id && !gate.parent_id->empty() && *gate.parent_id == parent->id)
                                : (!gate.parent_id || gate.parent_id->empty());
    if (!sibling) continue;
    if (unicode::to_lower(unicode::trim(gate.name)) == g.key) {
      return DuplicateAnswer{hierarchy_answer("a gate with this name under the same parent", gate), gate.name};
    }
    if (!own_population.empty() && own_population == name_claim_set(gate.name)) {
      return DuplicateAnswer{hierarchy_answer("the same marker population under the same parent", gate), gate.name};
    }
    if (same_qc(gate)) return DuplicateAnswer{hierarchy_answer(kSameQc, gate), gate.name};
  }
  // Ids already seen end the walk if parent links form a loop: with A under B and B under A, it
  // visits A, then B, and stops at the second A.
  std::set<std::string> visited;
  // Starts at the parent itself and climbs; at the root it does not run. Only the quality-control
  // check applies to ancestors, so sharing a name with one is no repeat.
  for (const GateContextEntry* above = parent; above && visited.insert(above->id).second;) {
    if (same_qc(*above)) {
      return DuplicateAnswer{
          hierarchy_answer("the same quality-control gate (same kind, same channels), already above it,", *above),
          above->name};
    }
    if (!above->parent_id) break;
    const auto next = std::ranges::find(gates, *above->parent_id, &GateContextEntry::id);
    // A parent id that matches no gate, including an empty one when no gate has an empty id, ends
    // the climb.
    above = next == gates.end() ? nullptr : &*next;
  }
  return std::nullopt;
}

}  // namespace morvantix::ai::pending_proposals
