/*
 * Compares exported Gating-ML text with the exact output expected, down to indentation and the
 * digits of numbers. Most tests go through `export_of`, which expects success, and `body_of`,
 * which strips the fixed head and tail so that the gate elements remain. Two kinds of bad input
 * are kept apart: some make the whole export fail with a message, while gates that Gating-ML
 * cannot express are left out and listed with a reason. Operand numbering runs through a whole
 * document, so the order of gates in a test affects the ids it expects.
 */
#include "core/gatingml/write.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "test_support/gatingml_text.hpp"

namespace morvantix::gatingml::write {
namespace {

using gating::BooleanOp;
using gating::GateSpec;

// An infinite bound leaves out the `gating:max` attribute.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Valid parameter indices are 0 to 2, so index 3 is the first one refused.
const std::vector<std::string> kChannels = {"FSC-A", "SSC-A", "FL1-A"};
const std::string kHead(testing::gatingml::kDocumentHead);
const std::string kTail(testing::gatingml::kDocumentTail);
using testing::gatingml::dimension;

// A default export space means no compensation, and dimensions then carry the reference
// "uncompensated".
ExportSpace uncompensated() { return {}; }
// Dimensions in this space carry the reference "FCS".
ExportSpace acquisition() { return {CompensationSpace::Kind::Acquisition, {}}; }

// Exports without gains. A refusal is recorded as a test failure and an empty export is returned,
// so the error result is not dereferenced.
GatingMlExport export_of(const std::vector<GateForExport>& gates, const ExportSpace& space = uncompensated()) {
  auto r = write_gating_ml(gates, kChannels, space);
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : GatingMlExport{};
}

// The document without its first two lines and its last one.
std::string body_of(const GatingMlExport& e) {
  // Head and tail are checked first because the cut below goes by their lengths alone.
  EXPECT_TRUE(e.document.starts_with(kHead));
  EXPECT_TRUE(e.document.ends_with(kTail));
  return e.document.substr(kHead.size(), e.document.size() - kHead.size() - kTail.size());
}

// A compensation matrix is written even when no gate refers to it. The other two spaces add
// nothing to an empty document.
TEST(GatingMlWriteTest, EmptyDocuments) {
  EXPECT_EQ(export_of({}).document, kHead + kTail);
  EXPECT_EQ(export_of({}, acquisition()).document, kHead + kTail);
  const ExportSpace matrix{CompensationSpace::Kind::Matrix, {{"FL1-A", "FL2-A"}, {1, 0.1, 0, 1}}};
  EXPECT_EQ(body_of(export_of({}, matrix)),
            testing::gatingml::spectrum_matrix({"FL1-A", "FL2-A"}, {{"1", "0.1"}, {"0", "1"}}));
}

// These inputs stop the whole export instead of leaving out one gate. The matrix is checked before
// the gates: in the second case the polygon's index 3 is also invalid, yet the message is about
// the matrix. The first case shows that the matrix is checked even with no gates; two channels
// need four coefficients, and it has three.
TEST(GatingMlWriteTest, Refusals) {
  const GateForExport polygon{"p", "P", GateSpec::Polygon{3, 0, {}}, std::nullopt};
  const GateForExport quadrant{"q", "Q7", GateSpec::Quadrant{0, 1, 5, 5, 7}, std::nullopt};
  // An operand has no name of its own, so the message identifies it by its generated id, `b_op1`.
  // Index 4 is the first one past the valid range.
  const GateForExport unnamed_operand{"b", "B", GateSpec::Boolean{BooleanOp::And, {GateSpec::Quadrant{0, 1, 5, 5, 4}}},
                                      std::nullopt};
  struct Case {
    std::vector<GateForExport> gates;
    ExportSpace space;
    std::string message;
  };
  const Case cases[] = {
      {{},
       {CompensationSpace::Kind::Matrix, {{"a", "b"}, {1, 0, 0}}},
       "Invalid gate: the compensation matrix has 2 channels and 3 coefficients"},
      {{polygon},
       {CompensationSpace::Kind::Matrix, MatrixJson{std::vector<std::string>{}, std::vector<double>{1}}},
       "Invalid gate: the compensation matrix has 0 channels and 1 coefficients"},
      {{polygon}, uncompensated(), "Invalid parameter index: 3"},
      {{quadrant},
       uncompensated(),
       "Invalid gate: the quadrant gate 'Q7' has the quadrant index 7, but only 0 (upper right) to 3 (lower right) "
       "exist; correct or delete the gate and export again"},
      {{unnamed_operand},
       uncompensated(),
       "Invalid gate: the quadrant gate 'b_op1' has the quadrant index 4, but only 0 (upper right) to 3 (lower right) "
       "exist; correct or delete the gate and export again"},
  };
  for (const auto& c : cases) {
    auto r = write_gating_ml(c.gates, kChannels, c.space);
    // The assertion stops the test here on an unexpected success, since there would be no error to
    // read below.
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().display(), c.message);
  }
}

// Numbers are written in plain decimal notation without an exponent: 0.0000001 and 1 followed by
// 21 zeros. Negative zero keeps its sign and becomes "-0".
TEST(GatingMlWriteTest, GeometricGates) {
  struct Case {
    GateSpec gate;
    std::string body;
  };
  // Shared by the rectangle, range and quadrant cases, which are all written as rectangle gates; a
  // range simply has one dimension.
  const std::string head =
      "  <gating:RectangleGate gating:id=\"g\" gating:parent_id=\"top\">\n"
      "    <data-type:custom_info><name>Gate</name></data-type:custom_info>\n";
  // Doubles near 250000 are about 2.9e-11 apart, which gives 250000.00000000003. Quadrant
  // boundaries are written unchanged, since an event on the boundary belongs to the upper side:
  // quadrant 1 is x below 5 and y from 6 up, and quadrant 3 is x from 5 up and y below 6. The
  // ellipse with radii 2 and 1 and no rotation gives the variances 4 and 1 at a squared distance
  // of 1.
  const Case cases[] = {
      // A written maximum is excluded from a Gating-ML interval: it is the next number above the gate's.
      {GateSpec::Rectangle{0, 1, 10, 250000, -0.5, kInf},
       head + dimension("FCS", " gating:min=\"10\" gating:max=\"250000.00000000003\"", "FSC-A") +
           dimension("FCS", " gating:min=\"-0.5\"", "SSC-A") + "  </gating:RectangleGate>\n"},
      {GateSpec::Range{2, 0.0000001, 0.5},
       head + dimension("FCS", " gating:min=\"0.0000001\" gating:max=\"0.5000000000000001\"", "FL1-A") +
           "  </gating:RectangleGate>\n"},
      {GateSpec::Quadrant{0, 1, 5, 6, 1}, head + dimension("FCS", " gating:max=\"5\"", "FSC-A") +
                                              dimension("FCS", " gating:min=\"6\"", "SSC-A") +
                                              "  </gating:RectangleGate>\n"},
      {GateSpec::Quadrant{0, 1, 5, 6, 3}, head + dimension("FCS", " gating:min=\"5\"", "FSC-A") +
                                              dimension("FCS", " gating:max=\"6\"", "SSC-A") +
                                              "  </gating:RectangleGate>\n"},
      {GateSpec::Polygon{0, 1, {{1, 1e21}, {3, -0.0}}},
       "  <gating:PolygonGate gating:id=\"g\" gating:parent_id=\"top\">\n"
       "    <data-type:custom_info><name>Gate</name></data-type:custom_info>\n" +
           dimension("FCS", "", "FSC-A") + dimension("FCS", "", "SSC-A") +
           "    <gating:vertex>\n"
           "      <gating:coordinate data-type:value=\"1\"/>\n"
           "      <gating:coordinate data-type:value=\"1000000000000000000000\"/>\n"
           "    </gating:vertex>\n"
           "    <gating:vertex>\n"
           "      <gating:coordinate data-type:value=\"3\"/>\n"
           "      <gating:coordinate data-type:value=\"-0\"/>\n"
           "    </gating:vertex>\n"
           "  </gating:PolygonGate>\n"},
      {GateSpec::Ellipse{0, 1, 50, 60, 2, 1, 0},
       "  <gating:EllipsoidGate gating:id=\"g\" gating:parent_id=\"top\">\n"
       "    <data-type:custom_info><name>Gate</name></data-type:custom_info>\n" +
           dimension("FCS", "", "FSC-A") + dimension("FCS", "", "SSC-A") +
           "    <gating:mean>\n"
           "      <gating:coordinate data-type:value=\"50\"/>\n"
           "      <gating:coordinate data-type:value=\"60\"/>\n"
           "    </gating:mean>\n"
           "    <gating:covarianceMatrix>\n"
           "      <gating:row><gating:entry data-type:value=\"4\"/><gating:entry data-type:value=\"0\"/></gating:row>\n"
           "      <gating:row><gating:entry data-type:value=\"0\"/><gating:entry data-type:value=\"1\"/></gating:row>\n"
           "    </gating:covarianceMatrix>\n"
           "    <gating:distanceSquare data-type:value=\"1\"/>\n"
           "  </gating:EllipsoidGate>\n"},
  };
  for (const auto& c : cases) {
    // The parent "top" is not in the document; its id is written without looking it up.
    const auto e = export_of({{"g", "Gate", c.gate, "top"}}, acquisition());
    EXPECT_EQ(body_of(e), c.body) << gating::to_json(c.gate).dump();
    EXPECT_EQ(e.written, 1u);
  }
}

// The operand counter does not restart for a new gate: A uses 1 and 2, so B begins at 3. Operands
// are written ahead of the boolean gate that refers to them.
TEST(GatingMlWriteTest, BooleanOperandsAreNumberedAcrossTheDocument) {
  const GateSpec r0 = GateSpec::Range{0, 1, 2}, r1 = GateSpec::Range{1, 3, 4};
  const auto e = export_of({
      {"A", "first", GateSpec::Boolean{BooleanOp::And, {r0, r1}}, "P"},
      {"B", "second", GateSpec::Boolean{BooleanOp::Not, {r1, r0}}, std::nullopt},
  });
  EXPECT_EQ(e.written, 2u);
  // The next double after 2 is 2.0000000000000004. After 4 the gaps are twice as wide, which gives
  // 4.000000000000001 in the line below.
  const std::string range0 = dimension("uncompensated", " gating:min=\"1\" gating:max=\"2.0000000000000004\"", "FSC-A");
  const std::string range1 = dimension("uncompensated", " gating:min=\"3\" gating:max=\"4.000000000000001\"", "SSC-A");
  // Operand gates take over the parent of their boolean gate, "P" for A and none for B, and carry
  // no name element. A `not` gate with two operands is written with both references in their given
  // order.
  EXPECT_EQ(body_of(e), "  <gating:RectangleGate gating:id=\"A_op1\" gating:parent_id=\"P\">\n" + range0 +
                            "  </gating:RectangleGate>\n"
                            "  <gating:RectangleGate gating:id=\"A_op2\" gating:parent_id=\"P\">\n" +
                            range1 +
                            "  </gating:RectangleGate>\n"
                            "  <gating:BooleanGate gating:id=\"A\" gating:parent_id=\"P\">\n"
                            "    <data-type:custom_info><name>first</name></data-type:custom_info>\n"
                            "    <gating:and>\n"
                            "      <gating:gateReference gating:ref=\"A_op1\"/>\n"
                            "      <gating:gateReference gating:ref=\"A_op2\"/>\n"
                            "    </gating:and>\n"
                            "  </gating:BooleanGate>\n"
                            "  <gating:RectangleGate gating:id=\"B_op3\">\n" +
                            range1 +
                            "  </gating:RectangleGate>\n"
                            "  <gating:RectangleGate gating:id=\"B_op4\">\n" +
                            range0 +
                            "  </gating:RectangleGate>\n"
                            "  <gating:BooleanGate gating:id=\"B\">\n"
                            "    <data-type:custom_info><name>second</name></data-type:custom_info>\n"
                            "    <gating:not>\n"
                            "      <gating:gateReference gating:ref=\"B_op3\"/>\n"
                            "      <gating:gateReference gating:ref=\"B_op4\"/>\n"
                            "    </gating:not>\n"
                            "  </gating:BooleanGate>\n");

  // Nested operands come first and draw the next numbers.
  const auto nested = export_of(
      {{"A", "n", GateSpec::Boolean{BooleanOp::Or, {r0, GateSpec::Boolean{BooleanOp::And, {r0, r1}}}}, std::nullopt}});
  // The ids are collected in document order. The inner boolean gate draws number 2 before its own
  // operands draw 3 and 4, and those operands extend its id to `A_op2_op3` and `A_op2_op4`. It is
  // still written after them, just before A.
  std::vector<std::string> ids;
  for (std::size_t pos = 0; (pos = nested.document.find("gating:id=\"", pos)) != std::string::npos;) {
    // Skips the 11 characters of the search text, so the position is at the id itself and the next
    // search moves on. Parent ids and references do not match, because their attribute names
    // differ.
    pos += 11;
    ids.push_back(nested.document.substr(pos, nested.document.find('"', pos) - pos));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"A_op1", "A_op2_op3", "A_op2_op4", "A_op2", "A"}));
}

