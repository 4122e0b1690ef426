// Gate suggestions: the gate list of a model's reply read from its fenced block, each suggestion
// placed under its parent and checked against a real FCS file (markers, geometry, the singlet
// corridor), and ai_suggest_gates end to end against a scripted provider: its tool runs, the
// workspace-changing tools that apply nothing, the step limit and the token totals.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include "app/ai/suggestions/gate_suggestions.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::app::testing {
namespace {

using Names = std::vector<std::string>;

// 100715.fcs: [0] FSC-A, [1] FSC-H, [2] SSC-A, [4] R780-A (CD3), [7] V800-A (CD8), [8] V655-A (CD4);
// 65,016 events, singlets along FSC-H = FSC-A.
const std::string kFile = shared_fcs("100715.fcs");
// Used to check the one-fifth limit: 65016 / 5 is 13003.2, so 13004 is the smallest whole count
// that reaches it.
constexpr std::uint64_t kFileEvents = 65016;

// Builds one suggestion as a model would write it. A null y leaves its key out, while a null
// parent is written as null, so both ways of saying "none" pass through the reader.
Json gate(const char* name, const char* type, Json x, Json y, Json coordinates, Json parent = nullptr) {
  Json g{{"name", name},
         {"gate_type", type},
         {"x_parameter_index", std::move(x)},
         {"coordinates", std::move(coordinates)},
         {"parent_gate_name", std::move(parent)},
         {"rationale", "measured"}};
  if (!y.is_null()) g["y_parameter_index"] = std::move(y);
  return g;
}
Json range(double min, double max) { return {{"min", min}, {"max", max}}; }
// Each point is added as its own [x, y] array, and the number of points is not checked, so a test
// can pass a polygon with too few.
Json polygon(std::vector<std::pair<double, double>> points) {
  Json vertices = Json::array();
  for (const auto& [x, y] : points) vertices.push_back({x, y});
  return {{"vertices", vertices}};
}
// A narrow band along FSC-H = FSC-A, and one far below it.
Json on_corridor() { return polygon({{25000, 22500}, {80000, 72000}, {80000, 86400}, {25000, 27000}}); }
// The ratio of y to x runs from 0.5 to 0.6 at both ends, for instance 12500 / 25000 and 48000 /
// 80000. The band above runs from 0.9 to 1.08 and so has the line y = x inside it.
Json off_corridor() { return polygon({{25000, 12500}, {80000, 40000}, {80000, 48000}, {25000, 15000}}); }

// Puts prose on both sides of the block, so tests that use it also check that the text around the
// fence is passed over.
std::string fenced(Json gates) {
  return "Here is the plan.\n```json\n" + Json{{"gates", std::move(gates)}}.dump(2) + "\n```\nDone.";
}

// A null parent or population leaves the key out. A gate without population_gate has a count but
// no events that could be selected, and the singlet cases depend on this.
Json workspace_gate(const char* id, const char* name, Json parent, Json population, Json axes, std::uint64_t count) {
  Json g{{"id", id},
         {"name", name},
         {"gate_type", "rectangle"},
         {"event_count", count},
         {"axis_indices", std::move(axes)}};
  if (!parent.is_null()) g["parent_id"] = std::move(parent);
  if (!population.is_null()) g["population_gate"] = std::move(population);
  return g;
}

// Each gate serves a case below. "Lymphocytes" is a parent with a population. The population of
// "CD3+" repeats its parent's gate inside an "and", so it stands on its own. "Cells" and "Few
// cells" lie on either side of the one-fifth limit. The two gates named "Twice" make a parent name
// ambiguous.
Json suggestion_workspace() {
  const Json lymphocytes = rectangle_gate(0, 2, 30000, 90000, 0, 60000);
  return {
      {"active_file_path", kFile},
      {"gates",
       Json::array({workspace_gate("g1", "Lymphocytes", nullptr, lymphocytes, {0, 2}, 56413),
                    workspace_gate("g2", "CD3+", "g1", and_gate({lymphocytes, range_gate(4, 1500, 250000)}), {4}, 9000),
                    // Counts without populations: a fifth of the file, and one event short of it.
                    workspace_gate("g3", "Cells", nullptr, nullptr, {0, 2}, 13004),
                    workspace_gate("g4", "Few cells", nullptr, nullptr, {0, 2}, 13003),
                    workspace_gate("g5", "Twice", nullptr, rectangle_gate(0, 2, 0, 1e6, 0, 1e6), {0, 2}, 9),
                    workspace_gate("g6", "Twice", nullptr, rectangle_gate(0, 2, 0, 1e6, 0, 1e6), {0, 2}, 9)})}};
}

// Uses EXPECT because GoogleTest's ASSERT macros work only in functions that return void. On
// failure the caller goes on with an empty context, and the test is already marked as failed.
ai::WorkspaceContext read_context(const Json& value) {
  auto context = ai::read_workspace_context(value);
  EXPECT_TRUE(context) << context.error();
  return context ? std::move(*context) : ai::WorkspaceContext{};
}

// The list is taken whole or not at all. One bad entry refuses its good neighbours too, as in the
// rows where a valid A stands beside a B with a wrong index.
TEST(GateSuggestionBlock, OnlyOneWellFormedListIsRead) {
  const Json one = gate("CD3+", "range", 4, nullptr, range(1500, 250000));
  const std::string object = Json{{"gates", Json::array({one})}}.dump();
  // An absent names value means that the reply holds no readable list. That differs from an empty
  // one, which stands for a valid list with no gates in it.
  struct Case {
    std::string label;
    std::string reply;
    std::optional<Names> names;
  };
  // The array form writes the fields by position instead of by key: the outer array stands for the
  // object with its gates, the next for the list, and the inner one for a gate with seven fields.
  // A bare object needs no fence, but as soon as a fence is opened it must be closed, be the only
  // one, and contain a single value.
  const std::vector<Case> cases = {
      {"fenced", "```json\n" + object + "\n```", Names{"CD3+"}},
      {"prose around the block", fenced(Json::array({one, one})), Names{"CD3+", "CD3+"}},
      {"bare object", "  " + object + "\n", Names{"CD3+"}},
      {"array forms", R"(```json
[[["Live", "range", 3, null, {"min": 1, "max": 2}, null, null]]]
```)",
       Names{"Live"}},
      {"unknown keys skipped", R"({"explanation": [1, {"x": 2}], "gates": [{"name": "A", "gate_type": "range",
        "x_parameter_index": 1, "coordinates": null, "confidence": "high"}]})",
       Names{"A"}},
      {"empty list", R"({"gates": []})", Names{}},
      {"tag in capitals", "```JSON\n" + object + "\n```", std::nullopt},
      {"opening fence only", "```json\n" + object, std::nullopt},
      {"empty block", "```json```", std::nullopt},
      {"a second block", "```json\n" + object + "\n```\nand\n```\nmore\n```", std::nullopt},
      {"no block at all", "I could not find CD3 in this panel.", std::nullopt},
      {"broken JSON", "```json\n{\"gates\": [{\"name\": \"A\",]}\n```", std::nullopt},
      {"text after the value", "```json\n" + object + " and more\n```", std::nullopt},
      {"no gates key", R"({"gate": []})", std::nullopt},
      {"gates twice", R"({"gates": [], "gates": []})", std::nullopt},
      {"index as text", R"({"gates": [{"name": "A", "gate_type": "range", "x_parameter_index": 1, "coordinates": {}},
        {"name": "B", "gate_type": "range", "x_parameter_index": "1", "coordinates": {}}]})",
       std::nullopt},
      {"negative index",
       R"({"gates": [{"name": "A", "gate_type": "range", "x_parameter_index": -1, "coordinates": {}}]})", std::nullopt},
      {"fractional index",
       R"({"gates": [{"name": "A", "gate_type": "range", "x_parameter_index": 1.5, "coordinates": {}}]})",
       std::nullopt},
      {"coordinates missing", R"({"gates": [{"name": "A", "gate_type": "range", "x_parameter_index": 1},
        {"name": "B", "gate_type": "range", "x_parameter_index": 1, "coordinates": {}}]})",
       std::nullopt},
      {"a key twice", R"({"gates": [{"name": "A", "name": "B", "gate_type": "range", "x_parameter_index": 1,
        "coordinates": {}}]})",
       std::nullopt},
      {"short array form", R"({"gates": [["A", "range"]]})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = ai::read_gate_suggestion_block(c.reply);
    // Stops the test on a mismatch, because the lines below read both optional values on the
    // strength of this check.
    ASSERT_EQ(read.has_value(), c.names.has_value()) << c.label;
    if (!read) continue;
    Names names;
    for (const auto& s : *read) names.push_back(s.name);
    EXPECT_EQ(names, *c.names) << c.label;
  }
}

