// The Copilot's tool catalogue: the 27 tools in their order, the read-only ten, the schema form
// every definition shares, and the descriptions to the byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ai/tools/tool_registry.hpp"
#include "app/ai/tools/tools.hpp"

namespace morvantix::ai {
namespace {

using json::Json;

// Copies the names in vector order, so one comparison with a literal list checks spelling, count
// and order together.
std::vector<std::string> names_of(const std::vector<ToolDefinition>& tools) {
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t.name);
  return names;
}

// Returns a reference into the vector that was passed in, so that vector must outlive every use of
// the result. A temporary catalogue is fine only within one full expression, as in the list_gates
// check further down, where dump() runs before the temporary is destroyed.
const ToolDefinition& tool(const std::vector<ToolDefinition>& tools, std::string_view name) {
  const auto it = std::ranges::find(tools, name, &ToolDefinition::name);
  EXPECT_NE(it, tools.end()) << name;
  return *it;
}

TEST(ToolCatalogue, OffersTwentySevenToolsInTheirFixedOrder) {
  const auto tools = build_tool_definitions();
  EXPECT_EQ(names_of(tools), (std::vector<std::string>{"list_parameters",
                                                       "get_sample_metadata",
                                                       "get_statistics",
                                                       "create_gate",
                                                       "create_quadrant_gates",
                                                       "create_boolean_gate",
                                                       "evaluate_gate",
                                                       "list_gates",
                                                       "set_plot_parameters",
                                                       "set_transform",
                                                       "suggest_gating_strategy",
                                                       "analyze_distributions",
                                                       "analyze_bivariate_distribution",
                                                       "name_populations",
                                                       "toggle_compensation",
                                                       "delete_gate",
                                                       "rename_gate",
                                                       "run_auto_gate",
                                                       "run_statistical_test",
                                                       "get_compensation_matrix",
                                                       "predict_populations",
                                                       "apply_model_gates",
                                                       "propose_singlet_gate",
                                                       "propose_scatter_gate",
                                                       "find_threshold",
                                                       "build_figure",
                                                       "export_figure"}));
  // A set drops duplicates, so equal sizes mean that no name repeats and that the record table is
  // as long as the list above. A tool added to the table alone fails here.
  const auto names = names_of(tools);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), tool_records().size());
}

TEST(ToolCatalogue, ReadOnlyListHoldsTheTenReadingToolsEqualToTheirCatalogueEntries) {
  const auto all = build_tool_definitions();
  const auto read_only = read_only_tool_definitions();
  // The ten keep the relative order they have in the full catalogue, so a reading tool moved there
  // has to move here too.
  EXPECT_EQ(names_of(read_only), (std::vector<std::string>{"list_parameters", "get_sample_metadata", "get_statistics",
                                                           "evaluate_gate", "list_gates", "suggest_gating_strategy",
                                                           "analyze_distributions", "analyze_bivariate_distribution",
                                                           "run_statistical_test", "get_compensation_matrix"}));
  for (const auto& t : read_only) {
    // Entries are matched by name because positions differ: evaluate_gate is fourth here and
    // seventh in the full list. The reference points into all, which lives for the whole test.
    const auto& entry = tool(all, t.name);
    EXPECT_EQ(t.description, entry.description) << t.name;
    EXPECT_EQ(t.parameters, entry.parameters) << t.name;
  }
}

