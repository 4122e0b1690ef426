// Gating-ML import and export through the dispatcher: the ISAC compliance documents against their
// data file, export and re-import, and the refusals of both commands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/data/dataset_cache.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/gatingml_text.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::listing;
using testing::parse;
using testing::read_file;

// The build supplies the shared data path as a macro. Below gatingml the tests expect gml (the
// documents to import), truth (one result file per gate id), xsd (the schema) and data1.fcs. The
// import report ties these together: its gates are counted on data1.fcs against the result files,
// and fed back to the export command, whose output is checked by the schema and imported once
// more.
const fs::path kGatingMl = fs::path(MORVANTIX_SHARED_DATA) / "gatingml";
const std::string kData1 = (kGatingMl / "data1.fcs").string();

// Whether xmllint finds the document well-formed and valid against the Gating-ML 2.0 schema.
bool valid_gating_ml(const fs::path& document) {
  const std::string schema = (kGatingMl / "xsd" / "Gating-ML.v2.0.xsd").string();
  // The single quotes let the paths hold spaces. The output is discarded, so only the exit status
  // tells; a machine without xmllint also gives a nonzero status and reads as an invalid document.
  const std::string command = "xmllint --noout --schema '" + schema + "' '" + document.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The published membership of every event as label codes 0 and 1, or none without a result file.
std::optional<std::vector<std::uint32_t>> truth(const std::string& id) {
  std::ifstream in(kGatingMl / "truth" / ("Results_" + id + ".txt"));
  // A gate without a result file is told apart from one whose file has no lines: the first gives
  // no value, the second an empty vector.
  if (!in) return std::nullopt;
  std::vector<std::uint32_t> codes;
  for (std::string line; std::getline(in, line);) {
    // Only the first character counts: "1" becomes 1 and whatever else stands there becomes 0.
    // Files with CRLF endings leave a "\r" on each line, so "1\r" still reads as 1 and a lone "\r"
    // is passed over as blank instead of adding an event.
    if (!line.empty() && line != "\r") codes.push_back(line[0] == '1' ? 1 : 0);
  }
  return codes;
}

// An imported gate together with every parent above it, as one gate definition.
Json with_parents(const OrderedJson& report, const OrderedJson& gate) {
  // The report is an OrderedJson and command arguments are Json, two distinct types, so the gate
  // crosses over as text through dump and parse.
  Json chain = {
      {"type", "boolean"}, {"operation", "and"}, {"operands", Json::array({Json::parse(gate["gate"].dump())})}};
  // Climbs from the gate to its top ancestor and adds each parent as another operand of the "and":
  // a gate "child" under "top" gives the operands child, top. The loop ends at a null parentId, so
  // the report must hold no cycle of parents.
  for (OrderedJson parent = gate["parentId"]; !parent.is_null();) {
    const auto found = std::find_if(report["gates"].begin(), report["gates"].end(),
                                    [&](const OrderedJson& g) { return g["id"] == parent; });
    // A parent id that the report does not list ends the chain with the operands gathered so far.
    if (found == report["gates"].end()) break;
    chain["operands"].push_back(Json::parse((*found)["gate"].dump()));
    parent = (*found)["parentId"];
  }
  return chain;
}

// The channels a document names are looked up in the FCS file, so a test that builds its own
// channels passes its own path in place of data1.
Json import_args(const fs::path& document, const std::string& fcs = kData1) {
  return {{"fcsPath", fcs}, {"xmlPath", document.string()}};
}

std::vector<fs::path> compliance_documents() {
  std::vector<fs::path> documents;
  for (const auto& entry : fs::directory_iterator(kGatingMl / "gml")) documents.push_back(entry.path());
  // Directory iteration has no defined order; sorting makes each run visit the documents in the
  // same sequence.
  std::sort(documents.begin(), documents.end());
  return documents;
}

// Flattens each skipped gate to "id: code", such as "And1: boolean", in report order, so that one
// vector comparison checks which gates were skipped, why, and in what order.
std::vector<std::string> skipped_codes(const OrderedJson& report) {
  std::vector<std::string> out;
  for (const auto& s : report["skipped"])
    out.push_back(s["id"].get<std::string>() + ": " + s["reason"]["code"].get<std::string>());
  return out;
}

// Every imported gate, counted by evaluate_gate_with_parent on its own and within the published
// population (a label gate over the result file), selects exactly the published events.
TEST(ImportGatingMl, ComplianceDocumentsSelectThePublishedEvents) {
  auto file = dataset_cache::get_or_open(kData1);
  ASSERT_TRUE(file) << file.error();
  std::vector<std::string> compared;
  for (const auto& document : compliance_documents()) {
    const auto report = answer_of("import_gating_ml", import_args(document));
    for (const auto& gate : report["gates"]) {
      const std::string id = gate["id"];
      EXPECT_EQ(gate["name"], id);
      const auto expected = truth(id);
      // A gate without published results is left out of the comparison, not failed; the list
      // checked at the end shows which gates really were compared.
      if (!expected) continue;
      // Ellipse1 and Polygon1 are each compared twice, so the same set id is inserted again on the
      // second round, and the store has to accept that for the assertion below to hold.
      const std::string set_id = "gatingml-truth-" + id;
      const auto published = static_cast<std::uint64_t>(std::count(expected->begin(), expected->end(), 1u));
      // The codes index the names, so code 0 is "out" and code 1 is "in". The set is stored with
      // the path and fingerprint of data1, the file the gates are then evaluated on.
      ASSERT_TRUE(label_store::insert(set_id, LabelSet{*expected, {"out", "in"}, "truth"},
                                      SourceFile{kData1, label_binding_fingerprint(**file)}));
      Json args = {{"path", kData1}, {"gate", with_parents(report, gate)}};
      // A non-null switchMatrix is the compensation the gates were drawn on. Without passing it
      // along, they would be counted on uncompensated values.
      if (!report["switchMatrix"].is_null()) {
        args["spilloverChannels"] = Json::parse(report["switchMatrix"]["channels"].dump());
        args["spilloverValues"] = Json::parse(report["switchMatrix"]["values"].dump());
      }
      const auto alone = answer_of("evaluate_gate_with_parent", args);
      // Equal counts alone could hide different events. With the published population as parent,
      // count covers only events in both: if 100 events are published and the gate picks 100 of
      // which 90 agree, the first count is 100 but this one is 90. Both being 100 means the two
      // sets are the same.
      args["parentGate"] = {{"type", "label"}, {"set_id", set_id}, {"code", 1}};
      const auto within = answer_of("evaluate_gate_with_parent", args);
      EXPECT_EQ(alone["count"], published) << document << ": " << id;
      EXPECT_EQ(within["parentCount"], published) << document << ": " << id;
      EXPECT_EQ(within["count"], published) << document << ": " << id;
      compared.push_back(id);
    }
  }
  std::sort(compared.begin(), compared.end());
  // Keeps the loop from passing without comparing anything, for instance when the result files are
  // missing. The names are sorted first, so the order of the documents does not matter here.
  EXPECT_EQ(compared, (std::vector<std::string>{"Ellipse1", "Ellipse1", "Polygon1", "Polygon1", "Range1", "Range2",
                                                "Rectangle1", "Rectangle3"}));
}

TEST(ImportGatingMl, ReportsWhatIsNotTakenOver) {
  // Each entry pairs a document with its complete list of skipped gates; the empty list for the
  // matrix document demands that nothing in it is skipped.
  const std::map<std::string, std::vector<std::string>> skipped = {
      {"gml_transform_logicle_range4_gate.xml", {"ScaleRange4: transformed"}},
      {"gml_boolean_and1_gate.xml", {"And1: boolean"}},
      {"gml_boolean_not1_gate.xml", {"Not1: boolean"}},
      {"gml_quadrant1_gate.xml", {"Quadrant1: quadrant"}},
      {"gml_matrix_rect3_gate.xml", {}},
  };
  for (const auto& [document, codes] : skipped) {
    const auto report = answer_of("import_gating_ml", import_args(kGatingMl / "gml" / document));
    EXPECT_EQ(skipped_codes(report), codes) << document;
  }
  // With its only reported gate skipped, the document yields no gates, and then no change of
  // compensation is asked for either.
  const auto quadrant = answer_of("import_gating_ml", import_args(kGatingMl / "gml" / "gml_quadrant1_gate.xml"));
  EXPECT_EQ(quadrant["gates"], OrderedJson::array());
  EXPECT_TRUE(quadrant["switchTo"].is_null());
  EXPECT_TRUE(quadrant["switchMatrix"].is_null());

  const auto matrix = answer_of("import_gating_ml", import_args(kGatingMl / "gml" / "gml_matrix_rect3_gate.xml"));
  // Comparing the dumped text also fixes the order of the keys, which a comparison of unordered
  // objects would not.
  EXPECT_EQ(matrix["switchTo"].dump(), R"({"kind":"matrix","id":"MySpill"})");
  EXPECT_EQ(matrix["switchMatrix"]["channels"], OrderedJson::array({"FL1-H", "FL2-H", "FL3-H"}));
}

// A document that cannot be opened (the shared data folder missing, say) ends a test that expected
// its report with the command's reason, instead of a read of a report that is not there.
TEST(ImportGatingMl, AnUnreadableDocumentEndsTheTestWithItsReason) {
  // The made-up folder name doubles as a marker: finding it in the message below proves that the
  // reason names the path that could not be read.
  const fs::path nowhere = kGatingMl / "no such folder" / "gml_quadrant1_gate.xml";
  try {
    (void)answer_of("import_gating_ml", import_args(nowhere));
    // Reached only if no CommandFailed was thrown, so a command that unexpectedly succeeds fails
    // the test.
    ADD_FAILURE() << "importing " << nowhere << " succeeded";
  } catch (const testing::CommandFailed& failed) {
    EXPECT_THAT(failed.what(), HasSubstr("import_gating_ml failed: "));
    EXPECT_THAT(failed.what(), HasSubstr("no such folder"));
  }
}

// Whether two answers agree, numbers within a relative 1e-12 (an ellipse's rotation comes back
// through its covariance matrix).
bool nearly_equal(const OrderedJson& a, const OrderedJson& b) {
  // Numbers are handled before the types are compared, because JSON keeps integers and
  // floating-point values as different types; 1 and 1.0 have to count as equal.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    // The floor of 1.0 makes the tolerance absolute for small values: around 1000 it is 1e-9,
    // while at 0.001 it stays 1e-12. Without it, a rounding remainder such as 1e-17 against 0
    // would count as a difference.
    return std::abs(x - y) <= 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  // Equal sizes are also what allows the loops below to step through both values together without
  // running past the end of b.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    // An OrderedJson object keeps its insertion order, so walking in step also requires both sides
    // to list their keys in the same order.
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
      if (it.key() != jt.key() || !nearly_equal(*it, *jt)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!nearly_equal(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// Every imported gate goes out again and comes back the same, in a schema-valid document.
TEST(ExportGatingMl, ComplianceGatesSurviveARoundTrip) {
  morvantix::testing::TempDir dir;
  for (const auto& document : compliance_documents()) {
    const auto report = answer_of("import_gating_ml", import_args(document));
    // Documents whose gates were all skipped have nothing to send out again.
    if (report["gates"].empty()) continue;
    Json compensation = {{"kind", "uncompensated"}};
    if (!report["switchMatrix"].is_null()) {
      // The reported matrix already holds the channels and values that export takes, so adding the
      // kind turns it into a compensation argument.
      compensation = Json::parse(report["switchMatrix"].dump());
      compensation["kind"] = "matrix";
    }
    const fs::path out = dir.file(document.filename().string());
    const auto answer = answer_of("export_gating_ml", {{"fcsPath", kData1},
                                                       {"outPath", out.string()},
                                                       {"gates", Json::parse(report["gates"].dump())},
                                                       {"compensation", compensation}});
    // Together with the empty omitted list, this shows that the gates went out in full; a round
    // trip that dropped some could otherwise only be noticed further down.
    EXPECT_EQ(answer["written"], report["gates"].size()) << document;
    EXPECT_EQ(answer["omitted"], OrderedJson::array()) << document;
    EXPECT_TRUE(valid_gating_ml(out)) << read_file(out);

    const auto again = answer_of("import_gating_ml", import_args(out));
    EXPECT_TRUE(nearly_equal(again["gates"], report["gates"])) << document << "\n"
                                                               << again["gates"] << "\n"
                                                               << report["gates"];
    // Nothing may be skipped on the way back, even where the source document had skipped gates,
    // since only the imported ones were exported.
    EXPECT_EQ(again["skipped"], OrderedJson::array()) << document;
    if (!report["switchMatrix"].is_null()) {
      // The matrix comes back under the id that export writes, whatever id the source document
      // gave it. Its channels and values must be equal exactly, without the tolerance allowed for
      // the gates.
      EXPECT_EQ(again["switchTo"].dump(), R"({"kind":"matrix","id":"Morvantix"})");
      EXPECT_EQ(again["switchMatrix"], report["switchMatrix"]);
    }
  }
}

// ---- export on a written file ----

class ExportGatingMlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three channels and six values make two events. The $P2S label gives the second channel,
    // FL1-A, the marker name CD4, which the matrix test uses in place of the channel name.
    path_ = morvantix::testing::FcsWriter({"FSC-A", "FL1-A", "FL2-A"}, {1, 2, 3, 4, 5, 6})
                .keyword("$P2S", "CD4")
                .write(dir_, "sample.fcs")
                .string();
  }

  // Builds a complete, acceptable request; the refusal cases start from it and spoil one thing at
  // a time.
  Json args(Json gates, Json compensation = {{"kind", "uncompensated"}}) const {
    return {{"fcsPath", path_}, {"outPath", out().string()}, {"gates", gates}, {"compensation", compensation}};
  }
  // The target is the same for each export in a test, so a later export replaces the earlier
  // document.
  fs::path out() const { return dir_.file("gates.xml"); }

  morvantix::testing::TempDir dir_;
  std::string path_;
};

// Index 1 is FL1-A in the fixture's file. A null parent puts the gate at the top level.
Json range_gate(std::string id, std::string name, Json parent = nullptr) {
  return {{"id", id},
          {"name", name},
          {"parentId", parent},
          {"gate", {{"type", "range"}, {"param_index", 1}, {"min", 2}, {"max", 10}}}};
}

// Leaves out parentId, which export accepts, unlike a missing name. No test here stores a set "s":
// export reports such a gate as omitted without needing the set.
Json label_gate(std::string id) {
  return {{"id", id}, {"name", id}, {"gate", {{"type", "label"}, {"set_id", "s"}, {"code", 1}}}};
}

using morvantix::testing::gatingml::kDocumentHead;
using morvantix::testing::gatingml::kDocumentTail;

TEST_F(ExportGatingMlTest, WritesTheFrameAndTheSpectrumMatrix) {
  // An empty gate list is not refused: it still writes a document, made of just the head and the
  // tail.
  EXPECT_EQ(answer_of("export_gating_ml", args(Json::array())).dump(), R"({"written":0,"omitted":[]})");
  EXPECT_EQ(read_file(out()), std::string(kDocumentHead) + std::string(kDocumentTail));

  // Matrix channels sent by label or in another letter case are written by their $PnN.
  const Json matrix = {{"kind", "matrix"}, {"channels", {"cd4", "fl2-a"}}, {"values", {1, 0.1, 0.0000001, 1}}};
  // "cd4" finds FL1-A through its $P2S label and "fl2-a" finds FL2-A despite the case. The four
  // values are read row by row, as {1, 0.1} and {0.0000001, 1}, and the small coefficient has to
  // appear in plain decimals, not as 1e-07.
  answer_of("export_gating_ml", args(Json::array(), matrix));
  EXPECT_EQ(read_file(out()),
            std::string(kDocumentHead) +
                morvantix::testing::gatingml::spectrum_matrix({"FL1-A", "FL2-A"}, {{"1", "0.1"}, {"0.0000001", "1"}}) +
                std::string(kDocumentTail));
  EXPECT_TRUE(valid_gating_ml(out()));

  // The file's own compensation is only referred to, as "FCS", so no matrix is written into the
  // document.
  answer_of("export_gating_ml", args(Json::array({range_gate("r", "R")}), {{"kind", "acquisition"}}));
  EXPECT_THAT(read_file(out()), HasSubstr("gating:compensation-ref=\"FCS\""));
  EXPECT_THAT(read_file(out()), ::testing::Not(HasSubstr("spectrumMatrix")));
}

TEST_F(ExportGatingMlTest, GatesWithoutAGatingMlFormAreOmittedWhole) {
  // One operand is an ordinary range and the other a label gate; the label operand alone is enough
  // to keep the whole boolean gate out.
  const Json boolean = {{"id", "both"},
                        {"name", "Both"},
                        {"gate",
                         {{"type", "boolean"},
                          {"operation", "and"},
                          {"operands",
                           {{{"type", "range"}, {"param_index", 0}, {"min", 0}, {"max", 1}},
                            {{"type", "label"}, {"set_id", "s"}, {"code", 2}}}}}}};
  const auto answer = answer_of("export_gating_ml",
                                args(Json::array({label_gate("cells"), range_gate("r", "R", "cells"), boolean,
                                                  range_gate("r2", "A & <B> \"'")})));
  const std::string reason =
      "a population defined by per-cell labels has no equivalent in Gating-ML, which describes gates as geometry over "
      "channels";
  // Of the four gates, r and r2 are written, while cells and Both are omitted. The omitted entries
  // begin with the gate's name, not its id, as "Both" for the id "both" shows.
  EXPECT_EQ(answer["written"], 2);
  EXPECT_EQ(answer["omitted"], OrderedJson::array({"cells: " + reason, "Both: " + reason}));
  const std::string document = read_file(out());
  // The child of the omitted gate keeps its parent reference; the boolean gate leaves no operand.
  EXPECT_THAT(document, HasSubstr("<gating:RectangleGate gating:id=\"r\" gating:parent_id=\"cells\">"));
  // Looks for the lowercase id, which would show up if the gate or its range operand had been
  // written under it.
  EXPECT_THAT(document, ::testing::Not(HasSubstr("both")));
  EXPECT_THAT(document, HasSubstr("<name>A &amp; &lt;B&gt; &quot;&apos;</name>"));
  EXPECT_TRUE(valid_gating_ml(out()));
}

TEST_F(ExportGatingMlTest, RefusalsLeaveTheTargetAlone) {
  // This is the path that args() exports to, so the cases that keep the default outPath would
  // overwrite "old" if a refusal came after writing had begun.
  const auto target = dir_.write("gates.xml", "old");
  struct Case {
    Json args;
    std::string message;
  };
  Json relative = args(Json::array());
  relative["outPath"] = "gates.xml";
  Json no_parent = args(Json::array());
  no_parent["outPath"] = (dir_.path() / "missing" / "g.xml").string();
  Json no_file = args(Json::array());
  no_file["fcsPath"] = dir_.file("absent.fcs").string();
  // The fixture's file has three channels, indexes 0 to 2, so 7 is out of range.
  const Json bad_index = Json::array(
      {{{"id", "e"}, {"name", "E"}, {"gate", {{"type", "range"}, {"param_index", 7}, {"min", 0}, {"max", 1}}}}});
  // The expected text for the absent file is taken from another command, which holds both commands
  // to the same wording. Of the matrix cases, three channels need 9 coefficients and get 8, while
  // zero channels with zero coefficients is refused although 0 times 0 matches.
  const Case cases[] = {
      {relative, "Output path must be absolute: gates.xml"},
      {no_parent, "Parent directory does not exist: " + (dir_.path() / "missing").string()},
      {no_file, failure_of("get_spillover_matrix", {{"path", dir_.file("absent.fcs").string()}})},
      {args(Json::array(), {{"kind", "matrix"}, {"channels", {"FL1-A", "Nope"}}, {"values", {1, 0, 0, 1}}}),
       "Channel 'Nope' not found in FCS file"},
      {args(Json::array(),
            {{"kind", "matrix"}, {"channels", {"FL1-A", "FL2-A", "FSC-A"}}, {"values", std::vector<double>(8)}}),
       "Invalid gate: the compensation matrix has 3 channels and 8 coefficients"},
      {args(Json::array(), {{"kind", "matrix"}, {"channels", Json::array()}, {"values", Json::array()}}),
       "Invalid gate: the compensation matrix has 0 channels and 0 coefficients"},
      {args(bad_index), "Invalid parameter index: 7"},
      {args(Json::array(), {{"kind", "other"}}),
       "invalid args `compensation` for command `export_gating_ml`: unknown variant `other`, expected one of "
       "`uncompensated`, `acquisition`, `matrix`"},
      {args(Json::array({{{"id", "x"}, {"gate", {{"type", "range"}, {"param_index", 0}, {"min", 0}, {"max", 1}}}}})),
       "invalid args `gates` for command `export_gating_ml`: missing field `name`"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of("export_gating_ml", c.args), c.message) << c.args;
  EXPECT_EQ(read_file(target), "old");
  // The listing also shows that no partial or temporary file stays behind and that the missing
  // parent folder was not created.
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"gates.xml", "sample.fcs"}));

  // A folder in the target's place cannot be replaced; nothing is left beside it.
  fs::create_directory(dir_.path() / "taken");
  // This path is absolute and its parent exists, so the request passes those two checks and fails
  // at the write itself. Only the start of the message is compared, as the rest is the reason for
  // the failed write.
  Json taken = args(Json::array());
  taken["outPath"] = (dir_.path() / "taken").string();
  EXPECT_THAT(failure_of("export_gating_ml", taken),
              HasSubstr("Could not write " + taken["outPath"].get<std::string>() + ": "));
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"gates.xml", "sample.fcs", "taken"}));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "taken"));
}

