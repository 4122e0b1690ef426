/*
 * Fits gating chains to small hand-made samples and compares the cuts with values worked out by
 * hand, then tests marker signatures, exclusion conflicts and the checks on the chain tables.
 * Columns keeps a sample as one flat array beside its panel and hands both to fit_chain, which
 * walks a gate's steps in order. A cut is a percentile of the positive cells that passed the
 * earlier cuts, while the survivor counts take in negative cells too. The expected numbers
 * interpolate between sorted values: percentile p of n values sits at index p / 100 * (n - 1).
 */
#include "core/model/gate_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/preprocess.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using gate_chain::ChainClass;
using gate_chain::PanelIdentity;

// A sample as columns: values[cell][identity], identities at positions 0, 1, ...
struct Columns {
  std::vector<PanelIdentity> panel;
  // Identity i of cell c is at c * panel.size() + i, which is why fit passes panel.size() as the
  // stride.
  std::vector<float> values;  // cells x panel.size()
  std::size_t cells = 0;

  // Each row must have one value per identity, in the same order: rows are joined end to end, so a
  // short one would shift all later cells into the wrong columns.
  Columns(std::vector<std::string> identities, std::vector<std::vector<float>> by_cell) {
    for (std::size_t i = 0; i < identities.size(); ++i) panel.push_back({identities[i], i});
    cells = by_cell.size();
    for (const auto& row : by_cell) values.insert(values.end(), row.begin(), row.end());
  }
  // The positive mask has one flag per cell. The result is empty for a gate without a chain, such
  // as singlets below. The minimum count of positive values stays at its default, which three
  // positives satisfy in the tests below.
  std::optional<gate_chain::ChainFit> fit(const char* gate, const std::vector<std::uint8_t>& positive,
                                          const gate_chain::Overrides& overrides = {}) const {
    return gate_chain::fit_chain(gate, panel, values, panel.size(), positive, overrides);
  }
};

TEST(GateChain, NkCutsInOrder) {
  // Ten positive cells with CD3 0..9 and CD56 10..19, and two negative cells.
  std::vector<std::vector<float>> rows;
  std::vector<std::uint8_t> positive;
  for (int i = 0; i < 10; ++i) {
    rows.push_back({static_cast<float>(i), static_cast<float>(10 + i), 0.5f});
    positive.push_back(1);
  }
  // This negative fails the CD3 cut; the next one passes it and then fails on CD56. Neither moves
  // a percentile, because the cuts are taken from positive cells alone.
  rows.push_back({100, 100, 0});
  rows.push_back({-100, -100, 0});
  positive.push_back(0);
  positive.push_back(0);
  const Columns c({"CD3", "CD56", "SSC-A"}, rows);
  const auto fit = c.fit("nk", positive);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->chain_class, ChainClass::Chain);
  ASSERT_EQ(fit->cuts.size(), 2u);
  // CD3 low: the 90th percentile of 0..9 is 8.1; cells at or below it stay (positives 0..8 and one negative).
  EXPECT_DOUBLE_EQ(fit->cuts[0].cut, 8.1);
  EXPECT_EQ(fit->cuts[0].label, "low");
  // The first cut has no earlier marker to be drawn against, so side scatter is its y axis. The
  // second is drawn against CD3, the marker cut before it.
  EXPECT_EQ(fit->cuts[0].y_axis_marker, "SSC-A");
  EXPECT_EQ(fit->cuts[0].survivors, 10u);
  // CD56 high on the positives that passed: 10..18, 10th percentile 10.8.
  EXPECT_NEAR(fit->cuts[1].cut, 10.8, 1e-12);
  EXPECT_EQ(fit->cuts[1].y_axis_marker, "CD3");
  EXPECT_EQ(fit->cuts[1].panel_position, 1u);
  // Ten cells arrive from the CD3 cut, and those with CD56 of 11..18 stay. The positive with 19 is
  // not among them, as its CD3 of 9 was already above 8.1.
  EXPECT_EQ(fit->cuts[1].survivors, 8u);
  EXPECT_FALSE(fit->truncated);

  // An override is keyed by marker and kind and replaces the percentile of that step only: index
  // 0.25 * 8 = 2 in 10..18 is 12. CD99:high matches no step and changes nothing.
  const auto moved = c.fit("nk", positive, {{"CD56:high", 25}, {"CD99:high", 50}});
  EXPECT_NEAR(moved->cuts[1].cut, 12.0, 1e-12);  // 25th percentile of 10..18
  EXPECT_DOUBLE_EQ(moved->cuts[0].cut, 8.1);
}

