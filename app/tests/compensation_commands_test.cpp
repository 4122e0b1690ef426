// The spillover-matrix commands through the dispatcher: compensation matrix files, validity and
// editing, the file's own matrix, FMO thresholds and spillover estimated from controls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;
using ::testing::ElementsAre;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::listing;
using testing::parse;
using testing::read_file;

const fs::path kFcs = fs::path(MORVANTIX_SHARED_DATA) / "fcs";
// The UTF-8 byte order mark. Export writes it at the start of a file, and import must skip it or
// it would become part of the first header cell.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The values run row by row, n * n of them for n channels. The file commands need a path as well,
// which their tests add to the result.
Json matrix_args(std::vector<std::string> channels, std::vector<double> values) {
  return Json{{"channels", std::move(channels)}, {"values", std::move(values)}};
}

// ---- compensation matrix files ----

TEST(ImportCompensationMatrix, ReadsEveryUsualFormOfOneMatrix) {
  // In order: plain lines, CRLF line ends, a byte order mark without a final line break, blank
  // lines in between, padded cells, no row labels, and a header with a trailing comma. Each must
  // give the same matrix.
  const std::string forms[] = {
      ",A,B\nA,1,0.1\nB,0.2,1\n",
      ",A,B\r\nA,1,0.1\r\nB,0.2,1\r\n",
      std::string(kBom) + ",A,B\nA,1,0.1\nB,0.2,1",
      "\n  \n,A,B\n\t\nA,1,0.1\n \r\nB,0.2,1\n\n",
      " , A , B \n A , 1 , 0.1 \n B , 0.2 , 1 \n",
      "A,B\n1,0.1\n0.2,1\n",
      ",A,B,\nA,1,0.1\nB,0.2,1\n",
  };
  morvantix::testing::TempDir dir;
  for (const auto& text : forms) {
    const auto path = dir.write("matrix.csv", text);
    // Comparing the dumped text fixes the key order and the floating-point form of the values
    // along with the numbers.
    EXPECT_EQ(answer_of("import_compensation_matrix", {{"path", path.string()}}).dump(),
              R"({"channels":["A","B"],"values":[1.0,0.1,0.2,1.0],"size":2,"is_valid":true})")
        << text;
  }
}

TEST(ImportCompensationMatrix, CellsFollowTheCountingRules) {
  morvantix::testing::TempDir dir;
  // A short row leaves its missing coefficients at 0; quotes belong to the name.
  auto path = dir.write("short.csv", ",\"A\",B\n1\n0.2,1\n");
  // A row of at most n cells has no label. With n = 2, the row "1" is therefore the coefficient 1
  // followed by a missing one, and "0.2,1" is two coefficients.
  EXPECT_EQ(answer_of("import_compensation_matrix", {{"path", path.string()}}).dump(),
            R"({"channels":["\"A\"","B"],"values":[1.0,0.0,0.2,1.0],"size":2,"is_valid":true})");
  // Cells beyond the n-th after the row label are ignored.
  path = dir.write("long.csv", ",A,B\nA,1,0.1,junk\nB,0.2,1,9\n");
  // Four cells are more than n = 2, so the first is the label, the next two are coefficients, and
  // "junk" is never parsed as a number.
  EXPECT_EQ(answer_of("import_compensation_matrix", {{"path", path.string()}})["values"].dump(), "[1.0,0.1,0.2,1.0]");
}

TEST(ImportCompensationMatrix, RefusalsNameTheProblem) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Rows and columns in the messages count from 1, without the header line and the label. The row
  // "A,1" has only n = 2 cells, so A is taken for a coefficient; "1,0.1," has three, so 1 is the
  // label and the empty last cell is column 2. The text 1e999 is refused because it overflows a
  // double.
  const Case cases[] = {
      {",A,B\nA,1\nB,0.2,1\n", "Invalid number 'A' at row 1, col 1"},
      {",A,B\n1,0.1,\nB,0.2,1\n", "Invalid number '' at row 1, col 2"},
      {",A,B\nA,1,0.1\nB,x,1\n", "Invalid number 'x' at row 2, col 1"},
      {",A\n", "Expected 1 data rows for 1 channels, got 0"},
      {",A,B\nA,1,0\nB,0,1\nC,0,0\n", "Expected 2 data rows for 2 channels, got 3"},
      {",,,\n1\n", "No channels found in compensation file header"},
      {"", "Empty compensation file"},
      {" \n\r\n\t\n", "Empty compensation file"},
      {std::string(kBom), "Empty compensation file"},
      {",A,B\nA,1,2\nB,2,4\n", "Invalid matrix: Matrix is singular and cannot be inverted"},
      // A matrix holding NaN or an infinite coefficient cannot compensate.
      {",A,B\nA,1,nan\nB,0.2,1\n", "Invalid number 'nan' at row 1, col 2"},
      {",A,B\nA,1,0.1\nB,-Infinity,1\n", "Invalid number '-Infinity' at row 2, col 1"},
      {",A,B\nA,1,0.1\nB,1e999,1\n", "Invalid number '1e999' at row 2, col 1"},
  };
  morvantix::testing::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write("matrix.csv", c.text);
    EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", path.string()}}), c.message) << c.text;
  }
  // The byte E9 opens a multi-byte sequence in UTF-8, and the comma after it cannot continue one,
  // so the text is invalid.
  const auto latin1 = dir.write("latin1.csv", ",A\xE9,B\nA,1,0\nB,0,1\n");
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", latin1.string()}}),
            "Failed to read compensation file: the content is not valid UTF-8 text");
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", dir.file("absent.csv").string()}}),
            "Failed to read compensation file: No such file or directory (os error 2)");
  // An absent argument is reported by name and command, not as a failure to read a file.
  EXPECT_EQ(failure_of("import_compensation_matrix", Json::object()),
            "invalid args `path` for command `import_compensation_matrix`: command import_compensation_matrix "
            "missing required key path");
}

