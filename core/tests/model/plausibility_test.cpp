#include "core/model/plausibility.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/tests/model/built_in_model.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using testing::built_in;

using competence::CompetenceVerdict;
using competence::UnexplainedCells;

// A request for the lymphocytes on a scatter-only panel, which the checks' reports start from.
preprocess::PanelCoverage lymphocyte_coverage() {
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
  return coverage;
}

// A report declined already (by its novelty) keeps its one reason and its action whatever `judge` finds.
template <typename Judge>
void expect_declined_report_kept(const ModelBundle& b, const preprocess::PanelCoverage& coverage, Judge judge) {
  auto declined = competence::assess(b, coverage, {1000, 0.5f, true});
  const auto action = declined.recommended_action;
  judge(declined);
  EXPECT_EQ(declined.reasons.size(), 1u);
  EXPECT_EQ(declined.recommended_action, action);
}

// The cell-type head's outputs for one cell whose largest output is class `largest`.
std::vector<float> type_outputs(std::size_t largest) {
  std::vector<float> out(8, 0.0f);
  out[largest] = 4.0f;
  return out;
}

TEST(Plausibility, CountsWholeLivingCellsThatNoPopulationHolds) {
  const ModelBundle& b = built_in();
  const std::size_t unassigned = 7, monocyte = 0;
  // Per cell: live, intact, lymphocytes and monocyte gate probabilities, and the type head's class.
  // Per cell also the B-cell gate, and whether the lymphocytes gate leaves out a lineage cell.
  struct Cell {
    float live, intact, lymphocytes, monocyte, bcell;
    std::size_t type;
    bool unexplained, disputed;
  };
  const Cell cells[] = {
      {0.99f, 0.99f, 0.01f, 0.01f, 0.01f, unassigned, true, false},   // whole and living, yet of no population
      {0.99f, 0.99f, 0.99f, 0.01f, 0.01f, unassigned, false, false},  // a lymphocyte
      {0.99f, 0.99f, 0.01f, 0.99f, 0.01f, monocyte, false, false},    // a monocyte
      {0.10f, 0.99f, 0.01f, 0.01f, 0.01f, unassigned, false, false},  // dead
      {0.99f, 0.10f, 0.01f, 0.01f, 0.01f, unassigned, false, false},  // debris
      {0.99f, 0.99f, 0.01f, 0.01f, 0.01f, 6, false, false},           // another cell the head names
      {0.75f, 0.50f, 0.64f, 0.49f, 0.01f, unassigned, true, false},   // exactly at the live and intact thresholds
      {0.99f, 0.99f, 0.99f, 0.01f, 0.99f, unassigned, false, false},  // a B cell among the lymphocytes
      {0.99f, 0.99f, 0.64f, 0.01f, 0.95f, unassigned, false, true},   // a B cell the scatter gate leaves out
      {0.10f, 0.10f, 0.01f, 0.01f, 0.99f, unassigned, false, true},   // disputed whatever else it is
  };
  HeadCache cache;
  HeadOutputs types;
  types.outputs = 8;
  for (const Cell& c : cells) {
    cache.probabilities["live"].push_back(c.live);
    cache.probabilities["intact"].push_back(c.intact);
    cache.probabilities["lymphocytes"].push_back(c.lymphocytes);
    cache.probabilities["monocyte"].push_back(c.monocyte);
    cache.probabilities["bcell"].push_back(c.bcell);
    const auto out = type_outputs(c.type);
    types.values.insert(types.values.end(), out.begin(), out.end());
  }
  cache.head_outputs["head.flatmc"] = types;
  const UnexplainedCells u = competence::unexplained_cells(b, cache, std::size(cells));
  ASSERT_TRUE(u.measured);
  EXPECT_EQ(u.cells, std::size(cells));
  std::uint64_t unexplained = 0, disputed = 0;
  for (const Cell& c : cells) {
    unexplained += c.unexplained;
    disputed += c.disputed;
  }
  EXPECT_EQ(u.unexplained, unexplained);
  EXPECT_EQ(u.disputed, disputed);
  EXPECT_FALSE(u.dye_unread);

  // Without the live gate (no viability dye read) whole cells count, dead or alive: the dead one and
  // the one at the thresholds; debris still does not.
  HeadCache no_dye = cache;
  no_dye.probabilities.erase("live");
  const UnexplainedCells whole = competence::unexplained_cells(b, no_dye, std::size(cells));
  ASSERT_TRUE(whole.measured);
  EXPECT_TRUE(whole.dye_unread);
  EXPECT_EQ(whole.unexplained, unexplained + 1);
  EXPECT_EQ(whole.disputed, disputed);

  // Without the type head's outputs (a panel without CD14 and CD16) nothing is measured.
  cache.head_outputs.clear();
  EXPECT_FALSE(competence::unexplained_cells(b, cache, std::size(cells)).measured);
  // A bundle without the gates the check reads measures nothing either.
  EXPECT_FALSE(competence::unexplained_cells(testing::make_tiny_bundle().load(), cache, 1).measured);
}

