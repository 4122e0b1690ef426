/*
 * Runs the Gating-ML importer on small documents built in memory and checks which gates it takes
 * over, why it skips the others and which compensation it asks to switch to. The string helpers
 * nest: a dimension goes into a gate, gates are joined into a body, and the body is wrapped in a
 * root element and imported against a fixed channel list. The resulting report is then reduced to
 * lists of ids and reasons, or to its JSON text, for comparison. The tests share nothing but
 * constants, so they can run in any order.
 */
#include "core/gatingml/import.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

namespace morvantix::gatingml::read {
namespace {

using gating::GateSpec;

// An open upper side is expected as this largest finite double, not as infinity.
constexpr double kMax = std::numeric_limits<double>::max();
// A Gating-ML maximum is excluded from its interval: the gate's own maximum is the number below it.
double below(double max) { return std::nextafter(max, -std::numeric_limits<double>::infinity()); }

// Scatter (not in the spillover), two fluorescence channels (in it) and a labelled one.
const std::vector<ImportChannel> kChannels = {
    {"FSC-A", std::nullopt, std::nullopt},
    {"FL1-A", std::nullopt, std::nullopt},
    {"FL2-A", std::nullopt, std::nullopt},
    {"FL3-A", "CD4", std::nullopt},
};
// The three matrices in these tests differ in one coefficient: 0.1 here, 0.2 in the current matrix
// of the compensation test, and 0.2 or 0.3 in its document matrix.
const fcs::Spillover kSpillover{{"FL1-A", "FL2-A"}, {1, 0.1, 0, 1}};

// The root declares the three prefixes that the bodies use; without it a body would not be a
// well-formed document.
std::string document_of(const std::string& body) {
  return "<gating:Gating-ML xmlns:gating=\"g\" xmlns:data-type=\"d\" xmlns:transforms=\"t\">" + body +
         "</gating:Gating-ML>";
}

// The bounds text is pasted into the start tag as it is, so it can carry any attribute, such as a
// transformation reference, and not just a minimum or maximum.
std::string dim(std::string_view name, std::string_view ref = "uncompensated", std::string_view bounds = "") {
  return fmt::format(
      "<gating:dimension gating:compensation-ref=\"{}\" {}><data-type:fcs-dimension data-type:name=\"{}\"/>"
      "</gating:dimension>",
      ref, bounds, name);
}

// A one-dimensional gate from 1 to 2, which is expected back as a Range with the channel's index.
// The extra text goes into the gate's own tag and is used for parent ids.
std::string range(std::string_view id, std::string_view name = "FSC-A", std::string_view ref = "uncompensated",
                  std::string_view extra = "") {
  return fmt::format("<gating:RectangleGate gating:id=\"{}\" {}>{}</gating:RectangleGate>", id, extra,
                     dim(name, ref, "gating:min=\"1\" gating:max=\"2\""));
}

// By default there is neither a spillover in the file nor a current matrix. A failed import is
// recorded and yields an empty report, so the caller's comparisons still run.
GatingMlImport import(const std::string& body, const std::optional<fcs::Spillover>& acquisition = std::nullopt,
                      const std::optional<MatrixJson>& current = std::nullopt) {
  auto r = import_gating_ml(document_of(body), kChannels, acquisition, current);
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : GatingMlImport{};
}

// "id: reason" for every skipped gate, in order.
std::vector<std::string> skipped(const GatingMlImport& report) {
  std::vector<std::string> out;
  // The debug text includes the fields of a reason, so comparing it checks the parent, channel or
  // element named as well as the kind.
  for (const auto& s : report.skipped) out.push_back(s.id + ": " + s.reason.debug_text());
  return out;
}

std::vector<std::string> imported_ids(const GatingMlImport& report) {
  std::vector<std::string> out;
  for (const auto& g : report.gates) out.push_back(g.id);
  return out;
}

TEST(GatingMlImportTest, EmptyDocument) {
  // Missing values are written as null and empty lists as arrays, so the five keys are present
  // even when there is nothing to report.
  const auto report = import("");
  EXPECT_EQ(report.to_json().dump(),
            R"({"gates":[],"skipped":[],"markerBindings":[],"switchTo":null,"switchMatrix":null})");
}

TEST(GatingMlImportTest, GateKinds) {
  // A gate without an id is named after its position among all gates of the document, skipped ones
  // included. The sequence is B, R, Q, unnamed, Open, unnamed, which gives gate4 and gate6.
  const std::string body =
      "<gating:BooleanGate gating:id=\"B\"><gating:and><gating:gateReference gating:ref=\"R\"/></gating:and>"
      "</gating:BooleanGate>" +
      range("R") + "<gating:QuadrantGate gating:id=\"Q\"/>" + "<gating:RectangleGate>" + dim("FSC-A") + dim("FL1-A") +
      dim("FL2-A") + "</gating:RectangleGate>" + "<gating:RectangleGate gating:id=\"Open\">" +
      dim("FSC-A", "uncompensated", "gating:min=\"10\"") + "</gating:RectangleGate>" +
      "<gating:PolygonGate><data-type:custom_info><name>  </name></data-type:custom_info>" + dim("FSC-A") +
      dim("FL1-A") +
      "<gating:vertex><gating:coordinate data-type:value=\"1\"/><gating:coordinate data-type:value=\"2\"/></gating:vertex>"
      "<gating:vertex><gating:coordinate data-type:value=\"3\"/><gating:coordinate data-type:value=\"4\"/></gating:vertex>"
      "</gating:PolygonGate>"
      "<gating:PolygonGate gating:id=\"P3\">" +
      dim("FSC-A") + dim("FL1-A") +
      "<gating:vertex><gating:coordinate data-type:value=\"1\"/><gating:coordinate data-type:value=\"2\"/>"
      "<gating:coordinate data-type:value=\"3\"/></gating:vertex></gating:PolygonGate>"
      "<gating:PolygonGate gating:id=\"P\"><x><name> Named </name></x>" +
      dim("FSC-A") + dim("CD4") +
      "<gating:vertex><gating:coordinate data-type:value=\"0\"/><gating:coordinate data-type:value=\"0\"/></gating:vertex>"
      "<gating:vertex><gating:coordinate data-type:value=\"1\"/><gating:coordinate data-type:value=\"0\"/></gating:vertex>"
      "<gating:vertex><gating:coordinate data-type:value=\"1\"/><gating:coordinate data-type:value=\"1\"/></gating:vertex>"
      "</gating:PolygonGate>"
      "<gating:RectangleGate gating:id=\"T\">" +
      dim("FSC-A", "uncompensated", "gating:transformation-ref=\"Log\"") + "</gating:RectangleGate>";
  const auto report = import(body);
  // gate4 has three dimensions, gate6 a polygon of two vertices, and P3 a vertex with three
  // coordinates. T has a usable channel but refers to a transformation. The list follows document
  // order.
  EXPECT_EQ(skipped(report),
            (std::vector<std::string>{"B: Boolean", "Q: Quadrant", "gate4: DimensionCount { dimensions: 3 }",
                                      "gate6: MalformedGeometry", "P3: MalformedGeometry", "T: Transformed"}));
  ASSERT_EQ(imported_ids(report), (std::vector<std::string>{"R", "Open", "P"}));
  // The document says 1 to 2 with 2 excluded, so the stored maximum is the double just below 2.
  // The 0 is the position of FSC-A in the channel list.
  EXPECT_EQ(report.gates[0].gate, GateSpec(GateSpec::Range{0, 1, below(2)}));
  EXPECT_EQ(report.gates[1].gate, GateSpec(GateSpec::Range{0, 10, kMax}));
  EXPECT_EQ(report.gates[2].name, "Named");
  // CD4 is the label of FL3-A, so the second axis becomes channel 3.
  EXPECT_EQ(report.gates[2].gate, GateSpec(GateSpec::Polygon{0, 3, {{0, 0}, {1, 0}, {1, 1}}}));
  EXPECT_EQ(report.skipped[3].name, "gate6");  // a name of blanks gives the id
  // A binding arises where a dimension names a channel by its label. FSC-A and the other channel
  // names produce none. The binding uses the gate's name, taken from the nested name element with
  // its blanks trimmed.
  ASSERT_EQ(report.marker_bindings.size(), 1u);
  EXPECT_EQ(report.marker_bindings[0], (MarkerBinding{"Named", "CD4", "FL3-A"}));
}

TEST(GatingMlImportTest, EllipseConversion) {
  struct Case {
    std::string covariance;
    std::string distance;
    std::optional<GateSpec::Ellipse> expected;  // none: malformed
  };
  const double pi = std::numbers::pi;
  auto row = [](std::string_view a, std::string_view b) {
    return fmt::format(
        "<gating:row><gating:entry data-type:value=\"{}\"/><gating:entry data-type:value=\"{}\"/></gating:row>", a, b);
  };
  // Each radius is the square root of an eigenvalue times the squared distance, which is 1 when
  // absent; the larger comes first and sets the rotation. The rows 2 1 and 1 2 have eigenvalues 3
  // and 1 along the diagonal, giving radii of about 1.732 and 1 at pi/4. Eigenvalues 4 and 1 with
  // a squared distance of 4 give radii 4 and 2. A negative squared distance is taken as 0, while a
  // negative eigenvalue or a missing row makes the gate malformed.
  const Case cases[] = {
      {row("4", "0") + row("0", "1"), "", GateSpec::Ellipse{0, 1, 5, 6, 2, 1, 0}},
      {row("1", "0") + row("0", "4"), "", GateSpec::Ellipse{0, 1, 5, 6, 2, 1, pi / 2}},
      {row("2", "1") + row("1", "2"), "", GateSpec::Ellipse{0, 1, 5, 6, std::sqrt(3.0), 1, pi / 4}},
      {row("4", "0") + row("0", "1"), "<gating:distanceSquare data-type:value=\"4\"/>",
       GateSpec::Ellipse{0, 1, 5, 6, 4, 2, 0}},
      {row("4", "0") + row("0", "1"), "<gating:distanceSquare data-type:value=\"-3\"/>",
       GateSpec::Ellipse{0, 1, 5, 6, 0, 0, 0}},
      {row("1", "2") + row("2", "1"), "", std::nullopt},  // an eigenvalue of -1
      {row("1", "0"), "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string body = "<gating:EllipsoidGate gating:id=\"E\">" + dim("FSC-A") + dim("FL1-A") +
                             "<gating:mean><gating:coordinate data-type:value=\"5\"/><gating:coordinate "
                             "data-type:value=\"6\"/></gating:mean><gating:covarianceMatrix>" +
                             c.covariance + "</gating:covarianceMatrix>" + c.distance + "</gating:EllipsoidGate>";
    const auto report = import(body);
    if (!c.expected) {
      EXPECT_EQ(skipped(report), (std::vector<std::string>{"E: MalformedGeometry"})) << c.covariance;
      continue;
    }
    ASSERT_EQ(report.gates.size(), 1u) << c.covariance;
    const auto& e = std::get<GateSpec::Ellipse>(report.gates[0].gate.value);
    // The centre is copied from the document and can be compared exactly; radii and rotation are
    // computed and need a tolerance.
    EXPECT_EQ(e.center_x, 5);
    EXPECT_EQ(e.center_y, 6);
    EXPECT_NEAR(e.radius_x, c.expected->radius_x, 1e-12) << c.covariance;
    EXPECT_NEAR(e.radius_y, c.expected->radius_y, 1e-12) << c.covariance;
    EXPECT_NEAR(e.rotation, c.expected->rotation, 1e-12) << c.covariance;
  }
}

TEST(GatingMlImportTest, Parents) {
  // Covers the ways a parent link can fail: a cycle of two, a gate that is its own parent, a
  // parent that was skipped, and an id that does not occur. Dup and Child are the pair that must
  // survive.
  const std::string body = range("A", "FSC-A", "uncompensated", "gating:parent_id=\"B\"") +
                           range("B", "FSC-A", "uncompensated", "gating:parent_id=\"A\"") +
                           range("Self", "FSC-A", "uncompensated", "gating:parent_id=\"Self\"") + range("Dup") +
                           range("Dup", "CD8") +  // the second one is skipped; children use the first
                           range("Child", "FSC-A", "uncompensated", "gating:parent_id=\"Dup\"") +
                           "<gating:BooleanGate gating:id=\"Bool\"><data-type:custom_info><name>Both</name>"
                           "</data-type:custom_info></gating:BooleanGate>" +
                           range("UnderBool", "FSC-A", "uncompensated", "gating:parent_id=\"Bool\"") +
                           range("Orphan", "FSC-A", "uncompensated", "gating:parent_id=\"nobody\"") +
                           range("Bad", "CD8", "uncompensated", "gating:parent_id=\"Self\"");
  const auto report = import(body);
  // The second Dup fails on its channel, yet Child is kept because its parent id leads to the
  // first one.
  EXPECT_EQ(imported_ids(report), (std::vector<std::string>{"Dup", "Child"}));
  EXPECT_EQ(report.gates[1].parent_id, "Dup");
  // Going up from A reaches B, whose parent is A again, so B is reported as the cycle and A as the
  // child of a skipped gate. A skipped parent is given by its name, hence Both and not Bool,
  // whereas a missing one can only be given by the id in the document.
  EXPECT_EQ(skipped(report),
            (std::vector<std::string>{
                "A: ParentSkipped { parent: \"B\" }", "B: ParentCycle", "Self: ParentCycle",
                "Dup: UnknownChannel { channel: \"CD8\" }", "Bool: Boolean",
                "UnderBool: ParentSkipped { parent: \"Both\" }", "Orphan: ParentMissing { parent: \"nobody\" }",
                "Bad: UnknownChannel { channel: \"CD8\" }",  // its own reason comes first
            }));
}

TEST(GatingMlImportTest, LongParentChainsDoNotNeedTheStack) {
  std::string body = range("g0");
  const int n = 100000;
  // Each gate has the one before it as parent, so g99999 sits below 99999 ancestors.
  for (int i = 1; i < n; ++i)
    body += range(fmt::format("g{}", i), "FSC-A", "uncompensated", fmt::format("gating:parent_id=\"g{}\"", i - 1));
  // Putting the deepest gate at the front means that the first gate looked at has the whole chain
  // still unresolved above it. A resolver calling itself once per parent would go about 100000
  // calls deep.
  body = range("first", "FSC-A", "uncompensated", fmt::format("gating:parent_id=\"g{}\"", n - 1)) + body;
  const auto report = import(body);
  // The n gates of the chain plus the one in front: 100001, none of them lost.
  EXPECT_EQ(report.gates.size(), static_cast<std::size_t>(n + 1));
}

TEST(GatingMlImportTest, ChoiceOfCompensation) {
  // Matrix values are listed row by row in channel order, so the 0.2 stands in the FL1-A row and
  // the FL2-A column.
  const MatrixJson current{{"FL1-A", "FL2-A"}, {1, 0.2, 0, 1}};
  // Gates refer to this matrix by its id and to its channels by fluorochrome: FITC stands for the
  // first detector, PE for the second. The detector written in lower case must still match FL1-A.
  // The one pair of braces takes the varying coefficient.
  const std::string comp =
      "<transforms:spectrumMatrix transforms:id=\"Comp\"><transforms:fluorochromes>"
      "<data-type:fcs-dimension data-type:name=\"FITC\"/><data-type:fcs-dimension data-type:name=\"PE\"/>"
      "</transforms:fluorochromes><transforms:detectors><data-type:fcs-dimension data-type:name=\"fl1-a\"/>"
      "<data-type:fcs-dimension data-type:name=\"FL2-A\"/></transforms:detectors>"
      "<transforms:spectrum><transforms:coefficient transforms:value=\"1\"/><transforms:coefficient "
      "transforms:value=\"{}\"/></transforms:spectrum><transforms:spectrum><transforms:coefficient "
      "transforms:value=\"0\"/><transforms:coefficient transforms:value=\"1\"/></transforms:spectrum>"
      "</transforms:spectrumMatrix>";
  // The pattern is a run-time string, which fmt accepts only through fmt::runtime. With 0.2 the
  // document matrix equals the current one, with 0.3 it does not.
  const std::string comp_equal = fmt::format(fmt::runtime(comp), "0.2");
  const std::string comp_other = fmt::format(fmt::runtime(comp), "0.3");

  struct Case {
    std::string name;
    std::string body;
    std::optional<fcs::Spillover> acquisition;
    std::optional<MatrixJson> current;
    std::vector<std::string> imported;
    std::vector<std::string> skipped;
    // The switchTo value as JSON text; "null" means that the current state stays.
    std::string switch_to;
  };
  // The space that fits the most gates is chosen, and the current state wins a tie. In the
  // spillover case F1, F2 and S fit the spillover, while only U and S fit uncompensated data, so
  // it is 3 to 2 and U is skipped. S fits both because scatter is not part of the spillover. For
  // the same reason Y may mix its references, whereas X mixes them on two compensated channels and
  // is refused. With nothing imported there is no reason to switch.
  const Case cases[] = {
      {"uncompensated gates on a current matrix",
       range("U1", "FL1-A") + range("U2", "FL2-A"),
       std::nullopt,
       current,
       {"U1", "U2"},
       {},
       R"({"kind":"uncompensated"})"},
      {"same without a current matrix",
       range("U1", "FL1-A") + range("U2", "FL2-A"),
       std::nullopt,
       std::nullopt,
       {"U1", "U2"},
       {},
       "null"},
      {"the file's spillover",
       range("F1", "FL1-A", "FCS") + range("F2", "FL2-A", "FCS") + range("U", "FL1-A") + range("S", "FSC-A"),
       kSpillover,
       std::nullopt,
       {"F1", "F2", "S"},
       {"U: OtherSpace { declared: Uncompensated, chosen: Acquisition }"},
       R"({"kind":"acquisition"})"},
      {"a document matrix equal to the current one",
       comp_equal + range("C", "FITC", "Comp") + range("U", "FL1-A"),
       std::nullopt,
       current,
       {"C"},
       {"U: OtherSpace { declared: Uncompensated, chosen: Matrix { id: \"Comp\" } }"},
       "null"},
      {"another document matrix",
       comp_other + range("C1", "FITC", "Comp") + range("C2", "PE", "Comp") + range("U", "FL1-A"),
       std::nullopt,
       current,
       {"C1", "C2"},
       {"U: OtherSpace { declared: Uncompensated, chosen: Matrix { id: \"Comp\" } }"},
       R"({"kind":"matrix","id":"Comp"})"},
      {"a tie keeps the earlier candidate",
       range("F", "FL1-A", "FCS") + range("U", "FL1-A"),
       kSpillover,
       std::nullopt,
       {"U"},
       {"F: OtherSpace { declared: Acquisition, chosen: Uncompensated }"},
       "null"},
      {"mixed compensation",
       range("M", "FL1-A", "FCS") + "<gating:RectangleGate gating:id=\"X\">" + dim("FL1-A", "FCS") + dim("FL2-A") +
           "</gating:RectangleGate>" + "<gating:RectangleGate gating:id=\"Y\">" + dim("FL1-A", "FCS") + dim("FSC-A") +
           "</gating:RectangleGate>",
       kSpillover,
       std::nullopt,
       {"M", "Y"},
       {"X: MixedCompensation"},
       R"({"kind":"acquisition"})"},
      {"nothing imported",
       range("N", "CD8"),
       kSpillover,
       current,
       {},
       {"N: UnknownChannel { channel: \"CD8\" }"},
       "null"},
  };
  for (const auto& c : cases) {
    const auto report = import(c.body, c.acquisition, c.current);
    EXPECT_EQ(imported_ids(report), c.imported) << c.name;
    EXPECT_EQ(skipped(report), c.skipped) << c.name;
    EXPECT_EQ(report.to_json()["switchTo"].dump(), c.switch_to) << c.name;
    // The matrix itself is handed over only when the switch goes to a matrix of the document that
    // differs from the current one.
    EXPECT_EQ(report.switch_matrix.has_value(), c.name == "another document matrix") << c.name;
  }
  const auto report = import(comp_other + range("C1", "FITC", "Comp"), std::nullopt, current);
  ASSERT_TRUE(report.switch_matrix);
  // The matrix comes back under the detector names, spelled as in the channel list, not under FITC
  // and PE as in the document.
  EXPECT_EQ(report.switch_matrix->channels, (std::vector<std::string>{"FL1-A", "FL2-A"}));
  EXPECT_EQ(report.switch_matrix->values, (std::vector<double>{1, 0.3, 0, 1}));
}

TEST(GatingMlImportTest, ReportJson) {
  // Three gates fit the current (uncompensated) state and three the spillover: the current one stays.
  const auto report = import(range("R", "CD4", "uncompensated", "gating:parent_id=\"P\"") + range("P") +
                                 range("S", "FL1-A", "FCS") + range("U", "FL1-A"),
                             kSpillover);
  // R and P lie outside the spillover and fit either state; U adds the third for uncompensated and
  // S the third for the spillover. R stands before its parent P and is linked all the same, since
  // the gates keep the order of the document. The maximum 1.9999999999999998 is the double just
  // below 2.
  EXPECT_EQ(
      report.to_json().dump(),
      R"({"gates":[{"id":"R","name":"R","parentId":"P","gate":{"type":"range","param_index":3,"min":1.0,"max":1.9999999999999998}},)"
      R"({"id":"P","name":"P","parentId":null,"gate":{"type":"range","param_index":0,"min":1.0,"max":1.9999999999999998}},)"
      R"({"id":"U","name":"U","parentId":null,"gate":{"type":"range","param_index":1,"min":1.0,"max":1.9999999999999998}}],)"
      R"("skipped":[{"id":"S","name":"S","reason":{"code":"otherSpace","declared":{"kind":"acquisition"},)"
      R"("chosen":{"kind":"uncompensated"}}}],)"
      R"("markerBindings":[{"gate":"R","marker":"CD4","channel":"FL3-A"}],"switchTo":null,"switchMatrix":null})");
}

TEST(GatingMlImportTest, ScaleValuesBecomeChannelValues) {
  // FSC-A with a gain of 4: the document's scale values are a quarter of the channel values.
  std::vector<ImportChannel> channels = kChannels;
  // The channel list was copied, so the gains set here do not reach the other tests.
  channels[0].gain = 4;
  channels[1].gain = 0;  // not a usable gain: taken as 1
  const std::string body = range("R") + "<gating:RectangleGate gating:id=\"Open\">" +
                           dim("FSC-A", "uncompensated", "gating:min=\"10\"") + "</gating:RectangleGate>" +
                           "<gating:RectangleGate gating:id=\"R2\">" +
                           dim("FL1-A", "uncompensated", "gating:min=\"3\"") + "</gating:RectangleGate>";
  auto report = import_gating_ml(document_of(body), channels, std::nullopt, std::nullopt);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->gates.size(), 3u);
  // The bounds 1 and 2 are multiplied by the gain to 4 and 8, and the maximum stays excluded. For
  // Open, 10 becomes 40, while the missing maximum is not scaled, as four times the largest double
  // would overflow.
  EXPECT_EQ(report->gates[0].gate, GateSpec(GateSpec::Range{0, 4, below(8)}));
  EXPECT_EQ(report->gates[1].gate, GateSpec(GateSpec::Range{0, 40, kMax}));  // an open side stays open
  // A gain of 0 would collapse the minimum to 0; taken as 1 it leaves the 3 as it is.
  EXPECT_EQ(report->gates[2].gate, GateSpec(GateSpec::Range{1, 3, kMax}));
}

TEST(GatingMlImportTest, ImportChannelsOfAFile) {
  fcs::FcsText text;
  fcs::FcsParameter a, b, c;
  a.name = "FSC-H", a.label = "FSC-Height", a.gain = 3.67;
  // A gain is set together with logarithmic amplification, so its absence below shows that the
  // amplification decides and not a missing value.
  b.name = "FL1-H", b.label = "  ", b.gain = 2, b.amplification = fcs::Amplification::logarithmic(4, 1);
  c.name = "Time";
  text.parameters = {a, b, c};
  const auto channels = import_channels(text);
  // One channel for each parameter, in the order of the file. That order matters because gates
  // refer to channels by position.
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].label, "FSC-Height");
  EXPECT_EQ(channels[0].gain, 3.67);
  EXPECT_FALSE(channels[1].label);  // only white space
  EXPECT_FALSE(channels[1].gain);   // gains apply to linear parameters only
  EXPECT_FALSE(channels[2].gain);
}

}  // namespace
}  // namespace morvantix::gatingml::read

