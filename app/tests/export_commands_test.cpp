/*
 * Runs the export commands by name with JSON arguments, as a caller would, and compares the answer
 * or the failure text and then the bytes that were written. Each test takes its output paths from
 * a temporary folder in the fixture; the events tests add a small FCS file of three events. A
 * writer answers null, while the events export answers the number of rows. Much of the testing is
 * about order: arguments and paths are judged before an output file is created, so a refused
 * command must leave nothing behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;
using testing::failure_of;
using testing::read_file;

// The UTF-8 byte order mark. Tables begin with it even when they hold nothing else.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string bom(std::string_view text) { return std::string(kBom) + std::string(text); }

struct ExportFixture : ::testing::Test {
  testing::TempFolder dir;
  // Only joins the name to the folder and creates nothing, so out("missing") can stand for a
  // folder that does not exist.
  std::string out(std::string_view name) const { return (dir.path() / name).string(); }
};

// ---- output paths and the small file writers ----

TEST_F(ExportFixture, OutputPathsMustBeAbsoluteWithAnExistingParent) {
  EXPECT_EQ(failure_of("write_export_text", {{"path", "a.csv"}, {"contents", "x"}}),
            "Output path must be absolute: a.csv");
  EXPECT_EQ(failure_of("write_export_text", {{"path", "exports/a.csv"}, {"contents", "x"}}),
            "Output path must be absolute: exports/a.csv");
  // The message names the parent folder and not the whole path, so the two texts differ in their
  // last part.
  const std::string missing = out("missing") + "/a.csv";
  EXPECT_EQ(failure_of("write_export_text", {{"path", missing}, {"contents", "x"}}),
            "Parent directory does not exist: " + out("missing"));
  // Trailing separators belong to the last component, not to its parent.
  EXPECT_EQ(failure_of("write_export_text", {{"path", out("missing") + "/b//"}, {"contents", "x"}}),
            "Parent directory does not exist: " + out("missing"));
  // With the trailing separator ignored, the last component is "missing" and its parent is the
  // temporary folder, which exists. The check therefore passes, and it is opening a path that ends
  // in a slash that fails.
  EXPECT_EQ(failure_of("write_export_text", {{"path", out("missing") + "/"}, {"contents", "x"}}),
            "Could not write " + out("missing") + "/: Is a directory (os error 21)");
  // A root has no parent to check; the write itself fails. So does one below a file.
  EXPECT_EQ(failure_of("write_export_text", {{"path", "/"}, {"contents", "x"}}),
            "Could not write /: Is a directory (os error 21)");
  // The parent exists, though as a plain file. That satisfies the parent check, and the system
  // reports the problem when the file is opened.
  const std::string file = out("plain");
  { std::ofstream(file) << "x"; }
  EXPECT_EQ(failure_of("write_export_text", {{"path", file + "/a.txt"}, {"contents", "x"}}),
            "Could not write " + file + "/a.txt: Not a directory (os error 20)");
  // Same cause as above, but this command has its own wording and leaves the path out.
  EXPECT_EQ(failure_of("write_statistics_csv", {{"path", file + "/a.csv"}, {"contents", "x"}}),
            "Failed to write CSV: Not a directory (os error 20)");
}

TEST_F(ExportFixture, TextExportsMarkTablesAsUtf8) {
  struct Case {
    const char* name;
    std::string contents;
    std::string written;
  };
  // The extension is compared without regard to case, and text that already starts with the mark
  // does not get a second one. The name ".csv" counts as a hidden file without an extension, so
  // its content stays unmarked.
  const Case cases[] = {
      {"table.CSV", "a,b\n", bom("a,b\n")},
      {"data.tsv", "a\tb", bom("a\tb")},
      {"again.csv", bom("x"), bom("x")},
      {"empty.csv", "", std::string(kBom)},
      {"a.txt", "a,b", "a,b"},
      {"figure.svg", "<svg/>", "<svg/>"},
      {"noextension", "x", "x"},
      {".csv", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_of("write_export_text", {{"path", out(c.name)}, {"contents", c.contents}}), nullptr);
    EXPECT_EQ(read_file(out(c.name)), c.written) << c.name;
  }
  // The statistics table is marked whatever its name; an existing file is replaced.
  const std::string table = out("stats.txt");
  { std::ofstream(table) << "a much longer earlier content"; }
  // The result is three bytes long, so anything left of the longer earlier content would show.
  EXPECT_EQ(answer_of("write_statistics_csv", {{"path", table}, {"contents", ""}}), nullptr);
  EXPECT_EQ(read_file(table), std::string(kBom));
}

TEST_F(ExportFixture, ByteExportsDecodeStrictBase64First) {
  EXPECT_EQ(answer_of("write_export_bytes", {{"path", out("a.bin")}, {"dataBase64", "Zm9vYmE="}}), nullptr);
  EXPECT_EQ(read_file(out("a.bin")), "fooba");
  // An empty payload is valid and still creates a file, of length zero.
  EXPECT_EQ(answer_of("write_export_bytes", {{"path", out("empty.bin")}, {"dataBase64", ""}}), nullptr);
  EXPECT_TRUE(std::filesystem::exists(out("empty.bin")));
  EXPECT_EQ(read_file(out("empty.bin")), "");
  struct Case {
    const char* data;
    const char* description;
  };
  // Symbol numbers are character codes and offsets count from zero, so '!' is symbol 33 at offset
  // 1. A last symbol is refused when the bits that fit in no byte are not zero: the 9 in "Zm9="
  // has the value 61, binary 111101, and its two lowest bits are left over. Five symbols are a
  // length error, because a single symbol after a full group of four holds only six bits.
  const Case cases[] = {
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYmE", "Invalid padding"},
      {"Z!9v", "Invalid symbol 33, offset 1."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
  };
  for (const Case& c : cases) {
    // The payload is judged before the (relative) path.
    EXPECT_EQ(failure_of("write_export_bytes", {{"path", "relative.bin"}, {"dataBase64", c.data}}),
              std::string("Export data was malformed: ") + c.description)
        << c.data;
  }
}

TEST_F(ExportFixture, GateTemplatesUseTheirExtensionAndASizeLimit) {
  // The upper-case extension is accepted, so the comparison ignores case.
  const std::string path = out("gates.MGT");
  // The text is neither parsed nor changed, and unlike a table it gets no byte order mark.
  EXPECT_EQ(answer_of("write_gate_template", {{"path", path}, {"contents", "not json, kept as is"}}), nullptr);
  EXPECT_EQ(read_file(path), "not json, kept as is");
  EXPECT_EQ(answer_of("read_gate_template", {{"path", path}}), "not json, kept as is");
  // Only the last extension counts, so "gates.mgt.json" is refused, and ".mgt" is a name without
  // any extension. None of these files exists, so the read refusals also show that the name is
  // judged before the file is opened.
  for (const char* name : {"gates.mgt.json", "gates.mgtx", ".mgt", "gates", "gates.mg"}) {
    const std::string refused = "Gate templates use the .mgt extension: " + out(name);
    EXPECT_EQ(failure_of("write_gate_template", {{"path", out(name)}, {"contents", "{}"}}), refused);
    EXPECT_EQ(failure_of("read_gate_template", {{"path", out(name)}}), refused);
  }
  EXPECT_EQ(failure_of("write_gate_template", {{"path", "gates.mgt"}, {"contents", "{}"}}),
            "Output path must be absolute: gates.mgt");

  // The limit is inclusive: 16777216 bytes are read, and one byte more is refused.
  const std::string limit = out("limit.mgt");
  { std::ofstream(limit, std::ios::binary) << std::string(16777216, 'x'); }
  EXPECT_EQ(answer_of("read_gate_template", {{"path", limit}}).get<std::string>().size(), 16777216u);
  { std::ofstream(limit, std::ios::app | std::ios::binary) << "x"; }
  EXPECT_EQ(failure_of("read_gate_template", {{"path", limit}}), limit + " is too large to be a gate template.");

  // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
  const std::string binary = out("binary.mgt");
  { std::ofstream(binary, std::ios::binary) << "{\"\xC3\x28\"}"; }
  EXPECT_EQ(failure_of("read_gate_template", {{"path", binary}}),
            "Could not read " + binary + ": stream did not contain valid UTF-8");
  EXPECT_EQ(failure_of("read_gate_template", {{"path", out("none.mgt")}}),
            "Could not read " + out("none.mgt") + ": No such file or directory (os error 2)");
  // The explicit length 5 keeps the leading NUL, which would otherwise end the string at once. Up
  // to the NUL the path names limit.mgt, which exists, so without a check of its own the command
  // would report on that file instead.
  const std::string cut = limit + std::string("\0.mgt", 5);
  EXPECT_EQ(failure_of("read_gate_template", {{"path", cut}}),
            "Could not read " + cut + ": the path contains a NUL character, which no file name can hold");
}

TEST_F(ExportFixture, AGateTemplateIsReplacedWholeNeverRewrittenInPlace) {
  const std::string path = out("panel.mgt");
  ASSERT_EQ(answer_of("write_gate_template", {{"path", path}, {"contents", "old template"}}), nullptr);
  // A second name for the old file: a write in place would change what it reads, a replace by
  // rename leaves it the old content whole (as a write killed midway leaves the target).
  const std::string old_name = out("old-link");
  fs::create_hard_link(path, old_name);
  const std::string replacement(1 << 20, 'n');
  ASSERT_EQ(answer_of("write_gate_template", {{"path", path}, {"contents", replacement}}), nullptr);
  EXPECT_EQ(read_file(old_name), "old template");
  EXPECT_EQ(read_file(path), replacement);
  EXPECT_EQ(testing::listing(dir.path()), (std::vector<std::string>{"old-link", "panel.mgt"}))
      << "no temporary file stays";

  // When the rename cannot happen (a folder holds the name), the temporary file goes too.
  const std::string folder = out("taken.mgt");
  // A file cannot be renamed over a folder, so the new text gets as far as its temporary file and
  // fails at the last step.
  fs::create_directories(fs::path(folder) / "inside");
  EXPECT_EQ(failure_of("write_gate_template", {{"path", folder}, {"contents", "x"}}),
            "Could not write " + folder + ": Is a directory (os error 21)");
  // Compared with the earlier listing only the folder made by the test is new.
  EXPECT_EQ(testing::listing(dir.path()), (std::vector<std::string>{"old-link", "panel.mgt", "taken.mgt"}));
}

// ---- events table ----

struct EventsFixture : ExportFixture {
  morvantix::testing::TempDir data;
  std::string fcs;
  void SetUp() override {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One event per line, with values that are hard to print: negative zero, NaN, both infinities,
    // a sum that needs 17 digits and the smallest positive double.
    morvantix::testing::FcsWriter writer({"FSC-A", "SSC-A", "FITC-A", "Width,Area"},
                                         {100.0, 0.1, -2.5, 1e-7,  //
                                          -0.0, nan, inf, -inf,    //
                                          1e21, 0.1 + 0.2, 262144.0, 5e-324});
    // Stores the events as doubles. In single precision 5e-324 would become zero and 0.1 + 0.2
    // would lose its last digits.
    writer.data_type('D');
    fcs = writer.write(data, "events.fcs").string();
  }
  Json args(std::string output, Json extra = Json::object()) {
    Json a = {{"path", fcs}, {"outputPath", std::move(output)}};
    // Extra keys are laid over the two standard ones, so an extra key of the same name wins.
    for (auto& [key, value] : extra.items()) a[key] = value;
    return a;
  }
};

TEST_F(EventsFixture, WritesEveryEventInShortestPositionalForm) {
  const std::string path = out("all.csv");
  { std::ofstream(path) << std::string(10000, '#'); }
  // The answer is the number of events written, without the header line.
  EXPECT_EQ(answer_of("export_events_csv", args(path)), 3);
  // Each number has the fewest digits that read back as the same double, and never an exponent. So
  // 1e-7 becomes 0.0000001, 1e21 is written with all 22 digits, and 5e-324 has 323 zeros between
  // the point and the 5. Negative zero keeps its sign.
  EXPECT_EQ(read_file(path), bom("FSC-A,SSC-A,FITC-A,Width,Area\n"
                                 "100,0.1,-2.5,0.0000001\n"
                                 "-0,NaN,inf,-inf\n"
                                 "1000000000000000000000,0.30000000000000004,262144," +
                                 std::string("0.") + std::string(323, '0') + "5\n"));
}

TEST_F(EventsFixture, ChoosesColumnsEventsAndCompensationMarks) {
  const std::string path = out("some.csv");
  // An empty list means no columns, unlike a missing key, which means all of them. The header is
  // then an empty line and the count is 0, not 3.
  EXPECT_EQ(answer_of("export_events_csv", args(path, {{"parameterIndices", Json::array()}})), 0);
  EXPECT_EQ(read_file(path), bom("\n"));
  EXPECT_EQ(answer_of("export_events_csv", args(path, {{"parameterIndices", {1, 1}}})), 3);
  EXPECT_EQ(read_file(path), bom("SSC-A,SSC-A\n0.1,0.1\nNaN,NaN\n0.30000000000000004,0.30000000000000004\n"));

  // Of the FSC-A values 100, -0 and 1e21 only the first lies within 50 to 150. The gate column
  // need not be among the exported ones, though here it is.
  const Json range = {{"type", "range"}, {"param_index", 0}, {"min", 50}, {"max", 150}};
  EXPECT_EQ(answer_of("export_events_csv", args(path, {{"gate", range}, {"parameterIndices", {0, 2}}})), 1);
  EXPECT_EQ(read_file(path), bom("FSC-A,FITC-A\n100,-2.5\n"));
  // The largest FSC-A value is 1e21, so no event passes; the header is still written and the count
  // is 0.
  const Json nobody = {{"type", "range"}, {"param_index", 0}, {"min", 1e30}, {"max", 2e30}};
  EXPECT_EQ(answer_of("export_events_csv", args(path, {{"gate", nobody}, {"parameterIndices", {0}}})), 0);
  EXPECT_EQ(read_file(path), bom("FSC-A\n"));

  // An identity matrix keeps the values; only the exact $PnN gets the mark.
  EXPECT_EQ(
      answer_of(
          "export_events_csv",
          args(path, {{"parameterIndices", {0, 1, 2}}, {"spilloverChannels", {"FITC-A"}}, {"spilloverValues", {1.0}}})),
      3);
  EXPECT_TRUE(read_file(path).starts_with(bom("FSC-A,SSC-A,Comp-FITC-A\n100,0.1,-2.5\n")));
  // The lower-case name still finds its channel, since the command succeeds, but the column goes
  // without the mark.
  EXPECT_EQ(
      answer_of("export_events_csv",
                args(path, {{"parameterIndices", {2}}, {"spilloverChannels", {"fitc-a"}}, {"spilloverValues", {1.0}}})),
      3);
  EXPECT_TRUE(read_file(path).starts_with(bom("FITC-A\n-2.5\n")));
  // Channels without values mean no compensation, so the column keeps its plain name.
  EXPECT_EQ(answer_of("export_events_csv", args(path, {{"parameterIndices", {2}}, {"spilloverChannels", {"FITC-A"}}})),
            3);
  EXPECT_TRUE(read_file(path).starts_with(bom("FITC-A\n-2.5\n")));
}

TEST_F(EventsFixture, ChecksComeBeforeTheFileIsCreated) {
  const std::string path = out("never.csv");
  EXPECT_EQ(failure_of("export_events_csv", args(path, {{"parameterIndices", {4}}})),
            "Parameter index 4 out of range (this file has 4 parameters, 0-3)");
  // Neither path is usable here, and the output path is the one reported: it is judged before the
  // input is opened.
  EXPECT_EQ(failure_of("export_events_csv", {{"path", out("none.fcs")}, {"outputPath", "relative.csv"}}),
            "Output path must be absolute: relative.csv");
  // A negative index is refused while the arguments are being read, before any count of parameters
  // is known.
  EXPECT_EQ(
      failure_of("export_events_csv", args(path, {{"parameterIndices", {-1}}})),
      "invalid args `parameterIndices` for command `export_events_csv`: invalid value: integer `-1`, expected u64");
  // One channel needs one value, and two are given.
  EXPECT_TRUE(
      failure_of("export_events_csv", args(path, {{"spilloverChannels", {"FITC-A"}}, {"spilloverValues", {1.0, 0.0}}}))
          .starts_with("Invalid spillover matrix"));
  // The system would stop reading the name at the NUL and write the file it names so far.
  EXPECT_EQ(failure_of("export_events_csv", args(path + std::string("\0.txt", 5))),
            "Failed to create file: the path contains a NUL character, which no file name can hold");
  // Covers every refusal above, including the path with a NUL, whose part before the NUL is this
  // very name.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- gate-statistics table ----

Json parameter(std::string name, double mean) {
  // The figures test rounding to two decimals. 0.125 and 0.375 are exact ties and go to the even
  // digit, 0.12 and 0.38; 2.675 is stored slightly below its written value and gives 2.67; -0.001
  // gives -0.00. "robust_cv" is left out on purpose, as an optional field that becomes an empty
  // cell.
  return {{"param_index", 0},      {"param_name", name}, {"count", 3},
          {"mean", mean},          {"median", 0.125},    {"geometric_mean", nullptr},
          {"geometric_mean_n", 0}, {"std_dev", 0.375},   {"cv", 0},
          {"min", -0.001},         {"max", 2.675}};
}

TEST_F(ExportFixture, GateStatisticsTableHasTwoDecimalsAndEmptyCellsForNone) {
  Json with_parent = parameter("CD3", 1234.5);
  with_parent["geometric_mean"] = 10;
  with_parent["robust_cv"] = -0.0;
  // The table has one row per gate and parameter, so the fields of g1 appear twice and g2, which
  // has no parameters, does not appear at all. Null and missing parent fields are both accepted,
  // and a key that is not known is ignored.
  const Json gates = Json::array({
      {{"gate_id", "g1"},
       {"gate_name", "Lymphocytes, live"},
       {"count", 12500},
       {"total_events", 30000},
       {"percent_of_total", 33.33333},
       {"parent_count", nullptr},
       {"percent_of_parent", nullptr},
       {"parameter_stats", {parameter("FSC-A", 1e6 / 3), with_parent}},
       {"unknown", true}},
      {{"gate_id", "g2"},
       {"gate_name", "empty"},
       {"count", 0},
       {"total_events", 30000},
       {"percent_of_total", 0},
       {"parameter_stats", Json::array()}},
      // The array form: fields in declaration order.
      Json::array({"g3", "T", 7, 10, 70, 10, 70.0,
                   Json::array({Json::array({1, "CD4", 7, 2.5, 2, nullptr, 0, 1, 0.4, 0.1, 1, 4})})}),
  });
  const std::string path = out("stats.csv");
  // The value of "path" does not matter here: an empty one and "x" below both succeed. The key
  // itself is required, as the strict test shows.
  EXPECT_EQ(answer_of("export_statistics_csv", {{"path", ""}, {"gateStats", gates}, {"outputPath", path}}), nullptr);
  EXPECT_EQ(read_file(path),
            bom("Gate ID,Gate Name,Count,% of Total,% of Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,rCV,Min,Max\n"
                "g1,Lymphocytes, live,12500,33.33,,FSC-A,333333.33,0.12,,0.38,0.00,,-0.00,2.67\n"
                "g1,Lymphocytes, live,12500,33.33,,CD3,1234.50,0.12,10.00,0.38,0.00,-0.00,-0.00,2.67\n"
                "g3,T,7,70.00,70.00,CD4,2.50,2.00,,1.00,0.40,0.10,1.00,4.00\n"));

  // Without gates the header alone remains, and the rows of the earlier table are gone.
  EXPECT_EQ(answer_of("export_statistics_csv", {{"path", "x"}, {"gateStats", Json::array()}, {"outputPath", path}}),
            nullptr);
  EXPECT_EQ(
      read_file(path),
      bom("Gate ID,Gate Name,Count,% of Total,% of Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,rCV,Min,Max\n"));
}

TEST_F(ExportFixture, GateStatisticsAreReadStrictly) {
  const std::string path = out("refused.csv");
  // Lacks "percent_of_total" only as far as required fields go; the parent fields are absent too,
  // but those are optional. Each step below repairs one field and breaks another, so a single
  // fault is reported at a time.
  Json gate = {
      {"gate_id", "g"}, {"gate_name", "n"}, {"count", 1}, {"total_events", 1}, {"parameter_stats", Json::array()}};
  auto refused = [&](const Json& g) {
    return failure_of("export_statistics_csv", {{"path", ""}, {"gateStats", Json::array({g})}, {"outputPath", path}});
  };
  EXPECT_EQ(refused(gate),
            "invalid args `gateStats` for command `export_statistics_csv`: missing field `percent_of_total`");
  // A whole number is accepted for a floating-point field: the next refusal is about the count and
  // no longer about this field.
  gate["percent_of_total"] = 1;
  gate["count"] = 12.5;
  EXPECT_EQ(
      refused(gate),
      "invalid args `gateStats` for command `export_statistics_csv`: invalid type: floating point `12.5`, expected u64");
  gate["count"] = -1;
  EXPECT_EQ(refused(gate),
            "invalid args `gateStats` for command `export_statistics_csv`: invalid value: integer `-1`, expected u64");
  gate["count"] = 1;
  // Null is refused here although "percent_of_parent" accepts it, because this field is not
  // optional.
  gate["percent_of_total"] = nullptr;
  EXPECT_EQ(refused(gate),
            "invalid args `gateStats` for command `export_statistics_csv`: invalid type: null, expected f64");
  EXPECT_FALSE(std::filesystem::exists(path));
  // The list of gates is empty and valid, so the missing key is the only reason to refuse.
  EXPECT_EQ(
      failure_of("export_statistics_csv", {{"gateStats", Json::array()}, {"outputPath", path}}),
      "invalid args `path` for command `export_statistics_csv`: command export_statistics_csv missing required key path");
}

}  // namespace
}  // namespace morvantix::app
