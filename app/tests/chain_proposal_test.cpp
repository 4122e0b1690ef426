// Threshold-chain proposals fitted on small panels whose cuts can be worked out by hand.

#include "app/ai/gating_model/chain_proposal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/bundle.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::app::chain_proposal {
namespace {

using model::preprocess::ChannelCategory;
using model::preprocess::PanelChannel;

// One channel per identity (all read as they are), cells given row by row.
PreparedPanel panel_of(const std::vector<std::string>& identities, const std::vector<std::vector<float>>& rows) {
  PreparedPanel p;
  for (std::size_t j = 0; j < identities.size(); ++j) {
    PanelChannel c;
    c.position = j;
    c.key = "c" + std::to_string(j);
    c.name = "FL" + std::to_string(j + 1) + "-A";
    c.identity = identities[j];
    const bool scatter = identities[j].starts_with("FSC") || identities[j].starts_with("SSC");
    c.category = scatter ? ChannelCategory::Scatter : ChannelCategory::Marker;
    c.usable = true;
    c.transform = "raw";
    c.acquisition = "linear";
    p.channels.push_back(std::move(c));
  }
  for (const auto& row : rows) p.values.insert(p.values.end(), row.begin(), row.end());
  p.n_events = rows.size();
  return p;
}

std::vector<std::uint8_t> cells_between(std::size_t n, std::size_t begin, std::size_t end) {
  std::vector<std::uint8_t> mask(n, 0);
  for (std::size_t i = begin; i < end; ++i) mask[i] = 1;
  return mask;
}

const model::gate_chain::NameSet& gate_names() {
  static const model::gate_chain::NameSet names = [] {
    model::gate_chain::NameSet n;
    for (const auto& [name, gate] : model::bundle::get()->manifest.gates) n.insert(name);
    return n;
  }();
  return names;
}

const std::unordered_set<std::string>& identities() {
  static const auto ids = model::preprocess::vocabulary_identities(*marker_vocab::vocabulary());
  return ids;
}

std::vector<ChainProposal> refit(const PreparedPanel& panel, const std::vector<PopulationMask>& masks,
                                 const Overrides& overrides = {}) {
  auto out = refit_chain(panel, masks, gate_names(), identities(), overrides);
  EXPECT_TRUE(out) << out.error();
  return out ? *out : std::vector<ChainProposal>{};
}

std::vector<std::string> ids_of(const ChainProposal& p) {
  std::vector<std::string> ids;
  for (const auto& s : p.steps) ids.push_back(s.id);
  return ids;
}

// 100 cells on FSC-A, SSC-A, FSC-H, CD3, CD4, CD8, CD19, CD20: 30 B cells (CD19 50+k, CD20 60+k),
// 30 CD4 T cells (CD3 10+k, CD4 40+k), 30 CD8 T cells (CD3 20+k, CD8 30+k) and 10 others.
struct Lymphocytes {
  std::vector<std::string> names{"FSC-A", "SSC-A", "FSC-H", "CD3", "CD4", "CD8", "CD19", "CD20"};
  std::vector<std::vector<float>> rows;
  Lymphocytes() {
    for (int i = 0; i < 100; ++i) {
      const float k = static_cast<float>(i % 30);
      std::vector<float> r{1.0f + 0.01f * static_cast<float>(i), 0.5f, 1.0f, 0, 0, 0, 0, 0};
      if (i < 30) {
        r[3] = 0.01f * k;
        r[6] = 50 + k;
        r[7] = 60 + k;
      } else if (i < 60) {
        r[3] = 10 + k;
        r[4] = 40 + k;
      } else if (i < 90) {
        r[3] = 20 + k;
        r[5] = 30 + k;
      }
      rows.push_back(r);
    }
  }
  std::vector<PopulationMask> masks() const {
    return {{"bcell", "B cell", cells_between(100, 0, 30), std::nullopt},
            {"cd4", "CD4+ T cell", cells_between(100, 30, 60), std::nullopt},
            {"cd8", "CD8+ T cell", cells_between(100, 60, 90), std::nullopt}};
  }
};

TEST(ChainProposal, SharedStepsAreListedOnceAndNamedAsParents) {
  const Lymphocytes data;
  const auto proposals = refit(panel_of(data.names, data.rows), data.masks());
  ASSERT_EQ(proposals.size(), 3u);
  const ChainProposal& b = proposals[0];
  EXPECT_EQ(ids_of(b), (std::vector<std::string>{"scatter:Scatter", "scatter:Singlets", "CD19:high", "CD20:high"}));
  EXPECT_EQ(b.geometry, "chain");
  EXPECT_FALSE(b.steps[0].parent_id);
  EXPECT_EQ(b.steps[1].parent_id, "scatter:Scatter");
  EXPECT_EQ(b.steps[2].parent_id, "scatter:Singlets");
  // Placed scatter steps on the preferred pairs, with the parameters that carry them.
  EXPECT_EQ(b.steps[0].plot_x, "FSC-A");
  EXPECT_EQ(b.steps[0].plot_y, "SSC-A");
  EXPECT_EQ(b.steps[1].plot_y, "FSC-H");
  EXPECT_EQ(b.steps[1].y_param_index, 2u);
  EXPECT_TRUE(std::isnan(b.steps[0].captured_fraction));
  // CD19: the 10th percentile of 50..79 is 52.9, kept by B cells 3..29; CD20 on those 27 (63..89):
  // 65.6, kept by B cells 6..29.
  const ChainStep& cd19 = b.steps[2];
  EXPECT_DOUBLE_EQ(*cd19.threshold_transformed, 52.9);
  EXPECT_EQ(cd19.n_surviving, 27u);
  EXPECT_EQ(cd19.label, "CD19");
  EXPECT_EQ(cd19.plot_y, "SSC-A");
  EXPECT_FALSE(cd19.is_defining);
  const ChainStep& cd20 = b.steps[3];
  EXPECT_NEAR(*cd20.threshold_transformed, 65.6, 1e-12);
  EXPECT_EQ(cd20.n_surviving, 24u);
  EXPECT_DOUBLE_EQ(cd20.captured_fraction, 0.8);
  EXPECT_DOUBLE_EQ(cd20.contamination_fraction, 0.0);
  EXPECT_EQ(cd20.label, "B cell");
  EXPECT_EQ(cd20.plot_y, "CD19");
  EXPECT_TRUE(cd20.is_defining);
  EXPECT_EQ(cd20.kind, "step");
  EXPECT_FALSE(cd20.count_conditioned);

  // CD4 starts below the scatter steps it shares with the B-cell chain.
  const ChainProposal& cd4 = proposals[1];
  EXPECT_EQ(ids_of(cd4), (std::vector<std::string>{"CD3:high", "CD4:high"}));
  EXPECT_EQ(cd4.steps[0].parent_id, "scatter:Singlets");
  // CD3 at the 10th percentile of 10..39 (12.9) keeps 27 CD4 and all 30 CD8 T cells.
  EXPECT_DOUBLE_EQ(*cd4.steps[0].threshold_transformed, 12.9);
  EXPECT_EQ(cd4.steps[0].n_surviving, 57u);
  EXPECT_DOUBLE_EQ(cd4.steps[0].captured_fraction, 0.9);
  EXPECT_DOUBLE_EQ(cd4.steps[0].contamination_fraction, 30.0 / 57.0);

  // CD8 lists no CD3 step of its own; its CD8 cut hangs below the CD4 chain's.
  const ChainProposal& cd8 = proposals[2];
  EXPECT_EQ(ids_of(cd8), (std::vector<std::string>{"CD8:high"}));
  EXPECT_EQ(cd8.steps[0].parent_id, "CD3:high");
  EXPECT_NEAR(*cd8.steps[0].threshold_transformed, 35.6, 1e-12);
  EXPECT_EQ(cd8.steps[0].n_surviving, 24u);

  // The B cells read high on CD19 and CD20, which the chain cuts, and low on CD3, which it does not.
  ASSERT_FALSE(b.derived_rule.empty());
  for (const auto& e : b.derived_rule) {
    EXPECT_EQ(e.from_chain_cut, e.marker == "CD19" || e.marker == "CD20") << e.marker;
  }
  EXPECT_TRUE(b.rule_warnings.empty());
}

TEST(ChainProposal, OverridesMoveACutAndEveryCutBelowIt) {
  const Lymphocytes data;
  const auto panel = panel_of(data.names, data.rows);
  const auto base = refit(panel, data.masks());
  const auto strict = refit(panel, data.masks(), {{"CD3:high", 25}});
  // CD3 at the 25th percentile of 10..39 is 17.25; CD4 is then fitted on the 22 CD4 cells above it.
  EXPECT_DOUBLE_EQ(*strict[1].steps[0].threshold_transformed, 17.25);
  EXPECT_NEAR(*strict[1].steps[1].threshold_transformed, 48 + 21 * 0.1, 1e-12);
  // The CD8 chain's own CD3 cut moves too, and with it the CD8 cut fitted below it.
  EXPECT_NE(*strict[2].steps[0].threshold_transformed, *base[2].steps[0].threshold_transformed);
  EXPECT_EQ(strict[1].percentile, 10.0);
  // A key that names no step changes nothing; a "low" step has its own key.
  const auto unrelated = refit(panel, data.masks(), {{"Nope:high", 50}, {"CD3:low", 50}});
  EXPECT_EQ(to_json(unrelated).dump(), to_json(base).dump());
}

TEST(ChainProposal, StepsMissingFromThePanel) {
  const Lymphocytes data;
  // Without CD19 (optional) the B-cell chain is one CD20 cut; without CD20 (required) it ends with
  // a skipped step.
  std::vector<std::string> no_cd19 = data.names, no_cd20 = data.names;
  no_cd19[6] = "CD1a";
  no_cd20[7] = "CD1a";
  const std::vector<PopulationMask> bcell = {data.masks()[0]};
  const auto single = refit(panel_of(no_cd19, data.rows), bcell)[0];
  EXPECT_EQ(single.geometry, "singleGate");
  EXPECT_TRUE(single.skipped_required.empty());
  EXPECT_EQ(single.steps.back().id, "CD20:high");
  EXPECT_EQ(single.steps.back().kind, "single");
  EXPECT_EQ(single.steps.back().plot_y, "SSC-A");

  const auto skipped = refit(panel_of(no_cd20, data.rows), bcell)[0];
  EXPECT_EQ(skipped.skipped_required, (std::vector<std::string>{"CD20"}));
  const ChainStep& last = skipped.steps.back();
  EXPECT_EQ(last.id, "bcell!CD20");
  EXPECT_EQ(last.skipped_reason, "CD20 is not in this panel");
  EXPECT_EQ(last.parent_id, "CD19:high");
  EXPECT_EQ(last.kind, "step");
  EXPECT_FALSE(last.direction);
  EXPECT_EQ(last.captured_fraction, 0.0);
  EXPECT_EQ(skipped.steps[2].kind, "single");  // CD19, the one fitted cut

  // Scatter steps: SINGLETS falls back to (FSC-H, FSC-W); with neither pair a step is skipped.
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 30; ++i) rows.push_back({1, 1, 0.5f, static_cast<float>(i)});
  const std::vector<PopulationMask> cd3 = {{"cd3", "T cell", std::vector<std::uint8_t>(30, 1), std::nullopt}};
  const auto fallback = refit(panel_of({"FSC-H", "FSC-W", "SSC-A", "CD3"}, rows), cd3)[0];
  EXPECT_EQ(ids_of(fallback), (std::vector<std::string>{"cd3!Scatter", "scatter:Singlets", "CD3:high"}));
  EXPECT_EQ(fallback.steps[0].skipped_reason, "this file has none of the parameter pairs SCATTER needs");
  EXPECT_EQ(fallback.steps[1].plot_x, "FSC-H");
  EXPECT_EQ(fallback.steps[1].plot_y, "FSC-W");
  EXPECT_EQ(fallback.steps[1].x_param_index, 0u);
  const auto none = refit(panel_of({"FSC-A", "FSC-W", "SSC-A", "CD3"}, rows), cd3)[0];
  EXPECT_EQ(ids_of(none), (std::vector<std::string>{"scatter:Scatter", "cd3!Singlets", "CD3:high"}));
  EXPECT_EQ(none.steps[1].skipped_reason, "this file has none of the parameter pairs SINGLETS needs");
  EXPECT_EQ(none.steps[1].plot_x, "");
  EXPECT_FALSE(none.steps[1].x_param_index);
}