TEST(ImportCompensationMatrix, AHeaderOfMoreChannelsThanAnyInstrumentIsRefusedBeforeItsRowsAreRead) {
  // Writes a leading comma and then the names C0, C1 and so on: header(2) is ",C0,C1". The empty
  // first cell stands over the row labels.
  const auto header = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += ",C" + std::to_string(i);
    return text + "\n";
  };
  // The expected message for n channels. The number appears without thousands separators.
  const auto refusal = [](std::size_t n) {
    return "The compensation file's header names " + std::to_string(n) +
           " channels, more than the 1000 a compensation matrix can have. Check that the file is a compensation "
           "matrix: a header line of channel names, then one line per channel.";
  };
  morvantix::testing::TempDir dir;
  // 100,000 names and three short lines: 80 GB of coefficients if the header were believed.
  auto path = dir.write("wide.csv", header(100000) + "A,1\nB,2\nC,3\n");
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", path.string()}}), refusal(100000));
  // 1001 is the smallest count over the limit. The single data row would be a fault too, but the
  // header is refused first.
  path = dir.write("wide.csv", header(1001) + "A,1\n");
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", path.string()}}), refusal(1001));
  // 1,000 names but two lines: the row count is refused before any row is read.
  path = dir.write("wide.csv", header(1000) + "A,1\nB,2\n");
  // At exactly 1000 the header is accepted, so the next check, the number of rows, gives the
  // message.
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", path.string()}}),
            "Expected 1000 data rows for 1000 channels, got 2");

  // 1,000 channels is a matrix.
  std::string identity = header(1000);
  // Each row is a label and 1000 cells, with the 1 on the diagonal. The identity can be inverted,
  // so only the size is under test here.
  for (std::size_t r = 0; r < 1000; ++r) {
    identity += "C" + std::to_string(r);
    for (std::size_t c = 0; c < 1000; ++c) identity += r == c ? ",1" : ",0";
    identity += "\n";
  }
  path = dir.write("identity.csv", identity);
  const auto matrix = answer_of("import_compensation_matrix", {{"path", path.string()}});
  EXPECT_EQ(matrix["size"], 1000);
  EXPECT_EQ(matrix["values"].size(), 1000000u);

  // A line of half a million cells gives its first coefficients; the rest are passed over.
  path = dir.write("long-line.csv", ",A,B\nA,1,0.1" + std::string(500000, ',') + "\nB,0.2,1\n");
  // The first row has its label, two coefficients and half a million empty cells. Since the row is
  // longer than n, the surplus is ignored and the answer is that of the short form.
  EXPECT_EQ(answer_of("import_compensation_matrix", {{"path", path.string()}})["values"].dump(), "[1.0,0.1,0.2,1.0]");
}

