/*
 * Checks the JSON form of gate definitions in both directions, and the exact message for
 * definitions that are refused. Text goes through json::parse_strict and then read_gate_spec, and
 * to_json turns the gate back into text or a tree that is compared with the start. Further tests
 * tie the kind tables, tag names and lookups to one another by position. read_error and nested_not
 * serve the refusal table, the first by reducing both stages to one string, the second by building
 * definitions of a chosen depth.
 */
#include "core/gating/gate_definition.hpp"

#include <gtest/gtest.h>

namespace morvantix::gating {
namespace {

// The message may come from the parser or from the gate reader, and the caller cannot tell which.
// A text that passes both stages gives "ok".
std::string read_error(const std::string& text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return parsed.error();
  auto gate = read_gate_spec(*parsed);
  return gate ? "ok" : gate.error();
}

// The innermost range counts as a level, so there are levels - 1 negations around it:
// nested_not(1) is the bare range and nested_not(3) is a not of a not of a range.
std::string nested_not(std::size_t levels) {
  std::string text;
  for (std::size_t i = 1; i < levels; ++i) text += R"({"type":"boolean","operation":"not","operands":[)";
  text += R"({"type":"range","param_index":0,"min":0,"max":1})";
  // Closes as many operand lists and objects as the first loop opened; both loops must run equally
  // often for the text to stay valid JSON.
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text;
}

TEST(GateSpecJsonTest, EveryKindRoundTrips) {
  // The texts are compared character for character with the output, so they must be written as
  // dump prints them: no spaces, and floats with a decimal point, 2.0 and not 2. The quadrant
  // index 255 and the code 4294967295 are the largest values that u8 and u32 hold.
  const char* texts[] = {
      R"({"type":"rectangle","x_param_index":0,"y_param_index":1,"x_min":1.5,"x_max":2.0,"y_min":-3.0,"y_max":4.0})",
      R"({"type":"polygon","x_param_index":2,"y_param_index":3,"vertices":[[0.0,0.0],[1.0,0.5],[0.25,1.0]]})",
      R"({"type":"ellipse","x_param_index":0,"y_param_index":1,"center_x":1.0,"center_y":2.0,"radius_x":3.0,"radius_y":4.0,"rotation":0.5})",
      R"({"type":"range","param_index":3,"min":100.0,"max":900.0})",
      R"({"type":"quadrant","x_param_index":0,"y_param_index":1,"center_x":10.0,"center_y":20.0,"quadrant_index":255})",
      R"({"type":"boolean","operation":"not","operands":[{"type":"range","param_index":3,"min":100.0,"max":900.0}]})",
      R"({"type":"label","set_id":"kmeans-1","code":4294967295})",
  };
  for (const char* text : texts) {
    auto gate = read_gate_spec(*json::parse_strict(text));
    ASSERT_TRUE(gate) << text << ": " << gate.error();
    EXPECT_EQ(to_json(*gate).dump(), text);  // "type" first, then the fields in declaration order
  }
  // Integers are accepted where floats are expected, and unknown keys are ignored.
  auto gate = read_gate_spec(*json::parse_strict(R"({"max":9,"min":1,"param_index":2,"type":"range","colour":"red"})"));
  ASSERT_TRUE(gate);
  // The keys arrived in reverse, so this also shows that fields are matched by name: index 2, min
  // 1, max 9.
  EXPECT_EQ(*gate, GateSpec(GateSpec::Range{2, 1, 9}));
}

// Each definition read has the kind its tag names, and each kind is named by its tag exactly.
TEST(GateKindTest, EachDefinitionHasTheKindItsTagNames) {
  // The rows must stay in the order of kGateKinds, because the loop below compares both by
  // position. A new kind needs a row at the matching place.
  const std::pair<GateKind, const char*> cases[] = {
      {GateKind::Rectangle,
       R"({"type":"rectangle","x_param_index":0,"y_param_index":1,"x_min":0,"x_max":1,"y_min":0,"y_max":1})"},
      {GateKind::Polygon, R"({"type":"polygon","x_param_index":0,"y_param_index":1,"vertices":[]})"},
      {GateKind::Ellipse,
       R"({"type":"ellipse","x_param_index":0,"y_param_index":1,"center_x":0,"center_y":0,"radius_x":1,"radius_y":1,"rotation":0})"},
      {GateKind::Range, R"({"type":"range","param_index":0,"min":0,"max":1})"},
      {GateKind::Quadrant,
       R"({"type":"quadrant","x_param_index":0,"y_param_index":1,"center_x":0,"center_y":0,"quadrant_index":0})"},
      {GateKind::Boolean, R"({"type":"boolean","operation":"or","operands":[]})"},
      {GateKind::Label, R"({"type":"label","set_id":"s","code":0})"},
  };
  // Stops the test when a kind has no row, before the loop uses one index for both arrays.
  ASSERT_EQ(std::size(cases), std::size(kGateKinds));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto [kind, text] = cases[i];
    EXPECT_EQ(kGateKinds[i], kind);
    auto gate = read_gate_spec(*json::parse_strict(text));
    ASSERT_TRUE(gate) << text << ": " << gate.error();
    EXPECT_EQ(kind_of(*gate), kind) << text;
    EXPECT_EQ(type_name(*gate), gate_kind_names()[i]);
    // Goes from kind to name and back, so a name that two kinds shared would fail for one of them.
    EXPECT_EQ(gate_kind_named(kind_name(kind)), kind);
  }
  // Near misses in letter case, trailing space and plural: the lookup neither trims nor folds its
  // input.
  for (const std::string_view other : {"Rectangle", "rectangle ", "", "gate", "labels"}) {
    EXPECT_EQ(gate_kind_named(other), std::nullopt) << other;
  }
}

TEST(GateSpecJsonTest, Refusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Numbers are tried just past their limits, 256 for u8 and 4294967296 for u32, the neighbours of
  // the values that round-trip above. An error inside an operand comes out with its plain message,
  // without the path to it. The depth limit is tested on both sides: 256 levels are read, 257 are
  // refused.
  const Case cases[] = {
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum GateSpec"},
      {R"({"param_index":0,"min":0,"max":1})", "missing field `type`"},
      {R"({"type":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"type":"circle"})",
       "unknown variant `circle`, expected one of `rectangle`, `polygon`, `ellipse`, `range`, `quadrant`, `boolean`, "
       "`label`"},
      {R"({"type":"range","param_index":0,"min":0})", "missing field `max`"},
      {R"({"type":"range","param_index":0,"min":0,"max":1,"max":2})", "duplicate field `max`"},
      {R"({"type":"range","param_index":-1,"min":0,"max":1})", "invalid value: integer `-1`, expected u64"},
      {R"({"type":"range","param_index":1.5,"min":0,"max":1})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"type":"range","param_index":0,"min":null,"max":1})", "invalid type: null, expected f64"},
      {R"({"type":"quadrant","x_param_index":0,"y_param_index":1,"center_x":0,"center_y":0,"quadrant_index":256})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type":"label","set_id":"a","code":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"label","set_id":"a","code":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"boolean","operation":"xor","operands":[]})",
       "unknown variant `xor`, expected one of `and`, `or`, `not`"},
      {R"({"type":"boolean","operation":"and","operands":[{"type":"label","set_id":"a"}]})", "missing field `code`"},
      {R"({"type":"polygon","x_param_index":0,"y_param_index":1,"vertices":[[1]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"type":"polygon","x_param_index":0,"y_param_index":1,"vertices":[[1,2,3]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"type":"polygon","x_param_index":0,"y_param_index":1,"vertices":[{"x":1}]})",
       "invalid type: map, expected a tuple of size 2"},
      {nested_not(256), "ok"},
      {nested_not(257),
       "invalid value: gates nested more than 256 levels deep, expected at most 256 levels of nested gates"},
  };
  // The deepest definition runs to more than 12,000 characters, so only the start of the text is
  // printed.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text.substr(0, 120);
}

TEST(GateSpecJsonTest, BooleanOperandsAreNestedDefinitions) {
  // Two levels of operands, with inner as the second operand of outer, so the reader must recurse
  // and keep operand order for the comparison to hold.
  GateSpec inner = GateSpec::Boolean{BooleanOp::Or, {GateSpec::Label{"A", 1}, GateSpec::Label{"B", 2}}};
  GateSpec outer = GateSpec::Boolean{BooleanOp::And, {GateSpec::Range{0, 1, 2}, inner}};
  // Goes through real text and not just the JSON tree, so number formatting is covered as well.
  auto back = read_gate_spec(json::Json::parse(to_json(outer).dump()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, outer);
  EXPECT_EQ(type_name(outer), "boolean");
  EXPECT_EQ(operation_name(BooleanOp::Not), "not");
}

}  // namespace
}  // namespace morvantix::gating