// A parent of null, "null" or an empty string means top level, but "NULL" is kept as a name. A
// rationale that is absent or null becomes an empty string. Coordinates of whatever JSON type pass
// through unchanged, since their shape is judged later, against the gate type. The written form
// includes y_parameter_index even when the model left it out.
TEST(GateSuggestionBlock, NoParentAndNoRationaleAreNormalised) {
  const auto read = ai::read_gate_suggestion_block(R"({"gates": [
      {"name": "A", "gate_type": "range", "x_parameter_index": 1, "coordinates": {"min": 1}, "parent_gate_name": "null"},
      {"name": "B", "gate_type": "range", "x_parameter_index": 1, "coordinates": null, "parent_gate_name": ""},
      {"name": "C", "gate_type": "rectangle", "x_parameter_index": 1, "y_parameter_index": 2, "coordinates": [1],
       "parent_gate_name": "NULL", "rationale": "why"},
      {"name": "D", "gate_type": "range", "x_parameter_index": 1, "y_parameter_index": null, "coordinates": 7,
       "parent_gate_name": null, "rationale": null}]})");
  ASSERT_TRUE(read);
  std::vector<std::string> written;
  for (const auto& s : *read) written.push_back(ai::gate_suggestion_json(s).dump());
  EXPECT_EQ(
      written,
      (std::vector<std::string>{
          R"({"name":"A","gate_type":"range","x_parameter_index":1,"y_parameter_index":null,"coordinates":{"min":1},"parent_gate_name":null,"rationale":""})",
          R"({"name":"B","gate_type":"range","x_parameter_index":1,"y_parameter_index":null,"coordinates":null,"parent_gate_name":null,"rationale":""})",
          R"({"name":"C","gate_type":"rectangle","x_parameter_index":1,"y_parameter_index":2,"coordinates":[1],"parent_gate_name":"NULL","rationale":"why"})",
          R"({"name":"D","gate_type":"range","x_parameter_index":1,"y_parameter_index":null,"coordinates":7,"parent_gate_name":null,"rationale":""})"}));
}

