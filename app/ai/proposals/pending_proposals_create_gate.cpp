// A create_gate call of the model becomes a pending proposal: it adopts a proposer tool's
// measurement when it names one (or gives no coordinates), checks that the measurement was made in
// the gate's parent, places a marker gate under the CD3+ or the deepest quality-control gate,
// refuses a repeat (or proposes a replacement when the analyst asked for one), names the gate, has
// the tool executor validate it, refuses unbacked hand-typed boundaries, and records it.

#include <fmt/format.h>

#include <algorithm>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

namespace {

// Treats a missing key, a value that is not a text and a blank text alike as none; anything else
// comes back trimmed, as a copy.
std::optional<std::string> nonblank(const Json& arguments, const char* key) {
  const std::string* text = text_argument(arguments, key);
  if (!text) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The measured proposal a call without coordinates stands for.
const proposers::MeasuredProposal* chosen_for_name(const RequestProposalState& state, const std::string& name) {
  // Three passes run from strict to loose, each from the newest measurement back: the same name,
  // then a singlet measurement, then a threshold for the same marker population. The returned
  // pointer refers into state.measured_proposals and holds only while that vector is unchanged.
  const std::string key = unicode::to_lower(name);
  const auto& records = state.measured_proposals;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const std::string* n = text_argument(it->gate, "name");
    if (n && unicode::to_lower(unicode::trim(*n)) == key) return &*it;
  }
  // A name such as "Singlets FSC" need not equal the measured name; containing "singlet" is enough
  // to take the latest singlet measurement.
  if (key.find("singlet") != std::string::npos) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->tool == "propose_singlet_gate") return &*it;
    }
  }
  const auto claims = name_claim_set(name);
  // Only a name with exactly one marker claim qualifies: a single threshold cannot stand for a
  // population defined by two markers, such as CD4+CD8+.
  if (claims.size() == 1) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->tool != "find_threshold") continue;
      const std::string* n = text_argument(it->gate, "name");
      if (n && same_marker_population(name_claim_set(unicode::to_lower(unicode::trim(*n))), claims)) return &*it;
    }
  }
  return nullptr;
}

// Lists the ids and names that do exist, so the model can correct its call at once; with none
// measured yet it names the tools that produce them.
std::string unknown_proposal_text(const RequestProposalState& state, std::string_view id) {
  if (state.measured_proposals.empty()) {
    return fmt::format(
        "The gate was NOT created: '{}' is not a proposal from this conversation. No proposals yet: call "
        "propose_singlet_gate, propose_scatter_gate or find_threshold first.",
        quoted_text(id));
  }
  std::vector<std::string> items;
  for (const auto& record : state.measured_proposals) {
    const std::string* n = text_argument(record.gate, "name");
    items.push_back(fmt::format("{} ({})", record.id, n ? quoted_text(*n) : std::string("?")));
  }
  return fmt::format("The gate was NOT created: '{}' is not a proposal from this conversation. Proposals: {}.",
                     quoted_text(id), fmt::join(items, ", "));
}

// The parent the record was measured in: its parent_gate_name key (a text, else none), else its
// parent_gate_id text; none for the whole file.
std::optional<std::string> measured_in(const Json& gate) {
  if (gate.is_object() && gate.contains("parent_gate_name")) {
    const Json& value = gate.at("parent_gate_name");
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
  }
  if (const std::string* id = text_argument(gate, "parent_gate_id")) return *id;
  return std::nullopt;
}

// Writes the next call out in full for a refused hand-typed gate, keeping the parent already
// chosen so that the new measurement is made in the same population.
std::string advice(const Json& arguments, const TurnDataset& dataset) {
  const std::string* parent = text_argument(arguments, "parent_gate_name");
  // Begins with a comma so that it can follow parameter_index directly. The singlet text has no
  // argument before it, so substr(2) cuts the comma and space: parent "Live" gives with
  // {"parent_gate_name": "Live"}.
  const std::string p = parent ? fmt::format(", \"parent_gate_name\": \"{}\"", quoted_text(*parent)) : std::string();
  const auto axes = gate_validation::read_axis_indices(arguments, dataset.channels.size());
  if (axes.size() == 2 && proposers::is_pulse_pair(axes[0], axes[1], dataset.channels)) {
    return fmt::format(
        "Call propose_singlet_gate{}, then create_gate with {{\"from_proposal\": \"<the id it returns>\", \"name\": "
        "\"Singlets\"}}.",
        p.empty() ? std::string() : fmt::format(" with {{{}}}", p.substr(2)));
  }
  // A threshold needs one channel: x is preferred, then y, and index 0 is used when the call has
  // neither.
  std::uint64_t first = 0;
  if (auto x = index_argument(arguments, "x_parameter_index")) {
    first = *x;
  } else if (auto y = index_argument(arguments, "y_parameter_index")) {
    first = *y;
  }
  return fmt::format(
      "Call find_threshold with {{\"parameter_index\": {}{}}}, then create_gate with {{\"from_proposal\": \"<the id it "
      "returns>\"}}. For populations GX-4 covers (CD3/CD4/CD8 T cells, B cells, NK, NK-T, monocytes, lymphocytes, live "
      "cells) call apply_model_gates instead: it places the model's own gates.",
      first, p);
}

