// The gating plan's readers of a chat message (the gating request and whether the turn may run a
// plan) and its small pure operations: existing gates, the model's gates, the proposal answers and
// the checks of measured cuts.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "core/model/bundle.hpp"

namespace morvantix::ai {
namespace {

using gating_plan::PlanRequest;
using gating_plan::PlanScatter;
using gating_plan::PlanSubset;
using gating_plan::PlanSubsetKind;
using json::Json;

// Spells out just the parts of an expected request that matter in a case; the rest stay empty or
// false. The populations are views, so they must refer to text that outlives the request, as the
// string literals in the cases do.
PlanRequest request(std::vector<std::string_view> populations, std::vector<std::string> markers = {},
                    std::vector<PlanSubset> subsets = {}, bool singlets = false, bool live = false,
                    std::optional<PlanScatter> scatter = std::nullopt) {
  return {std::move(populations), std::move(markers), std::move(subsets), singlets, live, scatter};
}

// For messages that ask for quality-control steps and name no lineage, marker or subset.
PlanRequest qc(bool singlets, bool live, std::optional<PlanScatter> scatter = std::nullopt) {
  return request({}, {}, {}, singlets, live, scatter);
}

std::pair<std::string, std::string> pair(std::string x, std::string y) { return {std::move(x), std::move(y)}; }

// The whole request is compared, so a case also fails when the reader adds something that was not
// asked for. "T lymphocytes", for example, must give CD3 without a lymphocyte scatter gate, while
// "lymphocytes" alone gives just that scatter gate.
TEST(PlanRequestReading, ReadsPopulationsStepsAndSubsetsInSeveralLanguages) {
  struct Case {
    std::string message;
    // An empty value means that the message starts no plan, which is not the same as a plan with
    // nothing in it.
    std::optional<PlanRequest> expected;
  };
  // Messages that delete, rename, undo or explain give no plan even if they name a population. A
  // negation can drop one step and leave the rest: "w/o singlets, live cells only" keeps the live
  // step. Markers without a lineage, as in "CD25+ CD127lo", are not enough, but next to one they
  // are kept with their sign. CD3+ with CD56+ reads as NK-T, and CD56+ alone or with CD3- as NK.
  const std::vector<Case> cases = {
      // requests that start no plan
      {"", std::nullopt},
      {"delete the CD4 gate", std::nullopt},
      {"Undo that", std::nullopt},
      {"renomme la porte", std::nullopt},
      {"supprimer la porte CD4", std::nullopt},
      {"usuń bramkę", std::nullopt},
      {"Lösche die T-Zellen", std::nullopt},
      {"ta bort grinden för T cells", std::nullopt},
      {"名前を変更して", std::nullopt},
      {"T細胞を削除して", std::nullopt},
      {"explain the T cell gate", std::nullopt},
      {"remove debris", std::nullopt},
      {"no singlets please", std::nullopt},
      {"without NK cells", std::nullopt},
      {"CD25+ CD127lo", std::nullopt},
      {"gate dendritic cells and plasma cells", std::nullopt},
      {"viables", std::nullopt},
      // quality-control steps
      {"Gate singlets and live cells", qc(true, true)},
      {"Exclude dead cells", qc(false, true)},
      {"dead cell exclusion first", qc(false, true)},
      {"viable cells", qc(false, true)},
      {"w/o singlets, live cells only", qc(false, true)},
      {"not the singlets, live cells", qc(false, true)},
      {"don't gate singlets", qc(true, false)},
      {"singletons", qc(true, false)},
      {"remove the doublets", std::nullopt},
      {"gate out the doublets", qc(true, false)},
      {"Einzelzellen und lebende Zellen", qc(true, true)},
      {"lymphocytes", qc(false, false, PlanScatter::Lymphocytes)},
      {"gate out debris", qc(false, false, PlanScatter::Cells)},
      {"シングレットと生細胞", qc(true, true)},
      {"リンパ球をゲートして", qc(false, false, PlanScatter::Lymphocytes)},
      // lineages
      {"T lymphocytes", request({"CD3"})},
      {"lymphocytes B", request({"B-cell"})},
      {"T cells", request({"CD3"})},
      {"células T y células B", request({"CD3", "B-cell"})},
      {"t-zellen", request({"CD3"})},
      {"CD4+ T cells", request({"CD4-T"})},
      {"CD4- CD8- T cells", request({"CD3"}, {"CD4-", "CD8-"})},
      {"NKT cells", request({"NK-T"})},
      {"NK T cells", request({"NK-T"})},
      {"NK cells", request({"NK"})},
      {"natural killer cells", request({"NK"})},
      {"CD3+CD56+ cells", request({"NK-T"})},
      {"CD56+ cells", request({"NK"})},
      {"CD3- CD56+", request({"NK"})},
      {"CD19+ B cells and monocytes", request({"B-cell", "Monocyte"})},
      {"Monozyten", request({"Monocyte"})},
      {"CD4陽性T細胞", request({"CD4-T"})},
      {"NKT細胞", request({"NK-T"})},
      {"B细胞和单核细胞", request({"B-cell", "Monocyte"})},
      {"NK세포", request({"NK"})},
      {"gate live singlet lymphocytes, then CD25+ T cells",
       request({"CD3"}, {"CD25+"}, {}, true, true, PlanScatter::Lymphocytes)},
      // subsets
      {"CD4/CD8 quadrants", request({}, {}, {{pair("CD4", "CD8"), std::nullopt, PlanSubsetKind::Split}})},
      {"CD4 x CD8 quadrants", request({}, {}, {{pair("CD4", "CD8"), std::nullopt, PlanSubsetKind::Split}})},
      {"CD4 versus CD8 象限", request({}, {}, {{pair("CD4", "CD8"), std::nullopt, PlanSubsetKind::Split}})},
      {"CD4 to CD8 quadrants", request({"CD4-T", "CD8-T"})},
      {"CD4/CD8 of the T cells", request({"CD4-T", "CD8-T"})},
      {"memory T cells", request({"CD3"}, {}, {{std::nullopt, "CD3", PlanSubsetKind::Memory}})},
      {"naïve T cells", request({"CD3"}, {}, {{std::nullopt, "CD3", PlanSubsetKind::Memory}})},
      {"memory-like CD8 T cells", request({"CD8-T"}, {}, {{std::nullopt, "CD8-T", PlanSubsetKind::Memory}})},
      {"naïves", std::nullopt},
      {"Tregs", request({"CD4-T"}, {}, {{std::nullopt, "CD4-T", PlanSubsetKind::Tregs}})},
      {"CD8+ Tregs", request({"CD8-T"}, {}, {{std::nullopt, "CD8-T", PlanSubsetKind::Tregs}})},
      {"Tregs CD25+ CD127lo", request({"CD4-T"}, {}, {{std::nullopt, "CD4-T", PlanSubsetKind::Tregs}})},
      {"制御性T細胞", request({"CD3", "CD4-T"}, {}, {{std::nullopt, "CD4-T", PlanSubsetKind::Tregs}})},
      {"CD45RA vs CCR7 on memory T cells",
       request({"CD3"}, {}, {{pair("CD45RA", "CCR7"), "CD3", PlanSubsetKind::Memory}})},
      {"naive and memory CD4 and CD8 T cells",
       request({"CD4-T", "CD8-T"}, {},
               {{std::nullopt, "CD4-T", PlanSubsetKind::Memory}, {std::nullopt, "CD8-T", PlanSubsetKind::Memory}})},
      {"split CD4 T cells on CD27hi/CD45RO− quadrants",
       request({"CD4-T"}, {}, {{pair("CD27", "CD45RO"), "CD4-T", PlanSubsetKind::Split}})},
  };
  // Two markers joined by "/", "x" or "versus" make a split when quadrants are asked for. Joined
  // by "to", or without the quadrant word, they are read as two lineages. A memory or Treg subset
  // hangs on the lineage named with it, so "CD8+ Tregs" uses CD8-T, while "Tregs" alone brings in
  // CD4-T. Marker signs that describe the Tregs are not listed a second time as markers.
  for (const auto& c : cases) EXPECT_EQ(gating_plan::parse_plan_request(c.message), c.expected) << c.message;
}

TEST(PlanRequestReading, NameClaimSetsAreOrderedByMarkerThenLevel) {
  using gate_validation::ExpressionLevel;
  // The name holds five claims and the set four: the second CD25+ adds nothing, while CD4+ and
  // CD4- both stay because their levels differ. The ending "lo" is read as dim.
  const gate_validation::ClaimSet expected{{"CD127", ExpressionLevel::Dim},
                                           {"CD25", ExpressionLevel::Positive},
                                           {"CD4", ExpressionLevel::Positive},
                                           {"CD4", ExpressionLevel::Negative}};
  EXPECT_EQ(name_claim_set("CD4+ CD25+ CD127lo CD4- CD25+"), expected);
}

TEST(PlanRequestReading, TheGatingModelReadsRequestedNamesAsOnePopulation) {
  // The gating model calls a reader that is set for the whole process, so the test installs it
  // first and takes it out again at the end. Tests that run later then do not depend on this one.
  gating_plan::install_population_reader();
  const auto& bundle = model::bundle::get();
  // The bundle is dereferenced below, so the test has to stop here when it could not be loaded.
  ASSERT_TRUE(bundle);
  // One population and no further marker: its canonical name; anything else stays as typed.
  const std::vector<std::string> requested = {"NK cells", "CD4+ T cells", "CD25+ T cells", "Monocytes and NK cells"};
  // The answer has one entry for each request, in the same order. A name that is not resolved
  // keeps its place instead of being dropped.
  EXPECT_EQ(app::gating_model::match_requested_populations(*bundle, requested),
            (std::vector<std::string>{"NK", "CD4-T", "CD25+ T cells", "Monocytes and NK cells"}));
  app::gating_model::set_population_reader(nullptr);
}

// Two things decide: what kind of turn it is, and how that was found out. The message's own words
// matter just for an action turn whose kind did not come from the model or its cached answer.
TEST(PlanTurn, OnlyActionTurnsAndFallbackMessagesThatAskForGates) {
  struct Case {
    Intent mode;
    // Model and Cached stand for a real classification, so even "what is CD4?" may run a plan.
    // With Fallback, TimedOut and Skipped the wording has to show that gates are wanted.
    IntentSource source;
    std::string message;
    bool plan;
  };
  // Polite forms such as "Can you gate CD3?" and "How about gating CD8" count as requests, while
  // "Tell me how to gate CD3" and "what about CD8?" do not. Leading blanks and an opening "¡" are
  // passed over. The action word is found as the tenth word but not as the eleventh, which the two
  // counting sentences pin down.
  const Case cases[] = {
      {Intent::Question, IntentSource::Model, "gate the lymphocytes", false},
      {Intent::DataQuestion, IntentSource::Hint, "gate the lymphocytes", false},
      {Intent::Action, IntentSource::Model, "what is CD4?", true},
      {Intent::Action, IntentSource::Cached, "what is CD4?", true},
      {Intent::Action, IntentSource::Fallback, "gate the lymphocytes", true},
      {Intent::Action, IntentSource::Fallback, "What is the CD4 percentage?", false},
      {Intent::Action, IntentSource::Fallback, "Can you gate CD3?", true},
      {Intent::Action, IntentSource::Fallback, "Tell me how to gate CD3", false},
      {Intent::Action, IntentSource::TimedOut, "How about gating CD8", true},
      {Intent::Action, IntentSource::Fallback, "what about CD8?", false},
      {Intent::Action, IntentSource::Fallback, "¿Cómo separo los linfocitos?", false},
      {Intent::Action, IntentSource::Fallback, "  ¡Dibuja los linfocitos!", true},
      {Intent::Action, IntentSource::Fallback, "set up a plan", true},
      {Intent::Action, IntentSource::Skipped, "ゲートを作成できますか？", true},
      {Intent::Action, IntentSource::Skipped, "なぜ", false},
      {Intent::Action, IntentSource::Skipped, "T细胞怎么圈门", false},
      {Intent::Action, IntentSource::Skipped, "one two three four five six seven eight nine ten gate", false},
      {Intent::Action, IntentSource::Skipped, "one two three four five six seven eight nine gate", true},
      {Intent::Action, IntentSource::Skipped, "Erstelle die T-Zellen", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gating_plan::is_plan_turn(c.mode, c.source, c.message), c.plan) << c.message;
  }
}

// ---- existing gates ----

std::vector<gate_validation::PanelChannel> scatter_channels() {
  // The tests refer to these channels by index. Axes 0 and 2 make a scatter gate, 0 and 1 a
  // singlet gate, 4 alone a viability gate and 3 alone a marker gate, so changing the order here
  // would change the kind of the gates below.
  return {{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "Live/Dead"}};
}

// The parent is given by id and not by name, which lets a test repeat a name without changing the
// tree.
GateContextEntry gate(std::string id, std::string name, std::optional<std::string> parent,
                      std::vector<std::uint64_t> axes, std::optional<std::uint64_t> count = std::nullopt) {
  GateContextEntry g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.parent_id = std::move(parent);
  g.axis_indices = std::move(axes);
  g.event_count = count;
  return g;
}

TEST(PlanSupport, DeepestGateOfAKindByDepthThenCountThenOrder) {
  const auto channels = scatter_channels();
  using proposers::QcKind;
  // Both singlet gates lie at the same depth under "Cells 2", so their event counts decide, and
  // the larger one wins: 5000 against 4000.
  const std::vector<GateContextEntry> deeper_first = {
      gate("1", "Cells", std::nullopt, {0, 2}), gate("2", "Cells 2", "1", {0, 2}),
      gate("3", "Singlets A", "2", {0, 1}, 5000), gate("4", "Singlets B", "2", {0, 1}, 4000)};
  EXPECT_EQ(gating_plan::deepest_gate_of_kind(deeper_first, channels, QcKind::Singlet), "Singlets A");
  EXPECT_EQ(gating_plan::deepest_gate_of_kind(deeper_first, channels, QcKind::Scatter), "Cells 2");
  // Across the quality-control kinds depth still decides: the singlet gate lies one level below
  // "Cells 2".
  EXPECT_EQ(gating_plan::deepest_qc_gate(deeper_first, channels), "Singlets A");
  auto equal = deeper_first;
  // With depth and count both equal, the gate that comes later in the list is taken.
  equal[2].event_count = 4000;
  EXPECT_EQ(gating_plan::deepest_gate_of_kind(equal, channels, QcKind::Singlet), "Singlets B");
  auto named_twice = deeper_first;
  named_twice[3].name = "Singlets A";
  named_twice.push_back(gate("5", "Singlets A", std::nullopt, {3}));  // a marker gate bearing the name
  // The answer is a name, and a name borne by several gates would not say which one is meant, so
  // there is no answer at all.
  EXPECT_EQ(gating_plan::deepest_gate_of_kind(named_twice, channels, QcKind::Singlet), std::nullopt);
  EXPECT_EQ(gating_plan::deepest_gate_of_kind(deeper_first, channels, QcKind::Viability), std::nullopt);
  // Without a kind to look for nothing matches, although this gate is a scatter gate.
  EXPECT_FALSE(gating_plan::gate_has_axis_kind(channels, std::nullopt, deeper_first[0]));
  // The channel behind the axis decides: the Live/Dead dye makes a quality-control gate, while the
  // CD3 marker does not.
  EXPECT_TRUE(gating_plan::is_qc_gate_entry(channels, gate("6", "Live", std::nullopt, {4})));
  EXPECT_FALSE(gating_plan::is_qc_gate_entry(channels, gate("7", "CD3+", std::nullopt, {3})));
}

TEST(PlanSupport, PopulationListsAndTheModelsGates) {
  const std::vector<std::string> names = {"CD4-T", "Monocyte", "NK", "B-cell"};
  const std::vector<std::string> cd4 = {"CD4"};
  // A lineage is dropped when the marker it is read from is in the list: CD4 removes CD4-T, and
  // Monocyte stays.
  EXPECT_EQ(gating_plan::filter_plan_steps(std::vector<std::string>{"CD4-T", "Monocyte"}, true, cd4),
            (std::vector<std::string>{"Monocyte"}));
  // With the flag off nothing is left, even though no marker rules anything out.
  EXPECT_TRUE(gating_plan::filter_plan_steps(names, false, {}).empty());
  // The markers need not look like the names they remove: CD56 takes out NK and CD20 takes out
  // B-cell.
  EXPECT_EQ(gating_plan::filter_plan_steps(names, true, std::vector<std::string>{"CD56", "CD20"}),
            (std::vector<std::string>{"CD4-T", "Monocyte"}));

  using app::gating_model::SuggestedGate;
  const auto suggested = [](std::string population, std::string label, double contamination, bool usable) {
    SuggestedGate g;
    g.population = std::move(population);
    g.label = std::move(label);
    g.contamination_fraction = contamination;
    g.usable = usable;
    return g;
  };
  // CD3 is proposed twice, with the unusable gate first, so a search that stopped at the first CD3
  // entry would find no label.
  const std::vector<SuggestedGate> gates = {
      suggested("CD3", "CD3 first", 0.1, false), suggested("CD3", "CD3 T", 0.1, true),
      suggested("NK", "NK cells", 0.1, true), suggested("Live", "Live", 0.15, true)};
  // The result is limited to the names that were passed in. CD3 and Live have usable gates too,
  // but are not in that list.
  EXPECT_EQ(gating_plan::populations_with_usable_model_gate(names, gates), (std::vector<std::string>{"NK"}));
  EXPECT_EQ(gating_plan::usable_cd3_gate_label(gates), "CD3 T");
  // The limit for the live gate includes 0.15 itself; 0.1501 is already too much. Usability is a
  // separate condition, so a low share does not rescue an unusable gate.
  EXPECT_TRUE(gating_plan::model_has_clean_live_gate(gates));
  EXPECT_FALSE(gating_plan::model_has_clean_live_gate(std::vector{suggested("Live", "Live", 0.1501, true)}));
  EXPECT_FALSE(gating_plan::model_has_clean_live_gate(std::vector{suggested("Live", "Live", 0.1, false)}));
  // A share that is not a number has to be refused. Comparisons with NaN are false, so a test
  // written as "greater than the limit" would let it through.
  EXPECT_FALSE(gating_plan::model_has_clean_live_gate(std::vector{suggested("Live", "Live", std::nan(""), true)}));
  // A usable lineage gate is placed whatever its share of cells the model did not call: only the
  // live gate is held to a share.
  const std::vector<SuggestedGate> contaminated = {suggested("NK", "NK cells", 0.2501, true),
                                                   suggested("CD3", "CD3 T", 0.45, true),
                                                   suggested("B-cell", "B cell", std::nan(""), true)};
  // Even the NaN share of the B-cell gate does not matter here, because for lineages the usable
  // flag is all that is asked.
  EXPECT_EQ(gating_plan::populations_with_usable_model_gate(names, contaminated),
            (std::vector<std::string>{"NK", "B-cell"}));
  EXPECT_EQ(gating_plan::usable_cd3_gate_label(contaminated), "CD3 T");
  // The live gate's own share is the whole test of it: the gate it lies in is not asked.
  auto live = suggested("Live", "Live lymphocytes", 0.05, true);
  live.parent_population = "LYMPHOCYTES";
  EXPECT_TRUE(gating_plan::model_has_clean_live_gate(
      std::vector{suggested("LYMPHOCYTES", "LYMPHOCYTES", 0.4, true), std::move(live)}));

  std::vector<std::string> targets = {"NK", "CD3", "B-cell", "CD8-T", "CD4-T"};
  EXPECT_TRUE(gating_plan::has_t_cell_target(targets));
  // Gives the entries of the first list that the second one lacks, in the order of the first.
  // Swapping the arguments would give Monocyte instead.
  EXPECT_EQ(gating_plan::names_not_in_list(targets, names), (std::vector<std::string>{"CD3", "CD8-T"}));
  // Works on the list in place and removes CD3, CD4-T and CD8-T. What is left keeps its order.
  gating_plan::remove_t_cell_targets(targets);
  EXPECT_EQ(targets, (std::vector<std::string>{"NK", "B-cell"}));
  EXPECT_FALSE(gating_plan::has_t_cell_target(targets));
}

TEST(PlanSupport, MarkerChannelsAndNameClaims) {
  const std::vector<gate_validation::PanelChannel> channels = {
      {"FSC-A", ""}, {"FL1-A", "CD4"}, {"FL2-A", "CD8"}, {"FL3-A", "CD8 PerCP"}, {"FL4-A", "CD3"}};
  // The index is the position in the whole panel, scatter channels included, so CD4 is 1 and not
  // 0.
  EXPECT_EQ(gating_plan::marker_channel_index(channels, "CD4"), 1u);
  // "CD8 PerCP" counts as CD8 too, since the word after the marker does not make it another one.
  // With two candidates no channel is chosen.
  EXPECT_EQ(gating_plan::marker_channel_index(channels, "CD8"), std::nullopt);  // two channels carry it
  EXPECT_EQ(gating_plan::marker_channel_index(channels, "CD19"), std::nullopt);
  EXPECT_TRUE(gating_plan::panel_has_marker_channel(channels, "CD3"));
  EXPECT_TRUE(gating_plan::name_claims_positive("CD3+ CD4+ T cells", "CD4"));
  EXPECT_FALSE(gating_plan::name_claims_positive("CD3+ CD4- T cells", "CD4"));
  // The marker has to match as a whole: a claim about CD45RA says nothing about CD45, although the
  // text starts the same way.
  EXPECT_FALSE(gating_plan::name_claims_positive("CD45RA+", "CD45"));
  // The words are given in lower case. Scatter names pass with or without a hyphen and suffix, and
  // "cd" needs a number after it, which may be followed by letters.
  for (std::string_view w : {"cd4", "cd45ra", "fsc-a", "ssc", "sscw"})
    EXPECT_TRUE(gating_plan::is_channel_word(w)) << w;
  for (std::string_view w : {"cd", "cdx", "c", "sc"}) EXPECT_FALSE(gating_plan::is_channel_word(w)) << w;
}

// ---- proposal answers and checks ----

TEST(PlanSupport, FirstLinesAndLabelledProposals) {
  // A Windows line end has two characters, and both have to go; otherwise the carriage return
  // would stay at the end of the line.
  EXPECT_EQ(gating_plan::first_line("Threshold\r\nmore"), "Threshold");
  EXPECT_EQ(gating_plan::first_line("one line"), "one line");
  EXPECT_EQ(gating_plan::first_line(""), "");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The pairs are taken from the running text of an answer: the label, then the name between the
  // quotes. The ranges are passed over.
  EXPECT_EQ(gating_plan::labelled_proposals("Proposals: P1 = 'CD4+' range [1, 2]; P2 = 'CD4-' range [0, 1]."),
            (Pairs{{"P1", "CD4+"}, {"P2", "CD4-"}}));
  // A label is a whole word made of P and digits, so "XP1", "P" and "P1a" do not count, while an
  // opening bracket before "P7" does no harm. The same name under two labels gives two pairs,
  // because the label tells them apart.
  EXPECT_EQ(gating_plan::labelled_proposals("XP1 = 'a'; P = 'b'; P1a = 'c'; (P7 = 'CD3+'); P8 = 'CD3+'"),
            (Pairs{{"P7", "CD3+"}, {"P8", "CD3+"}}));
  // A name whose closing quote is missing is dropped, and the pairs found before it are kept.
  EXPECT_EQ(gating_plan::labelled_proposals("P1 = 'CD3+' and P2 = 'CD3- without end"), (Pairs{{"P1", "CD3+"}}));
}

// Wraps the provenance in a gate definition, where the checks look for it. The name is a filler
// that does not show up in the expected messages.
Json with_provenance(Json provenance) { return Json{{"name", "x"}, {"provenance", std::move(provenance)}}; }

TEST(PlanSupport, ChecksOfMeasuredCuts) {
  using gating_plan::check_cut_confidence;
  // A missing method leaves the brackets empty and does not stop the refusal.
  EXPECT_EQ(
      check_cut_confidence(with_provenance({{"confidence", "low"}})),
      "the cut has LOW confidence (), so no gate was proposed; review this marker on a plot or against a control");
  EXPECT_EQ(check_cut_confidence(with_provenance({{"confidence", "low"}, {"method", "mixture"}})),
            "the cut has LOW confidence (mixture), so no gate was proposed; review this marker on a plot or against a "
            "control");
  // The word is compared exactly, so "Low" is not a refusal.
  EXPECT_EQ(check_cut_confidence(with_provenance({{"confidence", "Low"}})), std::nullopt);
  EXPECT_EQ(check_cut_confidence(with_provenance({{"confidence", "moderate"}})), std::nullopt);
  // When the provenance is not an object there is no confidence to read, and the check passes
  // instead of throwing.
  EXPECT_EQ(check_cut_confidence(Json{{"provenance", "low"}}), std::nullopt);

  const std::vector<gate_validation::PanelChannel> channels = {{"FSC-A", ""}, {"FL1-A", "CD4"}, {"FL2-A", "CD8"}};
  // The overall confidence is high, yet the low axes decide. Parameters 9 and -1 lie outside the
  // three channels, so they cannot be given a marker name and are left out of the message, which
  // names CD4 and CD8.
  const Json low_axes = with_provenance(
      {{"confidence", "high"},
       {"axes",
        Json::array({Json{{"parameter", 1}, {"confidence", "low"}}, Json{{"parameter", 2}, {"confidence", "low"}},
                     Json{{"parameter", 9}, {"confidence", "low"}}, Json{{"parameter", -1}, {"confidence", "low"}}})}});
  EXPECT_EQ(
      gating_plan::check_axis_cuts(channels, "CD3+ T cells", "gates", low_axes),
      "the cut on CD4 and CD8 has LOW confidence inside 'CD3+ T cells' (no clear valley between its positive and "
      "negative cells there), so no gates were proposed; check CD4 and CD8 on a plot of 'CD3+ T cells' or against "
      "an FMO control");
  // The one axis is fine but the cut as a whole is low. The axis check then hands over to the
  // general one, so both give the same refusal, with "quadrants" as the method.
  const Json fine_axes = with_provenance({{"confidence", "low"},
                                          {"method", "quadrants"},
                                          {"axes", Json::array({Json{{"parameter", 1}, {"confidence", "high"}}})}});
  EXPECT_EQ(gating_plan::check_axis_cuts(channels, "CD3+ T cells", "gates", fine_axes),
            check_cut_confidence(fine_axes));

  struct ViabilityCase {
    Json provenance;
    std::optional<std::string> refusal;
  };
  // A null count leaves its key out, which is how a case stands for a missing figure. Null modes
  // are stored as null under their key.
  const auto viability = [](Json above, Json analyzed, double cut, Json modes, std::string method) {
    Json p{{"method", method}, {"cuts", Json::array({Json{{"value", cut}}})}, {"modes", std::move(modes)}};
    if (!above.is_null()) p["above"] = above;
    if (!analyzed.is_null()) p["analyzed"] = analyzed;
    return p;
  };
  // The share is passed as text because the message shows it as a rounded whole number.
  const auto refused = [](std::string_view share, std::string_view method) {
    return fmt::format(
        "the viability cut would keep {}% of the parent ({}), which is not a plausible live majority holding the "
        "dye-dim population; check the dye on a histogram",
        share, method);
  };
  // The kept share is one minus above / analyzed, so 400 of 1000 keeps 60% and exactly 50% still
  // passes. A mode must lie strictly below the cut: a mode at 10 with the cut at 10 is refused,
  // and so are missing modes. The "lower_tail" method is refused even with 90% kept. Without the
  // count above the cut the share reads 0. At 501 the share is 49.9%, refused although it prints
  // as 50, because the limit applies before rounding.
  const ViabilityCase cases[] = {
      {viability(400, 1000, 50, Json::array({10, 900}), "valley"), std::nullopt},
      {viability(500, 1000.0, 50, Json::array({10.0}), "valley"), std::nullopt},
      {viability(400, 1000, 10, Json::array({10}), "valley"), refused("60", "valley")},
      {viability(400, 1000, 50, nullptr, "valley"), refused("60", "valley")},
      {viability(100, 1000, 50, Json::array({10}), "lower_tail"), refused("90", "lower_tail")},
      {viability(nullptr, 1000, 50, Json::array({10}), "valley"), refused("0", "valley")},
      {viability(501, 1000, 50, Json::array({10}), "mixture"), refused("50", "mixture")},
  };
  for (const auto& c : cases) {
    // The provenance is printed on failure, since the cases have no names and several share the
    // same expected text.
    EXPECT_EQ(gating_plan::check_viability_cut(with_provenance(c.provenance)), c.refusal) << c.provenance.dump();
  }
}

}  // namespace
}  // namespace morvantix::ai