TEST(GateChain, PercentileOverridesStayInRange) {
  const Columns c({"CD20"}, {{1}, {2}, {3}, {4}, {5}});
  const std::vector<std::uint8_t> positive(5, 1);
  // The default is the 10th percentile: index 0.1 * 4 = 0.4 in 1..5 gives 1.4.
  EXPECT_DOUBLE_EQ(c.fit("bcell", positive)->cuts[0].cut, 1.4);
  // Percentiles above 100, infinity included, are held at 100 and give the largest value; those
  // below 0 give the smallest.
  EXPECT_DOUBLE_EQ(c.fit("bcell", positive, {{"CD20:high", 150}})->cuts[0].cut, 5.0);
  EXPECT_DOUBLE_EQ(c.fit("bcell", positive, {{"CD20:high", -5}})->cuts[0].cut, 1.0);
  EXPECT_DOUBLE_EQ(c.fit("bcell", positive, {{"CD20:high", std::numeric_limits<double>::infinity()}})->cuts[0].cut,
                   5.0);
  // NaN cannot be clamped to either end, so the step keeps its default percentile.
  EXPECT_DOUBLE_EQ(c.fit("bcell", positive, {{"CD20:high", std::nan("")}})->cuts[0].cut, 1.4);
}

TEST(GateChain, MissingMarkersAndClasses) {
  const std::vector<std::uint8_t> positive(3, 1);
  // Without the optional CD19 only CD20 can be cut. One cut makes a SingleGate, where the two cuts
  // of the NK test make a Chain.
  const Columns cd20({"CD20", "SSC-A"}, {{1, 0}, {2, 0}, {3, 0}});
  auto b = cd20.fit("bcell", positive);
  EXPECT_EQ(b->missing_optional, (std::vector<std::string>{"CD19"}));
  EXPECT_EQ(b->chain_class, ChainClass::SingleGate);
  ASSERT_EQ(b->cuts.size(), 1u);
  EXPECT_EQ(b->cuts[0].y_axis_marker, "SSC-A");

  const Columns scatter_only({"FSC-A", "SSC-A"}, {{1, 0}, {2, 0}, {3, 0}});
  b = scatter_only.fit("bcell", positive);
  EXPECT_EQ(b->chain_class, ChainClass::ScatterGate);
  EXPECT_EQ(b->missing_required, (std::vector<std::string>{"CD20"}));
  EXPECT_EQ(gate_chain::chain_class_text(b->chain_class), "scatterGate");

  // A missing required marker is recorded and stepped over: the CD4 step still gives its cut.
  const Columns cd4({"CD4"}, {{1}, {2}, {3}});
  const auto t = cd4.fit("cd4", positive);
  EXPECT_EQ(t->missing_required, (std::vector<std::string>{"CD3"}));
  EXPECT_EQ(t->chain_class, ChainClass::SingleGate);
  EXPECT_EQ(t->cuts[0].marker, "CD4");

  // A gate without a chain gives an empty optional, which is not the same as a fit without cuts.
  EXPECT_FALSE(cd4.fit("singlets", positive));
}

TEST(GateChain, NoPositiveCellTruncatesAtTheFirstMarkerStep) {
  const Columns c({"CD3"}, {{1}, {2}});
  const auto fit = c.fit("nk", {0, 0});
  EXPECT_TRUE(fit->truncated);
  EXPECT_TRUE(fit->cuts.empty());
  EXPECT_TRUE(fit->missing_required.empty());  // CD56 is past the truncation
  // Positives whose values are not finite count as none.
  const Columns nan({"CD3"}, {{std::nanf("")}, {std::numeric_limits<float>::infinity()}});
  EXPECT_TRUE(nan.fit("cd3", {1, 1})->truncated);
}

