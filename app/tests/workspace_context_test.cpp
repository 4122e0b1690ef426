// The workspace context of a Copilot request: its records read by key or by position, and the
// first problem refusing the whole context with the reader's message.

#include <gtest/gtest.h>

#include <string>

#include "app/ai/tooling/workspace_context.hpp"

namespace morvantix::ai {
namespace {

using json::Json;

json::ReadResult<WorkspaceContext> read(const std::string& text) { return read_workspace_context(Json::parse(text)); }

TEST(WorkspaceContext, OnlyGatesMakesACompleteContext) {
  auto context = read(R"({"gates": []})");
  ASSERT_TRUE(context) << context.error();
  EXPECT_FALSE(context->active_file_path);
  EXPECT_TRUE(context->gates.empty());
  EXPECT_FALSE(context->current_plot);
  EXPECT_FALSE(context->spillover_channels);
  EXPECT_FALSE(context->parameter_aliases);
  EXPECT_FALSE(context->open_files);
  EXPECT_FALSE(context->sample_groups);
}

TEST(WorkspaceContext, ReadsEveryRecordAsThePageSendsIt) {
  auto context = read(R"({
    "active_file_path": "/data/a.fcs",
    "gates": [{"id": "g1", "name": "Lymphs", "gate_type": "polygon", "parent_id": null, "event_count": 1200,
               "percent_of_parent": 42, "axes": "FSC-A vs SSC-A", "axis_indices": [0, 3], "origin": "drawn by hand",
               "this_conversation": true, "colour": "#fff",
               "population_gate": {"type": "range", "param_index": 2, "min": 0, "max": 1000}},
              ["g2", "Child", "range", "g1", null, null]],
    "current_plot": {"x_parameter": 0, "y_parameter": 3, "x_transform": "linear", "y_transform": "linear"},
    "spillover_channels": ["FL1-A"], "spillover_values": [1],
    "parameter_aliases": [{"index": 2, "alias": "CD3"}, [3, "CD4"]],
    "open_files": [{"name": "a.fcs", "path": "/data/a.fcs"}],
    "sample_groups": [{"id": "s1", "name": "Controls", "file_paths": []}]})");
  ASSERT_TRUE(context) << context.error();
  const GateContextEntry& g1 = context->gates.at(0);
  EXPECT_EQ(g1.event_count, 1200u);
  EXPECT_EQ(g1.percent_of_parent, 42.0);
  EXPECT_EQ(g1.axis_indices, (std::vector<std::uint64_t>{0, 3}));
  EXPECT_TRUE(g1.this_conversation);
  ASSERT_TRUE(g1.population_gate);
  EXPECT_EQ(gating::type_name(*g1.population_gate), "range");
  const GateContextEntry& g2 = context->gates.at(1);
  EXPECT_EQ(g2.parent_id, "g1");
  EXPECT_FALSE(g2.event_count);
  EXPECT_FALSE(g2.population_gate);
  EXPECT_FALSE(g2.this_conversation);
  EXPECT_EQ(context->current_plot->y_parameter, 3u);
  EXPECT_EQ(context->parameter_aliases->at(1).alias, "CD4");
  EXPECT_EQ(context->sample_groups->at(0).name, "Controls");
}

TEST(WorkspaceContext, RefusesTheWholeContextWithTheFirstProblem) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "missing field `gates`"},
      {R"({"gates": null})", "invalid type: null, expected a sequence"},
      {R"(5)", "invalid type: integer `5`, expected struct WorkspaceContext"},
      {R"(null)", "invalid type: null, expected struct WorkspaceContext"},
      {R"({"gates": [{"id": "g", "gate_type": "range"}]})", "missing field `name`"},
      {R"({"gates": [{"id": "g", "name": "n", "gate_type": "range", "this_conversation": null}]})",
       "invalid type: null, expected a boolean"},
      {R"({"gates": [{"id": "g", "name": "n", "gate_type": "range", "event_count": -1}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"gates": [{"id": "g", "name": "n", "gate_type": "range", "event_count": 12.5}]})",
       "invalid type: floating point `12.5`, expected u64"},
      {R"({"gates": [{"id": "g", "name": "n", "gate_type": "range", "event_count": "5", "this_conversation": null}]})",
       "invalid type: string \"5\", expected u64"},
      {R"({"gates": [], "spillover_values": [1, 0.02, null]})", "invalid type: null, expected f64"},
      {R"({"gates": [], "sample_groups": [{"id": "s", "name": "n", "file_paths": null}]})",
       "invalid type: null, expected a sequence"},
      {R"({"gates": [], "current_plot": {"x_parameter": 0, "y_parameter": 1, "x_transform": "linear"}})",
       "missing field `y_transform`"},
      {R"({"gates": [["g", "n", "range", null, null]]})",
       "invalid length 5, expected struct GateContextEntry with 11 elements"},
      {R"({"gates": [["g", "n", "range", null, null, null, null, null, null, null, false, 1]]})",
       "invalid length 12, expected fewer elements in array"},
      {R"(["/a.fcs"])", "invalid length 1, expected struct WorkspaceContext with 8 elements"},
      {R"({"gates": [{"id": "g", "name": "n", "gate_type": "range", "population_gate": {"type": "Rectangle"}}]})",
       "unknown variant `Rectangle`, expected one of `rectangle`, `polygon`, `ellipse`, `range`, `quadrant`, "
       "`boolean`, `label`"},
      {R"({"gates": [], "parameter_aliases": [{"index": 1}]})", "missing field `alias`"},
      {R"({"gates": [], "open_files": [["a.fcs"]]})",
       "invalid length 1, expected struct OpenFileEntry with 2 elements"},
  };
  for (const auto& [text, message] : cases) {
    auto context = read(text);
    ASSERT_FALSE(context) << text;
    EXPECT_EQ(context.error(), message) << text;
  }
}

