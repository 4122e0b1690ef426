// Exported documents are well-formed XML, follow the Gating-ML 2.0 schemas, and read back as the
// gates that were written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "core/gating/evaluate.hpp"
#include "core/gatingml/import.hpp"
#include "core/gatingml/write.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::gatingml {
namespace {

namespace fs = std::filesystem;
using gating::BooleanOp;
using gating::GateSpec;
using write::GateForExport;

// Marks an open upper side of a gate.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gates refer to channels by position in this list, so parameter 2 is FL1-A.
const std::vector<std::string> kNames = {"FSC-A", "SSC-A", "FL1-A", "FL2-A"};
const fcs::Spillover kSpillover{{"FL1-A", "FL2-A"}, {1, 0.1, 0.05, 1}};

// The shell returns 0 when the tool starts, and the tests that need it are skipped otherwise.
bool have_xmllint() { return std::system("xmllint --version > /dev/null 2>&1") == 0; }

// xmllint's verdict on a document: 0 when it is well-formed (and valid, with a schema).
int xmllint(const std::string& document, const std::string& options = "") {
  // The directory object has to outlive the call to xmllint, which reads the file inside it.
  testing::TempDir dir;
  const fs::path file = dir.write("export.xml", document);
  // `options` goes to the shell as it stands, so callers quote any path they put in it. The file
  // path is quoted here, and `--nonet` keeps the check from fetching anything over the network.
  return std::system(("xmllint --noout --nonet " + options + " '" + file.string() + "' > /dev/null 2>&1").c_str());
}

// Channels beyond the end of `gains` get no gain at all, which is how the default argument yields
// a file without gains.
std::vector<read::ImportChannel> channels_with(const std::vector<double>& gains = {}) {
  std::vector<read::ImportChannel> channels;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    channels.push_back({kNames[i], std::nullopt, i < gains.size() ? std::optional<double>(gains[i]) : std::nullopt});
  }
  return channels;
}

// The tests below address these gates by position, so a new gate belongs at the end or the indices
// must change with it. The first id mixes line breaks, quotes and markup, and the second gate uses
// it as its parent, so both attributes must survive escaping. The last id consists of U+0001 and
// U+FFFF, which XML 1.0 does not allow.
std::vector<GateForExport> sample_gates() {
  return {
      {"rect\n\t1 & <x> \"q\" 'a'", "Rect & more\nlines", GateSpec::Rectangle{0, 1, 10, 250000, -0.5, 7.25},
       std::nullopt},
      {"range", "", GateSpec::Range{2, 0.001, kInf}, "rect\n\t1 & <x> \"q\" 'a'"},
      {"poly", "P", GateSpec::Polygon{2, 3, {{0, 0}, {1e-7, 5}, {300, 1e21}}}, std::nullopt},
      {"ell", "E", GateSpec::Ellipse{2, 3, 100, 200, 30, 10, 0.3}, std::nullopt},
      {"q0", "Q0", GateSpec::Quadrant{2, 3, 50, 60, 0}, std::nullopt},
      {"q1", "Q1", GateSpec::Quadrant{2, 3, 50, 60, 1}, std::nullopt},
      {"q2", "Q2", GateSpec::Quadrant{2, 3, 50, 60, 2}, std::nullopt},
      {"q3", "Q3", GateSpec::Quadrant{2, 3, 50, 60, 3}, std::nullopt},
      {"both", "Both", GateSpec::Boolean{BooleanOp::And, {GateSpec::Range{0, 1, 2}, GateSpec::Range{1, 3, 4}}},
       std::nullopt},
      {"labels", "L", GateSpec::Label{"km", 1}, std::nullopt},
      {"\x01\xEF\xBF\xBF", "forbidden characters only", GateSpec::Range{0, 0, 1}, std::nullopt},
  };
}

// Events on and around every boundary of the sample gates.
fcs::EventMatrix probe_events() {
  // The second value in each list is the largest double below the quadrant boundary, so a bound
  // that moved by a single step would change a mask.
  const double xs[] = {49, std::nextafter(50.0, 0.0), 50, 51};
  const double ys[] = {59, std::nextafter(60.0, 0.0), 60, 61};
  auto events = *fcs::EventMatrix::zeros(16, 4);
  // Sixteen events form a 4 by 4 grid on parameters 2 and 3. Event 6, for example, takes x = 50
  // and y just below 60. The other two columns stay zero.
  for (std::size_t i = 0; i < 16; ++i) {
    events.at(i, 2) = xs[i % 4];
    events.at(i, 3) = ys[i / 4];
  }
  return events;
}

// The matrix space includes a channel name with a line break and markup characters, so escaping is
// checked in the spectrum matrix as well as in the gates.
TEST(GatingMlRoundTripTest, ExportsAreWellFormedInEverySpace) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed";
  const ExportSpace spaces[] = {
      {},
      {CompensationSpace::Kind::Acquisition, {}},
      {CompensationSpace::Kind::Matrix, {{"FL1-A", "FL2-A\n<&>"}, {1, 0.1, 0.05, 1}}},
  };
  for (const auto& space : spaces) {
    auto e = write::write_gating_ml(sample_gates(), kNames, space);
    ASSERT_TRUE(e) << e.error().display();
    EXPECT_EQ(xmllint(e->document), 0) << e->document;
  }
}