namespace morvantix::gatingml::read {
namespace {

TEST(GatingMlImportTest, GatesWithNaNOrInfiniteNumbersAreRefusedNamingTheElement) {
  const auto vertex = [](std::string_view x, std::string_view y) {
    return fmt::format(
        "<gating:vertex><gating:coordinate data-type:value=\"{}\"/><gating:coordinate "
        "data-type:value=\"{}\"/></gating:vertex>",
        x, y);
  };
  // The vertex under test is the second of three, which is why the expected element is vertex[2]:
  // elements are counted from 1. With a finite second vertex the same polygon is valid.
  const auto polygon = [&](std::string_view id, std::string_view second) {
    return fmt::format("<gating:PolygonGate gating:id=\"{}\">{}{}{}{}{}</gating:PolygonGate>", id, dim("FSC-A"),
                       dim("FL1-A"), vertex("0", "0"), second, vertex("1", "1"));
  };
  // Bounds can be set on either axis, to show that the reason names the right dimension. Empty
  // bounds leave that axis open on both sides.
  const auto rectangle = [&](std::string_view id, std::string_view x_bounds, std::string_view y_bounds) {
    return fmt::format("<gating:RectangleGate gating:id=\"{}\">{}{}</gating:RectangleGate>", id,
                       dim("FSC-A", "uncompensated", x_bounds), dim("FL1-A", "uncompensated", y_bounds));
  };
  // The mean is 5 and the given value, the covariance has 4 and the given entry on its diagonal.
  // One argument at a time is made unusable, so the reason can point to just one element.
  const auto ellipse = [&](std::string_view id, std::string_view mean, std::string_view entry,
                           std::string_view distance) {
    return fmt::format(
        "<gating:EllipsoidGate gating:id=\"{}\">{}{}<gating:mean><gating:coordinate data-type:value=\"5\"/>"
        "<gating:coordinate data-type:value=\"{}\"/></gating:mean><gating:covarianceMatrix><gating:row>"
        "<gating:entry data-type:value=\"4\"/><gating:entry data-type:value=\"0\"/></gating:row><gating:row>"
        "<gating:entry data-type:value=\"0\"/><gating:entry data-type:value=\"{}\"/></gating:row>"
        "</gating:covarianceMatrix><gating:distanceSquare data-type:value=\"{}\"/></gating:EllipsoidGate>",
        id, dim("FSC-A"), dim("FL1-A"), mean, entry, distance);
  };
  struct Case {
    std::string gate;
    std::string skipped;  // empty: imported
  };
  // An open side is expressed by leaving the bound out; writing it as infinity is refused. The
  // spellings of NaN and infinity vary on purpose, and 1e999 is an ordinary number too large for a
  // double. 1e300 in E3 is finite in itself, so the check also has to cover entries too large for
  // the ellipse computation. R, P and E are the valid counterparts, showing that the shapes
  // themselves are accepted.
  const Case cases[] = {
      {rectangle("R", "gating:min=\"0\" gating:max=\"1\"", "gating:min=\"0\""), ""},
      {rectangle("R1", "gating:min=\"NaN\"", ""), "R1: MalformedGeometry { element: \"dimension[1]/@min\" }"},
      {rectangle("R2", "", "gating:max=\"INF\""), "R2: MalformedGeometry { element: \"dimension[2]/@max\" }"},
      {rectangle("R3", "gating:min=\"-INF\"", ""), "R3: MalformedGeometry { element: \"dimension[1]/@min\" }"},
      {rectangle("R4", "gating:max=\"1e999\"", ""), "R4: MalformedGeometry { element: \"dimension[1]/@max\" }"},
      {"<gating:RectangleGate gating:id=\"G\">" + dim("FSC-A", "uncompensated", "gating:min=\"nan\"") +
           "</gating:RectangleGate>",
       "G: MalformedGeometry { element: \"dimension[1]/@min\" }"},
      {polygon("P", vertex("1", "0")), ""},
      {polygon("P1", vertex("1", "NaN")), "P1: MalformedGeometry { element: \"vertex[2]\" }"},
      {polygon("P2", vertex("-Infinity", "0")), "P2: MalformedGeometry { element: \"vertex[2]\" }"},
      {ellipse("E", "6", "1", "1"), ""},
      {ellipse("E1", "INF", "1", "1"), "E1: MalformedGeometry { element: \"mean\" }"},
      {ellipse("E2", "6", "NaN", "1"), "E2: MalformedGeometry { element: \"covarianceMatrix\" }"},
      {ellipse("E3", "6", "1e300", "1"), "E3: MalformedGeometry { element: \"covarianceMatrix\" }"},
      {ellipse("E4", "6", "1", "NaN"), "E4: MalformedGeometry { element: \"distanceSquare\" }"},
      {ellipse("E5", "6", "1", "inf"), "E5: MalformedGeometry { element: \"distanceSquare\" }"},
  };
  for (const auto& c : cases) {
    const auto report = import(c.gate);
    // A valid gate must be taken over without any entry among the skipped ones; otherwise exactly
    // one entry with the expected text is required.
    if (c.skipped.empty()) {
      EXPECT_EQ(report.gates.size(), 1u) << c.gate;
      EXPECT_TRUE(report.skipped.empty()) << c.gate;
    } else {
      EXPECT_EQ(skipped(report), std::vector<std::string>{c.skipped}) << c.gate;
    }
  }
  // In the answer, the reason keeps its code and names the element.
  const auto report = import(polygon("P1", vertex("1", "NaN")));
  EXPECT_EQ(report.to_json()["skipped"].dump(),
            R"([{"id":"P1","name":"P1","reason":{"code":"malformedGeometry","element":"vertex[2]"}}])");
}

}  // namespace
}  // namespace morvantix::gatingml::read