// What the checks made of a reply: accepted names, then "name:reason" of the withheld ones.
std::pair<Names, Names> outcome(const ai::CheckedGateSuggestions& checked) {
  Names accepted, withheld;
  // Each list keeps the order of the reply, but how accepted and withheld suggestions were
  // interleaved is lost.
  for (const auto& s : checked.suggestions) accepted.push_back(s.name);
  for (const auto& w : checked.withheld) withheld.push_back(w.name + ":" + std::string(ai::json_name(w.reason)));
  return {accepted, withheld};
}

// Runs replies through reading, placing and checking against the real file. Suggestions are judged
// in the order written, and one may name an earlier one of the same reply as its parent, so the
// order of the gates within a row matters.
TEST(GateSuggestionChecks, SuggestionsArePlacedAndCheckedAgainstTheFile) {
  const auto context = read_context(suggestion_workspace());
  // The parent here is a workspace gate and not part of the reply, so it is found only through the
  // context.
  const Json cd3 = gate("CD3+", "range", 4, nullptr, range(1500, 250000), "Lymphocytes");
  // Each row is a reply of its own, so names from one row do not reach the next. The withheld
  // entries pair a name with the single reason reported for it.
  struct Case {
    std::string label;
    Json gates;
    Names accepted;
    Names withheld;
  };
  // The indices follow the panel listed at the top. "CD4+" on channel 4 is withheld because that
  // channel carries CD3, and "CD56+ NK" because no channel carries CD56. Index 99 lies beyond the
  // file's channels. A polygon of two points has too few vertices, and its child falls with it,
  // although the workspace has a usable gate of that name.
  const std::vector<Case> cases = {
      {"top level and under an existing gate",
       Json::array({gate("All CD3+", "range", 4, nullptr, range(1500, 250000)), cd3}),
       {"All CD3+", "CD3+"},
       {}},
      {"under a gate suggested earlier, which outranks the workspace's gate of that name",
       Json::array({gate("CD3+", "range", 4, nullptr, range(1500, 250000)),
                    gate("CD4+", "range", 8, nullptr, range(2000, 250000), "CD3+"),
                    gate("CD8+", "range", 7, nullptr, range(2000, 250000), "CD3+")}),
       {"CD3+", "CD4+", "CD8+"},
       {}},
      {"parents that are missing, in another letter case, or named twice in the workspace",
       Json::array({gate("A", "range", 4, nullptr, range(1500, 250000), "Monocytes"),
                    gate("B", "range", 4, nullptr, range(1500, 250000), "lymphocytes"),
                    gate("C", "range", 4, nullptr, range(1500, 250000), "Twice")}),
       {},
       {"A:parent", "B:parent", "C:parent"}},
      {"a parent code outranks the argument check's codes",
       Json::array({gate("CD19+", "range", 99, nullptr, Json::object(), "Monocytes")}),
       {},
       {"CD19+:parent"}},
      {"two earlier suggestions of one name make it ambiguous, accepted or not",
       Json::array({gate("T", "range", 4, nullptr, range(1500, 250000)),
                    gate("T", "range", 4, nullptr, range(1500, 250000)),
                    gate("CD4+", "range", 8, nullptr, range(2000, 250000), "T")}),
       {"T", "T"},
       {"CD4+:parent"}},
      {"the child of a withheld suggestion is withheld even where the workspace has that name",
       Json::array({gate("Lymphocytes", "polygon", 0, 2, polygon({{1, 1}, {2, 2}})),
                    gate("CD3+ T", "range", 4, nullptr, range(1500, 250000), "Lymphocytes")}),
       {},
       {"Lymphocytes:geometry", "CD3+ T:parent"}},
      {"markers the panel lacks or the axes do not carry",
       Json::array({gate("CD56+ NK", "range", 4, nullptr, range(1500, 250000)),
                    gate("CD4+", "range", 4, nullptr, range(1500, 250000))}),
       {},
       {"CD56+ NK:marker", "CD4+:marker"}},
      {"geometry: an index beyond the file, missing coordinates, an unknown type",
       Json::array({gate("Wide", "range", 99, nullptr, range(0, 1)), gate("Empty", "range", 4, nullptr, Json::object()),
                    gate("Star", "star", 4, nullptr, range(0, 1))}),
       {},
       {"Wide:geometry", "Empty:geometry", "Star:geometry"}},
      {"singlets along the corridor, beside it, and on axes that are no pulse pair",
       Json::array({gate("Singlets", "polygon", 0, 1, on_corridor(), "Lymphocytes"),
                    gate("Singlets 2", "polygon", 0, 1, off_corridor(), "Lymphocytes"),
                    gate("Singlets 3", "polygon", 0, 2, on_corridor())}),
       {"Singlets"},
       {"Singlets 2:singlet", "Singlets 3:singlet"}},
      {"a singlet rectangle over the whole plot crosses the corridor but keeps its doublet side",
       Json::array({gate("Singlets", "rectangle", 0, 1,
                         {{"x_min", 0}, {"x_max", 262144}, {"y_min", 0}, {"y_max", 262144}}, "Lymphocytes")}),
       {},
       {"Singlets:singlet"}},
      {"the corridor of a suggested parent's population",
       Json::array(
           {gate("Scatter", "rectangle", 0, 2, {{"x_min", 30000}, {"x_max", 90000}, {"y_min", 0}, {"y_max", 60000}}),
            gate("Singlets", "polygon", 0, 1, on_corridor(), "Scatter"),
            gate("Singlets 2", "polygon", 0, 1, off_corridor(), "Scatter")}),
       {"Scatter", "Singlets"},
       {"Singlets 2:singlet"}},
      {"a parent without population: the whole file's corridor only for a fifth of the file",
       Json::array({gate("Singlets", "polygon", 0, 1, on_corridor(), "Cells"),
                    gate("Singlets 2", "polygon", 0, 1, on_corridor(), "Few cells"),
                    gate("CD3+", "range", 4, nullptr, range(1500, 250000), "Few cells")}),
       {"Singlets", "CD3+"},
       {"Singlets 2:singlet"}},
      {"a singlet gate under an accepted suggestion whose events cannot be selected",
       Json::array({gate("Cells", "range", 0, nullptr, range(25000, 262144), "Few cells"),
                    gate("Singlets", "polygon", 0, 1, on_corridor(), "Cells")}),
       // The corridor rule looks only at the workspace: its "Cells" holds a fifth of the file.
       {"Cells", "Singlets"},
       {}},
  };
  // Shows that the count of "Cells" is exactly on the limit: 5 * 13004 = 65020, which is 4 more
  // than the events in the file, whereas 5 * 13003 = 65015 is one fewer. If the file's count
  // changes, the counts in the workspace have to change with it.
  ASSERT_EQ(5 * 13004, kFileEvents + 4);
  for (const auto& c : cases) {
    // The context is the same for all rows. Accepted suggestions of one row do not appear in it
    // for the next, because it is only read here.
    const auto checked = ai::parse_gate_suggestions(fenced(c.gates), kFile, context);
    const auto [accepted, withheld] = outcome(checked);
    EXPECT_EQ(accepted, c.accepted) << c.label;
    EXPECT_EQ(withheld, c.withheld) << c.label;
  }
}