TEST(GatingMlRoundTripTest, ExportsFollowTheSchema) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed";
  // The schema wants ids that are XML names and parent ids that name a gate of the document.
  const std::vector<GateForExport> gates = {
      {"Cells", "Cells", GateSpec::Polygon{0, 1, {{0, 0}, {10, 0}, {5, 9}}}, std::nullopt},
      {"Live", "Live", GateSpec::Rectangle{0, 1, 1, 2, 3, kInf}, "Cells"},
      {"Q", "Q", GateSpec::Quadrant{2, 3, 5, 6, 2}, "Live"},
      {"E", "E", GateSpec::Ellipse{2, 3, 1, 2, 3, 4, 0.5}, "Live"},
      {"And", "And", GateSpec::Boolean{BooleanOp::And, {GateSpec::Range{2, 1, 2}, GateSpec::Range{3, 1, 2}}}, "Cells"},
      {"Not", "Not", GateSpec::Boolean{BooleanOp::Not, {GateSpec::Range{2, 1, 2}}}, std::nullopt},
  };
  const fs::path schema = fs::path(MORVANTIX_SHARED_DATA) / "gatingml" / "xsd" / "Gating-ML.v2.0.xsd";
  for (const ExportSpace& space :
       {ExportSpace{}, ExportSpace{CompensationSpace::Kind::Matrix, {{"FL1-A", "FL2-A"}, {1, 0.1, 0, 1}}}}) {
    auto e = write::write_gating_ml(gates, kNames, space);
    ASSERT_TRUE(e);
    // The schema path is quoted because `xmllint` hands its options to the shell unchanged.
    EXPECT_EQ(xmllint(e->document, "--schema '" + schema.string() + "'"), 0) << e->document;
  }
}

// Writes the sample gates and imports the result with matching channels, gains and compensation.
// Shapes with a direct Gating-ML form must return exactly, ellipses within a tolerance, and
// quadrants by the events they select.
TEST(GatingMlRoundTripTest, ImportReturnsTheExportedGates) {
  struct Case {
    ExportSpace space;
    std::optional<fcs::Spillover> acquisition;
    std::vector<double> gains;
  };
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{CompensationSpace::Kind::Acquisition, {}}, kSpillover, {}},
      {{CompensationSpace::Kind::Matrix, {{"FL1-A", "FL2-A"}, {1, 0.2, 0, 1}}}, std::nullopt, {}},
      {{}, std::nullopt, {4, 0.5, 2, 8}},  // scale values: channel values over powers of two, exactly
  };
  const auto gates = sample_gates();
  const auto events = probe_events();
  for (const auto& c : cases) {
    // The same gains go to the writer and the importer, so they cancel. With a gain of 2 on FL1-A,
    // the lower bound 0.001 goes out as 0.0005 and returns as 0.001.
    auto exported = write::write_gating_ml(gates, kNames, c.space, c.gains);
    ASSERT_TRUE(exported);
    // Of eleven sample gates the label gate has no Gating-ML form. The boolean gate counts as one
    // written gate, and its operands are not counted.
    EXPECT_EQ(exported->written, 10u);
    auto report = read::import_gating_ml(exported->document, channels_with(c.gains), c.acquisition, std::nullopt);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->skipped.size(), 1u);  // the boolean gate; its operands come back as gates of their own
    // Eight plain gates, two operands of "both" and the gate with the forbidden id make eleven. A
    // wrong count stops the test before the fixed indices are used.
    ASSERT_EQ(report->gates.size(), 11u);

    const auto& g = report->gates;
    EXPECT_EQ(g[0].id, gates[0].id);
    EXPECT_EQ(g[0].name, "Rect & more\nlines");
    // Exact equality holds because the importer undoes the step to the next double that the writer
    // applies to an upper bound.
    EXPECT_EQ(g[0].gate, gates[0].gate);
    EXPECT_EQ(g[1].parent_id, gates[0].id);
    EXPECT_EQ(g[1].name, "range");  // an empty name reads back as the id
    // An infinite bound is written as no bound at all, and the importer fills the open side with
    // the largest finite double.
    EXPECT_EQ(g[1].gate, GateSpec(GateSpec::Range{2, 0.001, std::numeric_limits<double>::max()}));
    EXPECT_EQ(g[2].gate, gates[2].gate);
    // An ellipse travels as a covariance matrix, so its radii and rotation are recomputed on
    // import and can differ in the last digits.
    const auto& e = std::get<GateSpec::Ellipse>(g[3].gate.value);
    EXPECT_NEAR(e.center_x, 100, 1e-9);
    EXPECT_NEAR(e.radius_x, 30, 1e-9);
    EXPECT_NEAR(e.radius_y, 10, 1e-9);
    EXPECT_NEAR(e.rotation, 0.3, 1e-9);
    // Quadrants come back as rectangles open on two sides that select the same events.
    for (std::size_t q = 4; q < 8; ++q) {
      EXPECT_EQ(g[q].id, gates[q].id);
      EXPECT_EQ(*gating::evaluate_gate_mask(g[q].gate, events, {}),
                *gating::evaluate_gate_mask(gates[q].gate, events, {}))
          << gates[q].id;
    }
    // Operands take the boolean gate's id plus a number, and they precede the gate with the
    // forbidden id at index 10.
    EXPECT_EQ(g[8].id, "both_op1");
    EXPECT_EQ(g[8].gate, GateSpec(GateSpec::Range{0, 1, 2}));
    EXPECT_EQ(g[10].id, "");  // characters XML forbids are dropped from ids
  }
}

}  // namespace
}  // namespace morvantix::gatingml
