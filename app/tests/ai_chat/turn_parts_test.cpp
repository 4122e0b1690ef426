// The pieces a Copilot turn is built from: its request and reply records, the system prompt, the
// stop texts, what the analyst typed (numbers, top level, own method, redo), the numbers of a text,
// the order of the reply's actions and the figure export's checks.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/figures/figures.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/gate_validation.hpp"

namespace morvantix::ai {
namespace {

using json::Json;

// Turns the reader's outcome into one string for the table. The text is parsed before the reader
// sees it, so rows must hold well-formed JSON; only the shape and the values are under test.
std::string read_error(const char* text) {
  ChatWithToolsRequest request;
  auto read = read_value(Json::parse(text), request);
  return read ? std::string("ok") : read.error();
}

// A request may come as an object with named fields or as an array in field order. In an object,
// unknown keys are ignored and an optional field may be null or absent. `workspace_context` is
// required, and null doesn't stand in for it. When several required fields are absent, only one is
// named: the row with just a system prompt reports `messages`.
TEST(CopilotRequest, ReaderRulesAndMessages) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // The number limits are those of an unsigned 32-bit integer: 4294967295 is read and 4294967296
  // refused, like -1 and 1.5. As an array, a request may leave out its last two elements, so six
  // of eight are enough and five are not; a ninth is refused. A message needs at least four of its
  // five elements. Role names are case-sensitive, but the form {"assistant": null} is accepted
  // too.
  const Case cases[] = {
      {R"({"messages": [], "workspace_context": {"gates": []}})", "ok"},
      {R"({"messages": [], "workspace_context": {"gates": []}, "read_only": null, "max_tokens": null, "other": [1]})",
       "ok"},
      {R"({"messages": [], "workspace_context": null})", "invalid type: null, expected struct WorkspaceContext"},
      {R"({"messages": []})", "missing field `workspace_context`"},
      {R"({"system_prompt": "x"})", "missing field `messages`"},
      {R"({"messages": [], "workspace_context": {"gates": []}, "max_tokens": -1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"messages": [], "workspace_context": {"gates": []}, "max_tokens": 1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"messages": [], "workspace_context": {"gates": []}, "max_iterations": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"messages": [], "workspace_context": {"gates": []}, "max_tokens": 4294967295})", "ok"},
      {R"([[], null, {"gates": []}, null, null])",
       "invalid length 5, expected struct ChatWithToolsRequest with 8 elements"},
      {R"([[], null, {"gates": []}, null, null, null])", "ok"},
      {R"([[], null, {"gates": []}, null, null, null, null, null, 1])",
       "invalid length 9, expected fewer elements in array"},
      {R"("hello")", "invalid type: string \"hello\", expected struct ChatWithToolsRequest"},
      {R"({"messages": [{"role": "User", "content": ""}], "workspace_context": {"gates": []}})",
       "unknown variant `User`, expected one of `system`, `user`, `assistant`, `tool`"},
      {R"({"messages": [{"role": {"assistant": null}, "content": ""}], "workspace_context": {"gates": []}})", "ok"},
      {R"({"messages": [["user", "hi", null, null]], "workspace_context": {"gates": []}})", "ok"},
      {R"({"messages": [["user", "hi", null]], "workspace_context": {"gates": []}})",
       "invalid length 3, expected struct ChatMessage with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.expected) << c.text;
}

// Compares the full text, so a change in key order or in how unset values are written fails here.
// Unset values such as status, duration, usage and intent appear as null instead of being left
// out.
TEST(CopilotReply, WrittenInItsFixedOrder) {
  ChatWithToolsResponse response;
  response.content = "Done";
  ToolExecution ran{"create_gate", Json{{"name", "CD4"}}, "Error: refused", true, ToolStatus::Refused, 12};
  ToolExecution plan{"list_gates", Json::object(), "none", false, std::nullopt, std::nullopt};
  response.tool_executions = {ran, plan};
  // `destructive` is written for both deletions, also when it is false, while the compensation
  // action carries nothing but its type.
  response.actions = {DeleteGateAction{"g1", false}, DeleteGateAction{"g2", true}, ToggleCompensationAction{}};
  response.moved_gates = {{"CD3+", "Singlets"}};
  response.unmatched_numbers = {"12,346"};
  EXPECT_EQ(
      chat_with_tools_response_json(response).dump(),
      R"({"content":"Done","tool_executions":[{"tool_name":"create_gate","arguments":{"name":"CD4"},)"
      R"("result":"Error: refused","is_error":true,"status":"refused","duration_ms":12},{"tool_name":"list_gates",)"
      R"("arguments":{},"result":"none","is_error":false,"status":null,"duration_ms":null}],)"
      R"("actions":[{"type":"delete_gate","gate_id":"g1","destructive":false},)"
      R"({"type":"delete_gate","gate_id":"g2","destructive":true},{"type":"toggle_compensation"}],"usage":null,)"
      R"("moved_gates":[{"gate":"CD3+","parent":"Singlets"}],)"
      R"("unmatched_numbers":["12,346"],"intent":null})");
  // The same error flag gives Refused for create_gate but Failed for propose_scatter_gate. The
  // third argument outranks the error flag: with it set, the status is NotRun.
  EXPECT_EQ(tool_status("create_gate", true, false), ToolStatus::Refused);
  EXPECT_EQ(tool_status("propose_scatter_gate", true, false), ToolStatus::Failed);
  EXPECT_EQ(tool_status("create_gate", true, true), ToolStatus::NotRun);
  EXPECT_EQ(tool_status("list_gates", false, false), ToolStatus::Ran);
}

TEST(SystemPrompt, WorkspaceSections) {
  // The three gates carry less and less data, to show what is filled in. A gate without axes,
  // count or percentage gets "?", 0 and 0.0%, and one without an origin loses the "made by" part.
  // For g1, `this_conversation` wins over the origin "auto-gating".
  auto context = read_workspace_context(Json::parse(R"({
    "active_file_path": "/data/run 1/donor1.fcs",
    "open_files": [{"name": "donor1.fcs", "path": "/a"}, {"name": "donor2.fcs", "path": "/b"}],
    "sample_groups": [{"id": "s", "name": "Controls", "file_paths": ["/a"]}],
    "gates": [{"id": "g1", "name": "Lymphocytes", "gate_type": "polygon", "axes": "FSC-A vs SSC-A", "event_count": 41250,
               "percent_of_parent": 62.5, "this_conversation": true, "origin": "auto-gating"},
              {"id": "g2", "name": "Singlets", "gate_type": "polygon", "parent_id": "g1", "origin": "the analyst"},
              {"id": "g3", "name": "Bare", "gate_type": "range"}],
    "spillover_channels": ["A", "B"], "spillover_values": [1],
    "current_plot": {"x_parameter": 0, "y_parameter": 3, "x_transform": "linear", "y_transform": "logicle"}})"));
  ASSERT_TRUE(context) << context.error();
  // Without a prompt of its own the request gets the default introduction. Paths are cut to the
  // file name, even with a space in the folder, and a parent is shown by its id, or as "root" when
  // there is none. The compensation count comes from the channel names.
  EXPECT_EQ(
      build_system_prompt(std::nullopt, *context),
      "You are the Morvantix AI Copilot — an expert flow cytometry analysis assistant.\n\n"
      "## Current Workspace State\n"
      "Active file: donor1.fcs\n"
      "Open files (2): donor1.fcs, donor2.fcs\n"
      "Sample groups: Controls (1 files)\n"
      "Current gates:\n"
      "  - Lymphocytes [g1] (polygon on FSC-A vs SSC-A, parent: root, events: 41250, 62.5%, made by: you, in this "
      "conversation)\n"
      "  - Singlets [g2] (polygon on ?, parent: g1, events: 0, 0.0%, made by: the analyst)\n"
      "  - Bare [g3] (range on ?, parent: root, events: 0, 0.0%)\n"
      "Compensation: applied (2 channels); data tools return compensated values.\n"
      "Current plot: parameter [0] vs [3] (transforms: linear/logicle)");
  // A prompt that is given replaces the default introduction even when it has no text, so the
  // result starts with the blank line. An open file isn't an active one: without an active path
  // the state ends at "No file currently loaded."
  auto bare = read_workspace_context(
      Json::parse(R"({"gates": [], "active_file_path": null, "open_files": [{"name": "a", "path": "b"}]})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(build_system_prompt(std::string(), *bare), "\n\n## Current Workspace State\nNo file currently loaded.");
  // Backslashes separate folders too, whatever system the test runs on. An empty channel list is
  // reported as compensation not applied, so the model knows the values are raw.
  auto windows = read_workspace_context(
      Json::parse(R"({"gates": [], "active_file_path": "C:\\runs\\tube.fcs", "spillover_channels": []})"));
  ASSERT_TRUE(windows);
  EXPECT_EQ(
      build_system_prompt(std::string("Base"), *windows),
      "Base\n\n## Current Workspace State\nActive file: tube.fcs\nCompensation: not applied; data tools return raw "
      "values.");
}

// These texts are compared in full because the analyst reads them as they are. In most of them a
// count of zero drops the sentence about proposed actions.
TEST(StopTexts, EveryComposer) {
  EXPECT_EQ(
      agent_stop_message(10, 0),
      "I stopped after 10 steps without finishing that request.\n\nAsk me to continue, or try a narrower request — "
      "one population at a time is usually enough to finish.");
  EXPECT_EQ(agent_stop_message(10, 2),
            "I stopped after 10 steps without finishing that request. The 2 action(s) I proposed along the way are "
            "unaffected and still awaiting your approval.\n\nAsk me to continue, or try a narrower request — one "
            "population at a time is usually enough to finish.");
  EXPECT_EQ(context_full_reply(0),
            "I stopped because this conversation filled the local model's context window.\n\nStart a new chat to "
            "continue, or ask for fewer populations at a time.");
  // The exception to that rule: a stop for repeated pending gates keeps the sentence about
  // proposed actions even when the count is 0.
  EXPECT_EQ(
      gate_stop_message(RepeatedPendingGates{3}, 0),
      "I stopped after proposing gates that were already awaiting your approval 3 times in a row. The 0 action(s) "
      "I proposed along the way are unaffected and still awaiting your approval.\n\nReview them below, then ask me "
      "for the next population.");
  EXPECT_EQ(gate_stop_message(RefusedPlacements{3, PlacementRefusalKind::TypedBoundaries}, 0),
            "I stopped after 3 attempts to place a gate. Each one was refused because its boundaries were typed in by "
            "the model instead of measured from this file by Morvantix's gating tools, so none of them were "
            "created.\n\nAsk again naming the population, so the measuring tools are used, or draw the gate directly "
            "on the plot.");
  // With one marker the text speaks of a channel and a population; with several, as below, it uses
  // the plural and joins the names as "A, B or C".
  EXPECT_EQ(gate_stop_message(MarkersWithoutChannel{{"CD25"}}, 1),
            "This file has no separate CD25 channel, so I can't gate a population defined by CD25. I stopped rather "
            "than use another channel in its place. The 1 action(s) proposed earlier in this conversation are "
            "unaffected and still awaiting your approval.\n\nIf a channel does carry CD25, name it with Edit Parameter "
            "Names; otherwise ask for a gate this panel can support.");
  EXPECT_EQ(gate_stop_message(MarkersWithoutChannel{{"A", "B", "C"}}, 0),
            "This file has no separate A, B or C channels, so I can't gate populations defined by them. I stopped "
            "rather than use other channels in their place.\n\nIf a channel does carry A, B or C, name it with Edit "
            "Parameter Names; otherwise ask for a gate this panel can support.");
  // An empty marker list must still give a text. The place of the names stays blank, which leaves
  // the two spaces in a row, and 32 characters are just enough to show that.
  EXPECT_EQ(gate_stop_message(MarkersWithoutChannel{}, 0).substr(0, 32), "This file has no separate  chann");
}

// Writes each mention in its own brackets with all its readings inside, so "[1234 1.234]" is one
// number read two ways and "[5][3]" is two numbers. The order of the readings is checked as well.
std::string values_of(std::string_view text) {
  std::string out;
  for (const auto& mention : pending_proposals::extract_numbers(text)) {
    out += "[";
    for (std::size_t i = 0; i < mention.values.size(); ++i)
      out += (i ? " " : "") + fmt::format("{}", mention.values[i]);
    out += "]";
  }
  return out;
}

// A single separator followed by exactly three digits is ambiguous, so both readings are kept: a
// comma puts thousands first (1234, then 1.234), a point puts the decimal first. With other digit
// counts, "1,5" can only be 1.5. When both separators occur, the last is the decimal one, so
// "1,234.5" and "1.234,5" are both 1234.5. A separator repeated in groups of three marks
// thousands.
TEST(NumberMentions, EveryReading) {
  struct Case {
    std::string text;
    std::string values;
  };
  // Full-width digits and the Unicode minus count like the plain ones. A hyphen is a sign in
  // "(-5)" but not after a letter or digit, so "5-3" gives 5 and 3. A "k" multiplies by 1000 only
  // when it ends the word: "5k" is 5000, "5kg" gives nothing. Digits inside a name such as CD45
  // are skipped. A value too large for a double, such as 1e400, becomes infinity and is not
  // dropped.
  const Case cases[] = {
      {"1,234", "[1234 1.234]"},
      {"1,5", "[1.5]"},
      {"1.234", "[1.234 1234]"},
      {"1.5", "[1.5]"},
      {"2^10", "[1024]"},
      {"2^-1", "[0.5]"},
      {"2^", "[2]"},
      {"1e-3", "[0.001]"},
      {"1.5e3", "[1500]"},
      {"1E5", "[100000]"},
      {"1e+5", "[5]"},
      {"1e400", "[inf]"},
      {"１２３", "[123]"},
      {"１，２３４", "[1234 1.234]"},
      {"\u22125", "[-5]"},
      {"5k and 5K", "[5000][5000]"},
      {"5kg 10mg", ""},
      {"3x", "[3]"},
      {"CD45 FL1-A a1.2 .5", ""},
      {"x-5 CD3-5", "[5][5]"},
      {"(-5)", "[-5]"},
      {"5-3", "[5][3]"},
      {"12.", "[12]"},
      {"1_000", "[1]"},
      {"10 000", "[10][0]"},
      {"p<0.05", "[0.05]"},
      {"1.234.567", "[1234567]"},
      {"1,234,567", "[1234567]"},
      {"1,2,3", "[123]"},
      {"1,234.5 1.234,5", "[1234.5][1234.5]"},
      {"1.23.4", "[123.4]"},
      {"12345.678", "[12345.678 12345678]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(values_of(c.text), c.values) << c.text;
}

ChatMessage user(std::string text) { return {ChatRole::User, std::move(text), {}, {}, {}}; }

// Only the two latest user messages count, and the newest comes first. So 7777 from the oldest is
// ignored, and the assistant's 42 is neither read nor takes up one of the two places.
TEST(RequestContext, NumbersOfTheTwoLatestUserMessages) {
  pending_proposals::RequestProposalState context;
  pending_proposals::read_request_context(context,
                                          std::vector<ChatMessage>{user("CD19 at 7777"),
                                                                   user("Use 3.5 for CD3"),
                                                                   {ChatRole::Assistant, "42", {}, {}, {}},
                                                                   user("Set CD4 above 1,000. CD4 and CD8 above 500")});
  // Four entries come from three typed numbers, because "1,000" is stored once for each reading,
  // 1000 and 1. The digits in CD4, CD8 and CD3 add none.
  ASSERT_EQ(context.user_numbers.size(), 4u);
  EXPECT_EQ(context.user_numbers[0].value, 1000);
  EXPECT_EQ(context.user_numbers[1].value, 1);
  EXPECT_EQ(context.user_numbers[0].marker, "CD4");
  // The words are those of the number's own clause, in lower case. Here the comma does split the
  // number, into "1" and "000".
  EXPECT_EQ(context.user_numbers[0].words, (std::vector<std::string>{"set", "cd4", "above", "1", "000"}));
  EXPECT_EQ(context.user_numbers[2].value, 500);
  // This clause names both CD4 and CD8, so the 500 can't be tied to either and has no marker.
  EXPECT_FALSE(context.user_numbers[2].marker);
  EXPECT_EQ(context.user_numbers[3].value, 3.5);
  EXPECT_EQ(context.user_numbers[3].marker, "CD3");
  EXPECT_FALSE(context.root_requested);
  EXPECT_FALSE(context.replacement);
  // A comma or point between digits doesn't end a clause, so "1,000" and "3.5" stay whole. The
  // comma after "z" closes it without adding an empty clause. Spaces at the start of a clause are
  // kept.
  EXPECT_EQ(pending_proposals::message_clauses("Set CD4 above 1,000. CD8 at 3.5!x;y\nz,"),
            (std::vector<std::string>{"Set CD4 above 1,000", " CD8 at 3.5", "x", "y", "z"}));
}

// The three flags are independent, so one message can set two: "tighten the CD3 gate above 2000"
// asks for a redo and also brings its own number. "red cells" sets none, although "red" begins the
// word "redo".
TEST(RequestContext, TopLevelMethodAndRedo) {
  struct Case {
    std::string latest;
    bool top;
    bool method;
    bool redo;
  };
  const Case cases[] = {
      {"put it ungated", true, false, false},
      {"Replacement please", false, false, true},
      {"make it wide", false, false, false},
      {"red cells", false, false, false},
      {"やり直してください", false, false, true},
      {"gate CD4 vs CD8 at the root", true, true, false},
      {"tighten the CD3 gate above 2000", false, true, true},
  };
  for (const auto& c : cases) {
    // A fresh context for each message keeps flags set by one row out of the next.
    pending_proposals::RequestProposalState context;
    pending_proposals::read_request_context(context, std::vector<ChatMessage>{user(c.latest)});
    EXPECT_EQ(context.root_requested, c.top) << c.latest;
    EXPECT_EQ(context.own_method, c.method) << c.latest;
    EXPECT_EQ(context.replacement, c.redo) << c.latest;
  }
  // An empty conversation is allowed and simply gives no numbers.
  pending_proposals::RequestProposalState empty;
  pending_proposals::read_request_context(empty, std::vector<ChatMessage>{});
  EXPECT_TRUE(empty.user_numbers.empty());
}

// The notes follow a fixed order, not that of the message: "quadrant gate on a histogram" names
// the quadrant first but gives "a histogram" first. The last row triggers all seven notes and so
// fixes the full order.
TEST(UserMethod, NotesInTheirFixedOrder) {
  using V = std::vector<std::string>;
  struct Case {
    std::string message;
    V notes;
  };
  // Many rows are near misses that must stay without a note. "controls using beads" names a
  // control but doesn't ask to use it, and "skip the singlets" names no gate. A bare number after
  // a marker counts at 500 but not at 50, whereas "of 50" counts. "500 cells" and "top 10" are
  // amounts, not boundaries. "vs", "vs." and "×" between two markers ask for axes; "and" doesn't.
  const Case cases[] = {
      {"", {}},
      {"Show me the controls", {}},
      {"gate it using the unstained control", {"a control"}},
      {"controls using beads", {}},
      {"Use FMO", {"a control"}},
      {"FMO-based gates", {}},
      {"コントロールを使って", {"a control"}},
      {"コントロールを見せて", {}},
      {"quadrant gate on a histogram", {"a histogram", "quadrants"}},
      {"CD4 vs CD8", {"its own axes"}},
      {"CD4 vs. CD8", {"its own axes"}},
      {"CD4×CD8", {"its own axes"}},
      {"CD4 and CD8", {}},
      {"skip the CD3 gate", {"skipping a parent gate"}},
      {"without gating", {"skipping a parent gate"}},
      {"skip the singlets", {}},
      {"CD25 above 2000", {"its own numbers"}},
      {"≥ 5", {"its own numbers"}},
      {"CD4 500", {"its own numbers"}},
      {"CD4 of 50", {"its own numbers"}},
      {"CD4 50", {}},
      {"CD4 1,000", {}},
      {"than 5", {}},
      {"top 10", {}},
      {"500以上", {"its own numbers"}},
      {"500 cells", {}},
      {"keep my gates", {"its existing gates"}},
      {"use the existing gates", {"its existing gates"}},
      {"Use the FMO, a histogram and quadrants, CD4 vs CD8, skip the CD3 gate, cut above 500, keep my gates",
       {"a control", "a histogram", "quadrants", "its own axes", "skipping a parent gate", "its own numbers",
        "its existing gates"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gating_plan::read_user_method(c.message), c.notes) << c.message;
  // Japanese is written without spaces, so one is put wherever the script changes between Japanese
  // and Latin letters or digits. The space already there before "2" isn't doubled.
  EXPECT_EQ(gating_plan::space_script_boundaries("CD4陽性T細胞and 2群"), "CD4 陽性 T 細胞 and 2 群");
  // Signs at the ends of a word are trimmed, so "--CD3+" becomes "CD3", while an apostrophe or
  // slash inside stays. "---" leaves an empty word in the list, so callers must expect one.
  EXPECT_EQ(gate_validation::split_message_words("--CD3+ it's a/b --- x"),
            (std::vector<std::string>{"CD3", "it's", "a/b", "", "x"}));
}

// A gate must follow the gates it refers to, whatever order the model proposed them in. Actions
// that aren't gates, like the transform here, go to the front.
TEST(ReplyActions, ParentsComeBeforeTheirChildren) {
  const auto gate = [](const Json& definition) {
    return AssistantAction{CreateGateAction{proposed_gate_from_json(definition)}};
  };
  // The links differ in kind. CD4+ names its parent by id, and CD3+ comes later in the list. DP
  // names two operands, "g-q" and "Q2", both found in the lists of Quads. A and B name each other
  // as parent, so no order can satisfy both.
  std::vector<AssistantAction> actions = {
      gate({{"name", "CD4+"}, {"parent_gate_id", "g-cd3"}}),
      SetTransformAction{"x", "logicle"},
      gate({{"name", "DP"}, {"operand_gate_ids", {"g-q", "Q2"}}}),
      gate({{"name", "CD3+"}, {"gate_id", "g-cd3"}}),
      gate({{"name", "Quads"}, {"gate_ids", {"g-q"}}, {"names", {"Q1", "Q2"}}}),
      gate({{"name", "A"}, {"parent_gate_name", "B"}}),
      gate({{"name", "B"}, {"parent_gate_name", "A"}}),
  };
  pending_proposals::RequestProposalState context;
  // Reorders `actions` in place, so the loop below reads the new order from the same vector.
  EXPECT_TRUE(pending_proposals::finalize_reply_actions(context, actions).empty());
  std::vector<std::string> order;
  for (const auto& action : actions) {
    // The transform isn't a gate, so the pointer is null and a fixed label stands in for its name.
    const auto* create = std::get_if<CreateGateAction>(&action);
    order.push_back(create ? create->definition.name.value() : "transform");
  }
  // CD3+ now precedes CD4+, and Quads precedes DP. The A and B loop is neither dropped nor
  // endless: both gates come last, in the order they were given.
  EXPECT_EQ(order, (std::vector<std::string>{"transform", "CD3+", "CD4+", "Quads", "DP", "A", "B"}));
}

TEST(FigureExport, ArgumentsAreCheckedBeforeThePage) {
  std::vector<figures::ExportRequest> sent;
  figures::FigureBridge bridge;
  // Reports "fig.svg" whatever the format, which is why the PNG texts below name that file too:
  // the name in the reply comes from the report, not from the request.
  bridge.export_figure =
      [&](const figures::ExportRequest& request) -> std::expected<figures::ExportReport, std::string> {
    sent.push_back(request);
    return figures::ExportReport{"saved", "fig.svg", std::nullopt};
  };
  const WorkspaceContext workspace;
  // Holds the bridge by reference, so the callbacks assigned further down take effect without
  // building this lambda again.
  const auto run = [&](const char* arguments) {
    return figures::run_figure_tool({"c", "export_figure", Json::parse(arguments)}, workspace, bridge);
  };
  struct Case {
    const char* arguments;
    std::string content;
    bool error;
  };
  // Width may be 200 to 4000 with both ends included, and height starts at 150; a number given as
  // a string gets the same error as one out of range. The format is read without its leading dot
  // and in any case, so ".PNG" passes. Arguments that don't apply, like dpi for an SVG or a
  // folder, don't fail the export: each adds a note, in a fixed order.
  const Case cases[] = {
      {R"({})", "Error: format is required: svg, pdf or png", true},
      {R"({"format": "png file"})", "Error: format \"png file\" is not one of svg, pdf, png", true},
      {R"({"format": "jpeg"})", "Error: format \"jpeg\" is not one of svg, pdf, png", true},
      {R"({"format": "svg", "width": 199.5})", "Error: width must be a number from 200 to 4000", true},
      {R"({"format": "svg", "width": 4000.5})", "Error: width must be a number from 200 to 4000", true},
      {R"({"format": "svg", "height": "100"})", "Error: height must be a number from 150 to 4000", true},
      {R"({"format": ".PNG", "width": 200, "dpi": 300})", "The user saved the figure as PNG (\"fig.svg\").", false},
      {R"({"format": "svg", "width": 4000, "dpi": 300, "folder": "/tmp", "file_name": "x"})",
       "The user saved the figure as SVG (\"fig.svg\").\nNote: dpi was ignored: a SVG is vector.\nNote: file_name was "
       "ignored: the user chooses where to save in the save dialog.\nNote: folder was ignored: the user chooses where to "
       "save in the save dialog.",
       false},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.content, c.content) << c.arguments;
    EXPECT_EQ(result.is_error, c.error) << c.arguments;
  }
  // Of the eight rows only the last two got past the checks, so the first request is the PNG and
  // the second the SVG.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].format, "png");
  EXPECT_EQ(sent[0].dpi, 300);
  // The dpi is not only noted as ignored but also removed from the request, so the page never sees
  // it for a vector format.
  EXPECT_FALSE(sent[1].dpi);
  EXPECT_EQ(sent[1].width, 4000);
  // The format is read trimmed, as every text argument of the figure tools.
  EXPECT_EQ(run(R"({"format": " png "})").content, "The user saved the figure as PNG (\"fig.svg\").");
  // The extra call added a third request, so this looks at the last one and not at a fixed index.
  EXPECT_EQ(sent.back().format, "png");
  // A cancelled dialog gets its own text, not an "Error:" one, and tells the model not to export
  // again unasked, which would open the dialog once more.
  bridge.export_figure = [](const figures::ExportRequest&) -> std::expected<figures::ExportReport, std::string> {
    return figures::ExportReport{"cancelled", std::nullopt, std::nullopt};
  };
  EXPECT_EQ(run(R"({"format": "pdf"})").content,
            "The user cancelled the save dialog; no PDF was written. Do not export again unless they ask.");
  // A failure report may come without a reason, and the text then says so.
  bridge.export_figure = [](const figures::ExportRequest&) -> std::expected<figures::ExportReport, std::string> {
    return figures::ExportReport{"failed", std::nullopt, std::nullopt};
  };
  EXPECT_EQ(run(R"({"format": "pdf"})").content, "Error: the PDF export failed: no reason given");
  // `workspace` has no open file, so build_figure ends with this error.
  EXPECT_EQ(figures::run_figure_tool({"c", "build_figure", Json::object()}, workspace, bridge).content,
            "Error: no FCS file is open. Open the files to plot first.");
}

}  // namespace
}  // namespace morvantix::ai