TEST(ToolCatalogue, EverySchemaIsAnObjectWithPropertiesAndRequiredWrittenInByteOrder) {
  for (const auto& t : build_tool_definitions()) {
    // Adds the tool's name to a failure anywhere in this iteration, so the checks below need not
    // print it themselves.
    SCOPED_TRACE(t.name);
    // Stops the test here, since the member lookups below need an object.
    ASSERT_TRUE(t.parameters.is_object());
    // Together with the three lookups that follow, a size of 3 rules out any further top-level
    // member in a schema.
    EXPECT_EQ(t.parameters.size(), 3u);
    EXPECT_EQ(t.parameters.at("type"), "object");
    EXPECT_TRUE(t.parameters.at("properties").is_object());
    EXPECT_TRUE(t.parameters.at("required").is_array());
    // A required name that is not declared under properties would ask the model for an argument
    // the schema never describes. An empty required list passes without a single check.
    for (const auto& key : t.parameters.at("required")) EXPECT_TRUE(t.parameters.at("properties").contains(key));
    // Keys are written sorted, and "properties" comes before "required" and "type", so the text
    // must open with it. The exact dumps compared in these tests rely on that same order.
    EXPECT_TRUE(t.parameters.dump().starts_with("{\"properties\":")) << t.parameters.dump();
  }
  // A tool without arguments keeps both members.
  EXPECT_EQ(tool(build_tool_definitions(), "list_gates").parameters.dump(),
            R"({"properties":{},"required":[],"type":"object"})");
  // Object keys are sorted at every level (axis before transform_type, description before enum
  // before type), while arrays keep the order they were given: "both" stays last and "logicle"
  // stays after "log".
  EXPECT_EQ(tool(build_tool_definitions(), "set_transform").parameters.dump(),
            R"({"properties":{"axis":{"description":"Which axis to change","enum":["x","y","both"],"type":"string"},)"
            R"("transform_type":{"description":"Transform type to apply","enum":["linear","log","logicle","asinh"],)"
            R"("type":"string"}},"required":["axis","transform_type"],"type":"object"})");
}

// size() counts bytes, not characters, so a single non-ASCII character adds more than one to the
// figure. Whoever edits one of the descriptions in the table must update its number as well. The
// table covers 18 of the 27 tools; delete_gate and run_auto_gate get checks of their own below.
TEST(ToolCatalogue, DescriptionsAreExactToTheByte) {
  const std::map<std::string, std::size_t> bytes = {
      {"list_parameters", 247},
      {"get_sample_metadata", 184},
      {"list_gates", 222},
      {"get_compensation_matrix", 216},
      {"suggest_gating_strategy", 597},
      {"get_statistics", 324},
      {"evaluate_gate", 249},
      {"analyze_distributions", 427},
      {"analyze_bivariate_distribution", 567},
      {"run_statistical_test", 335},
      {"create_gate", 1250},
      {"create_quadrant_gates", 530},
      {"create_boolean_gate", 482},
      {"set_plot_parameters", 104},
      {"set_transform", 159},
      {"name_populations", 246},
      {"predict_populations", 1046},
      {"apply_model_gates", 976},
  };
  const auto tools = build_tool_definitions();
  for (const auto& [name, size] : bytes) EXPECT_EQ(tool(tools, name).description.size(), size) << name;
  const auto& apply = tool(tools, "apply_model_gates").description;
  std::size_t breaks = 0;
  // The search resumes two bytes after each hit, so breaks never overlap: four newlines in a row
  // would count as two breaks, three as one.
  for (std::size_t at = apply.find("\n\n"); at != std::string::npos; at = apply.find("\n\n", at + 2)) ++breaks;
  EXPECT_EQ(breaks, 3u);
  // Three breaks of two newlines each already use up all six, so no newline stands alone: the text
  // has blank lines between its paragraphs and no line break inside one.
  EXPECT_EQ(std::ranges::count(apply, '\n'), 6);
  EXPECT_FALSE(apply.ends_with("\n"));
  // The quoted words are part of the instruction and have to survive any rewording of this
  // description.
  EXPECT_NE(tool(tools, "delete_gate").description.find("never to \"start clean\""), std::string::npos);
  EXPECT_EQ(tool(tools, "run_auto_gate")
                .parameters["properties"]["gate_name_prefix"]["description"]
                .get<std::string>()
                .size(),
            80u);
}