// The coordinates are compared as text. Their keys come out sorted, max before min, and 1500 is
// written as 1500.0 because the helper builds them from doubles. The parent "null" has become a
// real null.
TEST(GateSuggestionChecks, AcceptedSuggestionsKeepWhatTheModelWrote) {
  const auto context = read_context(suggestion_workspace());
  const auto checked = ai::parse_gate_suggestions(
      fenced(Json::array({gate("CD3+", "range", 4, nullptr, range(1500, 250000), "null")})), kFile, context);
  ASSERT_EQ(checked.suggestions.size(), 1u);
  EXPECT_EQ(
      ai::gate_suggestion_json(checked.suggestions[0]).dump(),
      R"({"name":"CD3+","gate_type":"range","x_parameter_index":4,"y_parameter_index":null,"coordinates":{"max":250000.0,"min":1500.0},"parent_gate_name":null,"rationale":"measured"})");
}

// Without a readable file nothing can be verified, so all suggestions are withheld with that one
// reason. It comes before the others: C has an unknown parent and an index out of range, and is
// still reported as unverifiable.
TEST(GateSuggestionChecks, NothingToCheckOrNoFileToCheckAgainst) {
  const auto context = read_context(suggestion_workspace());
  const Json three = Json::array({gate("A", "range", 4, nullptr, range(1, 2)),
                                  gate("B", "polygon", 0, 1, on_corridor()),
                                  gate("C", "range", 99, nullptr, Json::object(), "Nowhere")});
  const auto missing = ai::parse_gate_suggestions(fenced(three), "/nonexistent/sample.fcs", context);
  EXPECT_EQ(outcome(missing), (std::pair<Names, Names>{{}, {"A:unverifiable", "B:unverifiable", "C:unverifiable"}}));
  // A file that exists but cannot be read as FCS withholds the three as well. Only their number is
  // compared here.
  const auto corrupted = ai::parse_gate_suggestions(fenced(three), shared_fcs("corrupted.fcs"), context);
  EXPECT_EQ(outcome(corrupted).second.size(), 3u);
  // A reply without a list gives two empty results and no error, since a model may rightly answer
  // in prose. With an empty list the absent file makes no difference either.
  EXPECT_EQ(outcome(ai::parse_gate_suggestions("No gates: CD3 is not in this panel.", kFile, context)),
            (std::pair<Names, Names>{}));
  EXPECT_EQ(outcome(ai::parse_gate_suggestions(fenced(Json::array()), "/nonexistent/sample.fcs", context)),
            (std::pair<Names, Names>{}));
}