TEST(ChainProposal, TooFewCellsAndBlockedChains) {
  // NK: CD3 is a "low" cut (the 90th percentile of the positives, cells at or below it stay).
  auto nk_cells = [](int positives) {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < positives; ++i) rows.push_back({static_cast<float>(i), static_cast<float>(10 + i), 0.5f});
    rows.push_back({100, 100, 0.5f});
    return rows;
  };
  auto nk_mask = [](int positives, std::optional<std::string> blocked = std::nullopt) {
    std::vector<std::uint8_t> cells(positives + 1, 1);
    cells.back() = 0;
    return std::vector<PopulationMask>{{"nk", "NK cell", cells, blocked}};
  };
  const std::vector<std::string> names{"CD3", "CD56", "SSC-A"};
  // 20 positives: CD3 at 17.1 keeps 18 of them, too few for the CD56 cut.
  const auto twenty = refit(panel_of(names, nk_cells(20)), nk_mask(20))[0];
  ASSERT_EQ(twenty.steps.size(), 3u);
  EXPECT_EQ(twenty.steps[2].id, "CD3:low");
  EXPECT_DOUBLE_EQ(*twenty.steps[2].threshold_transformed, 17.1);
  EXPECT_EQ(twenty.steps[2].n_surviving, 18u);
  EXPECT_EQ(twenty.steps[2].is_defining, true);
  EXPECT_TRUE(twenty.truncated);
  EXPECT_FALSE(twenty.no_steps_reason);
  EXPECT_TRUE(twenty.skipped_required.empty());  // CD56 lies past the truncation

  // 19 positives: no cut at all.
  const auto nineteen = refit(panel_of(names, nk_cells(19)), nk_mask(19))[0];
  EXPECT_TRUE(nineteen.truncated);
  EXPECT_EQ(nineteen.no_steps_reason, "not measurable: too few cells survived to fit a cut on");
  // A chain the model found empty says which step matched nothing, before the truncation.
  const auto blocked = refit(panel_of(names, nk_cells(19)), nk_mask(19, "nk"))[0];
  EXPECT_EQ(blocked.no_steps_reason, "not measurable: the nk step matched no cells");
}