TEST(GateChain, MinimumOfPositiveValuesPerCut) {
  // 20 positive cells on CD3: a minimum of 20 fits the cut, one of 21 truncates before it.
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({static_cast<float>(i)});
  const Columns c({"CD3"}, rows);
  const std::vector<std::uint8_t> positive(20, 1);
  // Called directly because Columns::fit has no parameter for the minimum. The 1 after the values
  // is the stride of a one-marker panel.
  const auto fitted = gate_chain::fit_chain("cd3", c.panel, c.values, 1, positive, {}, 20);
  EXPECT_FALSE(fitted->truncated);
  ASSERT_EQ(fitted->cuts.size(), 1u);
  EXPECT_DOUBLE_EQ(fitted->cuts[0].cut, 1.9);
  const auto truncated = gate_chain::fit_chain("cd3", c.panel, c.values, 1, positive, {}, 21);
  EXPECT_TRUE(truncated->truncated);
  EXPECT_TRUE(truncated->cuts.empty());
}

// The ramp restarts every 100 cells, so 200 cells with step 1 hold each of 0..99 twice.
std::vector<double> spread_column(std::size_t n, double offset, double step) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = offset + step * static_cast<double>(i % 100);
  return v;
}

TEST(GateChain, MarkerSignaturesAndConflicts) {
  const std::size_t n = 200;
  // CD3 of the positive cells (the first 20) is high and tight; CD14 does not differ; CD56 is
  // constant over most cells (no spread) and never a signature.
  std::vector<double> cd3 = spread_column(n, 0, 1);
  std::vector<double> cd14 = spread_column(n, 0, 1);
  std::vector<double> cd56(n, 5.0);
  std::vector<std::uint8_t> positive(n, 0);
  for (std::size_t i = 0; i < 20; ++i) {
    positive[i] = 1;
    cd3[i] = 95 + static_cast<double>(i) * 0.1;
    // These positives have a median of 47.5, close to the 54.5 of the other cells, so CD14 must
    // give no signature.
    cd14[i] = static_cast<double>(i * 5);
  }
  // One vector per marker, in the order of names, unlike the row-by-row layout of Columns.
  const std::vector<std::vector<double>> columns = {cd3, cd14, cd56};
  const std::vector<std::string> names = {"CD3", "CD14", "CD56"};
  const auto signatures = gate_chain::marker_signatures(columns, names, positive);
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0].marker, "CD3");
  EXPECT_EQ(signatures[0].direction, "high");

  const std::vector<PanelIdentity> panel = {{"CD3", 0}, {"CD14", 1}, {"CD56", 2}};
  // Conflicts depend on the gate as well as the signature: CD3 high contradicts bcell but not
  // lymphocytes.
  const auto conflicts = gate_chain::exclusion_conflicts("bcell", signatures, panel);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].text, "bcell cells are not CD3 high");
  EXPECT_TRUE(gate_chain::exclusion_conflicts("lymphocytes", signatures, panel).empty());

  // Clearing the last of the 20 flags leaves 19 positives, too few for a signature even though CD3
  // is still shifted.
  std::vector<std::uint8_t> nineteen = positive;
  nineteen[19] = 0;
  EXPECT_TRUE(gate_chain::marker_signatures(columns, names, nineteen).empty());

  for (std::size_t i = 0; i < 20; ++i) cd3[i] = 0.1 * static_cast<double>(i);  // now low on CD3
  // The earlier columns hold copies of the vectors, so the changed cd3 needs a new set.
  const std::vector<std::vector<double>> low_columns = {cd3, cd14, cd56};
  const auto low = gate_chain::marker_signatures(low_columns, names, positive);
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0].direction, "low");
  // The exclusion has a direction: B cells that are low on CD3 contradict nothing.
  EXPECT_TRUE(gate_chain::exclusion_conflicts("bcell", low, panel).empty());
}

gate_chain::NameSet gate_names_of(const ModelBundle& b) {
  gate_chain::NameSet names;
  for (const auto& [name, gate] : b.manifest.gates) names.insert(name);
  return names;
}

