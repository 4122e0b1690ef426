/*
 * Checks spillover estimation and FMO thresholds on small synthetic files whose medians can be
 * worked out by hand. file_of turns columns into an FCS file, ramp supplies distinct ascending
 * values, and estimate and error_of shorten the calls and turn a result into one comparable
 * string. In the estimation tests each control is split into a positive and a negative population,
 * and the difference of their medians in each detector, divided by that in the stained detector,
 * gives a matrix row. Controls hold pointers to the files, so each file must outlive the calls
 * that use it.
 */
#include "core/compensation/auto.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/compensation/robust.hpp"

namespace morvantix::compensation::automatic {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A file whose parameters are named `names` and whose column j holds columns[j].
fcs::FcsFile file_of(const std::vector<std::string>& names, const std::vector<std::vector<double>>& columns) {
  // Needs one column per name, each at least as long as the first, which sets the row count. The
  // matrix starts uninitialized, so the loops below must write every cell before anything reads
  // it.
  fcs::FcsFile file;
  for (std::size_t j = 0; j < names.size(); ++j) {
    fcs::FcsParameter p;
    p.name = names[j];
    p.index = j;
    file.text.parameters.push_back(p);
  }
  const std::size_t rows = columns.empty() ? 0 : columns[0].size();
  file.events = *fcs::EventMatrix::uninitialized(rows, names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    for (std::size_t i = 0; i < rows; ++i) file.events.at(i, j) = columns[j][i];
  }
  file.text.total_events = static_cast<std::uint32_t>(rows);
  return file;
}

// With the default start, sorted position i holds i + 1, so a quantile's position gives its value
// and the population counts directly.
std::vector<double> ramp(std::size_t n, double start = 1) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = start + static_cast<double>(i);
  return v;
}

// Success becomes "ok", so a table of cases can hold successes and refusals in the same column.
std::string error_of(const Result<AutoCompensationResult>& r) { return r ? "ok" : r.error().display(); }

// Leaving out both percentages selects the estimator's defaults, which act as 15 and 15 in the
// tests below: 150 of 1000 ramp events are positive.
Result<AutoCompensationResult> estimate(const std::vector<StainControl>& controls,
                                        const std::vector<std::string>& detectors,
                                        const std::optional<ControlFile>& unstained = std::nullopt,
                                        std::optional<double> positive = std::nullopt,
                                        std::optional<double> negative = std::nullopt) {
  return estimate_spillover(controls, unstained, detectors, positive, negative);
}

TEST(RobustStatisticsTest, MedianAndSpread) {
  // Three values are too few for quartiles and give 0. From four on the spread is (s[3n/4] -
  // s[n/4]) / 1.349 on the sorted values: for 1 to 4 that is (4 - 2) / 1.349, for 1 to 8 it is (7
  // - 3) / 1.349.
  EXPECT_EQ(iqr_sigma(std::vector<double>{1, 2, 3}), 0);
  EXPECT_EQ(iqr_sigma(std::vector<double>{4, 1, 3, 2}), 1.4825796886582654);
  EXPECT_EQ(iqr_sigma(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}), 2.965159377316531);
  EXPECT_EQ(median(std::vector<double>{3, 1, 2}), 2);
  EXPECT_EQ(median(std::vector<double>{4, 1, 3, 2}), 2.5);
  EXPECT_EQ(median(std::vector<double>{}), 0);
  EXPECT_EQ(median(std::vector<double>{kNaN, 1, 2}), 2);  // NaN sorts last
}

TEST(EstimateSpilloverTest, QuantilePopulations) {
  struct Case {
    std::size_t events;
    std::string outcome;
    std::uint64_t positives, negatives;
  };
  // The limits are 100 events and 50 positives. With 327 events the 85 % position is 277.95, cut
  // to 277, so P = 278 and 278 .. 327 are 50 events; with 326 it is still 277, which leaves 49. At
  // 100 events the first limit is met and the second refuses.
  const Case cases[] = {
      {1000, "ok", 150, 151},  // P = 851, N = 151
      {327, "ok", 50, 50},
      {326, "Compensation error: Too few positive events (49) for 'A'", 0, 0},
      {100, "Compensation error: Too few positive events (15) for 'A'", 0, 0},
      {99, "Compensation error: Too few events (99) in control for 'A'", 0, 0},
  };
  for (const auto& c : cases) {
    const auto file = file_of({"A", "B"}, {ramp(c.events), std::vector<double>(c.events, 5)});
    const auto r = estimate({{"A", {&file, "a.fcs"}}}, {"A", "B"});
    ASSERT_EQ(error_of(r), c.outcome) << c.events;
    if (!r) continue;
    EXPECT_EQ(r->diagnostics[0].positive_count, c.positives) << c.events;
    EXPECT_EQ(r->diagnostics[0].negative_count, c.negatives) << c.events;
  }
}

