// Graph Builder's answers read as records, and the text the model reads about a drawn figure.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/ai/figures/figures.hpp"

namespace morvantix::ai::figures {
namespace {

// Turns a reading into one comparable string: the error text when reading fails, or "(read)" when
// it succeeds. Because "(read)" matches none of the expected messages, an answer that is wrongly
// accepted shows up as an ordinary string mismatch.
std::string report_error(const char* answer) {
  auto report = read_figure_report(Json::parse(answer));
  return report ? "(read)" : report.error();
}

// Covers both accepted shapes of an answer, an object with named fields and an array with fields
// by position, followed by the exact message for refused ones.
TEST(FigureReportReading, ObjectsArraysAndTheirMessages) {
  // The smallest accepted answer. With ok alone, list fields come back empty and optional fields
  // come back unset, so later code need not tell an absent list from an empty one.
  const auto bare = read_figure_report(Json::parse(R"({"ok": true})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->ok);
  EXPECT_TRUE(bare->warnings.empty() && bare->groups.empty() && bare->normality.empty() && bare->brackets.empty());
  EXPECT_FALSE(bare->error || bare->test || bare->post_hoc || bare->chart_type || bare->center || bare->error_bars);

  // Keys the record does not know, here svg, refusal and std_dev, are skipped without an error. A
  // nested record may also be an array: the normality row is read by position as label, n, w,
  // p_value and refusal, with null for the unset last place.
  const auto full = read_figure_report(Json::parse(R"({
      "ok": true, "svg": "<svg/>", "refusal": "x", "warnings": ["w1", "w2"], "chart_type": "box",
      "groups": [{"label": "A", "n": 12, "mean": 3, "std_dev": 1.5, "median": null}],
      "test": {"name": "Welch's t-test", "statistic": -2.5, "df": 17.5, "p_value": 0.012, "p_formatted": "0.012",
               "significance": "*", "method": "exact"},
      "normality": [["A", 12, 0.97, 0.8, null]], "post_hoc": null,
      "brackets": [{"a": "A", "b": "B", "label": "*"}]})"));
  // The error is streamed only when the assertion fails. That matters because error() may be
  // called only on a result that holds no value.
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->warnings, (std::vector<std::string>{"w1", "w2"}));
  ASSERT_EQ(full->groups.size(), 1u);
  EXPECT_EQ(full->groups[0].n, 12u);
  EXPECT_EQ(full->groups[0].mean, 3.0);
  // The answer carried std_dev, not sd, so the field stays unset: the spread is read from the key
  // sd alone. The median on the next line is unset for another reason, an explicit null.
  EXPECT_EQ(full->groups[0].sd, std::nullopt);
  EXPECT_EQ(full->groups[0].median, std::nullopt);
  EXPECT_EQ(full->test->df, 17.5);
  EXPECT_EQ(full->test->method, "exact");
  EXPECT_EQ(full->normality[0].w, 0.97);
  // null is accepted for an optional record such as post_hoc, while the table below shows that
  // null is refused for a list such as groups.
  EXPECT_EQ(full->post_hoc, std::nullopt);
  EXPECT_EQ(full->chart_type, "box");

  // In the array form ok comes first and error second. Trailing places may be left out: two of the
  // eleven are enough here.
  const auto in_array = read_figure_report(Json::parse(R"([false, "no data"])"));
  ASSERT_TRUE(in_array.has_value());
  EXPECT_FALSE(in_array->ok);
  EXPECT_EQ(in_array->error, "no data");

  // Numbers are checked by kind: a count refuses 12.0 and -1, while a measured value such as mean
  // takes the integer 3 but not the text "3". A failure deep in a list carries no position, so the
  // third group's missing label reads the same as a first one's would. In the array form an empty
  // array fails at length 0, and twelve places fail because the record has eleven.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({})", "missing field `ok`"},
      {R"(null)", "invalid type: null, expected struct FigureReport"},
      {R"("drawn")", "invalid type: string \"drawn\", expected struct FigureReport"},
      {R"({"ok": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"ok": true, "groups": null})", "invalid type: null, expected a sequence"},
      {R"({"ok": true, "groups": [{"label": "A", "n": 12.0}]})", "invalid type: floating point `12.0`, expected usize"},
      {R"({"ok": true, "groups": [{"label": "A", "n": -1}]})", "invalid value: integer `-1`, expected usize"},
      {R"({"ok": true, "groups": [{"label": "A", "n": 1, "mean": "3"}]})", "invalid type: string \"3\", expected f64"},
      {R"({"ok": true, "groups": [{"label": "A", "n": 1}, {"label": "B", "n": 1}, {"n": 1}]})",
       "missing field `label`"},
      {R"({"ok": true, "test": {"name": "t", "p_formatted": "0.1"}})", "missing field `significance`"},
      {R"({"ok": true, "test": {"p_formatted": "0.1"}})", "missing field `name`"},
      // groups sorts before test, so its failure is the one reported; a missing ok comes last.
      {R"({"ok": true, "test": 5, "groups": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"groups": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"ok": true, "post_hoc": {"method_name": "Tukey"}})", "missing field `comparisons`"},
      {R"([])", "invalid length 0, expected struct FigureReport with 11 elements"},
      {R"([true, null, [], [], null, [], null, [], null, null, null, null])",
       "invalid length 12, expected fewer elements in array"},
      {R"({"ok": true, "post_hoc": {"method_name": "Tukey", "comparisons": [["A", "B"]]}})",
       "invalid length 3, expected struct ReportComparison with 5 elements"},
  };
  for (const auto& [answer, message] : cases) EXPECT_EQ(report_error(answer), message) << answer;

  // A post-hoc result with no comparisons is still a result. It must stay distinct from an absent
  // post_hoc, which the first answers above read as unset.
  const auto empty_post_hoc = read_figure_report(
      Json::parse(R"({"ok": true, "post_hoc": {"method_name": "T", "comparisons": []}})"));
  ASSERT_TRUE(empty_post_hoc.has_value());
  EXPECT_TRUE(empty_post_hoc->post_hoc->comparisons.empty());
}

// Export answers go through the same kind of reader: outcome is required, error and file_name are
// optional, and the object and array forms are both accepted.
TEST(FigureReportReading, ExportReports) {
  const auto cancelled = read_export_report(Json::parse(R"({"outcome": "cancelled"})"));
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->outcome, "cancelled");
  EXPECT_FALSE(cancelled->error || cancelled->file_name);
  // bytes is not a field of the record and is skipped, so an answer may carry extra facts without
  // being refused.
  const auto saved = read_export_report(Json::parse(R"({"outcome": "saved", "file_name": "fig.svg", "bytes": 12})"));
  EXPECT_EQ(saved->file_name, "fig.svg");
  // The positions are outcome, error, file_name. The null keeps the second place filled so that
  // the file name lands in the third.
  const auto in_array = read_export_report(Json::parse(R"(["saved", null, "fig.png"])"));
  EXPECT_EQ(in_array->outcome, "saved");
  EXPECT_EQ(in_array->error, std::nullopt);
  EXPECT_EQ(in_array->file_name, "fig.png");
  EXPECT_EQ(read_export_report(Json::parse(R"({"file_name": "x"})")).error(), "missing field `outcome`");
  EXPECT_EQ(read_export_report(Json::parse("7")).error(), "invalid type: integer `7`, expected struct ExportReport");
}

TEST(FigureReportText, Numbers) {
  // Ordinary values keep four significant digits with at least one decimal: 12.345 gives 12.35,
  // 0.012345 gives 0.01235, and 1234.5 keeps its one decimal. The number of decimals is set before
  // rounding, so 999.96 becomes 1000.0. Values under 0.0001 and very large ones switch to an
  // exponent without plus sign or padding, as 12345678 gives 1.235e7. Zero is a bare 0, and values
  // that are not finite become a dash.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "-"},
      {std::numeric_limits<double>::infinity(), "-"},
      {0.00001234, "1.234e-5"},
      {0.000025, "2.500e-5"},
      {12345678, "1.235e7"},
      {-12345678, "-1.235e7"},
      {999.96, "1000.0"},
      {0.012345, "0.01235"},
      {12.345, "12.35"},
      {0.5, "0.5000"},
      {1234.5, "1234.5"},
      {5, "5.000"},
      {0.0001, "0.0001000"},
      {9999999, "9999999.0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_number(value), text) << value;
}

// Sets just the two fields that decide how the subject is worded. Other fields keep the defaults
// of FigureRequest, which the expected texts rely on: a bar chart and "Show n: on." appear where a
// test sets neither.
FigureRequest request_of(const std::string& measure, const std::string& freq_group_by) {
  FigureRequest request;
  request.measure = measure;
  request.freq_group_by = freq_group_by;
  return request;
}

// Reads a canned answer for the text tests. An ASSERT cannot be used in a function that returns a
// value, so a failed reading is recorded with EXPECT and an empty report is returned, which lets
// the test run on without touching a value that is not there.
FigureReport report_of(const char* answer) {
  auto report = read_figure_report(Json::parse(answer));
  EXPECT_TRUE(report.has_value()) << report.error();
  return report ? *report : FigureReport{};
}

// The fixed sentences around a report's text. They are compared whole in the tests below, so a
// change of wording in the product has to be repeated here.
constexpr std::string_view kOpening =
    "Graph Builder is open showing this figure. Nothing in the workspace changed; the user can change any option "
    "there.\n";
// Starts with a line break, which makes the blank line between the last fact and the instructions
// to the model.
constexpr std::string_view kClosing =
    "\nTell the user which test this is and why it fits the data, and quote these numbers as they are; do not compute "
    "or estimate any other statistic. To save the figure as a file, export_figure (the user picks where).";

// A gate frequency with one bar per file: a bar holds a single value, so the text gives a
// percentage and an event count in place of mean, SD and SEM, and says why there is no test.
TEST(FigureReportText, OneValuePerBar) {
  auto request = request_of("percent_of_parent", "files");
  request.gate_name = "CD4";
  request.error_bars = "none";
  // Donor 2 has no mean, as a gate with 0 events may have no percentage. The text then shows a
  // plain dash without a percent sign, not 0.
  const auto report = report_of(R"({"ok": true, "groups": [{"label": "Donor 1", "n": 5321, "mean": 12.345},
                                                           {"label": "Donor 2", "n": 0}]})");
  EXPECT_EQ(figure_report_text(request, report),
            std::string(kOpening) +
                "Figure: Bar chart, one bar per file of % of parent of gate \"CD4\".\n\n"
                "Groups:\n"
                "- Donor 1: 12.35% (5321 events in the gate)\n"
                "- Donor 2: - (0 events in the gate)\n"
                "\n"
                "No test: each bar is one file's single value.\n"
                "Show n: on.\n" +
                std::string(kClosing));
}

