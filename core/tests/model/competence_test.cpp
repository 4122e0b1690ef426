/*
 * Tests how the model decides to answer for a sample, answer with caveats or decline.
 * novel_fraction measures how many encoded cells lie far from the reference centroids; assess
 * combines that estimate with the panel's coverage into a report of status, verdict, reasons and
 * advice, from which headline makes one sentence. The assess tests start from clean_coverage, some
 * with a few fields spoiled, and supply the estimate directly, so they need no cells. Reasons are
 * looked up by index, which makes their order part of what is pinned.
 */
#include "core/model/competence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using competence::CompetenceVerdict;
using competence::DistributionStatus;
using competence::NoveltyEstimate;
using preprocess::PanelCoverage;

// A tiny bundle whose reference statistics are two centroids of width 2, at (0, 0) and (10, 0),
// with a novelty threshold of 1.
ModelBundle with_centroids(const std::string& status = "populated") {
  auto t = testing::make_tiny_bundle();
  // Replaces the whole block, so nothing of the fixture's own statistics remains. The centroids
  // are flat, one after another: 2 of width 2 make 4 numbers.
  t.manifest["ood"] = {{"status", status},
                       {"n_centroids", 2},
                       {"d_model", 2},
                       {"centroids", {0, 0, 10, 0}},
                       {"novel_cell_threshold", 1.0}};
  return t.load();
}

