// Every tool of the registry held against its own schema before it does any work: one table of
// wrong-typed values, made from each tool's schema, sent through the dispatch a Copilot turn uses
// (the figure tools through their own runner), on a real file. Each call is refused, in the
// schema's words or in the tool's own words for an argument it reads by its own rule, and never
// after the work it would have done with the value misread.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/ai/figures/figures.hpp"
#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/ai/tools/tool_arguments.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::ai {
namespace {

using json::Json;

// Arguments whose tool reads any value in a way of its own and whose answer to it differs from the
// answer without the key; proposal_scenarios/odd_arguments.json holds those readings (a gate name
// that is no text is "Unnamed Gate", a proposal id that is no text is not given, quadrant names
// that are no list give the default names and their entries that are no text are skipped, a channel
// index that is no index is absent and the marker decides, a parent reference that is no text is
// absent, create_gate's y index, gate type and coordinates are read as its validation reads them:
// create_gate then proposes a gate, each time with a new id). The other readings of that table (an
// axis or a transform that is no text, the toggle, singlet axes, a scatter target, the
// threshold's second axis and whole_file, the gating model's populations, ...) answer as if the key
// were absent, so the test below keeps them.
bool read_its_own_way(std::string_view tool, std::string_view key) {
  return (tool == "run_auto_gate" &&
          (key == "num_clusters" || key == "gate_name_prefix" || key == "parameter_indices")) ||
         (tool == "suggest_gating_strategy") || (tool == "predict_populations" && key == "populations") ||
         (tool == "create_gate" &&
          (key == "name" || key == "from_proposal" || key == "parent_gate_id" || key == "parent_gate_name" ||
           key == "y_parameter_index" || key == "gate_type" || key == "coordinates")) ||
         (tool == "create_quadrant_gates" && key == "names") || (tool == "find_threshold" && key == "parameter_index");
}

// Lists whose tool drops the entries that do not fit; the scenarios hold that too.
bool drops_entries(std::string_view tool, std::string_view key) {
  return (tool == "analyze_distributions" && key == "parameter_indices") ||
         (tool == "run_statistical_test" && key == "gate_ids") || (tool == "name_populations" && key == "gates");
}

// A value of another JSON type than the schema's, and where the schema names one a value of the
// right type outside it (an enum, an item).
std::vector<std::pair<Json, std::string>> wrong_values(const Json& schema, const std::string& key) {
  const std::string type = schema.value("type", std::string());
  std::vector<std::pair<Json, std::string>> out;
  if (type == "string") {
    out.push_back({7, key});
  } else if (type == "integer") {
    out.push_back({"1", key});
    out.push_back({-1, key});
    out.push_back({2.5, key});
  } else if (type == "number") {
    out.push_back({"1", key});
  } else if (type == "boolean") {
    out.push_back({"yes", key});
  } else if (type == "object") {
    out.push_back({Json::array({1}), key});
  } else if (type == "array") {
    out.push_back({"one", key});
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (auto& [item, where] : wrong_values(*items, key + "[0]")) out.push_back({Json::array({item}), where});
    }
  }
  return out;
}

struct Answer {
  std::string content;
  bool is_error;
};

Answer dispatch(const ToolRecord& tool, const Json& arguments, const WorkspaceContext& workspace) {
  const ToolCall call{"call-1", std::string(tool.name), arguments};
  if (tool.route == ToolRoute::Figure) {
    figures::FigureBridge bridge;
    bridge.build =
        [&](const Json&, const WorkspaceContext&,
            std::span<const gate_validation::PanelChannel>) -> std::expected<figures::FigureBuilt, std::string> {
      ADD_FAILURE() << tool.name << " asked Graph Builder with " << arguments.dump();
      return std::unexpected(std::string("asked"));
    };
    bridge.export_figure = [&](const figures::ExportRequest&) -> std::expected<figures::ExportReport, std::string> {
      ADD_FAILURE() << tool.name << " asked Graph Builder with " << arguments.dump();
      return std::unexpected(std::string("asked"));
    };
    auto result = figures::run_figure_tool(call, workspace, bridge);
    return {result.content, result.is_error};
  }
  pending_proposals::RequestProposalState state;
  auto outcome = pending_proposals::execute_tool_with_proposals(state, call, workspace);
  return {outcome.content, outcome.is_error};
}

// A value of the wrong type is refused in the schema's words before any work, or the tool reads it
// as absent (its answer is the one it gives without the key: its own refusal of a missing
// argument, or what it does without it), or refuses it in its own words naming it; it is never
// read as some other value.
TEST(ToolArguments, AWrongTypedArgumentIsRefusedOrReadAsAbsentNeverMisread) {
  WorkspaceContext workspace;
  workspace.active_file_path = app::testing::shared_fcs("cyflow_cube_8.fcs");
  for (const ToolRecord& tool : tool_records()) {
    const ToolDefinition definition = tool.definition();
    for (const auto& [key, schema] : definition.parameters.at("properties").items()) {
      if (read_its_own_way(tool.name, key)) continue;
      for (const auto& [value, where] : wrong_values(schema, key)) {
        if (where != key && drops_entries(tool.name, key)) continue;
        SCOPED_TRACE(fmt::format("{} {} = {}", tool.name, key, value.dump()));
        const Answer answer = dispatch(tool, Json{{key, value}}, workspace);
        EXPECT_EQ(answer.content.find(kWorkRefusedText), std::string::npos) << answer.content;
        const std::string refusal = fmt::format("Error: {} must be ", where);
        if (answer.content.starts_with(refusal)) {
          EXPECT_TRUE(answer.is_error);
          EXPECT_NE(answer.content.find(fmt::format("Call {} again with a valid {}.", tool.name, key)),
                    std::string::npos)
              << answer.content;
          continue;
        }
        const Answer without = dispatch(tool, Json::object(), workspace);
        const bool read_as_absent = answer.content == without.content && answer.is_error == without.is_error;
        const bool own_words = answer.is_error && answer.content.find(key) != std::string::npos;
        EXPECT_TRUE(read_as_absent || own_words) << answer.content << "\nwithout the key: " << without.content;
      }
    }
  }
}

