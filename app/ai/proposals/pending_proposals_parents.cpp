// Parent references of proposed gates: the canonical parent (a gate made from a measured proposal
// answers to that proposal's id), the refusal of a name several gates answer to, the population a
// proposal is measured in, the quality-control gate a marker gate belongs under, unique names, the
// gating model's boundaries as measured values, and the filter of model gates already pending.

#include <fmt/format.h>

#include <algorithm>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// A missing field gives nullopt; one that holds just blanks gives an empty string, which callers
// still treat as given.
std::optional<std::string> trimmed_text(const Json& arguments, const char* key) {
  const std::string* text = text_argument(arguments, key);
  if (!text) return std::nullopt;
  return std::string(unicode::trim(*text));
}

// The pending gate an alias (a measured proposal's id) stands for.
const PendingProposal* aliased_gate(const RequestProposalState& state, std::string_view alias) {
  // The newest alias is looked at first and the first match decides. If its gate is no longer
  // pending the answer is null, and older aliases of the same id are not tried.
  for (auto it = state.aliases.rbegin(); it != state.aliases.rend(); ++it) {
    if (!same_id_ignoring_case(it->first, alias)) continue;
    const auto found = std::ranges::find(state.proposals, it->second, &PendingProposal::id);
    return found == state.proposals.end() ? nullptr : &*found;
  }
  return nullptr;
}

}  // namespace

// Works on a copy, so the caller's arguments stay as they were; without a matching alias the copy
// comes back unchanged. Both fields are searched, the id first, because an alias id may also have
// been given as the parent's name.
Json canonical_parent_reference(const RequestProposalState& state, const Json& arguments) {
  Json copy = arguments;
  if (!copy.is_object() || state.aliases.empty()) return copy;
  for (const char* key : {"parent_gate_id", "parent_gate_name"}) {
    const auto text = trimmed_text(copy, key);
    if (!text) continue;
    if (const PendingProposal* gate = aliased_gate(state, *text)) {
      write_parent_reference(copy, gate->id, gate->name);
      return copy;
    }
  }
  return copy;
}

// Sets both fields together so that id and name cannot point at different gates. Anything but an
// object is left alone.
void write_parent_reference(Json& arguments, std::string_view id, std::string_view name) {
  if (!arguments.is_object()) return;
  arguments["parent_gate_id"] = std::string(id);
  arguments["parent_gate_name"] = std::string(name);
}

