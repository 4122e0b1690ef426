/*
 * Pins down how channel text becomes a lookup key, one table-driven test per step. Normalizing
 * reduces text to lower-case ASCII letters and digits, configuration stripping runs on the raw
 * text before that, and dye peeling and digit extraction work on the finished key. The separator
 * and detector patterns are read from the built-in vocabulary. The helpers are called directly, so
 * a failure here points at one step rather than at channel resolution as a whole.
 */
#include "core/marker_vocab/normalize.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tests/marker_vocab/built_in.hpp"

namespace morvantix::marker_vocab {
namespace {

using testing::built_in;
using ::testing::ElementsAre;

TEST(NormalizeKey, KeepsOnlyAsciiLettersAndDigitsInLowerCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t-./()+ ", ""},
      {"CD4-PE", "cd4pe"},
      {"cd4 pe", "cd4pe"},
      {"CD4.PE", "cd4pe"},
      {"Ki 67", "ki67"},
      {"Ki-67", "ki67"},
      {"KI67", "ki67"},
      {"CD8 alpha", "cd8alpha"},
      {"F4/80", "f480"},
      {"NK1.1", "nk11"},
      {"CD4\xC3\xBC", "cd4"},  // ü
      {"\xEF\xBC\xA3\xEF\xBC\xA4"
       "4",
       "4"},                 // full-width letters are not ASCII
      {"CD\xD9\xA3", "cd"},  // an Arabic-Indic digit is not ASCII
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(normalize_key(text), key) << text;
}

TEST(StripConfigText, RemovesBracketsFiltersWavelengthsAndSuffixes) {
  // A removed part leaves one space behind, so its neighbours do not fuse: 'CD4 (SK3) 530/30 nm'
  // keeps its two spaces and gains two, hence four after CD4.
  const auto& v = built_in();
  EXPECT_EQ(strip_config_text(v, "CD4 (SK3) 530/30 nm"), "CD4    ");
  EXPECT_EQ(strip_config_text(v, "FSC-A"), "FSC- ");
  EXPECT_EQ(strip_config_text(v, "CD3 PE-Cy7-A"), "CD3 PE-Cy7- ");
  EXPECT_EQ(strip_config_text(v, "FITC530/30nm"), "FITC ");   // no word boundary needed
  // The match starts at the 1 of BV421 and takes '1450/50nm', so the dye loses a digit when no
  // space precedes the filter.
  EXPECT_EQ(strip_config_text(v, "BV421450/50nm"), "BV42 ");  // leftmost match
  EXPECT_EQ(strip_config_text(v, "CD45RA"), "CD45RA");        // an A inside a word stays

  const std::pair<std::string_view, std::string_view> keys[] = {
      {"HLA-DR 488nm", "hladr"},
      {"HLA-DR 488 NM", "hladr"},
      {"BV421", "bv421"},  // the digits of a dye are no wavelength
      {"FL1-H", "fl1"},
      {"FSC A", "fsc"},
      {"FSC LinH", "fsc"},
      {"FSC.A", "fsc"},  // a letter after a point stands free
      {"LogA", ""},
      {"CD3 (a) (b", "cd3b"},  // an unclosed bracket stays
      {"405nm BV421 (445/60) LogH", "bv421"},
      {"488/552nm PI (615/30) LogH", "pi"},
      {"CD4\xC2\xA0"
       "450\xE2\x80\x83/ 50 nm",
       "cd4"},  // Unicode white space inside the filter
  };
  // The second table compares normalized keys, so leftover spaces and hyphens do not matter here.
  for (const auto& [text, key] : keys) EXPECT_EQ(normalize_key(strip_config_text(v, text)), key) << text;
}

TEST(StripFluorophores, PeelsDyesFromBothEndsLongestFirst) {
  const auto& keys = built_in().fluorophore_keys;
  struct Case {
    std::string_view key;
    std::string_view remaining;
    // Dyes in the order they were peeled, which need not be their order in the text.
    std::vector<std::string> stripped;
  };
  const Case cases[] = {
      {"cd3pecy7", "cd3", {"pecy7"}},        // suffix 'pecy7' comes before 'pe'
      {"fitccd4pe", "cd4", {"fitc", "pe"}},  // the longer prefix first, then the suffix
      {"apccy7cd8pe", "cd8", {"apccy7", "pe"}},
      {"cd4", "cd4", {}},
      {"pe", "pe", {}},  // a dye name alone is never stripped to nothing
      {"fitc", "fitc", {}},
      {"pepe", "pe", {"pe"}},
      {"", "", {}},
  };
  // For 'pepe' one 'pe' goes and the other stays, because peeling it too would leave an empty key.
  for (const Case& c : cases) {
    const StrippedKey result = strip_fluorophores(keys, c.key);
    EXPECT_EQ(result.key, c.remaining) << c.key;
    EXPECT_EQ(result.stripped, c.stripped) << c.key;
  }
}

TEST(DigitSequence, KeepsAsciiDigitsInOrder) {
  // Fuzzy matching refuses candidates whose digits differ, so the order of the digits matters:
  // ki76 gives '76' and ki67 gives '67'.
  EXPECT_EQ(digit_sequence("cd45ro"), "45");
  EXPECT_EQ(digit_sequence("pdl1"), "1");
  EXPECT_EQ(digit_sequence("cd3"), "3");
  EXPECT_EQ(digit_sequence("hladr"), "");
  EXPECT_EQ(digit_sequence("a1b2c3"), "123");
}

TEST(SplitPatterns, CutTextIntoPiecesBetweenSeparators) {
  const auto& v = built_in();
  // A run such as ' / ' is one cut and yields no empty pieces between the names.
  EXPECT_THAT(v.token_pattern.split("CD3 / CD19"), ElementsAre("CD3", "CD19"));
  EXPECT_THAT(v.token_pattern.split("PE-Cy7-A"), ElementsAre("PE", "Cy7", "A"));
  EXPECT_THAT(v.dump_pattern.split("DUMP, CD3"), ElementsAre("DUMP", "CD3"));
  EXPECT_THAT(v.costain_pattern.split("CD4 and CD8"), ElementsAre("CD4", "CD8"));
  EXPECT_THAT(v.costain_pattern.split("CD4 AND CD8"), ElementsAre("CD4", "CD8"));
  EXPECT_THAT(v.costain_pattern.split("CD4+CD8 & CD19"), ElementsAre("CD4", "CD8", "CD19"));
  EXPECT_THAT(v.costain_pattern.split("Android"), ElementsAre("Android"));
  EXPECT_THAT(v.costain_pattern.split("/CD3/"), ElementsAre("", "CD3", ""));  // leading and trailing pieces
  // Empty text still gives one empty piece, so a caller cannot take a non-empty list as proof of
  // content.
  EXPECT_THAT(v.dump_pattern.split(""), ElementsAre(""));
}

TEST(DetectorPattern, MatchesWholeGenericDetectorKeys) {
  const auto& v = built_in();
  for (std::string_view key : {"fl1", "fl12"}) EXPECT_TRUE(v.detector_pattern.is_match(key)) << key;
  // The pattern must cover the whole key: 'fl1a' and 'afl1' contain 'fl1' and still fail.
  for (std::string_view key : {"fl", "fl1a", "afl1", "cd4"}) EXPECT_FALSE(v.detector_pattern.is_match(key)) << key;
}

}  // namespace
}  // namespace morvantix::marker_vocab