TEST(EstimateSpilloverTest, RowFromMediansOfBothPopulations) {
  // Stained A: 150 events at 1000 (B 150), 850 at 100 (B 60): D = 900, row A = (1, 0.1).
  std::vector<double> a(1000, 100), b(1000, 60);
  // 150 bright events are just enough: sorted position 850 is the first of them. With 149 it would
  // hold 100, and every event would count as positive.
  for (std::size_t i = 0; i < 150; ++i) a[i] = 1000, b[i] = 150;
  const auto file = file_of({"A", "B"}, {a, b});
  const auto r = estimate({{"A", {&file, "a.fcs"}}}, {"A", "B"});
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->matrix.channels, (std::vector<std::string>{"A", "B"}));
  // No control stains B, so its row stays that of the identity matrix.
  EXPECT_EQ(r->matrix.matrix, (std::vector<double>{1, 0.1, 0, 1}));
  ASSERT_TRUE(r->matrix.inverse);
  const auto& d = r->diagnostics[0];
  EXPECT_EQ(d.channel, "A");
  EXPECT_EQ(d.positive_median, 1000);
  EXPECT_EQ(d.negative_median, 100);
  EXPECT_EQ(d.stain_index, kInf);  // the negative population has no spread
  EXPECT_EQ(d.spillover_values, (std::vector<std::pair<std::string, double>>{{"A", 1}, {"B", 0.1}}));
}

TEST(EstimateSpilloverTest, UnstainedControlSetsThresholds) {
  // Unstained median 100, control maximum 1100: positive x > 400, negative x <= 150.
  const auto unstained = file_of({"A"}, {std::vector<double>(10, 100)});
  std::vector<double> a;
  // 401 and 1100 make the 61 positives. 400 and 151 lie just outside the two limits and join
  // neither population, while 150 is still negative.
  for (int i = 0; i < 60; ++i) a.push_back(401);
  a.push_back(400);
  a.push_back(1100);
  for (int i = 0; i < 40; ++i) a.push_back(150);
  a.push_back(151);
  const auto file = file_of({"A"}, {a});
  const auto r = estimate({{"a", {&file, "a.fcs"}}}, {"A"}, ControlFile{&unstained, "unstained.fcs"});
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->diagnostics[0].positive_count, 61u);
  EXPECT_EQ(r->diagnostics[0].negative_count, 40u);

  // An unstained median of 0 leaves no negative events: medians of 0, coefficients pos / pos[s].
  const auto dark = file_of({"A", "B"}, {std::vector<double>(5, 0), std::vector<double>(5, 0)});
  const auto bright = file_of({"A", "B"}, {std::vector<double>(200, 50), std::vector<double>(200, 5)});
  const auto r2 = estimate({{"A", {&bright, "b.fcs"}}}, {"A", "B"}, ControlFile{&dark, "dark.fcs"});
  ASSERT_TRUE(r2) << error_of(r2);
  // Unlike the positives, the negatives have no minimum count: 40 were accepted above and none are
  // here. With medians of 0 the row is 50 / 50 and 5 / 50.
  EXPECT_EQ(r2->diagnostics[0].negative_count, 0u);
  EXPECT_EQ(r2->diagnostics[0].negative_median, 0);
  EXPECT_EQ(r2->diagnostics[0].stain_index, kInf);
  EXPECT_EQ(r2->matrix.matrix, (std::vector<double>{1, 0.1, 0, 1}));
}

