// The Copilot's gate proposals within one request: the scripted scenarios of
// app/tests/proposal_scenarios run through the proposal-aware dispatch with one request state per
// scenario, plus the parts that need no file.
//
// Beyond the tool scenarios' keys a scenario may give "messages" (the user's messages, oldest
// first, read as the request is), and per call "repeated_proposal" and "definitions" (each a
// subset that the call's create_gate action definitions must hold, in order); "finalize" checks
// the reply's actions after the last call: "moved_gates" and the "order" of their names. In any
// string "${id:NAME}" stands for the id of the pending proposal named NAME.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/tests/tool_scenarios.hpp"

namespace morvantix::ai::pending_proposals {
namespace {

using json::Json;

// Whether `actual` holds every key of `expected` with an equal value (objects compared the same way).
bool holds(const Json& actual, const Json& expected) {
  // Only objects are compared as subsets. Arrays and plain values must be equal in full, so an
  // object inside an array may not carry extra keys.
  if (!expected.is_object()) return actual == expected;
  if (!actual.is_object()) return false;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    // A null in the expectation means that the key must be absent. A key that is present with the
    // value null does not satisfy it.
    if (it.value().is_null()) {
      if (actual.contains(it.key())) return false;
      continue;
    }
    // The test for the key comes first because at() throws on a missing key.
    if (!actual.contains(it.key()) || !holds(actual.at(it.key()), it.value())) return false;
  }
  return true;
}

// Walks arrays and objects recursively and fills in the ids in their string values; object keys
// stay as they are. A name without a pending proposal leaves its placeholder in the text, and if
// two proposals share a name the earlier one's id is used.
Json with_ids(const Json& value, const RequestProposalState& state) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (const PendingProposal& p : state.proposals) {
      const std::string key = "${id:" + p.name + "}";
      // The search starts again from the front after each replacement, so it ends only if an id
      // does not itself contain the placeholder.
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
        text.replace(at, key.size(), p.id);
    }
    return text;
  }
  if (value.is_array() || value.is_object()) {
    Json out = value;
    for (auto it = out.begin(); it != out.end(); ++it) *it = with_ids(*it, state);
    return out;
  }
  return value;
}

// Keeps the order of the actions but skips those that create no gate, so an index into the result
// counts gates and not actions.
std::vector<Json> definitions(const std::vector<AssistantAction>& actions) {
  std::vector<Json> out;
  for (const auto& action : actions) {
    if (const auto* create = std::get_if<CreateGateAction>(&action)) out.push_back(to_json(create->definition));
  }
  return out;
}

