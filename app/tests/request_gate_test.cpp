/*
 * Checks how read_gate_spec turns parsed JSON into a GateSpec, and the exact wording of its
 * refusals. Two helpers feed the tests: one returns the gate for a comparison by value, the other
 * returns the error text. Accepted input covers an object form with named fields and an array form
 * with the kind first and the values by position. Refused input is compared by whole message, so a
 * change of wording or of the order of checks in the reader shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/analysis/request_gate.hpp"

namespace morvantix::app {
namespace {

using gating::GateSpec;

// Gives the literal "read" when the gate is accepted, so a case that should be refused but isn't
// fails with a readable mismatch.
std::string read_error(const char* text) {
  auto gate = read_gate_spec(json::Json::parse(text));
  return gate ? std::string("read") : gate.error();
}

GateSpec read(const char* text) {
  auto gate = read_gate_spec(json::Json::parse(text));
  // The check is non-fatal: the error is recorded with its input and the test goes on, so the next
  // line must still return something without dereferencing a failed result.
  EXPECT_TRUE(gate) << text << ": " << (gate ? "" : gate.error());
  return gate ? *gate : GateSpec();
}

TEST(RequestGate, ReadsBothFormsOfEveryKind) {
  EXPECT_EQ(read(R"({"type": "range", "param_index": 2, "min": 0, "max": 1000})"),
            GateSpec(gating::RangeSpec{2, 0.0, 1000.0}));
  EXPECT_EQ(read(R"(["range", 2, 0, 1000])"), GateSpec(gating::RangeSpec{2, 0.0, 1000.0}));
  // Keys that a rectangle doesn't use are skipped without a look at their type: "vertices" holds a
  // string here and the gate still reads.
  EXPECT_EQ(read(R"({"type": "rectangle", "x_param_index": 0, "y_param_index": 1, "x_min": 1, "x_max": 2.5,
                     "y_min": -3, "y_max": 4, "vertices": "ignored", "id": 7, "name": null})"),
            GateSpec(gating::RectangleSpec{0, 1, 1, 2.5, -3, 4}));
  EXPECT_EQ(
      read(R"({"type": "polygon", "x_param_index": 3, "y_param_index": 4, "vertices": [[0, 0], [1, 0.5], [2, 2]]})"),
      GateSpec(gating::PolygonSpec{3, 4, {{0, 0}, {1, 0.5}, {2, 2}}}));
  // An empty vertex list is accepted; the reader sets no minimum number of points.
  EXPECT_EQ(read(R"({"type": "polygon", "x_param_index": 3, "y_param_index": 4, "vertices": []})"),
            GateSpec(gating::PolygonSpec{3, 4, {}}));
  // The seven values after the kind fill EllipseSpec in order, and the negative fifth one is kept
  // as it is.
  EXPECT_EQ(read(R"(["ellipse", 0, 1, 5, 6, -2, 3, 10])"), GateSpec(gating::EllipseSpec{0, 1, 5, 6, -2, 3, 10}));
  EXPECT_EQ(
      read(
          R"({"type": "quadrant", "x_param_index": 0, "y_param_index": 1, "center_x": 1, "center_y": 2, "quadrant_index": 4})"),
      GateSpec(gating::QuadrantSpec{0, 1, 1, 2, 4}));
  // 4294967295 is the largest u32; one more is refused in the test below.
  EXPECT_EQ(read(R"({"type": "label", "set_id": "labels-1", "code": 4294967295})"),
            GateSpec(gating::LabelSpec{"labels-1", 4294967295u}));
  EXPECT_EQ(read(R"({"type": "boolean", "operation": "Not", "operands": []})"),
            GateSpec(gating::BooleanSpec{gating::BooleanOp::Not, {}}));
  // An operation may also be a map with one key. Inside operands the kind may be a number, counted
  // from 0 in the order of the kinds list below: rectangle 0, polygon 1, ellipse 2, range 3. At
  // the top level the same number is refused.
  EXPECT_EQ(
      read(
          R"({"type": "boolean", "operation": {"and": null}, "operands": [{"type": 3, "param_index": 1, "min": 0, "max": 1}, [3, 2, 0, 1]]})"),
      GateSpec(gating::BooleanSpec{gating::BooleanOp::And, {gating::RangeSpec{1, 0, 1}, gating::RangeSpec{2, 0, 1}}}));
  EXPECT_EQ(
      read(
          R"({"type": "boolean", "operation": {"or": {}}, "operands": [{"type": "boolean", "operation": "or", "operands": []}]})"),
      GateSpec(gating::BooleanSpec{gating::BooleanOp::Or, {gating::BooleanSpec{gating::BooleanOp::Or, {}}}}));
}

TEST(RequestGate, RefusalsNameTheFirstProblem) {
  const std::string kinds = "one of `rectangle`, `polygon`, `ellipse`, `range`, `quadrant`, `boolean`, `label`";
  const std::string ops = "one of `And`, `and`, `Or`, `or`, `Not`, `not`";
  struct Case {
    const char* json;
    std::string expected;
  };
  // The rows also fix which problem wins. An unknown kind comes before a bad field, and a wrong
  // type before a missing field: the rectangle with "5" also lacks x_min. Array lengths leave out
  // the kind, so ["range", 2, 0] has length 2.
  const Case cases[] = {
      {R"({"type": "range", "param_index": 2.0, "min": 0, "max": 1})",
       "invalid type: floating point `2.0`, expected u64"},
      {R"({"type": "range", "param_index": -1, "min": 0, "max": 1})", "invalid value: integer `-1`, expected u64"},
      {R"({"type": "Rectangle"})", "unknown variant `Rectangle`, expected " + kinds},
      {R"({"type": "ellipse", "x_param_index": 0, "y_param_index": 1, "center_x": 0, "center_y": 0, "radius_x": 1, "radius_y": 1})",
       "missing field `rotation`"},
      {R"({"type": "quadrant", "x_param_index": 0, "y_param_index": 1, "center_x": 0, "center_y": 0})",
       "missing field `quadrant_index`"},
      {R"({"type": "rectangle", "y_param_index": 1, "x_max": 1, "y_min": 0, "y_max": 1})",
       "missing field `x_param_index`"},
      {R"({"type": "rectangle", "x_param_index": 0, "y_param_index": 1, "x_max": 1, "y_min": 0, "y_max": "5"})",
       "invalid type: string \"5\", expected f64"},
      {R"({"x_param_index": 0})", "missing field `type`"},
      {R"({"type": "Range", "param_index": "x"})", "unknown variant `Range`, expected " + kinds},
      {R"({"type": "quadrant", "x_param_index": 0, "y_param_index": 1, "center_x": 0, "center_y": 0, "quadrant_index": 256})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type": "label", "set_id": "a", "code": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type": "label", "set_id": 5, "code": 1})", "invalid type: integer `5`, expected a string"},
      {R"({"type": "boolean", "operation": "AND", "operands": []})", "unknown variant `AND`, expected " + ops},
      {R"({"type": "boolean", "operation": {"and": null, "or": null}, "operands": []})",
       "invalid value: map, expected map with a single key"},
      {R"({"type": "boolean", "operation": 5, "operands": []})", "invalid type: integer `5`, expected string or map"},
      {R"({"type": "boolean", "operation": "and", "operands": {}})", "invalid type: map, expected a sequence"},
      {R"({"type": 3, "param_index": 1, "min": 0, "max": 1})",
       "invalid type: integer `3`, expected variant identifier"},
      {R"({"type": "boolean", "operation": "and", "operands": [{"type": 7}]})",
       "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {R"(["range", 2, 0])", "invalid length 2, expected tuple variant GateSpec::Range with 3 elements"},
      {R"(["range", "2"])", "invalid type: string \"2\", expected u64"},
      {R"(["range", 2, 0, 1, 5])", "invalid length 4, expected 3 elements in sequence"},
      {R"([])", "missing field `type`"},
      {R"({"type": "polygon", "x_param_index": 0, "y_param_index": 1, "vertices": [[0, 0, 0]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"type": "polygon", "x_param_index": 0, "y_param_index": 1, "vertices": [[0]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"type": "polygon", "x_param_index": 0, "y_param_index": 1, "vertices": [{"x": 0}]})",
       "invalid type: map, expected a tuple of size 2"},
      {R"(null)", "invalid type: null, expected a gate definition"},
      {R"(true)", "invalid type: boolean `true`, expected a gate definition"},
      {R"(5)", "invalid type: integer `5`, expected a gate definition"},
      {R"("range")", "invalid type: string \"range\", expected a gate definition"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.json), c.expected) << c.json;
}

// Wraps one range in 300 boolean gates, past the limit of 256. Each level opens an object and an
// array, so the JSON is about 600 levels deep and the parser must accept that before the gate
// limit can answer.
TEST(RequestGate, DeepNestingIsRefusedWithAMessage) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += R"({"type": "boolean", "operation": "not", "operands": [)";
  text += R"({"type": "range", "param_index": 0, "min": 0, "max": 1})";
  for (int i = 0; i < 300; ++i) text += "]}";
  EXPECT_EQ(read_error(text.c_str()),
            "invalid value: gates nested more than 256 levels deep, expected at most 256 levels of nested gates");
}

}  // namespace
}  // namespace morvantix::app