TEST(EstimateSpilloverTest, DetectorsAreFoundByNameInEveryFile) {
  // The second control stores B before A; reading it by the first file's layout would swap them.
  std::vector<double> a(1000, 100), b(1000, 60);
  for (std::size_t i = 0; i < 150; ++i) a[i] = 1000, b[i] = 150;
  const auto control_a = file_of({"A", "B"}, {a, b});
  std::vector<double> b2(1000, 10), a2(1000, 20);
  for (std::size_t i = 0; i < 150; ++i) b2[i] = 510, a2[i] = 120;
  // By name, row B is (120 - 20) / (510 - 10) = 0.2 for A. By position the two differences would
  // trade places and give 500 / 100 = 5.
  const auto control_b = file_of({"B", "A"}, {b2, a2});
  const auto r = estimate({{"A", {&control_a, "a.fcs"}}, {"B", {&control_b, "b.fcs"}}}, {"A", "B"});
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->matrix.matrix, (std::vector<double>{1, 0.1, 0.2, 1}));

  const auto lacking = file_of({"A"}, {a});
  // The message carries the name of the file that lacks the detector, and the unstained control is
  // held to the same rule as the stained ones.
  EXPECT_EQ(error_of(estimate({{"A", {&control_a, "a.fcs"}}, {"B", {&lacking, "b.fcs"}}}, {"A", "B"})),
            "Compensation error: Channel 'B' not found in FCS file 'b.fcs'");
  EXPECT_EQ(error_of(estimate({{"A", {&control_a, "a.fcs"}}}, {"A", "B"}, ControlFile{&lacking, "u.fcs"})),
            "Compensation error: Channel 'B' not found in FCS file 'u.fcs'");
}

TEST(EstimateSpilloverTest, Refusals) {
  const auto file = file_of({"FL1-A", "FL2-A"}, {ramp(1000), ramp(1000)});
  const ControlFile f{&file, "c.fcs"};
  const auto umlaut = file_of({"CD-Ä"}, {ramp(1000)});
  const ControlFile u{&umlaut, "u.fcs"};
  struct Case {
    std::vector<StainControl> controls;
    std::vector<std::string> detectors;
    std::string message;
  };
  const Case cases[] = {
      {{}, {"FL1-A"}, "Compensation error: No control files provided"},
      {{{"FL1-A", f}}, {"FL1-A", "FL3-A"}, "Compensation error: Channel 'FL3-A' not found in FCS file 'c.fcs'"},
      // ASCII case is ignored; a trailing blank or a non-ASCII case difference is not.
      {{{"fl1-a", f}}, {"FL1-A"}, "ok"},
      {{{"FL1-A ", f}}, {"FL1-A"}, "Compensation error: Control channel 'FL1-A ' not found in detector list"},
      {{{"CD-Ä", u}}, {"CD-ä"}, "Compensation error: Control channel 'CD-Ä' not found in detector list"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(estimate(c.controls, c.detectors)), c.message) << c.message;

  // 200 equal events pass both count limits, because every event equals both thresholds and so is
  // in both populations; only the zero difference of medians, which would be the divisor, stops
  // the estimate.
  const auto flat = file_of({"A"}, {std::vector<double>(200, 7)});
  EXPECT_EQ(
      error_of(estimate({{"A", {&flat, "f.fcs"}}}, {"A"})),
      "Compensation error: Cannot compute spillover for 'A': positive and negative populations are not separated");
}

TEST(EstimateSpilloverTest, LaterControlOfTheSameDetectorReplacesTheRow) {
  std::vector<double> a(1000, 100), b(1000, 60);
  for (std::size_t i = 0; i < 150; ++i) a[i] = 1000, b[i] = 150;
  const auto first = file_of({"A", "B"}, {a, b});
  for (std::size_t i = 0; i < 150; ++i) b[i] = 240;
  const auto second = file_of({"A", "B"}, {a, b});
  const auto r = estimate({{"A", {&first, "1.fcs"}}, {"A", {&second, "2.fcs"}}}, {"A", "B"});
  ASSERT_TRUE(r) << error_of(r);
  // Both controls keep their diagnostics although they share one matrix row. The row is (240 - 60)
  // / 900 = 0.2 from the second control, not 0.15 as an average would give.
  EXPECT_EQ(r->diagnostics.size(), 2u);
  EXPECT_EQ(r->matrix.matrix, (std::vector<double>{1, 0.2, 0, 1}));
}

TEST(EstimateSpilloverTest, SingularEstimateIsRefused) {
  // B spills into A exactly as much as A into B: [[1, 1], [1, 1]].
  std::vector<double> a(1000, 0), b(1000, 0);
  // One file serves as both controls: whichever detector is stained, both differences are 100, so
  // the two rows are equal and the determinant is 0.
  for (std::size_t i = 0; i < 150; ++i) a[i] = 100, b[i] = 100;
  const auto ca = file_of({"A", "B"}, {a, b});
  const auto r = estimate({{"A", {&ca, "a.fcs"}}, {"B", {&ca, "b.fcs"}}}, {"A", "B"});
  EXPECT_EQ(error_of(r), "Matrix is singular and cannot be inverted");
}

TEST(EstimateSpilloverTest, OutOfRangePercentagesAndNaNStayInBounds) {
  // Percentages that put a quantile position past either end read the last or first value.
  auto values = ramp(1000);
  values[3] = kNaN;
  const auto file = file_of({"A"}, {values});
  // Asking for 0 % or -5 % positives puts the position at or past the end, so the last sorted
  // value is read. That is the NaN, and no event compares as at or above it.
  for (const auto& [pos, neg] : {std::pair{0.0, 100.0}, std::pair{-5.0, 250.0}}) {
    const auto r = estimate({{"A", {&file, "a.fcs"}}}, {"A"}, std::nullopt, pos, neg);
    EXPECT_NE(error_of(r).find("Too few positive events"), std::string::npos) << pos;
  }
  // The missing 4 moves later values down one place: position 800 holds 802 and position 100 holds
  // 102.
  const auto r = estimate({{"A", {&file, "a.fcs"}}}, {"A"}, std::nullopt, 20.0, 10.0);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->diagnostics[0].positive_count, 199u);  // 802 .. 1000 (NaN sorts last)
  EXPECT_EQ(r->diagnostics[0].negative_count, 101u);  // 1 .. 102 without the NaN event
}