TEST(ChainProposal, CutsInChannelUnitsAndContradictions) {
  // CD8 T cells proposed under the CD4 gate read high on CD8, which contradicts it.
  const Lymphocytes data;
  PreparedPanel panel = panel_of(data.names, data.rows);
  PanelChannel& cd3 = panel.channels[3];
  cd3.transform = "asinh-data";
  cd3.asinh_parameters = std::pair{150.0, 262144.0};
  const auto p = refit(panel, {{"cd4", "CD4+ T cell", cells_between(100, 60, 90), std::nullopt}})[0];
  const ChainStep& cut = p.steps[2];
  EXPECT_EQ(cut.id, "CD3:high");
  EXPECT_DOUBLE_EQ(*cut.threshold, model::gate_geometry::to_channel_value(
                                       "asinh-data", std::nullopt, cd3.asinh_parameters, *cut.threshold_transformed));
  ASSERT_EQ(p.rule_warnings.size(), 1u);
  EXPECT_EQ(p.rule_warnings[0].message, "cd4 cells are not CD8 high");
  EXPECT_EQ(p.rule_warnings[0].marker, "CD8");
}

TEST(ChainProposal, NkAndNkTKeepTheirOwnCd56Cuts) {
  // CD56:high below CD3:low (NK) and below CD3:high (NK-T) are two cuts: neither is dropped.
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 60; ++i) {
    const float k = static_cast<float>(i % 30);
    rows.push_back({i < 30 ? 0.1f * k : 20 + k, 40 + k, 0.5f});
  }
  const auto proposals = refit(panel_of({"CD3", "CD56", "SSC-A"}, rows),
                               {{"nk", "NK cell", cells_between(60, 0, 30), std::nullopt},
                                {"nkt", "NK T cell", cells_between(60, 30, 60), std::nullopt}});
  EXPECT_EQ(ids_of(proposals[0]), (std::vector<std::string>{"nk!Scatter", "nk!Singlets", "CD3:low", "CD56:high"}));
  EXPECT_EQ(ids_of(proposals[1]), (std::vector<std::string>{"nkt!Scatter", "nkt!Singlets", "CD3:high", "CD56:high"}));
  EXPECT_EQ(proposals[1].steps[3].parent_id, "CD3:high");
  EXPECT_TRUE(proposals[1].steps[3].is_defining);
}

