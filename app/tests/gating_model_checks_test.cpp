// The gating model's answers on labelled simulated blood: the kinds of sample it reads wrong are
// declined with the reason that shows why, those it reads right are answered.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/tests/command_runner.hpp"
#include "core/model/competence.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace t = morvantix::testing;
using testing::answer_of;

// Each population's share of all events, in percent: the lymphocytes dead or alive, the others
// living single cells.
std::map<std::string, double> truth_of(const t::LabelledSample& sample) {
  std::map<std::string, double> count;
  for (const t::EventTruth& e : sample.truth) {
    if (e.doublet) continue;
    const bool live = !e.dead;
    count["Lymphocytes"] += t::is_lymphocyte(e.type);
    count["Live"] += t::is_lymphocyte(e.type) && live;
    count["CD4-T"] += e.type == t::CellType::Cd4T && live;
    count["CD8-T"] += e.type == t::CellType::Cd8T && live;
    count["B-cell"] += e.type == t::CellType::BCell && live;
    count["NK"] += t::is_nk_cell(e.type) && live;
    count["NK-T"] += e.type == t::CellType::NkT && live;
    count["Monocyte"] += t::is_monocyte(e.type) && live;
  }
  for (auto& [name, n] : count) n = n * 100 / static_cast<double>(sample.truth.size());
  return count;
}

// The answered population furthest from the truth, and by how many points.
std::pair<std::string, double> worst_of(const OrderedJson& prediction, const std::map<std::string, double>& truth) {
  std::pair<std::string, double> worst{"", 0};
  for (const auto& p : prediction["populations"]) {
    const std::string name = p["population"];
    const double off = std::abs(p["percent_of_total"].get<double>() - truth.at(name));
    if (off > worst.second) worst = {name, off};
  }
  return worst;
}

constexpr std::string_view kNovelty = "of these cells fall outside the region the encoder was trained on";
constexpr std::string_view kViabilityOnePeak = "but the viability dye (FL12-A) does not show them";
constexpr std::string_view kMonocytesLeftOut =
    "are monocytes (positive for CD14) or non-classical monocytes (positive for CD16 and HLA-DR, negative for CD56, "
    "CD3, CD19 and CD20) that the model's Monocyte population leaves out";
constexpr std::string_view kGranulocytesTakenIn = "sit higher on side scatter (SSC-A) than 99% of its most CD14-bright";
constexpr std::string_view kUnexplained = "whole, living cells by the model's own reading";