TEST(ExportCompensationMatrix, WritesTheFileByteForByte) {
  morvantix::testing::TempDir dir;
  const auto path = dir.file("out.csv");
  Json args = matrix_args({"A", "B"}, {1, 0.1, 0.2, 1});
  args["path"] = path.string();
  // The command has no result to give, so success is a JSON null.
  EXPECT_TRUE(answer_of("export_compensation_matrix", args).is_null());
  // The file starts with the byte order mark, uses plain line feeds and writes whole numbers
  // without a decimal point: 1, not 1.0.
  EXPECT_EQ(read_file(path), std::string(kBom) + ",A,B\nA,1,0.1\nB,0.2,1\n");

  // Numbers are positional and read back unchanged.
  args = matrix_args({"FL1-A", "FL2-A"}, {1, 0.0000001, -0.0125, 1000000});
  args["path"] = path.string();
  answer_of("export_compensation_matrix", args);
  // The smallest coefficient is written out as 0.0000001 rather than with an exponent.
  EXPECT_EQ(read_file(path), std::string(kBom) + ",FL1-A,FL2-A\nFL1-A,1,0.0000001\nFL2-A,-0.0125,1000000\n");
  // The import gives the same four numbers. The form 1e-07 is only how the JSON dump prints
  // 0.0000001.
  EXPECT_EQ(answer_of("import_compensation_matrix", {{"path", path.string()}}).dump(),
            R"({"channels":["FL1-A","FL2-A"],"values":[1.0,1e-07,-0.0125,1000000.0],"size":2,"is_valid":true})");

  // No channels: a header of one comma, which does not import.
  args = matrix_args({}, {});
  args["path"] = path.string();
  answer_of("export_compensation_matrix", args);
  EXPECT_EQ(read_file(path), std::string(kBom) + ",\n");
  EXPECT_EQ(failure_of("import_compensation_matrix", {{"path", path.string()}}),
            "No channels found in compensation file header");
  // After three exports to the same path the folder holds just that file, so no temporary file
  // stays behind.
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(ExportCompensationMatrix, RefusalsWriteNothing) {
  morvantix::testing::TempDir dir;
  // An existing file with known content serves as the target, so that a refusal which had already
  // touched it would show.
  const auto target = dir.write("keep.csv", "old");
  struct Case {
    std::string path;
    std::vector<std::string> channels;
    std::vector<double> values;
    std::string message;
  };
  // The path must be absolute with an existing parent folder, and n channels need n * n values, so
  // two channels with three values are refused. In the last message the line break of the name
  // appears as the two characters \n, which keeps the message on one line.
  const Case cases[] = {
      {"relative.csv", {"A"}, {1}, "Output path must be absolute: relative.csv"},
      {(dir.path() / "missing" / "m.csv").string(),
       {"A"},
       {1},
       "Parent directory does not exist: " + (dir.path() / "missing").string()},
      {target.string(), {"A", "B"}, {1, 0, 1}, "Invalid matrix dimensions: 2 channels but 3 values"},
      // Names the file format cannot carry would read back as other channels.
      {target.string(),
       {"A,B", "C"},
       {1, 0, 0, 1},
       "Cannot export the compensation matrix: the channel name 'A,B' holds a comma, a double quote or a line break, "
       "which a compensation matrix file cannot carry. Rename the channel and export again."},
      {target.string(),
       {"A", "say \"B\""},
       {1, 0, 0, 1},
       "Cannot export the compensation matrix: the channel name 'say \"B\"' holds a comma, a double quote or a line "
       "break, which a compensation matrix file cannot carry. Rename the channel and export again."},
      {target.string(),
       {"A\nB"},
       {1},
       "Cannot export the compensation matrix: the channel name 'A\\nB' holds a comma, a double quote or a line "
       "break, which a compensation matrix file cannot carry. Rename the channel and export again."},
  };
  for (const auto& c : cases) {
    Json args = matrix_args(c.channels, c.values);
    args["path"] = c.path;
    EXPECT_EQ(failure_of("export_compensation_matrix", args), c.message);
  }
  // Checked after the loop, once for all the cases that aim at this file: its content is untouched
  // and nothing was added to the folder.
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"keep.csv"});
}

TEST(ExportCompensationMatrix, ReplacesAFileAndLeavesNoTemporaryFileWhenItCannot) {
  morvantix::testing::TempDir dir;
  const auto target = dir.write("m.csv", "old");
  Json args = matrix_args({"A"}, {1});
  args["path"] = target.string();
  answer_of("export_compensation_matrix", args);
  // The old content is gone completely; nothing of it remains behind the new text.
  EXPECT_EQ(read_file(target), std::string(kBom) + ",A\nA,1\n");

  // A folder in the target's place cannot be replaced by a file.
  const fs::path folder = dir.path() / "taken";
  fs::create_directory(folder);
  fs::path inside = folder / "content.txt";
  dir.write("taken/content.txt", "kept");
  args["path"] = folder.string();
  // Only the start of the message is compared, because what follows comes from the operating
  // system and may differ between platforms.
  EXPECT_THAT(failure_of("export_compensation_matrix", args), HasSubstr("Failed to finalize compensation save: "));
  EXPECT_EQ(read_file(inside), "kept");
  // The failed export happens late, when the result is put in its place, so this also shows that
  // its temporary file was removed.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"m.csv", "taken"}));
}

// ---- validity, editing and the file's own matrix ----