// A returned text is a refusal to pass on. No text means there is nothing to refuse, which covers
// a resolved parent, no parent at all and a name nobody answers to; in the last two cases
// `arguments` stays unchanged.
std::optional<std::string> resolve_parent_reference(std::span<const PendingProposal> proposals, Json& arguments,
                                                    std::span<const GateContextEntry> gates) {
  const auto reference = gate_validation::read_parent_reference(arguments);
  if (!reference.id && !reference.name) return std::nullopt;
  // An id that matches settles the matter, even if the name given beside it says something else:
  // the name is overwritten with that of the gate found. Existing gates are searched before
  // pending ones.
  if (reference.id) {
    if (auto gate = std::ranges::find(gates, *reference.id, &GateContextEntry::id); gate != gates.end()) {
      write_parent_reference(arguments, gate->id, gate->name);
      return std::nullopt;
    }
    if (auto p = std::ranges::find(proposals, *reference.id, &PendingProposal::id); p != proposals.end()) {
      write_parent_reference(arguments, p->id, p->name);
      return std::nullopt;
    }
  }
  // An id that matched nothing is tried as a name, since a caller may have put a name in the id
  // field.
  const std::string name = reference.name ? *reference.name : *reference.id;
  struct Candidate {
    std::string id, name, description;
  };
  std::vector<Candidate> candidates;
  for (const PendingProposal& p : proposals) {
    // A renamed proposal also answers to the name it was asked for. With an existing "Live" and a
    // pending "Live (2)" requested as "Live", the reference "Live" has two candidates and is
    // refused.
    if (p.name != name && !(p.requested_name && *p.requested_name == name)) continue;
    candidates.push_back({p.id, p.name,
                          p.requested_name ? fmt::format("proposed in this conversation, asked for as '{}'",
                                                         quoted_text(*p.requested_name))
                                           : std::string("proposed in this conversation")});
  }
  for (const GateContextEntry& gate : gates) {
    if (gate.name != name) continue;
    // Existing gates of the same name are described by the gate above them, so that the reader of
    // the refusal can tell them apart.
    const GateContextEntry* parent = nullptr;
    if (gate.parent_id) {
      if (auto it = std::ranges::find(gates, *gate.parent_id, &GateContextEntry::id); it != gates.end()) parent = &*it;
    }
    candidates.push_back({gate.id, gate.name,
                          parent ? fmt::format("existing, under '{}'", quoted_text(parent->name))
                                 : std::string("existing, under the top level")});
  }
  // Left to the caller: parent_population_label reports such a name as an UnresolvedParent.
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) {
    write_parent_reference(arguments, candidates.front().id, candidates.front().name);
    return std::nullopt;
  }
  std::vector<std::string> items;
  for (const Candidate& c : candidates) {
    items.push_back(fmt::format("'{}' [{}] ({})", quoted_text(c.name), quoted_text(c.id), c.description));
  }
  return fmt::format(
      "Nothing was done: the parent '{}' is ambiguous — {} gates answer to that name: {}. Pass the intended parent's "
      "id as parent_gate_id (ids are in list_gates and in every create_gate result).",
      quoted_text(name), candidates.size(), fmt::join(items, "; "));
}

// Finds the population a proposal is measured in, changing nothing. Unlike
// resolve_parent_reference it does not refuse a name shared by several pending gates but takes the
// latest, and it does not look at requested names.
ParentPopulation parent_population_label(std::span<const PendingProposal> proposals, const Json& arguments,
                                         std::span<const GateContextEntry> gates) {
  const auto reference = gate_validation::read_parent_reference(arguments);
  if (!reference.id && !reference.name)
    return ResolvedParent{std::nullopt, std::nullopt, std::nullopt, "the whole file"};
  // A pending gate does not exist in the workspace yet, so its proposed definition stands in as
  // the population.
  const auto pending = [](const PendingProposal& p) {
    return ResolvedParent{
        p.name, std::nullopt, p.definition,
        fmt::format("'{}' (pending approval; measured on its proposed geometry)", quoted_text(p.name))};
  };
  if (reference.id) {
    if (auto gate = std::ranges::find(gates, *reference.id, &GateContextEntry::id); gate != gates.end()) {
      // A gate found by id is handed on by id, one found by name further down by name; the other
      // field stays empty.
      return ResolvedParent{std::nullopt, gate->id, gate->population_gate,
                            fmt::format("existing gate '{}'", quoted_text(gate->name))};
    }
    if (auto p = std::ranges::find(proposals, *reference.id, &PendingProposal::id); p != proposals.end()) {
      return pending(*p);
    }
  }
  const std::string& text = reference.name ? *reference.name : *reference.id;
  // Pending gates come before existing ones of the same name, the newest first.
  for (auto it = proposals.rbegin(); it != proposals.rend(); ++it) {
    if (it->name == text) return pending(*it);
  }
  // A name several existing gates share stays unresolved instead of being settled by their order
  // in the list.
  if (std::ranges::count(gates, text, &GateContextEntry::name) == 1) {
    const auto& gate = *std::ranges::find(gates, text, &GateContextEntry::name);
    return ResolvedParent{gate.name, std::nullopt, gate.population_gate,
                          fmt::format("existing gate '{}'", quoted_text(gate.name))};
  }
  return UnresolvedParent{text};
}

