#include "core/model/plausibility.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using competence::CompetenceVerdict;
using competence::UnexplainedCells;

const ModelBundle& built_in() {
  const auto& b = bundle::get();
  if (!b) throw std::runtime_error(b.error());
  return *b;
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
  EXPECT_TRUE(competence::plausibility_gates(b, {"FSC-A", "SSC-A", "CD14", "CD16"}).empty());  // no viability dye
  EXPECT_TRUE(competence::plausibility_gates(testing::make_tiny_bundle().load(), {"FSC-A", "SSC-A"}).empty());
}

TEST(Plausibility, DeclinesAnAnswerThatLeavesTooManyCellsUnexplained) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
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
  // A report declined already keeps its own reason and action.
  auto declined = competence::assess(b, coverage, {1000, 0.5f, true});
  const auto action = declined.recommended_action;
  competence::judge_plausibility(declined, {1000, 900, 900, true});
  EXPECT_EQ(declined.reasons.size(), 1u);
  EXPECT_EQ(declined.recommended_action, action);
}

}  // namespace
}  // namespace morvantix::model