TEST(SpilloverMatrixIsValid, AnswersWhetherTheMatrixCanBeInverted) {
  struct Case {
    std::vector<std::string> channels;
    std::vector<double> values;
    bool valid;
  };
  // A matrix of no channels counts as valid. A single 0 cannot be inverted, and neither can two
  // equal rows: 1 * 0.5 - 0.5 * 1 = 0.
  const Case cases[] = {
      {{}, {}, true},
      {{"A"}, {0}, false},
      {{"A"}, {1}, true},
      {{"A", "B"}, {1, 0.5, 1, 0.5}, false},
      {{"A", "B", "C"}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
      {{"A", "B", "C", "D", "E"}, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, true},
  };
  for (const auto& c : cases) {
    // The answer is a bare JSON boolean. A matrix that cannot be inverted is an answer of false,
    // not a failure.
    EXPECT_EQ(answer_of("spillover_matrix_is_valid", matrix_args(c.channels, c.values)), OrderedJson(c.valid))
        << c.channels.size();
  }
  // A wrong number of values is a failure instead, as there is then no matrix to judge: 3 channels
  // need 9 values and 8 are given.
  EXPECT_EQ(failure_of("spillover_matrix_is_valid", matrix_args({"A", "B", "C"}, std::vector<double>(8, 0))),
            "Invalid matrix: expected 9 values for 3 channels, got 8");
  EXPECT_EQ(
      failure_of("spillover_matrix_is_valid", Json{{"values", Json::array()}}),
      "invalid args `channels` for command `spillover_matrix_is_valid`: command spillover_matrix_is_valid missing "
      "required key channels");
}

// The two indices are taken as JSON so that the refusal tests can also pass a negative number or a
// fraction, which an unsigned parameter could not carry.
Json modification(std::vector<std::string> channels, std::vector<double> values, Json from, Json into, double value) {
  return Json{{"modification",
               {{"channels", std::move(channels)},
                {"values", std::move(values)},
                {"from_index", std::move(from)},
                {"into_index", std::move(into)},
                {"new_value", value}}}};
}

TEST(ModifySpilloverValue, ReplacesOneCoefficient) {
  const std::vector<std::string> abc = {"A", "B", "C"};
  const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The value goes to row from_index and column into_index, at position 2 * 3 + 0 = 6 of the
  // row-by-row list, so the coefficient at C into A changes and the other eight stay.
  EXPECT_EQ(answer_of("modify_spillover_value", modification(abc, identity, 2, 0, 0.25)).dump(),
            R"({"channels":["A","B","C"],"values":[1.0,0.0,0.0,0.0,1.0,0.0,0.25,0.0,1.0],"size":3,"is_valid":true})");
  // The array form of the record, and an unchanged value.
  EXPECT_EQ(answer_of("modify_spillover_value", parse(R"({"modification": [["A", "B"], [1, 0.1, 0.2, 1], 0, 1, 0.1]})"))
                .dump(),
            R"({"channels":["A","B"],"values":[1.0,0.1,0.2,1.0],"size":2,"is_valid":true})");
}

TEST(ModifySpilloverValue, Refusals) {
  const std::vector<std::string> abc = {"A", "B", "C"};
  const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Indices count from 0, so 3 is already out of range for three channels. The message gives both
  // indices, whichever is wrong.
  EXPECT_EQ(failure_of("modify_spillover_value", modification(abc, identity, 3, 1, 0.5)),
            "Index out of bounds: from=3, into=1, size=3");
  EXPECT_EQ(failure_of("modify_spillover_value", modification(abc, identity, 0, 7, 0.5)),
            "Index out of bounds: from=0, into=7, size=3");
  // Both the number of values and the indices are wrong here; the dimensions are checked first.
  EXPECT_EQ(failure_of("modify_spillover_value", modification(abc, {1, 0}, 5, 5, 0.5)),
            "Invalid matrix: expected 9 values for 3 channels, got 2");
  // The matrix can be inverted before the edit, as 1 * 1 - 0.5 * 1 = 0.5. Writing 0.5 at row 1,
  // column 1 makes the rows equal, so the result is refused.
  EXPECT_EQ(failure_of("modify_spillover_value", modification({"A", "B"}, {1, 0.5, 1, 1}, 1, 1, 0.5)),
            "Failed to modify spillover: Matrix is singular and cannot be inverted");
  // This matrix is singular to begin with, and writing 1 over the 1 at the top left does not
  // change that.
  EXPECT_EQ(failure_of("modify_spillover_value", modification({"A", "B"}, {1, 0.5, 1, 0.5}, 0, 0, 1)),
            "Failed to modify spillover: Matrix is singular and cannot be inverted");

  // Faults in the shape of the record are reported as invalid arguments, before the matrix is
  // looked at.
  const std::string prefix = "invalid args `modification` for command `modify_spillover_value`: ";
  // The indices are absent too; the message names channels, the first field of the record.
  EXPECT_EQ(failure_of("modify_spillover_value", parse(R"({"modification": {"values": [], "new_value": 1}})")),
            prefix + "missing field `channels`");
  EXPECT_EQ(failure_of("modify_spillover_value", modification({"A"}, {1}, -1, 0, 1)),
            prefix + "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(failure_of("modify_spillover_value", modification({"A"}, {1}, 0.5, 0, 1)),
            prefix + "invalid type: floating point `0.5`, expected u64");
  EXPECT_EQ(failure_of("modify_spillover_value", parse(R"({"modification": 3})")),
            prefix + "invalid type: integer `3`, expected struct SpilloverModification");
}

TEST(GetSpilloverMatrix, AnswersTheFilesOwnMatrix) {
  for (const char* name : {"test_comp_example.fcs", "fortessa_fcs30.fcs"}) {
    const auto matrix = answer_of("get_spillover_matrix", {{"path", (kFcs / name).string()}});
    // A file without a matrix answers null, so this stops the test before the fields are read.
    ASSERT_TRUE(matrix.is_object()) << name;
    const std::size_t n = matrix["size"].get<std::size_t>();
    EXPECT_GT(n, 1u) << name;
    EXPECT_EQ(matrix["channels"].size(), n);
    EXPECT_EQ(matrix["values"].size(), n * n);
    EXPECT_EQ(matrix["is_valid"], true);
    // The diagonal of an n by n matrix is at positions i * n + i, and each channel must hold
    // exactly 1 for itself.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(matrix["values"][i * n + i], 1.0) << name << " " << i;
  }

  morvantix::testing::TempDir dir;
  const std::vector<double> events = {1, 2, 3, 4};
  const auto plain = morvantix::testing::write_fcs_file(dir, "plain.fcs", {"A", "B"}, events);
  // A file without a spillover keyword is not an error: the answer is null, which callers must
  // tell apart from a matrix.
  EXPECT_TRUE(answer_of("get_spillover_matrix", {{"path", plain.string()}}).is_null());
  // The keyword lists the number of channels, their names and then the coefficients row by row.
  const auto two = morvantix::testing::write_fcs_file(dir, "two.fcs", {"A", "B"}, events,
                                                      {{"$SPILLOVER", "2,A,B,1,0.1,0.2,1"}});
  EXPECT_EQ(answer_of("get_spillover_matrix", {{"path", two.string()}}).dump(),
            R"({"channels":["A","B"],"values":[1.0,0.1,0.2,1.0],"size":2,"is_valid":true})");
  const auto singular = morvantix::testing::write_fcs_file(dir, "singular.fcs", {"A", "B"}, events,
                                                           {{"$SPILLOVER", "2,A,B,1,2,2,4"}});
  // The determinant is 1 * 4 - 2 * 2 = 0. Import refuses such a matrix, but here it is returned as
  // the file has it, marked as not valid.
  EXPECT_EQ(answer_of("get_spillover_matrix", {{"path", singular.string()}}).dump(),
            R"({"channels":["A","B"],"values":[1.0,2.0,2.0,4.0],"size":2,"is_valid":false})");
  EXPECT_THAT(failure_of("get_spillover_matrix", {{"path", dir.file("absent.fcs").string()}}),
              HasSubstr("Failed to open FCS file: "));
}

// ---- FMO thresholds ----

// A control file whose channel "FITC-A" holds `count` values 1 .. count in a shuffled order
// (`count` must be coprime to 37), beside a constant "PE-A" with the label "CD4".
fs::path fmo_control(const morvantix::testing::TempDir& dir, std::string_view name, std::size_t count) {
  std::vector<double> events;
  for (std::size_t i = 0; i < count; ++i) {
    // A count coprime to 37 makes this visit each remainder once. For 100 the values begin 1, 38,
    // 75, 12, so the median cannot come out right unless the values are put in order.
    events.push_back(static_cast<double>((i * 37) % count + 1));
    events.push_back(5);
  }
  // $P2S is the descriptive label of the second parameter, which lets the tests address PE-A as
  // CD4.
  return morvantix::testing::FcsWriter({"FITC-A", "PE-A"}, events).keyword("$P2S", "CD4").write(dir, name);
}

// The controls are a list of pairs rather than a map, so their order is kept and a channel may
// occur twice.
Json fmo_args(std::vector<std::pair<std::string, fs::path>> controls, std::vector<std::string> detectors) {
  Json list = Json::array();
  for (const auto& [channel, path] : controls) list.push_back({{"missing_channel", channel}, {"path", path.string()}});
  return Json{{"controls", list}, {"detectorChannels", std::move(detectors)}};
}

TEST(CalculateFmoThresholds, MedianAndSpreadOfTheMissingChannel) {
  morvantix::testing::TempDir dir;
  const auto hundred = fmo_control(dir, "hundred.fcs", 100);
  const auto fifty = fmo_control(dir, "fifty.fcs", 50);
  const auto answer = answer_of("calculate_fmo_thresholds",
                                fmo_args({{"fitc-a", hundred}, {"cd4", fifty}, {"FITC-A", fifty}}, {"FITC-A", "CD4"}));
  ASSERT_EQ(answer.size(), 3u);
  // The threshold is the median plus twice the spread: 50 / 1.349 is about 37.064, and 50.5 +
  // 74.129 gives the 124.629 checked below.
  const double spread = 50 / 1.349;
  // The dump prints doubles in full, so the expected numbers are formed by the same additions. The
  // name comes back as it was requested, in lower case, although both the file and the detector
  // list write FITC-A.
  EXPECT_EQ(answer[0].dump(), OrderedJson({{"channel", "fitc-a"},
                                           {"threshold", (spread + spread) + 50.5},
                                           {"fmo_median", 50.5},
                                           {"fmo_spread", spread},
                                           {"gate_boundary", (spread + spread) + 50.5}})
                                  .dump());
  EXPECT_NEAR(answer[0]["threshold"].get<double>(), 124.629, 1e-3);
  // Found through the label; a constant channel has no spread.
  EXPECT_EQ(answer[1]["channel"], "cd4");
  // PE-A is 5 in each event, so the median is 5 and, with no spread to add, the threshold stays
  // there.
  EXPECT_EQ(answer[1]["fmo_spread"], 0.0);
  EXPECT_EQ(answer[1]["threshold"], 5.0);
  // The third control names the same channel as the first with another file. Each control gets its
  // own entry, here with the median of 1 to 50, which is 25.5.
  EXPECT_EQ(answer[2]["fmo_median"], 25.5);
}

TEST(CalculateFmoThresholds, Refusals) {
  morvantix::testing::TempDir dir;
  const auto control = fmo_control(dir, "c.fcs", 100);
  // 49 events is one below the smallest control accepted; the file of 50 above passes.
  const auto small = fmo_control(dir, "small.fcs", 49);
  const auto absent = dir.file("absent.fcs");
  const std::string prefix = "FMO threshold calculation failed: Compensation error: ";
  // Both lists are empty, and the missing controls are reported first.
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({}, {})), "No FMO controls provided");
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({{"FITC-A", control}}, {})),
            "No detector channels specified");
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({{"FITC-A", small}}, {"FITC-A"})),
            prefix + "Too few events (49) in FMO control for 'FITC-A'");
  // The detector list does contain FITC-H, so that check passes and the name is then missed in the
  // file.
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({{"FITC-H", control}}, {"FITC-H"})),
            prefix + "Channel 'FITC-H' not found in FMO FCS file");
  // Case is ignored when names are matched, but the trailing blank in the detector list is not, so
  // the two names differ.
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({{"FITC-A", control}}, {"FITC-A "})),
            prefix + "FMO missing channel 'FITC-A' not found in detector channel list");
  // Every file is opened first: a missing second file is reported before the first control fails.
  EXPECT_THAT(failure_of("calculate_fmo_thresholds", fmo_args({{"APC-A", control}, {"FITC-A", absent}}, {"FITC-A"})),
              HasSubstr("Failed to open FCS file: "));
  // A later failure discards the thresholds already computed.
  EXPECT_EQ(failure_of("calculate_fmo_thresholds", fmo_args({{"FITC-A", control}, {"FITC-A", small}}, {"FITC-A"})),
            prefix + "Too few events (49) in FMO control for 'FITC-A'");
  // The file path in this request is never opened, because the record is already refused for its
  // missing field.
  EXPECT_EQ(
      failure_of("calculate_fmo_thresholds", parse(R"({"controls": [{"path": "/x.fcs"}], "detectorChannels": ["A"]})")),
      "invalid args `controls` for command `calculate_fmo_thresholds`: missing field `missing_channel`");
}

