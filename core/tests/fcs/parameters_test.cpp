/*
 * Writes small files with chosen $Pn and spillover keywords, reads them back through read_file,
 * and checks the parameter table and compensation matrix built from them. text_with does the round
 * trip and first_parameter narrows it to one parameter. Optional keywords that cannot be read fall
 * back to a default or to an absent value instead of failing the file, and spillover trouble is
 * collected as issues beside the text. The spillover tests therefore check both the matrix and the
 * issue sentences.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/fcs/parameters.hpp"
#include "fixtures.hpp"

namespace morvantix::fcs {
namespace {

using testing::FcsWriter;

// A file of the given parameters (two events) with extra keywords, read back.
FcsText text_with(std::vector<std::string> names, const std::vector<std::pair<std::string, std::string>>& keywords) {
  // Two values per name make two events. Keywords added afterwards take effect over the ones the
  // writer supplies itself, which the $P1B and $P1R cases rely on.
  FcsWriter writer(names, std::vector<double>(names.size() * 2, 1));
  for (const auto& [key, value] : keywords) writer.keyword(key, value);
  auto file = read_written(writer);
  // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
  // function that returns one. After a failure the caller gets an empty FcsText, so it must check
  // the table size before indexing.
  EXPECT_TRUE(file) << outcome(file);
  return file ? file->text : FcsText{};
}

// The file has two parameters, so $P2 keywords can be passed along too. An empty table yields a
// default FcsParameter, which keeps a failed read from indexing out of range.
FcsParameter first_parameter(const std::vector<std::pair<std::string, std::string>>& keywords) {
  const FcsText text = text_with({"FSC-A", "SSC-A"}, keywords);
  return text.parameters.empty() ? FcsParameter{} : text.parameters[0];
}

TEST(Parameters, NamesAndLabels) {
  const FcsText text = text_with({"FSC-A", "SSC-A", "FL1-A"}, {{"$P3S", "CD3"}, {"$P2S", " "}});
  ASSERT_EQ(text.parameters.size(), 3u);
  // No $P1S means no label at all, while the blank $P2S gives a label that is present and trimmed
  // to "". Indexes count from 0 although the keywords count from 1: $P3S belongs to parameters[2].
  EXPECT_FALSE(text.parameters[0].label);
  EXPECT_EQ(text.parameters[1].label, "");  // present, blank
  EXPECT_EQ(text.parameters[2].label, "CD3");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text.parameters[i].index, i);
    EXPECT_FALSE(text.parameters[i].derived);
  }

  // A parameter without $PnN is called P{n}.
  const auto unnamed = read_written(FcsWriter({"FSC-A", "SSC-A"}, {1, 2}).remove_keyword("$P2N"));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->text.parameters[1].name, "P2");

  // An empty $P2N is written as a doubled delimiter; the plain reading recovers it as an empty name.
  const auto empty = read_written(FcsWriter({"FSC-A", ""}, {1, 2}));
  ASSERT_TRUE(empty) << outcome(empty);
  EXPECT_EQ(empty->text.parameters[1].name, "");
  // The width shows that the empty name did not shift the key and value pairs: $P2B is still found
  // with its own value.
  EXPECT_EQ(empty->text.parameters[1].bit_width, 32);
}

TEST(Parameters, BitWidthAndRange) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> keywords;
    std::uint16_t bits;
    double range;
  };
  // A width that is not a number, or that exceeds 65535 and so does not fit the 16-bit field,
  // becomes 16. An unreadable range becomes 262144, yet "inf" is a readable number and is kept as
  // infinity.
  const Case cases[] = {
      {{{"$P1B", "*"}}, 16, 262144},   {{{"$P1B", "70000"}}, 16, 262144}, {{{"$P1B", "+8"}, {"$P1R", "1024"}}, 8, 1024},
      {{{"$P1R", "1.5e3"}}, 32, 1500}, {{{"$P1R", "wide"}}, 32, 262144},  {{{"$P1R", "inf"}}, 32, INFINITY},
  };
  for (const Case& c : cases) {
    const FcsParameter p = first_parameter(c.keywords);
    EXPECT_EQ(p.bit_width, c.bits) << c.keywords[0].second;
    EXPECT_EQ(p.range, c.range) << c.keywords[0].second;
  }
  // Without $PnB and $PnR.
  const auto bare = read_written(FcsWriter({"A"}, {1}).remove_keyword("$P1B").remove_keyword("$P1R"));
  // With the keywords gone the width is 16, whereas the $P1R rows above expect 32 from the
  // writer's own $P1B. This separates the fallback from what the writer puts in the file.
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->text.parameters[0].bit_width, 16);
  EXPECT_EQ(bare->text.parameters[0].range, 262144);
}

TEST(Parameters, Amplification) {
  struct Case {
    std::string value;
    Amplification expected;
  };
  // Exactly two numbers are needed; anything else is linear. Zero decades mean linear whatever the
  // offset, so "0,5" is linear. With nonzero decades an offset of 0 is replaced by 1, so "4,0"
  // equals "4,1".
  const Case cases[] = {
      {"0,0", Amplification::linear()},
      {"0,5", Amplification::linear()},
      {"4,0", Amplification::logarithmic(4, 1)},
      {"4,0.01", Amplification::logarithmic(4, 0.01)},
      {" 4 , 1 ", Amplification::logarithmic(4, 1)},
      {"4", Amplification::linear()},
      {"4,1,2", Amplification::linear()},
      {"4,x", Amplification::linear()},
  };
  for (const Case& c : cases) EXPECT_EQ(first_parameter({{"$P1E", c.value}}).amplification, c.expected) << c.value;
  EXPECT_EQ(first_parameter({{"$P1E", "0,0"}}).amplification, Amplification::linear());
  // Checked by parts because NaN differs from itself, so comparing whole amplifications would
  // fail. NaN also differs from 0, and the result is logarithmic.
  const Amplification nan_decades = first_parameter({{"$P1E", "nan,2"}}).amplification;
  EXPECT_TRUE(nan_decades.is_logarithmic());
  EXPECT_TRUE(std::isnan(nan_decades.decades));
}

TEST(Parameters, GainVoltageDisplay) {
  const FcsParameter p = first_parameter(
      {{"$P1G", "2.5"}, {"$P1V", "450"}, {"$P1D", "0,1024"}, {"$P2G", "x"}, {"$P2D", "Linear,0,1024"}});
  EXPECT_EQ(p.gain, 2.5);
  EXPECT_EQ(p.voltage, 450);
  EXPECT_EQ(p.display, std::pair(0.0, 1024.0));
  // Looks at the second parameter, which first_parameter cannot return. A display range needs
  // exactly two numbers, so "Linear,0,1024" is absent, and an unreadable gain is absent instead of
  // 0. Blanks around the two numbers are ignored.
  const FcsText text = text_with({"A", "B"}, {{"$P2G", "x"}, {"$P2D", "Linear,0,1024"}, {"$P1D", " 1 , 2 "}});
  EXPECT_EQ(text.parameters[0].display, std::pair(1.0, 2.0));
  EXPECT_FALSE(text.parameters[1].gain);
  EXPECT_FALSE(text.parameters[1].voltage);
  EXPECT_FALSE(text.parameters[1].display);
}

// The limit itself is 100000, one less than the count in the message. Below it, an empty keyword
// map still gives a full table with fallback names.
TEST(Parameters, TableLimit) {
  KeywordMap keywords;
  EXPECT_EQ(build_parameters(keywords, kMaxParameters + 1).error().display(), "Invalid keyword value for $PAR: 100001");
  const auto table = build_parameters(keywords, 3);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[2].name, "P3");
}

// Spillover keywords, read from files whose parameters are FL1-A, FL2-A (label CD3) and fl3.
struct SpilloverCase {
  // Shown when a row fails, since many rows differ only in one token.
  const char* what;
  std::vector<std::pair<std::string, std::string>> keywords;
  std::vector<std::string> channels;  // of the matrix; {"(none)"} when there is none
  std::vector<std::string> issues;    // their sentences
};

// The marker keeps "no matrix" apart from a matrix without channels, which gives an empty list, as
// for the keyword value "00".
std::vector<std::string> spillover_channels(const FcsText& text) {
  return text.spillover ? text.spillover->channels : std::vector<std::string>{"(none)"};
}

TEST(Spillover, Keywords) {
  // A matrix of n channels needs 1 + n + n * n entries: the count, the names and the coefficients,
  // so 2 channels need 7. For the huge count the sum stays at the 64-bit maximum; wrapping
  // arithmetic would give 1 and let the entry count look sufficient. Names must match a whole name
  // or label, so "FL1" does not find FL1-A. Matched channels keep the spelling of the keyword. The
  // keywords are tried as $SPILLOVER, $SPILL, SPILL, whatever their order in the file.
  const SpilloverCase cases[] = {
      {"single 0 is no matrix", {{"$SPILLOVER", "0"}}, {"(none)"}, {}},
      {"empty is no matrix", {{"$SPILLOVER", " "}}, {"(none)"}, {}},
      {"00 is an empty matrix", {{"$SPILLOVER", "00"}}, {}, {}},
      {"names, then labels, case ignored",
       {{"$SPILLOVER", "3,fl1-a, cd3 ,FL3,1,0.1,0,0,1,0,0,0,1"}},
       {"fl1-a", "cd3", "FL3"},
       {}},
      {"unknown channel",
       {{"$SPILLOVER", "2,FL1,FL2,1,0.1,0.05,1"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: channel \"FL1\" is not a parameter of this "
        "file; compensation not applied"}},
      {"too few entries",
       {{"$SPILL", "2,FL1-A,FL2-A,1,0,0"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILL) could not be read: it declares 2 channels, which needs 7 entries, but "
        "has 6; compensation not applied"}},
      {"count beyond 64 bits of entries",
       {{"SPILL", "18446744073709551615,FL1-A"}},
       {"(none)"},
       {"Spillover matrix in this file (SPILL) could not be read: it declares 18446744073709551615 channels, which "
        "needs 18446744073709551615 entries, but has 2; compensation not applied"}},
      {"count not a number",
       {{"$SPILLOVER", "two,FL1-A"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: the channel count \"two\" is not a whole "
        "number; compensation not applied"}},
      {"infinite coefficient",
       {{"$SPILLOVER", "1,FL1-A,inf"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: the coefficient \"inf\" is not a number; "
        "compensation not applied"}},
      {"NaN coefficient",
       {{"$SPILLOVER", "1,FL1-A,nan"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: the coefficient \"nan\" is not a number; "
        "compensation not applied"}},
      {"duplicate channel",
       {{"$SPILLOVER", "2,FL1-A,fl1-a,1,0,0,1"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: channel \"fl1-a\" is listed twice; "
        "compensation not applied"}},
      {"first broken, second used",
       {{"$SPILLOVER", "2,FL1-A"}, {"$SPILL", "1,FL2-A,1"}, {"SPILL", "x"}},
       {"FL2-A"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: it declares 2 channels, which needs 7 entries, "
        "but has 2; using $SPILL instead"}},
      {"every one broken",
       {{"SPILL", "1,X,1"}, {"$SPILL", "1,Y,1"}, {"$SPILLOVER", "1,Z,1"}},
       {"(none)"},
       {"Spillover matrix in this file ($SPILLOVER) could not be read: channel \"Z\" is not a parameter of this file; "
        "compensation not applied",
        "Spillover matrix in this file ($SPILL) could not be read: channel \"Y\" is not a parameter of this file; "
        "compensation not applied",
        "Spillover matrix in this file (SPILL) could not be read: channel \"X\" is not a parameter of this file; "
        "compensation not applied"}},
  };
  for (const SpilloverCase& c : cases) {
    // The lambda copies the keywords because the case is const, and adds the label CD3 that the
    // second row of names refers to by "cd3".
    const FcsText text = text_with({"FL1-A", "FL2-A", "fl3"}, [&] {
      auto keywords = c.keywords;
      keywords.emplace_back("$P2S", "CD3");
      return keywords;
    }());
    EXPECT_EQ(spillover_channels(text), c.channels) << c.what;
    std::vector<std::string> issues;
    // Issues are compared as sentences and in order, so a row also fixes which keyword was tried
    // first and how many were tried.
    for (const SpilloverIssue& issue : text.spillover_issues) issues.push_back(describe_spillover_issue(issue));
    EXPECT_EQ(issues, c.issues) << c.what;
  }
}

TEST(Spillover, MatrixValuesAndIssueRecord) {
  const FcsText text = text_with({"FL1-A", "FL2-A"}, {{"$SPILLOVER", "2,FL2-A,FL1-A,1,0.25,-0.5,1"}, {"SPILL", "x"}});
  ASSERT_TRUE(text.spillover);
  // Values are stored row by row in the channel order of the keyword, not of the file. Row 1,
  // column 0 is values[1 * 2 + 0] = -0.5, and row 1 stands for FL1-A.
  EXPECT_EQ(text.spillover->values, (std::vector<double>{1, 0.25, -0.5, 1}));
  EXPECT_EQ(text.spillover->at(1, 0), -0.5);
  EXPECT_TRUE(text.spillover_issues.empty());  // later keywords are not looked at

  // Neither A nor B is a parameter of this file, yet the issue is the entry count: 6 given, 1 + 2
  // + 4 = 7 needed. The count is checked before the names.
  const FcsText broken = text_with({"FL1-A"}, {{"$SPILLOVER", "2,A,B,1,0,0"}});
  ASSERT_EQ(broken.spillover_issues.size(), 1u);
  const SpilloverIssue& issue = broken.spillover_issues[0];
  EXPECT_EQ(spillover_issue_kind_name(issue.kind), "spillover_unreadable");
  EXPECT_EQ(issue.keyword, "$SPILLOVER");
  EXPECT_FALSE(issue.used_instead);
  EXPECT_EQ(spillover_problem_kind_name(issue.problem.kind), "wrong_entry_count");
  EXPECT_EQ(issue.problem.n, 2u);
  EXPECT_EQ(issue.problem.expected, 7u);
  EXPECT_EQ(issue.problem.actual, 6u);
}

TEST(Spillover, LegacyComp) {
  const std::string legacy =
      "This file stores its compensation only in the legacy $COMP keyword, which is not supported; compensation not "
      "applied";
  struct Case {
    std::vector<std::pair<std::string, std::string>> keywords;
    bool issue;
  };
  // An issue is raised when dropping $COMP could matter: a nonzero off-diagonal value, or a value
  // that cannot be interpreted. Two channels need the count and 4 coefficients, so "2,1,0,0" is
  // one short. Zero off-diagonals compensate nothing and stay silent, as do "0" and a blank.
  const Case cases[] = {
      {{{"$COMP", "2,1,0,0,1"}}, false},
      {{{"$COMP", "2,A,B,5,0,0,7"}}, false},  // names, diagonal not examined
      {{{"$COMP", "0"}}, false},
      {{{"$COMP", " "}}, false},
      {{{"$COMP", "2,1,0.2,0,1"}}, true},
      {{{"$COMP", "2,1,0,0"}}, true},
      {{{"$COMP", "2,1,x,0,1"}}, true},
      {{{"$COMP", "many"}}, true},
      {{{"$COMP", "2,1,0.2,0,1"}, {"$SPILLOVER", "1,FL1-A,1"}}, false},  // not looked at
  };
  for (const Case& c : cases) {
    const FcsText text = text_with({"FL1-A"}, c.keywords);
    // The size is tested first, so element 0 is read only when it exists; the later wording check
    // relies on the same flag.
    const bool has = text.spillover_issues.size() == 1 &&
                     text.spillover_issues[0].kind == SpilloverIssue::Kind::LegacyCompUnsupported;
    EXPECT_EQ(has, c.issue) << c.keywords[0].second;
    if (has) {
      EXPECT_EQ(describe_spillover_issue(text.spillover_issues[0]), legacy);
    }
  }
}

}  // namespace
}  // namespace morvantix::fcs
