// The ISAC Gating-ML 2.0 compliance documents, imported against their data file and evaluated
// event by event against the published memberships.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/compensation/apply.hpp"
#include "core/fcs/data.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gatingml/import.hpp"

namespace morvantix::gatingml {
namespace {

namespace fs = std::filesystem;
using gating::BooleanOp;
using gating::GateSpec;

// MORVANTIX_SHARED_DATA has to be a string literal defined by the build. It is the root for the
// FCS file, the gate documents and the published result files.
const fs::path kData = fs::path(MORVANTIX_SHARED_DATA) / "gatingml";

// Binary mode hands the importer the bytes as they are stored. A file that cannot be opened gives
// an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The expected membership of every event, or none when there is no result file for the id.
std::optional<gating::Mask> truth(const std::string& id) {
  const fs::path path = kData / "truth" / ("Results_" + id + ".txt");
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path);
  gating::Mask mask;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    // Just the first character counts, so a trailing carriage return does no harm. Blank lines are
    // passed over above, which keeps entry i of the mask on event i.
    mask.push_back(line[0] == '1' ? 1 : 0);
  }
  return mask;
}

std::size_t mismatches(const gating::Mask& a, const gating::Mask& b) {
  // Masks of different length count as wrong throughout. Sizes 0 and 5 give 5, so a result of 0
  // means same length and same content.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

class GatingMlComplianceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto read = fcs::read_file(kData / "data1.fcs");
    ASSERT_TRUE(read) << read.error().display();
    // The file is read once and shared by the tests of this suite, which only read from it.
    file_ = new fcs::FcsFile(std::move(*read));
  }
  static void TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
  }

  static GatingMlImport import(const std::string& document) {
    auto report = read::import_gating_ml(read_text(kData / "gml" / document), read::import_channels(file_->text),
                                         file_->text.spillover, std::nullopt);
    // A fatal assertion needs a function returning void, so the failure is recorded here and an
    // empty import lets the caller go on. The error text is built only when the check fails.
    EXPECT_TRUE(report) << document << ": " << report.error().display();
    return report ? *report : GatingMlImport{};
  }

  // The events in the space the import asks for: compensated with its matrix, if it names one.
  static fcs::EventMatrix events_for(const GatingMlImport& report) {
    if (!report.switch_matrix) return file_->events;
    const auto& m = *report.switch_matrix;
    auto matrix = compensation::CompensationMatrix::from_spillover(fcs::Spillover{m.channels, m.values});
    EXPECT_TRUE(matrix);
    std::vector<std::size_t> columns;
    for (const auto& channel : m.channels) {
      const auto* parameter = fcs::find_parameter(file_->text.parameters, channel);
      EXPECT_NE(parameter, nullptr) << channel;
      // The column list must stay parallel to the matrix channels. A channel that is not found has
      // already failed the test, and the 0 just holds its place.
      columns.push_back(parameter ? parameter->index : 0);
    }
    auto compensated = compensation::apply_compensation(file_->events, *matrix, columns);
    EXPECT_TRUE(compensated);
    return compensated ? std::move(*compensated) : fcs::EventMatrix{};
  }

  // The gate combined with every parent above it.
  static GateSpec with_parents(const GatingMlImport& report, const ImportedGate& gate) {
    std::map<std::string, const ImportedGate*> by_id;
    // try_emplace keeps the first gate of a repeated id, the one the importer links children to.
    for (const auto& g : report.gates) by_id.try_emplace(g.id, &g);
    GateSpec::Boolean chain{BooleanOp::And, {gate.gate}};
    // Walks up until a gate has no parent; a gate without one becomes an And of a single operand.
    // at() throws for an unknown id, so this relies on the importer keeping a child only when its
    // parent was imported too.
    for (auto parent = gate.parent_id; parent;) {
      const ImportedGate* p = by_id.at(*parent);
      chain.operands.push_back(p->gate);
      parent = p->parent_id;
    }
    return chain;
  }

  static fcs::FcsFile* file_;
};

fcs::FcsFile* GatingMlComplianceTest::file_ = nullptr;

