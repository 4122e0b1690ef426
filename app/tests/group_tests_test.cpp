/*
 * Runs the app's group statistics commands through JSON arguments and checks their answers and
 * their exact refusal texts. Population groups travel through an FCS file that the fixture writes
 * and a gate that picks one group back out of it, while value groups carry their numbers inline.
 * Numeric results are compared with shared reference tables, so both routes are held to the same
 * figures. Many refusal cases break two rules at once, which pins the order in which a command
 * checks its input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/analysis/statistical_tests.hpp"
#include "app/tests/command_runner.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testing;
namespace reference = analysis::reference;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A file whose first parameter numbers the group of each event and whose second holds its value.
class GroupFile : public ::testing::Test {
 protected:
  // One directory serves the whole suite, so a new test should write under a file name of its own
  // rather than reuse one from another test.
  static void SetUpTestSuite() { dir_ = new morvantix::testing::TempDir; }
  static void TearDownTestSuite() { delete dir_; }

  static std::string write(std::string_view name, const std::vector<std::vector<double>>& groups) {
    std::vector<double> events;
    // Events are laid out row by row, two numbers each: groups {{5, 6}, {7}} become 0,5, 0,6, 1,7.
    // An empty inner list writes no event but still uses up its group number.
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (double v : groups[g]) events.insert(events.end(), {static_cast<double>(g), v});
    return write_fcs(*dir_, name, {"group", "value"}, events);
  }

  // The group's events: the first parameter equals g.
  static Json group(const std::string& path, std::size_t g, std::string label = "") {
    // The default label follows the group number, so group 0 is "G0"; tests that expect a label in
    // the answer or in a refusal rely on it or pass their own.
    if (label.empty()) label = "G" + std::to_string(g);
    // The gate reaches a quarter to each side of the number, so g = 1 selects 0.75 to 1.25 and
    // cannot catch groups 0 or 2. A g that was never written gives a valid record whose population
    // is empty. Parameter indexes start at zero, so 1 is the value column.
    return Json{{"label", label}, {"file_path", path}, {"gate", range_gate(0, g - 0.25, g + 0.25)}, {"param_index", 1}};
  }

  // GoogleTest builds a new GroupFile object for each test, so the directory has to be static to
  // outlive a single test.
  static morvantix::testing::TempDir* dir_;
};
morvantix::testing::TempDir* GroupFile::dir_ = nullptr;

Json value_group(std::string label, const std::vector<double>& values) {
  return Json{{"label", std::move(label)}, {"values", values}};
}

// ---- get_group_values ----

TEST_F(GroupFile, GroupValuesAreThinnedForDisplayByIndex) {
  // Each value equals its own index within the group, so the numbers in an answer show directly
  // which indexes the thinning kept.
  std::vector<double> ten, thousand;
  for (int i = 0; i < 10; ++i) ten.push_back(i);
  for (int i = 0; i < 1000; ++i) thousand.push_back(i);
  const std::string path = write("values.fcs", {ten, thousand, {1, kNaN, 3}});
  const Json groups = Json::array({group(path, 0), group(path, 1), group(path, 2), group(path, 7)});
  // The optional separates two requests: nullopt leaves maxPoints out of the arguments, while an
  // empty Json sends it as an explicit null.
  auto values = [&](std::optional<Json> max_points) {
    Json args{{"groups", groups}};
    if (max_points) args["maxPoints"] = *max_points;
    return answer_of("get_group_values", args);
  };
  OrderedJson answer = values(4);
  EXPECT_THAT(keys(answer[0]), ElementsAre("label", "values"));
  EXPECT_EQ(answer[0]["label"], "G0");
  // Ten values cut to four keep the indexes floor(i * 10 / 4): 0, 2.5, 5 and 7.5 give 0, 2, 5 and
  // 7. The last value is not kept by this rule.
  EXPECT_EQ(answer[0]["values"], Json({0.0, 2.0, 5.0, 7.0}));
  // A limit equal to the group's size leaves the group whole.
  EXPECT_EQ(values(10)[0]["values"].size(), 10);
  // Zero means no limit, not an empty list.
  EXPECT_EQ(values(0)[1]["values"].size(), 1000);
  // Without maxPoints the limit is 500, so 1000 values are read at every second index: entry 1 is
  // 2 and entry 499 is 998.
  answer = values(std::nullopt);
  ASSERT_EQ(answer[1]["values"].size(), 500);
  EXPECT_EQ(answer[1]["values"][1], 2.0);
  EXPECT_EQ(answer[1]["values"][499], 998.0);
  // An explicit null behaves like a missing key and falls back to the same 500.
  EXPECT_EQ(values(Json())[1]["values"].size(), 500);
  // JSON has no NaN, so it arrives as null. It keeps its place in the list here, whereas the
  // summary command drops non-finite values.
  EXPECT_EQ(answer[2]["values"], Json({1.0, nullptr, 3.0}));
  EXPECT_EQ(answer[3]["values"], Json::array());  // a gate without events
  EXPECT_EQ(answer_of("get_group_values", Json{{"groups", Json::array()}}), Json::array());
}

TEST_F(GroupFile, AGroupsPopulationIsItsGateWithinItsParent) {
  const std::string path = write("parents.fcs", {{1, 2, 3}, {4, 5, 6}});
  // Both gates must hold: the gate keeps 1, 2, 3 of group 0, and the parent range 1.5 to 10 on the
  // value column then removes the 1.
  Json both = group(path, 0);
  both["parent_gate"] = range_gate(1, 1.5, 10);
  Json parent_only = group(path, 0);
  parent_only.erase("gate");
  parent_only["parent_gate"] = range_gate(1, 1.5, 10);
  // The array form: the first five fields, the spillover lists left off.
  const Json array_form = Json::array({"array", path, range_gate(0, 0.75, 1.25), nullptr, 1});
  // The array record gives its fields by position: label, path, gate, parent gate, parameter
  // index. Its gate selects group 1, hence 4, 5, 6.
  const OrderedJson answer = answer_of("get_group_values", Json{{"groups", {both, parent_only, array_form}}});
  EXPECT_EQ(answer[0]["values"], Json({2.0, 3.0}));
  // Six is every event in the file, including the value 1 that lies outside 1.5 to 10, so a parent
  // gate given without a gate does not narrow the population.
  EXPECT_EQ(answer[1]["values"].size(), 6);
  EXPECT_EQ(answer[2]["label"], "array");
  EXPECT_EQ(answer[2]["values"], Json({4.0, 5.0, 6.0}));
}

// Each case spoils one field of an otherwise valid record. The error names the argument `groups`
// and the command, then the reason, so all cases share one prefix.
TEST_F(GroupFile, GroupRecordsAreReadByTheirOwnKeys) {
  const std::string path = write("records.fcs", {{1, 2, 3}});
  const std::string prefix = "invalid args `groups` for command `get_group_values`: ";
  struct Case {
    Json group;
    std::string message;
  };
  // A whole number written as a float is still refused: 2.0 is a floating point value in JSON, and
  // the index must be an unsigned integer.
  Json fractional = group(path, 0);
  fractional["param_index"] = 2.0;
  Json negative = group(path, 0);
  negative["param_index"] = -1;
  Json no_label = group(path, 0);
  no_label.erase("label");
  // Keys inside a group record use snake case, although the command's own arguments, such as
  // testType and maxPoints, use camel case. The camel case spelling counts as a missing field.
  Json camel = group(path, 0);
  camel.erase("file_path");
  camel["filePath"] = path;
  Json null_value = group(path, 0);
  null_value["spillover_channels"] = {"value"};
  null_value["spillover_values"] = {nullptr};
  // Array records are bounded on both sides. Four entries stop before the parameter index, which
  // is required, and eight exceed the seven fields; five are enough, as the array form in the
  // previous test shows.
  const Case cases[] = {
      {fractional, "invalid type: floating point `2.0`, expected u64"},
      {negative, "invalid value: integer `-1`, expected u64"},
      {no_label, "missing field `label`"},
      {camel, "missing field `file_path`"},
      {null_value, "invalid type: null, expected f64"},
      {Json::array({"short", path, nullptr, nullptr}),
       "invalid length 4, expected struct StatTestGroup with 7 elements"},
      {Json::array({"long", path, nullptr, nullptr, 1, nullptr, nullptr, 8}),
       "invalid length 8, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group.dump());
    EXPECT_EQ(failure_of("get_group_values", Json{{"groups", {c.group}}}), prefix + c.message);
  }
}

TEST_F(GroupFile, AGroupThatCannotBeLoadedFailsTheWholeCommand) {
  const std::string path = write("loading.fcs", {{1, 2, 3}});
  Json unreadable = group(path, 0, "B");
  unreadable["file_path"] = "/no/such/file.fcs";
  // The bad record sits between two good ones, so this also shows that no partial answer is
  // returned. Only the start of the message is compared, since the rest depends on the path and
  // the system.
  EXPECT_THAT(failure_of("get_group_values", Json{{"groups", {group(path, 0), unreadable, group(path, 0)}}}),
              HasSubstr("Failed to open FCS file: "));
  // The index is a valid unsigned number, so the record parses; the range can only be checked once
  // the file's parameter count is known.
  Json far = group(path, 0);
  far["param_index"] = 5;
  EXPECT_EQ(failure_of("get_group_values", Json{{"groups", {far}}}),
            "Parameter index 5 out of range (this file has 2 parameters, 0-1)");
  // Two channels need a 2 x 2 matrix, so three values are refused by count.
  Json spill = group(path, 0);
  spill["spillover_channels"] = {"group", "value"};
  spill["spillover_values"] = {1, 0, 1};
  EXPECT_EQ(failure_of("get_group_values", Json{{"groups", {spill}}}),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  spill["spillover_values"] = nullptr;  // a lone channel list: no compensation
  EXPECT_EQ(answer_of("get_group_values", Json{{"groups", {spill}}})[0]["values"].size(), 3);
}

// ---- run_statistical_test on populations ----

TEST_F(GroupFile, PopulationTestsAgreeWithTheReferenceTables) {
  // Every case gets a file of its own with group 0 as A and group 1 as B, so the figures must
  // survive the trip through the file and the gates.
  for (const auto& c : reference::kTwoGroupCases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(std::string(c.name) + ".fcs", {c.a, c.b});
    const Json groups = Json::array({group(path, 0, "A"), group(path, 1, "B")});
    OrderedJson welch = answer_of("run_statistical_test", Json{{"testType", "welch"}, {"groups", groups}});
    // ElementsAre also fixes the order of the keys, so adding or moving a field in the answer
    // breaks this check.
    EXPECT_THAT(keys(welch), ElementsAre("test_name", "statistic", "p_value", "p_value_formatted", "significance",
                                         "degrees_of_freedom", "denominator_degrees_of_freedom", "method",
                                         "significant", "group_labels", "group_sizes", "group_means", "group_std_devs",
                                         "group_medians", "normality", "difference"));
    EXPECT_EQ(welch["test_name"], "Welch's t-test");
    expect_close(welch["statistic"], c.welch_t, 1e-9);
    expect_close(welch["degrees_of_freedom"], c.welch_df, 1e-9);
    expect_close(welch["p_value"], c.welch_p, 1e-9);
    EXPECT_EQ(welch["group_labels"], Json({"A", "B"}));
    EXPECT_EQ(welch["group_sizes"], Json({c.a.size(), c.b.size()}));
    // The t-test reports one normality entry per group, in group order; Mann-Whitney below assumes
    // no normal distribution and returns an empty list.
    EXPECT_EQ(welch["normality"].size(), 2);
    EXPECT_EQ(welch["normality"][1]["label"], "B");
    // The difference field is filled by the paired tests only; here it is present but null.
    EXPECT_TRUE(welch["difference"].is_null());
    const OrderedJson mw = answer_of("run_statistical_test", Json{{"testType", "mann-whitney"}, {"groups", groups}});
    expect_close(mw["statistic"], c.mw_u, 1e-12);
    expect_close(mw["p_value"], c.mw_p, 1e-9);
    EXPECT_EQ(mw["method"], c.mw_method);
    EXPECT_EQ(mw["normality"], Json::array());
  }
  for (const auto& c : reference::kMultiGroupCases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(std::string(c.name) + ".fcs", c.groups);
    Json groups = Json::array();
    for (std::size_t g = 0; g < c.groups.size(); ++g) groups.push_back(group(path, g));
    const OrderedJson anova = answer_of("run_statistical_test", Json{{"testType", "anova"}, {"groups", groups}});
    expect_close(anova["statistic"], c.anova_f, 1e-9);
    expect_close(anova["p_value"], c.anova_p, 1e-8);
    // The F test has k - 1 and N - k degrees of freedom, with N counted over all groups: three
    // groups of four events would give 2 and 9.
    std::size_t total = 0;
    for (const auto& g : c.groups) total += g.size();
    EXPECT_EQ(anova["degrees_of_freedom"], static_cast<double>(c.groups.size() - 1));
    EXPECT_EQ(anova["denominator_degrees_of_freedom"], static_cast<double>(total - c.groups.size()));
    EXPECT_EQ(anova["normality"].size(), c.groups.size());
    const OrderedJson kw = answer_of("run_statistical_test", Json{{"testType", "kruskalwallis"}, {"groups", groups}});
    expect_close(kw["statistic"], c.kruskal_h, 1e-9);
    expect_close(kw["p_value"], c.kruskal_p, 1e-8);
  }
}

// Group numbers in the file stand for special inputs: 3 has a single event, 4 and 5 are constant,
// and 9 does not exist. The cases with two faults fix the order of the checks.
TEST_F(GroupFile, PopulationTestRefusals) {
  const std::string path = write("refusals.fcs", {{1, 2, 3, 4}, {2, 3, 4, 6}, {5, 6, 7}, {4}, {3, 3, 3}, {5, 5}});
  const std::string missing = "/no/such/file.fcs";
  auto run = [](std::string type, Json groups) {
    return failure_of("run_statistical_test", Json{{"testType", std::move(type)}, {"groups", std::move(groups)}});
  };
  Json unreadable = group(path, 1);
  unreadable["file_path"] = missing;
  // The file cannot be opened, yet the count is what gets reported, so the minimum of two groups
  // is checked before anything is loaded.
  EXPECT_EQ(run("ttest", Json::array({unreadable})), "Need at least 2 groups for comparison");
  EXPECT_EQ(run("ttest", Json::array()), "Need at least 2 groups for comparison");
  EXPECT_EQ(run("ttest", Json::array({group(path, 0), group(path, 1), group(path, 2)})),
            "t-test requires exactly 2 groups");
  // Three groups are too many for a t-test, but the load error wins: the exact count is checked
  // only after all files are read. Compare the case just above, where every file loads.
  EXPECT_THAT(run("ttest", Json::array({group(path, 0), unreadable, group(path, 2)})),
              HasSubstr("Failed to open FCS file"));
  EXPECT_EQ(run("mannwhitney", Json::array({group(path, 0), group(path, 1), group(path, 2)})),
            "Mann-Whitney U test requires exactly 2 groups");
  // Type names are matched exactly: capitals are not folded and the trailing space in "anova " is
  // not trimmed.
  for (const char* type : {"TTest", "Welch", "anova "}) {
    EXPECT_EQ(run(type, Json::array({group(path, 0), group(path, 1)})), std::string("Unknown test type: ") + type);
  }
  EXPECT_EQ(run("welch", Json::array({group(path, 0), group(path, 9, "nine")})), "Group 'nine' has no events");
  // One event has no sample variance, so the test cannot be computed even though the group is not
  // empty.
  EXPECT_EQ(run("t-test", Json::array({group(path, 0), group(path, 3)})),
            "Could not compute t-test (insufficient data or zero variance)");
  // {3, 3, 3} and {5, 5} have different means but no spread, which would put a zero in the
  // denominator of t.
  EXPECT_EQ(run("ttest", Json::array({group(path, 4), group(path, 5)})),
            "Could not compute t-test (insufficient data or zero variance)");
  EXPECT_EQ(failure_of("run_statistical_test", Json{{"groups", Json::array()}}),
            "invalid args `testType` for command `run_statistical_test`: command run_statistical_test missing required "
            "key testType");
}

TEST_F(GroupFile, NormalityChecksOfTheParametricTests) {
  // The sine gives values with spread, so the size of 6000 is the only reason left for refusing
  // the check.
  std::vector<double> big(6000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::sin(static_cast<double>(i)) * 10;
  const std::string path = write("normality.fcs", {big, {1, 2}, {4, 4, 4, 4}, {1, 2, 4, 8, kNaN}});
  // A refused normality check does not fail the command: the ANOVA still answers, and each group
  // carries its own refusal code or null.
  const OrderedJson anova = answer_of(
      "run_statistical_test",
      Json{{"testType", "anova"}, {"groups", {group(path, 0), group(path, 1), group(path, 2), group(path, 3)}}});
  const OrderedJson& n = anova["normality"];
  ASSERT_EQ(n.size(), 4);
  EXPECT_THAT(keys(n[0]), ElementsAre("label", "n", "w", "p_value", "p_value_formatted", "refusal"));
  EXPECT_EQ(n[0]["refusal"], "too_many");
  EXPECT_EQ(n[0]["n"], 6000);
  EXPECT_TRUE(n[0]["w"].is_null() && n[0]["p_value"].is_null() && n[0]["p_value_formatted"].is_null());
  EXPECT_EQ(n[1]["refusal"], "too_few");
  EXPECT_EQ(n[2]["refusal"], "identical");
  // The NaN is left out before counting, so five events give n = 4, enough for a result. The group
  // size below follows the same count.
  EXPECT_EQ(n[3]["n"], 4);
  EXPECT_TRUE(n[3]["refusal"].is_null());
  EXPECT_FALSE(n[3]["w"].is_null());
  EXPECT_EQ(anova["group_sizes"][3], 4);
  EXPECT_EQ(anova["group_std_devs"][2], 0.0);
}

TEST(SignificanceLabel, FollowsTheOneRuleForShownPValues) {
  struct Case {
    double p;
    const char* text;
    const char* mark;
  };
  // Each threshold is exclusive: 0.0001 gets three marks, not four, and 0.05 gets none. Below
  // 0.001 the text has four decimals, from there on three. The mark comes from the unrounded
  // value, so 0.000999 is shown as 0.0010 but still earns three marks. NaN is shown as text and
  // counts as not significant.
  const Case cases[] = {{0.00005, "< 0.0001", "****"}, {0.0001, "0.0001", "***"}, {0.00042, "0.0004", "***"},
                        {0.000999, "0.0010", "***"},   {0.001, "0.001", "**"},    {0.0234, "0.023", "*"},
                        {0.05, "0.050", "ns"},         {1, "1.000", "ns"},        {kNaN, "NaN", "ns"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    const auto [text, mark] = significance_label(c.p);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(mark, c.mark);
  }
}

// ---- run_test_on_value_groups and run_paired_test ----

TEST(ValueGroupTests, AgreeWithTheReferenceTablesAndRefuseInOrder) {
  // The same cases as the population test, sent inline. The type goes by an alias here, "t-test"
  // for "welch" and "mannwhitney" for "mann-whitney", and must reach the same figures.
  for (const auto& c : reference::kTwoGroupCases) {
    SCOPED_TRACE(c.name);
    const Json groups = Json::array({value_group("A", c.a), value_group("B", c.b)});
    const OrderedJson welch = answer_of("run_test_on_value_groups", Json{{"testType", "t-test"}, {"groups", groups}});
    expect_close(welch["statistic"], c.welch_t, 1e-9);
    expect_close(welch["p_value"], c.welch_p, 1e-9);
    const OrderedJson mw = answer_of("run_test_on_value_groups", Json{{"testType", "mannwhitney"}, {"groups", groups}});
    expect_close(mw["p_value"], c.mw_p, 1e-9);
  }
  const auto run = [](std::string type, Json groups) {
    return failure_of("run_test_on_value_groups", Json{{"testType", std::move(type)}, {"groups", std::move(groups)}});
  };
  const Json a = value_group("A", {1, 2, 3}), b = value_group("B", {}), c = value_group("C", {4, 5, 7});
  EXPECT_EQ(run("welch", Json::array({a})), "Need at least 2 groups for comparison");
  // The type is unknown too, but the empty group is reported first. The type is judged next, and
  // the exact number of groups last.
  EXPECT_EQ(run("unknown", Json::array({a, b, c})), "Group 'B' has no values");
  EXPECT_EQ(run("Welch", Json::array({a, c})), "Unknown test type: Welch");
  // Passing the same group twice is no error in itself; the ANOVA below accepts this very list and
  // reports three normality entries.
  EXPECT_EQ(run("welch", Json::array({a, c, a})), "t-test requires exactly 2 groups");
  EXPECT_EQ(
      answer_of("run_test_on_value_groups", Json{{"testType", "anova"}, {"groups", {a, c, a}}})["normality"].size(), 3);
  // The means differ but neither group varies, so the within-group variance that F divides by is
  // zero.
  EXPECT_EQ(run("anova", Json::array({value_group("X", {2, 2}), value_group("Y", {3, 3})})), "Could not compute ANOVA");
  EXPECT_THAT(run("anova", Json::array({Json{{"label", "x"}}})), HasSubstr("missing field `values`"));
  EXPECT_THAT(run("anova", Json::array({Json::array({"x"})})),
              HasSubstr("invalid length 1, expected struct ValueGroup with 2 elements"));
}

// A nullopt becomes a JSON null, which marks a missing measurement while keeping its position,
// since pairs are matched by index.
Json paired_group(std::string label, const std::vector<std::optional<double>>& values) {
  Json list = Json::array();
  for (const auto& v : values) list.push_back(v ? Json(*v) : Json());
  return Json{{"label", std::move(label)}, {"values", std::move(list)}};
}

// A vector of double does not convert to a vector of optionals, so complete data needs this
// overload.
Json paired_group(std::string label, const std::vector<double>& values) {
  return Json{{"label", std::move(label)}, {"values", values}};
}

TEST(PairedTests, AgreeWithTheReferenceTables) {
  for (const auto& c : reference::kPairedCases) {
    SCOPED_TRACE(c.name);
    const Json groups = Json::array({paired_group("before", c.a), paired_group("after", c.b)});
    const OrderedJson t = answer_of("run_paired_test", Json{{"testType", "paired-t"}, {"groups", groups}});
    EXPECT_EQ(t["test_name"], "Paired t-test");
    expect_close(t["statistic"], c.t, 1e-9);
    expect_close(t["p_value"], c.t_p, 1e-9);
    // Pairs are the unit here, so there are n - 1 degrees of freedom for n pairs, not a count over
    // both groups.
    EXPECT_EQ(t["degrees_of_freedom"], static_cast<double>(c.a.size() - 1));
    EXPECT_EQ(t["group_sizes"], Json({c.a.size(), c.a.size()}));
    // Only the differences need to be normal, so there is one entry instead of two, and its label
    // is built from both group labels with a true minus sign (U+2212), not a hyphen.
    ASSERT_EQ(t["normality"].size(), 1);
    EXPECT_EQ(t["normality"][0]["label"], "before \u2212 after");
    double mean = 0;
    // The expected sign is first group minus second: before 5 and after 3 count as +2. Swapping
    // the groups would flip it.
    for (std::size_t i = 0; i < c.a.size(); ++i) mean += (c.a[i] - c.b[i]) / static_cast<double>(c.a.size());
    expect_close(t["difference"], mean, 1e-9);

    const OrderedJson w = answer_of("run_paired_test", Json{{"testType", "wilcoxon"}, {"groups", groups}});
    EXPECT_EQ(w["test_name"], "Wilcoxon signed-rank");
    expect_close(w["statistic"], c.w_plus, 1e-12);
    expect_close(w["p_value"], c.w_p, 1e-9);
    EXPECT_EQ(w["method"], c.w_method);
    // The rank test has no degrees of freedom, but it still reports the difference, so a null in
    // one field says nothing about the other.
    EXPECT_TRUE(w["degrees_of_freedom"].is_null());
    EXPECT_EQ(w["normality"], Json::array());
    EXPECT_FALSE(w["difference"].is_null());
  }
}

TEST(PairedTests, RefusalsAndTheExactBranchLimit) {
  const auto run = [](std::string type, Json groups) {
    return failure_of("run_paired_test", Json{{"testType", std::move(type)}, {"groups", std::move(groups)}});
  };
  const std::vector<double> five = {1, 2, 3, 4, 5};
  // The type is unknown as well, so this shows that the number of groups is checked before the
  // type.
  EXPECT_EQ(run("nonsense", Json::array({paired_group("a", five), paired_group("b", five), paired_group("c", five)})),
            "A paired test compares exactly 2 groups");
  EXPECT_EQ(run("paired", Json::array({paired_group("a", five), paired_group("b", five)})),
            "Unknown test type: paired");
  // Six entries of which five are filled: lengths are compared with nulls included, so this does
  // not match the five values of the other group.
  const std::vector<std::optional<double>> with_null = {1, std::nullopt, 3, 4, 5, 6};
  for (const char* type : {"paired-t", "wilcoxon"}) {
    EXPECT_EQ(run(type, Json::array({paired_group("a", five), paired_group("b", with_null)})),
              "A paired test needs the same number of values in both groups: 'a' has 5, 'b' has 6");
  }
  // A pair is dropped if either side is null. Index 1 lacks a and index 2 lacks b, which leaves
  // only (1, 2), one short of what the t-test needs.
  EXPECT_EQ(run("paired-t", Json::array({paired_group("a", std::vector<std::optional<double>>{1, std::nullopt, 3}),
                                         paired_group("b", std::vector<std::optional<double>>{2, 5, std::nullopt})})),
            "A paired test needs at least 2 complete pairs; 1 found");
  // Every difference is -3, so their standard deviation is zero and t has nothing to divide by.
  // The Wilcoxon test just below accepts the same data, because equal non-zero differences can
  // still be ranked.
  const std::vector<double> shifted = {4, 5, 6, 7, 8};
  EXPECT_EQ(
      run("paired-t", Json::array({paired_group("a", five), paired_group("b", shifted)})),
      "Every pair differs by the same amount, so the paired t-test is undefined (the differences have no spread)");
  EXPECT_TRUE(run_command("run_paired_test", Json{{"testType", "wilcoxon"},
                                                  {"groups", {paired_group("a", five), paired_group("b", shifted)}}}));
  const std::vector<std::optional<double>> nothing(3);
  EXPECT_EQ(run("wilcoxon", Json::array({paired_group("a", nothing), paired_group("b", nothing)})),
            "A paired test needs at least 1 complete pairs; 0 found");
  // Five complete pairs are enough in number, but zero differences carry no sign and take no rank.
  EXPECT_EQ(run("wilcoxon", Json::array({paired_group("a", five), paired_group("b", five)})),
            "Every pair has a difference of zero, so the Wilcoxon test has nothing to rank");

  // The method switches at 50 pairs. Every third pair has a difference of zero, so only 32 of 49
  // and 33 of 50 differ; the limit therefore goes by the pairs given, not by those that are
  // ranked.
  for (std::size_t n : {49, 50}) {
    std::vector<double> a, b;
    for (std::size_t i = 0; i < n; ++i) {
      a.push_back(static_cast<double>(i));
      b.push_back(static_cast<double>(i) + (i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 1.5 : -0.5)));
    }
    const OrderedJson w = answer_of(
        "run_paired_test", Json{{"testType", "wilcoxon"}, {"groups", {paired_group("a", a), paired_group("b", b)}}});
    EXPECT_EQ(w["method"], n < 50 ? "exact" : "normal_approximation");
    EXPECT_EQ(w["group_sizes"], Json({n, n}));
  }
}

// ---- get_group_summary and get_value_group_summary ----

TEST(ValueGroupSummary, BoxPlotSummariesOfValueGroups) {
  // 5000 values of 0 or 1 hold both quartiles at 0 and 1, so the 1001 values from 1000 to 2000 all
  // lie far outside the whiskers, one more than the outlier list may hold.
  std::vector<double> many;
  for (int i = 0; i < 5000; ++i) many.push_back(i % 2 == 0 ? 0 : 1);
  for (int i = 0; i < 1001; ++i) many.push_back(1000 + i);
  const Json groups = Json::array({value_group("empty", {}), value_group("one", {7}),
                                   value_group("outlier", {1, 2, 3, 4, 100}), value_group("four", {1, 2, 3, 4}),
                                   value_group("many", many)});
  const OrderedJson s = answer_of("get_value_group_summary", Json{{"groups", groups}});
  ASSERT_EQ(s.size(), 5);
  EXPECT_THAT(keys(s[0]),
              ElementsAre("label", "count", "mean", "median", "std_dev", "sem", "min", "max", "q1", "q3", "whisker_low",
                          "whisker_high", "outliers", "outlier_count", "geometric_mean", "cv", "ci95_half_width"));
  EXPECT_EQ(s[0]["count"], 0);
  EXPECT_EQ(s[0]["outliers"], Json::array());
  EXPECT_EQ(s[0]["outlier_count"], 0);
  // An empty group is not refused here, unlike in the tests: it has a count of 0, an empty outlier
  // list, and null for whatever needs a value.
  for (const char* key : {"mean", "median", "q1", "whisker_low", "geometric_mean", "ci95_half_width"})
    EXPECT_TRUE(s[0][key].is_null()) << key;
  for (const char* key : {"mean", "median", "min", "max", "q1", "q3", "whisker_low", "whisker_high"})
    EXPECT_EQ(s[1][key], 7.0) << key;
  // Spread is divided by n - 1, which is zero for one value, so these are null, while the position
  // figures above are all 7.
  for (const char* key : {"std_dev", "sem", "cv", "ci95_half_width"}) EXPECT_TRUE(s[1][key].is_null()) << key;
  // For {1, 2, 3, 4, 100} the quartiles are 2 and 4. Fences 1.5 times that range away lie at -1
  // and 7, so the whiskers stop at the data values 1 and 4, and 100 is an outlier.
  EXPECT_EQ(s[2]["q1"], 2.0);
  EXPECT_EQ(s[2]["q3"], 4.0);
  EXPECT_EQ(s[2]["whisker_low"], 1.0);
  EXPECT_EQ(s[2]["whisker_high"], 4.0);
  EXPECT_EQ(s[2]["outliers"], Json({100.0}));
  // Quartiles are interpolated between neighbours: a quarter of the way through four values is
  // position 0.75, between 1 and 2, which gives 1.75.
  EXPECT_EQ(s[3]["q1"], 1.75);
  EXPECT_EQ(s[3]["q3"], 3.25);
  EXPECT_EQ(s[3]["outlier_count"], 0);
  // The count stays at the full 1001 although the list is cut to 1000. Both ends survive the cut:
  // keeping floor(i * 1001 / 1000), as for display values, would end at 1999 and lose the 2000.
  EXPECT_EQ(s[4]["outlier_count"], 1001);
  ASSERT_EQ(s[4]["outliers"].size(), 1000);
  EXPECT_EQ(s[4]["outliers"][0], 1000.0);
  EXPECT_EQ(s[4]["outliers"][999], 2000.0);
  EXPECT_EQ(answer_of("get_value_group_summary", Json{{"groups", Json::array()}}), Json::array());
}

TEST_F(GroupFile, PopulationSummariesSkipNonFiniteValuesAndFailOnTheFirstUnreadableGroup) {
  const std::string path = write("summary.fcs", {{1, kNaN, 3, std::numeric_limits<double>::infinity(), 5}});
  const OrderedJson s = answer_of("get_group_summary", Json{{"groups", {group(path, 0, "A")}}});
  EXPECT_EQ(s[0]["label"], "A");
  // NaN and infinity are left out before anything is computed, so 1, 3 and 5 give a count of 3, a
  // mean of 3 and a maximum of 5.
  EXPECT_EQ(s[0]["count"], 3);
  EXPECT_EQ(s[0]["mean"], 3.0);
  EXPECT_EQ(s[0]["max"], 5.0);
  Json unreadable = group(path, 0, "B");
  unreadable["file_path"] = "/no/such/file.fcs";
  EXPECT_THAT(failure_of("get_group_summary", Json{{"groups", {group(path, 0), unreadable}}}),
              HasSubstr("Failed to open FCS file"));
}

// ---- run_pairwise_tests and run_pairwise_on_value_groups ----

Json value_groups(const std::vector<std::vector<double>>& groups) {
  // Labels follow the position, like those of the population groups, so an index in a comparison
  // can be matched to its label.
  Json out = Json::array();
  for (std::size_t g = 0; g < groups.size(); ++g) out.push_back(value_group("G" + std::to_string(g), groups[g]));
  return out;
}

TEST(PairwiseOnValueGroups, AgreesWithTheReferenceTables) {
  for (const auto& c : reference::kTukeyCases) {
    SCOPED_TRACE(c.name);
    const OrderedJson r = answer_of("run_pairwise_on_value_groups",
                                    Json{{"testType", "anova"}, {"groups", value_groups(c.groups)}});
    EXPECT_THAT(keys(r), ElementsAre("method", "method_name", "comparisons"));
    ASSERT_EQ(r["comparisons"].size(), c.q.size());
    EXPECT_THAT(keys(r["comparisons"][0]),
                ElementsAre("group_a", "group_b", "group_a_index", "group_b_index", "statistic", "p_value",
                            "p_adjusted", "p_value_formatted", "significance", "significant"));
    // The tables list their values in the order of the comparisons, so entry k belongs to the k-th
    // pair.
    for (std::size_t k = 0; k < c.q.size(); ++k) {
      expect_close(r["comparisons"][k]["statistic"], c.q[k], 1e-9);
      EXPECT_NEAR(r["comparisons"][k]["p_adjusted"].get<double>(), c.p[k], 1e-6);
    }
  }
  // No post-hoc test is named, so the command picks one from the test type and the groups. These
  // two checks rely on the order of the table: its first case must lead to Tukey HSD and its
  // second to Tukey-Kramer.
  EXPECT_EQ(
      answer_of("run_pairwise_on_value_groups",
                Json{{"testType", "anova"}, {"groups", value_groups(reference::kTukeyCases[0].groups)}})["method"],
      "tukey_hsd");
  EXPECT_EQ(
      answer_of("run_pairwise_on_value_groups",
                Json{{"testType", "anova"}, {"groups", value_groups(reference::kTukeyCases[1].groups)}})["method"],
      "tukey_kramer");
  for (const auto& c : reference::kDunnCases) {
    SCOPED_TRACE(c.name);
    const OrderedJson r = answer_of("run_pairwise_on_value_groups",
                                    Json{{"testType", "kruskal-wallis"}, {"groups", value_groups(c.groups)}});
    EXPECT_EQ(r["method"], "dunn_bonferroni");
    ASSERT_EQ(r["comparisons"].size(), c.z.size());
    const double pairs = static_cast<double>(c.z.size());
    for (std::size_t k = 0; k < c.z.size(); ++k) {
      expect_close(r["comparisons"][k]["statistic"], c.z[k], 1e-9);
      expect_close(r["comparisons"][k]["p_value"], c.p[k], 1e-9);
      // Bonferroni multiplies each p-value by the number of pairs and stops at 1: with three pairs
      // 0.01 becomes 0.03, and 0.4 becomes 1 instead of 1.2.
      expect_close(r["comparisons"][k]["p_adjusted"], std::min(c.p[k] * pairs, 1.0), 1e-9);
    }
  }
}

TEST(PairwiseOnValueGroups, ComparisonOrderControlsAndRefusals) {
  const std::vector<std::vector<double>> four = {{1, 2, 3, 4}, {2, 3, 4, 5.5}, {6, 7, 8, 9}, {3, 5, 4, 2}};
  const auto run = [](Json args) { return answer_of("run_pairwise_on_value_groups", std::move(args)); };
  const auto refuse = [](Json args) { return failure_of("run_pairwise_on_value_groups", std::move(args)); };
  OrderedJson r = run(Json{{"testType", "welch"}, {"groups", value_groups(four)}, {"postHoc", "holm-sidak"}});
  ASSERT_EQ(r["comparisons"].size(), 6);
  // Four groups make 4 * 3 / 2 = 6 pairs, with the lower index first and the second index running
  // fastest.
  const std::pair<int, int> order[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(r["comparisons"][k]["group_a_index"], order[k].first);
    EXPECT_EQ(r["comparisons"][k]["group_b_index"], order[k].second);
  }
  EXPECT_EQ(r["method_name"], "Holm-\u0160\u00edd\u00e1k multiple comparisons (pooled-SD t-tests, step-down adjusted)");

  // Dunnett compares each group with the control only, so three groups give two comparisons. The
  // control is group_a in both, even against group 0, where its index is the higher one.
  r = run(Json{{"testType", "anova"},
               {"groups", value_groups({four[0], four[1], four[2]})},
               {"postHoc", "dunnett"},
               {"control", 1}});
  ASSERT_EQ(r["comparisons"].size(), 2);
  EXPECT_EQ(r["comparisons"][0]["group_a_index"], 1);
  EXPECT_EQ(r["comparisons"][0]["group_b_index"], 0);
  EXPECT_EQ(r["comparisons"][1]["group_a_index"], 1);
  EXPECT_EQ(r["comparisons"][1]["group_b_index"], 2);

  const Json two = value_groups({four[0], four[1]});
  EXPECT_EQ(refuse(Json{{"testType", "anova"}, {"groups", value_groups({four[0]})}}), "Need at least 2 groups");
  EXPECT_EQ(refuse(Json{{"testType", "anova"},
                        {"groups", {value_group("A", four[0]), value_group("B", {}), value_group("C", four[2])}}}),
            "Group 'B' has no values");
  // Each post-hoc test belongs to certain main tests; a known name after the wrong one gets a
  // different refusal from an unknown name.
  EXPECT_EQ(refuse(Json{{"testType", "kruskal-wallis"}, {"groups", two}, {"postHoc", "tukey"}}),
            "Post-hoc test tukey does not follow kruskal-wallis");
  EXPECT_EQ(refuse(Json{{"testType", "anova"}, {"groups", two}, {"postHoc", "dunn-holm"}}),
            "Post-hoc test dunn-holm does not follow anova");
  EXPECT_EQ(refuse(Json{{"testType", "anova"}, {"groups", two}, {"postHoc", "Tukey"}}), "Unknown post-hoc test: Tukey");
  // The post-hoc name is misspelt too, but the test type is reported, so it is checked first.
  EXPECT_EQ(refuse(Json{{"testType", "ttest"}, {"groups", two}, {"postHoc", "dunnet"}}),
            "Unknown test type for pairwise: ttest");
  // The control index starts at zero in the request and at one in the message, so 2 is reported as
  // group 3. It is checked even though Tukey has no control group.
  EXPECT_EQ(refuse(Json{{"testType", "anova"}, {"groups", two}, {"postHoc", "tukey"}, {"control", 2}}),
            "Control group 3 does not exist");
  // A negative index already fails while the arguments are read, so the message names the argument
  // instead of a group.
  EXPECT_THAT(refuse(Json{{"testType", "anova"}, {"groups", two}, {"control", -1}}),
              HasSubstr("invalid args `control` for command `run_pairwise_on_value_groups`"));
  EXPECT_THAT(refuse(Json{{"testType", "anova"}, {"groups", {5, 6}}}), HasSubstr("struct ValueGroup"));
}

TEST_F(GroupFile, PairwiseOnPopulations) {
  // Group 1 has events but no finite value, while group 5, used below, has no events at all. Only
  // the second is refused; the first gives an answer with an empty list.
  const std::string path = write("pairwise.fcs", {{1, 2, 3, 4}, {kNaN, kNaN}, {6, 7, 8}});
  const OrderedJson r = answer_of(
      "run_pairwise_tests", Json{{"testType", "anova"}, {"groups", {group(path, 0), group(path, 1), group(path, 2)}}});
  EXPECT_EQ(r["comparisons"], Json::array());  // a group without finite values leaves Tukey nothing to compare
  EXPECT_EQ(failure_of("run_pairwise_tests",
                       Json{{"testType", "anova"}, {"groups", {group(path, 0), group(path, 5, "B"), group(path, 2)}}}),
            "Group 'B' has no events");
  EXPECT_EQ(failure_of("run_pairwise_tests", Json{{"testType", "anova"}, {"groups", {group(path, 0)}}}),
            "Need at least 2 groups");
  // The request spells the method with hyphens, the answer with underscores. Two groups leave a
  // single pair.
  const OrderedJson ok = answer_of("run_pairwise_tests", Json{{"testType", "mann-whitney"},
                                                              {"groups", {group(path, 0), group(path, 2)}},
                                                              {"postHoc", "mann-whitney-bonferroni"}});
  ASSERT_EQ(ok["comparisons"].size(), 1);
  EXPECT_EQ(ok["method"], "mann_whitney_bonferroni");
}

}  // namespace
}  // namespace morvantix::app