// A suggestion can collect several codes, but only one reason is shown. The kind decides and not
// the position: parent before marker, marker before singlet, singlet before geometry. In the first
// row the parent code stands second and still wins over the missing coordinate in front of it.
TEST(GateSuggestionReasons, TheHighestKindOfCodeDecides) {
  using R = ai::WithheldReason;
  const std::vector<std::pair<std::vector<std::string>, R>> cases = {
      {{"missing_coordinate:min", "parent_unresolved:X", "marker_not_in_panel:CD56"}, R::Parent},
      {{"singlet_axes_not_a_pulse_pair:x", "marker_not_on_gate_axes:CD4:x"}, R::Marker},
      {{"polygon_needs_3_vertices:got_2", "singlet_off_corridor:y"}, R::Singlet},
      {{"parameter_out_of_range:x_parameter_index=99:file_has_16", "unknown_gate_type:star"}, R::Geometry},
  };
  for (const auto& [codes, reason] : cases) EXPECT_EQ(ai::withheld_reason_of(codes), reason) << codes.front();
}

// ---- the command ----

Json suggest_args(const std::string& instruction, Json context = suggestion_workspace(), std::string path = kFile) {
  // The command takes a single argument, named request, and its fields go inside that. The
  // defaults give the full workspace and the real file, so a test passes only what it changes.
  return {{"request",
           {{"instruction", instruction}, {"file_path", std::move(path)}, {"workspace_context", std::move(context)}}}};
}

