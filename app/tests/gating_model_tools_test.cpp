// The gating-model tools with predictions made for the test: the report for the language model and
// the placement of the model's gates, with the counts inside a quality-control parent measured on a
// small file of known events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/gating_model/prediction_cache.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::ai {
namespace {

using app::gating_model::PopulationPrediction;
using app::gating_model::SuggestedGate;
using json::Json;

// Since the events lie on the diagonal, a square from lo to hi holds the events whose number falls
// between the two: -0.5 to 6.5 holds 0 to 6, seven events. Bounds at half values keep events off
// the edges, so those counts do not depend on how a polygon treats a point on its border.
SuggestedGate square(std::string population, std::string label, double lo, double hi,
                     std::optional<std::string> parent = std::nullopt, bool usable = true) {
  SuggestedGate g;
  g.population = std::move(population);
  g.label = std::move(label);
  g.parent_population = std::move(parent);
  g.x_param_index = 0;
  g.y_param_index = 1;
  g.x_name = "FSC-A";
  g.y_name = "SSC-A";
  g.vertices = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  // Both fractions are exact in binary and give ties when shown as whole percents. The expected
  // texts have 62.5 as 62% and 37.5 as 38%, that is, ties go to the even number. Another rounding
  // rule in the report would change nearly every text below.
  g.captured_fraction = 0.625;
  g.contamination_fraction = 0.375;
  g.usable = usable;
  return g;
}

PopulationPrediction population(std::string key, std::string label, std::uint64_t count) {
  PopulationPrediction p;
  p.population = std::move(key);
  p.label = std::move(label);
  p.event_count = count;
  // One event in the ten-event file is 10%, so 7 events give 70. A test with another total has to
  // set the percentage itself.
  p.percent_of_total = static_cast<double>(count) * 10;
  return p;
}

// Ten events on the diagonal, (i, i) for i = 0 .. 9.
class GatingModelTools : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> events;
    for (int i = 0; i < 10; ++i) {
      // Values are stored event by event, one per channel, so the two pushes make one event with
      // equal FSC-A and SSC-A.
      events.push_back(i);
      events.push_back(i);
    }
    path_ = app::testing::write_fcs(dir_, "diagonal.fcs", {"FSC-A", "SSC-A"}, events);
    context_.active_file_path = path_;
  }

  // A prediction of a parent, its child, an unusable gate and a gate whose model parent is that one.
  static app::gating_model::ModelPrediction family() {
    app::gating_model::ModelPrediction p;
    p.sample_id = "diagonal";
    p.n_cells = 10;
    p.verdict = "answer";
    p.headline = "Confident.";
    // On the diagonal these squares hold events 0 to 6, 2 to 4, 0 to 9 and 8 to 9. "UC" is marked
    // unusable, which leaves "OD" with a model parent that is not drawn.
    p.suggested_gates = {square("PA", "Parent A", -0.5, 6.5), square("CB", "Child B", 1.5, 4.5, "PA"),
                         square("UC", "Unusable C", -0.5, 9.5, std::nullopt, false),
                         square("OD", "Orphan D", 7.5, 9.5, "UC")};
    // A share unlike the 0.375 of the other gates, so the refusal text shows that the figure is
    // taken from the gate it names (60% against 38%).
    p.suggested_gates[2].contamination_fraction = 0.6;
    // For the three usable gates the counts equal what their squares hold in the whole file (7, 3
    // and 2). Differences in the counts measured under a parent therefore come from that parent.
    p.populations = {population("PA", "Parent A", 7), population("CB", "Child B", 3), population("UC", "Unusable C", 1),
                     population("OD", "Orphan D", 2)};
    return p;
  }

  // Files the prediction as the latest one for the test file, together with the file's present
  // stamp, so the tool can work from it without running the model. The file must exist by then,
  // which SetUp sees to. A second call replaces the prediction, and several tests below rely on
  // that.
  void remember(const app::gating_model::ModelPrediction& prediction) {
    app::prediction_cache::stores().set_latest(path_, app::prediction_cache::stamp_of(path_), prediction);
  }

  // Leaving out the parent means there is no quality-control gate to draw under. The call id is
  // fixed so that a test can check that the result carries it back.
  ToolResult apply(Json arguments, const std::optional<QcParent>& parent = std::nullopt) {
    return run_gating_model_tool(parent, ToolCall{"call-7", "apply_model_gates", std::move(arguments)}, context_);
  }

  static std::vector<Json> definitions(const ToolResult& result) {
    std::vector<Json> out;
    // std::get throws if an action holds anything but a gate creation, so a test also fails when
    // the tool returns some other kind of action.
    for (const auto& action : result.actions) out.push_back(to_json(std::get<CreateGateAction>(action).definition));
    return out;
  }

  morvantix::testing::TempDir dir_;
  std::string path_;
  WorkspaceContext context_;
};