TEST(ToolCatalogue, ArgumentSchemasHoldTheirTypesEnumsAndBounds) {
  const auto tools = build_tool_definitions();
  // Both lambdas return by value, so each call hands out its own copy of the schema part and
  // nothing done to it reaches tools.
  auto props = [&](std::string_view name) { return tool(tools, name).parameters.at("properties"); };
  auto required = [&](std::string_view name) { return tool(tools, name).parameters.at("required"); };

  // Arrays compare element by element, so the checks on required pin the order of the names as
  // well as the names.
  EXPECT_EQ(required("create_gate"), Json::array({"name"}));
  EXPECT_EQ(props("create_gate").at("gate_type").at("enum"), Json::array({"rectangle", "polygon", "ellipse", "range"}));
  // Looks through the whole dumped text, so the word may not appear at any depth, not even in a
  // description: the schema leaves the members of coordinates unlisted.
  EXPECT_EQ(props("create_gate").at("coordinates").dump().find("properties"), std::string::npos);
  std::vector<std::string> keys;
  // Kept in a variable because begin() and end() must come from the same object; two calls of
  // props would give iterators into two different copies.
  const Json create_gate = props("create_gate");
  for (auto it = create_gate.begin(); it != create_gate.end(); ++it) keys.push_back(it.key());
  // Iteration follows the sorted keys, so a new argument belongs at its alphabetical place in this
  // list, wherever the definition adds it.
  EXPECT_EQ(keys, (std::vector<std::string>{"coordinates", "from_proposal", "gate_type", "name", "parent_gate_id",
                                            "parent_gate_name", "x_parameter_index", "y_parameter_index"}));
  // An empty array, not a missing member: at() finds required even when every argument is
  // optional.
  EXPECT_EQ(required("create_quadrant_gates"), Json::array());
  // With minItems and maxItems both 4, the names are given as a full set of four or left out
  // altogether.
  EXPECT_EQ(props("create_quadrant_gates").at("names").dump(),
            R"({"description":"Optional: four names in order upper-right, upper-left, lower-left, lower-right. )"
            R"(Default: from the axes' markers, e.g. 'CD4+ CD8+', 'CD4- CD8+', 'CD4- CD8-', 'CD4+ CD8-'.",)"
            R"("items":{"type":"string"},"maxItems":4,"minItems":4,"type":"array"})");
  EXPECT_EQ(required("create_boolean_gate"), Json::array({"operation", "operand_gate_ids"}));
  // One operand is enough for the schema.
  EXPECT_EQ(props("create_boolean_gate").at("operand_gate_ids").at("minItems"), 1);

  EXPECT_EQ(required("set_plot_parameters"), Json::array({"x_parameter_index", "y_parameter_index"}));
  // The item schema has no required member, so a gate record may leave out any of its four keys.
  // Each marker list is capped at 256 entries.
  EXPECT_EQ(props("name_populations").at("gates").at("items").dump(),
            R"({"properties":{"current_name":{"type":"string"},"gate_id":{"type":"string"},)"
            R"("negative_markers":{"items":{"type":"string"},"maxItems":256,"type":"array"},)"
            R"("positive_markers":{"items":{"type":"string"},"maxItems":256,"type":"array"}},"type":"object"})");

  EXPECT_EQ(required("toggle_compensation"), Json::array());
  EXPECT_EQ(props("toggle_compensation").at("enable").at("type"), "boolean");
  EXPECT_EQ(required("delete_gate"), Json::array({"gate_id"}));
  EXPECT_EQ(required("rename_gate"), Json::array({"gate_id", "new_name"}));
  EXPECT_EQ(required("run_auto_gate"), Json::array({"method", "parameter_indices"}));
  // The dump has no spaces and keeps array order, so this fragment fixes the three methods and
  // their sequence.
  EXPECT_NE(tool(tools, "run_auto_gate").parameters.dump().find(R"("enum":["kmeans","dbscan","gmm"])"),
            std::string::npos);
  // The two limits are neighbours in sorted key order, which is why they can be matched as one
  // fragment. Both being 2 means exactly two parameter indices.
  EXPECT_NE(props("run_auto_gate").at("parameter_indices").dump().find(R"("maxItems":2,"minItems":2)"),
            std::string::npos);

  EXPECT_EQ(required("predict_populations"), Json::array());
  EXPECT_EQ(required("apply_model_gates"), Json::array());
  // The two tools must word parent_gate_name differently, so giving both the same property would
  // fail here.
  EXPECT_NE(props("apply_model_gates").at("parent_gate_name"), props("find_threshold").at("parent_gate_name"));

  EXPECT_EQ(props("propose_singlet_gate").size(), 4u);
  // The two parent keys checked in the loop below plus the required target make the three; any
  // further argument changes the count.
  EXPECT_EQ(props("propose_scatter_gate").size(), 3u);
  EXPECT_EQ(props("find_threshold").size(), 7u);
  EXPECT_EQ(required("propose_scatter_gate"), Json::array({"target"}));
  EXPECT_EQ(required("find_threshold"), Json::array());
  // All three tools must carry parent texts of the same lengths, so a rewording has to reach each
  // of them.
  for (const char* name : {"propose_singlet_gate", "propose_scatter_gate", "find_threshold"}) {
    EXPECT_EQ(props(name).at("parent_gate_name").at("description").get<std::string>().size(), 176u);
    EXPECT_EQ(props(name).at("parent_gate_id").at("description").get<std::string>().size(), 121u);
  }
  EXPECT_EQ(props("find_threshold").at("whole_file").at("type"), "boolean");
  EXPECT_EQ(props("find_threshold").at("parameter_index").at("type"), "integer");

  // Of the 17 properties three are required, which leaves 14 that the model may omit.
  EXPECT_EQ(props("build_figure").size(), 17u);
  EXPECT_EQ(required("build_figure"), Json::array({"measure", "compare_by", "gates"}));
  EXPECT_EQ(props("build_figure").at("post_hoc").at("enum").size(), 9u);
  EXPECT_EQ(props("build_figure").at("title").at("description"), "Optional.");
  // Each item is itself a list of strings, so bracket_pairs is a list of lists. The inner cap of
  // 256 is the one the marker lists of name_populations use.
  EXPECT_EQ(props("build_figure").at("bracket_pairs").at("items").dump(),
            R"({"items":{"type":"string"},"maxItems":256,"type":"array"})");
  EXPECT_EQ(required("export_figure"), Json::array({"format"}));
  EXPECT_EQ(props("export_figure").at("format").dump(), R"({"enum":["svg","pdf","png"],"type":"string"})");
  EXPECT_EQ(props("export_figure").at("dpi").at("type"), "number");

  EXPECT_EQ(required("run_statistical_test"), Json::array({"test_type", "parameter_index", "gate_ids"}));
  // The trailing comma ends the number, so a limit such as 20 would not match.
  EXPECT_EQ(props("run_statistical_test").at("gate_ids").dump().find(R"("minItems":2,)") != std::string::npos, true);
  EXPECT_EQ(required("analyze_bivariate_distribution"), Json::array({"x_parameter_index", "y_parameter_index"}));
  // These two analysis tools share one gate_id schema to the letter, while get_statistics words
  // its own; a change to one of the pair must be made in both.
  EXPECT_EQ(props("analyze_distributions").at("gate_id"), props("analyze_bivariate_distribution").at("gate_id"));
  EXPECT_NE(props("get_statistics").at("gate_id"), props("analyze_distributions").at("gate_id"));
  EXPECT_EQ(required("evaluate_gate"), Json::array({"gate_id"}));
  EXPECT_EQ(props("evaluate_gate").at("gate_id").at("description"), "ID of the gate to evaluate");
}