// ---- import on a written file ----

constexpr std::string_view kRoot =
    "<gating:Gating-ML xmlns:gating=\"http://www.isac-net.org/std/Gating-ML/v2.0/gating\" "
    "xmlns:data-type=\"http://www.isac-net.org/std/Gating-ML/v2.0/datatypes\">\n";

// The extra text lands inside the start tag directly after the id's closing quote, so it must
// begin with a space, as in " gating:parent_id=\"top\"". The bounds are fixed at 1 and 5.
std::string range_element(std::string_view id, std::string_view channel, std::string_view extra = "",
                          std::string_view compensation = "uncompensated") {
  return "<gating:RectangleGate gating:id=\"" + std::string(id) + "\"" + std::string(extra) +
         "><gating:dimension gating:compensation-ref=\"" + std::string(compensation) +
         "\" gating:min=\"1\" gating:max=\"5\"><data-type:fcs-dimension data-type:name=\"" + std::string(channel) +
         "\"/></gating:dimension></gating:RectangleGate>\n";
}

TEST(ImportGatingMl, MarkersParentsAndTheCurrentMatrix) {
  morvantix::testing::TempDir dir;
  // The label is stored as "cd4 " with a trailing space while the document below asks for "CD4",
  // so the match has to ignore both case and outer blanks. The $SPILLOVER keyword gives the file a
  // compensation of its own for the second half of the test.
  const auto fcs = morvantix::testing::FcsWriter({"FL1-A", "FL2-A"}, {1, 2, 3, 4})
                       .keyword("$P1S", "cd4 ")
                       .keyword("$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.2,1")
                       .write(dir, "s.fcs")
                       .string();
  // Six gates cover the outcomes for parents: top and child are good, lost names a parent that is
  // not in the document, self is its own parent, odd uses a channel the file lacks, and under
  // hangs below odd.
  const auto parents = dir.write(
      "parents.xml", std::string(kRoot) + range_element("top", "CD4") +
                         range_element("child", "FL2-A", " gating:parent_id=\"top\"") +
                         range_element("lost", "FL2-A", " gating:parent_id=\"nowhere\"") +
                         range_element("self", "FL2-A", " gating:parent_id=\"self\"") + range_element("odd", "FL9-A") +
                         range_element("under", "FL2-A", " gating:parent_id=\"odd\"") + "</gating:Gating-ML>\n");
  const auto report = answer_of("import_gating_ml", import_args(parents, fcs));
  EXPECT_EQ(report["gates"].size(), 2u);
  // A Gating-ML maximum is exclusive, so max="5" arrives as the largest double below 5, which
  // prints as 4.999999999999999. The minimum is inclusive and stays 1.
  EXPECT_EQ(
      report["gates"][1].dump(),
      R"({"id":"child","name":"child","parentId":"top","gate":{"type":"range","param_index":1,"min":1.0,"max":4.999999999999999}})");
  // Only top is listed: it was resolved through a marker label, whereas child names its channel
  // directly.
  EXPECT_EQ(report["markerBindings"].dump(), R"([{"gate":"top","marker":"CD4","channel":"FL1-A"}])");
  // The codes separate a parent absent from the document (parentMissing) from one that is present
  // but was itself skipped (parentSkipped). The channel of under is fine; it is lost only because
  // odd is.
  EXPECT_EQ(report["skipped"].dump(),
            R"([{"id":"lost","name":"lost","reason":{"code":"parentMissing","parent":"nowhere"}},)"
            R"({"id":"self","name":"self","reason":{"code":"parentCycle"}},)"
            R"({"id":"odd","name":"odd","reason":{"code":"unknownChannel","channel":"FL9-A"}},)"
            R"({"id":"under","name":"under","reason":{"code":"parentSkipped","parent":"odd"}}])");
  EXPECT_TRUE(report["switchTo"].is_null());

  // Gates drawn on the file's own compensation: the page is asked to switch to it, unless the
  // matrix it applies is that one.
  const auto acquisition = dir.write(
      "fcs.xml", std::string(kRoot) + range_element("a", "FL2-A", "", "FCS") + "</gating:Gating-ML>\n");
  EXPECT_EQ(answer_of("import_gating_ml", import_args(acquisition, fcs))["switchTo"].dump(),
            R"({"kind":"acquisition"})");
  Json args = import_args(acquisition, fcs);
  // These are the same channels and coefficients as in the $SPILLOVER keyword, row by row, so the
  // gates already fit the compensation in use and no switch is requested; the gate itself is still
  // imported.
  args["currentMatrix"] = {{"channels", {"FL1-A", "FL2-A"}}, {"values", {1, 0.1, 0.2, 1}}};
  const auto current = answer_of("import_gating_ml", args);
  EXPECT_EQ(current["gates"].size(), 1u);
  EXPECT_TRUE(current["switchTo"].is_null());
  // The matrix is optional as a whole, but once given it must be complete; leaving out its values
  // is refused instead of being treated as no matrix.
  args["currentMatrix"] = {{"channels", {"FL1-A", "FL2-A"}}};
  EXPECT_EQ(failure_of("import_gating_ml", args),
            "invalid args `currentMatrix` for command `import_gating_ml`: missing field `values`");
}