// Joins tool and status in the order of the runs, so one comparison covers which tools ran, in
// what order and with what result.
std::vector<std::string> statuses_of(const OrderedJson& reply) {
  std::vector<std::string> out;
  for (const auto& run : reply.at("tool_executions")) {
    out.push_back(run.at("tool_name").get<std::string>() + ":" + run.at("status").get<std::string>());
  }
  return out;
}

Json claude_without_usage(Json reply) {
  reply.erase("usage");
  return reply;
}

// Two provider calls in one request: the first asks for four tools, and the second gives the gate
// list. The tools cover the three outcomes. create_gate is refused because it would change the
// workspace, analyze_distributions fails on a gate id that the workspace lacks, and the other two
// run.
TEST_F(ChatCommandTest, SuggestionsComeFromTheFinalReplyAfterTheToolsRan) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json(
      "POST", "/v1/messages",
      claude_tools(
          {{"t1", "list_parameters", Json::object()},
           {"t2",
            "create_gate",
            {{"name", "CD3+"}, {"gate_type", "range"}, {"x_parameter_index", 4}, {"coordinates", range(1500, 250000)}}},
           {"t3", "analyze_distributions", {{"parameter_indices", {4}}, {"gate_id", "nope"}}},
           {"t4", "propose_scatter_gate", Json::object()}},
          100, 40));
  // Only this text is searched for suggestions. The create_gate call in the first reply does not
  // become one, even though it describes the same CD3+ range.
  const std::string final_reply = fenced(
      Json::array({gate("CD3+", "range", 4, nullptr, range(1500, 250000), "Lymphocytes"),
                   gate("CD56+ NK", "range", 4, nullptr, range(1500, 250000), "Lymphocytes")}));
  server.reply_json("POST", "/v1/messages", claude_text(final_reply, 300, 60));
  const auto before = token_totals();
  const auto reply = answer_of("ai_suggest_gates", suggest_args("Gate the CD3+ T cells and NK cells"));

  // The explanation is the model's whole text with the fenced block still in it, including the
  // gate that was withheld.
  EXPECT_EQ(reply.at("explanation"), final_reply);
  ASSERT_EQ(reply.at("suggestions").size(), 1u);
  EXPECT_EQ(reply.at("suggestions")[0].at("parent_gate_name"), "Lymphocytes");
  EXPECT_EQ(reply.at("withheld").dump(), R"([{"name":"CD56+ NK","reason":"marker"}])");
  EXPECT_EQ(statuses_of(reply), (std::vector<std::string>{"list_parameters:ran", "create_gate:refused",
                                                          "analyze_distributions:failed", "propose_scatter_gate:ran"}));
  // The proposers measure as in a Copilot turn.
  EXPECT_TRUE(starts(reply.at("tool_executions")[3].at("result"), "Proposal P"))
      << reply.at("tool_executions")[3].at("result");
  const auto& refused = reply.at("tool_executions")[1];
  EXPECT_TRUE(starts(refused.at("result"), "Not run: create_gate changes the workspace, and nothing is applied"));
  EXPECT_TRUE(refused.at("duration_ms").is_number_unsigned());
  // The sum over both calls: 100 + 300 input tokens and 40 + 60 output tokens. The application's
  // totals must grow by the same amounts.
  EXPECT_EQ(reply.at("usage").dump(), R"({"input_tokens":400,"output_tokens":100})");
  EXPECT_EQ(token_totals().first - before.first, 400u);
  EXPECT_EQ(token_totals().second - before.second, 100u);
  // The reply is an ordered JSON object, so this pins the order in which its keys are written as
  // well as their names.
  std::vector<std::string> keys;
  for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"explanation", "suggestions", "withheld", "tool_executions", "usage"}));

  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The system prompt is the suggestion instructions followed directly by the Copilot prompt,
  // which starts with its role line.
  const std::string system = bodies[0].at("system");
  EXPECT_TRUE(system.starts_with(ai::kGateSuggestionInstructions));
  // Pins the length of the instructions in bytes, so an edit to their text has to change this
  // number too.
  EXPECT_EQ(ai::kGateSuggestionInstructions.size(), 4673u);
  EXPECT_TRUE(system.substr(ai::kGateSuggestionInstructions.size()).starts_with(ai::kCopilotRoleLine));
  EXPECT_EQ(bodies[0].at("tools").size(), 27u);
  EXPECT_EQ(bodies[0].at("max_tokens"), 4096);
  EXPECT_EQ(bodies[0].at("messages").dump(), R"([{"content":"Gate the CD3+ T cells and NK cells","role":"user"}])");
  // The second call carries the assistant's calls, then one result per call, in order.
  const auto& history = bodies[1].at("messages");
  // One user message, one assistant message that holds all four calls, and four messages with one
  // result each. The result of t2 is therefore at index 3, behind that of t1 at index 2.
  ASSERT_EQ(history.size(), 6u) << history.dump();
  EXPECT_EQ(history[1].at("content").size(), 4u);
  EXPECT_EQ(history[3].at("content")[0].at("tool_use_id"), "t2");
  // The model is told of the refusal in the same words the user sees in the tool run.
  EXPECT_EQ(history[3].at("content")[0].at("content"), refused.at("result"));
}

