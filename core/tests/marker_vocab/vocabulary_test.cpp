/*
 * Checks the vocabulary from its YAML text to the lookup tables built from it. The embedded text
 * is parsed once as plain entries and once as the process-wide vocabulary, and the two are
 * compared by counts and sample keys. Small texts written in the tests then cover section
 * building, tolerated gaps and refused input with its error messages. The last tests check that
 * the shared object has one address across threads and that the embedded bytes match their
 * recorded size and checksum.
 */
#include "core/marker_vocab/vocabulary.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "core/marker_vocab/normalize.hpp"
#include "core/tests/marker_vocab/built_in.hpp"

namespace morvantix::marker_vocab {
namespace {

using testing::built_in;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Works out the expected number of keys without calling the map builder. The set counts a key once
// however many spellings lead to it, as with the alias 'HLA DR' and the identity HLA-DR, which
// both give hladr.
std::size_t distinct_keys(const Section& section, bool include_cd) {
  std::set<std::string> keys;
  for (const auto& [identity, entry] : section) {
    keys.insert(normalize_key(identity));
    for (const auto& alias : entry.aliases) keys.insert(normalize_key(alias));
    // Only markers have their cd value read, so other sections must pass false or the count could
    // exceed the map's size.
    if (include_cd && entry.cd) keys.insert(normalize_key(*entry.cd));
  }
  return keys.size();
}

TEST(BuiltInVocabulary, HasTheListedEntriesAndKeys) {
  const auto file = read_vocab_file(embedded_vocabulary_text());
  // The file is dereferenced below, so a parse error has to end the test here.
  ASSERT_TRUE(file) << file.error();
  std::vector<std::string> identities;
  // Identities are compared in the order they are stored, so reordering the marker entries fails
  // this test as well as adding or removing one.
  for (const auto& [identity, entry] : file->markers) identities.push_back(identity);
  EXPECT_THAT(
      identities,
      ElementsAre("CD3", "CD4", "CD8", "CD8B", "CD28", "CD57", "CD45RO", "CD45RA", "CD127", "CD27", "CD19", "CD14",
                  "CD20", "CD45", "CCR5", "CCR7", "CXCR5", "KI67", "FOXP3", "CD16", "CD56", "CD25", "HLA-DR", "CMV",
                  "CD95", "PD-1", "PD-L1", "PD-L2", "LAG3", "CD5", "CD49d", "CD69", "CD103", "CD107a", "CD86", "CD40",
                  "CD123", "CD11c", "CD11b", "CD1c", "CD141", "CLEC9A", "CD1a", "FCER1", "IL2", "IL4", "IL6", "IL17",
                  "IL12", "TNFA", "IFNG", "IFNA", "CD44", "GZMB", "CD45R", "NK1.1", "LY6C", "F4/80", "BCL6", "IL5"));
  EXPECT_EQ(file->scatter.size(), 6u);
  EXPECT_EQ(file->technical.size(), 4u);
  EXPECT_EQ(file->viability.size(), 1u);
  EXPECT_EQ(file->fluorophores.size(), 55u);

  const auto& v = built_in();
  EXPECT_EQ(v.markers.size(), 131u);
  EXPECT_EQ(v.scatter.size(), 20u);
  EXPECT_EQ(v.technical.size(), 5u);
  EXPECT_EQ(v.viability.size(), 14u);
  // Fewer than the 55 listed names, because empty and repeated keys are dropped after normalizing.
  EXPECT_EQ(v.fluorophore_keys.size(), 50u);
  EXPECT_EQ(v.fluorophore_set.size(), 50u);
  for (const auto& key : v.fluorophore_keys) EXPECT_TRUE(v.fluorophore_set.contains(key)) << key;

  // No key belongs to two entries: the per-section distinct keys add up to the map sizes, and
  // no key occurs in two sections.
  EXPECT_EQ(distinct_keys(file->markers, true), v.markers.size());
  EXPECT_EQ(distinct_keys(file->scatter, false), v.scatter.size());
  // Shared by the four identity maps: a failed insert means the key already came from another
  // section, which would make its identity depend on which map is consulted first. Dye keys are
  // not part of this check.
  std::set<std::string> all;
  for (const KeyMap* map : {&v.markers, &v.scatter, &v.technical, &v.viability})
    for (const auto& [key, identity] : *map) EXPECT_TRUE(all.insert(key).second) << key;
}

// Dye peeling relies on this order: with 'pe' ahead of 'pecy7', a key could lose the wrong dye.
TEST(BuiltInVocabulary, SortsFluorophoreKeysLongestFirstThenByBytes) {
  const auto& keys = built_in().fluorophore_keys;
  ASSERT_EQ(keys.size(), 50u);
  // percpefluor710 has 14 characters and the next four have 13, so those four are ordered by
  // bytes.
  EXPECT_THAT(std::vector(keys.begin(), keys.begin() + 5),
              ElementsAre("percpefluor710", "alexafluor488", "alexafluor647", "alexafluor700", "pacificorange"));
  EXPECT_THAT(std::vector(keys.end() - 6, keys.end()), ElementsAre("pecy5", "pecy7", "percp", "fitc", "apc", "pe"));
  // An absent key gives keys.size(), so the last two checks, which compare against that size, test
  // for presence.
  const auto position = [&](std::string_view key) { return std::ranges::find(keys, key) - keys.begin(); };
  EXPECT_LT(position("percpcy55"), position("percpcy5"));
  EXPECT_LT(position("pecy55"), position("pecy5"));
  // Both keys have five characters, so the byte order decides and 'a' precedes 'b'.
  EXPECT_LT(position("af488"), position("bv421"));
  EXPECT_LT(position("efluor450"), keys.size());
  EXPECT_LT(position("ef450"), keys.size());
}

TEST(BuiltInVocabulary, MapsKeysToCanonicalIdentities) {
  const auto& v = built_in();
  const std::tuple<const KeyMap*, std::string_view, std::string_view> cases[] = {
      {&v.markers, "cd3epsilon", "CD3"},
      {&v.markers, "il4il5", "IL4"},
      {&v.markers, "il5", "IL5"},
      {&v.markers, "cd127", "CD127"},
      {&v.markers, "cd8a", "CD8"},
      {&v.markers, "cd185", "CXCR5"},
      {&v.markers, "cd195", "CCR5"},
      {&v.markers, "hladr", "HLA-DR"},
      {&v.markers, "f480", "F4/80"},
      {&v.markers, "nk11", "NK1.1"},
      {&v.technical, "hdrt", "HDR-T"},
      {&v.technical, "event", "EVENT"},
      {&v.scatter, "fscloga", "FSC-A"},
      {&v.viability, "efluor506", "VIABILITY"},
      {&v.viability, "zombienir", "VIABILITY"},
  };
  for (const auto& [map, key, identity] : cases) {
    const auto found = map->find(key);
    // Ends the test before a missing key's end iterator would be dereferenced.
    ASSERT_NE(found, map->end()) << key;
    EXPECT_EQ(found->second, identity) << key;
  }
  // The table above lists efluor506 as a viability key. It must not be a dye as well, because a
  // dye alone never gives an identity.
  EXPECT_FALSE(v.fluorophore_set.contains("efluor506"));
  EXPECT_TRUE(v.fluorophore_set.contains("pecy5"));
}

// Within an entry the identity goes in first, then the aliases, then cd, and entries follow in
// section order. A repeated key overwrites the earlier value, so the order decides who owns a
// shared alias.
TEST(BuildSectionMap, InsertsIdentityAliasesAndCdInOrder) {
  const Section section = {
      {"CD127", {.aliases = {"IL7Ra"}, .cd = "CD127"}},
      {"HDR-T", {.aliases = {"HDR-T"}, .cd = std::nullopt}},
      {"A", {.aliases = {"shared"}, .cd = "CD999"}},
      {"B", {.aliases = {"Shared", "..."}, .cd = std::nullopt}},
  };
  const KeyMap with_cd = build_section_map(section, true);
  // The four entries make eleven inserts; cd127, hdrt and shared occur twice, which leaves eight
  // keys.
  EXPECT_EQ(with_cd.size(), 8u);  // cd127 il7ra hdrt a shared cd999 b ""
  EXPECT_EQ(with_cd.at("cd127"), "CD127");
  EXPECT_EQ(with_cd.at("hdrt"), "HDR-T");
  EXPECT_EQ(with_cd.at("shared"), "B");  // a later insert replaces
  EXPECT_EQ(with_cd.at(""), "B");        // keys go in as computed, empty ones too
  EXPECT_EQ(with_cd.at("cd999"), "A");
  // With the flag off, cd999 disappears because it came only from a cd value.
  EXPECT_FALSE(build_section_map(section, false).contains("cd999"));
}

TEST(ParseVocabulary, AcceptsMissingNullAndExtraParts) {
  const auto v = parse_vocabulary(
      "version: 3\n"
      "markers:\n"
      "  CD4:\n"  // an empty entry
      "  CD8:\n"
      "    aliases:\n"                 // null aliases
      "    class: [lineage, other]\n"  // keys that are not read may hold anything
      "  HLA-DR: {aliases: [HLA DR], cd: CD74x, note: {a: 1}}\n"
      "scatter:\n"
      "  FSC-A: {aliases: [FSC Area], cd: FSCX}\n"  // cd is only read for markers
      "technical:\n"
      "  TIME: {cd: [not, read]}\n"
      "viability:\n");
  ASSERT_TRUE(v) << v.error();
  // The alias 'HLA DR' repeats the key hladr and adds nothing; cd74x comes from the cd value.
  EXPECT_EQ(v->markers.size(), 4u);  // cd4 cd8 hladr cd74x
  EXPECT_EQ(v->markers.at("cd74x"), "HLA-DR");
  EXPECT_EQ(v->scatter.size(), 2u);
  EXPECT_FALSE(v->scatter.contains("fscx"));
  // A list as cd would be refused for a marker, but here the value is not read, so its type does
  // not matter.
  EXPECT_EQ(v->technical.size(), 1u);
  EXPECT_TRUE(v->viability.empty());
  EXPECT_TRUE(v->fluorophore_keys.empty());
}

TEST(ParseVocabulary, DropsEmptyFluorophoreKeysAndDuplicates) {
  const auto v = parse_vocabulary("fluorophores: [\"PE-Cy5\", \"PECy5\", \"---\", \"FITC\", \"pe\"]\n");
  ASSERT_TRUE(v) << v.error();
  // Five names leave three keys: both spellings of PE-Cy5 give pecy5, and '---' normalizes to
  // nothing.
  EXPECT_THAT(v->fluorophore_keys, ElementsAre("pecy5", "fitc", "pe"));
  EXPECT_EQ(v->fluorophore_set.size(), 3u);
}

// Messages carry the path to the bad value, down to a list index such as aliases[0]. Duplicate
// keys are refused even inside parts that are otherwise not read, like the note under VIABILITY.
TEST(ParseVocabulary, RefusesMalformedTexts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "no YAML document"},
      {"# a comment only\n", "no YAML document"},
      {"markers:\n  CD4:\n---\nscatter:\n", "2 YAML documents"},
      {"markers:\n  CD4:\nmarkers:\n  CD8:\n", "duplicate entry with key \"markers\""},
      {"markers:\n  CD4:\n    aliases: [a]\n    aliases: [b]\n", "duplicate entry with key \"aliases\""},
      {"markers:\n  CD4: {}\n  CD4: {}\n", "duplicate entry with key \"CD4\""},
      {"viability:\n  VIABILITY:\n    note: {a: 1, a: 2}\n", "duplicate entry with key \"a\""},
      {"- markers\n", "invalid type: sequence, expected a map"},
      {"markers: [CD4]\n", "markers: invalid type: sequence, expected a map"},
      {"markers:\n  CD4: text\n", "markers.CD4: invalid type: string \"text\", expected a map"},
      {"markers:\n  CD4:\n    aliases: CD4x\n", "markers.CD4.aliases: invalid type: string \"CD4x\""},
      {"markers:\n  CD4:\n    aliases: [[x]]\n", "markers.CD4.aliases[0]: invalid type: sequence"},
      {"markers:\n  CD4:\n    aliases: [~]\n", "invalid type: null, expected a string"},
      {"markers:\n  CD4:\n    cd: [x]\n", "markers.CD4.cd: invalid type: sequence"},
      {"markers:\n  [CD4]: {}\n", "markers: invalid type: sequence, expected a string"},
      {"fluorophores: {PE: 1}\n", "fluorophores: invalid type: map"},
      {"markers: {CD4: [\n", ""},  // the YAML reader's own message
  };
  for (const auto& [text, message] : cases) {
    const auto v = parse_vocabulary(text);
    // The error is read below, so text that parses must end the test first.
    ASSERT_FALSE(v) << text;
    EXPECT_THAT(v.error(), StartsWith("parsing vocab: ")) << text;
    EXPECT_THAT(v.error(), HasSubstr(message)) << text;
    // The last row expects an empty message, which any text contains, so this check is what
    // requires some detail after the prefix.
    EXPECT_GT(v.error().size(), std::string_view("parsing vocab: ").size()) << text;
  }
}