TEST(Novelty, DistanceToTheNearestCentroid) {
  const ModelBundle b = with_centroids();
  // Rows at distances 0, 1 (equal to the threshold: not novel), 1.5 and 9 from the nearest centroid.
  const std::vector<float> rows = {0, 0, 10, 1, 1.5f, 0, 1, 9};
  // Two of the four rows lie beyond the threshold, giving 0.5. The last row, (1, 9), is about 9.06
  // from (0, 0) and 12.7 from (10, 0); the smaller distance counts.
  const NoveltyEstimate all = competence::novel_fraction(b, rows, 1);
  EXPECT_TRUE(all.measured);
  EXPECT_EQ(all.cells_sampled, 4u);
  EXPECT_EQ(all.novel_fraction, 0.5f);
  // Distances 0 and 1.5 remain, one of them novel. The share is again 0.5, so it is the sample
  // count that shows the stride was applied.
  const NoveltyEstimate every_other = competence::novel_fraction(b, rows, 2);  // rows 0 and 2
  EXPECT_EQ(every_other.cells_sampled, 2u);
  EXPECT_EQ(every_other.novel_fraction, 0.5f);
  EXPECT_EQ(competence::novel_fraction(b, std::vector<float>(9, 0.0f), 1).cells_sampled, 4u);  // partial row ignored

  // A sample of 120,000 cells is read at every second row, one of 99,999 in full. Zero cells must
  // still give 1, because a stride of 0 could not advance.
  EXPECT_EQ(competence::novelty_stride(120'000), 2u);
  EXPECT_EQ(competence::novelty_stride(99'999), 1u);
  EXPECT_EQ(competence::novelty_stride(0), 1u);
}

TEST(Novelty, NotMeasuredWithoutUsableStatistics) {
  const std::vector<float> rows = {0, 0, 5, 5};
  // The status is matched with its case, so a capital P counts as no statistics.
  EXPECT_FALSE(competence::novel_fraction(with_centroids("Populated"), rows, 1).measured);
  EXPECT_FALSE(competence::novel_fraction(testing::make_tiny_bundle().load(), rows, 1).measured);
  auto t = testing::make_tiny_bundle();
  // Three numbers where 2 times 2 are declared: the second centroid is incomplete, so the result
  // is unmeasured rather than a distance to half a centroid.
  t.manifest["ood"] = {{"status", "populated"},
                       {"n_centroids", 2},
                       {"d_model", 2},
                       {"centroids", {0, 0, 10}},
                       {"novel_cell_threshold", 1.0}};
  EXPECT_FALSE(competence::novel_fraction(t.load(), rows, 1).measured);
  // Made whole again, so the threshold of 0 is the one fault left.
  t.manifest["ood"]["centroids"] = {0, 0, 10, 0};
  t.manifest["ood"]["novel_cell_threshold"] = 0;
  EXPECT_FALSE(competence::novel_fraction(t.load(), rows, 1).measured);
}

// The baseline for the tests below: both requested populations are in the repertoire, and nothing
// is listed as missing, unread or blank. The four markers read also enter the expected texts as a
// count.
PanelCoverage clean_coverage() {
  PanelCoverage c;
  c.requested_populations = {"Lymphocytes", "CD4-T"};
  c.in_repertoire_populations = c.requested_populations;
  c.markers_read = {"FSC-A", "SSC-A", "CD3", "CD4"};
  return c;
}

NoveltyEstimate measured(float fraction) { return {1000, fraction, true}; }

TEST(Competence, DistributionStatusFromTheNovelFraction) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  struct Case {
    float fraction;
    DistributionStatus status;
    CompetenceVerdict verdict;
  };
  // Both limits belong to the worse side: 0.05 itself is Shifted and 0.15 itself is FarOutside.
  for (const Case c : {Case{0.0499f, DistributionStatus::Typical, CompetenceVerdict::Answer},
                       Case{0.05f, DistributionStatus::Shifted, CompetenceVerdict::Qualified},
                       Case{0.15f, DistributionStatus::FarOutside, CompetenceVerdict::Abstain}}) {
    const auto r = competence::assess(b, clean_coverage(), measured(c.fraction));
    EXPECT_EQ(r.distribution_status, c.status) << c.fraction;
    EXPECT_EQ(r.verdict, c.verdict) << c.fraction;
  }
  // 0.0625 is exact in binary and makes 6.25%, a tie that rounds to the even digit, hence 6.2 in
  // the text and not 6.3.
  const auto shifted = competence::assess(b, clean_coverage(), measured(0.0625f));
  ASSERT_EQ(shifted.reasons.size(), 1u);
  EXPECT_EQ(shifted.reasons[0],
            "6.2% of these cells fall outside the region the encoder was trained on (about 1% is normal). The "
            "populations are probably still separable, but the decision thresholds were not fit on data like this.");
  EXPECT_EQ(shifted.recommended_action,
            "Report the gates, but show the caveat alongside them and invite the user to check the boundaries. If they "
            "correct a gate, that correction is worth capturing.");
}

TEST(Competence, CleanSampleIsAnswered) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  const auto r = competence::assess(b, clean_coverage(), measured(0.01f));
  EXPECT_EQ(r.verdict, CompetenceVerdict::Answer);
  EXPECT_TRUE(r.reasons.empty());
  EXPECT_EQ(competence::headline(r), "Confident: Lymphocytes, CD4-T in repertoire, cells typical of training data.");
  EXPECT_EQ(r.recommended_action, "Report the gates normally, with per-cell probabilities available for review.");
  // The caveat is present even when the verdict is a plain Answer with no reasons.
  EXPECT_EQ(r.calibration_caveat,
            "Fit on seeded test weights (Homo sapiens in name only). On other instruments it picks the right cells but "
            "may place a gate too wide or too narrow -- review it before applying. Figures from an applied gate come "
            "from its geometry, not from these thresholds.");
  EXPECT_EQ(competence::verdict_text(r.verdict), "answer");
  EXPECT_EQ(competence::status_text(r.distribution_status), "typical");
}

TEST(Competence, UnmeasuredAndPartialPanels) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  // A default estimate counts as not measured. That is Unknown and not Typical: lacking the check
  // costs the plain answer but does not make the model decline.
  const auto unknown = competence::assess(b, clean_coverage(), NoveltyEstimate{});
  EXPECT_EQ(unknown.distribution_status, DistributionStatus::Unknown);
  EXPECT_EQ(unknown.verdict, CompetenceVerdict::Qualified);
  ASSERT_EQ(unknown.reasons.size(), 1u);
  EXPECT_EQ(unknown.reasons[0],
            "This build carries no training-manifold statistics, so whether these cells resemble the training data "
            "could not be checked.");
  EXPECT_EQ(competence::headline(unknown), "Answered with caveats (1 reason(s)).");

  PanelCoverage partial = clean_coverage();
  // Three different gaps yield four reasons, since the marker without an embedding is told twice:
  // once as dropped and once as a limit on the novelty check.
  partial.markers_without_embedding = {"CD8B"};
  partial.unmatched_channels = {"Foo (FL2-A)"};
  partial.not_in_repertoire_populations = {"Tregs"};
  const auto r = competence::assess(b, partial, measured(0.03f));
  // A fraction of 0.03 would be Typical for a fully read panel; the marker without an embedding
  // overrides that. The two requested populations are still covered, so the verdict stops at
  // Qualified.
  EXPECT_EQ(r.distribution_status, DistributionStatus::NotComparable);
  EXPECT_EQ(r.verdict, CompetenceVerdict::Qualified);
  ASSERT_EQ(r.reasons.size(), 4u);
  EXPECT_EQ(r.reasons[0],
            "Tregs is not in this model's trained repertoire (it knows: cd3, cd4, cd8, live, lymphocytes). It has "
            "never been taught this population, so any answer would be a guess dressed up as a prediction.");
  EXPECT_EQ(r.reasons[1],
            "1 panel channel(s) resolved to markers the encoder has no embedding for and were dropped: CD8B. The model "
            "is reading 4 of the panel's markers.");
  // The 6 is made up of 4 markers read, 1 without an embedding and 1 unmatched channel.
  EXPECT_EQ(r.reasons[2],
            "1 panel channel(s) could not be matched to any marker this model knows, so they were not read at all: Foo "
            "(FL2-A). The answer came from 4 of the panel's 6 stained channels — check that nothing it ignored was "
            "central to this experiment.");
  EXPECT_EQ(r.reasons[3],
            "This check covers only part of the panel: the encoder has no embedding for 1 of its markers (CD8B), so "
            "they were not read at all. 3.0% of the cells it COULD see fall outside the trained region, which is an "
            "ordinary number -- but it says nothing about a shift carried by the markers it could not read, and those "
            "are often the ones that make a sample unusual.");
  EXPECT_EQ(competence::headline(r), "Answered with caveats (4 reason(s)).");
}

// With a marker the encoder cannot read, the cells it can read still decide: far outside the trained
// region is declined, and a shifted share is never called ordinary.
TEST(Competence, PartialPanelStillJudgedByTheCellsItCanSee) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  PanelCoverage partial = clean_coverage();
  // CCR5 brings no mouse-antigen decline with it, so an Abstain below comes from the fraction.
  partial.markers_without_embedding = {"CCR5"};
  struct Case {
    float fraction;
    CompetenceVerdict verdict;
    const char* says;
  };
  // The limits of 0.05 and 0.15 still decide the verdict, though the status stays NotComparable.
  // The first row prints as 5.0% yet is called ordinary, because the unrounded 0.0499 is compared.
  for (const Case c :
       {Case{0.0499f, CompetenceVerdict::Qualified,
             "5.0% of the cells it COULD see fall outside the "
             "trained region, which is an ordinary number"},
        Case{0.08f, CompetenceVerdict::Qualified, "Even so, 8.0% of the cells it COULD see fall outside"},
        Case{0.15f, CompetenceVerdict::Abstain, "Even so, 15.0% of the cells it COULD see fall outside"},
        Case{0.57f, CompetenceVerdict::Abstain,
             "Even so, 57.0% of the cells it COULD see fall outside "
             "the trained region (about 1% is normal), and the "
             "markers it could not read can only add to that shift."},
        Case{0.97f, CompetenceVerdict::Abstain, "Even so, 97.0%"}}) {
    const auto r = competence::assess(b, partial, measured(c.fraction));
    EXPECT_EQ(r.distribution_status, DistributionStatus::NotComparable) << c.fraction;
    EXPECT_EQ(r.verdict, c.verdict) << c.fraction;
    ASSERT_FALSE(r.reasons.empty());
    EXPECT_NE(r.reasons.back().find(c.says), std::string::npos) << r.reasons.back();
    if (c.verdict == CompetenceVerdict::Abstain) {
      EXPECT_TRUE(r.recommended_action.starts_with("Do not present these gates as fact.")) << c.fraction;
      EXPECT_EQ(competence::headline(r), "Declined — outside this model's competence.");
    }
  }
}