// Ends the report of a successful placement. It starts with a line break because it follows the
// last gate line, or the "Not drawn" line, directly.
constexpr std::string_view kClosing =
    "\nDo not call apply_model_gates again for these, and do not re-create them with create_gate.";

// An empty argument object asks for everything the model proposed. Unusable gates are then named
// in the text but give no action, so four proposals lead to three actions.
TEST_F(GatingModelTools, PlacesEveryUsableGateNestedInTheModelsOwnHierarchy) {
  remember(family());
  const auto result = apply(Json::object());
  ASSERT_FALSE(result.is_error) << result.content;
  EXPECT_EQ(result.tool_call_id, "call-7");
  // Without a quality-control parent the lines carry the model's own figures alone, with no "Drawn
  // under" counts. Orphan D is still described as lying under UC, because the text tells the
  // model's hierarchy even where that parent is not drawn.
  EXPECT_EQ(
      result.content,
      "Placed 3 gate(s) from GX-4's own boundaries (verdict: answer), PENDING the analyst's approval:\n"
      "  Parent A (FSC-A x SSC-A): captures 62% of the cells GX-4 selected, 38% contamination. GX-4 called 7 cells "
      "(70.0% of all events).\n"
      "  Child B (FSC-A x SSC-A), under Parent A: captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 3 cells (30.0% of all events).\n"
      "  Orphan D (FSC-A x SSC-A), under UC: captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 2 cells (20.0% of all events).\n"
      "Not drawn: Unusable C. A 2D boundary there would be more wrong than right. Report the population, do not "
      "draw a substitute." +
          std::string(kClosing));
  const auto defs = definitions(result);
  ASSERT_EQ(defs.size(), 3u);
  // One definition is compared whole, which also proves that a top-level gate has no parent field.
  // The others are checked for their parent alone.
  EXPECT_EQ(defs[0], Json::parse(R"({"name": "Parent A", "gate_type": "polygon", "x_parameter_index": 0,
      "y_parameter_index": 1, "source": "gx-4",
      "coordinates": {"vertices": [[-0.5, -0.5], [6.5, -0.5], [6.5, 6.5], [-0.5, 6.5]]}})"));
  // A nested gate refers to its parent by the label the parent is drawn with, "Parent A", and not
  // by the population key "PA".
  EXPECT_EQ(defs[1].at("parent_gate_name"), "Parent A");
  // "UC" is not drawn, so naming it as parent would point to a gate that does not exist. The field
  // is left out instead.
  EXPECT_FALSE(defs[2].contains("parent_gate_name"));
}

