/*
 * Checks channel resolution from the name and label texts to the reported class, identity, method
 * and source. Most tests are tables of cases run through one comparison helper against the
 * built-in vocabulary; the last two call the text-level function and the result builders directly.
 * Together they fix the order of attempts: label before name, exact lookup before stripping, and
 * approximate matching last. Approximate matches also write a diagnostic to standard error, so
 * those cases compare the captured output as well as the result.
 */
#include "core/marker_vocab/resolve.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tests/marker_vocab/built_in.hpp"

namespace morvantix::marker_vocab {
namespace {

using testing::built_in;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using enum ChannelClass;

// One input pair and the full expected result. Rows are filled by position, so a new field belongs
// at the end with a default, as the two lists have; a row that omits them expects both lists to be
// empty.
struct Case {
  // The name comes first, as in the call, although the label is tried first.
  std::string_view name;
  std::string_view label;
  std::optional<ChannelClass> channel_class;
  std::optional<std::string> canonical;
  std::string_view method;
  std::string_view source;
  // The text the result reports, which is trimmed and, after an approximate dye match, only what
  // remains of the label.
  std::string_view raw;
  std::vector<std::string> stripped = {};
  std::vector<std::string> members = {};
};

void expect_resolution(const Case& c) {
  const ChannelResolution r = resolve_channel(built_in(), c.name, c.label);
  // Both texts go into the failure message because rows in a table often differ in only one of
  // them.
  const std::string where = "name '" + std::string(c.name) + "', label '" + std::string(c.label) + "'";
  EXPECT_EQ(r.channel_class, c.channel_class) << where;
  EXPECT_EQ(r.canonical, c.canonical) << where;
  EXPECT_EQ(r.method, c.method) << where;
  EXPECT_EQ(r.source, c.source) << where;
  EXPECT_EQ(r.raw, c.raw) << where;
  EXPECT_EQ(r.stripped_fluorophores, c.stripped) << where;
  EXPECT_EQ(r.dump_members, c.members) << where;
}

// When neither text resolves, the result reports the label, as 'Foo' with source PnS shows for
// name 'Bar'. The name is reported only when it resolves or the label was not tried.
TEST(ResolveChannel, TriesTheLabelBeforeTheName) {
  const Case cases[] = {
      {"FSC-A", "", Scatter, "FSC-A", "exact", "PnN", "FSC-A"},
      {"Time", "", Technical, "TIME", "exact", "PnN", "Time"},
      {"Event #", "", Technical, "EVENT", "exact", "PnN", "Event #"},
      {"FSC-A", "CD3", Marker, "CD3", "exact", "PnS", "CD3"},
      {"FSC-A", "Foo", Scatter, "FSC-A", "exact", "PnN", "FSC-A"},  // the label was tried and failed
      {"Bar", "Foo", std::nullopt, std::nullopt, "", "PnS", "Foo"},
      {"  B2-A ", " \tCD4\xE2\x80\x83", Marker, "CD4", "exact", "PnS", "CD4"},  // both texts trimmed
  };
  for (const Case& c : cases) expect_resolution(c);
}

// Unresolved rows show whether a label was skipped or tried: '---' over FL1-H reports the name
// with PnN, while '--' over Bar reports the label with PnS. With a blank name and a skipped label,
// the raw text falls back to the label but the source stays PnN.
TEST(ResolveChannel, SkipsPlaceholderLabels) {
  const Case cases[] = {
      {"FL1-H", "---", std::nullopt, std::nullopt, "", "PnN", "FL1-H"},
      {"", "", std::nullopt, std::nullopt, "", "PnN", ""},
      {"", "xxx", std::nullopt, std::nullopt, "", "PnN", "xxx"},
      {"FSC-H", "XxX", Scatter, "FSC-H", "exact", "PnN", "FSC-H"},
      {"FSC-H", "- - -", Scatter, "FSC-H", "exact", "PnN", "FSC-H"},
      {"FSC-H", "xxxxxxxxxxxxxxxx", Scatter, "FSC-H", "exact", "PnN", "FSC-H"},
      {"FSC-H", "PI", Viability, "VIABILITY", "exact", "PnS", "PI"},  // two characters are always tried
      {"FSC-H", "--", Scatter, "FSC-H", "exact", "PnN", "FSC-H"},     // tried, and failed
      {"Bar", "--", std::nullopt, std::nullopt, "", "PnS", "--"},
      {"FSC-H", "\xC3\xA9\xC3\x89\xC3\xA9", Scatter, "FSC-H", "exact", "PnN", "FSC-H"},  // tried: éÉé differ
  };
  for (const Case& c : cases) expect_resolution(c);
}

// The method names the last step that was needed. 'CD4 PE-A' first loses its A suffix and then
// 'pe', so it reports fluor-stripped and not config-stripped. 'IL4 IL5' normalizes to the alias
// il4il5 and matches before any splitting, which keeps it from becoming a dump of two markers.
// 'PD-L1 BV712' stays unknown although PD-L1 is a marker, because the rest is neither a listed dye
// nor an acceptable approximation of one.
TEST(ResolveChannel, ReadsLabelsThroughTheLadder) {
  const Case cases[] = {
      {"", "HLA DR", Marker, "HLA-DR", "exact", "PnS", "HLA DR"},
      {"", "Zombie NIR", Viability, "VIABILITY", "exact", "PnS", "Zombie NIR"},
      {"", "IL4 IL5", Marker, "IL4", "exact", "PnS", "IL4 IL5"},  // an alias, not a dump
      {"", "IL4/IL5", Marker, "IL4", "exact", "PnS", "IL4/IL5"},
      {"", "CD4 (SK3) 530/30 nm", Marker, "CD4", "config-stripped", "PnS", "CD4 (SK3) 530/30 nm"},
      {"", "CD4 FITC", Marker, "CD4", "fluor-stripped", "PnS", "CD4 FITC", {"fitc"}},
      {"", "FITC-CD4", Marker, "CD4", "fluor-stripped", "PnS", "FITC-CD4", {"fitc"}},
      {"", "CD3 PE-Cy7", Marker, "CD3", "fluor-stripped", "PnS", "CD3 PE-Cy7", {"pecy7"}},
      {"", "CD8 B PE", Marker, "CD8B", "fluor-stripped", "PnS", "CD8 B PE", {"pe"}},
      {"", "CD4 PE-A", Marker, "CD4", "fluor-stripped", "PnS", "CD4 PE-A", {"pe"}},
      {"", "APC-Cy7 CD8 PE", Marker, "CD8", "fluor-stripped", "PnS", "APC-Cy7 CD8 PE", {"apccy7", "pe"}},
      {"", "PE", std::nullopt, std::nullopt, "", "PnS", "PE"},  // a dye is never an identity
      {"", "PD-L1 BV712", std::nullopt, std::nullopt, "", "PnS", "PD-L1 BV712"},
      {"", "LIVE/DEAD Aqua", std::nullopt, std::nullopt, "", "PnS", "LIVE/DEAD Aqua"},
      {"488/552nm PI (615/30) LogH", "xxxxxxxxx", Viability, "VIABILITY", "config-stripped", "PnN",
       "488/552nm PI (615/30) LogH"},
      {"FL1-H", "FL1-Height", std::nullopt, std::nullopt, "", "PnS", "FL1-Height"},  // detectors stay unknown
  };
  for (const Case& c : cases) expect_resolution(c);
}

// The word 'dump' is enough by itself, even with no members or a single one. Without it, the
// pieces must give at least two different marker or viability identities: 'CD45RA / CD45RA' gives
// one, and 'CD3 and SSC-A' pairs a marker with a scatter channel. Members are identities rather
// than the label's words, without duplicates and in byte order, so CD14 and CD19 come before CD3.
TEST(ResolveChannel, RecognisesDumpChannels) {
  const Case cases[] = {
      {"", "VIVID / CD14", Dump, "DUMP", "dump", "PnS", "VIVID / CD14", {}, {"CD14", "VIABILITY"}},
      {"", "DUMP DEAD CD19", Dump, "DUMP", "dump", "PnS", "DUMP DEAD CD19", {}, {"CD19", "VIABILITY"}},
      {"", "Dump", Dump, "DUMP", "dump", "PnS", "Dump"},
      {"",
       "DUMP CD3/CD14/CD19 Zombie Aqua",
       Dump,
       "DUMP",
       "dump",
       "PnS",
       "DUMP CD3/CD14/CD19 Zombie Aqua",
       {},
       {"CD14", "CD19", "CD3", "VIABILITY"}},
      {"", "dump, CD3, CD3", Dump, "DUMP", "dump", "PnS", "dump, CD3, CD3", {}, {"CD3"}},
      {"", "CD4+CD8", Dump, "DUMP", "dump", "PnS", "CD4+CD8", {}, {"CD4", "CD8"}},
      {"", "CD19 and CD20", Dump, "DUMP", "dump", "PnS", "CD19 and CD20", {}, {"CD19", "CD20"}},
      {"", "CD45RA / CD45RA", std::nullopt, std::nullopt, "", "PnS", "CD45RA / CD45RA"},
      {"", "CD11b/Mac-1", std::nullopt, std::nullopt, "", "PnS", "CD11b/Mac-1"},
      {"", "CD16+56", std::nullopt, std::nullopt, "", "PnS", "CD16+56"},
      {"", "CD3 and SSC-A", std::nullopt, std::nullopt, "", "PnS", "CD3 and SSC-A"},
  };
  for (const Case& c : cases) expect_resolution(c);
}

TEST(ResolveChannel, ReportsApproximateMatchesOnStandardError) {
  struct FuzzyCase {
    Case expected;
    // The complete expected output, including the newline; an empty string means that nothing may
    // be printed.
    std::string_view diagnostic;
  };
  const FuzzyCase cases[] = {
      {{"", "CD4 FTIC", Marker, "CD4", "fuzzy-fluor", "PnS", "CD4"},
       "[morvantix-core] fuzzy-matched FTIC -> fitc, verify\n"},
      {{"", "CD4PE FTIC", Marker, "CD4", "fuzzy-fluor", "PnS", "CD4PE"},  // no stripped list besides "fluor-stripped"
       "[morvantix-core] fuzzy-matched FTIC -> fitc, verify\n"},
      {{"", "CD45OR", Marker, "CD45RO", "fuzzy", "PnS", "CD45OR"},
       "[morvantix-core] fuzzy-matched CD45OR -> cd45ro, verify\n"},
      {{"", "Zombei", Viability, "VIABILITY", "fuzzy", "PnS", "Zombei"},
       "[morvantix-core] fuzzy-matched Zombei -> zombie, verify\n"},
      // The file's control characters are escaped: the text cannot start a line of its own.
      {{"", "CD45\nOR", Marker, "CD45RO", "fuzzy", "PnS", "CD45\nOR"},
       "[morvantix-core] fuzzy-matched CD45\\nOR -> cd45ro, verify\n"},
      {{"",
        "CD4\x1b"
        "5OR",
        Marker, "CD45RO", "fuzzy", "PnS",
        "CD4\x1b"
        "5OR"},
       "[morvantix-core] fuzzy-matched CD4\\u{1b}5OR -> cd45ro, verify\n"},
      // The dye token is reported even when what remains does not resolve.
      {{"", "Foo FTIC", std::nullopt, std::nullopt, "", "PnS", "Foo FTIC"},
       "[morvantix-core] fuzzy-matched FTIC -> fitc, verify\n"},
      {{"", "PD-L1 BV712", std::nullopt, std::nullopt, "", "PnS", "PD-L1 BV712"}, ""},
      // A detector or filter name alone is never taken for the marker it is one letter away from
      // (YL2 from IL2, BL4 from IL4), whether or not a label was tried first.
      {{"YL2-A", "", std::nullopt, std::nullopt, "", "PnN", "YL2-A"}, ""},
      {{"BL4-A", "", std::nullopt, std::nullopt, "", "PnN", "BL4-A"}, ""},
      {{"YL2-A", "---", std::nullopt, std::nullopt, "", "PnN", "YL2-A"}, ""},
      {{"CD45OR", "", std::nullopt, std::nullopt, "", "PnN", "CD45OR"}, ""},
      {{"YL2-A", "Foo", std::nullopt, std::nullopt, "", "PnS", "Foo"}, ""},
      // The label still is: the name is only tried when the label does not resolve.
      {{"YL2-A", "CD45OR", Marker, "CD45RO", "fuzzy", "PnS", "CD45OR"},
       "[morvantix-core] fuzzy-matched CD45OR -> cd45ro, verify\n"},
  };
  for (const FuzzyCase& c : cases) {
    // Captured per row, so output is charged to the case that caused it. GoogleTest allows one
    // active capture of this stream, so the matching read must follow before the next row starts.
    CaptureStderr();
    expect_resolution(c.expected);
    EXPECT_EQ(GetCapturedStderr(), c.diagnostic) << c.expected.label;
  }
}

// The parameter overload takes an optional label. Resetting it must act like having no label, so
// the result falls back to the name and reports PnN.
TEST(ResolveChannel, TakesTheTextsOfAnFcsParameter) {
  fcs::FcsParameter parameter;
  parameter.name = "V655-A";
  parameter.label = "CD4";
  EXPECT_EQ(resolve_channel(built_in(), parameter).canonical, "CD4");
  parameter.label.reset();
  const ChannelResolution unnamed = resolve_channel(built_in(), parameter);
  EXPECT_FALSE(unnamed.resolved());
  EXPECT_EQ(unnamed.raw, "V655-A");
  EXPECT_EQ(unnamed.source, "PnN");
}

TEST(ResolveText, WithoutTokensStopsAfterTheExactSteps) {
  // Both texts resolve approximately in the test above, so their failure here comes from the flag
  // alone. The empty output shows that no dye token was reported on the way either.
  CaptureStderr();
  EXPECT_FALSE(resolve_text(built_in(), "CD45OR", "PnS", /*allow_tokens=*/false).resolved());
  EXPECT_FALSE(resolve_text(built_in(), "CD4 FTIC", "PnS", false).resolved());
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(ResultBuilders, KeepTheResolvedInvariant) {
  // Unsorted members with a repeat go in; the builder trims the raw text and orders and
  // deduplicates the members itself, so callers need not prepare them.
  const ChannelResolution dump = dump_result(" CD3 / CD3 / VIABILITY ", "PnN", {"VIABILITY", "CD3", "CD3", "CD14"});
  EXPECT_EQ(dump.raw, "CD3 / CD3 / VIABILITY");
  EXPECT_EQ(dump.dump_members, (std::vector<std::string>{"CD14", "CD3", "VIABILITY"}));
  EXPECT_EQ(dump.channel_class, Dump);
  const ChannelResolution none = unresolved_result("Foo", "PnS");
  EXPECT_FALSE(none.resolved());
  EXPECT_FALSE(none.canonical);
  EXPECT_TRUE(none.method.empty());
  // The key must already be normalized; 'x' is only the raw text to report and plays no part in
  // the lookup.
  EXPECT_EQ(lookup_exact(built_in(), "cd4", "x", "PnS", "exact")->canonical, "CD4");
  // An empty key finds nothing, which matters because text made only of punctuation normalizes to
  // one.
  EXPECT_FALSE(lookup_exact(built_in(), "", "x", "PnS", "exact"));
}

}  // namespace
}  // namespace morvantix::marker_vocab
