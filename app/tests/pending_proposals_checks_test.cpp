// Gates typed by hand against one small file: boundaries traced to what the request measured, to
// the analyst's numbers or to the ends of the axes; singlet gates against the singlet diagonal.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::ai::pending_proposals {
namespace {

using json::Json;

// Fixture with one five-channel file on disk, the dataset loaded from it and one request state.
// GoogleTest builds a new fixture for each test, so a measurement recorded in one test cannot back
// a gate in another.
class TypedGates : public ::testing::Test {
 protected:
  // Height is 0.8 times area plus at most 60, which gives the file a tight singlet diagonal. FL1-A
  // falls into two groups: odd events lie at 201 to 249 and even events at 5000 to 5480. The
  // extremes used by the cases below, 201 and 5480, come from here, and the space between the
  // groups is empty.
  void SetUp() override {
    std::vector<double> events;
    for (int i = 0; i < 2000; ++i) {
      const double area = 10000 + i * 50;
      events.insert(events.end(), {area, 0.8 * area + (i % 7) * 10, 5000.0 + (i % 100) * 100,
                                   i % 2 ? 200.0 + i % 50 : 5000.0 + (i % 50) * 10, i % 3 ? 300.0 : 4000.0 + i % 40});
    }
    // The keywords count channels from one and the gates count from zero: $P4S labels index 3
    // (FL1-A) as CD4, and $P5S labels index 4 (FL2-A) as CD8.
    path = app::testing::write_fcs(dir, "cells.fcs", {"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL2-A"}, std::move(events),
                                   {{"$P4S", "CD4"}, {"$P5S", "CD8"}});
    // The path must be in the workspace before the dataset is loaded from it. A failed load is a
    // fatal failure in SetUp, after which GoogleTest skips the test body, so no test runs on an
    // empty dataset.
    workspace.active_file_path = path;
    auto loaded = load_turn_dataset(workspace);
    ASSERT_TRUE(loaded);
    dataset = std::move(*loaded);
  }

  // Each call gets the fixture's own state, so what a measuring tool records is still there when a
  // later create_gate in the same test is judged.
  ToolCallOutcome run(const char* tool, Json arguments) {
    return execute_tool_with_proposals(state, {"call-1", tool, std::move(arguments)}, workspace);
  }

  // The default max of 1e6 counts as the end of the axis, so a case that gives only min puts that
  // one boundary to the test.
  static Json range(const char* name, std::uint64_t x, double min, double max = 1e6) {
    return {{"name", name},
            {"gate_type", "range"},
            {"x_parameter_index", x},
            {"coordinates", {{"min", min}, {"max", max}}}};
  }

