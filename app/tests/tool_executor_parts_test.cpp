// Pieces of the tool executor: the 2-D data geometry summary, the number and text forms the answers
// share, the program's own argument keys, channel labels and work handed to the blocking pool.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/ai/proposers/bivariate.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/platform/call_cancel.hpp"
#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"

namespace morvantix::ai {
namespace {

using morvantix::proposers::summarize_trend;

// Splits at each newline and keeps empty lines. Whatever follows the last newline is always added,
// so "a\nb" gives two entries, "a\nb\n" gives three with an empty last one, and empty text gives
// one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  out.push_back(text.substr(start));
  return out;
}

TEST(Bivariate, RefusesUnpairedEmptyAndTooSmallPopulations) {
  const std::vector<double> nine(9, 1.0), ten_x{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ten_y{2, 1, 4, 3, 6, 5, 8, 7, 10, 9};
  // The first input is also below the minimum of ten, so the length check has to come before the
  // size check for this message to appear.
  EXPECT_EQ(summarize_bivariate(nine, ten_x).error(), "X and Y are not paired (9 vs 10 values)");
  // An empty population has fewer than ten events too; it gets its own message only because
  // emptiness is tested first.
  EXPECT_EQ(summarize_bivariate({}, {}).error(), "the population contains no events, so there is nothing to summarize");
  EXPECT_EQ(summarize_bivariate(nine, nine).error(),
            "only 9 events have finite X and Y values (need at least 10), so no reliable 2-D summary is possible");
  // Ten is the smallest population accepted, one more than the nine refused above.
  auto ten = summarize_bivariate(ten_x, ten_y);
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->analyzed, 10u);
  // Only X gets the NaN, and Y gets an ordinary 3 at the same position. The pair is dropped as a
  // whole, which leaves ten of eleven, just enough for a summary.
  std::vector<double> with_nan = ten_x;
  with_nan.push_back(std::numeric_limits<double>::quiet_NaN());
  std::vector<double> y_more = ten_y;
  y_more.push_back(3);
  auto excluded = summarize_bivariate(with_nan, y_more);
  ASSERT_TRUE(excluded);
  EXPECT_EQ(lines_of(bivariate_summary_text(*excluded)).front(),
            "Analyzed: 10 paired events; 1 non-finite pairs excluded");
  // The clause about exclusions disappears when nothing was excluded.
  EXPECT_EQ(lines_of(bivariate_summary_text(*ten)).front(), "Analyzed: 10 paired events");
}

// The summary's pairs are counted and taken on every core and its passes and selections run in
// fixed blocks: the same text and the same numbers to the last bit on one thread, three and all of
// them.
TEST(Bivariate, SummaryIsTheSameOnAnyNumberOfThreads) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
  // The sizes fall on both sides of the 50,000-pair sampling limit even after the non-finite pairs
  // are gone: 230001 leaves 212308 pairs, and 4000 leaves 3692.
  for (const std::size_t n : {std::size_t{230001}, std::size_t{4000}}) {
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Remainders scatter the values without a random generator, so every run sees the same data:
      // X lies between 1000 and 101002, and Y follows 1.25 * X with an offset from -1000 to 1010.
      x[i] = 1000 + static_cast<double>((i * 7919) % 100003);
      y[i] = 1.25 * x[i] + static_cast<double>((i * 104729) % 2011) - 1000;
      // Every 13th pair loses one side: X at odd positions, Y at even ones. The remainder by 3
      // picks the value, so 13 puts +infinity in X, 26 puts -infinity in Y and 39 puts NaN in X.
      if (i % 13 == 0) (i % 2 ? x : y)[i] = i % 3 == 0 ? kNaN : (i % 3 == 1 ? kInf : -kInf);
    }
    std::vector<std::string> answers;
    // A limit of 0 means no limit, so the last round uses every core.
    for (const std::size_t threads : {1, 3, 0}) {
      parallel::thread_limit = threads;
      const auto s = summarize_bivariate(x, y);
      const auto t = summarize_trend(x, y);
      ASSERT_TRUE(s && s->trend && s->covariance && t && t->trend) << n;
      // The {:a} form writes a double in hexadecimal without rounding, so a difference in the last
      // bit changes the string. The summary text alone rounds its numbers and would hide it.
      answers.push_back(fmt::format("{}\n{:a} {:a} {:a} {:a} {:a} {:a} {} {:a} {:a} {:a}", bivariate_summary_text(*s),
                                    s->trend->slope, s->trend->intercept, s->trend->r_p5, s->trend->r_p50,
                                    s->trend->r_p95, s->covariance->cov_xy, s->covariance->n, t->trend->slope, t->x.p25,
                                    t->x.p75));
    }
    // The limit outlasts this loop, so it is set back explicitly; the list of thread counts can
    // then be reordered without slowing or altering later tests.
    parallel::thread_limit = 0;
    EXPECT_EQ(answers[1], answers[0]) << n;
    EXPECT_EQ(answers[2], answers[0]) << n;
  }
}