// Picks the default parent for new gates. Any pending quality-control proposal wins over all
// existing gates, however deep those are.
std::optional<std::string> deepest_qc_parent(std::span<const PendingProposal> proposals,
                                             std::span<const gate_validation::PanelChannel> channels,
                                             std::span<const GateContextEntry> gates) {
  const PendingProposal* best = nullptr;
  for (const PendingProposal& p : proposals) {
    if (p.role != proposers::GateRole::QualityControl) continue;
    // `>=` gives a tie to the later proposal; place_marker_gates uses the same rule, so both
    // settle on the same gate.
    if (!best || p.lineage.size() >= best->lineage.size()) best = &p;
  }
  if (best) return best->name;
  const GateContextEntry* deepest = nullptr;
  std::size_t depth = 0;
  std::uint64_t count = 0;
  for (const GateContextEntry& gate : gates) {
    // The result is a bare name, and parent_population_label accepts an existing gate's name just
    // when it is unique, so gates with shared names are passed over.
    if (std::ranges::count(gates, gate.name, &GateContextEntry::name) != 1) continue;
    if (proposers::gate_is_quality_control(gate, channels) != proposers::GateRole::QualityControl) continue;
    const std::size_t d = gate_validation::gate_lineage(gate, gates).size();
    const std::uint64_t n = gate.event_count.value_or(0);
    // Depth decides first, then the event count, then the later position. A gate at depth 3 with
    // 500 events beats one at depth 2 with 90000. A missing count is taken as 0.
    if (!deepest || d > depth || (d == depth && n >= count)) {
      deepest = &gate;
      depth = d;
      count = n;
    }
  }
  if (deepest) return deepest->name;
  return std::nullopt;
}