TEST(GatingModelChecks, WrongKindsOfSampleAreDeclinedAndRightOnesAnswered) {
  const struct {
    t::SampleKind kind;
    std::string_view verdict;
    std::vector<std::string_view> reasons;  // one reason holds each text, in order
    double off = 0;                         // declined by its events: a figure at least this far off
  } cases[] = {
      {t::SampleKind::Ordinary, "answer", {}},
      {t::SampleKind::DensityGradient, "answer", {}},
      {t::SampleKind::LeukaemiaLike, "answer", {}},  // this simulator's clone the model reads right
      // Granulocytes called monocytes: CD14-dim events high on side scatter. The granulocytes it
      // leaves out sit there too, where monocytes do not, and are no monocytes it misses.
      {t::SampleKind::Lymphopenic, "abstain", {kGranulocytesTakenIn}, 8},
      // Monocytes read as dead lymphocytes, the lymphocytes' dye in one peak.
      {t::SampleKind::LymphopenicClean, "abstain", {kNovelty, kViabilityOnePeak, kMonocytesLeftOut}, 8},
      // Two cells' areas added move the scatter scales too: shifted, and the cells no population holds.
      {t::SampleKind::Doublets, "abstain", {kNovelty, kUnexplained}},
      {t::SampleKind::CleanPbmc, "abstain", {kNovelty}},
      {t::SampleKind::TEnriched, "abstain", {kNovelty}},
      {t::SampleKind::Cd4Enriched, "abstain", {kNovelty}},
  };
  const t::TempDir dir;
  for (const auto& c : cases) {
    const std::string kind(t::sample_kind_name(c.kind));
    const auto sample = t::simulated_sample(c.kind, 12'000, 1);
    const auto path = t::write_panel(dir, kind + ".fcs", sample.panel);
    const OrderedJson p = answer_of("ai_predict_populations", {{"filePath", path.string()}});
    const auto [population, off] = worst_of(p, truth_of(sample));
    EXPECT_EQ(p["verdict"], c.verdict) << kind << ": " << p["reasons"].dump();
    ASSERT_EQ(p["reasons"].size(), c.reasons.size()) << kind << ": " << p["reasons"].dump();
    for (std::size_t k = 0; k < c.reasons.size(); ++k) {
      EXPECT_NE(p["reasons"][k].get<std::string>().find(c.reasons[k]), std::string::npos)
          << kind << ": " << p["reasons"][k];
    }
    if (c.verdict == "answer") {
      EXPECT_LE(off, 3) << kind << ": " << population;
      EXPECT_FALSE(p["suggested_gates"].empty()) << kind;
    } else {
      EXPECT_EQ(p["suggested_gates"].dump(), "[]") << kind;
      if (c.off > 0) {
        // Declined by the checks of its events: the figures it still counts are as wrong as the
        // reasons say, and the analyst is told not to take its gates as fact.
        EXPECT_GT(off, c.off) << kind << ": " << population;
        EXPECT_EQ(p["recommended_action"], model::competence::kOutsideCompetenceAction) << kind;
      }
    }
  }
}

// Samples of an independent simulator, with every event's true type: its neutrophils carry no
// CD14, its panel no HLA-DR, and its instrument clips negatives at -500. Ordinary whole blood, with
// many granulocytes or few lymphocytes, is answered within a point of its truth, and the sample
// whose negatives spread five times wider, or that lacks its viability dye, within 3 points. Of a
// sample of monocytes without granulocytes the model leaves 4 points of monocytes out on their dim
// side: it is declined, naming them.
TEST(GatingModelChecks, LabelledBloodOfAnotherSimulatorIsAnsweredWhereTheModelReadsItRight) {
  const std::string folder = std::string(MORVANTIX_SHARED_DATA) + "/labelled/";
  const struct {
    std::string_view name;
    double within;
  } cases[] = {{"ordinary_blood", 1},
               {"whole_blood_40pct_granulocytes", 1},
               {"lymphopenic_whole_blood", 1},
               {"wide_negative_spread", 3},
               {"no_viability_dye", 3}};
  const OrderedJson monocytes = answer_of("ai_predict_populations",
                                          {{"filePath", folder + "monocytes_73pct_no_granulocytes.fcs"}});
  EXPECT_EQ(monocytes["verdict"], "abstain");
  ASSERT_EQ(monocytes["reasons"].size(), 1u) << monocytes["reasons"].dump();
  EXPECT_NE(monocytes["reasons"][0].get<std::string>().find("that the model's Monocyte population leaves out"),
            std::string::npos)
      << monocytes["reasons"][0];
  for (const auto& c : cases) {
    const std::string name(c.name);
    std::ifstream in(folder + name + ".truth.json");
    ASSERT_TRUE(in) << name;
    const auto truth = OrderedJson::parse(in);
    const OrderedJson p = answer_of("ai_predict_populations", {{"filePath", folder + name + ".fcs"}});
    EXPECT_NE(p["verdict"], "abstain") << name << ": " << p["reasons"].dump();
    for (const auto& population : p["populations"]) {
      const std::string who = population["population"];
      const double said = population["percent_of_total"].get<double>();
      double low = truth["model_truth"][who].get<double>(), high = low;
      // The lymphocytes may be read with their dead cells or without them.
      if (who == "Lymphocytes") high = truth["model_truth_alt"]["Lymphocytes"].get<double>();
      EXPECT_GE(said, low - c.within) << name << ": " << who;
      EXPECT_LE(said, high + c.within) << name << ": " << who;
    }
  }
}

}  // namespace
}  // namespace morvantix::app