TEST(Competence, NothingCoveredIsDeclined) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  PanelCoverage c = clean_coverage();
  // With a marker missing for both requested populations, nothing is left to answer for, so the
  // verdict is Abstain even at a novel fraction of 0.
  c.missing_required_markers = {{"Lymphocytes", {"FSC-A", "SSC-A"}}, {"CD4-T", {"CD4"}}};
  const auto r = competence::assess(b, c, measured(0.0f));
  EXPECT_TRUE(competence::covered_populations(c).empty());
  EXPECT_EQ(r.verdict, CompetenceVerdict::Abstain);
  ASSERT_EQ(r.reasons.size(), 2u);
  EXPECT_EQ(r.reasons[0], "Lymphocytes needs FSC-A and SSC-A in the panel, which this file does not have.");
  EXPECT_EQ(r.recommended_action,
            "Fall back to summary-statistic gating (analyze_distributions / run_auto_gate) for this population, and "
            "say that the trained model does not cover it.");
  EXPECT_EQ(competence::headline(r), "Declined — outside this model's competence.");
}

// A channel that recorded nothing is named with what its events hold, before the populations that
// need its marker; a sample read without it is not answered as the panel it was meant to be, even
// where no population needs that marker.
TEST(Competence, ChannelsThatRecordedNothingAreNamed) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  const struct {
    preprocess::OneValue held;
    // The number is printed in the fewest digits that give back the float: 61157.664f is stored as
    // 61157.6640625, but its text stays 61157.664. With NaN beside the value, the claim is
    // narrowed to events that hold a number.
    const char* holds;
  } cases[] = {{{0.0, false}, "0 on every event"},
               {{static_cast<double>(61157.664f), false}, "61157.664 on every event"},
               {{262143.0, true}, "262143 on every event that holds a number"},
               {{std::nullopt, false}, "no number on any event"}};
  for (const auto& c : cases) {
    PanelCoverage coverage = clean_coverage();
    // No missing marker is listed for CD19, so the blank channel is the sole reason, and it is
    // enough by itself to turn Answer into Qualified.
    coverage.blank_channels = {{4, "CD19 APC (FL4-A)", "CD19", c.held}};
    const auto r = competence::assess(b, coverage, measured(0.0f));
    EXPECT_EQ(r.verdict, CompetenceVerdict::Qualified) << c.holds;
    ASSERT_EQ(r.reasons.size(), 1u) << c.holds;
    EXPECT_EQ(r.reasons[0], std::string("The channel CD19 APC (FL4-A) holds ") + c.holds +
                                ": it recorded nothing, so the model read this file as a panel without CD19.");
  }
  PanelCoverage needed = clean_coverage();
  needed.blank_channels = {{3, "CD4 PE (FL2-A)", "CD4", {0.0, false}}};
  // CD4-T alone loses a marker; Lymphocytes is still covered, so the verdict stays at Qualified.
  needed.missing_required_markers = {{"CD4-T", {"CD4"}}};
  const auto r = competence::assess(b, needed, measured(0.0f));
  EXPECT_EQ(r.verdict, CompetenceVerdict::Qualified);
  ASSERT_EQ(r.reasons.size(), 2u);
  EXPECT_TRUE(r.reasons[0].starts_with("The channel CD4 PE (FL2-A) holds 0 on every event")) << r.reasons[0];
  EXPECT_EQ(r.reasons[1], "CD4-T needs CD4 in the panel, which this file does not have.");
}