// Callers may trim or extend what they get back. The test edits one catalogue and checks that
// neither a catalogue built before the edit nor one built after it has changed.
TEST(ToolCatalogue, EveryCallBuildsFreshValues) {
  auto first = build_tool_definitions();
  const auto second = build_tool_definitions();
  // Keeps the first three tools and drops the other 24.
  first.erase(first.begin() + 3, first.end());
  // The brackets insert the missing key, so list_parameters, which takes no arguments, now has one
  // in this copy alone.
  first[0].parameters["properties"]["extra"] = string_property("x");
  EXPECT_EQ(second.size(), tool_records().size());
  EXPECT_EQ(second[0].parameters.at("properties"), Json::object());
  // This catalogue is built after the edits, so it would show a stored list that the edits had
  // reached.
  EXPECT_EQ(build_tool_definitions().front().parameters, second.front().parameters);

  // The same rule for the shared parent pair: a third key goes into this copy, and the next call
  // still returns two.
  auto pair = parent_gate_properties();
  pair["marker"] = string_property("m");
  EXPECT_EQ(parent_gate_properties().size(), 2u);
}

TEST(ToolCatalogue, PropertyBuildersMakeTheirShapes) {
  // An empty value list has to come out as [], not as null or a missing enum.
  EXPECT_EQ(string_enum_property({}, "d").dump(), R"({"description":"d","enum":[],"type":"string"})");
  // Values are passed through as given, neither sorted nor stripped of duplicates.
  EXPECT_EQ(string_enum_property({"b", "a", "b"}, "d").at("enum"), Json::array({"b", "a", "b"}));
  EXPECT_EQ(string_array_property("d").dump(), R"({"description":"d","items":{"type":"string"},"type":"array"})");
  EXPECT_EQ(string_property("d").dump(), R"({"description":"d","type":"string"})");
}

}  // namespace
}  // namespace morvantix::ai