// One operand without a Gating-ML form removes the whole boolean gate, at whatever depth it sits
// in these cases. A boolean gate without operands is treated the same way.
TEST(GatingMlWriteTest, GatesWithoutGatingMlFormAreLeftOut) {
  const std::string label_reason =
      "a population defined by per-cell labels has no equivalent in Gating-ML, which describes gates as geometry over "
      "channels";
  const auto e = export_of({
      {"L", "labels", GateSpec::Label{"km", 2}, std::nullopt},
      {"E", "empty", GateSpec::Boolean{BooleanOp::Or, {}}, std::nullopt},
      {"N", "nested",
       GateSpec::Boolean{BooleanOp::And, {GateSpec::Range{0, 1, 2}, GateSpec::Boolean{BooleanOp::Not, {}}}},
       std::nullopt},
      {"M", "mixed",
       GateSpec::Boolean{BooleanOp::Or, {GateSpec::Range{0, 1, 2}, GateSpec::Label{"km", 1}, GateSpec::Range{1, 1, 2}}},
       std::nullopt},
      {"C", "child", GateSpec::Range{2, 0, 1}, "L"},
  });
  // Just the range gate "C" is written. It keeps the parent id "L" although that gate was left
  // out.
  EXPECT_EQ(e.written, 1u);
  // Entries follow the order of the gates and bear the name of the outermost gate, so the empty
  // `not` inside "nested" is reported under "nested".
  EXPECT_EQ(e.omitted, (std::vector<std::string>{"labels: " + label_reason, "empty: a boolean gate with no operands",
                                                 "nested: a boolean gate with no operands", "mixed: " + label_reason}));
  // Operand elements of a gate that was left out are taken out again; their numbers stay used.
  EXPECT_EQ(body_of(e),
            "  <gating:RectangleGate gating:id=\"C\" gating:parent_id=\"L\">\n"
            "    <data-type:custom_info><name>child</name></data-type:custom_info>\n" +
                dimension("uncompensated", " gating:min=\"0\" gating:max=\"1.0000000000000002\"", "FL1-A") +
                "  </gating:RectangleGate>\n");
  // The label operand of M draws number 1 before M is given up, so the operand of A gets number 2.
  const auto after = export_of(
      {{"M", "m", GateSpec::Boolean{BooleanOp::Or, {GateSpec::Label{"x", 1}}}, std::nullopt},
       {"A", "a", GateSpec::Boolean{BooleanOp::Or, {GateSpec::Range{0, 1, 2}}}, std::nullopt}});
  EXPECT_NE(after.document.find("gating:id=\"A_op2\""), std::string::npos);
}