TEST(ToolArguments, EveryListStatesItsBoundAndALongerListIsRefused) {
  WorkspaceContext workspace;
  workspace.active_file_path = "/nonexistent/never-opened.fcs";
  for (const ToolRecord& tool : tool_records()) {
    const ToolDefinition definition = tool.definition();
    for (const auto& [key, schema] : definition.parameters.at("properties").items()) {
      if (schema.value("type", std::string()) != "array") continue;
      SCOPED_TRACE(fmt::format("{} {}", tool.name, key));
      ASSERT_TRUE(schema.contains("maxItems"));
      const std::size_t bound = schema.at("maxItems").get<std::size_t>();
      // Lists read in a way of their own may hold entries the reading skips, up to the general bound.
      const std::size_t held = read_its_own_way(tool.name, key) ? kMaxToolListItems : bound;
      const std::string item_type = schema.at("items").value("type", std::string());
      const Json item = item_type == "integer" ? Json(0) : item_type == "array" ? Json::array() : Json("a");
      const Answer answer = dispatch(tool, Json{{key, Json(std::vector<Json>(held + 1, item))}}, workspace);
      EXPECT_TRUE(answer.is_error);
      EXPECT_EQ(answer.content, fmt::format("Error: {} holds {} items, more than the {} it may hold. Call {} again "
                                            "with at most {}.",
                                            key, held + 1, held, tool.name, held));
    }
  }
  // A list inside a list is held to its item schema too.
  const Json nested = {{"bracket_pairs", Json::array({Json::array({"A", 4})})}};
  EXPECT_EQ(wrong_argument(find_tool("build_figure")->definition(), nested)->text,
            "bracket_pairs[0][1] must be a text, not 4. Call build_figure again with a valid bracket_pairs.");
  // The lists are counted before any value is looked at: a long list is refused whatever misfits
  // before it.
  const Json late = {{"center", 7}, {"gates", Json(std::vector<Json>(257, Json("A")))}};
  EXPECT_EQ(wrong_argument(find_tool("build_figure")->definition(), late)->text,
            "gates holds 257 items, more than the 256 it may hold. Call build_figure again with at most 256.");
}

// A list nested `levels` deep, built without recursion: a copy or walk of it that recurses once
// per level runs past the end of the stack.
Json nested_past_the_stack(std::size_t levels) {
  Json value = Json::array();
  for (std::size_t i = 0; i < levels; ++i) {
    Json outer = Json::array();
    outer.get_ref<Json::array_t&>().push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// A list over its bound is refused from its length alone: 200,000 gate records, the first of which
// cannot be walked or copied, so a call that read or copied the records before counting them would
// never come back. Both ways in, the Copilot's dispatch and the plain executor, count first.
TEST(ToolArguments, AListOverItsBoundIsRefusedBeforeAnyOfItsItemsIsRead) {
  WorkspaceContext workspace;
  workspace.active_file_path = app::testing::shared_fcs("cyflow_cube_8.fcs");
  Json gates = Json::array();
  Json unreadable = Json::object();
  unreadable["gate_id"] = "g0";
  unreadable["positive_markers"] = nested_past_the_stack(1'000'000);
  gates.push_back(std::move(unreadable));
  for (std::size_t i = 1; i < 200'000; ++i) {
    gates.push_back(Json{{"gate_id", fmt::format("g{}", i)}, {"positive_markers", Json::array({"CD3"})}});
  }
  ToolCall call{"call-1", "name_populations", Json::object()};
  call.arguments["gates"] = std::move(gates);
  const std::string refusal =
      "Error: gates holds 200000 items, more than the 256 it may hold. Call name_populations again with at most 256.";
  pending_proposals::RequestProposalState state;
  EXPECT_EQ(pending_proposals::execute_tool_with_proposals(state, call, workspace).content, refusal);
  EXPECT_EQ(execute_tool_call(call, workspace).content, refusal);
}

// Entries of another type are skipped in name_populations' records, but the marker lists inside a
// record are counted against their bound before the tool reads them.
TEST(ToolArguments, ListsInsideSkippedEntriesAreHeldToTheirBounds) {
  WorkspaceContext workspace;
  workspace.active_file_path = app::testing::shared_fcs("cyflow_cube_8.fcs");
  const Json markers(std::vector<Json>(257, Json("CD3")));
  const Answer answer = dispatch(*find_tool("name_populations"),
                                 Json{{"gates", Json::array({7, {{"gate_id", "g1"}, {"negative_markers", markers}}})}},
                                 workspace);
  EXPECT_TRUE(answer.is_error);
  EXPECT_EQ(answer.content,
            "Error: gates[1].negative_markers holds 257 items, more than the 256 it may hold. Call name_populations "
            "again with at most 256.");
}

TEST(ToolArguments, ArgumentsThatAreNoObjectCountAsMissing) {
  for (const Json& arguments : {Json::array({1, 2}), Json("text"), Json(3), Json()}) {
    for (const ToolRecord& tool : tool_records()) {
      EXPECT_FALSE(wrong_argument(tool.definition(), arguments)) << tool.name << " " << arguments.dump();
    }
  }
}

}  // namespace
}  // namespace morvantix::ai