namespace morvantix::ai {
namespace {

// Each record names its own definition, is found by its name, and its flags agree with its schema
// and its route: a tool whose schema offers a parent key takes a parent, a read-only tool is run by the
// executor and changes nothing, a gate-creating tool is a state-changing proposal.
TEST(ToolRecords, EachRecordAgreesWithItsDefinitionAndRoute) {
  std::set<std::string_view> names;
  for (const ToolRecord& record : tool_records()) {
    SCOPED_TRACE(record.name);
    // insert reports false in second when the name is already present, so a duplicate fails on its
    // own record, with the trace naming it.
    EXPECT_TRUE(names.insert(record.name).second);
    const ToolDefinition definition = record.definition();
    EXPECT_EQ(definition.name, record.name);
    // Compares addresses, not contents: the lookup must return the entry of the one shared table,
    // and a copy with equal fields would fail.
    EXPECT_EQ(find_tool(record.name), &record);
    const Json& properties = definition.parameters.at("properties");
    // The rule runs one way: a parent key in the schema demands the flag, but a flag without such
    // a key is not reported.
    if (properties.contains("parent_gate_name") || properties.contains("parent_gate_id"))
      EXPECT_TRUE(record.takes_parent);
    if (record.read_only) {
      EXPECT_EQ(record.route, ToolRoute::Executor);
      EXPECT_NE(record.body, nullptr);
      EXPECT_FALSE(record.changes_state);
    }
    // Also one way: a proposal that changes state need not create gates.
    if (record.creates_gates) {
      EXPECT_EQ(record.route, ToolRoute::Proposal);
      EXPECT_TRUE(record.changes_state);
    }
    // The body is null on these two routes, so code that runs a record has to look at its route
    // before calling the body.
    if (record.route == ToolRoute::Proposer || record.route == ToolRoute::Figure) EXPECT_EQ(record.body, nullptr);
  }
  EXPECT_EQ(names.size(), tool_records().size());
  // Lookup is exact: an empty name, a different case, a trailing space and a mere beginning
  // ("list" starts both list_parameters and list_gates) all give null.
  for (const std::string_view unknown : {"", "Create_gate", "create_gate ", "list"})
    EXPECT_EQ(find_tool(unknown), nullptr);
}

}  // namespace
}  // namespace morvantix::ai