class ProposalScenario : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ProposalScenario, AnswersEveryCallAsScripted) {
  // The hooks and the runner below capture these three by reference: the state lasts for the whole
  // scenario, last holds the latest call's outcome, and reply gathers the actions of all calls for
  // the final check.
  RequestProposalState state;
  ToolCallOutcome last;
  std::vector<AssistantAction> reply;
  app::testing::ScenarioHooks hooks;
  hooks.begin = [&](const Json& scenario) {
    std::vector<ChatMessage> messages;
    for (const Json& text : scenario.value("messages", Json::array())) {
      messages.push_back({ChatRole::User, text.get<std::string>(), {}, {}, {}});
    }
    // This runs even when the scenario has no messages; the request is then read from an empty
    // list.
    read_request_context(state, messages);
  };
  const auto runner = [&](const ToolCall& call, const WorkspaceContext& workspace) {
    // Placeholders are filled at the moment of the call, since an id exists only once an earlier
    // call has made its proposal. The full outcome is kept in last because the ToolResult returned
    // below does not carry repeated_proposal.
    last = execute_tool_with_proposals(state, {call.id, call.name, with_ids(call.arguments, state)}, workspace);
    for (const auto& action : last.actions) reply.push_back(action);
    return ToolResult{last.tool_call_id, last.content, last.is_error, last.actions};
  };
  hooks.after_call = [&](const Json& expect, const std::string& where) {
    SCOPED_TRACE(where);
    // A scenario that does not mention the key still demands that the call was not a repeated
    // proposal.
    EXPECT_EQ(last.repeated_proposal, expect.value("repeated_proposal", false));
    if (!expect.contains("definitions")) return;
    const auto actual = definitions(last.actions);
    const Json& wanted = expect.at("definitions");
    // The counts must match before the pairwise comparison, so an unexpected extra gate fails as
    // well. The fatal assertion leaves only this lambda, not the whole test.
    ASSERT_EQ(actual.size(), wanted.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_TRUE(holds(actual[i], with_ids(wanted[i], state))) << actual[i].dump(1) << "\nshould hold\n"
                                                                << wanted[i].dump(1);
    }
  };
  hooks.end = [&](const Json& scenario) {
    if (!scenario.contains("finalize")) return;
    const Json& wanted = scenario.at("finalize");
    // finalize_reply_actions rewrites reply in place, so the order and definitions checked below
    // are those of the finished reply and not of the separate calls.
    const auto moved = finalize_reply_actions(state, reply);
    Json moved_json = Json::array();
    for (const auto& m : moved) moved_json.push_back({{"gate", m.gate}, {"parent", m.parent}});
    // Without "moved_gates" the expectation is an empty list: a gate that was moved unannounced
    // fails the scenario.
    EXPECT_EQ(moved_json, wanted.value("moved_gates", Json::array()));
    if (wanted.contains("order")) {
      Json names = Json::array();
      for (const auto& d : definitions(reply)) names.push_back(d.value("name", ""));
      EXPECT_EQ(names, wanted.at("order"));
    }
    // Unlike the check after each call, a definition here may match any gate of the reply,
    // whatever its position, and gates left unmentioned are allowed.
    for (const Json& expected : wanted.value("definitions", Json::array())) {
      const auto all = definitions(reply);
      EXPECT_TRUE(std::ranges::any_of(all, [&](const Json& d) { return holds(d, with_ids(expected, state)); }))
          << expected.dump(1);
    }
  };
  app::testing::run_tool_scenario(GetParam(), runner, hooks);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ProposalScenario,
                         ::testing::ValuesIn(app::testing::scenario_files(std::filesystem::path(MORVANTIX_SOURCE_DIR) /
                                                                          "app" / "tests" / "proposal_scenarios")),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           // GoogleTest needs test names that are unique and free of punctuation,
                           // so the raw path cannot serve as the name.
                           return app::testing::scenario_test_name(info.param);
                         });