TEST(ChainProposal, OverridesOutsideThePercentileRangeAreRefused) {
  EXPECT_TRUE(validate_overrides({{"CD3:high", 0}, {"CD4:high", 100}, {"CD8:high", 12.5}}));
  const struct {
    double value;
    const char* shown;
  } refused[] = {{-1, "-1"}, {100.5, "100.5"}, {std::nan(""), "NaN"}, {INFINITY, "inf"}};
  for (const auto& r : refused) {
    const auto v = validate_overrides({{"CD3:high", 10}, {"CD56:high", r.value}});
    ASSERT_FALSE(v) << r.shown;
    EXPECT_EQ(v.error(), std::string("The cut percentile of step CD56:high is ") + r.shown +
                             "; a cut percentile is a number from 0 to 100. Choose a value in that range for this "
                             "step.");
  }
  const Lymphocytes data;
  EXPECT_FALSE(
      refit_chain(panel_of(data.names, data.rows), data.masks(), gate_names(), identities(), {{"CD3:high", 101}}));
}

TEST(ChainProposal, Json) {
  EXPECT_EQ(to_json(std::vector<ChainProposal>{}).dump(), "[]");
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 30; ++i) rows.push_back({1, 0.5f, 1, 0});
  const auto p = refit(panel_of({"FSC-A", "SSC-A", "FSC-H", "CD19"}, rows),
                       {{"bcell", "B cell", std::vector<std::uint8_t>(30, 1), std::nullopt}});
  const auto j = to_json(p);
  const auto& proposal = j[0];
  EXPECT_EQ(proposal["percentile"].dump(), "10.0");
  EXPECT_EQ(proposal["steps"][0].dump(),
            R"({"id":"scatter:Scatter","population":"bcell","label":"Scatter","parentId":null,"kind":"scatter",)"
            R"("marker":null,"direction":null,"threshold":null,"thresholdTransformed":null,"isDefining":false,)"
            R"("plotX":"FSC-A","plotY":"SSC-A","xParamIndex":0,"yParamIndex":1,"nSurviving":0,)"
            R"("countConditioned":false,"capturedFraction":null,"contaminationFraction":null,"skippedReason":null})");
  EXPECT_EQ(proposal["steps"][3].dump(),
            R"({"id":"bcell!CD20","population":"bcell","label":"CD20","parentId":"CD19:high","kind":"step",)"
            R"("marker":"CD20","direction":null,"threshold":null,"thresholdTransformed":null,"isDefining":false,)"
            R"("plotX":"CD20","plotY":"","xParamIndex":null,"yParamIndex":null,"nSurviving":0,)"
            R"("countConditioned":false,"capturedFraction":0.0,"contaminationFraction":0.0,)"
            R"("skippedReason":"CD20 is not in this panel"})");
  std::vector<std::string> keys;
  for (auto it = proposal.begin(); it != proposal.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"population", "label", "geometry", "steps", "skippedRequired", "truncated",
                                            "percentile", "derivedRule", "ruleWarnings", "noStepsReason"}));
  EXPECT_EQ(proposal["derivedRule"].dump(), "[]");  // one value on every cell: no spread to read
  EXPECT_EQ(proposal["noStepsReason"].dump(), "null");
}

}  // namespace
}  // namespace morvantix::app::chain_proposal