// Checks the limit itself and one pair beyond it. Taking every second pair of 50001 would leave
// only 25001, so the picked positions have to be spread finely enough to give exactly 50000.
TEST(Bivariate, SamplesAtMostFiftyThousandPairsByStride) {
  for (const std::size_t n : {std::size_t{50000}, std::size_t{50001}}) {
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<double>(i);
      y[i] = static_cast<double>((i * 7919) % 1000);
    }
    auto s = summarize_bivariate(x, y);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->analyzed, 50000u);
    // The flag tells whether pairs were left out, not whether the limit was reached: 50000 pairs
    // are used whole.
    EXPECT_EQ(s->sampled, n > 50000);
    EXPECT_EQ(lines_of(bivariate_summary_text(*s)).front(),
              n > 50000 ? "Analyzed: 50000 paired events (evenly sampled from 50001 with finite X and Y)"
                        : "Analyzed: 50000 paired events");
  }
}

TEST(Bivariate, ConstantChannelLeavesEveryOptionalPartOut) {
  // Twenty events are well above the minimum of ten, so the missing parts below come from the lack
  // of spread in X and not from too few events.
  const std::vector<double> x(20, 5.0);
  std::vector<double> y(20);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
  auto s = summarize_bivariate(x, y);
  ASSERT_TRUE(s);
  const auto lines = lines_of(bivariate_summary_text(*s));
  // Stops before the indexing below could run past the end. The count includes the entry after the
  // last newline, empty or not.
  ASSERT_EQ(lines.size(), 9u);
  // A part that cannot be computed still gets its line, with the reason in it, so the lines after
  // it keep their places.
  EXPECT_EQ(lines[3], "Pearson r: undefined (X or Y is constant)");
  EXPECT_EQ(lines[5], "Covariance: undefined (X or Y has no spread in the central sample)");
  EXPECT_EQ(lines[6], "Trend: none (too few events, or X has no spread, in the central sample)");
  EXPECT_EQ(lines[7], "Densest cells: no joint-density grid: X or Y has no spread between P1 and P99");
}

TEST(Bivariate, NamesOneSidedResidualsAndWritesANegativeInterceptAfterThePlus) {
  // y = x - 12.34 with every tenth event far above the line.
  std::vector<double> x, y;
  for (int i = 0; i < 400; ++i) {
    x.push_back(20 + i * 0.5);
    // Reads the X just added, so the two pushes must stay in this order. Nine events in ten lie
    // within 0.02 of the line and the tenth lies 60 above it; being more than 5% of the data,
    // those outliers reach the upper residual percentile.
    y.push_back(x.back() - 12.34 + (i % 10 == 0 ? 60.0 : (i % 3) * 0.01));
  }
  auto s = summarize_bivariate(x, y);
  ASSERT_TRUE(s && s->trend);
  const std::string text = bivariate_summary_text(*s);
  // The plus sign is fixed text and the intercept brings its own minus. The value also shows that
  // the fit follows the bulk of the events: a least-squares line would be lifted by about 6.
  EXPECT_NE(text.find("*x + -12.3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Residuals are one-sided: events reach more than twice as far above the trend"),
            std::string::npos);
  // The vertices line reads back into the same four points.
  std::string band_line;
  for (const auto& line : lines_of(text)) {
    if (line.starts_with("Diagonal band vertices")) band_line = line;
  }
  auto band = read_band_vertices(band_line);
  ASSERT_TRUE(band);
  ASSERT_EQ(band->size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    // The text holds rounded numbers, so the points are compared in their printed form; the raw
    // doubles could differ in the digits that printing drops.
    EXPECT_EQ(format_magnitude((*band)[k].first), format_magnitude(s->trend->band[k].first));
    EXPECT_EQ(format_magnitude((*band)[k].second), format_magnitude(s->trend->band[k].second));
  }
}

