/*
 * Runs the FCS commands by name, with JSON arguments, and compares their answers or exact error
 * texts, next to direct calls of the dataset cache, the file helpers and the spillover lookup.
 * Apart from the shared sample files, inputs are written into a temporary directory, so each case
 * controls its keywords, HEADER offsets and event values. The dataset cache is reached through
 * free functions and keyed by path text, so entries outlive a single call and a file name used
 * twice may be answered from memory. The cache tests therefore delete or replace files on disk to
 * tell a hit from a fresh read.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/file_io.hpp"
#include "app/data/matrix_result.hpp"
#include "app/tests/command_runner.hpp"
#include "core/fcs/data.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using ::testing::ElementsAre;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::keys;
using testing::shared_fcs;
using testing::write_fcs;

// Builds the argument object for commands that need just a path. The path travels as a counted
// string, so a NUL inside it reaches the command instead of ending the text here.
Json path_arg(const std::filesystem::path& path) { return Json{{"path", path.string()}}; }

// ---- open_fcs_file on the shared real files ----

TEST(OpenFcsFile, AnswersWhatEverySharedFileHolds) {
  for (const char* name : {"miltenyi_fcs20.fcs", "miltenyi_fcs30.fcs", "miltenyi_fcs31.fcs", "fortessa_fcs30.fcs",
                           "facscalibur_hts.fcs", "cyflow_cube_8.fcs", "test_comp_example.fcs", "100715.fcs",
                           "variable_int_example.fcs", "data_start_offset_discrepancy.fcs"}) {
    // A failing ASSERT leaves the whole test, so the files after it go unchecked; the trace tells
    // which file was being compared.
    SCOPED_TRACE(name);
    const std::string path = shared_fcs(name);
    // The expected values come from calling the parser directly. This shows that the command
    // passes on what was parsed, not that the parse is right; literal values are pinned in
    // KnownFactsOfTheSharedFiles.
    auto file = fcs::read_file(path);
    ASSERT_TRUE(file) << file.error().display();
    const OrderedJson info = answer_of("open_fcs_file", path_arg(path));
    // ElementsAre compares names and order, so adding, dropping or moving a field of the record
    // fails here.
    EXPECT_THAT(keys(info),
                ElementsAre("path", "version", "total_events", "parameter_count", "sample_name", "date", "cytometer",
                            "parameters", "has_compensation", "compensation_channels", "spillover", "warnings"));
    EXPECT_EQ(info["path"], path);
    EXPECT_EQ(info["total_events"], file->text.total_events);
    // Both sizes must agree before the loop, which uses one index for the parsed parameters and
    // the JSON array.
    ASSERT_EQ(info["parameter_count"], file->text.parameters.size());
    ASSERT_EQ(info["parameters"].size(), file->text.parameters.size());
    for (std::size_t i = 0; i < file->text.parameters.size(); ++i) {
      const auto& p = file->text.parameters[i];
      const OrderedJson& q = info["parameters"][i];
      EXPECT_THAT(keys(q), ElementsAre("index", "short_name", "long_name", "range", "bit_width", "derived"));
      EXPECT_EQ(q["index"], i);
      EXPECT_EQ(q["short_name"], p.name);
      // A parameter without a label must appear as null, which is what a default-constructed
      // OrderedJson holds, and not as an empty string or a missing key.
      EXPECT_EQ(q["long_name"], p.label ? OrderedJson(*p.label) : OrderedJson());
      EXPECT_EQ(q["range"], p.range);
      EXPECT_EQ(q["bit_width"], p.bit_width);
      EXPECT_EQ(q["derived"], false);
    }
    // The flag says only that a matrix was read. A matrix that cannot be inverted still counts,
    // and is told apart by is_valid.
    EXPECT_EQ(info["has_compensation"], file->text.spillover.has_value());
    if (file->text.spillover) {
      EXPECT_EQ(info["compensation_channels"], file->text.spillover->channels);
      // The size is the channel count, while the values are one flat list: 2 channels go with 4
      // values, 14 with 196.
      EXPECT_EQ(info["spillover"]["size"], file->text.spillover->channels.size());
      EXPECT_EQ(info["spillover"]["values"].size(), file->text.spillover->values.size());
    } else {
      EXPECT_TRUE(info["compensation_channels"].is_null());
      EXPECT_TRUE(info["spillover"].is_null());
    }
    EXPECT_EQ(info["warnings"].size(), file->text.spillover_issues.size());
    const std::string* fil = file->text.keyword("$FIL");
    const std::string* src = file->text.keyword("$SRC");
    // $FIL wins over $SRC, and null stands for neither. The test is on the keyword's presence, not
    // on its text being non-empty.
    EXPECT_EQ(info["sample_name"], fil ? OrderedJson(*fil) : src ? OrderedJson(*src) : OrderedJson());
    // The two commands must give the same record for a path, field order included in what is sent
    // but not separately checked here.
    EXPECT_EQ(answer_of("get_fcs_info", path_arg(path)), info);
  }
}

TEST(OpenFcsFile, KnownFactsOfTheSharedFiles) {
  const OrderedJson v31 = answer_of("open_fcs_file", path_arg(shared_fcs("miltenyi_fcs31.fcs")));
  EXPECT_EQ(v31["version"], "Fcs3_1");
  EXPECT_EQ(v31["parameter_count"], 19);
  // Its $SPILLOVER names six channels but carries no coefficients.
  EXPECT_EQ(v31["has_compensation"], false);
  // By the count rule of one entry for n, n names and n * n coefficients, six channels would need
  // 1 + 6 + 36 = 43 entries.
  EXPECT_EQ(v31["warnings"][0]["problem"]["kind"], "wrong_entry_count");
  const OrderedJson comp = answer_of("open_fcs_file", path_arg(shared_fcs("test_comp_example.fcs")));
  EXPECT_EQ(comp["has_compensation"], true);
  EXPECT_EQ(comp["spillover"]["size"], 14);
  EXPECT_EQ(comp["spillover"]["is_valid"], true);
  const OrderedJson v20 = answer_of("open_fcs_file", path_arg(shared_fcs("miltenyi_fcs20.fcs")));
  EXPECT_EQ(v20["version"], "Fcs2_0");
  EXPECT_EQ(v20["total_events"], 10000);
  const OrderedJson aria = answer_of("open_fcs_file", path_arg(shared_fcs("100715.fcs")));
  EXPECT_EQ(aria["total_events"], 65016);
  EXPECT_EQ(aria["parameter_count"], 16);
  EXPECT_EQ(answer_of("open_fcs_file", path_arg(shared_fcs("fortessa_fcs30.fcs")))["version"], "Fcs3_0");
  EXPECT_EQ(answer_of("open_fcs_file", path_arg(shared_fcs("variable_int_example.fcs")))["total_events"], 2);
}

TEST(OpenFcsFile, RefusesFilesThatCannotBeOpened) {
  // The message is built in layers: what the command was doing, the kind of error, then the
  // detail. The length is checked first, so a 10-byte file is reported by its size and not by its
  // content.
  EXPECT_EQ(failure_of("open_fcs_file", path_arg(shared_fcs("corrupted.fcs"))),
            "Failed to open FCS file: FCS parsing error: File is 10 bytes, shorter than the 58-byte FCS HEADER: not an "
            "FCS file, or truncated");
  EXPECT_EQ(failure_of("open_fcs_file", path_arg("/no/such/file.fcs")),
            "Failed to open FCS file: I/O error: No such file or directory (os error 2)");
  // Commands that need an open file share the wording of the failure, whichever of them asked for
  // it.
  EXPECT_EQ(failure_of("get_fcs_keywords", path_arg("/no/such/file.fcs")),
            "Failed to open FCS file: I/O error: No such file or directory (os error 2)");
  EXPECT_EQ(failure_of("suggest_transforms", path_arg("/no/such/file.fcs")),
            "Failed to open FCS file: I/O error: No such file or directory (os error 2)");
  // The system would read the name only up to the NUL and open the shared file instead.
  EXPECT_EQ(failure_of("open_fcs_file", path_arg(shared_fcs("miltenyi_fcs20.fcs") + std::string("\0.txt", 5))),
            "Failed to open FCS file: I/O error: the path contains a NUL character, which no file name can hold");
  // Argument errors are worded differently from file errors: they name the key and the command,
  // and do not carry the "Failed to open" prefix.
  EXPECT_EQ(failure_of("open_fcs_file", Json::object()),
            "invalid args `path` for command `open_fcs_file`: command open_fcs_file missing required key path");
  // A number is refused rather than turned into the text "5".
  EXPECT_THAT(failure_of("open_fcs_file", Json{{"path", 5}}),
              HasSubstr("invalid type: integer `5`, expected a string"));
}

TEST(FileIo, PathsHoldingANulAreRefused) {
  morvantix::testing::TempDir dir;
  const std::string existing = dir.write("a.csv", "x").string();
  // The explicit length 5 keeps the leading NUL and the four characters after it; built from the
  // bare literal, the suffix would be empty and the path would stay valid.
  const std::string cut = existing + std::string("\0.tsv", 5);
  const FileLimit limit{16, "a test file"};
  EXPECT_EQ(read_regular_file(cut, limit).error().text, kNulInPathText);
  EXPECT_EQ(write_whole_file(cut, "y").error(), kNulInPathText);
  // Reading back comes after the refused write on purpose: had the write stopped at the NUL, a.csv
  // would now hold "y".
  EXPECT_EQ(*read_regular_file(existing, limit), "x") << "the file the name stops at is untouched";
}

// ---- the dataset cache ----

TEST(DatasetCache, OpensAPathOnceAndSharesTheFile) {
  morvantix::testing::TempDir dir;
  const std::string path = write_fcs(dir, "a.fcs", {"A"}, {1, 2, 3});
  auto first = dataset_cache::get_or_open(path);
  ASSERT_TRUE(first);
  std::filesystem::remove(path);  // a file gone from disk is still served from memory
  auto second = dataset_cache::get_or_open(path);
  ASSERT_TRUE(second);
  // Comparing addresses proves that both requests share one object; equal contents would also pass
  // for a file parsed twice.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_TRUE(answer_of("evict_fcs_file", path_arg(path)).is_null());
  // With the file already deleted, only a cached entry could have answered, so this failure proves
  // that the eviction took effect.
  EXPECT_THAT(failure_of("open_fcs_file", path_arg(path)), HasSubstr("No such file or directory"));
  EXPECT_EQ((*first)->events.at(2, 0), 3.0) << "an evicted file stays valid for its holders";
  // Evicting a path that was never opened is not an error and gives the same null answer, so
  // callers need not check first.
  EXPECT_TRUE(answer_of("evict_fcs_file", path_arg("/never/opened.fcs")).is_null());
}

// A file written again at the same path, in place or renamed over the old one (same size, same
// last-write time), is read again, and the compensated matrices of the old one go with it.
TEST(DatasetCache, AFileReplacedAtItsPathIsReadAgain) {
  morvantix::testing::TempDir dir;
  const std::string path = write_fcs(dir, "r.fcs", {"A"}, {1, 2, 3});
  auto first = dataset_cache::get_or_open(path);
  ASSERT_TRUE(first);
  // The key starts with the dataset's path followed by a bar, which ties the matrix to that file.
  // An empty matrix is enough, since the check below looks only at whether the entry is still
  // there.
  ASSERT_TRUE(compensated_cache::insert(path + "|matrix", std::make_shared<const fcs::EventMatrix>()));

  // Rewritten in place with other values and another length.
  write_fcs(dir, "r.fcs", {"A"}, {7, 8, 9, 10});
  auto second = dataset_cache::get_or_open(path);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)->events.rows(), 4u);
  EXPECT_EQ((*second)->events.at(0, 0), 7.0);
  EXPECT_EQ((*first)->events.at(0, 0), 1.0) << "the old file stays valid for its holders";
  // The lookup has two layers: the outer result says whether the lookup itself worked, the inner
  // pointer is null on a miss. Testing only the outer one would not notice a matrix that stayed
  // behind.
  auto matrix = compensated_cache::lookup(path + "|matrix");
  ASSERT_TRUE(matrix);
  EXPECT_FALSE(*matrix) << "the old file's compensated matrix was dropped";
  EXPECT_EQ(dataset_cache::get_or_open(path)->get(), second->get()) << "an unchanged file is a hit";

  // Renamed over it: the same size and last-write time, another file.
  const std::string other = write_fcs(dir, "other.fcs", {"A"}, {5, 5, 5, 5});
  // The time is copied before the rename, which keeps it, so neither time nor size can give the
  // replacement away and the cache has to notice that it is a different file.
  std::filesystem::last_write_time(other, std::filesystem::last_write_time(path));
  // Guards the premise: if the sizes differed, the reload below could succeed for that reason
  // alone and prove nothing about the rename.
  ASSERT_EQ(std::filesystem::file_size(other), std::filesystem::file_size(path));
  std::filesystem::rename(other, path);
  auto third = dataset_cache::get_or_open(path);
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)->events.at(0, 0), 5.0);
  EXPECT_TRUE(answer_of("evict_fcs_file", path_arg(path)).is_null());
}

// Storing a derived file under a cached path keeps the other entries, even with the cache full.
TEST(DatasetCache, StoringUnderACachedPathPushesNothingOut) {
  morvantix::testing::TempDir dir;
  std::vector<std::string> paths;
  // Twenty files fill the cache exactly, so one entry too many would push out the oldest.
  for (int i = 0; i < 20; ++i) paths.push_back(write_fcs(dir, "s" + std::to_string(i) + ".fcs", {"A"}, {double(i)}));
  for (const auto& p : paths) ASSERT_TRUE(dataset_cache::get_or_open(p));
  auto last = dataset_cache::get_or_open(paths[19]);
  // The key is already present, so this has to replace an entry. Making room first, as for a new
  // key, would drop paths[0].
  ASSERT_TRUE(dataset_cache::insert(paths[19], *last));
  // Without the files, a path can be answered only from memory; otherwise a dropped entry would be
  // quietly read again and the loop would pass.
  for (const auto& p : paths) std::filesystem::remove(p);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(dataset_cache::get_or_open(paths[i])) << i;
}

TEST(DatasetCache, KeysArePathTextsExactlyAsSent) {
  morvantix::testing::TempDir dir;
  const std::string path = write_fcs(dir, "b.fcs", {"A"}, {1});
  // The doubled slash names the same file but is a different text, so it gets an entry of its own.
  // Paths are not normalized, and evicting one spelling cannot be relied on to evict the other.
  const std::string other = dir.path().string() + "//b.fcs";
  auto a = dataset_cache::get_or_open(path);
  auto b = dataset_cache::get_or_open(other);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->get(), b->get());
}

TEST(DatasetCache, HoldsTwentyFilesAndForgetsTheFirstInserted) {
  morvantix::testing::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 21; ++i) paths.push_back(write_fcs(dir, "f" + std::to_string(i) + ".fcs", {"A"}, {double(i)}));
  // These twenty new paths also push out whatever earlier tests left behind, so the order of
  // insertion is known from here on.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(dataset_cache::get_or_open(paths[i]));
  ASSERT_TRUE(dataset_cache::get_or_open(paths[0]));  // a hit does not refresh the order
  ASSERT_TRUE(dataset_cache::get_or_open(paths[20]));
  for (const auto& p : paths) std::filesystem::remove(p);
  EXPECT_FALSE(dataset_cache::get_or_open(paths[0])) << "the oldest entry was pushed out";
  // Runs after the failed request for paths[0], so it also shows that a failed open takes no place
  // from an entry that is held.
  for (int i = 1; i <= 20; ++i) EXPECT_TRUE(dataset_cache::get_or_open(paths[i])) << i;
}

TEST(DatasetCache, AFailedOpenLeavesNoTraceAndTheNextRequestTriesAgain) {
  morvantix::testing::TempDir dir;
  // 57 bytes is one short of the 58-byte HEADER, the longest file that this check must refuse.
  const std::string path = dir.write("late.fcs", std::string(57, ' ')).string();
  EXPECT_EQ(failure_of("open_fcs_file", path_arg(path)),
            "Failed to open FCS file: FCS parsing error: File is 57 bytes, shorter than the 58-byte FCS HEADER: not an "
            "FCS file, or truncated");
  // Writes a proper file at the very same path. If the failure had been remembered for that path,
  // the next request would repeat it.
  morvantix::testing::FcsWriter({"A"}, {4}).write(dir, "late.fcs");
  EXPECT_EQ(answer_of("open_fcs_file", path_arg(path))["total_events"], 1);
}

TEST(DatasetCache, SegmentBoundsAreCheckedAgainstTheFileSize) {
  morvantix::testing::TempDir dir;
  using morvantix::testing::FcsWriter;
  using morvantix::testing::HeaderField;
  // Two parameters and four values make two events, the count expected below. The variants are
  // copies, so changing one leaves the base as it is.
  const FcsWriter base({"A", "B"}, {1, 2, 3, 4});
  const FcsWriter text_inverted =
      FcsWriter(base).header_field(HeaderField::TextBegin, "100").header_field(HeaderField::TextEnd, "99");
  // Segment ends are inclusive, so the last valid offset is size - 1 and a TEXT end equal to the
  // size is already one byte too far.
  const FcsWriter text_at_size = FcsWriter(base).header_field(HeaderField::TextEnd, std::to_string(base.layout().size));
  const FcsWriter data_past = FcsWriter(base).keyword("$ENDDATA", "99999999");
  // Without $BEGINDATA/$ENDDATA the HEADER's offsets count; an end equal to the size is taken as
  // one past the last byte.
  FcsWriter header_only = FcsWriter(base).remove_keyword("$BEGINDATA").remove_keyword("$ENDDATA");
  // The layout is taken after removing the keywords, because a shorter TEXT segment moves the data
  // and changes the file size.
  const auto plain = header_only.layout();
  // DATA is treated more leniently than TEXT: the same end offset, equal to the file size, is
  // accepted here and refused there.
  const FcsWriter data_end_at_size =
      FcsWriter(header_only).header_field(HeaderField::DataEnd, std::to_string(plain.size));
  // This one keeps $BEGINDATA and $ENDDATA, so zeros in the HEADER do no harm: the keywords tell
  // where the data lies.
  const FcsWriter header_zero =
      FcsWriter(base).header_field(HeaderField::DataBegin, "0").header_field(HeaderField::DataEnd, "0");

  EXPECT_EQ(
      failure_of("open_fcs_file", path_arg(text_inverted.write(dir, "1.fcs"))),
      "Failed to open FCS file: FCS parsing error: HEADER gives the TEXT segment as bytes 100-99: not a valid FCS "
      "file");
  const auto l = text_at_size.layout();
  EXPECT_EQ(failure_of("open_fcs_file", path_arg(text_at_size.write(dir, "2.fcs"))),
            fmt::format("Failed to open FCS file: FCS parsing error: TEXT segment (bytes {}-{}) runs past the end of "
                        "the file ({} bytes): the file is truncated, or its HEADER is corrupt",
                        l.text_begin, l.size, l.size));
  const auto d = data_past.layout();
  EXPECT_EQ(
      failure_of("open_fcs_file", path_arg(data_past.write(dir, "3.fcs"))),
      fmt::format("Failed to open FCS file: FCS parsing error: DATA segment (bytes {}-99999999) runs past the end "
                  "of the file ({} bytes): the file is truncated, or $ENDDATA is wrong",
                  d.data_begin, d.size));
  // The address comparison only picks separate file names, which gives the two variants separate
  // cache keys.
  for (const FcsWriter* opens : {&data_end_at_size, &header_zero}) {
    const OrderedJson info = answer_of("open_fcs_file",
                                       path_arg(opens->write(dir, opens == &header_zero ? "4.fcs" : "5.fcs")));
    EXPECT_EQ(info["total_events"], 2);
  }
}

// ---- the information record ----

TEST(FcsInfo, SampleNameFallsBackFromFilToSrc) {
  morvantix::testing::TempDir dir;
  // The expected value is JSON rather than a string, so that null can be told from an empty name.
  struct Case {
    std::vector<std::pair<std::string, std::string>> keywords;
    OrderedJson expected;
  };
  // The third case is the subtle one: a $FIL that is present but empty gives "" and does not fall
  // back to $SRC.
  const Case cases[] = {
      {{{"$SRC", "source"}}, "source"},
      {{}, nullptr},
      {{{"$FIL", ""}, {"$SRC", "source"}}, ""},
      {{{"$FIL", "file"}, {"$SRC", "source"}}, "file"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string path = write_fcs(dir, "s" + std::to_string(i++) + ".fcs", {"A"}, {1}, c.keywords);
    EXPECT_EQ(answer_of("open_fcs_file", path_arg(path))["sample_name"], c.expected) << i;
  }
}

TEST(FcsInfo, UnreadableSpilloverKeywordsBecomeWarnings) {
  morvantix::testing::TempDir dir;
  // $SPILLOVER names FL9, which the file lacks, while $SPILL is readable. The first is reported,
  // the second is used, so a warning does not mean that compensation is missing.
  const std::string replaced = write_fcs(dir, "replaced.fcs", {"FL1", "FL2"}, {1, 2},
                                         {{"$SPILLOVER", "2,FL1,FL9,1,0,0,1"}, {"$SPILL", "2,FL1,FL2,1,0.1,0,1"}});
  const OrderedJson info = answer_of("open_fcs_file", path_arg(replaced));
  EXPECT_EQ(info["has_compensation"], true);
  ASSERT_EQ(info["warnings"].size(), 1u);
  const OrderedJson& w = info["warnings"][0];
  EXPECT_THAT(keys(w), ElementsAre("kind", "keyword", "problem", "used_instead", "message"));
  EXPECT_EQ(w["kind"], "spillover_unreadable");
  EXPECT_EQ(w["keyword"], "$SPILLOVER");
  EXPECT_EQ(w["problem"], (OrderedJson{{"kind", "unknown_channel"}, {"channel", "FL9"}}));
  EXPECT_EQ(w["used_instead"], "$SPILL");
  EXPECT_EQ(w["message"],
            "Spillover matrix in this file ($SPILLOVER) could not be read: channel \"FL9\" is not a parameter of this "
            "file; using $SPILL instead");
  EXPECT_EQ(
      info["spillover"],
      (OrderedJson{{"channels", {"FL1", "FL2"}}, {"values", {1.0, 0.1, 0.0, 1.0}}, {"size", 2}, {"is_valid", true}}));

  // Two channels need 1 + 2 + 4 = 7 entries and the text holds 6. With no other keyword to turn
  // to, no matrix is used and used_instead is null.
  const std::string counted = write_fcs(dir, "counted.fcs", {"FL1", "FL2"}, {1, 2},
                                        {{"$SPILLOVER", "2,FL1,FL2,1,0,0"}});
  const OrderedJson c = answer_of("open_fcs_file", path_arg(counted));
  EXPECT_EQ(c["has_compensation"], false);
  EXPECT_EQ(c["warnings"][0]["problem"],
            (OrderedJson{{"kind", "wrong_entry_count"}, {"n", 2}, {"expected", 7}, {"actual", 6}}));
  EXPECT_TRUE(c["warnings"][0]["used_instead"].is_null());
  EXPECT_EQ(c["warnings"][0]["message"],
            "Spillover matrix in this file ($SPILLOVER) could not be read: it declares 2 channels, which needs 7 "
            "entries, but has 6; compensation not applied");

  // $COMP alone yields a warning of another shape, with just a kind and a message, so readers must
  // look at kind before using the other fields.
  const std::string legacy = write_fcs(dir, "legacy.fcs", {"FL1"}, {1}, {{"$COMP", "1"}});
  const OrderedJson l = answer_of("open_fcs_file", path_arg(legacy));
  EXPECT_EQ(
      l["warnings"],
      OrderedJson::parse(
          R"([{"kind": "legacy_comp_unsupported", "message": "This file stores its compensation only in the legacy $COMP keyword, which is not supported; compensation not applied"}])"));
}

TEST(FcsInfo, ASingularSpilloverMatrixIsShownButNotValid) {
  morvantix::testing::TempDir dir;
  // The determinant is 1 * 1 - 1 * 1 = 0, so the matrix has no inverse. It is still shown in full,
  // with no change to has_compensation.
  const std::string path = write_fcs(dir, "singular.fcs", {"FL1", "FL2"}, {1, 2},
                                     {{"$SPILLOVER", "2,FL1,FL2,1,1,1,1"}});
  const OrderedJson info = answer_of("open_fcs_file", path_arg(path));
  EXPECT_EQ(info["has_compensation"], true);
  EXPECT_EQ(info["compensation_channels"], (OrderedJson{"FL1", "FL2"}));
  EXPECT_EQ(info["spillover"]["is_valid"], false);
  EXPECT_TRUE(answer_of("open_fcs_file", path_arg(write_fcs(dir, "none.fcs", {"A"}, {1})))["warnings"].empty());
}

TEST(SpilloverMatrix, TheFilesOwnMatrixWithItsValidity) {
  morvantix::testing::TempDir dir;
  // The outer result tells whether the file opened, the inner optional whether it has a matrix. A
  // file without one is a success holding nothing.
  auto none = get_spillover_matrix(write_fcs(dir, "plain.fcs", {"A"}, {1}));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto two = get_spillover_matrix(
      write_fcs(dir, "two.fcs", {"FL1", "FL2"}, {1, 2}, {{"$SPILLOVER", "2,FL1,FL2,1,0.2,0.1,1"}}));
  ASSERT_TRUE(two && *two);
  EXPECT_EQ(to_json(**two),
            OrderedJson::parse(
                R"({"channels": ["FL1", "FL2"], "values": [1.0, 0.2, 0.1, 1.0], "size": 2, "is_valid": true})"));
  // Singular without equal rows: the second is half of the first, and 2 * 2 - 4 * 1 = 0. It also
  // comes through $SPILL, not $SPILLOVER.
  auto singular = get_spillover_matrix(
      write_fcs(dir, "singular.fcs", {"FL1", "FL2"}, {1, 2}, {{"$SPILL", "2,FL1,FL2,2,4,1,2"}}));
  ASSERT_TRUE(singular && *singular);
  EXPECT_FALSE((*singular)->is_valid);
  EXPECT_THAT(get_spillover_matrix("/no/such.fcs").error(), HasSubstr("Failed to open FCS file: I/O error"));
}

// ---- keywords ----

TEST(FcsKeywords, SortedByKeywordBytes) {
  morvantix::testing::TempDir dir;
  std::vector<std::string> names;
  // Ten parameters are needed for a two-digit index: compared by bytes, $P10N comes before $P2N
  // because "1" is below "2", unlike in numeric order.
  for (int i = 1; i <= 10; ++i) names.push_back("P" + std::to_string(i));
  // $CYT is handed over before $BTIM, so finding them the other way round in the answer takes
  // sorting.
  const std::string path = write_fcs(dir, "k.fcs", names, std::vector<double>(10, 1.0),
                                     {{"$CYT", "cytometer"}, {"$BTIM", "10:00"}});
  const OrderedJson pairs = answer_of("get_fcs_keywords", path_arg(path));
  std::vector<std::string> order;
  for (const auto& pair : pairs) {
    ASSERT_EQ(pair.size(), 2u);
    order.push_back(pair[0]);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // A key that is not found gives order.size(), one past the last pair.
  auto position = [&](const std::string& key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
  EXPECT_LT(position("$BTIM"), position("$CYT"));
  EXPECT_LT(position("$P10N"), position("$P2N"));
  EXPECT_EQ(pairs[position("$CYT")][1], "cytometer");
}

// ---- transform suggestions ----

TEST(SuggestTransforms, RulesByNameAndSample) {
  morvantix::testing::TempDir dir;
  // Ten thousand events per column.
  auto column = [](auto value) {
    std::vector<double> v(10000);
    for (int i = 0; i < 10000; ++i) v[i] = value(i);
    return v;
  };
  // Each column isolates one rule. The first two have 1 % negatives, yet their names make them
  // linear. Then 11 negatives in 10,000 are 0.11 %, over the limit, and 10 are exactly 0.1 %, not
  // over it. "wide" reaches a range that asks for log; "narrow" has larger values, but 180000 /
  // 200 is only 900 and it stays linear. The last two hold an infinity and nothing but NaN.
  const std::vector<std::pair<std::string, std::vector<double>>> columns = {
      {"fsc-a", column([](int i) { return i % 100 == 0 ? -5.0 : 1e5; })},
      {"Ltime", column([](int i) { return i % 100 == 0 ? -5.0 : 1e5; })},
      {"neg11", column([](int i) { return i < 11 ? -1.0 : 10.0; })},
      {"neg10", column([](int i) { return i < 10 ? -1.0 : 10.0; })},
      {"wide", column([](int i) { return i == 9999 ? 5000.0 : 0.5 + i * 0.5; })},
      {"narrow", column([](int i) { return i < 9000 ? 200.0 : (i < 9999 ? 180000.0 : 150000.0); })},
      {"inf", column([](int i) { return i == 0 ? std::numeric_limits<double>::infinity() : 5.0; })},
      {"nan", column([](int) { return std::numeric_limits<double>::quiet_NaN(); })},
  };
  std::vector<std::string> names;
  for (const auto& c : columns) names.push_back(c.first);
  std::vector<double> events;
  // Values are stored event by event, so the inner loop runs over the columns; swapping the loops
  // would mix the columns up.
  for (int i = 0; i < 10000; ++i) {
    for (const auto& c : columns) events.push_back(c.second[i]);
  }
  const std::string path = write_fcs(dir, "t.fcs", names, events);
  const OrderedJson s = answer_of("suggest_transforms", path_arg(path));
  ASSERT_EQ(s.size(), columns.size());
  EXPECT_THAT(keys(s[0]),
              ElementsAre("param_index", "param_name", "suggested_transform", "has_negatives", "dynamic_range"));
  auto transform = [&](int i) { return s[i]["suggested_transform"].get<std::string>(); };
  EXPECT_EQ(transform(0), "linear");
  EXPECT_EQ(s[0]["has_negatives"], true) << "computed for scatter channels too";
  EXPECT_EQ(transform(1), "linear");
  EXPECT_EQ(transform(2), "logicle");
  EXPECT_EQ(s[3]["has_negatives"], false) << "exactly 0.1 % is not more than 0.1 %";
  EXPECT_EQ(transform(3), "linear");
  EXPECT_EQ(transform(4), "log");
  // Not simply the largest value over the smallest, which would be 5000 / 0.5 = 10000.
  EXPECT_EQ(s[4]["dynamic_range"], 5000.0);
  EXPECT_EQ(transform(5), "linear");
  EXPECT_EQ(transform(6), "log");
  // JSON has no infinity, so an infinite range arrives as null and readers of this field must
  // allow for it.
  EXPECT_TRUE(s[6]["dynamic_range"].is_null());
  EXPECT_EQ(transform(7), "linear");
  // NaN compares false with everything, so the column counts no negatives. Its range of -1 differs
  // from the 1.0 given for a file without events.
  EXPECT_EQ(s[7]["dynamic_range"], -1.0);
  EXPECT_EQ(s[7]["param_index"], 7);
  EXPECT_EQ(s[7]["param_name"], "nan");

  const OrderedJson empty = answer_of("suggest_transforms", path_arg(write_fcs(dir, "e.fcs", {"A"}, {})));
  EXPECT_EQ(
      empty,
      OrderedJson::parse(
          R"([{"param_index": 0, "param_name": "A", "suggested_transform": "linear", "has_negatives": false, "dynamic_range": 1.0}])"));
}

// A marker with no stored negatives whose compensated values are half below zero: the suggestion
// follows the values the plot shows, the stored values without a matrix.
TEST(SuggestTransforms, CompensatedValuesWhenAMatrixIsSent) {
  morvantix::testing::TempDir dir;
  std::vector<double> events;
  // Values alternate between A and B: A is always 1000, B is 5000 in even events and 30 in odd
  // ones. Stored B thus spans 5000 / 30, about 167, and has no negatives.
  for (int i = 0; i < 1000; ++i) events.insert(events.end(), {1000.0, i % 2 ? 30.0 : 5000.0});
  const std::string path = write_fcs(dir, "spill.fcs", {"A", "B"}, events);
  // A spills a tenth of itself into B: compensated B is B - 100, so -70 for half of the events.
  Json args = path_arg(path);
  // The matrix is sent as two flat lists, names and row-by-row values; a row is the channel that
  // spills, a column the one that receives.
  args["spilloverChannels"] = {"A", "B"};
  args["spilloverValues"] = {1.0, 0.1, 0.0, 1.0};
  const OrderedJson compensated = answer_of("suggest_transforms", args);
  EXPECT_EQ(compensated[1]["has_negatives"], true);
  EXPECT_EQ(compensated[1]["suggested_transform"], "logicle");
  // Asked after the compensated request on the same path, so it also shows that compensating does
  // not alter the stored values.
  const OrderedJson stored = answer_of("suggest_transforms", path_arg(path));
  EXPECT_EQ(stored[1]["has_negatives"], false);
  EXPECT_EQ(stored[1]["suggested_transform"], "linear");

  // Two channels need 2 * 2 = 4 values; a short list is refused, not padded.
  args["spilloverValues"] = {1.0, 0.1, 0.0};
  EXPECT_EQ(failure_of("suggest_transforms", args), "Invalid spillover matrix: expected 4 values for 2 channels");
  args["spilloverChannels"] = {"A", "Z"};
  // The full four values are restored so that the count check passes and the unknown channel is
  // what fails.
  args["spilloverValues"] = {1.0, 0.1, 0.0, 1.0};
  EXPECT_EQ(failure_of("suggest_transforms", args), "Channel 'Z' not found in FCS file");
}

TEST(SuggestTransforms, LargeFilesAreSampledWithAStride) {
  morvantix::testing::TempDir dir;
  // 25,000 events: stride 2, so only the even events are sampled. The odd ones are all negative.
  std::vector<double> events(25000);
  // Stride 2 reads events 0, 2, ... 24998, all of them 50. Half of the file is negative, far over
  // 0.1 %, so reading every event would suggest logicle; the expected answer therefore pins the
  // sampling, including what it misses.
  for (int i = 0; i < 25000; ++i) events[i] = i % 2 ? -1.0 : 50.0;
  const OrderedJson s = answer_of("suggest_transforms", path_arg(write_fcs(dir, "big.fcs", {"A"}, events)));
  EXPECT_EQ(s[0]["has_negatives"], false);
  EXPECT_EQ(s[0]["suggested_transform"], "linear");
}

}  // namespace
}  // namespace morvantix::app