// True for names that stand for a broad starting population, which place_marker_gates leaves where
// they are. The words match anywhere in the name, so "Leukocytes" and "Time gate" both count.
bool names_whole_population(std::string_view name) {
  const std::string lower = unicode::to_lower(name);
  for (const std::string_view word : {"bead", "leukocyte", "all events", "time", "cd45+"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  // Catches names whose parsed claims include a positive CD45 even though the text "cd45+" does
  // not occur in them.
  return name_claim_set(name).contains({"CD45", gate_validation::ExpressionLevel::Positive});
}

// Blocks while the file loads. No active file and a failed load give the same empty result, so
// callers cannot tell them apart.
std::optional<TurnDataset> load_turn_dataset(const WorkspaceContext& workspace) {
  if (!workspace.active_file_path) return std::nullopt;
  auto info = load_dataset_blocking(*workspace.active_file_path);
  if (!info) return std::nullopt;
  return TurnDataset{*workspace.active_file_path, channel_marker_labels(info->parameters, workspace)};
}

// Gives every proposal a fresh gate id, replacing one already present, and a name no existing or
// pending gate has.
void assign_gate_id_and_name(std::span<const PendingProposal> proposals, Json& arguments,
                             std::span<const GateContextEntry> gates) {
  const std::string requested = proposal_name(arguments);
  const auto in_use = [&](std::string_view candidate) {
    return std::ranges::any_of(gates, [&](const GateContextEntry& g) { return g.name == candidate; }) ||
           std::ranges::any_of(proposals, [&](const PendingProposal& p) { return p.name == candidate; });
  };
  std::string final_name = requested;
  // Counts up until a name is free: with "Live" and "Live (2)" taken, the result is "Live (3)".
  // The comparison is exact, so "live" is free beside "Live".
  for (std::uint64_t counter = 2; in_use(final_name); ++counter)
    final_name = fmt::format("{} ({})", requested, counter);
  if (!arguments.is_object()) return;
  arguments["gate_id"] = new_gate_id();
  if (final_name == requested) {
    // Removes a value left in the arguments, because its presence marks a proposal as renamed and
    // makes it answer to a second name in resolve_parent_reference.
    arguments.erase("requested_name");
  } else {
    arguments["requested_name"] = requested;
  }
  arguments["name"] = final_name;
}

// Reads the cached prediction for the file and does not run the model. Without one, or when the
// verdict is "abstain", nothing is recorded.
void record_model_values(RequestProposalState& state, std::string_view path) {
  const auto prediction = cached_model_prediction(path);
  if (!prediction || prediction->verdict == "abstain") return;
  for (const auto& chain : prediction->chain_proposals) {
    for (const auto& step : chain.steps) {
      // A step needs both a threshold and a channel index, as the value is filed under that
      // channel.
      if (step.threshold && step.x_param_index) {
        state.measured_values[*step.x_param_index].push_back({*step.threshold, MeasuredKind::GatingModel});
      }
    }
  }
  for (const auto& gate : prediction->suggested_gates) {
    if (!gate.usable) continue;
    // Each vertex adds one value to each of the gate's two channels, so a polygon of five corners
    // adds five to both.
    for (const auto& [x, y] : gate.vertices) {
      state.measured_values[gate.x_param_index].push_back({x, MeasuredKind::GatingModel});
      state.measured_values[gate.y_param_index].push_back({y, MeasuredKind::GatingModel});
    }
  }
}

// Reduces an id or a name to one id, so that references written differently can be compared. Ids
// go before names, and pending names before existing ones, newest first; a name shared by several
// existing gates has no identity unless a pending gate bears it.
std::optional<std::string> parent_identity(std::string_view reference, std::span<const PendingProposal> proposals,
                                           std::span<const GateContextEntry> gates) {
  if (auto g = std::ranges::find(gates, reference, &GateContextEntry::id); g != gates.end()) return g->id;
  if (auto p = std::ranges::find(proposals, reference, &PendingProposal::id); p != proposals.end()) return p->id;
  for (auto p = proposals.rbegin(); p != proposals.rend(); ++p) {
    if (p->name == reference) return p->id;
  }
  if (std::ranges::count(gates, reference, &GateContextEntry::name) == 1) {
    return std::ranges::find(gates, reference, &GateContextEntry::name)->id;
  }
  return std::nullopt;
}

// Looks up ids alone. A reference that matches none is shown as written, which is already the
// right text when it is a name.
std::string parent_display_name(std::string_view reference, std::span<const PendingProposal> proposals,
                                std::span<const GateContextEntry> gates) {
  if (auto g = std::ranges::find(gates, reference, &GateContextEntry::id); g != gates.end())
    return quoted_text(g->name);
  if (auto p = std::ranges::find(proposals, reference, &PendingProposal::id); p != proposals.end()) {
    return quoted_text(p->name);
  }
  return quoted_text(reference);
}

bool same_parent_reference(std::string_view a, std::string_view b, std::span<const PendingProposal> proposals,
                           std::span<const GateContextEntry> gates) {
  // Checked before any lookup, so two equal texts count as the same parent even if no gate answers
  // to them.
  if (same_id_ignoring_case(a, b)) return true;
  const auto first = parent_identity(a, proposals, gates), second = parent_identity(b, proposals, gates);
  // Both must resolve: two different unknown references would otherwise compare equal as two empty
  // results. A gate's id and its unique name meet here.
  return first && second && *first == *second;
}

// Returns true when the action stays, which includes every action that is not a gate creation.
bool withdraw_already_pending(const std::set<std::string>& pending_keys, const AssistantAction& action,
                              std::vector<std::pair<std::string, std::optional<std::string>>>& dropped,
                              std::vector<std::string>& dropped_names) {
  const auto* create = std::get_if<CreateGateAction>(&action);
  if (!create) return true;
  const std::string name = proposed_gate_name(create->definition);
  if (!pending_keys.contains(unicode::to_lower(name))) return true;
  // The parent's name is kept beside the dropped gate's so that apply_model_gates can move the
  // children up to it.
  dropped.emplace_back(name, create->definition.parent_gate_name);
  dropped_names.push_back(name);
  return false;
}

}  // namespace morvantix::ai::pending_proposals