TEST_F(GatingModelTools, CountsEachGateInsideTheQualityControlParent) {
  remember(family());
  // The parent holds events 1 .. 9; "CB" brings its model parent "PA" along.
  const QcParent singlets{"Singlets", gating::GateSpec(gating::GateSpec::Range{0, 0.5, 9.5}), {}};
  // The number 7 in the list is not a name. It neither fails the call nor adds a gate: the two
  // gates are "CB" and the parent it needs, and the parent is listed first.
  const auto result = apply(Json{{"populations", Json::array({"CB", 7})}}, singlets);
  ASSERT_FALSE(result.is_error) << result.content;
  // Parent A holds events 0 to 6, but event 0 is outside Singlets, so 6 remain: 6 of 9 is 66.7%
  // and 6 of 10 is 60.0%. Child B keeps 2 to 4: 3 of 6 is 50.0%, 3 of 9 is 33.3% and 3 of 10 is
  // 30.0%. The model's own counts stay as it gave them.
  EXPECT_EQ(
      result.content,
      "Placed 2 gate(s) from GX-4's own boundaries (verdict: answer), PENDING the analyst's approval:\n"
      "  Parent A (FSC-A x SSC-A), under 'Singlets': captures 62% of the cells GX-4 selected, 38% contamination. "
      "GX-4 called 7 cells (70.0% of all events). Drawn under 'Singlets', these gates select 6 (66.7% of "
      "'Singlets', 60.0% of all events).\n"
      "  Child B (FSC-A x SSC-A), under Parent A: captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 3 cells (30.0% of all events). Drawn under 'Singlets', these gates select 3 (50.0% of its parent "
      "'Parent A', 33.3% of 'Singlets', 30.0% of all events)." +
          std::string(kClosing));
  const auto defs = definitions(result);
  ASSERT_EQ(defs.size(), 2u);
  // Only the top of the model's tree is attached to the quality-control gate. The child stays
  // under its model parent and so lies within Singlets through it.
  EXPECT_EQ(defs[0].at("parent_gate_name"), "Singlets");
  EXPECT_EQ(defs[1].at("parent_gate_name"), "Parent A");
}

TEST_F(GatingModelTools, AChildWhoseModelParentIsNotDrawnGoesUnderTheQualityControlParent) {
  remember(family());
  // This parent has a name but no geometry. Gates can still be put under it by name, but nothing
  // can be counted inside it, so the report must have no "Drawn under" part.
  const QcParent singlets{"Singlets", std::nullopt, {}};
  // Asking for "UC" by name does not make it drawable. It goes to the "Not drawn" line and the
  // call still succeeds, because "OD" can be placed.
  const auto result = apply(Json{{"populations", Json::array({"OD", "UC"})}}, singlets);
  ASSERT_FALSE(result.is_error) << result.content;
  EXPECT_NE(result.content.find("  Orphan D (FSC-A x SSC-A), under UC: "), std::string::npos) << result.content;
  EXPECT_EQ(result.content.find("Drawn under"), std::string::npos);
  EXPECT_NE(result.content.find("\nNot drawn: Unusable C."), std::string::npos);
  const auto defs = definitions(result);
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].at("parent_gate_name"), "Singlets");
}

// A chain of quality-control gates: 'Cells' holds events 1 .. 9, 'Lymphocytes' within it 1 .. 4,
// 'Singlets' within that 2 .. 4.
QcParent singlets_in_lymphocytes() {
  using gating::GateSpec;
  const GateSpec cells(GateSpec::Range{0, 0.5, 9.5});
  // Each gate in the chain is combined with the one around it, so a spec describes its full
  // population by itself and can be counted on the whole file.
  const GateSpec lymphocytes(
      GateSpec::Boolean{gating::BooleanOp::And, {cells, GateSpec(GateSpec::Range{0, 0.5, 4.5})}});
  // This range is on the second channel, where the events have the same values. From 1.5 up,
  // within events 1 to 4, it leaves 2 to 4.
  const GateSpec singlets(
      GateSpec::Boolean{gating::BooleanOp::And, {lymphocytes, GateSpec(GateSpec::Range{1, 1.5, 9.5})}});
  // The enclosing gates run from the nearest outwards. The placement test below depends on this
  // order to tell which gate lies in which.
  return QcParent{"Singlets", singlets, {{"Lymphocytes", lymphocytes}, {"Cells", cells}}};
}

