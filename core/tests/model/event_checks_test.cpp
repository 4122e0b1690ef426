#include "core/model/event_checks/event_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using competence::CompetenceVerdict;
using competence::DeadCells;
using competence::EventEvidence;
using Lineages = std::vector<competence::LineageMarkers>;

// A small labelled sample on the checks' channels, in channel units (every channel "raw"), with
// the populations the model is taken to have called. A TIME or EVENT channel is a technical one, as
// the preprocessing marks it: the model does not read it, and it counts the events (from 1).
class Synthetic {
 public:
  using Levels = std::map<std::string, double>;

  // The checks' channels, and `more` after them.
  static std::vector<std::string> channels(const std::vector<std::string>& more = {}) {
    std::vector<std::string> out{"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD8", "CD19", "CD20", "CD14", "VIABILITY"};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }

  explicit Synthetic(std::vector<std::string> identities = channels()) : identities_(std::move(identities)) {
    for (std::size_t j = 0; j < identities_.size(); ++j) {
      preprocess::PanelChannel c;
      c.position = j;
      c.name = "P" + std::to_string(j + 1);
      c.identity = identities_[j];
      c.transform = std::string(preprocess::kRaw);
      const bool scatter = c.identity->starts_with("FSC") || c.identity->starts_with("SSC");
      c.category = technical(j)                 ? preprocess::ChannelCategory::Technical
                   : scatter                    ? preprocess::ChannelCategory::Scatter
                   : *c.identity == "VIABILITY" ? preprocess::ChannelCategory::Viability
                                                : preprocess::ChannelCategory::Marker;
      c.usable = !technical(j);
      channels_.push_back(std::move(c));
    }
  }

  // `count` cells at these levels (others at the background), each spread by about 15 %, that the
  // model placed in the populations `called`. FSC-H follows the cell's FSC-A (one pulse) within 3 %.
  Synthetic& add(std::size_t count, const Levels& levels, std::vector<std::string> called) {
    const auto level_of = [&](const std::string& identity) {
      const auto it = levels.find(identity);
      return it == levels.end() ? 0.0 : it->second;
    };
    for (std::size_t i = 0; i < count; ++i) {
      double area = 0;
      for (const std::string& identity : identities_) {
        if (technical(column(identity))) {
          values_.push_back(static_cast<float>(n_ + 1));
          continue;
        }
        const double spread = normal(), noise = normal();
        const auto wide = noise_.find(identity);
        const auto spread_of = spreads_.find(identity);
        double value = level_of(identity) *
                           std::exp((spread_of == spreads_.end() ? 0.15 : spread_of->second) * spread) +
                       (wide == noise_.end() ? 20 : wide->second) * noise;
        if (const auto floor = floors_.find(identity); floor != floors_.end()) value = std::max(value, floor->second);
        if (identity == "FSC-A") area = value;
        if (identity == "FSC-H" && level_of("FSC-A") > 0) {
          value = area * level_of("FSC-H") / level_of("FSC-A") * std::exp(0.03 * spread);
        }
        values_.push_back(static_cast<float>(value));
      }
      for (auto& [name, flags] : calls_) flags.push_back(0);
      for (const std::string& name : called) {
        auto& flags = calls_[name];
        flags.resize(n_, 0);
        flags.push_back(1);
      }
      ++n_;
    }
    for (auto& [name, flags] : calls_) flags.resize(n_, 0);
    return *this;
  }

  // The cells added from now on spread by `sd` (channel units) on this channel, not by 20: a
  // negative spread widened by spillover.
  Synthetic& noise(const std::string& identity, double sd) {
    noise_[identity] = sd;
    return *this;
  }

  // The cells added from now on spread by this much (sd of the log) about their level on this channel,
  // not by 0.15.
  Synthetic& spread(const std::string& identity, double sd) {
    spreads_[identity] = sd;
    return *this;
  }

  // The values added from now on on this channel are cut at `lowest`, as an instrument clips its
  // negatives at a floor.
  Synthetic& floor(const std::string& identity, double lowest) {
    floors_[identity] = lowest;
    return *this;
  }

  // `count` events that are 0 on every channel the model reads, in no population (an acquisition's
  // zero-filled rows).
  Synthetic& zeros(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < identities_.size(); ++j) {
        values_.push_back(technical(j) ? static_cast<float>(n_ + 1) : 0.0f);
      }
      ++n_;
    }
    for (auto& [name, flags] : calls_) flags.resize(n_, 0);
    return *this;
  }

  // The events `pick` chooses by their row made 0 on every channel the model reads, and taken out of
  // every population.
  Synthetic& blank(const std::function<bool(std::size_t)>& pick) {
    for (std::size_t i = 0; i < n_; ++i) {
      if (!pick(i)) continue;
      for (std::size_t j = 0; j < identities_.size(); ++j) {
        if (!technical(j)) values_[i * identities_.size() + j] = 0;
      }
      for (auto& [name, flags] : calls_) flags[i] = 0;
    }
    return *this;
  }

  // Calls (or takes out of) a population those cells that `pick` chooses from their values.
  Synthetic& call(const std::string& name, bool member, const std::function<bool(std::size_t, const float*)>& pick) {
    auto& flags = calls_[name];
    flags.resize(n_, 0);
    for (std::size_t i = 0; i < n_; ++i) {
      if (pick(i, values_.data() + i * identities_.size())) flags[i] = member;
    }
    return *this;
  }

  bool technical(std::size_t j) const { return identities_[j] == "TIME" || identities_[j] == "EVENT"; }

  std::size_t column(const std::string& identity) const {
    return static_cast<std::size_t>(std::find(identities_.begin(), identities_.end(), identity) - identities_.begin());
  }
  // The values of the first `count` cells on one channel.
  std::vector<float> values_of(const std::string& identity, std::size_t count) const {
    std::vector<float> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(values_[i * identities_.size() + column(identity)]);
    return out;
  }

  EventEvidence evidence() const {
    std::vector<competence::AnsweredPopulation> answered;
    for (const auto& [name, flags] : calls_) answered.push_back({name, flags});
    return competence::event_evidence({n_, values_, channels_}, answered);
  }

 private:
  // A standard normal draw (Box-Muller on the generator's bits, the same on every platform).
  double normal() {
    const auto uniform = [&] { return (static_cast<double>(draws_() >> 11) + 0.5) * 0x1p-53; };
    const double u = uniform(), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

  std::vector<std::string> identities_;
  std::vector<preprocess::PanelChannel> channels_;
  std::vector<float> values_;
  std::map<std::string, std::vector<std::uint8_t>> calls_;
  std::map<std::string, double> noise_, spreads_, floors_;
  std::size_t n_ = 0;
  std::mt19937_64 draws_{7};
};

// The default panel with CD56, which tells NK-T cells from CD8 T cells.
const std::vector<std::string> kWithCd56 = Synthetic::channels({"CD56"});
const Synthetic::Levels kLymphocyte{{"FSC-A", 50000}, {"FSC-H", 40000}, {"SSC-A", 15000}, {"VIABILITY", 40}};
Synthetic::Levels with(Synthetic::Levels levels, const Synthetic::Levels& more) {
  for (const auto& [k, v] : more) levels[k] = v;
  return levels;
}
const Synthetic::Levels kCd4T = with(kLymphocyte, {{"CD3", 3000}, {"CD4", 2000}});
const Synthetic::Levels kCd8T = with(kLymphocyte, {{"CD3", 3000}, {"CD8", 3000}});
const Synthetic::Levels kBCell = with(kLymphocyte, {{"CD19", 2000}, {"CD20", 4000}});
const Synthetic::Levels kDeadCd4T = with(kCd4T, {{"FSC-A", 35000}, {"FSC-H", 28000}, {"VIABILITY", 5000}});
const Synthetic::Levels kNk = with(kLymphocyte, {{"CD56", 3000}, {"SSC-A", 20000}});
// Two cells passing together: areas added, the height about the larger cell's.
const Synthetic::Levels kCd4Doublet = with(
    kCd4T, {{"FSC-A", 100000}, {"FSC-H", 44000}, {"SSC-A", 30000}, {"CD3", 6000}, {"CD4", 4000}, {"VIABILITY", 80}});
const Synthetic::Levels kMonocyte{{"FSC-A", 90000}, {"FSC-H", 72000}, {"SSC-A", 40000},
                                  {"CD14", 8000},   {"CD4", 300},     {"VIABILITY", 60}};
const Synthetic::Levels kGranulocyte{
    {"FSC-A", 100000}, {"FSC-H", 80000}, {"SSC-A", 150000}, {"CD14", 500}, {"VIABILITY", 60}};

// Blood as the model reads it right: every population called as it is, the dead lymphocytes bright
// on the viability dye and called dead. `more`: channels beside the checks' own.
Synthetic blood(const std::vector<std::string>& more = {}) {
  Synthetic s(Synthetic::channels(more));
  s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
      .add(800, kMonocyte, {"Monocyte"})
      .add(1000, kGranulocyte, {})
      .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"});
  return s;
}

// Cells on CD16: NK cells bright on it, classical monocytes dim and non-classical ones bright (both
// carrying HLA-DR, where the panel has it), granulocytes brighter still.
const Synthetic::Levels kCd16Nk = with(kNk, {{"CD16", 4000}});
const Synthetic::Levels kClassical = with(kMonocyte, {{"CD16", 300}, {"HLA-DR", 3000}});
const Synthetic::Levels kNonClassical = with(kMonocyte,
                                             {{"CD14", 60}, {"CD16", 5000}, {"SSC-A", 36000}, {"HLA-DR", 3000}});

// Blood as the model reads it right on a panel with CD16.
Synthetic cd16_blood(std::vector<std::string> identities) {
  Synthetic s(std::move(identities));
  s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(600, with(kBCell, {{"HLA-DR", 4000}}), {"Lymphocytes", "Live", "B-cell"})
      .add(500, kCd16Nk, {"Lymphocytes", "Live", "NK"})
      .add(800, kClassical, {"Monocyte"})
      .add(100, kNonClassical, {"Monocyte"})
      .add(1000, with(kGranulocyte, {{"CD16", 8000}}), {});
  return s;
}

const competence::LeftOutCells* left_out(const EventEvidence& e, std::string_view population) {
  for (const auto& l : e.left_out) {
    if (l.population == population) return &l;
  }
  return nullptr;
}

bool any_fires(const EventEvidence& e) {
  const auto& taken = e.monocytes_taken_in;
  bool fires = e.viability.fires() || taken.fires() || taken.fires_below() || taken.fires_dim() ||
               taken.fires_together();
  for (const auto& l : e.left_out) fires = fires || l.fires();
  for (const auto& d : e.doublets) fires = fires || d.fires();
  for (const auto& s : e.subsets) fires = fires || s.fires();
  return fires || e.lineages.fires() || e.nk_t.fires();
}

// The report of a sample answered with confidence, once the checks of its events have judged it.
competence::CompetenceReport judged(const EventEvidence& evidence) {
  static const ModelBundle b = testing::make_tiny_bundle().load();
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
  auto report = competence::assess(b, coverage, {1000, 0.01f, true});
  competence::judge_event_evidence(report, evidence);
  return report;
}

TEST(EventChecks, BloodReadRightPassesEveryCheck) {
  const EventEvidence e = blood().evidence();
  EXPECT_EQ(e.cells_read, 5700u);
  ASSERT_TRUE(e.viability.measured);
  EXPECT_TRUE(e.viability.splits());
  EXPECT_LT(e.viability.dip, 0.05);
  EXPECT_NEAR(e.viability.dead_share, 300.0 / 5700, 1e-9);
  // Every count but CD8-T's: without CD56 the panel does not tell its cells from NK-T cells.
  ASSERT_EQ(e.left_out.size(), 5u);
  EXPECT_EQ(left_out(e, "CD8-T"), nullptr);
  for (const auto& l : e.left_out) {
    EXPECT_LT(l.share, 0.005) << l.population;
    EXPECT_EQ(l.limit, competence::kLeftOutShare) << l.population;  // the dye splits the dead from the living
  }
  EXPECT_EQ(left_out(e, "B-cell")->lineages, (Lineages{{{"CD19", "CD20"}, {}}}));
  EXPECT_EQ(left_out(e, "Lymphocytes")->lineages, (Lineages{{{"CD3"}, {}}, {{"CD19", "CD20"}, {}}}));
  EXPECT_EQ(left_out(e, "Lymphocytes")->dead, DeadCells::Counted);
  EXPECT_EQ(left_out(e, "Live")->dead, DeadCells::ByDye);
  EXPECT_EQ(left_out(e, "CD4-T")->dead, DeadCells::ByDye);
  ASSERT_EQ(e.doublets.size(), 6u);  // every population answered
  for (const auto& d : e.doublets) EXPECT_LT(d.share, 0.001) << d.population;
  EXPECT_EQ(left_out(e, "CD4-T")->holders, (std::vector<std::string>{"CD4-T"}));  // no NK-T answered
  ASSERT_TRUE(e.monocytes_taken_in.measured);
  EXPECT_LT(e.monocytes_taken_in.share, 0.005);
  EXPECT_LT(e.monocytes_taken_in.below_share, 0.005);
  ASSERT_EQ(e.subsets.size(), 2u);
  for (const auto& s : e.subsets) EXPECT_GT(s.separation, 3) << s.population;
  EXPECT_FALSE(any_fires(e));
}

