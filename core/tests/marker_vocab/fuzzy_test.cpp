#include "core/marker_vocab/fuzzy.hpp"

#include <gtest/gtest.h>

#include "core/tests/marker_vocab/built_in.hpp"

namespace morvantix::marker_vocab {
namespace {

using testing::built_in;

TEST(OsaDistance, CountsEditsAndNeighbourSwaps) {
  const std::tuple<std::u32string_view, std::u32string_view, std::size_t> cases[] = {
      {U"", U"", 0},
      {U"abc", U"", 3},
      {U"", U"ab", 2},
      {U"cd45ro", U"cd45ro", 0},
      {U"cd45or", U"cd45ro", 1},  // one swap
      {U"hladq", U"hladr", 1},
      {U"apcy7", U"apccy7", 1},
      {U"ca", U"abc", 3},  // no character edited twice
      {U"abcd", U"badc", 2},
      {U"kitten", U"sitting", 3},
  };
  for (const auto& [a, b, distance] : cases) {
    EXPECT_EQ(osa_distance(a, b), distance);
    EXPECT_EQ(osa_distance(b, a), distance);
  }
}

TEST(FuzzyMatch, AcceptsOneTypingErrorWithEqualDigitsAndOneIdentity) {
  const auto& v = built_in();
  struct Case {
    std::string_view query;
    FuzzyKind kind;
    std::optional<std::string> canonical;
    std::string_view key;
    std::size_t distance;
  };
  const Case hits[] = {
      {"cd45or", FuzzyKind::Marker, "CD45RO", "cd45ro", 1},
      {"hladq", FuzzyKind::Marker, "HLA-DR", "hladr", 1},
      {"tnfq", FuzzyKind::Marker, "TNFA", "tnfa", 1},
      {"zombei", FuzzyKind::Viability, "VIABILITY", "zombie", 1},
      {"ftic", FuzzyKind::Fluorophore, std::nullopt, "fitc", 1},
      // A missing character (dyes only); 'apch7' is as close, and the longer dye key is reported.
      {"apcy7", FuzzyKind::Fluorophore, std::nullopt, "apccy7", 1},
      {"pdl1", FuzzyKind::Marker, "PD-L1", "pdl1", 0},  // an exact key is a candidate too
  };
  for (const Case& c : hits) {
    const auto hit = fuzzy_match(v, c.query);
    ASSERT_TRUE(hit) << c.query;
    EXPECT_EQ(hit->kind, c.kind) << c.query;
    EXPECT_EQ(hit->canonical, c.canonical) << c.query;
    EXPECT_EQ(hit->key, c.key) << c.query;
    EXPECT_EQ(hit->distance, c.distance) << c.query;
  }
}

TEST(FuzzyMatch, RefusesAmbiguousGuardedAndShortQueries) {
  const auto& v = built_in();
  for (std::string_view query : {
           "cd8c",    // cd8a (CD8) and cd8b (CD8B) are equally close
           "ki76",    // digits differ from ki67
           "il4il6",  // digits differ from il4il5
           "bv712",   // digits differ from bv711
           "cd4x",    // a marker must have the same length: cd4 is one character shorter
           "pe",      // fewer than three characters
           "fl1",     // a generic detector name
           "fl12",
           "",
       }) {
    EXPECT_FALSE(fuzzy_match(v, query)) << query;
  }
}

TEST(FuzzyMatch, AKeyCloseToTwoAliasesOfOneIdentityGivesThatIdentity) {
  auto v = parse_vocabulary("markers:\n  GZMB:\n    aliases: [grzb, gzmb, gzmc]\n");
  ASSERT_TRUE(v) << v.error();
  const auto hit = fuzzy_match(*v, "gzmx");  // gzmb and gzmc are both at distance 1
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->canonical, "GZMB");
  EXPECT_TRUE(hit->key == "gzmb" || hit->key == "gzmc") << hit->key;
}

TEST(FuzzyMatch, ADyeAndAMarkerAtTheSameDistanceAreATie) {
  auto v = parse_vocabulary("markers:\n  ABCD: {}\nfluorophores: [abce]\n");
  ASSERT_TRUE(v) << v.error();
  EXPECT_FALSE(fuzzy_match(*v, "abcf"));
  const auto closer = fuzzy_match(*v, "abcd");  // the marker at distance 0 wins
  ASSERT_TRUE(closer);
  EXPECT_EQ(closer->kind, FuzzyKind::Marker);
}

}  // namespace
}  // namespace morvantix::marker_vocab