// The single scripted reply is served again for each call, so the model asks for a tool without
// end and only the step limit stops it. With 7 and 3 tokens a call, ten calls make 70 and 30.
TEST_F(ChatCommandTest, SuggestionRequestsStopAfterTenProviderCalls) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_tools({{"t", "list_gates", Json::object()}}, 7, 3));
  const auto before = token_totals();
  const auto reply = answer_of("ai_suggest_gates", suggest_args(""));
  EXPECT_EQ(server.requests().size(), 10u);
  EXPECT_EQ(
      reply.at("explanation"),
      "I stopped after 10 steps without finishing that request.\n\nAsk me to continue, or try a narrower request — "
      "one population at a time is usually enough to finish.");
  // The tool asked for by the tenth reply is run as well, although no further call carries its
  // result to the model.
  EXPECT_EQ(reply.at("tool_executions").size(), 10u);
  EXPECT_EQ(reply.at("suggestions"), Json::array());
  EXPECT_EQ(reply.at("withheld"), Json::array());
  EXPECT_EQ(reply.at("usage").dump(), R"({"input_tokens":70,"output_tokens":30})");
  EXPECT_EQ(token_totals().first - before.first, 70u);
  // An empty instruction is not refused. It goes out as an empty user message.
  EXPECT_EQ(server.request_bodies()[0].at("messages")[0].at("content"), "");
}

// The loop goes on only when the finish reason is tool_use and there are calls to run. Each of the
// two replies lacks one of these, so each is final after a single request, and its text is read
// for suggestions.
TEST_F(ChatCommandTest, SuggestionRepliesThatEndTheLoop) {
  activate(ai::ProviderType::Claude, server.origin());
  const std::string block = fenced(Json::array({gate("CD3+", "range", 4, nullptr, range(1500, 250000))}));
  // Tool calls under a finish reason other than tool_use are not run; tool_use without calls is final.
  Json with_calls = claude_tools({{"t", "list_gates", Json::object()}});
  with_calls["stop_reason"] = "max_tokens";
  // The text stands after the tool call in the content, and the gate list in it is still found.
  with_calls["content"].push_back({{"type", "text"}, {"text", block}});
  Json without_calls = claude_without_usage(claude_text(block));
  without_calls["stop_reason"] = "tool_use";
  for (const Json& final_reply : {with_calls, without_calls}) {
    // Each reply gets its own server, so that the request count starts at zero. The variable
    // points the client there instead of at the fixture's server, and only for one pass of the
    // loop.
    ProviderServer provider;
    ScopedEnv to_provider{"MORVANTIX_ANTHROPIC_URL", provider.origin()};
    provider.reply_json("POST", "/v1/messages", final_reply);
    const auto reply = answer_of("ai_suggest_gates", suggest_args("Gate CD3"));
    EXPECT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(reply.at("tool_executions"), Json::array());
    EXPECT_EQ(reply.at("suggestions").size(), 1u) << reply.at("explanation");
  }
  ProviderServer quiet;
  ScopedEnv to_quiet{"MORVANTIX_ANTHROPIC_URL", quiet.origin()};
  quiet.reply_json("POST", "/v1/messages", claude_without_usage(claude_text("No block here.")));
  // A provider that reports no usage gives counts of zero, not a null or an absent key.
  EXPECT_EQ(answer_of("ai_suggest_gates", suggest_args("Gate CD3")).at("usage").dump(),
            R"({"input_tokens":0,"output_tokens":0})");
}