TEST(ProposalRecord, DefaultsSignaturesAndDescriptions) {
  std::vector<PendingProposal> proposals;
  // Arguments that are not even an object still make a proposal, with a default name, a generated
  // id of "g-" plus twelve characters, and no definition.
  proposal_from_call(proposals, Json::array({1, 2}), {}, std::nullopt);
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].name, "Unnamed Gate");
  EXPECT_EQ(proposals[0].description, "Unnamed Gate (gate)");
  EXPECT_EQ(proposals[0].id.size(), 14u);
  EXPECT_TRUE(proposals[0].id.starts_with("g-"));
  EXPECT_FALSE(proposals[0].definition);

  struct Case {
    Json arguments;
    std::string description;
    std::vector<std::uint64_t> axes;
  };
  // The name is trimmed but the parent's name is not, hence the double space before Singlets. A
  // gate_id that is not a string (5) is ignored. A range describes its x axis alone, though both
  // indices are kept. Indices of -1 and 2.5 are dropped, and a line break is removed from a name.
  const Case cases[] = {
      {{{"name", " CD4+ "},
        {"gate_type", "rectangle"},
        {"x_parameter_index", 7},
        {"y_parameter_index", 9},
        {"parent_gate_name", " Singlets"}},
       "CD4+ (rectangle on [7] vs [9], parent:  Singlets)",
       {7, 9}},
      {{{"name", "R"}, {"gate_id", 5}, {"gate_type", "range"}, {"x_parameter_index", 2}, {"y_parameter_index", 3}},
       "R (range on [2])",
       {2, 3}},
      {{{"name", "   "}, {"gate_id", "g-1"}, {"x_parameter_index", -1}, {"y_parameter_index", 4}},
       "Unnamed Gate [g-1] (gate)",
       {4}},
      {{{"name", "Line\nbreak"}, {"x_parameter_index", 2.5}}, "Linebreak (gate)", {}},
  };
  for (const auto& c : cases) {
    // The list is not cleared between cases, so with the first proposal at index 0 the cases stand
    // at indices 1 to 4, which the checks after the loop rely on.
    proposal_from_call(proposals, c.arguments, {}, std::nullopt);
    EXPECT_EQ(proposals.back().description, c.description) << c.arguments.dump();
    EXPECT_EQ(proposals.back().axis_indices, c.axes) << c.arguments.dump();
  }
  EXPECT_EQ(proposals[1].name, "CD4+");
  EXPECT_EQ(proposals[3].id, "g-1");
  EXPECT_NE(proposals[2].id, proposals[0].id);

  const Json base{{"gate_type", "range"},
                  {"x_parameter_index", 5},
                  {"coordinates", {{"min", 5}, {"max", 10}}},
                  {"parent_gate_name", "A"}};
  // The signature ignores the fields set here apart from the coordinate, whose change from 5 to
  // 5.0 is the same number and must not alter it either. The parent counts by its name and not by
  // its id, and numbers have no tolerance: 5.0001 gives another signature.
  Json same = base;
  same["name"] = "other";
  same["gate_id"] = "x";
  same["requested_name"] = "y";
  same["parent_gate_id"] = "z";
  same["computed_by"] = "find_threshold";
  same["source"] = "gx-4";
  same["coordinates"]["min"] = 5.0;
  EXPECT_EQ(argument_signature(base), argument_signature(same));
  Json other_parent = base;
  other_parent["parent_gate_name"] = "B";
  EXPECT_NE(argument_signature(base), argument_signature(other_parent));
  Json other_number = base;
  other_number["coordinates"]["min"] = 5.0001;
  EXPECT_NE(argument_signature(base), argument_signature(other_number));
}

TEST(ProposalRecord, ChainsOfPendingParentsNestTheirDefinitions) {
  std::vector<PendingProposal> proposals;
  const Json parent{
      {"name", "Cells"}, {"gate_type", "range"}, {"x_parameter_index", 0}, {"coordinates", {{"min", 1}, {"max", 9}}}};
  proposal_from_call(proposals, parent, {}, std::nullopt);
  Json child{{"name", "CD3+"},
             {"gate_type", "range"},
             {"x_parameter_index", 1},
             {"coordinates", {{"min", 2}, {"max", 8}}},
             {"parent_gate_name", "Cells"}};
  proposal_from_call(proposals, child, {}, std::nullopt);
  // The child's definition is the parent's definition AND its own range, with the parent as the
  // first operand. Evaluating it therefore needs no separate lookup of a parent that is still
  // pending.
  ASSERT_TRUE(proposals[1].definition);
  const auto* both = std::get_if<gating::BooleanSpec>(&proposals[1].definition->value);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->operation, gating::BooleanOp::And);
  ASSERT_EQ(both->operands.size(), 2u);
  EXPECT_EQ(both->operands[0], *proposals[0].definition);
  ASSERT_EQ(proposals[1].lineage.size(), 1u);
  EXPECT_EQ(proposals[1].lineage[0].name, "Cells");
  // The arguments mention CD3 only in the gate's name, so the positive level is read from "CD3+".
  EXPECT_TRUE(proposals[1].marker_population.contains({"CD3", gate_validation::ExpressionLevel::Positive}));

  // A pending parent without a definition leaves the child without one.
  proposal_from_call(proposals, {{"name", "Bare"}}, {}, std::nullopt);
  // The child still has complete geometry of its own. A definition built from that alone would
  // also take in events outside the parent, so none is made.
  child["parent_gate_name"] = "Bare";
  proposal_from_call(proposals, child, {}, std::nullopt);
  EXPECT_FALSE(proposals.back().definition);
}