  morvantix::testing::TempDir dir;
  std::string path;
  WorkspaceContext workspace;
  TurnDataset dataset;
  RequestProposalState state;
};

TEST_F(TypedGates, EachBoundaryNeedsAMeasurementANumberOfTheAnalystOrTheAxisEnd) {
  // on_cd4 and on_cd8 become the measured values of channels 3 and 4. model_cuts_only is expected
  // only where the boundary rests on a cut of the gating model, even if the analyst gave the same
  // number.
  struct Case {
    const char* what;
    std::vector<MeasuredValue> on_cd4;
    std::vector<MeasuredValue> on_cd8;
    std::vector<UserNumber> numbers;
    Json arguments;
    bool accepted;
    bool model_cuts_only;
  };
  // All three hold 1500 and differ in what their clause names. named_channel carries the marker
  // CD4, yet its words include "fl2-a", the name of channel 4, and that is enough to back a CD8
  // boundary.
  const UserNumber cd4_number{1500, {"cd4", "above", "1500"}, "CD4"};
  const UserNumber any_number{1500, {"above", "1500"}, std::nullopt};
  const UserNumber named_channel{1500, {"fl2-a", "above", "1500"}, "CD4"};
  // The margin depends on the source. A typed 1500 is 0.67% from the measured 1490 and passes,
  // while 5470 is only 0.18% from the data's maximum of 5480 and is refused, so the 1% margin does
  // not apply to the data's extremes.
  const Case cases[] = {
      {"the analyst's number in a clause naming CD4", {}, {}, {cd4_number}, range("CD4+", 3, 1500), true, false},
      {"a CD4 clause does not back a CD8 boundary", {}, {}, {cd4_number}, range("CD8+", 4, 1500), false, false},
      {"a clause naming the channel does", {}, {}, {named_channel}, range("CD8+", 4, 1500), true, false},
      {"a clause naming no marker backs any channel", {}, {}, {any_number}, range("CD8+", 4, 1500), true, false},
      {"within 1% of a proposer's cut", {{1490, MeasuredKind::Proposal}}, {}, {}, range("CD4+", 3, 1500), true, false},
      {"only the gating model's cut", {{1500, MeasuredKind::GatingModel}}, {}, {}, range("CD4+", 3, 1500), true, true},
      {"measured values come before the analyst's numbers",
       {{1500, MeasuredKind::GatingModel}},
       {},
       {cd4_number},
       range("CD4+", 3, 1500),
       true,
       true},
      {"a cut of another channel", {}, {{1500, MeasuredKind::Proposal}}, {}, range("CD4+", 3, 1500), false, false},
      {"both ends of the axis", {}, {}, {}, range("CD4+", 3, 0, 1e6), true, false},
      {"the data's own extremes, as a tool prints them", {}, {}, {}, range("CD4+", 3, 201, 5480), true, false},
      {"a cut just above the data's minimum", {}, {}, {}, range("CD4+", 3, 215), false, false},
      {"a cut just below the data's maximum", {}, {}, {}, range("CD4-", 3, 0, 5470), false, false},
      {"a boundary typed by hand", {}, {}, {}, range("CD4+", 3, 1700), false, false},
      {"a scatter axis is not tested", {}, {}, {}, range("Big", 0, 12345), true, false},
      {"an ellipse counts its centre only",
       {{2000, MeasuredKind::Analysis}},
       {},
       {},
       {{"name", "E"},
        {"gate_type", "ellipse"},
        {"x_parameter_index", 3},
        {"y_parameter_index", 2},
        {"coordinates", {{"center_x", 2000}, {"center_y", 9000}, {"radius_x", 777}, {"radius_y", 50}}}},
       true,
       false},
  };
  for (const auto& c : cases) {
    // A new state per case keeps the measurements and numbers of one row from backing the next.
    // Empty lists are not stored, so an unmeasured channel has no entry at all.
    RequestProposalState s;
    if (!c.on_cd4.empty()) s.measured_values[3] = c.on_cd4;
    if (!c.on_cd8.empty()) s.measured_values[4] = c.on_cd8;
    s.user_numbers = c.numbers;
    const auto verdict = check_typed_singlet_gate(s, c.arguments, dataset, workspace);
    EXPECT_EQ(verdict.accepted, c.accepted) << c.what;
    EXPECT_EQ(verdict.model_cuts_only, c.model_cuts_only) << c.what;
  }

  // Eight of ten polygon vertices traced pass; seven do not, and only the first four are quoted.
  RequestProposalState traced;
  for (double v : {1000.0, 2000.0, 3000.0, 4000.0, 4500.0, 4600.0, 4700.0, 4800.0}) {
    traced.measured_values[3].push_back({v, MeasuredKind::Analysis});
  }
  Json vertices = Json::array();
  // The last two vertices, 2500 and 3500, lie far from each measured value, which leaves eight of
  // ten traced. The y value 9000 is on SSC-A, a scatter axis, and needs no backing.
  for (double x : {1000.0, 2000.0, 3000.0, 4000.0, 4500.0, 4600.0, 4700.0, 4800.0, 2500.0, 3500.0}) {
    vertices.push_back({x, 9000});
  }
  Json polygon{{"name", "P"},
               {"gate_type", "polygon"},
               {"x_parameter_index", 3},
               {"y_parameter_index", 2},
               {"coordinates", {{"vertices", vertices}}}};
  EXPECT_TRUE(check_typed_singlet_gate(traced, polygon, dataset, workspace).accepted);
  // This replaces the traced 4800. The nearest measured value to 3700 is 4000, 300 away and well
  // outside 1%, so the count drops to seven of ten.
  polygon["coordinates"]["vertices"][7] = Json::array({3700, 9000});
  const auto refused = check_typed_singlet_gate(traced, polygon, dataset, workspace);
  ASSERT_FALSE(refused.accepted);
  ASSERT_EQ(refused.reasons.size(), 1u);
  // The quoted values are the first vertices in order, whether traced or not: all four were
  // measured here, and the untraced 3700 does not appear.
  EXPECT_EQ(refused.reasons[0],
            "channel [3] FL1-A (CD4): its boundaries (1000, 2000, 3000, 4000) are not all a cut measured on that "
            "channel in this conversation, a number the user gave, or the end of the axis");
}

TEST_F(TypedGates, NumbersReportedByMeasuringToolsBackLaterGates) {
  const auto distributions = run("analyze_distributions", {{"parameter_indices", {3}}});
  ASSERT_FALSE(distributions.is_error) << distributions.content;
  ASSERT_TRUE(state.measured_values.contains(3)) << distributions.content;
  // A reported number inside the data (not an end of the axis) backs the boundary typed on it.
  double reported = NAN;
  for (const auto& v : state.measured_values.at(3)) {
    // The extremes 201 and 5480 would pass without a measurement, so only a value strictly between
    // 1000 and 5000 proves that the tool's report is the backing. The last such value is used, and
    // NAN means that none was found.
    if (v.value > 1000 && v.value < 5000) reported = v.value;
  }
  ASSERT_FALSE(std::isnan(reported)) << distributions.content;
  const auto accepted = run("create_gate", range("CD4+", 3, reported));
  EXPECT_FALSE(accepted.is_error) << accepted.content;
  EXPECT_EQ(accepted.actions.size(), 1u);

  const auto auto_gate = run("run_auto_gate", {{"method", "kmeans"}, {"parameter_indices", {0, 2}}, {"n_clusters", 2}});
  ASSERT_FALSE(auto_gate.is_error) << auto_gate.content;
  EXPECT_TRUE(state.measured_values.contains(0)) << auto_gate.content;
  EXPECT_TRUE(state.measured_values.contains(2)) << auto_gate.content;
  // Channels 0 and 2 already hold values from the two-axis run, so only channel 4, not measured
  // before in this test, can show that a three-axis clustering records nothing for its channels.
  const auto three = run("run_auto_gate", {{"method", "kmeans"}, {"parameter_indices", {0, 2, 4}}, {"n_clusters", 2}});
  EXPECT_FALSE(state.measured_values.contains(4)) << three.content;
}

TEST_F(TypedGates, SingletGatesFollowTheDiagonalOnExaminedAxes) {
  const Json rectangle{{"name", "Singlets"},
                       {"gate_type", "rectangle"},
                       {"x_parameter_index", 0},
                       {"y_parameter_index", 1},
                       {"coordinates", {{"x_min", 20000}, {"x_max", 90000}, {"y_min", 15000}, {"y_max", 80000}}}};
  // Nothing has been measured yet, but the single reason given is the shape: a rectangle is
  // refused without mention of the missing analysis.
  auto verdict = check_typed_singlet_gate(state, rectangle, dataset, workspace);
  ASSERT_FALSE(verdict.accepted);
  EXPECT_EQ(verdict.reasons, (std::vector<std::string>{
                                 "a singlet gate on area vs height is a narrow diagonal band along [0] FSC-A vs [1] "
                                 "FSC-H; a rectangle cannot follow it"}));

  // A band between 0.1 and 0.2 times area, while the data lie at 0.8. At area 50000 it spans
  // heights 5000 to 10000, but the events there are at about 40000.
  const Json off{{"name", "Singlets"},
                 {"gate_type", "polygon"},
                 {"x_parameter_index", 0},
                 {"y_parameter_index", 1},
                 {"coordinates", {{"vertices", {{20000, 2000}, {100000, 10000}, {100000, 20000}, {20000, 4000}}}}}};
  verdict = check_typed_singlet_gate(state, off, dataset, workspace);
  ASSERT_FALSE(verdict.accepted);
  EXPECT_EQ(verdict.reasons, (std::vector<std::string>{
                                 "its vertices were not built from analyze_bivariate_distribution of [0] FSC-A vs [1] "
                                 "FSC-H in this conversation"}));

  const auto bivariate = run("analyze_bivariate_distribution", {{"x_parameter_index", 0}, {"y_parameter_index", 1}});
  ASSERT_FALSE(bivariate.is_error) << bivariate.content;
  // The call gave x as 0 and y as 1, yet the pair is looked up as {1, 0}.
  EXPECT_TRUE(state.analysed_pairs.contains({1, 0}));
  // The same polygon is checked again. With the pair now examined, the missing analysis no longer
  // applies and the refusal turns on the geometry itself.
  verdict = check_typed_singlet_gate(state, off, dataset, workspace);
  ASSERT_FALSE(verdict.accepted);
  ASSERT_EQ(verdict.reasons.size(), 1u);
  EXPECT_TRUE(
      verdict.reasons[0].starts_with("it does not follow this file's singlet diagonal on [0] FSC-A vs [1] FSC-H ("))
      << verdict.reasons[0];

  // Through create_gate the refusal names the reason and the singlet proposer.
  const auto refused = run("create_gate", rectangle);
  EXPECT_TRUE(refused.is_error);
  EXPECT_TRUE(refused.content.ends_with(
      "Call propose_singlet_gate, then create_gate with {\"from_proposal\": \"<the id it returns>\", \"name\": "
      "\"Singlets\"}."))
      << refused.content;
}

}  // namespace
}  // namespace morvantix::ai::pending_proposals