TEST(Plausibility, GatesReadOnlyWhenThePanelHasEveryRequiredMarker) {
  const ModelBundle& b = built_in();
  EXPECT_EQ(competence::plausibility_gates(b, {"FSC-A", "SSC-A", "VIABILITY", "CD14", "CD16", "CD3"}),
            (std::vector<std::string>{"lymphocytes", "live", "intact", "monocyte", "cd3"}));
  EXPECT_EQ(competence::plausibility_gates(b, {"FSC-A", "SSC-A", "VIABILITY", "CD14", "CD16", "CD20", "CD56", "CD3"}),
            (std::vector<std::string>{"lymphocytes", "live", "intact", "monocyte", "bcell", "nk", "nkt", "cd3"}));
  // Without a viability dye the live gate is left out; the others are still read.
  EXPECT_EQ(competence::plausibility_gates(b, {"FSC-A", "SSC-A", "CD14", "CD16", "CD3"}),
            (std::vector<std::string>{"lymphocytes", "intact", "monocyte", "cd3"}));
  EXPECT_TRUE(competence::plausibility_gates(b, {"FSC-A", "SSC-A", "VIABILITY", "CD3"}).empty());  // no CD14
  EXPECT_TRUE(competence::plausibility_gates(testing::make_tiny_bundle().load(), {"FSC-A", "SSC-A"}).empty());
}

TEST(Plausibility, DeclinesAnAnswerThatLeavesTooManyCellsUnexplained) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  const preprocess::PanelCoverage coverage = lymphocyte_coverage();
  struct Case {
    UnexplainedCells evidence;
    CompetenceVerdict verdict;
    const char* reason;
  };
  const char* unexplained =
      "% of the events are whole, living cells by the model's own reading, yet it places them "
      "in none of the populations it knows.";
  const char* disputed = "The model's gates disagree on ";
  for (const Case& c : {Case{{1000, 79, 9, true}, CompetenceVerdict::Answer, ""},
                        Case{{1000, 80, 0, true}, CompetenceVerdict::Abstain, unexplained},
                        Case{{1000, 668, 30, true}, CompetenceVerdict::Abstain, unexplained},
                        Case{{1000, 0, 10, true}, CompetenceVerdict::Abstain, disputed},
                        Case{{1000, 900, 900, false}, CompetenceVerdict::Answer, ""},  // not measured
                        // Whole cells counted dead or alive, without a dye: a wider limit.
                        Case{{1000, 299, 0, true, true}, CompetenceVerdict::Answer, ""},
                        Case{{1000, 300, 0, true, true}, CompetenceVerdict::Abstain, "% of the events are whole cells"},
                        Case{{0, 0, 0, true}, CompetenceVerdict::Answer, ""}}) {
    auto report = competence::assess(b, coverage, {1000, 0.01f, true});
    ASSERT_EQ(report.verdict, CompetenceVerdict::Answer);
    competence::judge_plausibility(report, c.evidence);
    EXPECT_EQ(report.verdict, c.verdict) << c.evidence.unexplained << " " << c.evidence.disputed;
    if (c.verdict == CompetenceVerdict::Abstain) {
      ASSERT_EQ(report.reasons.size(), 1u);
      EXPECT_NE(report.reasons[0].find(c.reason), std::string::npos) << report.reasons[0];
      EXPECT_EQ(competence::headline(report), "Declined — outside this model's competence.");
    } else {
      EXPECT_TRUE(report.reasons.empty());
    }
  }
  auto report = competence::assess(b, coverage, {1000, 0.01f, true});
  competence::judge_plausibility(report, {1000, 125, 0, true});
  EXPECT_TRUE(report.reasons.back().starts_with("12.5% of the events are whole, living cells"))
      << report.reasons.back();
  report = competence::assess(b, coverage, {1000, 0.01f, true});
  competence::judge_plausibility(report, {1000, 0, 27, true});
  EXPECT_TRUE(
      report.reasons.back().starts_with("The model's gates disagree on 2.7% of the events: their markers make "
                                        "them B, NK or T cells, but their scatter does not make them "
                                        "lymphocytes."))
      << report.reasons.back();
  expect_declined_report_kept(b, coverage, [](auto& r) { competence::judge_plausibility(r, {1000, 900, 900, true}); });
}