TEST(Bivariate, BandVerticesAreReadAsBracketedPairsNeverAsDecimalCommas) {
  // The label itself contains [[x,y],...], so the reader has to pass over those brackets and find
  // the numeric list behind the colon.
  auto band = read_band_vertices(
      "Diagonal band vertices (X P5..P95, residual P5..P95) [[x,y],...]: [[1200,3400],[-5.25,0.0123]]");
  ASSERT_TRUE(band);
  EXPECT_EQ(*band, (std::vector<std::pair<double, double>>{{1200, 3400}, {-5.25, 0.0123}}));
  EXPECT_FALSE(read_band_vertices("Trend: none (too few events, or X has no spread, in the central sample)"));
  // Three numbers in one bracket are refused as a whole, not read as a pair with a leftover.
  EXPECT_FALSE(read_band_vertices("... [[x,y],...]: [[1200,3400,5]]"));
}

TEST(NumberForms, MagnitudeDecidesTheDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0.01234, "0.0123"}, {5.678, "5.68"}, {12.34, "12.3"}, {1234.56, "1235"}, {-1234.56, "-1235"},
      {1000, "1000"},      {10, "10.0"},    {1, "1.00"},     {0.5, "0.5000"},   {std::nan(""), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_magnitude(value), text) << value;
  // The nine values are deliberately out of order: the formatter neither sorts nor checks them, it
  // labels them by position and picks the decimals for each one separately.
  EXPECT_EQ(format_distribution_summary("X", {0.5, 1, 10, 100, 1000, 2, 3, 4, 5}),
            "X: min 0.5000 P1 1.00 P5 10.0 P25 100.0 P50 1000 P75 2.00 P95 3.00 P99 4.00 max 5.00");
  // A file total of zero gives 0.00% in place of a division by zero.
  EXPECT_EQ(population_size_text(25, 0, true), "25 of 0 events in the file (0.00%)");
  EXPECT_EQ(population_size_text(1, 3, true), "1 of 3 events in the file (33.33%)");
  // With false, the file total and the percentage are left out.
  EXPECT_EQ(population_size_text(3, 3, false), "3 events");
}

TEST(ModelText, FileTextLosesControlCharactersAndStopsAtAThousandCharacters) {
  // Only the control bytes go, and nothing takes their place: the newline leaves "CD3FITC" joined,
  // and the escape byte leaves its printable tail "[31m" behind.
  EXPECT_EQ(model_text("CD3\nFITC\x1b[31m\x7f"), "CD3FITC[31m");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD, three bytes long, so
  // the result is valid text.
  EXPECT_EQ(model_text("bad \xff byte"), "bad \xEF\xBF\xBD byte");
  std::string long_text;
  for (int i = 0; i < 1500; ++i) long_text += "\xC3\xA9";  // é
  const std::string cut = model_text(long_text);
  // The limit counts characters, not bytes: 1500 two-byte letters are cut to 1000, which makes
  // 2000 bytes, and no letter is split.
  EXPECT_EQ(cut.size(), 2000u);
}

