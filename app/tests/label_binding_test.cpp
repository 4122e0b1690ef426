/*
 * Checks the fingerprint that ties a label set to the contents of one FCS file, and the store that
 * hands a set out only for matching contents. The fingerprint tests build files in memory with
 * file_of, change one thing and see whether the digest moves; two digests are pinned outright. The
 * store test writes real files, opens them through dataset_cache, and passes their fingerprints to
 * insert and their contents to lookup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "app/data/dataset_cache.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::app {
namespace {

// Cell (r, c) holds r * 10 + c whatever the number of columns, so two files of different width
// agree on the columns they share. No cell is negative, which leaves -1 free as a value that is
// certain to be a change.
fcs::FcsFile file_of(std::size_t rows, std::size_t columns, fcs::KeywordMap keywords = {{"$TOT", "x"}}) {
  fcs::FcsFile file;
  file.text.keywords = std::move(keywords);
  for (std::size_t c = 0; c < columns; ++c) {
    fcs::FcsParameter p;
    p.name = "P" + std::to_string(c + 1);
    p.index = c;
    file.text.parameters.push_back(p);
  }
  file.events = *fcs::EventMatrix::zeros(rows, columns);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) file.events.at(r, c) = static_cast<double>(r * 10 + c);
  }
  return file;
}

TEST(LabelBinding, TheFingerprintOfAFixedFileNeverChanges) {
  // Stored workspaces carry fingerprints: these digests are frozen.
  EXPECT_EQ(label_binding_fingerprint(file_of(0, 0, {})),
            "787252b2a767d24bf77e1099ec712eff69075fff80c1d381fd86bade45c763a8");
  // The cell values from file_of go into this digest, so editing that helper breaks the test even
  // when the fingerprint code is untouched.
  EXPECT_EQ(label_binding_fingerprint(file_of(3, 2, {{"$FIL", "a.fcs"}, {"$CYT", "c"}})),
            "baf2247037bf36df1098e8da03beaab21a098fcf38aa4f60d0c5c582558b775e");
}

TEST(LabelBinding, SamplesEventsWithAStrideAndTheLastEventAgain) {
  // A value that is not sampled leaves the fingerprint unchanged; a sampled one changes it.
  struct Case {
    std::size_t rows, row;
    bool sampled;
  };
  // From 2048 rows on, the rows listed fit a stride of 2: at 3000 rows, 2 and 2998 are hit and 3
  // and 2997 are passed over. The last event counts even where the stride misses it, as with 2047
  // of 2048 and 2999 of 3000.
  const Case cases[] = {{1, 0, true},       {1000, 999, true},  {1000, 500, true},  {2048, 2046, true},
                        {2048, 2047, true}, {2048, 1, false},   {3000, 2, true},    {3000, 3, false},
                        {3000, 2999, true}, {3000, 2998, true}, {3000, 2997, false}};
  for (const Case& c : cases) {
    fcs::FcsFile file = file_of(c.rows, 2);
    const std::string before = label_binding_fingerprint(file);
    file.events.at(c.row, 1) = -1;
    EXPECT_EQ(label_binding_fingerprint(file) != before, c.sampled) << c.rows << " rows, row " << c.row;
  }
}

TEST(LabelBinding, CountsOnlyMeasuredParametersAndTheirContents) {
  fcs::FcsFile file = file_of(5, 2);
  const std::string base = label_binding_fingerprint(file);

  // An embedding appends derived columns: nothing changes.
  fcs::FcsFile embedded = file_of(5, 4);
  // The first two columns equal those of the base file, so the two derived ones are the only
  // difference.
  embedded.text.parameters[2].derived = embedded.text.parameters[3].derived = true;
  EXPECT_EQ(label_binding_fingerprint(embedded), base);

  fcs::FcsFile keyword = file;
  keyword.text.keywords["$TOT"] = "y";
  EXPECT_NE(label_binding_fingerprint(keyword), base);
  // A third column without the derived flag is a measured one, and it does change the digest.
  fcs::FcsFile more = file_of(5, 3);
  EXPECT_NE(label_binding_fingerprint(more), base);
  fcs::FcsFile negative_zero = file;
  // Cell (0, 0) was 0.0, which compares equal to -0.0; the two differ in the sign bit alone.
  negative_zero.events.at(0, 0) = -0.0;
  EXPECT_NE(label_binding_fingerprint(negative_zero), base) << "the bit pattern counts";
}

TEST(LabelStore, HandsASetOutOnlyForTheContentsItWasMadeFor) {
  morvantix::testing::TempDir dir;
  const std::string a = testing::write_fcs(dir, "a.fcs", {"A"}, {1, 2, 3});
  const std::string copy = testing::write_fcs(dir, "copy.fcs", {"A"}, {1, 2, 3});
  const std::string other = testing::write_fcs(dir, "other.fcs", {"A"}, {1, 2, 4});
  const SharedFile file = *dataset_cache::get_or_open(a);
  ASSERT_TRUE(
      label_store::insert("set-1", {{0, 1, 0}, {"x", "y"}, "labels.csv"}, {a, label_binding_fingerprint(*file)}));
  // The copy has another path but the same contents, and contents are what decides.
  auto found = label_store::lookup("set-1", **dataset_cache::get_or_open(copy));
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->codes, (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(label_store::lookup("set-1", **dataset_cache::get_or_open(other)).error(),
            "Label set 'set-1' (labels.csv) was made for " + a +
                ", not this file. Labels are addressed by event index, so applying them here would count the wrong "
                "cells. Re-import the labels for this file.");
  // An unknown id is a successful lookup that holds null, while a mismatch is an error. Callers
  // have to check both layers, as the ASSERT on found does.
  EXPECT_EQ(*label_store::lookup("never-stored", *file), nullptr);

  // Inserting under an id in use replaces the set for later lookups.
  ASSERT_TRUE(label_store::insert("set-1", {{1, 1, 1}, {"x", "y"}, "again"}, {a, label_binding_fingerprint(*file)}));
  EXPECT_EQ((*found)->codes, (std::vector<std::uint32_t>{0, 1, 0})) << "an earlier holder keeps the old set";
  EXPECT_EQ((*label_store::lookup("set-1", *file))->codes, (std::vector<std::uint32_t>{1, 1, 1}));
}

}  // namespace
}  // namespace morvantix::app