// ---- spillover from single-stain controls ----

constexpr double kSpill[3][3] = {{1, 0.12, 0.03}, {0.25, 1, 0.08}, {0.02, 0.15, 1}};
// The order of these names is the order of the columns of kSpill; position d here is column d
// there.
const std::vector<std::string> kDetectors = {"FITC-A", "PE-A", "APC-A"};

// Deterministic noise in [-0.5, 0.5).
double noise(std::uint64_t& state) {
  // The state is advanced through the reference, so successive calls give different numbers while
  // the same start gives the same sequence. Unsigned arithmetic wraps around by definition, which
  // this relies on.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // The shift leaves 53 bits, as many as a double holds exactly. Dividing by 2 to the power 53
  // gives a number from 0 up to but not including 1.
  return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0 - 0.5;
}

// The single-stain control of dye `dye`: 1000 events, half of them dim and half bright, each
// seen in detector j at its brightness times kSpill[dye][j] plus a background of 20 and noise.
// `order` gives the file's parameter layout as positions into kDetectors (beside a scatter column).
fs::path stain_control(const morvantix::testing::TempDir& dir, std::string_view name, int dye,
                       std::vector<std::size_t> order) {
  std::vector<std::string> names = {"FSC-A"};
  for (std::size_t d : order) names.push_back(kDetectors[d]);
  std::vector<double> events;
  // Each dye starts its own noise sequence, and a control written twice for the same dye and order
  // is identical, which lets tests compare exact counts.
  std::uint64_t state = static_cast<std::uint64_t>(dye) * 7919 + 1;
  for (int i = 0; i < 1000; ++i) {
    // Even events are dim, from 50 to 99.9, and odd ones bright, from 20010 to 29990. The wide gap
    // leaves no doubt which group an event belongs to.
    const double brightness = i % 2 == 0 ? 50 + 0.05 * i : 20000 + 10.0 * i;
    events.push_back(1000 + i);
    // For dye 0 at brightness 20010, PE-A reads 20010 * 0.12 + 20 = 2421.2, give or take 0.5. The
    // background is the same in each detector, so it has to be subtracted before the ratio gives
    // the spillover.
    for (std::size_t d : order) events.push_back(brightness * kSpill[dye][d] + 20 + noise(state));
  }
  return morvantix::testing::FcsWriter(names, events).data_type('D').write(dir, name);
}