TEST(ImportGatingMl, RefusalsOfTheDocument) {
  morvantix::testing::TempDir dir;
  const auto empty = dir.write("empty.xml", "");
  const auto text = dir.write("text.xml", "these are not gates");
  const auto other = dir.write("other.xml", "<?xml version=\"1.0\"?>\n<workspace/>\n");
  // In UTF-8 the byte E9 opens a three-byte sequence, but here "<" follows it, so the text is
  // invalid. The refusal is worded as a failed read, not as malformed XML.
  const auto latin1 = dir.write("latin1.xml", "<gating:Gating-ML>\xE9</gating:Gating-ML>");
  EXPECT_THAT(failure_of("import_gating_ml", import_args(empty)),
              HasSubstr("Invalid gate: this is not well-formed XML: "));
  EXPECT_THAT(failure_of("import_gating_ml", import_args(text)),
              HasSubstr("Invalid gate: this is not well-formed XML: "));
  // This document is well-formed, so it gets past the XML parser and is turned down by its root
  // element, which the message names.
  EXPECT_EQ(failure_of("import_gating_ml", import_args(other)),
            "Invalid gate: expected a Gating-ML document; the root element is <workspace>");
  EXPECT_EQ(failure_of("import_gating_ml", import_args(latin1)),
            "Could not read " + latin1.string() + ": the content is not valid UTF-8 text");
  EXPECT_EQ(failure_of("import_gating_ml", import_args(dir.file("absent.xml"))),
            "Could not read " + dir.file("absent.xml").string() + ": No such file or directory (os error 2)");
  // The FCS file is opened first.
  EXPECT_THAT(failure_of("import_gating_ml", import_args(dir.file("absent.xml"), dir.file("absent.fcs").string())),
              HasSubstr("Failed to open FCS file: "));
  // A missing argument is reported by its key, even though the FCS path given is a good one.
  EXPECT_EQ(failure_of("import_gating_ml", {{"fcsPath", kData1}}),
            "invalid args `xmlPath` for command `import_gating_ml`: command import_gating_ml missing required key "
            "xmlPath");
}

}  // namespace
}  // namespace morvantix::app