TEST(WorkspaceContext, OptionalMembersTakeNullAsNone) {
  auto context = read(R"({"gates": [["g", "n", "range", null, null, null]], "current_plot": null,
                          "parameter_aliases": null, "active_file_path": null})");
  ASSERT_TRUE(context) << context.error();
  EXPECT_FALSE(context->current_plot);
  EXPECT_FALSE(context->parameter_aliases);
  auto empty_aliases = read(R"({"gates": [], "parameter_aliases": []})");
  ASSERT_TRUE(empty_aliases);
  ASSERT_TRUE(empty_aliases->parameter_aliases);
  EXPECT_TRUE(empty_aliases->parameter_aliases->empty());
  auto positional = read(R"(["/a.fcs", [], null])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->active_file_path, "/a.fcs");
}

TEST(WorkspaceContext, RefusesGateDefinitionsNestedTooDeep) {
  Json gate = Json{{"type", "range"}, {"param_index", 0}, {"min", 0}, {"max", 1}};
  for (int level = 0; level < 300; ++level) {
    gate = Json{{"type", "boolean"}, {"operation", "not"}, {"operands", Json::array({gate})}};
  }
  Json value{
      {"gates", Json::array({Json{{"id", "g"}, {"name", "n"}, {"gate_type", "boolean"}, {"population_gate", gate}}})}};
  auto context = read_workspace_context(value);
  ASSERT_FALSE(context);
  EXPECT_NE(context.error().find("gates nested more than 256 levels deep"), std::string::npos) << context.error();
}

TEST(WorkspaceContext, ReadsListsOfNumbers) {
  EXPECT_EQ(read_f64_list(Json::parse("[1, 2.5, -3]")), (std::vector<double>{1, 2.5, -3}));
  EXPECT_EQ(read_f64_list(Json::parse("[1, \"2\"]")).error(), "invalid type: string \"2\", expected f64");
  EXPECT_EQ(read_f64_list(Json::parse("{}")).error(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace morvantix::ai