Json compensate_args(std::vector<std::pair<std::string, fs::path>> controls, std::vector<std::string> detectors) {
  Json list = Json::array();
  for (const auto& [channel, path] : controls) list.push_back({{"channel", channel}, {"path", path.string()}});
  return Json{{"controls", list}, {"detectorChannels", std::move(detectors)}};
}

TEST(AutoCompensate, RecoversAKnownSpilloverFromSingleStainControls) {
  morvantix::testing::TempDir dir;
  // The files list their detectors in different orders; each is read by name.
  const auto fitc = stain_control(dir, "fitc.fcs", 0, {0, 1, 2});
  // This file lists APC-A, FITC-A and PE-A. Reading its columns by position would put the
  // coefficients in the wrong places of the matrix.
  const auto pe = stain_control(dir, "pe.fcs", 1, {2, 0, 1});
  const auto apc = stain_control(dir, "apc.fcs", 2, {1, 2, 0});
  const auto answer = answer_of("auto_compensate",
                                compensate_args({{"FITC-A", fitc}, {"pe-a", pe}, {"APC-A", apc}}, kDetectors));
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer["channels"], OrderedJson(kDetectors));
  EXPECT_EQ(answer["size"], 3);
  ASSERT_EQ(answer["values"].size(), 9u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Row r is the dye and column c the detector that sees it. Noise and the medians leave a
      // small error, hence the tolerance, while the diagonal must be exactly 1.
      EXPECT_NEAR(answer["values"][r * 3 + c].get<double>(), kSpill[r][c], 1e-3) << r << "," << c;
    }
    EXPECT_EQ(answer["values"][r * 3 + r], 1.0);
  }
  ASSERT_EQ(answer["diagnostics"].size(), 3u);
  const auto& first = answer["diagnostics"][0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("channel", "positive_count", "negative_count", "positive_median", "negative_median",
                                "stain_index", "spillover_values"));
  // The request gives no percents, so these counts come from the defaults: 150 of the 1000 events
  // are positive and 151 negative. They can be exact because the control's noise is deterministic.
  EXPECT_EQ(first["positive_count"], 150);
  EXPECT_EQ(first["negative_count"], 151);
  EXPECT_GT(first["stain_index"].get<double>(), 100);
  // Each entry pairs a detector's name with its coefficient, in the order of the detector list.
  EXPECT_EQ(first["spillover_values"][0], OrderedJson::array({"FITC-A", 1.0}));
  // The diagnostics keep the spelling of the request, although pe-a was matched to the detector
  // PE-A.
  EXPECT_EQ(answer["diagnostics"][1]["channel"], "pe-a");

  // Integer and fractional percents are the same number; the array form of a control is accepted.
  Json args = compensate_args({{"FITC-A", fitc}}, kDetectors);
  args["positivePercent"] = 15;
  // Parsed from text so that it is stored as a floating-point number; the request further down
  // swaps the integer and the fractional form.
  args["negativePercent"] = parse("15.0");
  const auto with_percents = answer_of("auto_compensate", args);
  args = parse(R"({"detectorChannels": ["FITC-A", "PE-A", "APC-A"], "positivePercent": 15.0, "negativePercent": 15})");
  // A control may be a plain array of channel and path, in that order, instead of an object.
  args["controls"] = Json::array({Json::array({"FITC-A", fitc.string()})});
  EXPECT_EQ(answer_of("auto_compensate", args), with_percents);
  // Rows of detectors that no control covers stay identity rows.
  const std::vector<double> values = with_percents["values"].get<std::vector<double>>();
  // The first three values are the FITC-A row. Skipping them leaves the rows of PE-A and APC-A,
  // which must be exactly those of the identity.
  EXPECT_THAT(std::vector<double>(values.begin() + 3, values.end()), ElementsAre(0, 1, 0, 0, 0, 1));
}