TEST(ParentReferences, AmbiguityCandidatesAndNaming) {
  std::vector<PendingProposal> proposals;
  proposal_from_call(proposals, {{"name", "Lymphocytes"}, {"gate_id", "g-p1"}}, {}, std::nullopt);
  // This stands for a gate that was asked for as "CD4+" and renamed; both names must lead to g-p2
  // in the cases below.
  proposal_from_call(proposals, {{"name", "CD4+ (2)"}, {"requested_name", "CD4+"}, {"gate_id", "g-p2"}}, {},
                     std::nullopt);
  std::vector<GateContextEntry> gates(3);
  gates[0].id = "g1";
  gates[0].name = "Lymphocytes";
  gates[1].id = "g2";
  gates[1].name = "CD3+";
  gates[2].id = "g3";
  gates[2].name = "Live";
  gates[2].parent_id = "g1";

  Json ambiguous{{"parent_gate_name", "Lymphocytes"}};
  EXPECT_EQ(
      resolve_parent_reference(proposals, ambiguous, gates),
      "Nothing was done: the parent 'Lymphocytes' is ambiguous — 2 gates answer to that name: 'Lymphocytes' [g-p1] "
      "(proposed in this conversation); 'Lymphocytes' [g1] (existing, under the top level). Pass the intended "
      "parent's id as parent_gate_id (ids are in list_gates and in every create_gate result).");
  // A refused reference leaves the arguments exactly as they came.
  EXPECT_EQ(ambiguous, (Json{{"parent_gate_name", "Lymphocytes"}}));

  struct Case {
    Json arguments;
    Json rewritten;
  };
  // A name can stand in for an unknown id, and a name given in the id field ("Live") is found too;
  // both fields are then rewritten to the gate's real id and name. A reference that matches
  // nothing stays unchanged and is no error here. Names are case-sensitive, so "lymphocytes" does
  // not find Lymphocytes.
  const Case cases[] = {
      {{{"parent_gate_id", "nope"}, {"parent_gate_name", "CD3+"}},
       {{"parent_gate_id", "g2"}, {"parent_gate_name", "CD3+"}}},
      {{{"parent_gate_id", "Live"}}, {{"parent_gate_id", "g3"}, {"parent_gate_name", "Live"}}},
      {{{"parent_gate_id", "nothing"}}, {{"parent_gate_id", "nothing"}}},
      {{{"parent_gate_name", "lymphocytes"}}, {{"parent_gate_name", "lymphocytes"}}},
      {{{"parent_gate_name", "CD4+"}}, {{"parent_gate_id", "g-p2"}, {"parent_gate_name", "CD4+ (2)"}}},
      {{{"parent_gate_name", "CD4+ (2)"}}, {{"parent_gate_id", "g-p2"}, {"parent_gate_name", "CD4+ (2)"}}},
  };
  for (const auto& c : cases) {
    // The call rewrites its argument, so it works on a copy and the table row stays intact for the
    // messages.
    Json arguments = c.arguments;
    EXPECT_FALSE(resolve_parent_reference(proposals, arguments, gates)) << c.arguments.dump();
    EXPECT_EQ(arguments, c.rewritten) << c.arguments.dump();
  }

  // Canonical parents: a measured proposal's id (any ASCII case) names the gate made from it.
  RequestProposalState state;
  state.proposals = proposals;
  state.aliases = {{"P1", "g-p1"}};
  EXPECT_EQ(canonical_parent_reference(state, {{"parent_gate_id", " p1 "}}),
            (Json{{"parent_gate_id", "g-p1"}, {"parent_gate_name", "Lymphocytes"}}));
  EXPECT_EQ(canonical_parent_reference(state, {{"parent_gate_name", "P1"}}),
            (Json{{"parent_gate_id", "g-p1"}, {"parent_gate_name", "Lymphocytes"}}));
  // No alias P2 exists, so the reference comes back as given.
  EXPECT_EQ(canonical_parent_reference(state, {{"parent_gate_name", "P2"}}), (Json{{"parent_gate_name", "P2"}}));

  // Names: a taken name gets the first free counter.
  Json named{{"name", "CD3+"}};
  std::vector<PendingProposal> taken;
  proposal_from_call(taken, {{"name", "CD3+ (2)"}}, {}, std::nullopt);
  // "CD3+" is held by an existing gate and "CD3+ (2)" by a pending one, so the counter must look
  // at both lists to arrive at 3. The name first asked for is kept in requested_name.
  assign_gate_id_and_name(taken, named, gates);
  EXPECT_EQ(named.at("name"), "CD3+ (3)");
  EXPECT_EQ(named.at("requested_name"), "CD3+");
  EXPECT_TRUE(named.at("gate_id").get<std::string>().starts_with("g-"));
  // After trimming, "cd3+" differs in case from CD3+ and counts as free. A name that needs no
  // counter also loses the requested_name that came with the call.
  Json fresh{{"name", " cd3+ "}, {"requested_name", "x"}};
  assign_gate_id_and_name(taken, fresh, gates);
  EXPECT_EQ(fresh.at("name"), "cd3+");
  EXPECT_FALSE(fresh.contains("requested_name"));

  // Two gates named Live: neither is the population, and no QC parent can be chosen by name.
  gates[1].name = "Live";
  EXPECT_TRUE(
      std::holds_alternative<UnresolvedParent>(parent_population_label({}, {{"parent_gate_name", "Live"}}, gates)));
  // Lymphocytes is both a pending proposal and an existing gate. resolve_parent_reference refuses
  // that as ambiguous, but here the pending one is taken.
  const auto by_name = parent_population_label(proposals, {{"parent_gate_id", "Lymphocytes"}}, gates);
  ASSERT_TRUE(std::holds_alternative<ResolvedParent>(by_name));
  EXPECT_EQ(std::get<ResolvedParent>(by_name).label,
            "'Lymphocytes' (pending approval; measured on its proposed geometry)");
}