TEST(FmoThresholdsTest, MedianPlusTwoSpreads) {
  // 50 events: 13 at 90, 24 at 100, 13 at 103.49 -> median 100, Q1 = s[12] = 90, Q3 = s[37] = 103.49.
  std::vector<double> v;
  // The group sizes place the quartiles at the edges: s[12] is the last 90 and s[37] the first
  // 103.49. The spread is then 13.49 / 1.349 = 10 and the threshold 100 + 2 * 10. Fifty events are
  // also the fewest accepted, as the 49 below show.
  for (int i = 0; i < 13; ++i) v.push_back(90);
  for (int i = 0; i < 24; ++i) v.push_back(100);
  for (int i = 0; i < 13; ++i) v.push_back(103.49);
  const auto file = file_of({"FSC-A", "PE-A"}, {v, v});
  auto r = fmo_thresholds(std::vector<FmoControl>{{"pe-a", &file}}, std::vector<std::string>{"PE-A"});
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 1u);
  // The result keeps the control's own spelling, not the detector list's, though the two match
  // without regard to ASCII case.
  EXPECT_EQ((*r)[0].channel, "pe-a");
  EXPECT_EQ((*r)[0].fmo_median, 100);
  EXPECT_DOUBLE_EQ((*r)[0].fmo_spread, 10);
  EXPECT_DOUBLE_EQ((*r)[0].threshold, 120);
  EXPECT_EQ((*r)[0].gate_boundary, (*r)[0].threshold);

  const auto small = file_of({"PE-A"}, {std::vector<double>(49, 1)});
  struct Case {
    std::vector<FmoControl> controls;
    std::vector<std::string> detectors;
    std::string message;
  };
  // The last two rows separate two lookups: APC-A must be in the detector list, and once it is,
  // the control's file must have it too.
  const Case cases[] = {
      {{}, {"PE-A"}, "Compensation error: No FMO control files provided"},
      {{{"PE-A", &small}}, {"PE-A"}, "Compensation error: Too few events (49) in FMO control for 'PE-A'"},
      {{{"APC-A", &file}},
       {"PE-A"},
       "Compensation error: FMO missing channel 'APC-A' not found in detector channel list"},
      {{{"APC-A", &file}}, {"APC-A"}, "Compensation error: Channel 'APC-A' not found in FMO FCS file"},
  };
  for (const auto& c : cases) {
    auto out = fmo_thresholds(c.controls, c.detectors);
    EXPECT_EQ(out ? "ok" : out.error().display(), c.message);
  }
}

}  // namespace
}  // namespace morvantix::compensation::automatic