TEST(AutoCompensate, WithAnUnstainedControlThePercentsPlayNoPart) {
  morvantix::testing::TempDir dir;
  const auto fitc = stain_control(dir, "fitc.fcs", 0, {0, 1, 2});
  std::vector<double> events;
  // The unstained events read 60 in every detector, so the limits derived from them can be worked
  // out by hand below.
  for (int i = 0; i < 200; ++i) events.insert(events.end(), {1000.0 + i, 60, 60, 60});
  const auto unstained =
      morvantix::testing::FcsWriter({"FSC-A", "FITC-A", "PE-A", "APC-A"}, events).write(dir, "u.fcs");
  Json args = compensate_args({{"FITC-A", fitc}}, kDetectors);
  args["unstainedPath"] = unstained.string();
  const auto plain = answer_of("auto_compensate", args);
  args["positivePercent"] = 40;
  // 120 is no possible percentage, yet the request succeeds with the same answer as before, which
  // shows that the percents are not used.
  args["negativePercent"] = 120;
  EXPECT_EQ(answer_of("auto_compensate", args), plain);
  // Positive: above 60 + 0.3 (max - 60), the bright half; negative: at most 1.5 * 60.
  EXPECT_NEAR(plain["values"][1].get<double>(), kSpill[0][1], 1e-3);
  EXPECT_NEAR(plain["values"][2].get<double>(), kSpill[0][2], 1e-3);
  // The largest FITC-A value is about 30010, so the limit is near 60 + 0.3 * 29950 = 9045. The 500
  // bright events lie above 20000 and the dim ones below 121.
  EXPECT_EQ(plain["diagnostics"][0]["positive_count"], 500);
  // At most 90 after adding the background of 20 means a brightness up to 70, which the even
  // events reach at about i = 400. That makes about 200 events.
  EXPECT_GT(plain["diagnostics"][0]["negative_count"].get<int>(), 100);
}