TEST(ProcessVocabulary, IsBuiltOnceAndSharedByAllThreads) {
  // Sized before the threads start, so the vector never reallocates and each thread writes its own
  // slot without a lock.
  std::vector<const void*> seen(8);
  {
    // The threads join when this vector is destroyed at the end of the block, so the writes are
    // finished before the addresses are compared.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &vocabulary(); });
  }
  for (const void* address : seen) EXPECT_EQ(address, &vocabulary());
  ASSERT_TRUE(vocabulary().has_value()) << vocabulary().error();
}

// The size and checksum constants must be updated together with the text. A carriage return would
// mean that line endings were converted, which changes the bytes even though the YAML reads the
// same.
TEST(EmbeddedText, HasTheRecordedSizeAndChecksum) {
  EXPECT_EQ(embedded_vocabulary_size(), kEmbeddedVocabularySize);
  EXPECT_EQ(embedded_vocabulary_crc32(), kEmbeddedVocabularyCrc32);
  EXPECT_EQ(embedded_vocabulary_text().find('\r'), std::string_view::npos);
  EXPECT_THAT(std::string(embedded_vocabulary_text()), StartsWith("#"));
  EXPECT_EQ(embedded_vocabulary_text().back(), '\n');
}

}  // namespace
}  // namespace morvantix::marker_vocab
