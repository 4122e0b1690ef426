/*
 * Checks get_gate_statistics and get_batch_gate_statistics, and the routines below them, against
 * hand-worked numbers, a full sort and each other. Most command tests share an eight-event file
 * written once for the suite: FSC-A and SSC-A both run 10, 20, up to 80, so a range on either
 * picks events by position, while FL1-A supplies the awkward values. args builds the arguments for
 * one gate, and request builds one entry of a batch. The one-gate command fails as a whole on a
 * gate it cannot evaluate, whereas the batch puts that failure into the result of the gate and of
 * those below it. A malformed request set fails the whole batch. The later tests call
 * summarize_parameter and compute_batch directly, without a file or a command.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/analysis/gate_stats.hpp"
#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"
#include "core/analysis/statistics.hpp"
#include "core/fcs/data.hpp"
#include "core/fcs/derived.hpp"

namespace morvantix::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compared with keys() as a list, so the order of the entries counts as well as their names.
const std::vector<std::string> kStatKeys = {
    "param_index",      "param_name", "count", "mean",      "median", "geometric_mean",
    "geometric_mean_n", "std_dev",    "cv",    "robust_cv", "min",    "max"};

// Eight events of FSC-A, SSC-A and FL1-A (FL1-A holds a NaN, a negative value and a zero).
class GateStatisticsFile : public ::testing::Test {
 protected:
  // Runs once for the suite, since the tests read these files without changing them. Values are
  // interleaved by event: event 2 is 30, 30, 4.
  static void SetUpTestSuite() {
    dir_ = new morvantix::testing::TempDir;
    std::vector<double> events;
    const double fl1[] = {1, 2, 4, 8, kNaN, -3, 0, 16};
    for (int i = 0; i < 8; ++i) events.insert(events.end(), {10.0 * (i + 1), 10.0 * (i + 1), fl1[i]});
    path_ = write_fcs(*dir_, "eight.fcs", {"FSC-A", "SSC-A", "FL1-A"}, events);
    empty_path_ = write_fcs(*dir_, "empty.fcs", {"FSC-A", "SSC-A", "FL1-A"}, {});
  }
  static void TearDownTestSuite() { delete dir_; }

  static Json args(Json gate) { return Json{{"path", path_}, {"gate", std::move(gate)}}; }

  static morvantix::testing::TempDir* dir_;
  static std::string path_;
  static std::string empty_path_;
};
morvantix::testing::TempDir* GateStatisticsFile::dir_ = nullptr;
std::string GateStatisticsFile::path_;
std::string GateStatisticsFile::empty_path_;

// Null indices, the default, ask for every parameter, while an empty array asks for none. With
// braces, Json{2} is the array [2] and not the number 2.
Json request(std::string id, Json gate, std::vector<std::string> ancestors, Json indices = nullptr) {
  return Json{{"id", std::move(id)},
              {"gate", std::move(gate)},
              {"ancestor_ids", std::move(ancestors)},
              {"parameter_indices", std::move(indices)}};
}

// ---- get_gate_statistics ----

TEST_F(GateStatisticsFile, CountsTheGateInsideItsParentAndDescribesTheFiniteValues) {
  Json a = args(range_gate(0, 15, 75));    // events 1..6
  a["parentGate"] = range_gate(1, 0, 55);  // events 0..4
  const OrderedJson stats = answer_of("get_gate_statistics", a);
  EXPECT_THAT(keys(stats), ElementsAre("gate_id", "gate_name", "count", "total_events", "percent_of_total",
                                       "parent_count", "percent_of_parent", "parameter_stats"));
  EXPECT_EQ(stats["gate_id"], "");
  EXPECT_EQ(stats["gate_name"], "");
  EXPECT_EQ(stats["count"], 4);  // events 1..4: 5 and 6 lie outside the parent
  EXPECT_EQ(stats["total_events"], 8);
  EXPECT_EQ(stats["percent_of_total"], 50.0);
  EXPECT_EQ(stats["parent_count"], 5);
  EXPECT_EQ(stats["percent_of_parent"], 80.0);
  ASSERT_EQ(stats["parameter_stats"].size(), 3);
  const OrderedJson& fl1 = stats["parameter_stats"][2];
  EXPECT_EQ(keys(fl1), kStatKeys);
  EXPECT_EQ(fl1["param_index"], 2);
  EXPECT_EQ(fl1["param_name"], "FL1-A");
  EXPECT_EQ(fl1["count"], 3);  // 2, 4, 8; the NaN of event 4 is left out
  // The values 2, 4 and 8 add up to 14, and the cube root of their product, 64, gives the
  // geometric mean 4.
  expect_close(fl1["mean"], 14.0 / 3);
  EXPECT_EQ(fl1["median"], 4.0);
  expect_close(fl1["geometric_mean"], 4.0);
  EXPECT_EQ(fl1["geometric_mean_n"], 3);
  // This is the sample deviation, which divides by n - 1: the squared distances from 14/3 add up
  // to 56/3, and half of that is 28/3.
  expect_close(fl1["std_dev"], std::sqrt(28.0 / 3));
  EXPECT_EQ(fl1["min"], 2.0);
  EXPECT_EQ(fl1["max"], 8.0);
}

TEST_F(GateStatisticsFile, EmptyPopulationsAndMissingParents) {
  // The highest FSC-A is 80, so neither gate holds an event. A share of an empty parent is
  // undefined and comes back as null, but the share of the total stays the number 0.0.
  Json a = args(range_gate(0, 1000, 2000));
  a["parentGate"] = range_gate(1, 1000, 2000);
  OrderedJson stats = answer_of("get_gate_statistics", a);
  EXPECT_EQ(stats["count"], 0);
  EXPECT_EQ(stats["percent_of_total"], 0.0);
  EXPECT_EQ(stats["parent_count"], 0);
  EXPECT_TRUE(stats["percent_of_parent"].is_null());
  for (const auto& row : stats["parameter_stats"]) {
    EXPECT_EQ(row["count"], 0);
    EXPECT_EQ(row["geometric_mean_n"], 0);
    for (const char* key : {"mean", "median", "geometric_mean", "std_dev", "cv", "robust_cv", "min", "max"}) {
      EXPECT_TRUE(row[key].is_null()) << key;
    }
  }

  // A null parent_count says that no parent was given, which differs from the 0 of the empty
  // parent above.
  stats = answer_of("get_gate_statistics", args(range_gate(0, 0, 100)));
  EXPECT_TRUE(stats["parent_count"].is_null());
  EXPECT_TRUE(stats["percent_of_parent"].is_null());

  Json empty_file = args(range_gate(0, 0, 100));
  empty_file["path"] = empty_path_;
  stats = answer_of("get_gate_statistics", empty_file);
  EXPECT_EQ(stats["total_events"], 0);
  EXPECT_EQ(stats["percent_of_total"], 0.0);
}

TEST_F(GateStatisticsFile, OneEventAndValuesThatAreNotPositive) {
  Json a = args(range_gate(0, 55, 75));  // events 5 and 6: FL1-A -3 and 0
  const OrderedJson stats = answer_of("get_gate_statistics", a);
  // Without a positive value there is no geometric mean, and the number of values that entered it
  // is 0. The cv still exists because the mean, -1.5, is not zero.
  const OrderedJson& fl1 = stats["parameter_stats"][2];
  EXPECT_TRUE(fl1["geometric_mean"].is_null());
  EXPECT_EQ(fl1["geometric_mean_n"], 0);
  EXPECT_EQ(fl1["median"], -1.5);
  EXPECT_FALSE(fl1["cv"].is_null());

  // Event 7 alone, with FL1-A 16. A spread needs two values, because the sample deviation divides
  // by n - 1, which is 0 here.
  const OrderedJson one = answer_of("get_gate_statistics", args(range_gate(0, 75, 85)))["parameter_stats"][2];
  EXPECT_EQ(one["count"], 1);
  for (const char* key : {"mean", "median", "min", "max"}) EXPECT_EQ(one[key], 16.0) << key;
  for (const char* key : {"std_dev", "cv", "robust_cv"}) EXPECT_TRUE(one[key].is_null()) << key;
}

// The gate-statistics export reads these answers back, undefined statistics included.
TEST_F(GateStatisticsFile, AnswersReadBackAsTheirRecords) {
  // The gates hold no event, event 7 alone and the whole file, so the round trip covers rows whose
  // statistics are all null, partly null and all defined.
  for (const Json& gate : {range_gate(0, 1000, 2000), range_gate(0, 75, 85), range_gate(0, 0, 100)}) {
    const OrderedJson answer = answer_of("get_gate_statistics", args(gate));
    GateStatistics read;
    ASSERT_TRUE(read_value(Json::parse(answer.dump()), read)) << answer.dump();
    EXPECT_EQ(to_json(read), answer);
  }
  // This row also lacks geometric_mean, geometric_mean_n and robust_cv, yet the error reported is
  // the string in mean. A wrong type is refused, whereas null is read as an undefined statistic.
  ParameterStatistics row;
  EXPECT_EQ(read_value(Json::parse(R"({"param_index": 0, "param_name": "A", "count": 0, "mean": "x", "median": null,
                                       "std_dev": null, "cv": null, "min": null, "max": null})"),
                       row)
                .error(),
            R"(invalid type: string "x", expected f64)");
}

TEST_F(GateStatisticsFile, ParameterListsKeepTheirOrderSkipIndicesBeyondTheFileAndRepeat) {
  struct Case {
    Json indices;
    std::vector<std::size_t> described;
  };
  // An index past the last column is dropped from the list without an error, unlike a gate on such
  // a column, which fails the command.
  const Case cases[] = {{Json::array(), {}}, {Json{2, 2}, {2, 2}}, {Json{1, 999}, {1}}, {nullptr, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indices.dump());
    Json a = args(range_gate(0, 0, 100));
    a["parameterIndices"] = c.indices;
    const OrderedJson rows = answer_of("get_gate_statistics", a)["parameter_stats"];
    ASSERT_EQ(rows.size(), c.described.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["param_index"], c.described[i]);
    if (rows.size() == 2 && c.described[0] == c.described[1]) EXPECT_EQ(rows[0], rows[1]);
  }
}

TEST_F(GateStatisticsFile, GatesAndStatisticsUseTheCompensatedEventsWhenAMatrixIsInForce) {
  const std::vector<std::string> channels = {"FSC-A", "SSC-A"};
  // FSC-A puts half of its value into SSC-A, so the compensated SSC-A of event i is 10 (i + 1) - 5
  // (i + 1) = 5 (i + 1), and FSC-A stays as it was. A gate from 0 to 30 then reaches events 0 to
  // 5, where the raw values would give just events 0 to 2.
  const std::vector<double> spill = {1, 0.5, 0, 1};
  auto file = dataset_cache::get_or_open(path_);
  ASSERT_TRUE(file);
  auto compensated = compensated_cache::get_or_compute(path_, **file, SpilloverInput{channels, spill});
  ASSERT_TRUE(compensated) << compensated.error();
  // The gate is drawn on the compensated SSC-A: the events whose compensated value is below 30.
  std::vector<double> expected_fsc;
  // The expected events are picked from the compensated values themselves and not from arithmetic,
  // because event 5 falls on the bound 30, where rounding could decide.
  for (std::size_t i = 0; i < 8; ++i)
    if ((*compensated)->at(i, 1) >= 0 && (*compensated)->at(i, 1) <= 30)
      expected_fsc.push_back((*compensated)->at(i, 0));

  Json a = args(range_gate(1, 0, 30));
  a["spilloverChannels"] = channels;
  a["spilloverValues"] = spill;
  a["parameterIndices"] = Json{0};
  const OrderedJson stats = answer_of("get_gate_statistics", a);
  EXPECT_EQ(stats["count"], expected_fsc.size());
  const auto d = analysis::statistics::describe(expected_fsc);
  expect_close(stats["parameter_stats"][0]["mean"], d.mean);

  // A lone key or an empty channel list is no compensation; a wrong value count is refused.
  Json lone = args(range_gate(1, 0, 30));
  // Raw SSC-A from 0 to 30 holds 10, 20 and 30, hence 3 events in both cases.
  lone["spilloverChannels"] = channels;
  EXPECT_EQ(answer_of("get_gate_statistics", lone)["count"], 3);
  lone["spilloverChannels"] = Json::array();
  lone["spilloverValues"] = spill;
  EXPECT_EQ(answer_of("get_gate_statistics", lone)["count"], 3);
  a["spilloverValues"] = Json{1, 0, 1};
  EXPECT_EQ(failure_of("get_gate_statistics", a), "Invalid spillover matrix: expected 4 values for 2 channels");
}

TEST_F(GateStatisticsFile, Refusals) {
  EXPECT_EQ(
      failure_of("get_gate_statistics", Json{{"path", path_}}),
      "invalid args `gate` for command `get_gate_statistics`: command get_gate_statistics missing required key gate");
  Json bad_gate = args(Json{{"type", "triangle"}});
  EXPECT_THAT(failure_of("get_gate_statistics", bad_gate),
              HasSubstr("invalid args `gate` for command `get_gate_statistics`: unknown variant `triangle`"));
  EXPECT_THAT(failure_of("get_gate_statistics", Json{{"path", "/no/such.fcs"}, {"gate", range_gate(0, 0, 1)}}),
              HasSubstr("Failed to open FCS file: "));
  // This gate is well formed as an argument. Its index can only be judged against the columns of
  // the file, so the message does not name an argument as the ones above do.
  EXPECT_EQ(failure_of("get_gate_statistics", args(range_gate(7, 0, 1))), "Parameter index 7 out of range");
  Json parent = args(range_gate(0, 0, 100));
  // The gate itself can be counted here, but a parent that cannot be evaluated fails the whole
  // command; no answer without the parent is given.
  parent["parentGate"] = label_gate("gate-statistics-missing", 0);
  EXPECT_EQ(failure_of("get_gate_statistics", parent),
            "Label set 'gate-statistics-missing' is not loaded, so the population it defines cannot be evaluated. "
            "Re-import the labels for this file.");
}

// A gate on a column computed from a subsample of the file is refused by the one-gate command
// (gate first, then parent) but evaluated like any other by the batch.
TEST_F(GateStatisticsFile, GatesOnComputedColumns) {
  auto file = fcs::read_file(path_);
  ASSERT_TRUE(file);
  const std::vector<double> coordinates = {1, 2, 3, 4, 5, 6, 7, 8};
  fcs::FcsParameter umap{};
  umap.name = "UMAP1";
  umap.derived = true;
  const fcs::AppendedColumn column{umap, coordinates};
  // The new column follows the three measured ones and so gets index 3. The span views the single
  // column object as a list of one.
  auto derived = fcs::with_derived_columns(*file, 3, std::span<const fcs::AppendedColumn>(&column, 1));
  ASSERT_TRUE(derived);
  // This is a cache key and not a file that was written: the commands reach the extended copy
  // through the insert below, and the entry for path_ keeps its three columns.
  const std::string path = path_ + "#embedded";
  ASSERT_TRUE(dataset_cache::insert(path, std::make_shared<const fcs::FcsFile>(std::move(*derived))));

  const std::string refusal =
      "Gating on UMAP1 is not available yet. It is computed from a subsample of this file, so a gate drawn there "
      "would report a percentage of the whole file and read far lower than what you see. Use the embedding to "
      "explore, and gate on measured parameters.";
  Json a{{"path", path}, {"gate", range_gate(0, 0, 100)}, {"parentGate", range_gate(3, 0, 4)}};
  EXPECT_EQ(failure_of("get_gate_statistics", a), refusal);
  a["gate"] = range_gate(3, 0, 4);
  a["parentGate"] = range_gate(9, 0, 4);  // the gate's refusal comes before the parent's evaluation
  EXPECT_EQ(failure_of("get_gate_statistics", a), refusal);

  // The coordinates 1 to 4 lie within 0 to 4.5, hence 4 events.
  const OrderedJson batch = answer_of(
      "get_batch_gate_statistics",
      Json{{"path", path}, {"requests", Json::array({request("umap", range_gate(3, 0, 4.5), {}, Json{3})})}});
  EXPECT_EQ(batch["results"][0]["count"], 4);
  EXPECT_EQ(batch["parameter_names"], Json({"FSC-A", "SSC-A", "FL1-A", "UMAP1"}));
}

// ---- get_batch_gate_statistics ----

TEST_F(GateStatisticsFile, BatchAnswersEveryRequestOfAHierarchyInOrder) {
  // The parent of a request is the intersection of all the ancestors it lists, found by id
  // wherever they stand in the array. root holds events 1 to 6 and the range of child alone holds
  // 0 to 4, so child counts events 1 to 4, which is 4 of root's 6.
  const Json requests = Json::array({
      request("child", range_gate(1, 0, 55), {"root"}, Json{2}),  // ancestor given later
      request("root", range_gate(0, 15, 75), {}, Json::array()),
      request("grandchild", range_gate(2, 3, 100), {"root", "child"}, Json{2, 2}),
      request("self", range_gate(0, 15, 35), {"self"}, Json{0, 999}),
      request("apart", range_gate(0, 0, 100), {"near", "far"}, Json{0}),  // ancestors that do not overlap
      request("near", range_gate(0, 0, 25), {}, Json{0}),
      request("far", range_gate(0, 65, 100), {}, Json{0}),
  });
  const OrderedJson batch = answer_of("get_batch_gate_statistics", Json{{"path", path_}, {"requests", requests}});
  EXPECT_THAT(keys(batch), ElementsAre("results", "parameter_names"));
  EXPECT_EQ(batch["parameter_names"], Json({"FSC-A", "SSC-A", "FL1-A"}));
  const OrderedJson& r = batch["results"];
  ASSERT_EQ(r.size(), 7);
  EXPECT_THAT(keys(r[0]), ElementsAre("gate_id", "count", "total_events", "percent_of_total", "parent_count",
                                      "percent_of_parent", "parameter_stats"));
  EXPECT_EQ(r[0]["gate_id"], "child");
  EXPECT_EQ(r[0]["count"], 4);
  EXPECT_EQ(r[0]["parent_count"], 6);
  expect_close(r[0]["percent_of_parent"], 4.0 / 6 * 100);
  EXPECT_EQ(keys(r[0]["parameter_stats"][0]), kStatKeys);
  EXPECT_EQ(r[1]["count"], 6);
  EXPECT_TRUE(r[1]["parent_count"].is_null());
  EXPECT_TRUE(r[1]["percent_of_parent"].is_null());
  EXPECT_EQ(r[1]["parameter_stats"], Json::array());
  EXPECT_EQ(r[2]["count"], 2);  // events 2 and 3 (FL1-A 4 and 8)
  // root and child together hold events 1 to 4. The FL1-A range would also take event 7, whose 16
  // is high enough, but that event lies outside both ancestors.
  EXPECT_EQ(r[2]["parent_count"], 4);
  ASSERT_EQ(r[2]["parameter_stats"].size(), 2);
  EXPECT_EQ(r[2]["parameter_stats"][0], r[2]["parameter_stats"][1]);
  EXPECT_EQ(r[2]["parameter_stats"][0]["median"], 6.0);
  // A request that names itself as its ancestor is its own parent, here events 1 and 2, so its
  // share is 100 percent. Index 999 is dropped, which leaves one row.
  EXPECT_EQ(r[3]["count"], 2);
  EXPECT_EQ(r[3]["parent_count"], 2);
  EXPECT_EQ(r[3]["percent_of_parent"], 100.0);
  ASSERT_EQ(r[3]["parameter_stats"].size(), 1);
  // near holds events 0 and 1 and far holds 6 and 7, so their intersection is empty. The count is
  // 0 although the gate of this request covers the whole file.
  EXPECT_EQ(r[4]["count"], 0);
  EXPECT_EQ(r[4]["parent_count"], 0);
  EXPECT_TRUE(r[4]["percent_of_parent"].is_null());
  EXPECT_EQ(r[4]["percent_of_total"], 0.0);
  for (const auto& result : r) {
    EXPECT_EQ(result["total_events"], 8);
    EXPECT_FALSE(result.contains("error"));
  }
}

TEST_F(GateStatisticsFile, BatchReportsAGateThatCannotBeCountedInItsOwnAndItsChildrensResults) {
  const std::string not_loaded =
      "Label set 'batch-missing' is not loaded, so the population it defines cannot be evaluated. Re-import the "
      "labels for this file.";
  // labels fails by itself, below fails through its ancestor, both has a fault of its own as well
  // as a failed ancestor, and sibling has no link to any of them. The command as a whole still
  // answers.
  const Json requests = Json::array({
      request("labels", label_gate("batch-missing", 1), {}),
      request("below", range_gate(0, 0, 100), {"labels"}),
      request("both", range_gate(9, 0, 100), {"labels"}),
      request("sibling", range_gate(0, 0, 100), {}),
  });
  const OrderedJson r = answer_of("get_batch_gate_statistics",
                                  Json{{"path", path_}, {"requests", requests}})["results"];
  EXPECT_EQ(r[0]["count"], 0);
  EXPECT_EQ(r[0]["error"], not_loaded);
  // A failed gate keeps its parameter rows, filled in as for an empty population, so the result
  // has the same shape as a counted one.
  EXPECT_EQ(r[0]["parameter_stats"][0]["count"], 0);
  EXPECT_EQ(r[1]["count"], 0);
  // The parent count is 0 and not null, because a parent was named even though it could not be
  // counted.
  EXPECT_EQ(r[1]["parent_count"], 0);
  EXPECT_TRUE(r[1]["percent_of_parent"].is_null());
  EXPECT_EQ(r[1]["error"], "its parent population 'labels' could not be counted: " + not_loaded);
  EXPECT_EQ(r[2]["error"], "Parameter index 9 out of range");  // its own failure comes first
  EXPECT_EQ(r[3]["count"], 8);
  EXPECT_FALSE(r[3].contains("error"));
  EXPECT_EQ(keys(r[1]).back(), "error");
}

TEST_F(GateStatisticsFile, BatchLabelGatesReadOnlyTheSetsMadeForThisFile) {
  auto file = dataset_cache::get_or_open(path_);
  ASSERT_TRUE(file);
  // Events 1, 2, 4, 5 and 6 carry label 1, which gives the count of 5 below. The set is bound to
  // this path and to the fingerprint of the loaded file.
  ASSERT_TRUE(label_store::insert("batch-own", {{0, 1, 1, 0, 1, 1, 1, 0}, {"a", "b"}, "test"},
                                  {path_, label_binding_fingerprint(**file)}));
  // This set is in the store and would give 8 events, but it is bound to another path and
  // fingerprint, so the gate has to report it as not loaded.
  ASSERT_TRUE(
      label_store::insert("batch-other", {{1, 1, 1, 1, 1, 1, 1, 1}, {"a", "b"}, "test"}, {"/other.fcs", "feed"}));
  const Json requests = Json::array(
      {request("own", label_gate("batch-own", 1), {}), request("other", label_gate("batch-other", 1), {})});
  const OrderedJson r = answer_of("get_batch_gate_statistics",
                                  Json{{"path", path_}, {"requests", requests}})["results"];
  EXPECT_EQ(r[0]["count"], 5);
  EXPECT_FALSE(r[0].contains("error"));
  EXPECT_EQ(r[1]["count"], 0);
  EXPECT_THAT(r[1]["error"].get<std::string>(), HasSubstr("Label set 'batch-other' is not loaded"));
}

TEST_F(GateStatisticsFile, BatchRefusesAMalformedRequestSet) {
  const std::string command = "get_batch_gate_statistics";
  auto run = [&](Json requests) {
    return failure_of(command, Json{{"path", path_}, {"requests", std::move(requests)}});
  };
  // The set has two faults, the unknown ancestor zz and the second a. The duplicate is reported
  // although zz stands earlier in the list, so it takes precedence.
  EXPECT_EQ(run(Json::array({request("a", range_gate(0, 0, 1), {}), request("b", range_gate(0, 0, 1), {"zz"}),
                             request("a", range_gate(0, 0, 1), {})})),
            "Failed to compute statistics: Gating error: Duplicate gate id: a");
  EXPECT_EQ(
      run(Json::array({request("a", range_gate(0, 0, 1), {}), request("b", range_gate(0, 0, 1), {"a", "zz"})})),
      "Failed to compute statistics: Gate not found: ancestor 'zz' of gate 'b' was not included in the request set");
  // The key has to be present even though its value may be null: leaving it out is not taken as a
  // request for all parameters.
  Json missing = request("a", range_gate(0, 0, 1), {});
  missing.erase("parameter_indices");
  EXPECT_EQ(run(Json::array({missing})),
            "invalid args `requests` for command `get_batch_gate_statistics`: missing field `parameter_indices`");
  EXPECT_THAT(run(Json::array({5})), HasSubstr("struct GateStatsRequest"));
  EXPECT_EQ(
      failure_of(command, Json{{"path", path_}}),
      "invalid args `requests` for command `get_batch_gate_statistics`: command get_batch_gate_statistics missing "
      "required key requests");
  // An empty request list does not skip the work on the file: a path that cannot be opened fails
  // here, and so does a bad matrix in the next case.
  EXPECT_THAT(failure_of(command, Json{{"path", "/no/such.fcs"}, {"requests", Json::array()}}),
              HasSubstr("Failed to open FCS file: "));
  EXPECT_EQ(failure_of(command, Json{{"path", path_},
                                     {"requests", Json::array()},
                                     {"spilloverChannels", {"FSC-A", "SSC-A"}},
                                     {"spilloverValues", {1, 0, 1}}}),
            "Invalid spillover matrix: expected 4 values for 2 channels");
}

TEST_F(GateStatisticsFile, BatchReadsTheArrayFormOfARequestAndAnEmptySet) {
  // A request may also be given by position: id, gate, ancestor ids, parameter indices. FSC-A from
  // 0 to 35 holds 10, 20 and 30.
  const Json requests = Json::array({Json::array({"a", range_gate(0, 0, 35), Json::array(), Json{0}})});
  OrderedJson batch = answer_of("get_batch_gate_statistics", Json{{"path", path_}, {"requests", requests}});
  EXPECT_EQ(batch["results"][0]["count"], 3);
  batch = answer_of("get_batch_gate_statistics", Json{{"path", path_}, {"requests", Json::array()}});
  EXPECT_EQ(batch["results"], Json::array());
  EXPECT_EQ(batch["parameter_names"].size(), 3);
}

// The batch over a hierarchy of ten gates, four levels deep, on a real file equals the one-gate
// command for each gate with its ancestors as the parent.
TEST(BatchGateStatistics, EqualsTheOneGateCommandForEveryGateOfAHierarchyOnARealFile) {
  const std::string path = shared_fcs("100715.fcs");
  // A range this wide takes in the whole file, so the statistics in whole describe all events and
  // supply the thresholds for the gates below.
  const Json everything = range_gate(0, -1e300, 1e300);
  const OrderedJson whole = answer_of("get_gate_statistics", Json{{"path", path}, {"gate", everything}});
  ASSERT_EQ(whole["count"], 65016);
  const OrderedJson& p = whole["parameter_stats"];
  // These helpers read through p, which refers into whole, so whole has to stay alive and
  // unchanged while the tree is built.
  auto median = [&](int i) { return p[i]["median"].get<double>(); };
  auto max = [&](int i) { return p[i]["max"].get<double>(); };
  auto min = [&](int i) { return p[i]["min"].get<double>(); };

  struct Node {
    std::string id;
    Json gate;
    std::vector<std::string> ancestors;
  };
  // The thresholds come from medians and extremes of the data, so the gates are meant to cut
  // through populated regions and keep events even deep in the tree. The tree mixes rectangle,
  // range, quadrant, ellipse, polygon and boolean gates, so that each kind is compared between the
  // two commands.
  const std::vector<Node> tree = {
      {"cells", rectangle_gate(0, 3, median(0) * 0.4, max(0), min(3), median(3) * 3), {}},
      {"high", range_gate(6, median(6), max(6)), {"cells"}},
      {"low", range_gate(6, min(6), median(6)), {"cells"}},
      {"q",
       Json{{"type", "quadrant"},
            {"x_param_index", 7},
            {"y_param_index", 8},
            {"center_x", median(7)},
            {"center_y", median(8)},
            {"quadrant_index", 0}},
       {"cells", "high"}},
      {"ellipse",
       Json{{"type", "ellipse"},
            {"x_param_index", 9},
            {"y_param_index", 10},
            {"center_x", median(9)},
            {"center_y", median(10)},
            {"radius_x", std::abs(median(9)) + 50},
            {"radius_y", std::abs(median(10)) + 50},
            {"rotation", 0.3}},
       {"cells", "high"}},
      {"poly",
       Json{{"type", "polygon"},
            {"x_param_index", 11},
            {"y_param_index", 12},
            {"vertices", {{min(11), min(12)}, {max(11), min(12)}, {median(11), max(12)}}}},
       {"cells", "low"}},
      {"deep", range_gate(13, min(13), median(13)), {"cells", "high", "q"}},
      {"deeper", range_gate(14, median(14), max(14)), {"cells", "high", "q", "deep"}},
      {"or",
       Json{{"type", "boolean"},
            {"operation", "or"},
            {"operands", {range_gate(1, min(1), median(1)), range_gate(2, median(2), max(2))}}},
       {"cells", "low", "poly"}},
      {"not", Json{{"type", "boolean"}, {"operation", "not"}, {"operands", {range_gate(4, min(4), median(4))}}}, {}},
  };
  Json requests = Json::array();
  for (const Node& n : tree) requests.push_back(request(n.id, n.gate, n.ancestors));
  const OrderedJson batch = answer_of("get_batch_gate_statistics", Json{{"path", path}, {"requests", requests}});
  ASSERT_EQ(batch["results"].size(), tree.size());
  EXPECT_EQ(batch["parameter_names"].size(), 16);

  for (std::size_t k = 0; k < tree.size(); ++k) {
    SCOPED_TRACE(tree[k].id);
    const OrderedJson& b = batch["results"][k];
    Json single{{"path", path}, {"gate", tree[k].gate}};
    // The one-gate command takes a single parent gate, so several ancestors are joined with
    // and_gate. A request without ancestors leaves parentGate out, and both answers then have null
    // in the parent fields.
    if (!tree[k].ancestors.empty()) {
      std::vector<Json> gates;
      for (const auto& id : tree[k].ancestors)
        for (const Node& n : tree)
          if (n.id == id) gates.push_back(n.gate);
      single["parentGate"] = gates.size() == 1 ? gates[0] : and_gate(gates);
    }
    const OrderedJson s = answer_of("get_gate_statistics", single);
    // Two empty populations would agree without showing anything, so each gate must hold events.
    EXPECT_GT(b["count"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(b["gate_id"], tree[k].id);
    EXPECT_FALSE(b.contains("error"));
    for (const char* key : {"count", "total_events", "percent_of_total", "parent_count", "percent_of_parent"})
      EXPECT_EQ(b[key], s[key]) << key;
    ASSERT_EQ(b["parameter_stats"].size(), s["parameter_stats"].size());
    for (std::size_t i = 0; i < b["parameter_stats"].size(); ++i) {
      const OrderedJson& x = b["parameter_stats"][i];
      const OrderedJson& y = s["parameter_stats"][i];
      // Counts and statistics taken from the ordered values do not depend on the order of the
      // events, so they have to match exactly.
      for (const char* key :
           {"param_index", "param_name", "count", "median", "geometric_mean_n", "min", "max", "robust_cv"})
        EXPECT_EQ(x[key], y[key]) << key;
      // These rest on sums, whose last digits can change with the order in which the values are
      // added, so a small difference is allowed.
      for (const char* key : {"mean", "geometric_mean", "std_dev", "cv"}) expect_close(x[key], y[key], 1e-9);
    }
  }
}

// ---- the batch routines ----

TEST(SummarizeParameter, FollowsTheDefinitionsOnSmallLists) {
  // The values are given in falling order, so the result cannot lean on sorted input. The squared
  // distances from 5.5 add up to 82.5, and the root of 82.5 / 9 is about 3.0277.
  std::vector<double> ten = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  ParameterStatistics s = gate_stats::summarize_parameter(ten);
  EXPECT_EQ(s.count, 10u);
  EXPECT_DOUBLE_EQ(s.mean, 5.5);
  EXPECT_DOUBLE_EQ(s.median, 5.5);
  EXPECT_NEAR(s.std_dev, 3.0276503540974917, 1e-12);
  EXPECT_NEAR(s.cv, 55.04818825631803, 1e-9);
  // P84.13 = 8.5717 and P15.87 = 2.4283 at ranks 9 x 0.8413 and 9 x 0.1587.
  ASSERT_TRUE(s.robust_cv);
  EXPECT_NEAR(*s.robust_cv, (8.5717 - 2.4283) * 0.5 / 5.5 * 100, 1e-9);
  ASSERT_TRUE(s.geometric_mean);
  EXPECT_NEAR(*s.geometric_mean, 4.528728688116765, 1e-12);
  EXPECT_EQ(s.geometric_mean_n, 10u);
  EXPECT_EQ(s.min, 1);
  EXPECT_EQ(s.max, 10);

  // NaN and infinity are dropped, which leaves -1, 0, 2 and 3. Of these, 2 and 3 are positive and
  // enter the geometric mean.
  std::vector<double> mixed = {kNaN, 3, std::numeric_limits<double>::infinity(), -1, 0, 2};
  s = gate_stats::summarize_parameter(mixed);
  EXPECT_EQ(s.count, 4u);
  EXPECT_EQ(s.median, 1);  // (0 + 2) / 2
  EXPECT_EQ(s.geometric_mean_n, 2u);
  EXPECT_EQ(s.min, -1);
  EXPECT_EQ(s.max, 3);

  // The robust cv divides by the median, which is 0 here, so it is left empty. The plain cv
  // divides by the mean, which is 1.
  std::vector<double> zero_median = {-1, 0, 0, 5};
  s = gate_stats::summarize_parameter(zero_median);
  EXPECT_FALSE(s.robust_cv);
  EXPECT_FALSE(std::isnan(s.cv));

  // In this record an undefined std_dev or cv is NaN, while an undefined robust_cv or
  // geometric_mean is an empty optional. The command answers show both as null.
  std::vector<double> one = {7};
  s = gate_stats::summarize_parameter(one);
  EXPECT_TRUE(std::isnan(s.std_dev));
  EXPECT_TRUE(std::isnan(s.cv));
  EXPECT_FALSE(s.robust_cv);
  EXPECT_EQ(s.median, 7);

  // Values far from 1 take part in the geometric mean like any other.
  std::vector<double> wide = {1e-200, 1e200, 3, 1e69, 1e71, 5e-71, 2, 7, 0.5};
  // Logarithms keep the terms small: 1e200 adds about 460.5 and 1e-200 takes the same away. The
  // geometric mean comes to about 7.8e7, so the tolerance below is scaled by the expected value.
  double log_sum = 0;
  for (double v : wide) log_sum += std::log(v);
  const double expected = std::exp(log_sum / 9);
  s = gate_stats::summarize_parameter(wide);
  ASSERT_TRUE(s.geometric_mean);
  EXPECT_NEAR(*s.geometric_mean, expected, 1e-12 * expected);

  std::vector<double> none = {kNaN};
  s = gate_stats::summarize_parameter(none);
  EXPECT_EQ(s.count, 0u);
  EXPECT_TRUE(std::isnan(s.mean) && std::isnan(s.median) && std::isnan(s.min) && std::isnan(s.max));
  EXPECT_FALSE(s.geometric_mean);
}

// The order statistics of the definitions, from a full sort of the finite values.
void expect_order_statistics_of_a_sort(std::vector<double> values) {
  std::vector<double> sorted;
  for (double v : values)
    if (std::isfinite(v)) sorted.push_back(v);
  std::sort(sorted.begin(), sorted.end());
  const std::size_t m = sorted.size();
  auto percentile = [&](double p) {
    // The rank runs from 0 to m - 1 and may fall between two values. With m = 5, the percentile
    // 84.13 has rank 3.3652, so it is 0.6348 of sorted[3] plus 0.3652 of sorted[4].
    const double r = static_cast<double>(m - 1) * (p / 100);
    const auto lo = static_cast<std::size_t>(std::floor(r)), hi = static_cast<std::size_t>(std::ceil(r));
    if (lo == hi) return sorted[lo];
    const double f = r - static_cast<double>(lo);
    // The comparison below is exact, so the form of this expression matters: adding f times the
    // difference to the lower value could round differently, and that difference could overflow
    // for the widest list.
    return (1 - f) * sorted[lo] + f * sorted[hi];
  };
  const double median = m % 2 == 1 ? sorted[m / 2] : (sorted[m / 2 - 1] + sorted[m / 2]) * 0.5;
  const ParameterStatistics s = gate_stats::summarize_parameter(values);
  EXPECT_EQ(s.count, m);
  EXPECT_EQ(s.median, median);
  EXPECT_EQ(s.min, sorted.front());
  EXPECT_EQ(s.max, sorted.back());
  if (median != 0) {
    ASSERT_TRUE(s.robust_cv);
    EXPECT_EQ(*s.robust_cv, std::abs((percentile(84.13) - percentile(15.87)) * 0.5 / median) * 100);
  }
}

TEST(SummarizeParameter, LargeListsHaveTheOrderStatisticsOfASort) {
  // A fixed start value gives the same lists on each run. The multiplication wraps modulo 2^64,
  // and the top 53 bits scaled by 2^-53 give a number from 0 up to, but not including, 1.
  std::uint64_t state = 3;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  // An odd length makes the median a single element when all values are finite. The list even,
  // further down, drops one value, so its median is the mean of two.
  const std::size_t n = 200'001;
  std::vector<double> spread(n), outliers(n), ties(n), extreme(n), gaps(n);
  for (std::size_t i = 0; i < n; ++i) {
    spread[i] = uniform() * 6000 - 3000;
    outliers[i] = i % 1000 == 0 ? 1e12 : 100 + uniform();           // nearly all in one bucket of the range
    ties[i] = std::floor(uniform() * 3);                            // three values
    extreme[i] = i == 0 ? -1.7e308 : i == 1 ? 1.7e308 : uniform();  // a range wider than a double
    // A third of the list is NaN, so 133,334 of the 200,001 values are left to describe.
    gaps[i] = i % 3 == 0 ? kNaN : uniform() - 0.5;
  }
  for (const auto* list : {&spread, &outliers, &ties, &extreme, &gaps}) expect_order_statistics_of_a_sort(*list);
  // All values are equal, so the distance between min and max is 0.
  expect_order_statistics_of_a_sort(std::vector<double>(n, 4.25));
  std::vector<double> even(spread.begin(), spread.end() - 1);
  expect_order_statistics_of_a_sort(even);
}

fcs::EventMatrix matrix(std::size_t rows, std::size_t columns) {
  // Each cell holds its position counted row by row, so no two are alike: in a 4 by 3 matrix, row
  // 1 starts with 3.
  auto m = *fcs::EventMatrix::zeros(rows, columns);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < columns; ++j) m.at(i, j) = static_cast<double>(i * columns + j);
  return m;
}

gate_stats::GateStatsRequest batch_request(std::string id, gating::GateSpec gate, std::vector<std::string> ancestors) {
  // The empty index list, nullopt, asks for every column of the matrix.
  return {std::move(id), RecordGate{std::move(gate)}, std::move(ancestors), std::nullopt};
}

TEST(ComputeBatch, NamesColumnsBeyondTheParameterListByNumber) {
  const fcs::EventMatrix events = matrix(4, 3);
  // One name for three columns. The names filled in count from 1, so the column at index 1 becomes
  // P2.
  const std::vector<std::string> names = {"A"};
  const std::vector<gate_stats::GateStatsRequest> requests = {batch_request("all", gating::RangeSpec{0, 0, 100}, {})};
  auto results = gate_stats::compute_batch(events, names, requests, {});
  ASSERT_TRUE(results);
  ASSERT_EQ((*results)[0].parameter_stats.size(), 3u);
  EXPECT_EQ((*results)[0].parameter_stats[0].param_name, "A");
  EXPECT_EQ((*results)[0].parameter_stats[1].param_name, "P2");
  EXPECT_EQ((*results)[0].parameter_stats[2].param_name, "P3");
}

TEST(ComputeBatch, APoisonedLabelStoreIsReportedByTheGatesThatNeedIt) {
  const fcs::EventMatrix events = matrix(4, 2);
  const std::vector<std::string> names = {"A", "B"};
  std::vector<gate_stats::GateStatsRequest> requests = {
      batch_request("labels", gating::LabelSpec{"set", 1}, {}),
      batch_request("child", gating::RangeSpec{0, 0, 100}, {"labels"}),
      batch_request("plain", gating::RangeSpec{0, 0, 100}, {}),
  };
  // Takes the place of the store lookup and answers each name with the store's own lock error, so
  // the test does not have to poison a real lock.
  auto poisoned = [](std::string_view) -> std::expected<std::optional<label_store::Entry>, std::string> {
    return std::unexpected(label_store::lock_error());
  };
  // A failed lookup does not stop the gathering. The error travels in sets, and compute_batch
  // reports it for the label gate and for the child below it, while the call as a whole succeeds.
  const gate_stats::BatchLabelSets sets = gate_stats::gather_label_sets(requests, "fingerprint", poisoned);
  auto results = gate_stats::compute_batch(events, names, requests, sets);
  ASSERT_TRUE(results);
  const std::string lock = "Label store lock error: poisoned lock: another task failed inside";
  EXPECT_EQ((*results)[0].error, lock);
  EXPECT_EQ((*results)[1].error, "its parent population 'labels' could not be counted: " + lock);
  EXPECT_FALSE((*results)[2].error);
  // Column 0 holds 0, 2, 4 and 6, so the gate that needs no labels counts all 4 rows.
  EXPECT_EQ((*results)[2].count, 4u);
}

}  // namespace
}  // namespace morvantix::app