TEST(AutoCompensate, Refusals) {
  morvantix::testing::TempDir dir;
  const auto fitc = stain_control(dir, "fitc.fcs", 0, {0, 1, 2});
  const auto absent = dir.file("absent.fcs").string();
  EXPECT_EQ(failure_of("auto_compensate", compensate_args({}, {})), "No single-stain controls provided");
  EXPECT_EQ(failure_of("auto_compensate", compensate_args({{"FITC-A", fitc}}, {})), "No detector channels specified");
  // The first control is good, but one absent file fails the whole request, with the same message
  // as the command that reads a file's own matrix.
  EXPECT_EQ(failure_of("auto_compensate", compensate_args({{"FITC-A", fitc}, {"PE-A", absent}}, kDetectors)),
            failure_of("get_spillover_matrix", {{"path", absent}}));
  Json args = compensate_args({{"FITC-A", fitc}}, kDetectors);
  args["unstainedPath"] = absent;
  EXPECT_THAT(failure_of("auto_compensate", args), HasSubstr("Failed to open FCS file: "));
  // The file opens without trouble; the refusal comes from comparing the control's channel with
  // the detector list.
  EXPECT_EQ(failure_of("auto_compensate", compensate_args({{"BV421-A", fitc}}, kDetectors)),
            "Auto-compensation failed: Compensation error: Control channel 'BV421-A' not found in detector list");
  // A detector that a control file lacks is named with the file.
  const auto two = stain_control(dir, "two.fcs", 1, {0, 1});
  EXPECT_EQ(
      failure_of("auto_compensate", compensate_args({{"FITC-A", fitc}, {"PE-A", two}}, kDetectors)),
      "Auto-compensation failed: Compensation error: Channel 'APC-A' not found in FCS file '" + two.string() + "'");
  // In the array form the length is checked, so an entry with a channel but no path is refused as
  // an argument.
  EXPECT_EQ(failure_of("auto_compensate", parse(R"({"controls": [["FITC-A"]], "detectorChannels": ["FITC-A"]})")),
            "invalid args `controls` for command `auto_compensate`: invalid length 1, expected struct "
            "SingleStainControl with 2 elements");
}

}  // namespace
}  // namespace morvantix::app