TEST_F(GatingMlComplianceTest, ImportedGatesSelectThePublishedEvents) {
  // Collects the gates that had a result file, so that a run which compared nothing cannot pass.
  std::vector<std::string> compared;
  for (const auto& entry : fs::directory_iterator(kData / "gml")) {
    const std::string document = entry.path().filename().string();
    const auto report = import(document);
    const auto events = events_for(report);
    for (const auto& gate : report.gates) {
      const auto expected = truth(gate.id);
      if (!expected) continue;
      auto mask = gating::evaluate_gate_mask(with_parents(report, gate), events, {});
      ASSERT_TRUE(mask) << mask.error().display();
      EXPECT_EQ(mismatches(*mask, *expected), 0u) << document << ": " << gate.id;
      compared.push_back(gate.id);
    }
  }
  // Directory order is unspecified, hence the sort. Ellipse1 and Polygon1 are expected twice
  // because each comes from two documents.
  std::sort(compared.begin(), compared.end());
  EXPECT_EQ(compared, (std::vector<std::string>{"Ellipse1", "Ellipse1", "Polygon1", "Polygon1", "Range1", "Range2",
                                                "Rectangle1", "Rectangle3"}));
}

TEST_F(GatingMlComplianceTest, WhatIsNotTakenOverIsReported) {
  struct Case {
    std::string document;
    std::vector<std::string> skipped;  // "id: code"
  };
  // An empty list means that nothing in the document may be skipped, as for the matrix document,
  // which the checks after the loop look at again.
  const Case cases[] = {
      {"gml_transform_logicle_range4_gate.xml", {"ScaleRange4: transformed"}},
      {"gml_boolean_and1_gate.xml", {"And1: boolean"}},
      {"gml_boolean_not1_gate.xml", {"Not1: boolean"}},
      {"gml_quadrant1_gate.xml", {"Quadrant1: quadrant"}},
      {"gml_matrix_rect3_gate.xml", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> skipped;
    for (const auto& s : import(c.document).skipped) skipped.push_back(s.id + ": " + std::string(s.reason.code()));
    EXPECT_EQ(skipped, c.skipped) << c.document;
  }
  const auto matrix = import("gml_matrix_rect3_gate.xml");
  ASSERT_TRUE(matrix.switch_to);
  EXPECT_EQ(*matrix.switch_to, CompensationSpace::matrix("MySpill"));
}

// Boolean and quadrant gates are not imported, but the same populations built as gate definitions
// must select the published events too.
TEST_F(GatingMlComplianceTest, BooleanAndQuadrantEvaluation) {
  // Boolean gates are skipped but their operands are imported from the same document, so these can
  // be fetched by id. The gate is returned as a copy, as the report ends with the call.
  auto gate = [](const std::string& document, const std::string& id) {
    for (const auto& g : import(document).gates) {
      if (g.id == id) return g.gate;
    }
    ADD_FAILURE() << id;
    return GateSpec{};
  };
  const auto column = [](const char* name) { return fcs::find_parameter(file_->text.parameters, name)->index; };
  const std::size_t fl2 = column("FL2-H"), fl4 = column("FL4-H");
  // The keys are also the names of the result files. Going by those names, quadrant 0 is high on
  // both channels and the numbers run counterclockwise: 1 is low FL2 and high FL4, 2 low on both,
  // 3 high FL2 and low FL4.
  const std::map<std::string, GateSpec> populations = {
      {"And1",
       GateSpec::Boolean{BooleanOp::And,
                         {gate("gml_boolean_and1_gate.xml", "Polygon1"), gate("gml_boolean_and1_gate.xml", "Range2")}}},
      {"Not1", GateSpec::Boolean{BooleanOp::Not, {gate("gml_boolean_not1_gate.xml", "Ellipse1")}}},
      {"FL2P-FL4P", GateSpec::Quadrant{fl2, fl4, 12.14748, 14.22417, 0}},
      {"FL2N-FL4P", GateSpec::Quadrant{fl2, fl4, 12.14748, 14.22417, 1}},
      {"FL2N-FL4N", GateSpec::Quadrant{fl2, fl4, 12.14748, 14.22417, 2}},
      {"FL2P-FL4N", GateSpec::Quadrant{fl2, fl4, 12.14748, 14.22417, 3}},
  };
  for (const auto& [id, spec] : populations) {
    auto mask = gating::evaluate_gate_mask(spec, file_->events, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mismatches(*mask, *truth(id)), 0u) << id;
  }
}

}  // namespace
}  // namespace morvantix::gatingml