TEST(Competence, MouseAntigensAgainstHumanThresholds) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  PanelCoverage c = clean_coverage();
  // The names are given as LY6C, F4/80 but listed in sorted order. The verdict is Abstain even at
  // a novel fraction of 0, since the trouble lies in the thresholds and not in how the cells look.
  c.markers_without_embedding = {"LY6C", "F4/80"};
  const auto r = competence::assess(b, c, measured(0.0f));
  EXPECT_EQ(r.verdict, CompetenceVerdict::Abstain);
  EXPECT_EQ(r.distribution_status, DistributionStatus::NotComparable);
  ASSERT_EQ(r.reasons.size(), 3u);
  EXPECT_EQ(r.reasons[1],
            "This panel carries F4/80 and LY6C, which are mouse antigens with no human counterpart, but these "
            "decision thresholds were fit on seeded test weights (Homo sapiens in name only). This is a measured "
            "failure, not a caution: on mouse data the model still ranked cells correctly (CD3 AUROC 0.967) while F1 "
            "at these thresholds fell to 0.0. The populations are probably separable in this file; the percentages "
            "this model would report are not.");
  c.markers_without_embedding = {"NK1.1"};
  const auto one = competence::assess(b, c, measured(0.0f));
  EXPECT_NE(one.reasons[1].find("This panel carries NK1.1, which is a mouse antigen with no human counterpart"),
            std::string::npos);
}

TEST(Competence, MouseOnlyAntigens) {
  // Case is ignored, but the whole name must match: LY6 is too short, LY6CC too long and F4-80 has
  // another separator. An empty name is no antigen.
  for (const char* name : {"ly6c", "LY6G", "F4/80", "nk1.1", "Nk1.1"})
    EXPECT_TRUE(competence::is_mouse_only_antigen(name));
  for (const char* name : {"LY6", "LY6CC", "F4-80", "CD3", ""}) EXPECT_FALSE(competence::is_mouse_only_antigen(name));
}

TEST(Competence, TrainedGateNamesInByteOrder) {
  // The name live comes before lymphocytes because i sorts before y. The order matters beyond this
  // test, as the same list is printed in the reason for an untrained population.
  EXPECT_EQ(competence::trained_gate_names(testing::make_tiny_bundle().load()),
            (std::vector<std::string>{"cd3", "cd4", "cd8", "live", "lymphocytes"}));
}

}  // namespace
}  // namespace morvantix::model
