/*
 * Checks the evaluate_gate and evaluate_gate_with_parent commands on a small FCS file whose counts
 * can be worked out by hand. The fixture writes a new file for each test, args builds the argument
 * object, and answer_of or failure_of runs the named command and gives back its answer or its
 * error text. The test on derived columns also puts an altered file into the dataset cache under
 * the same path, so the commands then work on that entry and not on the file as written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data/dataset_cache.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::app {
namespace {

using testing::and_gate;
using testing::answer_of;
using ::testing::ElementsAre;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::keys;
using testing::range_gate;

// Eight events: A = 0..7, B = 2 * A.
class GateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> events;
    for (int e = 0; e < 8; ++e) {
      events.push_back(e);
      events.push_back(2.0 * e);
    }
    path = testing::write_fcs(dir, "gates.fcs", {"A", "B"}, events);
  }
  // The extra keys are laid over path and gate, so one of the same name would replace them.
  Json args(Json gate, Json extra = Json::object()) const {
    Json out{{"path", path}, {"gate", std::move(gate)}};
    out.update(extra);
    return out;
  }
  morvantix::testing::TempDir dir;
  std::string path;
};

TEST_F(GateCommands, CountsAGateAlone) {
  // Both bounds belong to the range: A from 2 to 5 holds events 2, 3, 4 and 5, which is 4 of 8.
  const OrderedJson alone = answer_of("evaluate_gate", args(range_gate(0, 2, 5)));
  EXPECT_EQ(alone, OrderedJson::parse(R"({"count": 4, "total": 8, "percent": 50.0})"));
  EXPECT_THAT(keys(alone), ElementsAre("count", "total", "percent"));
  const std::string empty = testing::write_fcs(dir, "empty.fcs", {"A", "B"}, {});
  EXPECT_EQ(answer_of("evaluate_gate", Json{{"path", empty}, {"gate", range_gate(0, 0, 1)}}),
            OrderedJson::parse(R"({"count": 0, "total": 0, "percent": 0.0})"));
  EXPECT_EQ(failure_of("evaluate_gate", args(range_gate(2, 0, 1))), "Parameter index 2 out of range");
}

TEST_F(GateCommands, CountsWithinAParent) {
  // A null parent is the same as no parent: both parent keys stay in the answer, with null as
  // their value.
  const OrderedJson top = answer_of("evaluate_gate_with_parent", args(range_gate(0, 2, 5), {{"parentGate", nullptr}}));
  EXPECT_EQ(top, OrderedJson::parse(
                     R"({"count": 4, "total": 8, "percent": 50.0, "parentCount": null, "percentOfParent": null})"));
  EXPECT_THAT(keys(top), ElementsAre("count", "total", "percent", "parentCount", "percentOfParent"));
  // The gate reaches outside its parent: only events in both count.
  EXPECT_EQ(
      answer_of("evaluate_gate_with_parent", args(range_gate(0, 2, 5), {{"parentGate", range_gate(1, 8, 100)}})),
      OrderedJson::parse(R"({"count": 2, "total": 8, "percent": 25.0, "parentCount": 4, "percentOfParent": 50.0})"));
  // An empty gate in a parent of 4 events is 0.0 percent of it. In the case after this the parent
  // itself is empty, so there is nothing to divide by and the share is null.
  EXPECT_EQ(
      answer_of("evaluate_gate_with_parent", args(range_gate(0, 0, 1), {{"parentGate", range_gate(1, 8, 100)}})),
      OrderedJson::parse(R"({"count": 0, "total": 8, "percent": 0.0, "parentCount": 4, "percentOfParent": 0.0})"));
  EXPECT_EQ(
      answer_of("evaluate_gate_with_parent", args(range_gate(0, 0, 1), {{"parentGate", range_gate(1, 500, 600)}})),
      OrderedJson::parse(R"({"count": 0, "total": 8, "percent": 0.0, "parentCount": 0, "percentOfParent": null})"));
  // The two ancestors together leave events 1 to 4, because B may be at most 8, and A from 3 to 9
  // keeps events 3 and 4.
  const Json ancestors = and_gate({range_gate(0, 1, 7), range_gate(1, 0, 8)});
  EXPECT_EQ(answer_of("evaluate_gate_with_parent", args(range_gate(0, 3, 9), {{"parentGate", ancestors}}))["count"], 2);
  EXPECT_EQ(failure_of("evaluate_gate_with_parent", args(range_gate(0, 0, 1), {{"parentGate", range_gate(9, 0, 1)}})),
            "Parameter index 9 out of range");
}

TEST_F(GateCommands, CompensatesOnlyWithAUsableSpilloverMatrix) {
  // With B' = B - 2 A = 0 for every event, a gate on B around 0 holds all events.
  const Json gate = range_gate(1, -0.5, 0.5);
  // The values run row by row, and the 2 is the share of A that shows up in B.
  const Json matrix = {{"spilloverChannels", {"A", "B"}}, {"spilloverValues", {1, 2, 0, 1}}};
  const OrderedJson compensated = answer_of("evaluate_gate_with_parent", args(gate, matrix));
  EXPECT_EQ(compensated["count"], 8);
  EXPECT_EQ(compensated["total"], 8);
  EXPECT_EQ(answer_of("evaluate_gate", args(gate, matrix))["count"], 1) << "evaluate_gate never compensates";
  // An empty channel list, or one key without the other, means no compensation and is not an
  // error. Only event 0, whose raw B is 0, is then in the gate.
  for (const Json& unusable : {Json{{"spilloverChannels", Json::array()}, {"spilloverValues", {1, 2, 3}}},
                               Json{{"spilloverChannels", {"A", "B"}}}, Json{{"spilloverValues", {1, 2, 0, 1}}}}) {
    EXPECT_EQ(answer_of("evaluate_gate_with_parent", args(gate, unusable))["count"], 1) << unusable;
  }
  EXPECT_EQ(failure_of("evaluate_gate_with_parent",
                       args(gate, {{"spilloverChannels", {"A", "B"}}, {"spilloverValues", {1, 2, 3}}})),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  EXPECT_EQ(failure_of("evaluate_gate_with_parent",
                       args(gate, {{"spilloverChannels", {"A", "Z"}}, {"spilloverValues", {1, 2, 0, 1}}})),
            "Channel 'Z' not found in FCS file");
}

TEST_F(GateCommands, GatesOnDerivedColumnsAreRefusedBeforeAnyOtherWork) {
  const SharedFile original = *dataset_cache::get_or_open(path);
  // The cached file is shared, so the new parameter goes into a copy. Only the parameter list
  // grows; no third column of event data is added.
  auto file = std::make_shared<fcs::FcsFile>(*original);
  fcs::FcsParameter umap;
  umap.name = "UMAP1";
  umap.index = 2;
  umap.derived = true;
  file->text.parameters.push_back(umap);
  ASSERT_TRUE(dataset_cache::insert(path, file));
  const Json bad_matrix = {{"spilloverChannels", {"A", "B"}}, {"spilloverValues", {1}}};
  // This request has two faults, a derived parent and a matrix with one value. The derived column
  // has to be the one reported.
  EXPECT_THAT(failure_of("evaluate_gate_with_parent", args(range_gate(0, 0, 1), {{"parentGate", range_gate(2, 0, 1)},
                                                                                 {"spilloverChannels", {"A", "B"}},
                                                                                 {"spilloverValues", {1}}})),
              HasSubstr("Gating on UMAP1 is not available yet. It is computed from a subsample"));
  EXPECT_THAT(failure_of("evaluate_gate", args(range_gate(2, 0, 1))), HasSubstr("Gating on UMAP1"));
  EXPECT_EQ(failure_of("evaluate_gate_with_parent", args(range_gate(0, 0, 1), bad_matrix)),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  // The cache outlives the fixture, so the altered entry is taken out here.
  ASSERT_TRUE(dataset_cache::evict(path));
}

}  // namespace
}  // namespace morvantix::app