// Fills nearly every optional part at once to pin the order of the sections: groups, test,
// normality, brackets, show n, warnings, notes.
TEST(FigureReportText, EventsWithATestAndEverySection) {
  auto request = request_of("parameter", "files");
  request.parameter_label = "FL1-A (CD3)";
  request.chart_type = "bar";
  request.error_bars = "ci95";
  request.test = "t-test";
  request.title = "CD3";
  request.show_n = false;
  request.notes = {"first note", "second note"};
  // Values chosen for their edge cases: df 17.9999999999 must print as 18, CD8 has no median and
  // gets a dash, and the second normality row holds a refusal in place of a result.
  const auto report = report_of(R"({"ok": true, "warnings": ["Few events.", "Check gates."],
      "groups": [{"label": "CD4", "n": 100, "mean": 1234.5, "median": 1200, "sd": 50, "sem": 5, "ci95_half_width": 9.8},
                 {"label": "CD8", "n": 80, "mean": 0.5, "sd": 0.1, "sem": 0.01, "ci95_half_width": 0.02}],
      "test": {"name": "Welch's t-test", "statistic": 3.21, "df": 17.9999999999, "p_value": 0.00003,
               "p_formatted": "< 0.0001", "significance": "****", "method": "two_sided"},
      "normality": [{"label": "CD4", "n": 100, "w": 0.98, "p_value": 0.0001},
                    {"label": "CD8", "n": 2, "refusal": "too_few"}],
      "brackets": [{"a": "CD4", "b": "CD8", "label": "****"}]})");
  // Underscores in two_sided and too_few become spaces. The figure's own p text already starts
  // with "<", so it reads "p < 0.0001" and not "p = < 0.0001". The two warnings share one line,
  // while a note gets a line of its own.
  EXPECT_EQ(figure_report_text(request, report),
            std::string(kOpening) +
                "Figure: Bar chart, mean ± 95% CI of FL1-A (CD3) per event; title \"CD3\".\n\n"
                "Groups:\n"
                "- CD4: n = 100 events, mean 1234.5, median 1200.0, SD 50.00, SEM 5.000, 95% CI ± 9.800\n"
                "- CD8: n = 80 events, mean 0.5000, median -, SD 0.1000, SEM 0.01000, 95% CI ± 0.02000\n"
                "\n"
                "Test: Welch's t-test (two sided): statistic = 3.210, df = 18, p = 3.00e-5 (on the figure: p < 0.0001, "
                "****).\n"
                "(Welch's t-test does not assume equal variances.)\n"
                "Shapiro-Wilk normality (shown with parametric tests): CD4: W = 0.9800, p = 0.0001000; CD8: not run "
                "(too few).\n"
                "Brackets drawn: CD4 vs CD8 \"****\".\n"
                "Show n: off.\n"
                "Graph Builder says: Few events. Check gates.\n"
                "Note: first note\n"
                "Note: second note\n" +
                std::string(kClosing));
}