// A sample of `each` monocytes, CD4 T cells and CD8 T cells with these medians on the two channels
// (every cell of a group a little apart from the next), for the label check.
struct LabelSample {
  std::vector<float> cd4, cd8;
  std::vector<std::uint8_t> monocytes, cd4_t, cd8_t;
};
LabelSample label_sample(std::size_t each, float mono4, float mono8, float t4_on4, float t4_on8, float t8_on4,
                         float t8_on8) {
  LabelSample s;
  const auto add = [&](float on4, float on8, int group) {
    for (std::size_t i = 0; i < each; ++i) {
      const float wobble = 0.001f * (static_cast<float>(i) - static_cast<float>(each / 2));
      s.cd4.push_back(on4 + wobble);
      s.cd8.push_back(on8 - wobble);
      s.monocytes.push_back(group == 0);
      s.cd4_t.push_back(group == 1);
      s.cd8_t.push_back(group == 2);
    }
  };
  add(mono4, mono8, 0);
  add(t4_on4, t4_on8, 1);
  add(t8_on4, t8_on8, 2);
  add(0.1f, 0.1f, 3);  // cells of no group (B cells, say) count for nothing
  return s;
}

competence::LabelSwapEvidence evidence_of(const LabelSample& s) {
  return competence::label_swap_evidence(s.cd4, s.cd8, s.monocytes, s.cd4_t, s.cd8_t);
}

TEST(LabelCheck, PlacesTheMonocytesBetweenTheTCellSubsetsOnEachChannel) {
  // Ordinary labels: monocytes half-way up on CD4, with the CD4 T cells (CD8-negative) on CD8.
  const auto right = evidence_of(label_sample(60, 0.45f, 0.2f, 0.7f, 0.2f, 0.2f, 0.8f));
  ASSERT_TRUE(right.measured);
  EXPECT_EQ(right.monocytes, 60u);
  EXPECT_EQ(right.cd4_t, 60u);
  EXPECT_EQ(right.cd8_t, 60u);
  EXPECT_NEAR(right.cd4_level, 0.5f, 1e-4f);
  EXPECT_NEAR(right.cd8_level, 0.0f, 1e-4f);
  // Exchanged labels: the model's T calls follow the labels, the monocytes do not.
  const auto swapped = evidence_of(label_sample(60, 0.2f, 0.5f, 0.8f, 0.2f, 0.2f, 0.7f));
  ASSERT_TRUE(swapped.measured);
  EXPECT_NEAR(swapped.cd4_level, 0.0f, 1e-4f);
  EXPECT_NEAR(swapped.cd8_level, 0.6f, 1e-4f);

  // Too few cells of any group, T subsets that do not separate, or spans of different lengths: not measured.
  EXPECT_FALSE(evidence_of(label_sample(49, 0.45f, 0.2f, 0.7f, 0.2f, 0.2f, 0.8f)).measured);
  EXPECT_TRUE(evidence_of(label_sample(50, 0.45f, 0.2f, 0.7f, 0.2f, 0.2f, 0.8f)).measured);
  EXPECT_FALSE(evidence_of(label_sample(60, 0.45f, 0.2f, 0.7f, 0.2f, 0.68f, 0.8f)).measured);  // alike on CD4
  EXPECT_FALSE(evidence_of(label_sample(60, 0.45f, 0.2f, 0.7f, 0.2f, 0.2f, 0.23f)).measured);  // alike on CD8
  auto s = label_sample(60, 0.45f, 0.2f, 0.7f, 0.2f, 0.2f, 0.8f);
  s.cd8.pop_back();
  EXPECT_FALSE(evidence_of(s).measured);
}