TEST(EventChecks, AViabilityCallTheDyeDoesNotBearOut) {
  // No dead cells at all: the model calls the lymphocytes highest on the dye dead, inside one peak.
  const auto one_peak = [](double dead_share) {
    Synthetic s;
    s.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(800, kMonocyte, {"Monocyte"});
    const std::size_t v = s.column("VIABILITY");
    std::vector<float> viability = s.values_of("VIABILITY", 3000);
    std::sort(viability.begin(), viability.end());
    const float above = viability[static_cast<std::size_t>((1 - dead_share * 3800 / 3000) * 2999)];
    return s.call("Live", false, [&](std::size_t i, const float* row) { return i < 3000 && row[v] > above; })
        .evidence()
        .viability;
  };
  const auto wrong = one_peak(0.035);
  ASSERT_TRUE(wrong.measured);
  EXPECT_GE(wrong.dip, 0.5);
  EXPECT_NEAR(wrong.dead_share, 0.035, 0.001);
  EXPECT_TRUE(wrong.fires());
  EXPECT_FALSE(wrong.splits());
  EXPECT_EQ(wrong.peaks, competence::DyePeaks::One);  // the dye shows no dead cells at all
  // With no dead cells on the dye, the cells called dead are living lymphocytes Live leaves out,
  // judged as cells left out are: silent under the level, declined within half a point of 3.
  const auto within = one_peak(0.02);
  EXPECT_EQ(within.peaks, competence::DyePeaks::One);
  EXPECT_GE(within.dip, 0.5);
  EXPECT_FALSE(within.fires());
  EXPECT_TRUE(one_peak(0.028).fires());
  EXPECT_FALSE(one_peak(0.004).fires());
  // The dye splits its dead cells off cleanly, but the model calls others dead: they do not sit
  // where the dye puts dead cells, and the cells left out are set apart from the dead by size.
  Synthetic elsewhere;
  elsewhere.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(300, kDeadCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(800, kMonocyte, {"Monocyte"});
  elsewhere.call("Live", false, [](std::size_t i, const float*) { return i < 3000 && i % 10 == 0; });
  const EventEvidence misplaced = elsewhere.evidence();
  EXPECT_TRUE(misplaced.viability.fires());
  EXPECT_EQ(misplaced.viability.peaks, competence::DyePeaks::Split);
  EXPECT_EQ(left_out(misplaced, "CD4-T")->dead, DeadCells::ByScatterElsewhere);
  // Where the dye shows dead cells, a call that misses them is wrong however few it calls dead: the
  // dead cells it calls living are out of range too.
  Synthetic few_elsewhere;
  few_elsewhere.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(300, kDeadCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(800, kMonocyte, {"Monocyte"});
  few_elsewhere.call("Live", false, [](std::size_t i, const float*) { return i < 3000 && i % 50 == 0; });
  const auto few_misplaced = few_elsewhere.evidence().viability;
  EXPECT_LT(few_misplaced.dead_share, 0.02);
  EXPECT_EQ(few_misplaced.peaks, competence::DyePeaks::Split);
  EXPECT_TRUE(few_misplaced.fires());
  EXPECT_EQ(blood().evidence().viability.peaks, competence::DyePeaks::Split);
  // Dead cells bright on the dye, called dead: silent (the right sample above).
  EXPECT_FALSE(blood().evidence().viability.fires());
  // A few dead cells bright on the dye, called dead, beside living cells whose wide spread on it
  // reaches toward them, partly above the lymphocytes' 99.5th percentile. Between the living
  // cells' median and the dead cells' upper quartile the density shows no dip, but the dead cells
  // form a peak of their own, split from the living cells' peak by a valley.
  const auto few_dead = [](double dead_spread) {
    Synthetic s;
    s.noise("VIABILITY", 300).add(6000, kCd4T, {"Lymphocytes", "Live", "CD4-T"});
    s.noise("VIABILITY", dead_spread).add(150, with(kDeadCd4T, {{"VIABILITY", 1700}}), {"Lymphocytes", "CD4-T"});
    s.noise("VIABILITY", 20).add(800, kMonocyte, {"Monocyte"});
    return s.evidence().viability;
  };
  const auto split = few_dead(600);
  ASSERT_TRUE(split.measured);
  EXPECT_TRUE(split.dead_peak);
  EXPECT_LT(split.dip, 0.5);
  EXPECT_TRUE(split.splits());
  EXPECT_FALSE(split.fires());
  EXPECT_FALSE(wrong.dead_peak);  // the upper tail of one peak forms none
  // No viability channel, or no Live answered: not measured.
  Synthetic no_dye({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4"});
  no_dye.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(300, kCd4T, {"Lymphocytes"});
  EXPECT_FALSE(no_dye.evidence().viability.measured);
}

TEST(EventChecks, CellsLeftOutOfAPopulation) {
  // 400 more B cells that no B-cell population holds: 400 of 6100 events, of which those above the
  // called B cells' 5th percentile on both CD19 and CD20 are counted.
  auto missed = blood();
  missed.add(400, kBCell, {"Lymphocytes", "Live"});
  const EventEvidence missed_evidence = missed.evidence();
  const auto* b = left_out(missed_evidence, "B-cell");
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b->share, 0.8 * 400 / 6100);
  EXPECT_LE(b->share, 400.0 / 6100);
  EXPECT_EQ(b->dead, DeadCells::ByDye);
  EXPECT_TRUE(b->fires());

  // The same cells dead by the dye, or as doublets (FSC-A far above FSC-H), are no B cells to miss.
  auto dead = blood();
  dead.add(400, with(kBCell, {{"VIABILITY", 5000}}), {"Lymphocytes"});
  EXPECT_FALSE(left_out(dead.evidence(), "B-cell")->fires());
  auto doublets = blood();
  doublets.add(400, with(kBCell, {{"FSC-A", 100000}, {"FSC-H", 44000}}), {});
  EXPECT_FALSE(left_out(doublets.evidence(), "B-cell")->fires());

  // Without a viability dye dead cells are set apart by their size: dead B cells, smaller on
  // forward scatter, are not counted; as many living ones are.
  const auto no_dye = [](const Synthetic::Levels& missed) {
    Synthetic s({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD19", "CD20"});
    s.add(3000, kCd4T, {"Lymphocytes", "CD4-T"}).add(600, kBCell, {"Lymphocytes", "B-cell"});
    s.add(250, missed, {"Lymphocytes"});
    return *left_out(s.evidence(), "B-cell");
  };
  const auto dead_ones = no_dye(with(kBCell, {{"FSC-A", 25000}, {"FSC-H", 20000}}));
  EXPECT_EQ(dead_ones.dead, DeadCells::ByScatterNoDye);
  EXPECT_EQ(dead_ones.limit, competence::kLeftOutShare);
  EXPECT_LT(dead_ones.share, 0.01);
  EXPECT_FALSE(dead_ones.fires());
  // A dye the model reads, with no Live answered to split it by: as without one.
  Synthetic no_call;
  no_call.add(3000, kCd4T, {"Lymphocytes", "CD4-T"}).add(600, kBCell, {"Lymphocytes", "B-cell"});
  EXPECT_EQ(left_out(no_call.evidence(), "B-cell")->dead, DeadCells::ByScatterNoCall);
  const auto living_ones = no_dye(kBCell);
  EXPECT_GT(living_ones.share, 0.8 * 250 / 3850);
  EXPECT_TRUE(living_ones.fires());

  // T cells outside the lymphocytes: the lymphocytes hold dead cells too, so the limit stays 3 points.
  auto outside = blood();
  outside.add(300, kCd4T, {"CD4-T"});
  const auto e = outside.evidence();
  EXPECT_TRUE(left_out(e, "Lymphocytes")->fires());
  EXPECT_EQ(left_out(e, "Lymphocytes")->dead, DeadCells::Counted);
  EXPECT_FALSE(left_out(e, "CD4-T")->fires());  // they are in CD4-T
  // Living, they are left out of Live too: the living lymphocytes' count holds the same cells.
  ASSERT_GT(left_out(e, "Live")->share, 0.8 * 300 / 6000);
  EXPECT_DOUBLE_EQ(left_out(e, "Live")->also_counted, left_out(e, "Live")->share);
  // Living cells it holds as lymphocytes but does not call living are the living lymphocytes' alone.
  auto called_dead = blood();
  called_dead.add(300, kCd4T, {"Lymphocytes", "CD4-T"});
  const EventEvidence called_dead_evidence = called_dead.evidence();
  const auto* alone = left_out(called_dead_evidence, "Live");
  ASSERT_NE(alone, nullptr);
  EXPECT_GT(alone->share, 0.8 * 300 / 6000);
  EXPECT_LT(alone->also_counted, 0.005);

  // CD8 T cells the model calls nothing: left out of CD8-T, not of the lymphocytes.
  auto cd8 = blood({"CD56"});
  cd8.add(300, kCd8T, {"Lymphocytes", "Live"});
  EXPECT_TRUE(left_out(cd8.evidence(), "CD8-T")->fires());
  EXPECT_FALSE(left_out(cd8.evidence(), "Lymphocytes")->fires());

  // NK-T cells, CD8- and CD56-positive, that CD8-T does not hold: the NK-T population's where it is
  // answered; where it is not, CD56 sets them apart, and only the CD8 T cells left out are counted.
  // CD8 T cells the NK-T population takes in, as negative on CD56 as the CD8-T cells, are no NK-T
  // cells: counted as left out.
  const auto with_nk_t = [](bool nk_t_answered, bool cd8_left_out, bool cd8_in_nk_t = false) {
    Synthetic s(kWithCd56);
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(500, kNk, {"Lymphocytes", "Live", "NK"})
        .add(800, kMonocyte, {"Monocyte"});
    const std::vector<std::string> nk_t = {"Lymphocytes", "Live"};
    s.add(300, with(kCd8T, {{"CD56", 3000}}),
          nk_t_answered ? std::vector<std::string>{"Lymphocytes", "Live", "NK-T"} : nk_t);
    if (cd8_left_out) s.add(300, kCd8T, {"Lymphocytes", "Live"});
    if (cd8_in_nk_t) s.add(300, kCd8T, {"Lymphocytes", "Live", "NK-T"});
    return *left_out(s.evidence(), "CD8-T");
  };
  EXPECT_LT(with_nk_t(true, false).share, 0.005);
  const auto unanswered = with_nk_t(false, false);
  EXPECT_LT(unanswered.share, 0.005);  // 300 of 5200 events without CD56
  EXPECT_FALSE(unanswered.fires());
  ASSERT_EQ(unanswered.lineages.size(), 1u);
  EXPECT_EQ(unanswered.lineages[0].negative, std::vector<std::string>{"CD56"});
  const auto missed_beside = with_nk_t(false, true);
  EXPECT_GT(missed_beside.share, 0.85 * 300 / 5500);
  EXPECT_LE(missed_beside.share, 300.0 / 5500);
  EXPECT_TRUE(missed_beside.fires());
  EXPECT_TRUE(with_nk_t(true, true).lineages.at(0).negative.empty());  // CD56 not read
  EXPECT_TRUE(with_nk_t(true, true).taken_on.empty());
  const auto taken = with_nk_t(true, false, true);
  EXPECT_GT(taken.share, 0.85 * 300 / 5500);
  EXPECT_LE(taken.share, 300.0 / 5500);
  EXPECT_EQ(taken.taken_on, "CD56");
  EXPECT_DOUBLE_EQ(taken.taken_share, taken.share);
  EXPECT_TRUE(taken.fires());
  // Without CD56 nothing tells those NK-T cells from CD8 T cells: the CD8 T cells are not read, and
  // no count of CD8 T cells is made of NK-T cells.
  Synthetic no_cd56;
  no_cd56.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
      .add(800, kMonocyte, {"Monocyte"})
      .add(300, with(kCd8T, {{"CD56", 3000}}), {"Lymphocytes", "Live"});
  const EventEvidence no_cd56_evidence = no_cd56.evidence();
  EXPECT_EQ(left_out(no_cd56_evidence, "CD8-T"), nullptr);
  EXPECT_NE(left_out(no_cd56_evidence, "CD4-T"), nullptr);
  EXPECT_FALSE(any_fires(no_cd56_evidence));

  // CD4 T cells higher on side scatter than the model's scatter gate reaches, below the monocytes:
  // the gate left them out, and they are counted up to where the monocytes begin.
  auto high = blood();
  high.add(300, with(kCd4T, {{"SSC-A", 21000}}), {});
  const EventEvidence high_evidence = high.evidence();
  const auto* high_cd4 = left_out(high_evidence, "CD4-T");
  EXPECT_GT(high_cd4->share, 0.85 * 300 / 6000);
  EXPECT_TRUE(high_cd4->fires());

  // A population too small to set a level, or a lineage without its channels: not measured.
  Synthetic few;
  few.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(40, kBCell, {"Lymphocytes", "Live", "B-cell"});
  EXPECT_EQ(left_out(few.evidence(), "B-cell"), nullptr);
  Synthetic no_cd14({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4"});
  no_cd14.add(3000, kCd4T, {"Lymphocytes", "CD4-T"}).add(800, kMonocyte, {"Monocyte"});
  EXPECT_EQ(left_out(no_cd14.evidence(), "Monocyte"), nullptr);
}

TEST(EventChecks, ASubsetCutThroughItsMiddleLeavesItsDimmerCellsOut) {
  // The model's CD4-T holds only the brighter CD4 T cells: 400 dimmer ones, far above the CD4 of
  // the CD8 T cells, lie below its own cells' 5th percentile yet above the midpoint between them
  // and the other T cells, and are counted.
  auto s = blood();
  s.add(400, with(kCd4T, {{"CD4", 600}}), {"Lymphocytes", "Live"});
  const EventEvidence e = s.evidence();
  const auto* cd4 = left_out(e, "CD4-T");
  ASSERT_NE(cd4, nullptr);
  EXPECT_NEAR(cd4->share, 400.0 / 6100, 0.01);
  EXPECT_TRUE(cd4->fires());
  // CD4-negative T cells the model calls neither subset are no CD4 T cells it leaves out.
  auto negative = blood();
  negative.add(400, with(kCd4T, {{"CD4", 0}}), {"Lymphocytes", "Live"});
  EXPECT_LT(left_out(negative.evidence(), "CD4-T")->share, 0.005);
}

TEST(EventChecks, ANegativeSpreadWideBySpilloverIsNoSubsetLeftOut) {
  // The CD4 T cells spread 20 times wider on CD8 than usual, as spillover spreads a real panel's
  // compensated negatives: about one in eight lies above the midpoint between them and the CD8 T
  // cells, yet within the negatives' own reach, and none is a CD8 T cell the model leaves out.
  // Cut at -300, as an instrument clips its negatives, a fifth of the CD4 T cells sit on that
  // floor and the mirror of the CD8 level below it holds none of them: those the spread puts below
  // the mirror are read from the pile on the floor.
  for (const std::optional<double> floor : {std::optional<double>(), std::optional<double>(-300)}) {
    Synthetic s(kWithCd56);
    s.noise("CD8", 400);
    if (floor) s.floor("CD8", *floor);
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(800, kMonocyte, {"Monocyte"})
        .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"});
    const EventEvidence wide = s.evidence();
    EXPECT_LT(left_out(wide, "CD8-T")->share, 0.01) << floor.has_value();
    EXPECT_FALSE(any_fires(wide)) << floor.has_value();
    // CD8 T cells it does leave out, as bright as those it holds, are still counted.
    s.add(300, kCd8T, {"Lymphocytes", "Live"});
    EXPECT_NEAR(left_out(s.evidence(), "CD8-T")->share, 300.0 / 5000, 0.01) << floor.has_value();
  }
}

TEST(EventChecks, DimSubsetCellsLeftOutWithinTheNegativesTailAreCounted) {
  // A dim CD4 stain beside CD4-negative T cells spread wide by spillover: the model holds the CD4 T
  // cells above 540 and leaves out 600 dimmer ones, whose CD4 overlaps the upper tail of the CD8 T
  // cells' spread. They are counted, less only the share of that spread that reaches above the
  // level, as the negatives' own mirror below it shows.
  Synthetic s;
  s.noise("CD4", 130)
      .add(2000, with(kCd4T, {{"CD4", 540}}), {"Lymphocytes", "Live", "CD4-T"})
      .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
      .add(800, kMonocyte, {"Monocyte"})
      .add(600, with(kCd4T, {{"CD4", 300}}), {"Lymphocytes", "Live"});
  const EventEvidence e = s.evidence();
  const auto* cd4 = left_out(e, "CD4-T");
  ASSERT_NE(cd4, nullptr);
  EXPECT_TRUE(cd4->fires());
  ASSERT_EQ(cd4->lineages.size(), 1U);
  EXPECT_EQ(cd4->lineages[0].positive, (std::vector<std::string>{"CD3", "CD4"}));
  EXPECT_EQ(cd4->lineages[0].dimmer, "CD4");
  EXPECT_LE(cd4->share, 600.0 / 5000);
  EXPECT_GE(cd4->share, 0.5 * 600.0 / 5000);
}

TEST(EventChecks, MonocytesGlowingOnTheDyeAreLivingMonocytes) {
  // Living monocytes sit higher on the viability dye than living lymphocytes, above the valley
  // the lymphocytes' split sets: 300 such monocytes that no population holds are left out, and
  // only dead ones, far brighter, are set aside.
  const Synthetic::Levels glowing = with(kMonocyte, {{"VIABILITY", 600}});
  const auto sample = [&](const Synthetic::Levels& missed) {
    Synthetic s;
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
        .add(600, glowing, {"Monocyte"})
        .add(1000, kGranulocyte, {})
        .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"})
        .add(300, missed, {});
    return s.evidence();
  };
  const EventEvidence left = sample(glowing);
  ASSERT_TRUE(left.viability.splits());
  const auto* monocytes = left_out(left, "Monocyte");
  ASSERT_NE(monocytes, nullptr);
  EXPECT_EQ(monocytes->dead, DeadCells::ByDye);
  EXPECT_NEAR(monocytes->share, 300.0 / 5200, 0.01);
  EXPECT_TRUE(monocytes->fires());
  // Dead ones, smaller on forward scatter, or as large but far brighter on the dye: set aside.
  const EventEvidence smaller = sample(with(glowing, {{"VIABILITY", 5000}, {"FSC-A", 60000}, {"FSC-H", 48000}}));
  EXPECT_LT(left_out(smaller, "Monocyte")->share, 0.005);
  const EventEvidence brighter = sample(with(glowing, {{"VIABILITY", 5000}}));
  EXPECT_LT(left_out(brighter, "Monocyte")->share, 0.005);
}

TEST(EventChecks, BCellsGlowingOnTheDyeBySpilloverAreLivingBCells) {
  // Living B cells whose bright CD20 spills into the viability dye, above the lymphocytes' valley:
  // the model calls them dead and holds none in its B cells. As large as any living lymphocyte,
  // they are B cells it leaves out; dead ones, brighter still, are set aside.
  const Synthetic::Levels glowing = with(kBCell, {{"VIABILITY", 600}});
  const Synthetic::Levels dead = with(glowing, {{"VIABILITY", 8000}, {"FSC-A", 35000}, {"FSC-H", 28000}});
  Synthetic s;
  s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(800, kMonocyte, {"Monocyte"})
      .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"})
      .add(400, glowing, {"Lymphocytes"})
      .add(200, dead, {"Lymphocytes"});
  s.call("B-cell", true, [](std::size_t i, const float*) { return i >= 4100 && i < 4120; });
  const EventEvidence e = s.evidence();
  ASSERT_TRUE(e.viability.splits());
  const auto* b = left_out(e, "B-cell");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->dead, DeadCells::ByDye);
  EXPECT_NEAR(b->share, 380.0 / 4700, 0.01);
  EXPECT_TRUE(b->fires());
}

TEST(EventChecks, NkCellsGlowingOnTheDyeBySpilloverAreLivingNkCells) {
  // Living NK cells whose bright CD16 spills into the viability dye, above the lymphocytes' valley:
  // the model calls them dead and holds only the CD56-bright NK cells, without CD16, which glow no
  // more than any lymphocyte. The valley between those two kinds on the dye splits no dead cells
  // from living ones: the glowing cells are NK cells left out, and dead NK cells, smaller and
  // brighter still, are set aside.
  const std::vector<std::string> panel = {"FSC-A", "FSC-H", "SSC-A", "CD3",  "CD4",    "CD19",
                                          "CD20",  "CD14",  "CD16",  "CD56", "HLA-DR", "VIABILITY"};
  const Synthetic::Levels& bright = kNk;
  const Synthetic::Levels glowing = with(kCd16Nk, {{"VIABILITY", 2000}});
  const auto sample = [&](std::size_t dead_nk) {
    Synthetic s(panel);
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(800, kClassical, {"Monocyte"})
        .add(300, with(kDeadCd4T, {{"VIABILITY", 20000}}), {"Lymphocytes", "CD4-T"})
        .add(300, bright, {"Lymphocytes", "Live", "NK"})
        .add(400, glowing, {"Lymphocytes"})
        .add(dead_nk, with(glowing, {{"VIABILITY", 30000}, {"FSC-A", 35000}, {"FSC-H", 28000}}), {"Lymphocytes"});
    return s.evidence();
  };
  for (const std::size_t dead_nk : {0u, 200u}) {
    SCOPED_TRACE(dead_nk);
    const EventEvidence e = sample(dead_nk);
    ASSERT_TRUE(e.viability.splits());
    const auto* nk = left_out(e, "NK");
    ASSERT_NE(nk, nullptr);
    EXPECT_EQ(nk->dead, DeadCells::ByDye);
    EXPECT_NEAR(nk->share, 400.0 / static_cast<double>(3800 + dead_nk), 0.01);
    EXPECT_TRUE(nk->fires());
  }
}

TEST(EventChecks, LivingLymphocytesTheModelCallsDead) {
  // 400 living T cells, dim on the dye, that the model calls lymphocytes but not live: the dye
  // still splits (the dead cells it calls dead are bright), so the viability check is silent, and
  // the living cells Live leaves out are counted.
  auto missed = blood();
  missed.add(400, kCd4T, {"Lymphocytes", "CD4-T"});
  const EventEvidence e = missed.evidence();
  EXPECT_FALSE(e.viability.fires());
  const auto* live = left_out(e, "Live");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->dead, DeadCells::ByDye);
  EXPECT_NEAR(live->share, 400.0 / 6100, 0.01);
  EXPECT_TRUE(live->fires());
  // Dead cells, bright on the dye, that the model calls not live: silent.
  auto dead = blood();
  dead.add(400, kDeadCd4T, {"Lymphocytes", "CD4-T"});
  EXPECT_LT(left_out(dead.evidence(), "Live")->share, 0.005);
  // Where the dye does not split the dead from the living (no dead cells called), Live is not read.
  Synthetic clean;
  clean.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(600, kBCell, {"Lymphocytes", "B-cell"});
  EXPECT_EQ(left_out(clean.evidence(), "Live"), nullptr);
}

TEST(EventChecks, NkCellsLeftOut) {
  // NK cells: CD56-positive and negative on CD3 (and on CD19, CD20 and CD14, where the panel has them).
  const auto sample = [] {
    Synthetic s({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD19", "CD20", "CD14", "CD56", "VIABILITY"});
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(500, kNk, {"Lymphocytes", "Live", "NK"})
        .add(800, kMonocyte, {"Monocyte"})
        .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"});
    return s;
  };
  const auto right = sample().evidence();
  const auto* nk = left_out(right, "NK");
  ASSERT_NE(nk, nullptr);
  EXPECT_EQ(nk->lineages, (Lineages{{{"CD56"}, {"CD3", "CD19", "CD20", "CD14"}}}));
  EXPECT_LT(nk->share, 0.005);
  EXPECT_FALSE(any_fires(right));

  // 300 more NK cells the model calls lymphocytes only: left out of NK.
  auto missed = sample();
  missed.add(300, kNk, {"Lymphocytes", "Live"});
  EXPECT_NEAR(left_out(missed.evidence(), "NK")->share, 300.0 / 4500, 0.01);
  EXPECT_TRUE(left_out(missed.evidence(), "NK")->fires());
  EXPECT_EQ(left_out(missed.evidence(), "NK")->lineages[0].unsplit, "");
  EXPECT_FALSE(left_out(missed.evidence(), "Lymphocytes")->fires());
  // Called nothing: left out of the lymphocytes as well, whose lineages NK cells are one of.
  auto outside = sample();
  outside.add(300, kNk, {});
  const EventEvidence outside_evidence = outside.evidence();
  const auto* lymphocytes = left_out(outside_evidence, "Lymphocytes");
  ASSERT_EQ(lymphocytes->lineages.size(), 3u);
  EXPECT_EQ(lymphocytes->lineages[2].positive, std::vector<std::string>{"CD56"});
  EXPECT_EQ(lymphocytes->lineages[2].negative.size(), 4u) << lymphocytes->lineages[2].negative.front();
  EXPECT_TRUE(lymphocytes->fires());

  // CD56-positive T cells (NK-T) and granulocytes bright on CD56 by their autofluorescence are no
  // NK cells: the first are CD3-positive, the second sit far above the NK cells on side scatter.
  auto not_nk = sample();
  not_nk.add(300, with(kNk, {{"CD3", 3000}}), {"Lymphocytes", "Live"});
  not_nk.add(300, with(kGranulocyte, {{"CD56", 3000}}), {});
  EXPECT_LT(left_out(not_nk.evidence(), "NK")->share, 0.005);
  EXPECT_FALSE(left_out(not_nk.evidence(), "NK")->fires());
  // Nor are dendritic cells glowing on CD56 where the panel has HLA-DR, which they carry and NK
  // cells do not.
  Synthetic with_dr({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD19", "CD14", "CD56", "HLA-DR", "VIABILITY"});
  with_dr.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(600, with(kBCell, {{"HLA-DR", 4000}}), {"Lymphocytes", "Live", "B-cell"})
      .add(500, kNk, {"Lymphocytes", "Live", "NK"})
      .add(800, with(kMonocyte, {{"HLA-DR", 3000}}), {"Monocyte"})
      .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"})
      .add(300, with(kNk, {{"HLA-DR", 5000}}), {});
  const EventEvidence dr_evidence = with_dr.evidence();
  EXPECT_EQ(left_out(dr_evidence, "NK")->lineages.front().negative,
            (std::vector<std::string>{"CD3", "CD19", "CD14", "HLA-DR"}));
  EXPECT_LT(left_out(dr_evidence, "NK")->share, 0.005);
  // Nor are granulocytes glowing on CD56 where the model's NK cells take a few of them in, which
  // sets the NK cells' side scatter up among the granulocytes.
  auto taken = sample();
  taken.add(40, with(kGranulocyte, {{"CD56", 3000}}), {"NK"}).add(300, with(kGranulocyte, {{"CD56", 3000}}), {});
  EXPECT_LT(left_out(taken.evidence(), "NK")->share, 0.005);
  // One kind of cell alone, dim on CD56, a scattering of which from its upper half the model calls
  // NK cells: CD56 splits none of them and the NK cells stand no higher than the rest, so those
  // left out are counted only as bright on it as those the model keeps.
  Synthetic one_kind({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD14", "CD56", "VIABILITY"});
  one_kind.add(3000, with(kGranulocyte, {{"CD56", 150}}), {"Monocyte"});
  const std::size_t cd56 = one_kind.column("CD56");
  const auto scattered = [&](std::size_t i, const float* v) { return i % 10 == 0 && v[cd56] > 150; };
  one_kind.call("Monocyte", false, scattered).call("NK", true, scattered).call("Lymphocytes", true, scattered);
  const EventEvidence one_kind_evidence = one_kind.evidence();
  const auto* unsplit = left_out(one_kind_evidence, "NK");
  ASSERT_NE(unsplit, nullptr);
  EXPECT_TRUE(unsplit->fires());
  EXPECT_EQ(unsplit->lineages[0].unsplit, "CD56");
  // Nor is debris that glows on CD56: far smaller on forward scatter than any cell.
  auto debris = sample();
  debris.add(300, {{"FSC-A", 8000}, {"FSC-H", 6400}, {"SSC-A", 3000}, {"CD56", 3000}}, {});
  const EventEvidence debris_evidence = debris.evidence();
  EXPECT_LT(left_out(debris_evidence, "NK")->share, 0.005);
  EXPECT_LT(left_out(debris_evidence, "Lymphocytes")->share, 0.005);
}

TEST(EventChecks, DebrisTheModelCallsLymphocytesSetsNoCellsLeftOut) {
  // A sample of debris alone, spread on forward scatter as debris is (`steps` pieces, each
  // `factor` times larger than the last); the model calls its larger half lymphocytes, and a few
  // of the others, which glow on CD3 or CD20, T and B cells.
  const auto debris = [](int steps, double factor) {
    Synthetic s;
    for (int step = 0; step < steps; ++step) {
      const double area = 2000 * std::pow(factor, step);
      const Synthetic::Levels piece{{"FSC-A", area}, {"FSC-H", 0.8 * area}, {"SSC-A", 0.3 * area}};
      s.add(400, piece, {}).add(30, with(piece, {{"CD3", 3000}}), {}).add(30, with(piece, {{"CD20", 4000}}), {});
    }
    const double larger = 2000 * std::pow(factor, steps / 2);
    const auto on = [&](const float* v, const char* marker) { return v[s.column(marker)] > 1000; };
    s.call("Lymphocytes", true, [&](std::size_t, const float* v) {
      return v[s.column("FSC-A")] > larger && !on(v, "CD3") && !on(v, "CD20");
    });
    s.call("CD4-T", true, [&](std::size_t i, const float* v) { return i < 460 && on(v, "CD3"); });
    s.call("B-cell", true, [&](std::size_t i, const float* v) { return i < 460 && on(v, "CD20"); });
    return s;
  };
  // Over a decade, and over a factor of three only: both spread wider than cells of one kind.
  for (const auto& [steps, factor] : {std::pair{9, std::sqrt(2.0)}, std::pair{6, std::pow(2.0, 0.3)}}) {
    const EventEvidence e = debris(steps, factor).evidence();
    const auto* lymphocytes = left_out(e, "Lymphocytes");
    ASSERT_NE(lymphocytes, nullptr);
    EXPECT_TRUE(lymphocytes->debris) << steps;
    EXPECT_EQ(lymphocytes->share, 0) << steps;
    EXPECT_FALSE(any_fires(e)) << steps;
  }
  const Synthetic s = debris(9, std::sqrt(2.0));
  // T cells of one size left out beside the same debris, where the model drew its scatter gate, are
  // counted.
  auto cells = s;
  cells.add(300, with(kCd4T, {{"FSC-A", 40000}, {"FSC-H", 32000}, {"SSC-A", 8000}}), {});
  const EventEvidence cells_evidence = cells.evidence();
  const auto* with_cells = left_out(cells_evidence, "Lymphocytes");
  EXPECT_FALSE(with_cells->debris);
  EXPECT_GT(with_cells->share, 0.03);
}

TEST(EventChecks, MonocytesLeftOutWhereTheyAreMostOfTheSample) {
  // 4,000 monocytes and 1,000 T cells; the model holds 60 % of the monocytes. The 1,600 it leaves
  // out are most of the other events, so the midpoint to their median alone would lie among the
  // monocytes and count half of them; the level is set against the events below it.
  Synthetic s({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD14", "VIABILITY"});
  s.add(1000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(4000, kMonocyte, {});
  s.call("Monocyte", true, [](std::size_t i, const float*) { return i >= 1000 && i % 5 < 3; });
  const EventEvidence e = s.evidence();
  const auto* m = left_out(e, "Monocyte");
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->share, 0.9 * 1600 / 5000);
  EXPECT_TRUE(m->fires());
  // Monocytes alone where they sit, but split from the T cells on CD14: positive.
  EXPECT_EQ(m->lineages[0].unsplit, "");
  // The same monocytes all held: silent.
  Synthetic held({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD14", "VIABILITY"});
  held.add(1000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(4000, kMonocyte, {"Monocyte"});
  EXPECT_LT(left_out(held.evidence(), "Monocyte")->share, 0.005);
}

TEST(EventChecks, MonocytesLeftOutOnlyWhereMonocytesSit) {
  // Whole blood rich in granulocytes, dim on CD14, of which the model calls 400 monocytes: its
  // monocytes then reach down to the granulocytes' CD14, yet the granulocytes it leaves out sit far
  // above the monocytes on side scatter and are no monocytes it misses. Those it took in are.
  const auto rich = [] {
    Synthetic s;
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(800, kMonocyte, {"Monocyte"})
        .add(400, kGranulocyte, {"Monocyte"})
        .add(3000, kGranulocyte, {});
    return s;
  };
  const EventEvidence e = rich().evidence();
  ASSERT_NE(left_out(e, "Monocyte"), nullptr);
  EXPECT_LT(left_out(e, "Monocyte")->share, 0.005);
  EXPECT_NEAR(e.monocytes_taken_in.share, 400.0 / 6200, 0.01);
  EXPECT_TRUE(e.monocytes_taken_in.fires());
  // Monocytes it leaves out are counted, at their own side scatter.
  auto missed = rich();
  missed.add(300, kMonocyte, {});
  EXPECT_NEAR(left_out(missed.evidence(), "Monocyte")->share, 300.0 / 6500, 0.01);
  // The same, with granulocytes the model took in as lymphocytes: their side scatter is no top of
  // the lymphocytes', and the monocytes left out are still counted where they sit.
  missed.add(60, kGranulocyte, {"Lymphocytes"});
  EXPECT_NEAR(left_out(missed.evidence(), "Monocyte")->share, 300.0 / 6560, 0.01);

  // Cells negative on CD14 that the model calls monocytes set no CD14 level: those it leaves out,
  // no brighter than its lymphocytes, are no monocytes it misses.
  Synthetic negative;
  negative.add(300, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(3000, kNk, {"Monocyte"}).add(600, kNk, {});
  EXPECT_LT(left_out(negative.evidence(), "Monocyte")->share, 0.005);
  // With too few lymphocytes to read CD14's negatives by, NK cells are all the sample: CD14 splits
  // none of them, and those the model leaves out are counted only as bright as those it keeps.
  Synthetic one_lineage;
  one_lineage.add(30, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(3000, kNk, {"Monocyte"}).add(600, kNk, {});
  const EventEvidence one_lineage_evidence = one_lineage.evidence();
  const auto* nk = left_out(one_lineage_evidence, "Monocyte");
  ASSERT_NE(nk, nullptr);
  ASSERT_EQ(nk->lineages.size(), 1u);
  EXPECT_EQ(nk->lineages[0].unsplit, "CD14");

  // Monocytes depleted: the model calls the 30 there are, too few to set a level; the granulocytes,
  // dim on CD14, and the lymphocytes are no monocytes left out.
  Synthetic depleted;
  depleted.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(2000, kGranulocyte, {})
      .add(30, kMonocyte, {"Monocyte"});
  const EventEvidence depleted_evidence = depleted.evidence();
  const auto* m = left_out(depleted_evidence, "Monocyte");
  EXPECT_TRUE(m == nullptr || m->share < 0.005) << m->share;
}

TEST(EventChecks, MonocytesTheModelCutsOffOnTheirDimSideAreLeftOut) {
  // Monocytes spread wide on CD14, of which the model keeps only those above 5,000: the ones it
  // leaves out sit on the dimmer side of the same peak, below every cell it keeps, with no valley
  // between them. They are counted down to the peak's lower edge, read off its upper half.
  const auto sample = [](bool cut) {
    Synthetic s;
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .spread("CD14", 0.35)
        .add(3000, kMonocyte, {"Monocyte"})
        .spread("CD14", 0.15)
        .add(300, kDeadCd4T, {"Lymphocytes", "CD4-T"});
    if (cut) s.call("Monocyte", false, [&](std::size_t, const float* v) { return v[s.column("CD14")] < 5000; });
    return s.evidence();
  };
  EXPECT_LT(left_out(sample(false), "Monocyte")->share, 0.005);
  // About 9 % of the monocytes lie below 5,000 (270 cells, 3.9 % of the events), nearly all of them
  // above the peak's lower edge.
  const EventEvidence evidence = sample(true);
  const auto* cut = left_out(evidence, "Monocyte");
  ASSERT_NE(cut, nullptr);
  EXPECT_GT(cut->share, 0.03);
  EXPECT_LT(cut->share, 270.0 / 6900);
  EXPECT_TRUE(cut->fires());
  // Dimmer than most of the monocytes it keeps, as the reason says.
  EXPECT_EQ(cut->lineages.at(0).to_peak_edge, "CD14");
  const auto reasons = judged(evidence).reasons;
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("On CD14 they reach down to the lower edge of the peak the cells it keeps form there (2.5 "
                            "of its spreads below its centre), dimmer than most of those cells"),
            std::string::npos)
      << reasons[0];
  EXPECT_EQ(reasons[0].find("They are as positive"), std::string::npos);
}

TEST(EventChecks, MonocytesTheModelCutsOffHighOnSideScatterAreLeftOutWhereNoGranulocytesSit) {
  // Monocytes spread wide on side scatter, of which the model keeps only those below 55,000: the
  // ones it leaves out sit above the band its brightest monocytes set. With no granulocytes in the
  // sample nothing else sits there, and they are counted up to the upper edge of the monocytes'
  // own peak (74,700 here: 288 of the 300 cells it leaves out). Where granulocytes sit above the
  // band, cells there are not read as monocytes.
  const std::vector<std::string> panel = {"FSC-A", "FSC-H", "SSC-A", "CD3",  "CD4",      "CD8",
                                          "CD19",  "CD14",  "CD16",  "CD56", "VIABILITY"};
  const auto sample = [&](bool granulocytes) {
    Synthetic s(panel);
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(1000, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(500, kCd16Nk, {"Lymphocytes", "Live", "NK"})
        .spread("SSC-A", 0.25)
        .add(3000, kClassical, {"Monocyte"});
    if (granulocytes) s.add(1000, with(kGranulocyte, {{"CD16", 8000}}), {});
    s.call("Monocyte", false, [&](std::size_t, const float* v) { return v[s.column("SSC-A")] > 55000; });
    return s.evidence();
  };
  const EventEvidence alone = sample(false);
  const auto* cut = left_out(alone, "Monocyte");
  ASSERT_NE(cut, nullptr);
  EXPECT_NEAR(cut->share, 288.0 / 7100, 0.006);
  EXPECT_TRUE(cut->fires());
  const EventEvidence beside = sample(true);
  ASSERT_NE(left_out(beside, "Monocyte"), nullptr);
  EXPECT_LT(left_out(beside, "Monocyte")->share, 0.005);
}

TEST(EventChecks, NkCellsDimOnCd56LeftOut) {
  // CD56-dim NK cells within the CD56 negatives' spread carry much CD16. Where the panel has HLA-DR,
  // which the non-classical monocytes (bright on CD16 too) carry, they are counted on CD16.
  const std::vector<std::string> panel = {"FSC-A", "FSC-H", "SSC-A", "CD3",    "CD19",
                                          "CD14",  "CD16",  "CD56",  "HLA-DR", "VIABILITY"};
  const Lineages both = {{{"CD56"}, {"CD3", "CD19", "CD14", "HLA-DR"}}, {{"CD16"}, {"CD3", "CD19", "CD14", "HLA-DR"}}};
  const EventEvidence right = cd16_blood(panel).evidence();
  ASSERT_NE(left_out(right, "NK"), nullptr);
  EXPECT_EQ(left_out(right, "NK")->lineages, both);
  EXPECT_LT(left_out(right, "NK")->share, 0.005);
  EXPECT_FALSE(any_fires(right));

  const Synthetic::Levels dim = with(kCd16Nk, {{"CD56", 0}});
  auto missed = cd16_blood(panel);
  missed.add(300, dim, {"Lymphocytes", "Live"});
  const EventEvidence missed_evidence = missed.evidence();
  EXPECT_NEAR(left_out(missed_evidence, "NK")->share, 300.0 / 5300, 0.01);
  EXPECT_TRUE(left_out(missed_evidence, "NK")->fires());
  // Non-classical monocytes left out at the NK cells' side scatter carry HLA-DR: no NK cells.
  auto monocytes = cd16_blood(panel);
  monocytes.add(300, with(kNonClassical, {{"SSC-A", 20000}}), {});
  EXPECT_LT(left_out(monocytes.evidence(), "NK")->share, 0.005);
  // Without HLA-DR the two are not told apart, and CD16 is not read for NK cells.
  auto no_dr = cd16_blood({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD19", "CD14", "CD16", "CD56", "VIABILITY"});
  no_dr.add(300, dim, {"Lymphocytes", "Live"});
  const EventEvidence no_dr_evidence = no_dr.evidence();
  EXPECT_EQ(left_out(no_dr_evidence, "NK")->lineages.size(), 1u);
  EXPECT_LT(left_out(no_dr_evidence, "NK")->share, 0.005);
  // One kind of cell alone, bright on CD16, dim on CD56, a scattering of which the model calls NK
  // cells: CD56 sets no NK cells apart, and CD16 set against the model's own tells none apart either.
  Synthetic one_kind(panel);
  one_kind.add(3000, with(kGranulocyte, {{"CD56", 150}, {"CD16", 8000}, {"SSC-A", 20000}}), {"Lymphocytes"});
  const std::size_t cd56 = one_kind.column("CD56");
  one_kind.call("NK", true, [&](std::size_t i, const float* v) { return i % 10 == 0 && v[cd56] > 150; });
  const EventEvidence one_kind_evidence = one_kind.evidence();
  ASSERT_NE(left_out(one_kind_evidence, "NK"), nullptr);
  EXPECT_EQ(left_out(one_kind_evidence, "NK")->lineages.size(), 1u);
  EXPECT_EQ(left_out(one_kind_evidence, "NK")->lineages[0].unsplit, "CD56");
}

TEST(EventChecks, NonClassicalMonocytesLeftOut) {
  // Non-classical monocytes: dim on CD14, no brighter than the lymphocytes' own spread, bright on
  // CD16, where monocytes sit on side scatter. NK cells are bright on CD16 too, but on CD56 as well.
  const std::vector<std::string> panel = {"FSC-A", "FSC-H", "SSC-A", "CD3",  "CD4",      "CD19",
                                          "CD20",  "CD14",  "CD16",  "CD56", "VIABILITY"};
  const EventEvidence right = cd16_blood(panel).evidence();
  const auto* held = left_out(right, "Monocyte");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->lineages, (Lineages{{{"CD14"}, {}}, {{"CD16"}, {"CD56", "CD3", "CD19", "CD20"}}}));
  EXPECT_LT(held->share, 0.005);
  EXPECT_FALSE(any_fires(right));

  // 300 non-classical monocytes the model leaves out: counted, though CD14 does not set them apart.
  auto missed = cd16_blood(panel);
  missed.add(300, kNonClassical, {});
  EXPECT_NEAR(left_out(missed.evidence(), "Monocyte")->share, 300.0 / 5300, 0.01);
  EXPECT_TRUE(left_out(missed.evidence(), "Monocyte")->fires());
  // Called monocytes, they are none taken in, though as dim on CD14 as the lymphocytes.
  auto called = cd16_blood(panel);
  called.add(300, kNonClassical, {"Monocyte"});
  const EventEvidence called_evidence = called.evidence();
  EXPECT_LT(called_evidence.monocytes_taken_in.dim_share, 0.005);
  EXPECT_FALSE(any_fires(called_evidence));
  // NK cells at the monocytes' side scatter are no monocytes left out: they carry CD56.
  auto nk = cd16_blood(panel);
  nk.add(300, with(kNonClassical, {{"CD56", 3000}}), {});
  EXPECT_LT(left_out(nk.evidence(), "Monocyte")->share, 0.005);
  // The model calls only the non-classical monocytes. The classical ones it leaves out glow on the
  // dye, as monocytes may, and the non-classical ones do not: a valley between the two kinds splits
  // no dead cells from living ones, and the classical monocytes are counted.
  Synthetic glowing(panel);
  glowing.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
      .add(500, kCd16Nk, {"Lymphocytes", "Live", "NK"})
      .add(800, with(kClassical, {{"VIABILITY", 600}, {"SSC-A", 36000}}), {})
      .add(300, kNonClassical, {"Monocyte"});
  EXPECT_NEAR(left_out(glowing.evidence(), "Monocyte")->share, 800.0 / 4200, 0.02);
  // NK cells alone, a few of which the model calls monocytes: CD14 sets no monocytes apart, and
  // CD56 set against those it calls monocytes, NK cells too, tells no NK cells from monocytes.
  Synthetic nk_only(panel);
  const Synthetic::Levels cd16_nk = with(kCd16Nk, {{"SSC-A", 36000}});
  nk_only.add(300, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(3000, cd16_nk, {"Lymphocytes", "Live", "NK"})
      .add(200, cd16_nk, {"Monocyte"});
  const EventEvidence nk_only_evidence = nk_only.evidence();
  ASSERT_NE(left_out(nk_only_evidence, "Monocyte"), nullptr);
  EXPECT_EQ(left_out(nk_only_evidence, "Monocyte")->lineages.size(), 1u);
  // Without CD56 in the panel they cannot be told apart: CD16 is not read for monocytes.
  auto no_cd56 = cd16_blood({"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD19", "CD20", "CD14", "CD16", "VIABILITY"});
  no_cd56.add(300, kNonClassical, {});
  const EventEvidence no_cd56_evidence = no_cd56.evidence();
  EXPECT_EQ(left_out(no_cd56_evidence, "Monocyte")->lineages.size(), 1u);
  EXPECT_LT(left_out(no_cd56_evidence, "Monocyte")->share, 0.005);
}

TEST(EventChecks, NeutrophilsInTheMonocytesBandAreNoNonClassicalMonocytesLeftOut) {
  // Whole blood on a panel without HLA-DR: neutrophils bright on CD16, with no more CD14 than the
  // lymphocytes, and a side scatter spread wide enough that its low tail reaches into the band
  // where monocytes sit. Nothing but their side scatter could tell those from non-classical
  // monocytes, and they sit above the granulocytes' band's floor: none is counted.
  const std::vector<std::string> panel = {"FSC-A", "FSC-H", "SSC-A", "CD3",  "CD4",      "CD19",
                                          "CD20",  "CD14",  "CD16",  "CD56", "VIABILITY"};
  const Synthetic::Levels neutrophil = with(kGranulocyte, {{"SSC-A", 100000}, {"CD14", 0}, {"CD16", 8000}});
  const auto whole_blood = [&] {
    Synthetic s(panel);
    s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(600, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(500, kCd16Nk, {"Lymphocytes", "Live", "NK"})
        .add(800, kClassical, {"Monocyte"})
        .spread("SSC-A", 0.35)
        .add(3000, neutrophil, {})
        .spread("SSC-A", 0.15);
    return s;
  };
  const EventEvidence blood = whole_blood().evidence();
  const auto* monocytes = left_out(blood, "Monocyte");
  ASSERT_NE(monocytes, nullptr);
  EXPECT_LT(monocytes->share, 0.005);
  EXPECT_FALSE(any_fires(blood));
  // Non-classical monocytes it leaves out, dim on CD14 but above the lymphocytes, are counted.
  auto missed = whole_blood();
  missed.add(300, with(kNonClassical, {{"CD14", 400}}), {});
  EXPECT_NEAR(left_out(missed.evidence(), "Monocyte")->share, 300.0 / 7200, 0.01);
  // With HLA-DR in the panel, which monocytes carry and neutrophils and NK cells do not, it tells
  // them apart: those as dim on CD14 as the lymphocytes are counted too, the neutrophils not.
  std::vector<std::string> with_dr = panel;
  with_dr.emplace_back("HLA-DR");
  Synthetic dr(with_dr);
  dr.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(600, with(kBCell, {{"HLA-DR", 4000}}), {"Lymphocytes", "Live", "B-cell"})
      .add(500, kCd16Nk, {"Lymphocytes", "Live", "NK"})
      .add(800, kClassical, {"Monocyte"})
      .spread("SSC-A", 0.35)
      .add(3000, neutrophil, {})
      .spread("SSC-A", 0.15);
  EXPECT_LT(left_out(dr.evidence(), "Monocyte")->share, 0.005);
  dr.add(300, kNonClassical, {});
  const EventEvidence dr_missed = dr.evidence();
  const auto* counted = left_out(dr_missed, "Monocyte");
  ASSERT_NE(counted, nullptr);
  EXPECT_NEAR(counted->share, 300.0 / 7200, 0.01);
  ASSERT_EQ(counted->lineages.size(), 2u);
  EXPECT_EQ(counted->lineages[1].positive, (std::vector<std::string>{"CD16", "HLA-DR"}));
}

TEST(EventChecks, DeadMonocytesSplitOnTheDyeByThemselves) {
  // 3,000 monocytes the model calls, `living` and `dead` ones it leaves out, and 300 T cells.
  const auto monocytes = [](std::size_t living, std::size_t dead) {
    Synthetic s;
    s.add(3000, kMonocyte, {"Monocyte"})
        .add(living, kMonocyte, {})
        .add(dead, with(kMonocyte, {{"VIABILITY", 5000}}), {})
        .add(300, kCd4T, {"Lymphocytes", "Live", "CD4-T"});
    return s.evidence();
  };
  // Monocytes nearly alone: the lymphocytes, all called live, give the dye's split nothing to read,
  // and dead monocytes as large as the living ones are set apart by their own peak on the dye.
  const EventEvidence e = monocytes(0, 300);
  const auto* m = left_out(e, "Monocyte");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->dead, DeadCells::ByOwnDye);
  EXPECT_LT(m->share, 0.005);
  // Dead monocytes too few among all of them to peak on the dye, but a good part of those the
  // model leaves out: they split from the living ones left out, which alone are counted.
  const EventEvidence few_evidence = monocytes(200, 40);
  const auto* f = left_out(few_evidence, "Monocyte");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dead, DeadCells::ByOwnDye);
  EXPECT_NEAR(f->share, 200.0 / 3540, 0.005);
}

TEST(EventChecks, APopulationTheModelHardlyCalls) {
  // 1,500 B cells of which the model calls 30: too few to set a level by; CD19 and CD20 split the
  // events in two peaks, and the level lies between them.
  Synthetic s;
  s.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(1500, kBCell, {"Lymphocytes", "Live"});
  s.call("B-cell", true, [](std::size_t i, const float*) { return i >= 2000 && i < 2030; });
  const EventEvidence e = s.evidence();
  const auto* b = left_out(e, "B-cell");
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->share, 1470.0 / 3500, 0.03);
  EXPECT_TRUE(b->fires());
  // B cells depleted, and monocytes glowing on CD19 and CD20 by the antibodies they bind: the
  // stains split them from the lymphocytes, but they sit far above the lymphocytes on side scatter
  // and are no B cells left out.
  Synthetic depleted;
  depleted.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(800, with(kMonocyte, {{"CD19", 1500}, {"CD20", 3000}}), {"Monocyte"});
  depleted.call("B-cell", true, [](std::size_t i, const float*) { return i < 30; });
  const EventEvidence depleted_evidence = depleted.evidence();
  for (const std::string_view name : {"B-cell", "Lymphocytes"}) {
    const auto* l = left_out(depleted_evidence, name);
    EXPECT_TRUE(l == nullptr || l->share < 0.005) << name << " " << l->share;
  }
  // No B cells, and T cells glowing a little on CD19 and CD20 above the NK cells: the stains split
  // two groups of cells negative on them, which sets no B cell level. Nor are 100 cells a little
  // brighter still, too few to peak and in no population the model answers, B cells: they are
  // the negative cells' tail.
  Synthetic glowing;
  glowing.add(2000, with(kCd4T, {{"CD19", 400}, {"CD20", 400}}), {"Lymphocytes", "Live", "CD4-T"})
      .add(1500, kNk, {"Lymphocytes", "Live"})
      .add(100, with(kLymphocyte, {{"CD19", 600}, {"CD20", 600}}), {});
  glowing.call("B-cell", true, [](std::size_t i, const float*) { return i < 30; });
  const EventEvidence glowing_evidence = glowing.evidence();
  for (const std::string_view name : {"B-cell", "Lymphocytes"}) {
    const auto* l = left_out(glowing_evidence, name);
    EXPECT_TRUE(l == nullptr || l->share < 0.005) << name << " " << l->share;
  }
  // No B cells at all, 30 T cells called B cells: the stains do not split, nothing is measured.
  Synthetic none;
  none.add(3000, kCd4T, {"Lymphocytes", "Live", "CD4-T"});
  none.call("B-cell", true, [](std::size_t i, const float*) { return i < 30; });
  EXPECT_EQ(left_out(none.evidence(), "B-cell"), nullptr);
}

TEST(EventChecks, LymphocytesInNoneOfTheModelsLineages) {
  // A sample of debris with a few cells: the model calls the debris in the lymphocytes' scatter
  // lymphocytes, most of it dead (bright on the dye), and places hardly any of it in its T cell
  // subsets.
  const Synthetic::Levels debris = with(kLymphocyte, {{"FSC-A", 20000}, {"FSC-H", 16000}});
  const auto debris_sample = [&](bool dye) {
    const std::vector<std::string> living = dye ? std::vector<std::string>{"Lymphocytes", "Live"}
                                                : std::vector<std::string>{"Lymphocytes"};
    Synthetic s;
    s.add(60, kCd4T, {living[0], living.back(), "CD4-T"})
        .add(60, kCd8T, {living[0], living.back(), "CD8-T"})
        .add(150, debris, living)
        .add(1500, with(debris, {{"VIABILITY", 5000}}), {"Lymphocytes"})
        .add(6000, debris, {});
    return s.evidence().lineages;
  };
  const auto with_dye = debris_sample(true);
  ASSERT_TRUE(with_dye.measured);
  EXPECT_EQ(with_dye.lineages, (std::vector<std::string>{"CD4-T", "CD8-T"}));
  EXPECT_NEAR(with_dye.share, 120.0 / 1770, 1e-9);
  ASSERT_TRUE(with_dye.live_read);
  EXPECT_NEAR(with_dye.live_share, 120.0 / 270, 1e-9);
  EXPECT_NEAR(with_dye.none_share, 1650.0 / 7770, 1e-9);
  EXPECT_TRUE(with_dye.fires());
  const auto without_dye = debris_sample(false);
  EXPECT_FALSE(without_dye.live_read);
  EXPECT_TRUE(without_dye.fires());

  // Blood with most of its lymphocytes dead: they lie in no T subset, but the living ones all do.
  Synthetic dead;
  dead.add(300, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(150, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(1200, kDeadCd4T, {"Lymphocytes"});
  const auto dead_lineages = dead.evidence().lineages;
  EXPECT_LT(dead_lineages.share, competence::kLineageShare);
  EXPECT_EQ(dead_lineages.live_share, 1.0);
  EXPECT_FALSE(dead_lineages.fires());
  // Living lymphocytes the model calls dead, inside the dye's one peak: out of Live, and so out of
  // its lineages, they are no evidence against its Lymphocytes figure.
  Synthetic called_dead;
  called_dead.add(100, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(100, kCd8T, {"Lymphocytes", "Live", "CD8-T"})
      .add(100, kCd4T, {"Lymphocytes", "Live"})
      .add(2000, kCd4T, {"Lymphocytes"});
  const auto called_dead_evidence = called_dead.evidence();
  EXPECT_TRUE(called_dead_evidence.viability.fires());
  EXPECT_FALSE(called_dead_evidence.lineages.measured);
  // Blood read right, and a sample without T subsets answered, are left alone.
  EXPECT_FALSE(blood().evidence().lineages.fires());
  Synthetic no_subsets;
  no_subsets.add(1000, kBCell, {"Lymphocytes", "Live", "B-cell"}).add(1000, debris, {"Lymphocytes", "Live"});
  EXPECT_FALSE(no_subsets.evidence().lineages.measured);
}

TEST(EventChecks, NkTCellsThatAreNotTCellsOnCd3) {
  // NK-T cells bright on CD3, a little dimmer than the other T cells: they sit with the T cells.
  auto right = blood();
  right.add(300, with(kNk, {{"CD3", 2000}}), {"Lymphocytes", "Live", "NK-T"});
  const auto t = right.evidence().nk_t;
  ASSERT_TRUE(t.measured);
  EXPECT_GT(t.position, 0.8);
  EXPECT_FALSE(t.fires());
  // NK cells, negative on CD3, called NK-T: they sit with the B cells.
  auto wrong = blood();
  wrong.add(300, kNk, {"Lymphocytes", "Live", "NK-T"});
  const auto nk = wrong.evidence().nk_t;
  ASSERT_TRUE(nk.measured);
  EXPECT_LT(nk.position, 0.1);
  EXPECT_NEAR(nk.share, 300.0 / 6000, 1e-9);
  EXPECT_TRUE(nk.fires());
  // As few as an answer may miss all of: their figure cannot be out by 3 points.
  auto few = blood();
  few.add(100, kNk, {"Lymphocytes", "Live", "NK-T"});
  EXPECT_TRUE(few.evidence().nk_t.measured);
  EXPECT_FALSE(few.evidence().nk_t.fires());
  // Without NK-T cells, or without B cells to set the negatives' median, nothing is measured.
  EXPECT_FALSE(blood().evidence().nk_t.measured);
  Synthetic no_b;
  no_b.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(300, kNk, {"Lymphocytes", "Live", "NK-T"});
  EXPECT_FALSE(no_b.evidence().nk_t.measured);
}

TEST(EventChecks, DoubletsTakenInAsLymphocytes) {
  auto taken = blood();
  taken.add(300, kCd4Doublet, {"Lymphocytes", "Live", "CD4-T"});
  const auto e = taken.evidence();
  ASSERT_EQ(e.doublets.size(), 6u);
  const auto doublets_of = [&](std::string_view name) {
    return *std::ranges::find(e.doublets, name, &competence::DoubletsTakenIn::population);
  };
  for (const std::string_view name : {"Lymphocytes", "Live", "CD4-T"}) {
    EXPECT_NEAR(doublets_of(name).share, 300.0 / 6000, 0.005) << name;
    EXPECT_TRUE(doublets_of(name).fires()) << name;
  }
  for (const std::string_view name : {"CD8-T", "B-cell", "Monocyte"}) EXPECT_FALSE(doublets_of(name).fires()) << name;
  // The populations each lies under: all but 1 % of its cells inside them.
  EXPECT_EQ(doublets_of("Live").within, std::vector<std::string>{"Lymphocytes"});
  EXPECT_EQ(doublets_of("CD4-T").within, std::vector<std::string>{"Lymphocytes"});  // its dead cells are not Live
  EXPECT_TRUE(doublets_of("Lymphocytes").within.empty());

  // One reason: the population the others lie under (all three hold the same doublets), and the
  // figures under it that the same doublets put out of range.
  const ModelBundle b = testing::make_tiny_bundle().load();
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
  auto report = competence::assess(b, coverage, {1000, 0.01f, true});
  competence::judge_event_evidence(report, e);
  ASSERT_EQ(report.reasons.size(), 1u);
  EXPECT_TRUE(report.reasons[0].starts_with("5.0% of the events are in the model's Lymphocytes population"))
      << report.reasons[0];
  EXPECT_TRUE(report.reasons[0].ends_with(
      "so its Lymphocytes figure cannot be trusted, nor can those under it that carry the same doublets: CD4-T (5.0%) "
      "and Live (5.0%)."))
      << report.reasons[0];
  // Doublets that no population holds: silent (blood above holds 1 % of them as well).
  auto apart = blood();
  apart.add(300, kCd4Doublet, {});
  for (const auto& d : apart.evidence().doublets) EXPECT_FALSE(d.fires()) << d.population;
  // Without FSC-H, or with too few lymphocytes for their ratio (then all events set it), as measured.
  Synthetic no_height({"FSC-A", "SSC-A", "CD3", "CD4"});
  no_height.add(3000, kCd4T, {"Lymphocytes", "CD4-T"});
  EXPECT_TRUE(no_height.evidence().doublets.empty());
  Synthetic few;
  few.add(3000, kMonocyte, {"Monocyte"})
      .add(30, kCd4T, {"Lymphocytes"})
      .add(300, with(kMonocyte, {{"FSC-A", 180000}}), {"Monocyte"});
  const auto few_e = few.evidence();
  ASSERT_EQ(few_e.doublets.size(), 2u);
  EXPECT_EQ(few_e.doublets[1].population, "Monocyte");  // in the order answered
  EXPECT_NEAR(few_e.doublets[1].share, 300.0 / 3330, 0.01);
}

TEST(EventChecks, GranulocytesTakenInAsMonocytes) {
  auto taken = blood();
  taken.add(400, kGranulocyte, {"Monocyte"});
  const auto e = taken.evidence();
  ASSERT_TRUE(e.monocytes_taken_in.measured);
  EXPECT_NEAR(e.monocytes_taken_in.share, 400.0 / 6100, 0.01);
  EXPECT_TRUE(e.monocytes_taken_in.fires());
  // A few of them (below 3 points) are the spread of an ordinary call.
  auto few = blood();
  few.add(120, kGranulocyte, {"Monocyte"});
  EXPECT_FALSE(few.evidence().monocytes_taken_in.fires());
  // Lymphocytes called monocytes sit below them on side scatter.
  auto lymphocytes = blood();
  lymphocytes.add(400, kCd4T, {"Monocyte"});
  const auto below = lymphocytes.evidence().monocytes_taken_in;
  EXPECT_NEAR(below.below_share, 400.0 / 6100, 0.01);
  EXPECT_TRUE(below.fires_below());
  EXPECT_FALSE(below.fires());
  EXPECT_FALSE(blood().evidence().monocytes_taken_in.fires_below());
  // Dendritic cells called monocytes sit where monocytes do, but are as dim on CD14 as lymphocytes.
  auto dendritic = blood();
  dendritic.add(400, with(kMonocyte, {{"CD14", 0}}), {"Monocyte"});
  const auto dim = dendritic.evidence().monocytes_taken_in;
  ASSERT_TRUE(dim.dim_measured);
  EXPECT_NEAR(dim.dim_share, 400.0 / 6100, 0.01);
  EXPECT_TRUE(dim.fires_dim());
  EXPECT_FALSE(dim.fires() || dim.fires_below());
  // The monocytes a right call holds are all brighter than the lymphocytes.
  EXPECT_LT(blood().evidence().monocytes_taken_in.dim_share, 0.005);
  // Lymphocytes glowing on CD14 up among the monocytes (leukaemic B cells): the monocytes lie above
  // the stain's valley, and are not dim on it.
  Synthetic glowing;
  glowing.add(2000, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
      .add(800, kMonocyte, {"Monocyte"})
      .noise("CD14", 4000)
      .add(3000, kBCell, {"Lymphocytes", "Live", "B-cell"});
  const auto glowing_taken = glowing.evidence().monocytes_taken_in;
  ASSERT_TRUE(glowing_taken.dim_measured);
  EXPECT_LT(glowing_taken.dim_share, 0.005);
  // NK cells alone, called monocytes: as dim on CD14 as the few the model calls lymphocytes.
  Synthetic one_lineage;
  one_lineage.add(100, kNk, {"Lymphocytes", "Live"}).add(3000, kNk, {"Monocyte"});
  EXPECT_TRUE(one_lineage.evidence().monocytes_taken_in.fires_dim());
  // Granulocytes and dendritic cells called monocytes, each under 3 points of the events, together
  // more: the figure holds them all.
  auto both = blood();
  both.add(120, kGranulocyte, {"Monocyte"}).add(100, with(kMonocyte, {{"CD14", 0}}), {"Monocyte"});
  const auto together = both.evidence().monocytes_taken_in;
  EXPECT_FALSE(together.fires() || together.fires_below() || together.fires_dim());
  EXPECT_NEAR(together.together(), 220.0 / 5920, 0.005);
  EXPECT_TRUE(together.fires_together());
  auto fewer = blood();
  fewer.add(120, kGranulocyte, {"Monocyte"}).add(40, with(kMonocyte, {{"CD14", 0}}), {"Monocyte"});
  EXPECT_FALSE(fewer.evidence().monocytes_taken_in.fires_together());
}

TEST(EventChecks, TSubsetsThatDoNotSeparateOnTheirMarker) {
  // Half of the T cells called CD4-T at random, the other half CD8-T.
  Synthetic s;
  s.add(1500, kCd4T, {"Lymphocytes", "Live"}).add(1500, kCd8T, {"Lymphocytes", "Live"});
  s.call("CD4-T", true, [](std::size_t i, const float*) { return i % 2 == 0; });
  s.call("CD8-T", true, [](std::size_t i, const float*) { return i % 2 == 1; });
  const auto e = s.evidence();
  ASSERT_EQ(e.subsets.size(), 2u);
  for (const auto& subset : e.subsets) {
    EXPECT_LT(std::abs(subset.separation), 0.2) << subset.population;
    EXPECT_TRUE(subset.fires()) << subset.population;
  }
}

TEST(EventChecks, TheJudgementDeclinesWithOneReasonPerCheck) {
  const ModelBundle b = testing::make_tiny_bundle().load();
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
  const auto answered = [&] { return competence::assess(b, coverage, {1000, 0.01f, true}); };

  auto right = answered();
  ASSERT_EQ(right.verdict, CompetenceVerdict::Answer);
  competence::judge_event_evidence(right, blood().evidence());
  EXPECT_EQ(right.verdict, CompetenceVerdict::Answer);
  EXPECT_TRUE(right.reasons.empty());

  auto wrong = blood();
  wrong.add(400, kBCell, {"Lymphocytes", "Live"}).add(400, kGranulocyte, {"Monocyte"});
  auto report = answered();
  competence::judge_event_evidence(report, wrong.evidence());
  EXPECT_EQ(report.verdict, CompetenceVerdict::Abstain);
  EXPECT_EQ(competence::headline(report), "Declined — outside this model's competence.");
  EXPECT_EQ(report.recommended_action, competence::kOutsideCompetenceAction);
  ASSERT_EQ(report.reasons.size(), 2u);
  EXPECT_EQ(
      report.reasons[0],
      "5.6% of the events are B cells (positive for CD19 and CD20) that the model's B-cell population leaves out, all "
      "single (on FSC-A against FSC-H) and living. They are as positive as the cells it keeps. That is more than the "
      "3 points an answer may miss, so its B-cell figure cannot be trusted.");
  EXPECT_TRUE(
      report.reasons[1].starts_with("6.3% of the events are in the model's Monocyte population although "
                                    "they sit higher on side scatter (SSC-A) than 99% of its most CD14-bright "
                                    "monocytes"))
      << report.reasons[1];

  // A report declined already keeps its reasons and its action.
  auto declined = competence::assess(b, coverage, {1000, 0.5f, true});
  const auto action = declined.recommended_action;
  const auto reasons = declined.reasons;
  competence::judge_event_evidence(declined, wrong.evidence());
  EXPECT_EQ(declined.reasons, reasons);
  EXPECT_EQ(declined.recommended_action, action);
}

// The evidence of one count of cells left out of `population`, which alone may hold them.
EventEvidence one_left_out(const std::string& population, Lineages lineages, std::vector<std::string> kinds,
                           double share) {
  EventEvidence e;
  competence::LeftOutCells l;
  l.population = population;
  l.lineages = std::move(lineages);
  l.kinds = std::move(kinds);
  l.holders = {population};
  l.share = share;
  e.left_out.push_back(std::move(l));
  return e;
}

TEST(EventChecks, ReasonsNameTheirFigureInShortSentences) {
  const auto reasons_of = [](const EventEvidence& evidence) { return judged(evidence).reasons; };
  const auto cd4 = [](DeadCells dead) {
    competence::LeftOutCells l;
    l.population = "CD4-T";
    l.lineages = {{{"CD3", "CD4"}, {}}};
    l.kinds = {"CD4 T cells"};
    l.holders = {"CD4-T", "NK-T"};
    l.share = 0.0412;
    l.dead = dead;
    l.dead_called = 28;
    return l;
  };
  const auto cd4_text = [](std::string_view cells) {
    return "4.1% of the events are CD4 T cells (positive for CD3 and CD4) that the model's CD4-T and NK-T populations "
           "leave out" +
           std::string(cells) +
           ". They are as positive as the cells it keeps. That is more than the 3 points an answer may miss, so its "
           "CD4-T figure (or its NK-T figure, where they are NK-T cells) cannot be trusted.";
  };
  // Set apart from the dead by the dye, the cells counted are living; by their size, only single.
  const struct {
    DeadCells dead;
    std::string after;
    std::string_view cells = ", all single (on FSC-A against FSC-H)";
  } dead_cases[] = {
      {DeadCells::ByDye, "", ", all single (on FSC-A against FSC-H) and living"},
      {DeadCells::ByScatterNoDye,
       " This sample has no viability dye the model reads, so dead cells were set apart by their smaller forward "
       "scatter."},
      {DeadCells::ByScatterNoSplit,
       " Its viability dye does not split dead cells from living ones, so dead cells were set apart by their smaller "
       "forward scatter."},
      {DeadCells::ByScatterElsewhere,
       " The cells the model calls dead do not sit where its viability dye puts dead cells, so dead cells were set "
       "apart by their smaller forward scatter."},
      {DeadCells::ByScatterNoDead,
       " Its viability dye shows no peak of dead cells, so dead cells were set apart by their smaller forward "
       "scatter."},
      {DeadCells::ByOwnDye, " Its dead cells were set apart by their own peak on the viability dye.",
       ", all single (on FSC-A against FSC-H) and living"},
      {DeadCells::ByScatterTooFew,
       " The viability dye's split was not measured: the model calls only 28 of the lymphocytes read dead, under the "
       "50 it needs. So dead cells were set apart by their smaller forward scatter."},
      {DeadCells::ByScatterNoCall,
       " The model answers no live lymphocytes to measure the viability dye's split by, so dead cells were set apart "
       "by their smaller forward scatter."},
  };
  for (const auto& c : dead_cases) {
    EventEvidence e;
    e.left_out.push_back(cd4(c.dead));
    EXPECT_EQ(reasons_of(e), std::vector<std::string>{cd4_text(c.cells) + c.after});
  }
  // Without FSC-H no doublets were set apart: the cells are not said to be single.
  for (const auto& [dead, cells] : {std::pair{DeadCells::ByDye, ", all living"}, std::pair{DeadCells::Counted, ""}}) {
    EventEvidence e;
    e.left_out.push_back(cd4(dead));
    e.left_out.back().singles_read = false;
    EXPECT_EQ(reasons_of(e), std::vector<std::string>{cd4_text(cells)});
  }
  // Some of them held by NK-T although no brighter on CD56 than the CD4-T cells: said so, with their share.
  EventEvidence taken;
  taken.left_out.push_back(cd4(DeadCells::ByDye));
  taken.left_out.back().taken_on = "CD56";
  taken.left_out.back().taken_share = 0.0123;
  EXPECT_EQ(
      reasons_of(taken),
      std::vector<std::string>{
          "4.1% of the events are CD4 T cells (positive for CD3 and CD4) that the model's CD4-T and NK-T "
          "populations leave out, or that its NK-T population holds though no brighter on CD56 than 99% of its "
          "CD4-T cells (1.2% of the events), all single (on FSC-A against FSC-H) and living. They are as positive "
          "as the cells it keeps. That is more than the 3 points an answer may miss, so its CD4-T figure (or its "
          "NK-T figure, where they are NK-T cells) cannot be trusted."});
  // Counted below the model's own CD4-T cells on CD4 (at the midpoint), the cells are said to be dimmer there.
  EventEvidence dimmer;
  dimmer.left_out.push_back(cd4(DeadCells::ByDye));
  dimmer.left_out.back().lineages[0].dimmer = "CD4";
  EXPECT_EQ(
      reasons_of(dimmer),
      std::vector<std::string>{
          "4.1% of the events are CD4 T cells (positive for CD3 and CD4) that the model's CD4-T and NK-T "
          "populations leave out, all single (on FSC-A against FSC-H) and living. On CD3 they are as positive as "
          "the cells it keeps, and on CD4 above the midpoint between the cells it keeps and its other T cells. "
          "The other T cells' own spread reaches above that midpoint too, so as many cells as lie as far below "
          "their centre as the midpoint lies above it were taken off the count. That is more than the 3 points an answer may miss, so its CD4-T figure (or its NK-T figure, where they are NK-T cells) cannot be trusted."});

  // A stain that splits none of the sample's cells shows none positive: the reason says only that
  // the cells counted are as bright as those the population keeps.
  EventEvidence unsplit;
  competence::LeftOutCells m;
  m.population = "Monocyte";
  m.lineages = {{{"CD14"}, {}, {}, "CD14"}};
  m.holders = {"Monocyte"};
  m.share = 0.113;
  m.dead = DeadCells::ByScatterNoDye;
  unsplit.left_out.push_back(m);
  EXPECT_EQ(
      reasons_of(unsplit),
      std::vector<std::string>{
          "11.3% of the events are cells that the model's Monocyte population leaves out although on CD14 they are "
          "as bright as the cells it keeps, all single (on FSC-A against FSC-H). CD14 shows no split of the sample's cells "
          "into negative and positive ones, so the stain does not set the population's cells apart from these. "
          "That is more than the 3 points an answer may miss, so its Monocyte figure cannot be trusted. This "
          "sample has no viability dye the model reads, so dead cells were set apart by their smaller forward "
          "scatter."});

  EventEvidence lymphocytes;
  competence::LeftOutCells l;
  l.population = "Lymphocytes";
  l.lineages = {{{"CD3"}, {}}, {{"CD19", "CD20"}, {}}, {{"CD56"}, {"CD3", "CD19", "CD20"}}};
  l.kinds = {"T cells", "B cells", "NK cells"};
  l.holders = {"Lymphocytes"};
  l.share = 0.05;
  lymphocytes.left_out.push_back(l);
  // Each lineage named with its own markers, its negatives plainly its own.
  EXPECT_EQ(
      reasons_of(lymphocytes),
      std::vector<std::string>{
          "5.0% of the events are T cells (positive for CD3), B cells (positive for CD19 and CD20) or NK cells "
          "(positive for CD56, negative for CD3, CD19 and CD20) that the model's Lymphocytes population leaves "
          "out, all single (on FSC-A against FSC-H). They are as positive as the cells it keeps. That is more than "
          "the 3 points an answer may miss, so its Lymphocytes figure cannot be trusted."});
  // The living ones of the same count, left out of Live: one reason names both figures.
  competence::LeftOutCells live = l;
  live.population = "Live";
  live.holders = {"Live"};
  live.share = 0.041;
  live.also_counted = 0.038;
  live.dead = DeadCells::ByDye;
  lymphocytes.left_out.push_back(live);
  EXPECT_EQ(reasons_of(lymphocytes),
            std::vector<std::string>{
                "5.0% of the events are T cells (positive for CD3), B cells (positive for CD19 and CD20) or NK cells "
                "(positive for CD56, negative for CD3, CD19 and CD20) that the model's Lymphocytes population leaves "
                "out, all single (on FSC-A against FSC-H); 4.1% of the events are such cells, living, that its Live "
                "population leaves out (3.8% of the events are in both counts). They are as positive as the cells it "
                "keeps. That is more than the 3 points an answer may miss, so its Lymphocytes and Live figures cannot "
                "be trusted."});
  // Where both counts hold the same cells, the reason says so.
  lymphocytes.left_out.back().share = lymphocytes.left_out.back().also_counted = 0.05;
  EXPECT_NE(reasons_of(lymphocytes)
                .at(0)
                .find("5.0% of the events are such cells, living, that its Live population "
                      "leaves out (the same cells, all of them living)."),
            std::string::npos);
  // A count within half a point of the limit: it reaches none of the dimmer or smaller cells of the
  // kind, so it falls short of those missed, and the figure is declined all the same.
  const auto b_cells = [](double share) { return one_left_out("B-cell", {{{"CD19"}, {}}}, {"B cells"}, share); };
  EXPECT_EQ(reasons_of(b_cells(0.0268)),
            std::vector<std::string>{
                "2.7% of the events are B cells (positive for CD19) that the model's B-cell population leaves out, all "
                "single (on FSC-A against FSC-H). They are as positive as the cells it keeps. That is within half a "
                "point of the 3 points an answer may miss, and the count finds only cells as bright and as large as "
                "those kept, fewer than the figure misses, so its B-cell figure cannot be trusted."});
  EXPECT_TRUE(reasons_of(b_cells(0.0248)).empty());
  // Monocytes read down to the lower edge of the peak the kept ones form: dimmer than most of them.
  const EventEvidence monocytes = one_left_out(
      "Monocyte", {{.positive = {"CD14"}, .negative = {}, .to_peak_edge = "CD14"}}, {"monocytes"}, 0.0268);
  EXPECT_EQ(reasons_of(monocytes),
            std::vector<std::string>{
                "2.7% of the events are monocytes (positive for CD14) that the model's Monocyte population leaves out, "
                "all single (on FSC-A against FSC-H). On CD14 they reach down to the lower edge of the peak the cells "
                "it keeps form there (2.5 of its spreads below its centre), dimmer than most of those cells; on every "
                "other marker they are as positive as the cells it keeps. That is within half a point of the 3 points "
                "an answer may miss, and the count finds only cells on the peak that those kept form and as large as "
                "them, fewer than the figure misses, so its Monocyte figure cannot be trusted."});
  // NK cells counted on CD56 or on CD16, each kind with its own negatives.
  const EventEvidence nk = one_left_out("NK",
                                        {{{"CD56"}, {"CD3", "CD19", "HLA-DR"}}, {{"CD16"}, {"CD3", "CD19", "HLA-DR"}}},
                                        {"NK cells", "CD56-dim NK cells"}, 0.034);
  EXPECT_EQ(reasons_of(nk),
            std::vector<std::string>{
                "3.4% of the events are NK cells (positive for CD56, negative for CD3, CD19 and HLA-DR) or CD56-dim NK "
                "cells (positive for CD16, negative for CD3, CD19 and HLA-DR) that the model's NK population leaves "
                "out, all single (on FSC-A against FSC-H). They are as positive as the cells it keeps. That is more "
                "than the 3 points an answer may miss, so its NK figure cannot be trusted."});

  EventEvidence others;
  others.viability.measured = others.viability.read = others.viability.called = true;
  others.viability.channel = "FL12-A";
  others.viability.dead_share = 0.0304;
  others.viability.dip = 0.62;
  others.doublets = {{"Lymphocytes", 0.051, {}}, {"Live", 0.046, {"Lymphocytes"}}, {"Monocyte", 0.001, {}}};
  others.monocytes_taken_in = {true, false, 0.01, 0.052};
  others.subsets = {{"CD4-T", "CD4", 0.35}, {"CD8-T", "CD8", -0.31}, {"NK-T", "CD56", -0.001}};
  EXPECT_EQ(reasons_of(others),
            (std::vector<std::string>{
                "The model calls 3.0% of the events dead lymphocytes, but the viability dye (FL12-A) does not show "
                "them. On the dye the cells it calls dead and those it calls live form one peak: between them it never "
                "falls below 62% of its height, where a real split falls close to zero. The model's figures cannot be "
                "trusted.",
                "5.1% of the events are in the model's Lymphocytes population although they are doublets: two cells "
                "passing together, with FSC-A more than 1.3 times FSC-H, against single cells' ratio. That is more "
                "than the 3 points an answer may carry, so its Lymphocytes figure cannot be trusted, nor can those "
                "under it that carry the same doublets: Live (4.6%).",
                "5.2% of the events are in the model's Monocyte population although they sit lower on side scatter "
                "(SSC-A) than 99% of its most CD14-bright monocytes, where lymphocytes sit. That is more than the 3 "
                "points an answer may carry, so its Monocyte figure cannot be trusted.",
                "The cells the model calls CD4-T do not stand apart from its other T cells on CD4. The gap between "
                "their medians is 0.35 times their spread; separate subsets stand more than 1 apart. The stain does "
                "not bear out its CD4-T figure.",
                "The cells the model calls CD8-T are dimmer on CD8 than its other T cells: their median lies 0.31 "
                "times their spread below the others', where a separate subset stands more than 1 above them. The "
                "stain does not bear out its CD8-T figure.",
                "The cells the model calls NK-T do not stand apart from its other T cells on CD56. The gap between "
                "their medians is 0.00 times their spread; separate subsets stand more than 1 apart. The stain does "
                "not bear out its NK-T figure."}));

  EventEvidence own_peak;
  own_peak.viability = others.viability;
  own_peak.viability.dead_share = 0.0137;
  own_peak.viability.dip = 0.54;
  own_peak.viability.dead_peak = true;
  own_peak.viability.peaks = competence::DyePeaks::Two;
  EXPECT_EQ(reasons_of(own_peak),
            std::vector<std::string>{
                "The model calls 1.4% of the events dead lymphocytes, but the viability dye (FL12-A) does not set "
                "them apart from those it calls live. On the dye the cells it calls dead form a peak of their own, "
                "but between it and the living cells' peak the dye never falls below 54% of the lower one's height, "
                "where a real split falls close to zero. The model's figures cannot be trusted."});

  EventEvidence debris;
  debris.lineages = {true, {"CD4-T", "CD8-T", "NK-T", "B-cell", "NK"}, 0.054, true, 0.46, 0.0341};
  EXPECT_EQ(reasons_of(debris),
            std::vector<std::string>{
                "3.4% of the events are in the model's Lymphocytes population but in none of its CD4-T, CD8-T, NK-T, "
                "B-cell and NK populations: only 5% of the cells it calls lymphocytes lie in those, and 46% of those "
                "it calls living, where nearly all living lymphocytes are T, B or NK cells. That is more than the 3 "
                "points an answer may carry, so its Lymphocytes figure cannot be trusted."});
  EventEvidence nk_t;
  nk_t.nk_t = {true, 0.294, 0.07};
  EXPECT_EQ(reasons_of(nk_t),
            std::vector<std::string>{
                "7.0% of the events are in the model's NK-T population, but on CD3 they do not sit with its T cells: "
                "their median lies 0.29 of the way from its B cells' median to that of its CD4-T and CD8-T cells, "
                "where T cells sit more than 0.5 of the way up. That is more than the 3 points an answer may carry, "
                "so its NK-T figure cannot be trusted."});
  nk_t.nk_t.position = -0.2;
  EXPECT_TRUE(reasons_of(nk_t)[0].find("their median lies no higher than its B cells' median, below that of its "
                                       "CD4-T and CD8-T cells") != std::string::npos);
  debris.lineages.live_read = false;
  EXPECT_TRUE(reasons_of(debris)[0].find("lie in those, where nearly all") != std::string::npos);

  // Monocytes called above the side scatter where granulocytes begin, below the bright ones' own top.
  EventEvidence granulocytes;
  granulocytes.monocytes_taken_in = {true, true, 0.094, 0};
  EXPECT_EQ(reasons_of(granulocytes),
            std::vector<std::string>{
                "9.4% of the events are in the model's Monocyte population although they sit higher on side scatter "
                "(SSC-A) than 5 times the lymphocytes' median, where granulocytes sit and monocytes do not. That is "
                "more than the 3 points an answer may carry, so its Monocyte figure cannot be trusted."});
  // Monocytes called where monocytes sit, but dim on CD14.
  EventEvidence dim;
  dim.monocytes_taken_in = {true, false, 0.001, 0.002, true, 0.061};
  EXPECT_EQ(reasons_of(dim),
            std::vector<std::string>{
                "6.1% of the events are in the model's Monocyte population although they are no brighter on CD14 "
                "than 99% of its lymphocytes: they sit where monocytes sit on side scatter, but do not carry the "
                "monocytes' marker. That is more than the 3 points an answer may carry, so its Monocyte figure cannot "
                "be trusted."});
  // Those above and those dim each under the limit, together over it; those below the band are not
  // added, and a kind that rounds to none is not named.
  EventEvidence together;
  together.monocytes_taken_in = {true, true, 0.004, 0.02, true, 0.028};
  EXPECT_EQ(reasons_of(together),
            std::vector<std::string>{
                "3.2% of the events are in the model's Monocyte population although they sit where granulocytes "
                "sit, or do not carry the monocytes' marker: 0.4% sit higher on side scatter (SSC-A) than 5 times "
                "the lymphocytes' median, where granulocytes sit and monocytes do not; and 2.8% sit where monocytes "
                "sit on side scatter, but are no brighter on CD14 than 99% of its lymphocytes. Each is under the 3 "
                "points an answer may carry, but together they are more, so its Monocyte figure cannot be trusted."});
  together.monocytes_taken_in = {true, false, 0.0004, 0, true, 0.0298};
  const auto dim_only = reasons_of(together);
  ASSERT_EQ(dim_only.size(), 1u);
  EXPECT_NE(dim_only[0].find("monocytes' marker: 3.0% sit where monocytes sit"), std::string::npos) << dim_only[0];
  together.monocytes_taken_in = {true, false, 0.004, 0.02, true, 0.025};
  EXPECT_TRUE(reasons_of(together).empty());
}

TEST(EventChecks, EventsZeroOnEveryChannelReadAreNoCells) {
  // Rows 0 on every channel the model reads are no cells, whatever a Time channel or an event
  // counter beside them holds and wherever they lie: from more than a trace of them the answer is
  // declined for that alone, with their share. The blood sample holds 5,700 cells.
  const std::string trusted =
      " Every figure counts them among all events, so none of the model's figures can be trusted.";
  const std::string stopped = " (an acquisition that stopped early leaves its last rows so).";
  struct Case {
    std::string label;
    std::vector<std::string> more;             // the channels beside the checks' own
    std::size_t appended;                      // zero rows after the cells
    std::function<bool(std::size_t)> blanked;  // rows of cells made zero
    std::string reason;                        // its first sentence; empty where nothing fires
  };
  const auto none = [](std::size_t) { return false; };
  const std::string zero = "% of the events are 0 on every channel the model reads: they are no cells";
  for (const Case& c : {
           Case{"clean", {}, 0, none, ""},
           Case{"clean beside Time", {"TIME"}, 0, none, ""},
           Case{"a trace, last", {"TIME"}, 28, none, ""},
           Case{"0.5 %, last", {"TIME"}, 29, none, "0.5" + zero + stopped},
           Case{"last, beside an event counter", {"EVENT"}, 633, none, "10.0" + zero + stopped},
           Case{"first",
                {"TIME"},
                0,
                [](std::size_t i) { return i < 570; },
                "10.0" + zero + ", and they are the file's first rows."},
           Case{"scattered",
                {"TIME"},
                0,
                [](std::size_t i) { return i % 10 == 3; },
                "10.0" + zero + ", lying both before and after rows of cells."},
           Case{"first and last",
                {"TIME"},
                300,
                [](std::size_t i) { return i < 300; },
                "10.0" + zero + ", lying both before and after rows of cells."},
       }) {
    Synthetic s = blood(c.more);
    s.zeros(c.appended).blank(c.blanked);
    const EventEvidence e = s.evidence();
    const auto report = judged(e);
    if (c.reason.empty()) {
      EXPECT_FALSE(e.no_cells.fires()) << c.label;
      EXPECT_FALSE(any_fires(e)) << c.label;
      EXPECT_EQ(report.verdict, CompetenceVerdict::Answer) << c.label;
      continue;
    }
    EXPECT_EQ(report.verdict, CompetenceVerdict::Abstain) << c.label;
    ASSERT_EQ(report.reasons.size(), 1u) << c.label;
    EXPECT_EQ(report.reasons[0], c.reason + trusted) << c.label;
  }
  // No cells at all: where they lie is not said.
  Synthetic empty(Synthetic::channels({"TIME"}));
  empty.zeros(2000);
  EXPECT_EQ(judged(empty.evidence()).reasons, std::vector<std::string>{"100.0" + zero + "." + trusted});
}

TEST(EventChecks, ZeroRowsAStrideWouldStepOverAreCounted) {
  // 120,000 events, of which every second is 0 beside a Time channel that keeps counting: the
  // checks read every second cell, and would find none of them.
  Synthetic s(Synthetic::channels({"TIME"}));
  s.add(60000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(60000, kCd8T, {"Lymphocytes", "Live", "CD8-T"});
  s.blank([](std::size_t i) { return i % 2 == 1; });
  const EventEvidence e = s.evidence();
  EXPECT_EQ(e.no_cells.zero_events, 60000u);
  EXPECT_TRUE(e.no_cells.fires());
  EXPECT_TRUE(judged(e).reasons.at(0).starts_with("50.0% of the events are 0 on every channel the model reads"));
}

TEST(EventChecks, WhereNoFigureStandsNoOtherCheckIsRead) {
  // Doublets the model calls CD4 T cells fire on their own; beside 10 % of zero rows the answer is
  // declined for the zero rows alone, with their one reason.
  Synthetic s = blood();
  s.add(300, kCd4Doublet, {"Lymphocytes", "Live", "CD4-T"});
  ASSERT_TRUE(any_fires(s.evidence()));
  s.zeros(667);
  const EventEvidence e = s.evidence();
  EXPECT_TRUE(e.no_cells.zero_fires());
  EXPECT_FALSE(any_fires(e));
  const auto report = judged(e);
  ASSERT_EQ(report.reasons.size(), 1u);
  EXPECT_TRUE(report.reasons[0].starts_with("10.0% of the events are 0")) << report.reasons[0];
}

TEST(EventChecks, OneEventMovingAFigureByMoreThanThreePointsBacksNoFigure) {
  // In a sample of n events one event is 100 / n points of a figure: under 34 events that is more
  // than the 3 points an answer may miss, and the answer is declined for that alone. From 34 up the
  // answer stands, and the checks that find too few cells on a side are not read.
  const ModelBundle b = testing::make_tiny_bundle().load();
  preprocess::PanelCoverage coverage;
  coverage.requested_populations = coverage.in_repertoire_populations = {"Lymphocytes"};
  coverage.markers_read = {"FSC-A", "SSC-A"};
  struct Case {
    std::size_t events;
    std::string reason;  // empty where the sample is read
  };
  const std::string tail =
      ", more than the 3 points an answer may miss, so none of the model's figures can be trusted.";
  for (const Case& c : {
           Case{0, "The sample holds no events: there is no cell to count, so the model has no figure to give."},
           Case{1, "The sample holds 1 event: one event moves a figure by 100.00 points" + tail},
           Case{2, "The sample holds 2 events: one event moves a figure by 50.00 points" + tail},
           Case{33, "The sample holds 33 events: one event moves a figure by 3.03 points" + tail},
           Case{34, ""},
           Case{35, ""},
           Case{99, ""},
           Case{100, ""},
       }) {
    // Lymphocytes of two lineages, and a few monocytes and granulocytes.
    const std::size_t t = c.events / 2, bs = c.events / 5, monocytes = c.events / 10;
    Synthetic s;
    s.add(t, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(bs, kBCell, {"Lymphocytes", "Live", "B-cell"})
        .add(monocytes, kMonocyte, {"Monocyte"})
        .add(c.events - t - bs - monocytes, kGranulocyte, {});
    const EventEvidence e = s.evidence();
    EXPECT_EQ(e.no_cells.too_few(), !c.reason.empty()) << c.events;
    // A sample of no events leaves the novelty estimate unmeasured: its reason gives way to the
    // size reason, as the build's statistics were never what was missing.
    auto report = competence::assess(
        b, coverage, c.events == 0 ? competence::NoveltyEstimate{} : competence::NoveltyEstimate{c.events, 0.0f, true});
    competence::judge_event_evidence(report, e);
    if (c.reason.empty()) {
      EXPECT_FALSE(any_fires(e)) << c.events;
      EXPECT_EQ(report.verdict, CompetenceVerdict::Answer) << c.events;
      continue;
    }
    EXPECT_EQ(e.cells_read, 0u);
    EXPECT_EQ(report.verdict, CompetenceVerdict::Abstain) << c.events;
    EXPECT_EQ(report.reasons, std::vector<std::string>{c.reason}) << c.events;
  }
}

TEST(EventChecks, UnderAPopulationAndAsManyBesideItNoCheckIsRead) {
  // Doublets make up a third of the CD4 T cells: read from 100 events, the doublets' check fires.
  // Under 100 events no population and the cells beside it both hold 50, and no check is read: the
  // answer stands as the model gives it.
  for (const std::size_t events : {99u, 100u}) {
    Synthetic s;
    s.add(events / 3, kCd4Doublet, {"Lymphocytes", "Live", "CD4-T"})
        .add(events - events / 3 - 30, kCd4T, {"Lymphocytes", "Live", "CD4-T"})
        .add(30, kBCell, {"Lymphocytes", "Live", "B-cell"});
    const EventEvidence e = s.evidence();
    EXPECT_FALSE(e.no_cells.fires()) << events;
    EXPECT_EQ(e.cells_read, events < 100 ? 0u : events) << events;
    EXPECT_EQ(any_fires(e), events == 100) << events;
  }
}

TEST(EventChecks, ReadEveryStrideThCellOfALargeSample) {
  // 120,000 cells are read on every second cell, as the novelty estimate reads them.
  Synthetic s;
  s.add(60000, kCd4T, {"Lymphocytes", "Live", "CD4-T"}).add(60000, kCd8T, {"Lymphocytes", "Live", "CD8-T"});
  const auto e = s.evidence();
  EXPECT_EQ(e.cells_read, 60000u);
  EXPECT_FALSE(any_fires(e));
  EXPECT_EQ(competence::event_evidence({0, {}, {}}, {}).cells_read, 0u);
}

}  // namespace
}  // namespace morvantix::model