TEST_F(GatingModelTools, EachTopLevelGateGoesUnderTheDeepestParentThatHoldsItsPopulation) {
  auto p = family();
  // T cells (events 2 .. 4) fit in every parent. Monocytes (6 .. 9) within Intact (1 .. 7) lie
  // outside 'Lymphocytes', so Intact goes under 'Cells' with them although most of its own events
  // are lymphocytes. Debris (event 0) lies outside 'Cells' too.
  p.suggested_gates = {square("IN", "Intact", 0.5, 7.5), square("MO", "Monocytes", 5.5, 9.5, "IN"),
                       square("T", "T cells", 1.5, 4.5), square("DE", "Debris", -0.5, 0.5)};
  // With no population entries the model's count is reported as 0 cells (0.0%) rather than as an
  // error. The counts measured in the file do not need those entries.
  p.populations.clear();
  remember(p);
  const auto result = apply(Json::object(), singlets_in_lymphocytes());
  ASSERT_FALSE(result.is_error) << result.content;
  // Intact holds 1 to 7 in Cells: 7 of 9 is 77.8%. Monocytes inside Intact are 6 and 7: 2 of 7 is
  // 28.6% and 2 of 9 is 22.2%. The reason for a move names the outermost gate that loses the
  // population: Lymphocytes for Monocytes, which stops the climb at Cells, and Cells for Debris,
  // which leaves the top level.
  EXPECT_EQ(
      result.content,
      "Placed 4 gate(s) from GX-4's own boundaries (verdict: answer), PENDING the analyst's approval:\n"
      "  Intact (FSC-A x SSC-A), under 'Cells': captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 0 cells (0.0% of all events). Placed under 'Cells' rather than under 'Singlets': 'Lymphocytes' holds "
      "only 0 of the 2 events of Monocytes in 'Cells', so it leaves that population out. Drawn under 'Cells', these "
      "gates select 7 (77.8% of 'Cells', 70.0% of all events).\n"
      "  Monocytes (FSC-A x SSC-A), under Intact: captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 0 cells (0.0% of all events). Drawn under 'Cells', these gates select 2 (28.6% of its parent "
      "'Intact', 22.2% of 'Cells', 20.0% of all events).\n"
      "  T cells (FSC-A x SSC-A), under 'Singlets': captures 62% of the cells GX-4 selected, 38% contamination. GX-4 "
      "called 0 cells (0.0% of all events). Drawn under 'Singlets', these gates select 3 (100.0% of 'Singlets', "
      "30.0% of all events).\n"
      "  Debris (FSC-A x SSC-A): captures 62% of the cells GX-4 selected, 38% contamination. GX-4 called 0 cells "
      "(0.0% of all events). Placed at the top level rather than under 'Singlets': 'Cells' holds only 0 of the 1 "
      "events of Debris, so it leaves that population out. Drawn at the top level, these gates select 1 (10.0% of "
      "all events)." +
          std::string(kClosing));
  const auto defs = definitions(result);
  ASSERT_EQ(defs.size(), 4u);
  EXPECT_EQ(defs[0].at("parent_gate_name"), "Cells");
  EXPECT_EQ(defs[1].at("parent_gate_name"), "Intact");
  EXPECT_EQ(defs[2].at("parent_gate_name"), "Singlets");
  EXPECT_FALSE(defs[3].contains("parent_gate_name"));
}