TEST(LabelCheck, DeclinesWhenTheMonocytesContradictTheLabels) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  const preprocess::PanelCoverage coverage = lymphocyte_coverage();
  const auto judged = [&](float cd4_level, float cd8_level, bool measured) {
    auto report = competence::assess(b, coverage, {1000, 0.01f, true});
    competence::LabelSwapEvidence e;
    e.monocytes = e.cd4_t = e.cd8_t = 100;
    e.cd4_level = cd4_level;
    e.cd8_level = cd8_level;
    e.measured = measured;
    competence::judge_label_swap(report, e);
    return report;
  };
  // Ordinary readings, and ones that do not make the case: monocytes low on both channels, bright on
  // both (dead cells among them), or not far enough up on CD8.
  for (const auto& [cd4, cd8] : std::vector<std::pair<float, float>>{
           {0.5f, 0.1f}, {0.3f, 0.35f}, {0.0f, 0.0f}, {0.09f, 0.21f}, {0.6f, 0.74f}, {0.25f, 0.39f}}) {
    const auto report = judged(cd4, cd8, true);
    EXPECT_EQ(report.verdict, CompetenceVerdict::Answer) << cd4 << " " << cd8;
    EXPECT_TRUE(report.reasons.empty());
  }
  EXPECT_EQ(judged(0.1f, 0.6f, false).verdict, CompetenceVerdict::Answer);  // not measured
  const auto report = judged(0.12f, 0.62f, true);
  EXPECT_EQ(report.verdict, CompetenceVerdict::Abstain);
  ASSERT_EQ(report.reasons.size(), 1u);
  EXPECT_EQ(report.reasons[0],
            "The channels labelled CD4 and CD8 read as if their labels were exchanged: monocytes, which carry a little "
            "CD4 and no CD8, sit 0.62 of the way from the CD8-negative to the CD8-positive T cells on the channel "
            "labelled CD8, but 0.12 of the way from the CD4-negative to the CD4-positive T cells on the channel "
            "labelled CD4. Read by their labels, this sample's CD4 and CD8 T-cell figures would be each other's.");
  EXPECT_EQ(judged(0.2f, 0.4f, true).verdict, CompetenceVerdict::Abstain);  // at the level and the margin
  competence::LabelSwapEvidence e;
  e.measured = true;
  e.cd8_level = 0.9f;
  expect_declined_report_kept(b, coverage, [&](auto& r) { competence::judge_label_swap(r, e); });
}