TEST(ParentReferences, WholePopulationNames) {
  // CD45 counts with either spelling of positive and with words after it, while the similar CD4+
  // must not.
  const std::pair<std::string_view, bool> cases[] = {
      {"Beads", true},     {"CD45+ leukocytes", true}, {"All events", true},
      {"Timepoint", true}, {"CD45 positive", true},    {"CD4+", false},
      {"Singlets", false}, {"CD3+ T cells", false},
  };
  for (const auto& [name, whole] : cases) EXPECT_EQ(names_whole_population(name), whole) << name;
}

TEST(MeasuredNumbers, ResultLinesRecordTheirGeometry) {
  RequestProposalState state;
  // The lower-case "x:" line, the "X 7 8" line without ranges, the percentage, the P5 and P95 of
  // the heading and the lone [5] leave no value. Each vertex is split, its first number going to
  // channel 1 and its second to channel 2, and the last line counts without a line break.
  parse_geometry_lines(
      state, 1, 2,
      "  X: 12 34\r\nx: 5 6\n3. X 1000..2000 Y 50..80: 12.5%\n4. X 7 8\n"
      "Diagonal band vertices (X P5..P95, residual P5..P95) [[x,y],...]: [[1200,3400],[12.3,1.50],[5]]\nY: 9");
  const auto values = [&](std::uint64_t i) {
    std::vector<double> out;
    for (const auto& v : state.measured_values[i]) out.push_back(v.value);
    return out;
  };
  EXPECT_EQ(values(1), (std::vector<double>{12, 34, 1000, 2000, 1200, 12.3}));
  EXPECT_EQ(values(2), (std::vector<double>{50, 80, 3400, 1.5, 9}));
  EXPECT_EQ(read_labelled_numbers("  Center: (10.0, 20.0)", "Center:"), (std::pair<double, double>{10, 20}));
  EXPECT_FALSE(read_labelled_numbers("Center: (10.0)", "Center:"));
  EXPECT_FALSE(read_labelled_numbers("Radius: (1, 2)", "Center:"));
}