TEST(ProgramKeys, AreRemovedBeforeAnyToolReadsTheArguments) {
  const auto arguments = json::Json::parse(
      R"({"name": "G", "source": "gx-4", "computed_by": "x", "provenance": {}, "confidence": "high", "replaces": "g1",
          "quadrant_group_id": "q", "gate_ids": ["a"], "gate_id": "p1"})");
  EXPECT_EQ(strip_program_keys("create_gate", arguments), json::Json::parse(R"({"name": "G"})"));
  // Which keys go depends on the tool: gate_ids and gate_id are dropped for create_gate but stay
  // here, where the schema requires gate_ids.
  EXPECT_EQ(strip_program_keys("run_statistical_test", arguments),
            json::Json::parse(R"({"name": "G", "gate_ids": ["a"], "gate_id": "p1"})"));
  // Arguments that are not an object come back unchanged.
  EXPECT_EQ(strip_program_keys("create_gate", json::Json::array({1})), json::Json::array({1}));
  // A parent reference that is no text counts as absent for the tools that take a parent, so it is
  // dropped with them; a text stays, blank or not.
  const auto parents = json::Json::parse(R"({"parent_gate_id": 5, "parent_gate_name": " "})");
  EXPECT_EQ(strip_program_keys("find_threshold", parents), json::Json::parse(R"({"parent_gate_name": " "})"));
  EXPECT_EQ(strip_program_keys("create_quadrant_gates", json::Json::parse(R"({"parent_gate_name": [1]})")),
            json::Json::object());
}

TEST(ChannelLabels, PreferAnAliasThatNamesAMarker) {
  std::vector<app::ParameterInfo> parameters(5);
  // A null entry leaves long_name unset, so channels 3 and 4 have no stain of their own.
  const char* stains[] = {" CD3 ", "CD3", "FITC-A", nullptr, nullptr};
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    parameters[i].index = i;
    parameters[i].short_name = "P" + std::to_string(i);
    if (stains[i]) parameters[i].long_name = stains[i];
  }
  WorkspaceContext context;
  // Channel 1 keeps its stain because "my channel" names no marker. Channel 2 takes CD8 over
  // FITC-A, and the later CD19 for it is ignored. Channel 3 has no stain, so its plain alias is
  // used, trimmed. Channel 4 has neither and stays empty, with no fallback to P4.
  context.parameter_aliases = std::vector<ParameterAlias>{
      {1, "my channel"}, {2, "CD8"}, {3, " my channel "}, {2, "CD19"}};
  const auto labels = channel_marker_labels(parameters, context);
  std::vector<std::string> shown;
  for (const auto& c : labels) shown.push_back(c.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"CD3", "CD3", "CD8", "my channel", ""}));
}

// name_populations looks at the caller-gone flag between gate records and stops there.
TEST(CallerGone, NamePopulationsStopsBetweenRecords) {
  const ToolCall call{"call-1", "name_populations",
                      json::Json{{"gates", json::Json::array({{{"gate_id", "g1"}, {"positive_markers", {"CD3"}}}})}}};
  const WorkspaceContext workspace;
  // The same call succeeds while no flag is set, so the error below can only come from the flag.
  EXPECT_FALSE(execute_tool_call(call, workspace).is_error);
  // The flag is already true when the scope begins. With a single record in the call, it must be
  // looked at for that record too, not just between two.
  const platform::CancelScope gone(std::make_shared<std::atomic<bool>>(true));
  const ToolResult stopped = execute_tool_call(call, workspace);
  EXPECT_TRUE(stopped.is_error);
  EXPECT_EQ(stopped.content, fmt::format("Error: {}", kToolCallerGoneText));
}

TEST(BlockingPool, AJobThatThrowsBecomesTheTaskFailureText) {
  // The exception must not leave the pool: it comes back as an error value made of the default
  // task text, "the job failed" and the exception's own message.
  auto failed = on_blocking_pool([]() -> std::expected<int, std::string> { throw std::runtime_error("disk gone"); });
  EXPECT_EQ(failed.error(), "the analysis task failed to complete: the job failed: disk gone");
  // A thrown int carries no message, so the text ends after "the job failed". The second argument
  // replaces the default opening.
  auto model = on_blocking_pool([]() -> std::expected<int, std::string> { throw 5; },
                                "the gating model task failed to complete");
  EXPECT_EQ(model.error(), "the gating model task failed to complete: the job failed");
  // An error the job returns itself passes through unchanged, without the task text in front.
  EXPECT_EQ(
      on_blocking_pool([]() -> std::expected<int, std::string> { return std::unexpected("own message"); }).error(),
      "own message");
}

}  // namespace
}  // namespace morvantix::ai