// Sample groups turn n into a number of files, and what the answer says was drawn wins over what
// was asked for.
TEST(FigureReportText, SampleGroupsPostHocAndWhatGraphBuilderDrew) {
  auto request = request_of("percent_of_total", "groups");
  request.gate_name = "Tregs";
  request.chart_type = "bar";  // Graph Builder reports what it drew instead
  request.test = "anova";
  // chart_type, center and error_bars in the answer replace the requested bar chart in the
  // description. The group has no ci95_half_width, so its line ends at SEM. A second df follows
  // the first, giving "2, 17.50".
  const auto report = report_of(R"({"ok": true, "chart_type": "scatter", "center": "median", "error_bars": "iqr",
      "groups": [{"label": "Healthy", "n": 4, "mean": 5.5, "median": 5.25, "sd": 1, "sem": 0.5}],
      "test": {"name": "One-way ANOVA", "statistic": 7.5, "df": 2, "df2": 17.5, "p_value": 0.004,
               "p_formatted": "0.004", "significance": "**"},
      "post_hoc": {"method_name": "Tukey's HSD", "comparisons": [
          {"a": "Healthy", "b": "Patients", "p_adjusted": 0.0000321, "p_formatted": "< 0.0001", "significance": "****"},
          {"a": "Healthy", "b": "Other", "p_formatted": "ns", "significance": "ns"}]}})");
  // Mean and median are percentages with two decimals, while SD and SEM go through the general
  // number format without a percent sign. A comparison without p_adjusted shows a dash but keeps
  // the figure's own label. The test ran and the answer lists no brackets, hence "Brackets drawn:
  // none."
  EXPECT_EQ(
      figure_report_text(request, report),
      std::string(kOpening) +
          "Figure: Scatter-dot plot, median ± IQR of % of total of gate \"Tregs\", one value per file, grouped by "
          "sample group.\n\n"
          "Groups:\n"
          "- Healthy: n = 4 files, mean 5.50%, median 5.25%, SD 1.000, SEM 0.5000\n"
          "\n"
          "Test: One-way ANOVA: statistic = 7.500, df = 2, 17.50, p = 0.004000 (on the figure: p = 0.004, **).\n"
          "Post-hoc: Tukey's HSD:\n"
          "- Healthy vs Patients: adjusted p = 3.21e-5 (on the figure: < 0.0001, ****)\n"
          "- Healthy vs Other: adjusted p = - (on the figure: ns, ns)\n"
          "Brackets drawn: none.\n"
          "Show n: on.\n" +
          std::string(kClosing));
}