TEST(ReplyActions, PlacementOrderAndReplacedActions) {
  RequestProposalState state;
  // The role is set afterwards on the newest proposal, because the call that adds it takes none.
  // An empty parent is left out of the arguments instead of being passed as an empty name.
  auto pending = [&](std::string id, std::string name, proposers::GateRole role, std::string parent = {}) {
    Json arguments{{"name", name}, {"gate_id", id}};
    if (!parent.empty()) arguments["parent_gate_name"] = parent;
    proposal_from_call(state.proposals, arguments, {}, std::nullopt);
    state.proposals.back().role = role;
  };
  pending("g-s", "Cells", proposers::GateRole::QualityControl);
  pending("g-t", "Singlets", proposers::GateRole::QualityControl, "Cells");
  pending("g-m", "CD3+", proposers::GateRole::Marker);
  pending("g-b", "Beads", proposers::GateRole::Marker);
  const auto gate = [](const Json& definition) {
    return AssistantAction{CreateGateAction{proposed_gate_from_json(definition)}};
  };
  // The order is wrong on purpose: CD3+ comes before the gates it belongs under, Singlets before
  // its parent Cells, and the last action replaces the first, with the same id.
  std::vector<AssistantAction> actions{
      gate({{"name", "CD3+"}, {"gate_id", "g-m"}}),
      gate({{"name", "Beads"}, {"gate_id", "g-b"}}),
      gate({{"name", "Singlets"}, {"gate_id", "g-t"}, {"parent_gate_name", "Cells"}}),
      AssistantAction{SetPlotParametersAction{0, 1}},
      gate({{"name", "Cells"}, {"gate_id", "g-s"}}),
      gate({{"name", "CD3+"}, {"gate_id", "g-m"}, {"replaces", "CD3+"}}),
  };
  const auto moved = finalize_reply_actions(state, actions);
  // Only CD3+ moves, under Singlets, the deeper of the two quality-control gates. Beads is a
  // marker gate as well but names a whole population, so it stays at the top level.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].gate, "CD3+");
  EXPECT_EQ(moved[0].parent, "Singlets");
  ASSERT_EQ(actions.size(), 5u);  // the replaced CD3+ action left the reply
  std::vector<std::string> order;
  for (const auto& a : actions) {
    const auto* c = std::get_if<CreateGateAction>(&a);
    order.push_back(c ? c->definition.name.value() : "plot");
  }
  // Parents now precede their children. Beads and the plot action keep their places relative to
  // each other.
  EXPECT_EQ(order, (std::vector<std::string>{"Beads", "plot", "Cells", "Singlets", "CD3+"}));
  const auto& cd3 = std::get<CreateGateAction>(actions.back()).definition;
  EXPECT_EQ(cd3.parent_gate_id, "g-t");
  EXPECT_EQ(cd3.replaces, "CD3+");

  // The quality-control gates are still pending in this state, yet once the top level has been
  // requested CD3+ is no longer moved under them.
  state.root_requested = true;
  std::vector<AssistantAction> top{gate({{"name", "CD3+"}, {"gate_id", "g-m"}})};
  EXPECT_TRUE(finalize_reply_actions(state, top).empty());
}

}  // namespace
}  // namespace morvantix::ai::pending_proposals