// In the test of forbidden characters, 0xFF cannot occur in UTF-8 and the bytes EF BF BE encode
// U+FFFE, which XML 1.0 excludes. That literal is split into pieces because a hex escape takes in
// any hex digits that follow: `\x1f` directly before `b` would be read as one escape.
TEST(GatingMlWriteTest, Escaping) {
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(xml_escape("line\nbreak\ttab é"), "line\nbreak\ttab é");
  // Attributes need character references for line breaks and tabs, because an XML parser turns the
  // plain characters into spaces there. Element text keeps them as they are.
  EXPECT_EQ(xml_escape_attribute("line\nbreak\ttab\r"), "line&#10;break&#9;tab&#13;");
  // Characters XML 1.0 forbids, and bytes that are not UTF-8, are dropped; U+FFFD itself stays.
  EXPECT_EQ(xml_escape("a\x01\x1f"
                       "b\xff"
                       "c\xEF\xBF\xBE"
                       "d\xEF\xBF\xBD"),
            "abcd\xEF\xBF\xBD");

  // The same line break is treated in two ways within one gate: as a reference in the id
  // attribute, and unchanged in the name element.
  const auto e = export_of({{"id\"'\n1", "A & <B>\nline", GateSpec::Range{0, 1, 2}, std::nullopt}});
  EXPECT_NE(e.document.find("gating:id=\"id&quot;&apos;&#10;1\""), std::string::npos);
  EXPECT_NE(e.document.find("<name>A &amp; &lt;B&gt;\nline</name>"), std::string::npos);
}

// Gate bounds are divided by the channel's gain on the way out: 40 becomes 10 on FSC-A.
TEST(GatingMlWriteTest, CoordinatesGoOutAsScaleValues) {
  // A gain of 4 on channel 0: channel values are four times the scale values.
  const std::vector<double> gains = {4, 1, 1};
  const GateForExport gate{"r", "R", GateSpec::Rectangle{0, 1, 40, kInf, 3, 5}, std::nullopt};
  // Calls the writer directly, since `export_of` has no parameter for gains.
  auto r = write_gating_ml(std::vector{gate}, kChannels, uncompensated(), gains);
  ASSERT_TRUE(r);
  EXPECT_NE(r->document.find(dimension("uncompensated", " gating:min=\"10\"", "FSC-A")), std::string::npos);
  // A gain of 1 leaves the bounds of SSC-A as they are, and the upper bound 5 still moves to the
  // next double.
  EXPECT_NE(r->document.find(dimension("uncompensated", " gating:min=\"3\" gating:max=\"5.000000000000001\"", "SSC-A")),
            std::string::npos);
}

}  // namespace
}  // namespace morvantix::gatingml::write