// Three refusals with different texts: the model abstained, it proposed gates but none is usable,
// or it proposed no gates at all.
TEST_F(GatingModelTools, RefusesAbstentionsAndPopulationsThatCannotBeDrawn) {
  auto abstained = family();
  abstained.verdict = "abstain";
  abstained.headline = "Panel unlike training.";
  abstained.suggested_gates.clear();
  remember(abstained);
  EXPECT_EQ(
      apply(Json{{"populations", "CB"}}).content,
      "Error: the model ABSTAINED on this file, so it proposed no gates (Panel unlike training.). Do not draw them "
      "yourself: tell the user the model declined and why.");

  auto unusable = family();
  for (auto& g : unusable.suggested_gates) g.usable = false;
  remember(unusable);
  // An empty list asks for the same as no list, so the refusal names all four proposals, each with
  // its own contamination.
  const auto nothing = apply(Json{{"populations", Json::array()}});
  EXPECT_TRUE(nothing.is_error);
  EXPECT_EQ(
      nothing.content,
      "Error: the model reported populations but none of the requested ones can be drawn safely in two dimensions "
      "on this file: Parent A (38% contamination), Child B (38% contamination), Unusable C (60% contamination), "
      "Orphan D (38% contamination). Say so rather than substituting your own geometry; find_threshold can "
      "propose a data-driven cut on the marker instead.");
  EXPECT_TRUE(nothing.actions.empty());

  auto no_gates = family();
  no_gates.suggested_gates.clear();
  remember(no_gates);
  // "PA" has no gate here but is still among the reported populations, so the stored prediction
  // covers the name. The answer is the refusal without a list of gates, and not another run of the
  // model.
  EXPECT_EQ(
      apply(Json{{"populations", Json::array({"PA"})}}).content,
      "Error: the model reported populations but none of the requested ones can be drawn safely in two dimensions "
      "on this file. Say so rather than substituting your own geometry; find_threshold can propose a data-driven "
      "cut on the marker instead.");
}

TEST_F(GatingModelTools, ANameTheLatestPredictionDoesNotCoverRunsTheModelAgain) {
  remember(family());
  // The model cannot read this scatter-only file, so an answer other than a placement shows it ran.
  const auto result = apply(Json{{"populations", Json::array({"Dendritic"})}});
  // Just the error state and the absence of a placement are checked, so the wording of the model's
  // failure may change without breaking this test.
  EXPECT_TRUE(result.is_error);
  EXPECT_EQ(result.content.find("Placed"), std::string::npos) << result.content;
}

TEST_F(GatingModelTools, RepeatedPopulationsArePlacedOnceWhenRequested) {
  auto twins = family();
  // Two gates share the population key and differ in label and size. A request by name takes one
  // of them, while a call without names places both.
  twins.suggested_gates = {square("PA", "Parent A", -0.5, 6.5), square("PA", "Parent A again", 0, 3)};
  // With no cells in total the share is worked out as if there were one: 7 / 1 is 700.0%. This
  // also shows that the placement report divides the counts itself, since the population entry
  // says 70.
  twins.n_cells = 0;
  twins.verdict = "qualified";
  twins.calibration_caveat = "Calibrated on blood.";
  remember(twins);
  const auto requested = apply(Json{{"populations", Json::array({"PA"})}});
  EXPECT_EQ(requested.actions.size(), 1u);
  EXPECT_NE(requested.content.find("GX-4 called 7 cells (700.0% of all events)."), std::string::npos)
      << requested.content;
  EXPECT_NE(requested.content.find("\nCaveat to state with these numbers: Calibrated on blood."), std::string::npos);
  EXPECT_EQ(apply(Json::object()).actions.size(), 2u);
  // The caveat text is still set, but it belongs to a "qualified" verdict. Under "answer" the
  // report leaves it out.
  twins.verdict = "answer";
  remember(twins);
  EXPECT_EQ(apply(Json::object()).content.find("Caveat"), std::string::npos);
}