TEST(FigureReportText, DescriptionsSubjectsAndPairedDifferences) {
  struct Case {
    std::string chart, error_bars, description;
  };
  // Box and violin plots have a fixed description, so the error bars asked for do not show in it.
  // An unknown word such as "odd" falls back to SEM in the text.
  const std::vector<Case> cases = {
      {"box", "sem", "Box plot (median, quartiles, Tukey whiskers)"},
      {"violin", "sem", "Violin plot (median, quartiles, Tukey whiskers)"},
      {"bar", "sem", "Bar chart, mean ± SEM"},
      {"bar", "none", "Bar chart, mean ± no error bars"},
      {"scatter", "sd", "Scatter-dot plot, mean ± SD"},
      {"bar", "odd", "Bar chart, mean ± SEM"},
  };
  for (const auto& c : cases) {
    auto request = request_of("parameter", "files");
    request.chart_type = c.chart;
    request.error_bars = c.error_bars;
    const std::string text = figure_report_text(request, report_of(R"({"ok": true})"));
    // With no parameter_label the subject falls back to "the channel", so the sentence still reads
    // whole.
    EXPECT_NE(text.find("Figure: " + c.description + " of the channel per event.\n"), std::string::npos) << text;
    // A per-event figure is expected to have a test, so its absence is reported as a failure to
    // run, unlike the one-value-per-bar figure, where no test is normal.
    EXPECT_NE(text.find("No test result: Graph Builder could not run the test (see its message below).\n"),
              std::string::npos);
    // Without a test result the bracket line is left out altogether. "Brackets drawn: none." is
    // kept for a test that ran.
    EXPECT_EQ(text.find("Brackets drawn"), std::string::npos);
  }
  // Graph Builder drew a box for a request that asked for a bar.
  auto count = request_of("count", "groups");
  EXPECT_NE(figure_report_text(count, report_of(R"({"ok": true, "chart_type": "box"})"))
                .find("Figure: Box plot (median, quartiles, Tukey whiskers) of event count of gate \"?\", one value"),
            std::string::npos);

  // Whether the difference is called a mean or a median follows from the test's name in the
  // answer: a paired t-test compares means, a Wilcoxon test medians.
  for (const auto& [name, word] : std::vector<std::pair<std::string, std::string>>{
           {"Paired t-test", "mean"}, {"Wilcoxon signed-rank", "median"}}) {
    auto request = request_of("count", "groups");
    // Nested braces build a JSON object here because the inner lists are pairs that start with a
    // string. Building it in code lets the test name vary without pasting it into JSON text.
    const Json answer = {{"ok", true},
                         {"test",
                          {{"name", name},
                           {"statistic", 2},
                           {"p_value", 0.03},
                           {"difference", -1.5},
                           {"p_formatted", "0.03"},
                           {"significance", "*"}}}};
    const auto report = read_figure_report(answer);
    ASSERT_TRUE(report.has_value());
    // Searching for both lines as one string also pins that the difference comes directly before
    // the brackets.
    EXPECT_NE(figure_report_text(request, *report)
                  .find("Paired difference, " + word + " of first minus second: -1.500\nBrackets drawn: none.\n"),
              std::string::npos)
        << name;
  }
}

}  // namespace
}  // namespace morvantix::ai::figures