TEST(LineageCheck, CountsTheLymphocytesThatALineageGatePasses) {
  const ModelBundle& b = built_in();
  const float lymph = *bundle::gate_threshold(b, "lymphocytes"), t = *bundle::gate_threshold(b, "cd3");
  const float bcell = *bundle::gate_threshold(b, "bcell");
  // Per group: how many cells, their lymphocytes, T-cell and B-cell gate probabilities.
  struct Group {
    std::size_t cells;
    float lymphocytes, t_cell, b_cell;
  };
  const auto share_of = [&](std::initializer_list<Group> groups, bool with_b) {
    HeadCache cache;
    std::size_t n = 0;
    for (const Group& g : groups) {
      auto& p = cache.probabilities;
      p["lymphocytes"].insert(p["lymphocytes"].end(), g.cells, g.lymphocytes);
      p["cd3"].insert(p["cd3"].end(), g.cells, g.t_cell);
      if (with_b) p["bcell"].insert(p["bcell"].end(), g.cells, g.b_cell);
      n += g.cells;
    }
    return competence::lineage_share(b, cache, n);
  };
  // T cells and B cells at their gates' thresholds, lymphocytes of neither lineage, and lineage calls
  // outside the lymphocytes (which count for nothing).
  const std::initializer_list<Group> sample = {{700, lymph, t, 0.0f},
                                               {200, 0.99f, 0.0f, bcell},
                                               {100, 0.99f, t - 1e-4f, bcell - 1e-4f},
                                               {500, 0.1f, 0.99f, 0.99f}};
  const auto both = share_of(sample, true);
  ASSERT_TRUE(both.measured);
  EXPECT_EQ(both.cells, 1500u);
  EXPECT_EQ(both.lymphocytes, 1000u);
  EXPECT_EQ(both.confirmed, 900u);
  EXPECT_EQ(both.markers, (std::vector<std::string>{"CD3", "CD20"}));
  const auto t_only = share_of(sample, false);  // a panel without CD20
  EXPECT_EQ(t_only.confirmed, 700u);
  EXPECT_EQ(t_only.markers, (std::vector<std::string>{"CD3"}));
  // Too few lymphocytes to judge.
  EXPECT_FALSE(share_of({{199, 0.99f, 0.1f, 0.1f}, {5000, 0.1f, 0.1f, 0.1f}}, true).measured);
  EXPECT_TRUE(share_of({{200, 0.99f, 0.1f, 0.1f}, {5000, 0.1f, 0.1f, 0.1f}}, true).measured);
  // Without any lineage gate nothing is measured.
  HeadCache no_lineage;
  no_lineage.probabilities["lymphocytes"].assign(1000, 0.99f);
  EXPECT_FALSE(competence::lineage_share(b, no_lineage, 1000).measured);

  EXPECT_EQ(competence::lineage_check_gates(b, {"FSC-A", "SSC-A", "CD3"}),
            (std::vector<std::string>{"lymphocytes", "cd3"}));
  EXPECT_EQ(competence::lineage_check_gates(b, {"FSC-A", "SSC-A", "CD56", "CD3", "CD20"}),
            (std::vector<std::string>{"lymphocytes", "cd3", "bcell", "nk"}));
  EXPECT_TRUE(competence::lineage_check_gates(b, {"FSC-A", "SSC-A", "CD4", "CD8"}).empty());
  EXPECT_TRUE(competence::lineage_check_gates(b, {"CD3", "CD20"}).empty());  // no scatter
}

TEST(LineageCheck, DeclinesLymphocytesThatNoLineageChannelConfirms) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  const preprocess::PanelCoverage coverage = lymphocyte_coverage();
  const auto judged = [&](std::uint64_t lymphocytes, std::uint64_t confirmed, bool measured) {
    auto report = competence::assess(b, coverage, {1000, 0.01f, true});
    competence::judge_lineage_share(report, {100000, lymphocytes, confirmed, {"CD3"}, measured});
    return report;
  };
  // Ordinary blood, a depleted fraction at the limit, and a sample too thin to judge are answered.
  for (const auto& [lymphocytes, confirmed, measured] : std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>>{
           {30000, 29000, true}, {20000, 100, true}, {150, 0, false}}) {
    const auto report = judged(lymphocytes, confirmed, measured);
    EXPECT_EQ(report.verdict, CompetenceVerdict::Answer) << lymphocytes << " " << confirmed;
    EXPECT_TRUE(report.reasons.empty());
  }
  // A low-scatter cloud read as lymphocytes, with a CD3 channel on which almost none of them are T cells.
  auto report = judged(78700, 31, true);
  EXPECT_EQ(report.verdict, CompetenceVerdict::Abstain);
  ASSERT_EQ(report.reasons.size(), 1u);
  EXPECT_EQ(report.reasons[0],
            "78.70% of the events are lymphocytes by their scatter, yet only 0.04% of those are T, B or NK cells on "
            "the panel's lineage channels (CD3). Lymphocytes are T, B or NK cells: unless this sample was depleted of "
            "every lineage the panel stains, those stains did not work or these events are not lymphocytes, so the "
            "shares the model would report cannot be trusted.");
  EXPECT_EQ(judged(20000, 99, true).verdict, CompetenceVerdict::Abstain);  // just under the limit
  report = competence::assess(b, coverage, {1000, 0.01f, true});
  competence::judge_lineage_share(report, {1000, 900, 0, {"CD3", "CD20", "CD56"}, true});
  EXPECT_NE(report.reasons.at(0).find("lineage channels (CD3, CD20, CD56)."), std::string::npos) << report.reasons[0];
  expect_declined_report_kept(b, coverage, [](auto& r) {
    competence::judge_lineage_share(r, {1000, 900, 0, {"CD3"}, true});
  });
}

}  // namespace
}  // namespace morvantix::model
