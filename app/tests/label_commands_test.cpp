/*
 * Tests the label features from end to end: reading delimited label files, importing a column as a
 * label set, saving and restoring sets, and clustering events into populations. The LabelFile
 * tests call label_import directly. The others mostly send JSON to a command, through answer_of
 * when a result is expected and failure_of when an error text is, and then look in label_store for
 * what was kept. That store is shared between tests, so the snapshot tests clear it before they
 * rely on its contents.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/data/label_import.hpp"
#include "app/data/label_store.hpp"
#include "app/platform/base64.hpp"
#include "app/tests/command_runner.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;

// A file of `n` events on two channels, FSC-A = i and CD3 = i % 7 (exact doubles).
std::string write_events(const morvantix::testing::TempDir& dir, std::string_view name, std::size_t n) {
  // Values are laid out event by event, one per channel, in the order of the channel names given
  // to the writer.
  std::vector<double> values;
  for (std::size_t i = 0; i < n; ++i) {
    values.push_back(static_cast<double>(i));
    values.push_back(static_cast<double>(i % 7));
  }
  morvantix::testing::FcsWriter writer({"FSC-A", "CD3"}, values);
  writer.data_type('D');
  return writer.write(dir, name).string();
}

// These commands take their arguments in one object under the key request, the name that their
// argument errors quote.
Json request(Json body) { return Json{{"request", std::move(body)}}; }

// ---- label files ----

TEST(LabelFile, DetectsTheDelimiterFromTheFirstNonBlankLine) {
  struct Case {
    const char* first_line;
    char delimiter;
  };
  // The candidate that gives the most fields wins, and the comma wins the ties shown here,
  // including the line that nothing splits.
  const Case cases[] = {
      {"a;b,c", ','},        // two fields each: the earlier candidate wins
      {"T cells B", ' '},    // three words
      {"a,b\tc,d\te", ','},  // as many tabs as commas
      {"\"x,y\";z", ';'},    // the comma is quoted
      {"A ", ' '},           // untrimmed: a trailing space makes two fields
      {"single", ','},       // nothing to split at
      {"a\tb\tc", '\t'},
  };
  for (const Case& c : cases) {
    // An empty line and a line of two spaces come first. If the latter were taken for the first
    // line, the space would win in each row.
    auto table = label_import::read_label_text(std::string("\n  \n") + c.first_line + "\nx\n", false);
    ASSERT_TRUE(table) << c.first_line;
    EXPECT_EQ(table->delimiter, c.delimiter) << c.first_line;
  }
}

TEST(LabelFile, SplitsQuotedFieldsAsWritten) {
  using V = std::vector<std::string>;
  // A quote opens quoting in the middle of a field too: the comma in a"b,c"d lies between quotes,
  // so the line is the single field ab,cd.
  EXPECT_EQ(label_import::split_csv_line("a\"b,c\"d", ','), V{"ab,cd"});
  EXPECT_EQ(label_import::split_csv_line("\"say \"\"hi\"\"\",x", ','), (V{"say \"hi\"", "x"}));
  // A quote that is not closed runs to the end of the line and is no error.
  EXPECT_EQ(label_import::split_csv_line("\"open,end", ','), V{"open,end"});
  EXPECT_EQ(label_import::split_csv_line("a,", ','), (V{"a", ""}));
  // An empty line is one empty field, not zero fields, in keeping with the rule that the field
  // count is one more than the number of separators.
  EXPECT_EQ(label_import::split_csv_line("", ','), V{""});
  EXPECT_EQ(label_import::split_csv_line(" a , b", ','), (V{" a ", " b"}));
}

TEST(LabelFile, ReadsLinesBlankLinesHeadersAndByteOrderMarks) {
  auto plain = label_import::read_label_text("A\nB\nA", false);
  // The byte order mark, the CR LF endings and the blank lines have to vanish without trace, so
  // that this text gives the same three rows as the plain one.
  auto marked = label_import::read_label_text(
      "\xEF\xBB\xBF"
      "A\r\n\r\n   \nB\r\nA\r\n",
      false);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(marked);
  for (const auto* table : {&*plain, &*marked}) {
    EXPECT_EQ(table->names, std::vector<std::string>{"Column 1"});
    ASSERT_EQ(table->row_count(), 3u);
    EXPECT_EQ(table->cell(1, 0), "B");
    EXPECT_EQ(table->cell(2, 0), "A");
  }
  // A lone CR is no line break.
  auto cr = label_import::read_label_text("A\rB\n", false);
  ASSERT_TRUE(cr);
  EXPECT_EQ(cr->cell(0, 0), "A\rB");

  // The table is as wide as its widest row: the header has three cells, but the data row has four.
  // Blank names are filled in from the position, while first_row keeps the header as it was
  // written.
  auto header = label_import::read_label_text("ID,,  \n1,2,3,4\n", true);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->names, (std::vector<std::string>{"ID", "Column 2", "Column 3", "Column 4"}));
  EXPECT_EQ(header->first_row, (std::vector<std::string>{"ID", "", "  "}));
  ASSERT_EQ(header->row_count(), 1u);
  EXPECT_EQ(header->cell(0, 3), "4");
  // Reading past the end of a row gives an empty text, so callers need not know how long each row
  // is.
  EXPECT_EQ(header->cell(0, 9), "");

  EXPECT_EQ(label_import::read_label_text("Population\n\n", true).error(),
            "Gating error: this file has a header and no data rows");
  // The same one-line text is a valid table once its line counts as data.
  EXPECT_EQ(label_import::read_label_text("Population\n", false)->row_count(), 1u);
  // The last text is a lone byte order mark, which leaves nothing once it is removed.
  for (const char* empty : {"", "\n \n\t\n", "\xEF\xBB\xBF"}) {
    EXPECT_EQ(label_import::read_label_text(empty, false).error(),
              "Gating error: this file has no rows, so it cannot label anything");
  }
  EXPECT_EQ(label_import::read_label_table("/no/such/labels.csv", false).error(),
            "Could not read /no/such/labels.csv: No such file or directory (os error 2)");
}

TEST(LabelFile, CodesLabelsByFirstAppearanceOfTheTrimmedText) {
  // Trimming makes " A " and "A" one label, and texts that are blank after it get kUnlabelledCode
  // and no name. Beyond that the comparison is exact: "a" is not "A", and "01" is not "1". Codes
  // follow first appearance and not numeric order, so "2" gets 0 and "1" gets 2.
  const std::vector<std::string_view> labels = {"2", " A ", "1", "A", "", "a", "  ", "01", "2"};
  auto coded = label_import::codes_from_labels(labels);
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->names, (std::vector<std::string>{"2", "A", "1", "a", "01"}));
  EXPECT_EQ(coded->codes, (std::vector<std::uint32_t>{0, 1, 2, 1, kUnlabelledCode, 3, kUnlabelledCode, 4, 0}));

  std::vector<std::string> many;
  for (int i = 0; i < 1001; ++i) many.push_back("p" + std::to_string(i));
  // The views point into many, so many must not change from here on. The last label is left out at
  // first: 1000 distinct values pass, and adding it makes the 1001 that are refused.
  std::vector<std::string_view> views(many.begin(), many.end() - 1);
  EXPECT_TRUE(label_import::codes_from_labels(views));
  views.push_back(many.back());
  EXPECT_EQ(label_import::codes_from_labels(views).error().display(),
            "Gating error: this column has more than 1000 distinct values, so it is not a clustering result -- it "
            "looks like an event id. Every distinct label becomes a population, and that many would be unusable. "
            "Pick the column holding cluster names.");
  // An empty column is an error and does not give an empty set.
  EXPECT_EQ(label_import::codes_from_labels({}).error().display(),
            "Gating error: a label column needs at least one event");
}

// ---- preview and import ----

struct LabelFixture : ::testing::Test {
  // dir has to stay ahead of fcs: members are initialised in the order they are declared, and the
  // initialiser of fcs writes its file into dir.
  morvantix::testing::TempDir dir;
  std::string fcs = write_events(dir, "sample.fcs", 10);

  std::string labels(std::string_view name, std::string_view text) {
    // The name may include a folder, as in run/labels.csv, which has to exist before the file is
    // written.
    std::filesystem::create_directories(dir.file(name).parent_path());
    return dir.write(name, text).string();
  }
  Json preview_args(const std::string& label_path, bool header) {
    return request({{"fcsPath", fcs}, {"labelPath", label_path}, {"hasHeader", header}});
  }
  // An empty fcs_path stands for the fixture's own ten-event file. The column is counted from 0
  // and is a full 64-bit number, so that a test can pass the largest one.
  Json import_args(const std::string& label_path, bool header, std::uint64_t column, std::string fcs_path = {}) {
    return request({{"fcsPath", fcs_path.empty() ? fcs : fcs_path},
                    {"labelPath", label_path},
                    {"hasHeader", header},
                    {"column", column}});
  }
};

TEST_F(LabelFixture, PreviewDescribesColumnsRowsAndTheHeaderLine) {
  // Ten data rows for ten events. The sample in the answer stops after eight of them, so the
  // untrimmed " T" at the end does not show up there.
  const std::string path = labels("pops.csv", "Population\nT\nB\nT\nNK\nT\nB\nT\nB\nNK\n T\n");
  OrderedJson with = answer_of("preview_label_file", preview_args(path, true));
  EXPECT_EQ(with.dump(),
            R"({"columns":[{"index":0,"name":"Population","sample":["T","B","T","NK","T","B","T","B"],)"
            R"("distinctInSample":3}],"rowCount":10,"fileEvents":10,"matchesFile":true,"looksLikeHeader":true,)"
            R"("delimiter":","})");
  // Without the header setting the name line counts as data: 11 rows against 10 events, so the
  // file no longer matches. looksLikeHeader stays true, so a user who chose the wrong setting can
  // still be told.
  OrderedJson without = answer_of("preview_label_file", preview_args(path, false));
  EXPECT_EQ(without["columns"][0]["name"], "Column 1");
  EXPECT_EQ(without["rowCount"], 11);
  EXPECT_EQ(without["matchesFile"], false);
  EXPECT_EQ(without["looksLikeHeader"], true);

  struct Case {
    const char* text;
    bool header;
    bool looks;
  };
  // Population passed for a header above because that text does not turn up again below it. These
  // rows show what keeps a first line from passing, and the last shows two columns that do pass.
  const Case cases[] = {
      {"A\nB\nA\nC\nB\n", false, false},                                            // every value recurs below
      {"A\nB\n", false, false},                                                     // too few rows to compare
      {"name\nA\n", true, false},         {"name,\nA,x\nB,y\nC,z\n", true, false},  // an empty cell
      {"X\tY\n1\t2\n3\t4\n", true, true},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same case.txt, so the preview has to read the file afresh on each
    // call.
    EXPECT_EQ(answer_of("preview_label_file", preview_args(labels("case.txt", c.text), c.header))["looksLikeHeader"],
              c.looks)
        << c.text;
  }
}

TEST_F(LabelFixture, PreviewSamplesAreUntrimmedAndShortRowsGiveEmptyCells) {
  // The second column reads " A", nothing and "A". The sample shows the cells as they stand, but
  // the distinct count trims them and skips blanks, which leaves 1.
  OrderedJson p = answer_of("preview_label_file", preview_args(labels("t.tsv", "a\t A\nb\nc\tA\n"), false));
  // Tab and space are spelled out as words, while a comma is given as the character itself.
  EXPECT_EQ(p["delimiter"], "tab");
  EXPECT_EQ(p["columns"][1]["sample"].dump(), R"([" A","","A"])");
  EXPECT_EQ(p["columns"][1]["distinctInSample"], 1);
  EXPECT_EQ(answer_of("preview_label_file", preview_args(labels("s.txt", "a b\nc d\n"), false))["delimiter"], "space");
  OrderedJson blank = answer_of("preview_label_file", preview_args(labels("b.csv", "x,\ny,\n"), false));
  EXPECT_EQ(blank["columns"][1]["distinctInSample"], 0);

  // labelPath is left out, and the error has to name both the argument and the missing field.
  EXPECT_EQ(failure_of("preview_label_file", request({{"fcsPath", fcs}, {"hasHeader", true}})),
            "invalid args `request` for command `preview_label_file`: missing field `labelPath`");
}

TEST_F(LabelFixture, ImportStoresTheColumnAndSummarisesItInCodeOrder) {
  // Column 1 holds 2, 1, 2, ... with two blank cells; the populations keep first-appearance order.
  const std::string path = labels("run/labels.csv", "id,cluster\n0,2\n1,1\n2,2\n3,\n4,1\n5,2\n6, \n7,1\n8,2\n9,1\n");
  OrderedJson summary = answer_of("import_label_column", import_args(path, true, 1));
  EXPECT_EQ(summary["source"], "labels.csv");
  EXPECT_EQ(summary["populations"].dump(), R"([{"code":0,"name":"2","count":4},{"code":1,"name":"1","count":4}])");
  EXPECT_EQ(summary["unlabelled"], 2);
  const std::string id = summary["setId"];
  ASSERT_TRUE(id.starts_with("labels-"));
  // Seven characters of prefix and sixteen after it.
  EXPECT_EQ(id.size(), 7u + 16u);

  // The id depends on the FCS path text, the label file's name and the column only: a same-named
  // file elsewhere, read with another header setting, replaces the set.
  EXPECT_EQ(answer_of("import_label_column", import_args(path, true, 1))["setId"], id);
  // Ten rows that all say 3, with no header line, so the new contents can be told from the old
  // ones under the same id.
  std::string threes;
  for (int i = 0; i < 10; ++i) threes += std::to_string(i) + ",3\n";
  OrderedJson replaced = answer_of("import_label_column", import_args(labels("third/labels.csv", threes), false, 1));
  EXPECT_EQ(replaced["setId"], id);
  auto entry = label_store::find(id);
  // The outer check is whether the lookup worked, the inner one whether a set was there.
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->set->names, std::vector<std::string>{"3"});
  EXPECT_EQ((*entry)->source_file.path, fcs);

  const std::string copy = dir.path().string() + "/copy.fcs";
  std::filesystem::copy_file(fcs, copy);
  // The copy has the same bytes but another path, and that alone has to give another id.
  EXPECT_NE(answer_of("import_label_column", import_args(path, true, 1, copy))["setId"], id);
}

TEST_F(LabelFixture, ImportRefusesColumnsThatCannotLabelThisFile) {
  const std::string two = labels("two.csv", "a,b\na,b\na,b\na,b\na,b\na,b\na,b\na,b\na,b\na,b\n");
  // Requests count columns from 0 but messages count from 1, so index 2 is reported as column 3.
  EXPECT_EQ(failure_of("import_label_column", import_args(two, false, 2)),
            "Gating error: column 3 does not exist; this file has 2");
  // The largest 64-bit index. Counting from 1 has to give 18446744073709551616 in the message;
  // plain 64-bit addition would wrap round to 0.
  EXPECT_EQ(failure_of("import_label_column", import_args(two, false, 18446744073709551615u)),
            "Gating error: column 18446744073709551616 does not exist; this file has 2");
  // There are ten data rows, so the count matches the file and the refusal is about the blank
  // second column alone.
  const std::string blank = labels("blank.csv",
                                   "x,cluster\n" + std::string("1, \n") + "2,\n3,\n4,\n5,\n6,\n7,\n8,\n9,\n10,\n");
  EXPECT_EQ(failure_of("import_label_column", import_args(blank, true, 1)),
            "Gating error: column 'cluster' has no labels in it -- every value is empty");
  // Nine rows for ten events. Import has to refuse them, because codes are matched to events by
  // position; preview only reports the mismatch and still answers.
  const std::string short_file = labels("short.csv", "a\nb\na\nb\na\nb\na\nb\na\n");
  EXPECT_EQ(failure_of("import_label_column", import_args(short_file, false, 0)),
            "Gating error: these labels describe 9 events but the file has 10; they are addressed by event index, so "
            "they are not labels for this file");
  EXPECT_FALSE(answer_of("preview_label_file", preview_args(short_file, false))["matchesFile"]);

  // The file's event count is its $TOT, also when it has no parameters and so no event values.
  const std::string bare = morvantix::testing::FcsWriter({}, {}).keyword("$TOT", "3").write(dir, "bare.fcs").string();
  const std::string three = labels("three.csv", "a\nb\na\n");
  OrderedJson bare_preview = answer_of("preview_label_file",
                                       request({{"fcsPath", bare}, {"labelPath", three}, {"hasHeader", false}}));
  EXPECT_EQ(bare_preview["fileEvents"], 3);
  EXPECT_EQ(bare_preview["matchesFile"], true);
  EXPECT_EQ(answer_of("import_label_column", import_args(three, false, 0, bare))["unlabelled"], 0);
  // Only the start of the message is compared, as the rest comes from opening the file. A search
  // that finds the text at position 0 is a prefix test.
  EXPECT_EQ(failure_of("import_label_column", import_args(two, false, 0, dir.path().string() + "/none.fcs"))
                .rfind("Failed to open FCS file: ", 0),
            0u);
}

TEST_F(LabelFixture, DropAndClearRemoveSets) {
  const std::string path = labels("l.csv", "a\nb\na\nb\na\nb\na\nb\na\nb\n");
  const std::string id = answer_of("import_label_column", import_args(path, false, 0))["setId"];
  // Dropping an id that was not stored answers null, just as a real drop does, so a caller need
  // not check first.
  EXPECT_EQ(answer_of("drop_label_set", {{"setId", "never-stored"}}), nullptr);
  EXPECT_EQ(answer_of("drop_label_set", {{"setId", id}}), nullptr);
  // The lookup itself succeeds; what it holds is empty.
  EXPECT_FALSE(*label_store::find(id));

  // This set belongs to another file and is put in directly, to show that clearing is not limited
  // to the file at hand.
  ASSERT_TRUE(label_store::insert("elsewhere", {{0}, {"x"}, "other"}, {"/other.fcs", "00"}));
  answer_of("import_label_column", import_args(path, false, 0));
  EXPECT_EQ(answer_of("clear_label_sets", Json::object()), nullptr);
  EXPECT_TRUE(label_store::list()->empty());
  // Clearing an empty store is no error.
  EXPECT_EQ(answer_of("clear_label_sets", Json::object()), nullptr);
}

// ---- snapshots ----

std::string packed(const std::vector<std::uint8_t>& bytes) {
  // compressBound gives the worst-case size for the buffer. compress2 then writes the real size
  // back into size, and out has to be cut to it, or leftover bytes would be encoded along with the
  // stream.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  return platform::base64_encode(out);
}

std::string packed_codes(const std::vector<std::uint32_t>& codes) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t c : codes) {
    // Each code becomes four bytes with the lowest first, whatever the byte order of the host: 3
    // turns into 03 00 00 00.
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(c >> (8 * b)));
  }
  return packed(bytes);
}

TEST_F(LabelFixture, SnapshotsRestoreIdenticalSets) {
  // The test counts exactly one snapshot further down, so sets left by earlier tests have to go.
  answer_of("clear_label_sets", Json::object());
  // The empty line and the line with one space are dropped, but the line with two quotes is a row
  // whose label is empty. That leaves ten rows, with the one at index 6 unlabelled, so the round
  // trip has to carry kUnlabelledCode as well.
  const std::string path = labels("l.csv", "a\nb\n\na\n \nb\na\nb\n\"\"\nb\na\nb\n");
  const std::string id = answer_of("import_label_column", import_args(path, false, 0))["setId"];
  // Compared after the store has been cleared, so this entry has to keep its set alive by itself.
  const auto before = *label_store::find(id);

  OrderedJson snapshots = answer_of("snapshot_label_sets", Json::object());
  ASSERT_EQ(snapshots.size(), 1u);
  // The order of the keys is checked along with their names.
  EXPECT_EQ(testing::keys(snapshots[0]),
            (std::vector<std::string>{"setId", "source", "names", "events", "codes", "sourceFile"}));
  EXPECT_EQ(snapshots[0]["events"], 10);
  EXPECT_EQ(snapshots[0]["sourceFile"]["path"], fcs);

  answer_of("clear_label_sets", Json::object());
  const std::string copy = dir.path().string() + "/renamed.fcs";
  // Moving a file must not cost the user its labels. The copy has the same contents, so the
  // restore is accepted, and the entry takes on the new path with the old fingerprint.
  std::filesystem::copy_file(fcs, copy);
  EXPECT_EQ(answer_of("restore_label_sets", {{"fcsPath", copy}, {"snapshots", Json::parse(snapshots.dump())}}).dump(),
            "[]");
  const auto after = *label_store::find(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->set->codes, before->set->codes);
  EXPECT_EQ(after->set->names, before->set->names);
  EXPECT_EQ(after->set->source, before->set->source);
  EXPECT_EQ(after->source_file.path, copy);
  EXPECT_EQ(after->source_file.fingerprint, before->source_file.fingerprint);

  EXPECT_EQ(answer_of("restore_label_sets", {{"fcsPath", fcs}, {"snapshots", Json::array()}}).dump(), "[]");
  // The FCS file is opened even when there is nothing to restore, so a missing one still fails the
  // command.
  EXPECT_EQ(
      failure_of("restore_label_sets", {{"fcsPath", dir.path().string() + "/none.fcs"}, {"snapshots", Json::array()}})
          .rfind("Failed to open FCS file: ", 0),
      0u);
}

TEST_F(LabelFixture, RestoreChecksEverySnapshotAndReportsEachFailure) {
  answer_of("clear_label_sets", Json::object());
  std::vector<std::uint32_t> ten(10, 0);
  // Leaves out sourceFile, so these snapshots are judged without a comparison of file contents;
  // the "fine" one restores that way.
  auto snapshot = [](std::string source, std::uint64_t events, std::string codes, Json names = Json::array({"a"})) {
    return Json{{"setId", "set-" + source}, {"source", source}, {"names", names}, {"events", events}, {"codes", codes}};
  };
  std::vector<std::uint32_t> with_three = ten;
  // With three names the valid codes are 0 to 2, so 3 is the first one past the end.
  with_three[4] = 3;
  std::vector<std::uint32_t> unlabelled = ten;
  // This code names no label either, yet it is valid and has to come back unchanged.
  unlabelled[2] = kUnlabelledCode;
  Json names_1000 = Json::array(), names_1001 = Json::array();
  // n0 to n999 go into the first list and n1000 into the second, which the next loop extends with
  // 1000 more to 1001. The two lists sit on either side of the limit.
  for (int i = 0; i < 1001; ++i) (i < 1000 ? names_1000 : names_1001).push_back("n" + std::to_string(i));
  for (int i = 0; i < 1000; ++i) names_1001.push_back("m" + std::to_string(i));
  // The codes and their count are right for this file, so the foreign source file is the one
  // reason left to refuse it.
  Json other = snapshot("other", 10, packed_codes(ten));
  other["sourceFile"] = {{"path", "/elsewhere/x.fcs"}, {"fingerprint", std::string(64, '0')}};

  // One bad snapshot must not stop the others. Twelve go in and ten messages come back in the same
  // order, as "fine" and "many" succeed and add nothing.
  const Json snapshots = Json::array({
      snapshot("fine", 10, packed_codes(unlabelled)),
      other,
      snapshot("symbol", 10, "ab!d"),
      snapshot("notzlib", 10, platform::base64_encode(std::string_view("not a zlib stream"))),
      snapshot("ten", 3, packed(std::vector<std::uint8_t>(10, 0))),
      snapshot("twelve", 4, packed(std::vector<std::uint8_t>(12, 0))),
      snapshot("empty", 0, packed_codes({})),
      snapshot("many", 10, packed_codes(ten), names_1000),
      snapshot("toomany", 10, packed_codes(ten), names_1001),
      snapshot("three", 10, packed_codes(with_three), Json::array({"a", "b", "c"})),
      snapshot("count", 4, packed_codes({0, 0, 0, 0})),
      snapshot("more", 2, packed_codes(ten)),
  });
  OrderedJson failures = answer_of("restore_label_sets", {{"fcsPath", fcs}, {"snapshots", snapshots}});
  // Symbol 33 is the "!" at offset 2 of "ab!d". Ten bytes are not a whole number of four-byte
  // codes, so that stream is called truncated, while twelve bytes make 3 whole codes where 4 were
  // promised. For "more" the message gives no total, only that the stream goes on past the 2
  // events promised.
  const std::vector<std::string> expected = {
      "other: these labels were made for /elsewhere/x.fcs, and this file's contents differ -- they cannot be applied "
      "here by event index",
      "symbol: the stored labels are not readable (Invalid symbol 33, offset 2.)",
      "notzlib: the stored labels could not be decompressed (corrupt deflate stream)",
      "ten: the stored labels are truncated",
      "twelve: the workspace says 4 events but holds 3",
      "empty: Gating error: a label column needs at least one event",
      "toomany: Gating error: a label column may not define more than 1000 populations",
      "three: Gating error: code 3 names no label -- this column is corrupt",
      "count: Gating error: these labels describe 4 events but the file has 10; they are addressed by event index, "
      "so they are not labels for this file",
      "more: the workspace says 2 events but holds more",
  };
  ASSERT_EQ(failures.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(failures[i], expected[i]);
  // The messages alone do not show what was stored, so the store is asked as well: the good sets
  // are there, and a refused one has left nothing behind.
  EXPECT_TRUE(*label_store::find("set-fine"));
  EXPECT_TRUE(*label_store::find("set-many"));
  EXPECT_FALSE(*label_store::find("set-other"));
  EXPECT_EQ((*label_store::find("set-fine"))->set->codes, unlabelled);

  // A snapshot that lacks a field fails the whole command as an argument error and is not listed
  // among the per-snapshot failures.
  EXPECT_EQ(failure_of("restore_label_sets", {{"fcsPath", fcs}, {"snapshots", Json::array({Json{{"setId", "x"}}})}}),
            "invalid args `snapshots` for command `restore_label_sets`: missing field `source`");
}

// ---- clustering into populations ----

struct ClusterFixture : ::testing::Test {
  morvantix::testing::TempDir dir;
  std::string fcs;

  // Three separated groups on two channels, one event with NaN, and a computed-free third channel.
  void SetUp() override {
    std::vector<double> values;
    // The groups start at (0, 0), (100, 50) and (200, 100) and spread by at most 4 and 2, so their
    // borders are not in doubt. Three groups of 40 make 120 events.
    for (int g = 0; g < 3; ++g) {
      for (int i = 0; i < 40; ++i) {
        values.push_back(g * 100.0 + (i % 5));
        values.push_back(g * 50.0 + (i % 3));
        // The third channel is equal for all events and has no NaN. A clustering on it alone is
        // therefore expected to put all 120 events into one population, even with k = 2.
        values.push_back(1.0);
      }
    }
    // Three values make an event, so this is event 7 on channel B.
    values[3 * 7 + 1] = std::nan("");
    morvantix::testing::FcsWriter writer({"A", "B", "C"}, values);
    writer.data_type('D');
    fcs = writer.write(dir, "groups.fcs").string();
  }
  Json cluster(Json extra) {
    Json body = {{"fcsPath", fcs}, {"parameters", {0, 1}}, {"algorithm", "kmeans"}, {"k", 3}};
    // Keys in extra replace the defaults or are added to them, which also lets a test send a key
    // that the command does not know.
    for (auto& [key, value] : extra.items()) body[key] = value;
    return request(body);
  }
};

TEST_F(ClusterFixture, ClustersEveryEventDeterministically) {
  OrderedJson first = answer_of("cluster_into_populations", cluster(Json::object()));
  // Spells out the seed and the fit sample size. The answer has to equal the one above in full, id
  // included, so these numbers are the defaults.
  OrderedJson again = answer_of("cluster_into_populations", cluster({{"seed", 42}, {"maxFitPoints", 20000}}));
  EXPECT_EQ(first, again);
  EXPECT_EQ(first["source"], "k-means (k=3), 2 parameters, seed 42");
  EXPECT_TRUE(std::string(first["setId"]).starts_with("clusters-"));
  EXPECT_EQ(first["unlabelled"], 1);
  ASSERT_EQ(first["populations"].size(), 3u);
  std::uint64_t total = 0;
  for (const auto& p : first["populations"]) total += p["count"].get<std::uint64_t>();
  // 120 events less the one with NaN, which gets no population because clustering needs finite
  // values.
  EXPECT_EQ(total, 119u);

  // Event 0 carries code 0; each group is one population.
  const auto entry = *label_store::find(first["setId"].get<std::string>());
  ASSERT_TRUE(entry);
  const auto& codes = entry->set->codes;
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(codes[7], kUnlabelledCode);
  for (int g = 0; g < 3; ++g) {
    // Compares each event with the first of its group and not with a fixed code, so the test does
    // not depend on how the groups are numbered. Event 7 is skipped because it is unlabelled.
    for (int i = 1; i < 40; ++i) {
      if (g * 40 + i == 7) continue;
      EXPECT_EQ(codes[g * 40 + i], codes[g * 40]) << g << " " << i;
    }
  }
  EXPECT_NE(codes[0], codes[40]);
  EXPECT_NE(codes[40], codes[80]);

  // The mixture always starts from seed 42: another seed fits the same mixture on every event,
  // under another id and source.
  OrderedJson gmm = answer_of("cluster_into_populations", cluster({{"algorithm", "gmm"}}));
  OrderedJson gmm7 = answer_of("cluster_into_populations", cluster({{"algorithm", "gmm"}, {"seed", 7}}));
  EXPECT_EQ(gmm["populations"], gmm7["populations"]);
  EXPECT_NE(gmm["setId"], gmm7["setId"]);
  EXPECT_EQ(gmm7["source"], "Gaussian mixture (k=3), 2 parameters, seed 7");
  // The order of the parameters is part of the id, even though the same two channels are used.
  EXPECT_NE(answer_of("cluster_into_populations", cluster({{"parameters", {1, 0}}}))["setId"], first["setId"]);
}

TEST_F(ClusterFixture, MakesAsManyGroupsAsAskedForWhateverTheirSize) {
  // Twelve groups asked of three separated ones cut them into twelve, small ones included; a key
  // the request does not know (as an earlier page sent to let the data choose) changes nothing.
  const OrderedJson twelve = answer_of("cluster_into_populations", cluster({{"k", 12}}));
  EXPECT_EQ(twelve["populations"].size(), 12u);
  // The whole answer is compared, so the extra key must not leak into the id or the source text
  // either.
  EXPECT_EQ(answer_of("cluster_into_populations", cluster({{"k", 12}, {"chooseK", true}})), twelve);
}

TEST(Clustering, FitsTheValuesAsStoredOnFluorescenceChannelsToo) {
  // One fluorescence channel with groups at 0, 1000 and 10000. On the stored values two clusters
  // put the two dim groups together; on a log-like display scale the bright two would go together.
  morvantix::testing::TempDir dir;
  std::vector<double> values;
  for (const double level : {0.0, 1000.0, 10000.0}) {
    // Thirty events a level, so events 0, 30 and 60 are the first ones of the three levels. The
    // gap from 0 to 1000 is a ninth of the gap from 1000 to 10000, which is why the lower two
    // levels belong together.
    for (int i = 0; i < 30; ++i) values.push_back(level + (i % 3));
  }
  morvantix::testing::FcsWriter writer({"FL1-A"}, values);
  writer.data_type('D');
  const std::string fcs = writer.write(dir, "levels.fcs").string();
  const OrderedJson answer = answer_of(
      "cluster_into_populations",
      request({{"fcsPath", fcs}, {"parameters", {0}}, {"algorithm", "kmeans"}, {"k", 2}, {"seed", 3}}));
  const auto entry = *label_store::find(answer["setId"].get<std::string>());
  ASSERT_TRUE(entry);
  const auto& codes = entry->set->codes;
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(codes[30], codes[0]);
  EXPECT_NE(codes[60], codes[0]);
}

TEST_F(ClusterFixture, RefusesRequestsThatCannotBeClustered) {
  struct Case {
    Json extra;
    std::string message;
  };
  // Algorithm names have to match exactly, case and hyphen included. Some rows also fix the order
  // of the checks: an empty parameter list is reported ahead of a k of 0, and of the indexes 99
  // and 120 the first is named. The k rows mark the accepted range of 2 to 1000, and -1 already
  // fails when the arguments are decoded, hence the different wording.
  const Case cases[] = {
      {{{"algorithm", "KMeans"}}, "'KMeans' is not a clustering algorithm this supports. Use kmeans or gmm."},
      {{{"algorithm", "k-means"}}, "'k-means' is not a clustering algorithm this supports. Use kmeans or gmm."},
      {{{"parameters", Json::array()}, {"k", 0}}, "Clustering error: clustering needs at least one parameter"},
      {{{"k", 1}}, "Clustering error: clustering into 1 group is not a clustering; ask for at least 2"},
      {{{"k", 0}}, "Clustering error: clustering into 0 group is not a clustering; ask for at least 2"},
      {{{"k", 1001}},
       "Clustering error: clustering into 1001 groups would make more populations than the 1000 a label set can "
       "hold; ask for at most 1000"},
      {{{"parameters", {1, 99, 120}}}, "Clustering error: parameter index 99 is out of range for this file"},
      {{{"maxFitPoints", 0}},
       "Clustering error: this algorithm produced no cluster centres, so the events it was not fit on could not be "
       "assigned"},
      {{{"maxFitPoints", 5}, {"k", 6}},
       "Clustering error: clustering into 6 groups needs at least that many events with finite values on these "
       "parameters, but the fit sample has 5. Ask for fewer groups, or raise maxFitPoints."},
      {{{"k", -1}},
       "invalid args `request` for command `cluster_into_populations`: invalid value: integer `-1`, expected u64"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of("cluster_into_populations", cluster(c.extra)), c.message) << c.extra;

  // A channel equal for every event standardises to 0 and still clusters.
  EXPECT_EQ(answer_of("cluster_into_populations", cluster({{"parameters", {2}}, {"k", 2}}))["populations"][0]["count"],
            120);
}

}  // namespace
}  // namespace morvantix::app