TEST(GatingModelResultText, StatesTheVerdictFirstAndTheFiguresOnlyWhenTheModelAnswers) {
  app::gating_model::ModelPrediction p;
  p.sample_id = "s1";
  p.n_cells = 500;
  p.model_provenance = "build 7";
  p.verdict = "answer";
  p.headline = "Fine.";
  p.distribution_status = "typical";
  p.novel_fraction = 0.0123f;
  p.recommended_action = "Report.";
  // This opening stays the same when the lists are filled in, so both expected texts share it. The
  // novel fraction 0.0123 is shown as 1.2%.
  const std::string head =
      "GX-4 gating model — sample s1 (500 events)\nMODEL: build 7\n\nCOMPETENCE VERDICT: ANSWER\nFine.\n"
      "Distributional fit: typical (1.2% of cells outside the trained region; ~1% is normal).\n";
  EXPECT_EQ(gating_model_result_text(p), head + "\nRECOMMENDED ACTION: Report.\n\nNo populations were evaluated.\n");

  p.reasons = {"r1"};
  // The first gate names a parent that is not among the proposals, and the text still gives it.
  // The second is unusable and gets a line forbidding a substitute, rather than being dropped
  // without a word.
  p.suggested_gates = {square("cd4", "CD4", 0, 1, "cd3"), square("nk", "NK", 0, 1, std::nullopt, false)};
  p.suggested_gates[0].captured_fraction = 0.625;
  p.suggested_gates[0].contamination_fraction = 0.375;
  p.populations = {population("cd4", "CD4 T", 12)};
  // The helper would give 120 for 12 events. 12 of 500 is 2.4%, and this text prints the stored
  // percentage as it is.
  p.populations[0].percent_of_total = 2.4;
  p.populations[0].mean_probability = 0.9876f;
  // The steps are joined with "&" and the thresholds lose trailing zeros, so 2.0 is printed as 2.
  p.populations[0].threshold_chain = {{"CD3", 1.5f}, {"CD4", 2.0f}};
  p.not_trained = {"DC"};
  p.markers_unreadable = {"XYZ", "ABC"};
  const std::string text = gating_model_result_text(p);
  const std::string header =
      "\nPROPOSED GATES - call `apply_model_gates` to place these. Do NOT hand-write geometry for these populations; "
      "the model's own boundaries are better than an estimate and carry measured fidelity:\n";
  EXPECT_EQ(header.size(), 193u);
  EXPECT_EQ(
      text,
      head + "Why:\n  - r1\n\nRECOMMENDED ACTION: Report.\n" + header +
          "  cd4 (FSC-A x SSC-A), nested under cd3: captures 62% of the cells the model selected; 38% of what "
          "it selects was NOT selected by the model\n"
          "  NO usable gate for nk: a 2D boundary there would take in more cells the model rejected than cells "
          "it selected (38% contamination). Do not draw one yourself to fill the gap - say the population is "
          "reported but not safely drawable in two dimensions.\n\n"
          "\nPopulations:\n  CD4 T: 2.40% of events (12 cells), mean probability 0.988 [CD3>=1.5 & CD4>=2]\n"
          "\nNOT ATTEMPTED (outside trained repertoire): DC\nMarkers in this panel the model cannot read: XYZ, ABC\n");

  p.verdict = "abstain";
  // With no usable gate left and an abstention, the section that invites placing gates must be
  // gone.
  p.suggested_gates[0].usable = false;
  p.populations[0].threshold_chain.clear();
  const std::string withheld = gating_model_result_text(p);
  EXPECT_EQ(withheld.find("PROPOSED GATES"), std::string::npos);
  EXPECT_NE(
      withheld.find("\nThe model ABSTAINED. The figures below are what it WOULD have reported and must NOT be "
                    "presented to the user as results or written into gates:\n  (withheld) CD4 T: 2.40% of events\n"),
      std::string::npos)
      << withheld;
  // Abstention is recognised by the exact lower-case word. "Abstain" gives the same upper-case
  // heading, but the figures are then printed in full, with empty brackets for the cleared
  // threshold chain.
  p.verdict = "Abstain";
  EXPECT_NE(gating_model_result_text(p).find("COMPETENCE VERDICT: ABSTAIN\n"), std::string::npos);
  EXPECT_NE(gating_model_result_text(p).find("(12 cells), mean probability 0.988 []\n"), std::string::npos);
}

}  // namespace
}  // namespace morvantix::ai