// Steps 7.2 and 7.3: the parent a marker gate belongs under, with the reason; none to keep it.
std::optional<std::pair<std::string, std::string_view>> placement(const RequestProposalState& state,
                                                                  const Json& arguments, const TurnDataset& dataset,
                                                                  const WorkspaceContext& workspace) {
  using gate_validation::ExpressionLevel;
  // Two rules in order: a CD4+ or CD8+ gate goes under the T-cell parent, and otherwise a gate
  // without a parent goes under the deepest quality-control gate. The result is a parent name,
  // which the caller has to resolve to an id.
  const auto reference = gate_validation::read_parent_reference(arguments);
  const bool named_parent = reference.id || reference.name;
  const std::string* name_text = text_argument(arguments, "name");
  const auto claims = name_claim_set(name_text ? *name_text : std::string());
  const bool cd4 = claims.contains({"CD4", ExpressionLevel::Positive});
  const bool cd8 = claims.contains({"CD8", ExpressionLevel::Positive});
  // Any CD3 claim, positive or not, turns the T-cell rule off, because the gate's own name already
  // says how it stands to CD3.
  const bool claims_cd3 = std::ranges::any_of(claims, [](const auto& c) { return c.first == "CD3"; });
  if ((cd4 || cd8) && !claims_cd3) {
    const std::string opposite = cd4 ? "CD8" : "CD4";
    // Without a named parent the rule always applies. A named one is overruled only when it claims
    // the opposite subset: "CD4+ T cells" asked for under "CD8+ T cells" is moved, while under
    // "Lymphocytes" it stays. A gate claiming both CD4 and CD8 keeps its named parent.
    bool places = !named_parent;
    if (!places && !(cd4 && cd8)) {
      // named_parent holds here, so when the name is missing the id is set and can be read.
      const std::string& parent_text = reference.name ? *reference.name : *reference.id;
      places = name_claim_set(parent_text).contains({opposite, ExpressionLevel::Positive});
    }
    if (places) {
      std::vector<proposers::PendingRole> roles;
      for (const PendingProposal& p : state.proposals) roles.push_back({p.name, p.role});
      // If no T-cell population is found the code falls through: a gate with a named parent keeps
      // it, and one without still gets the quality-control rule.
      if (auto t_cells = proposers::default_parent_population(roles, dataset.channels, workspace.gates)) {
        return std::pair{*t_cells, std::string_view("a T-cell subset belongs under the CD3+ gate")};
      }
    }
  }
  if (named_parent) return std::nullopt;
  if (auto qc = deepest_qc_parent(state.proposals, dataset.channels, workspace.gates)) {
    return std::pair{*qc,
                     std::string_view("a marker gate belongs under the deepest quality-control gate (scatter, then "
                                      "singlets, then viability)")};
  }
  return std::nullopt;
}

}  // namespace