// The failures are checked in stages, and the settings carry over from one to the next, so the
// blocks cannot be moved freely. The first check relies on no provider having been activated yet.
TEST_F(ChatCommandTest, SuggestionRequestFailures) {
  EXPECT_EQ(failure_of("ai_suggest_gates", suggest_args("x")), "No AI provider configured.");
  struct ArgCase {
    Json args;
    std::string message;
  };
  // These run while no provider is configured, which shows that the arguments are read before the
  // provider is looked up. The messages name the struct and its number of fields, so a new field
  // in the request changes the one about length.
  const std::vector<ArgCase> arg_cases = {
      {Json::object(), "command ai_suggest_gates missing required key request"},
      {{{"request", {{"instruction", "x"}, {"workspace_context", {{"gates", Json::array()}}}}}},
       "missing field `file_path`"},
      {{{"request", {{"instruction", "x"}, {"file_path", 3}, {"workspace_context", {{"gates", Json::array()}}}}}},
       "invalid type: integer `3`, expected a string"},
      {{{"request", {{"instruction", "x"}, {"file_path", "f"}, {"workspace_context", Json::object()}}}},
       "missing field `gates`"},
      {{{"request", Json::array({"x", "f"})}},
       "invalid length 2, expected struct AiGateSuggestionRequest with 3 elements"},
      {{{"request", "x"}}, "invalid type: string \"x\", expected struct AiGateSuggestionRequest"},
  };
  for (const auto& c : arg_cases) {
    // The prefix is the same for an absent argument and for one of the wrong shape.
    EXPECT_EQ(failure_of("ai_suggest_gates", c.args),
              "invalid args `request` for command `ai_suggest_gates`: " + c.message);
  }

  // Configurations: the first of the active type decides; the hosted service needs its key here.
  activate(ai::ProviderType::Managed, server.origin());
  EXPECT_EQ(failure_of("ai_suggest_gates", suggest_args("x")), "Active provider is not properly configured");
  activate(ai::ProviderType::Claude, server.origin());
  // The copy is taken before the first entry is switched off and therefore stays enabled. The
  // command still fails, because it looks at the first entry of the active type and does not move
  // on to a usable second one.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) {
    ai::ProviderConfig second = *s.first_of(ai::ProviderType::Claude);
    s.first_of(ai::ProviderType::Claude)->enabled = false;
    s.providers.push_back(std::move(second));
  }));
  EXPECT_EQ(failure_of("ai_suggest_gates", suggest_args("x")), "Active provider is not properly configured");
  // Takes the copy away again, and the activate call that follows makes the first entry usable for
  // the last check.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) { s.providers.pop_back(); }));
  activate(ai::ProviderType::Claude, server.origin());

  // A provider failure after tools ran fails the command and leaves the totals as they were.
  server.reply_json("POST", "/v1/messages", claude_tools({{"t1", "list_parameters", Json::object()}}));
  // 529 has no standard reason phrase, so the message carries a placeholder in its place.
  server.reply("POST", "/v1/messages", ScriptedReply::text("overloaded", 529));
  const auto before = token_totals();
  EXPECT_EQ(failure_of("ai_suggest_gates", suggest_args("x")),
            "Claude API error (529 <unknown status code>): overloaded");
  // The first call succeeded and used tokens, but a command that fails adds none of them. Compare
  // the full context window, where the turn ends with an answer and its tokens are counted.
  EXPECT_EQ(token_totals(), before);
}

}  // namespace
}  // namespace morvantix::app::testing