TEST(GateChain, TablesFitTheBuiltInBundleAndVocabulary) {
  const auto& b = bundle::get();
  const auto& vocabulary = marker_vocab::vocabulary();
  ASSERT_TRUE(b && vocabulary);
  const auto identities = preprocess::vocabulary_identities(*vocabulary);
  EXPECT_TRUE(gate_chain::table_problems(gate_names_of(*b), identities).empty());

  // The same tables are checked against a bundle with five gates only, so chains for other gates
  // must be reported.
  const auto problems = gate_chain::table_problems(gate_names_of(testing::make_tiny_bundle().load()), identities);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(
      problems[0],
      "CHAINS is keyed on `intact`, which is not one of the bundle's gate names (cd3, cd4, cd8, live, lymphocytes)");
  EXPECT_EQ(gate_chain::table_problems_text({problems.begin(), 1}),
            "the gating chain tables name things that do not exist in the namespaces they are resolved against:\n  - " +
                problems[0]);
}

TEST(GateChain, TableProblemsNameEachBrokenEntry) {
  using K = gate_chain::StepKind;
  const std::unordered_set<std::string> identities = {"CD3", "CD4", "FSC-A", "SSC-A", "FSC-H"};
  // Names are listed in text order in the message, which puts cd10 before cd3.
  const gate_chain::NameSet gates = {"cd3", "cd4", "cd10", "cd1"};
  const std::vector<gate_chain::GateChain> chains = {
      // An unknown gate is reported, and its steps are still examined.
      {"nope", {{"CD99", K::High, true}}},
      // The same marker twice with one kind is a clash; with another kind it is not. Scatter steps and
      // marker kinds named like scatter steps take no part in the key test.
      {"cd3",
       {{"SCATTER", K::Scatter, true},
        {"SCATTER", K::Scatter, true},
        {"SINGLETS", K::High, true},
        {"CD3", K::High, true},
        {"CD3", K::Low, true},
        {"CD3", K::High, false}}},
      {"cd4", {{"DEBRIS", K::Scatter, true}, {"CD4", K::Live, true}}},
  };
  // SCATTER and SINGLETS share their first pair, the preferred one, and a different second pair
  // does not prevent the report. EMPTY has no pair to compare and must give no message.
  const std::vector<gate_chain::ScatterStep> scatter = {
      {"SCATTER", {{"FSC-A", "SSC-A"}}},
      {"SINGLETS", {{"FSC-A", "SSC-A"}, {"FSC-H", "FSC-W"}}},
      {"EMPTY", {}},
  };
  // Chain messages come first in table order, then unknown scatter channels, then shared preferred
  // pairs. The two CD3:High steps clash although their last fields differ, since only marker and
  // kind form the key.
  EXPECT_EQ(
      gate_chain::table_problems(chains, scatter, gates, identities),
      (std::vector<std::string>{
          "CHAINS is keyed on `nope`, which is not one of the bundle's gate names (cd1, cd10, cd3, cd4)",
          "`nope` cuts on `CD99`, which is not a canonical marker identity, so the step would be skipped on "
          "every panel",
          "`cd3` has two steps keyed `CD3:High`; one would silently replace the other",
          "`cd4` has a scatter step `DEBRIS` that is not in SCATTER_STEPS, so it would be looked up as a marker "
          "identity and could never resolve on any panel",
          "scatter step `SINGLETS` names channel `FSC-W`, which is not a canonical identity",
          "scatter steps `SCATTER` and `SINGLETS` both prefer (\"FSC-A\", \"SSC-A\"); they would render as one row",
      }));
  // An empty identity set holds nothing: every marker step and scatter channel is reported.
  EXPECT_EQ(gate_chain::table_problems(std::span(chains).subspan(2), std::span(scatter).first(1), gates, {}),
            (std::vector<std::string>{
                "`cd4` has a scatter step `DEBRIS` that is not in SCATTER_STEPS, so it would be looked up as a marker "
                "identity and could never resolve on any panel",
                "`cd4` cuts on `CD4`, which is not a canonical marker identity, so the step would be skipped on every "
                "panel",
                "scatter step `SCATTER` names channel `FSC-A`, which is not a canonical identity",
                "scatter step `SCATTER` names channel `SSC-A`, which is not a canonical identity",
            }));
}

}  // namespace
}  // namespace morvantix::model