// Each step rewrites working, a copy, so call.arguments stays as the model sent it. The request's
// state changes only in the last step; a refusal, a repeat or a failed validation before that
// leaves the proposals and aliases as they were.
ToolCallOutcome create_gate(RequestProposalState& state, const ToolCall& call, const WorkspaceContext& workspace) {
  Json working = canonical_parent_reference(state, call.arguments);
  std::vector<std::string> notes;
  // Points into state.measured_proposals. This function changes only proposals and aliases, so the
  // pointer stays valid to the end.
  const proposers::MeasuredProposal* adopted = nullptr;
  std::optional<std::string> proposal_id;

  // Steps 2 and 3: the measured proposal named, or chosen for a call without coordinates.
  const bool has_from = working.is_object() && working.contains("from_proposal");
  // A call with coordinates is never matched to a measurement by name; those coordinates go
  // through the hand-typed check in step 12 instead. When no measurement fits the name either, the
  // call goes on unchanged.
  if (!has_from && !(working.is_object() && working.contains("coordinates"))) {
    if (const auto* chosen = chosen_for_name(state, proposal_name(working))) {
      notes.push_back(fmt::format(
          "\nThe call gave no coordinates, so proposal {} was used. Next time pass {{\"from_proposal\": \"{}\"}}.",
          chosen->id, chosen->id));
      proposal_id = chosen->id;
    }
  } else if (has_from && working.at("from_proposal").is_string()) {
    proposal_id = std::string(unicode::trim(working.at("from_proposal").get_ref<const std::string&>()));
  }
  if (proposal_id) {
    // Compared without ASCII case, so "p2" finds the proposal P2.
    const auto found = std::ranges::find_if(state.measured_proposals, [&](const proposers::MeasuredProposal& r) {
      return same_id_ignoring_case(r.id, *proposal_id);
    });
    if (found == state.measured_proposals.end())
      return refused_outcome(call, unknown_proposal_text(state, *proposal_id));
    adopted = &*found;

    // Step 4: measured in the population the gate goes into.
    const auto m = measured_in(adopted->gate);
    // Collects the parents the call names, name before id, so that r.front() is the one the
    // refusal quotes. If the list is empty the check is skipped and the measurement's own parent
    // applies.
    std::vector<std::string> r;
    for (const char* key : {"parent_gate_name", "parent_gate_id"}) {
      if (auto text = nonblank(working, key)) r.push_back(*text);
    }
    if (!r.empty()) {
      const auto equals = [&](const char* key) {
        const std::string* text = text_argument(working, key);
        return text && m && same_parent_reference(*m, unicode::trim(*text), state.proposals, workspace.gates);
      };
      // One matching reference is enough. A measurement of the whole file has no parent and so
      // conflicts with any named one. For example, a cut measured in "Singlets" is refused for
      // "Lymphocytes", since it was fitted to other events, and the text tells the model to
      // measure again there.
      if (!m || !(equals("parent_gate_name") || equals("parent_gate_id"))) {
        const std::string asked = parent_display_name(r.front(), state.proposals, workspace.gates);
        return refused_outcome(
            call, fmt::format("The gate was NOT created: proposal {} was measured in {}, not in '{}', so its "
                              "boundaries describe another population. Call {} again with {{\"parent_gate_name\": "
                              "\"{}\"}} and create_gate from the new id.",
                              adopted->id,
                              m ? fmt::format("'{}'", parent_display_name(*m, state.proposals, workspace.gates))
                                : std::string("the whole file"),
                              asked, adopted->tool, asked));
      }
    }

    // Step 5: the record's arguments replace the call's geometry.
    Json adopted_arguments = adopted->gate;
    // Only the name and the parent of the call survive; coordinates or axes sent along with
    // from_proposal are dropped in favour of the measured ones.
    if (adopted_arguments.is_object()) {
      if (auto name = nonblank(working, "name")) adopted_arguments["name"] = working.at("name");
      const auto id = nonblank(working, "parent_gate_id");
      const auto name = nonblank(working, "parent_gate_name");
      if (id || name) {
        // Both keys go before either is written. Otherwise the measurement's id could remain
        // beside the call's name, and the two might point to different gates.
        adopted_arguments.erase("parent_gate_id");
        adopted_arguments.erase("parent_gate_name");
        if (id) adopted_arguments["parent_gate_id"] = working.at("parent_gate_id");
        if (name) adopted_arguments["parent_gate_name"] = working.at("parent_gate_name");
      }
      adopted_arguments["computed_by"] = adopted->tool;
    }
    working = std::move(adopted_arguments);
    if (auto refusal = resolve_parent_reference(state.proposals, working, workspace.gates)) {
      return refused_outcome(call, std::move(*refusal));
    }
  }

  // Step 6: the active file's channels.
  const auto dataset = load_turn_dataset(workspace);
  // A view into dataset, which lives until the function returns; it stays empty when no file could
  // be loaded, and then placement and the hand-typed check are skipped.
  std::optional<std::span<const gate_validation::PanelChannel>> channels;
  if (dataset) channels = std::span<const gate_validation::PanelChannel>(dataset->channels);

  // Step 7: a marker gate goes under the CD3+ gate or the deepest quality-control gate; one made
  // from a measurement stays in the population its cut was measured in.
  if (working.is_object() && dataset && !state.root_requested && !adopted &&
      proposers::qc_kind_of_args(working, dataset->channels) == proposers::GateRole::Marker) {
    const std::string* name = text_argument(working, "name");
    // Gates named for beads, leukocytes, time and the like keep their place, since the
    // quality-control or CD3+ parent would cut off events they are meant to hold.
    if (!names_whole_population(name ? *name : std::string())) {
      if (auto parent = placement(state, working, *dataset, workspace)) {
        // The placement gives a name only, so an id from the old parent must not stay behind; the
        // resolver below writes the matching id.
        working.erase("parent_gate_id");
        working["parent_gate_name"] = parent->first;
        notes.push_back(fmt::format(
            "\nPlaced under '{}': {}. Name a different parent_gate_name only if the user asked for another hierarchy.",
            quoted_text(parent->first), parent->second));
      }
    }
  }

  // Step 8: the parent, once more after placement.
  if (auto refusal = resolve_parent_reference(state.proposals, working, workspace.gates)) {
    return refused_outcome(call, std::move(*refusal));
  }

  // Step 9: a repeat of a pending or existing gate.
  std::optional<std::string> replacement_target;
  // Runs after placement, so the gate is compared under the parent it would really get, and before
  // naming, so that a repeated name is seen as given and not as "CD4+ (2)".
  if (auto duplicate = find_duplicate({call.id, call.name, working}, state.proposals, workspace.gates, channels)) {
    // Unless the analyst asked for a redo, a repeat ends here: no error and no action, only the
    // text and the repeated_proposal mark.
    if (!state.replacement) return {call.id, std::move(duplicate->text), false, {}, true};
    replacement_target = std::move(duplicate->name);
  }

  // Step 10: the name; a replaced pending proposal passes its identity on.
  std::optional<std::string> replaced_id;
  // The duplicate may also be a gate already in the hierarchy. Only a pending proposal is found
  // here; an existing gate is not, so its replacement gets a fresh id and a free name in the other
  // branch.
  const auto replaced = replacement_target
                            ? std::ranges::find(state.proposals, *replacement_target, &PendingProposal::name)
                            : state.proposals.end();
  if (replaced != state.proposals.end()) {
    // Copied now because the record itself is erased further down. Keeping the id means that
    // pending children which name it as their parent still resolve after the swap.
    replaced_id = replaced->id;
    if (working.is_object()) {
      working["gate_id"] = replaced->id;
      working["name"] = replaced->name;
      if (replaced->requested_name) {
        working["requested_name"] = *replaced->requested_name;
      } else {
        // Clears any requested_name the arguments brought along, so that the replacement matches
        // the earlier record.
        working.erase("requested_name");
      }
    }
  } else {
    assign_gate_id_and_name(state.proposals, working, workspace.gates);
  }

  // Step 11: validation against the active file.
  const ToolCall prepared{call.id, call.name, working};
  // The lineage is worked out here and passed in because a parent may still be pending, and
  // pending proposals are not among the workspace's gates.
  ToolResult validated = prepare_create_gate(proposal_parent_lineage(state.proposals, working, workspace.gates),
                                             prepared, workspace);
  ToolCallOutcome outcome{call.id, std::move(validated.content), validated.is_error, std::move(validated.actions),
                          false};
  const bool has_action = std::ranges::any_of(
      outcome.actions, [](const AssistantAction& a) { return std::holds_alternative<CreateGateAction>(a); });
  // A result without a create action is returned as it is, even when it is no error; otherwise a
  // gate would be recorded that the analyst is never asked to approve.
  if (outcome.is_error || !has_action) return outcome;

  // Step 12: boundaries typed by hand.
  if (!adopted && working.is_object() && dataset) {
    const TypedGateVerdict verdict = check_typed_singlet_gate(state, working, *dataset, workspace);
    if (!verdict.accepted) {
      return refused_outcome(
          call,
          untraced_boundaries_text(verdict, fmt::format("Boundaries typed by hand are not accepted for marker or "
                                                        "singlet gates: they cannot be checked against the data. {}",
                                                        advice(working, *dataset))));
    }
    // When the typed cuts trace back only to the gating model, the gate is kept but its source is
    // set to name the model.
    if (verdict.model_cuts_only) {
      for (auto& action : outcome.actions) {
        if (auto* create = std::get_if<CreateGateAction>(&action); create && create->definition.is_object()) {
          create->definition.source = "gx-4";
        }
      }
    }
  }

  // Step 13: the proposal is recorded; a replaced one leaves only now.
  for (const auto& note : notes) outcome.content += note;
  if (replacement_target) {
    outcome.content += fmt::format(
        "\nProposed as a REPLACEMENT for '{}', as the user asked: the earlier gate stays until the analyst removes it.",
        quoted_text(*replacement_target));
    // Carries the replaced gate's name in the action as well as in the text, for pending and
    // existing gates alike.
    for (auto& action : outcome.actions) {
      if (auto* create = std::get_if<CreateGateAction>(&action); create && create->definition.is_object()) {
        create->definition.replaces = *replacement_target;
      }
    }
  }
  if (adopted) {
    // Links the measurement's id to the new gate, so a later call that gives "P1" as its parent is
    // led to this gate by canonical_parent_reference.
    if (const std::string* id = text_argument(working, "gate_id")) state.aliases.emplace_back(adopted->id, *id);
  }
  // The old record goes before the new one is appended because both carry the same id; with the
  // two side by side, a lookup by id would find the outdated gate first.
  if (replaced_id) std::erase_if(state.proposals, [&](const PendingProposal& p) { return p.id == *replaced_id; });
  proposal_from_call(state.proposals, working, workspace.gates, channels);
  return outcome;
}

}  // namespace morvantix::ai::pending_proposals
