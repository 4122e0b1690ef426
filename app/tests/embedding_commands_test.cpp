/*
 * Runs the embedding commands on a small generated FCS file and checks both their answers and the
 * state they leave behind. A successful request adds two computed columns to the cached dataset,
 * where the plot, label and clustering commands then meet them; progress is kept apart, under the
 * request's token. Calls within a test build on each other, since a request can add, replace or
 * remove the columns that the next one sees. The last tests cover channel suggestions and progress
 * reports directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/analysis/embedding_jobs.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;

// 300 events in three groups; the channels FSC-A, ssc-h, Time, Time-MSW and CD3.
struct EmbeddingFixture : ::testing::Test {
  morvantix::testing::TempDir dir;
  std::string fcs;
  void SetUp() override {
    std::vector<double> values;
    for (int i = 0; i < 300; ++i) {
      // Puts CD3 near 0, 40 or 80, at most 3 away: event 4 has g = 1 and gets 40 + sin(4) * 3,
      // about 37.7.
      const double g = i % 3;
      values.insert(values.end(),
                    {1000.0 + i, 500.0 + (i % 11), static_cast<double>(i), 0.5 * i, g * 40 + std::sin(i) * 3});
    }
    morvantix::testing::FcsWriter writer({"FSC-A", "ssc-h", "Time", "Time-MSW", "CD3"}, values);
    writer.data_type('D');
    fcs = writer.write(dir, "embed.fcs").string();
  }
  // Keys in `extra` replace the defaults one by one, and a null replaces a value without removing
  // its key. The default parameters 1 and 4 are ssc-h and CD3.
  Json request(Json extra) {
    Json body = {{"path", fcs}, {"parameters", {1, 4}}, {"maxPoints", 200}, {"nNeighbors", 10},
                 {"seed", 7},   {"token", "run"}};
    for (auto& [key, value] : extra.items()) body[key] = value;
    return Json{{"request", body}};
  }
  // Counts the columns of the cached dataset, computed ones included: 5 as written, 7 after an
  // embedding.
  std::size_t parameter_count() { return (*dataset_cache::get_or_open(fcs))->text.parameters.size(); }
};

TEST_F(EmbeddingFixture, AppendsTheCoordinatesAsComputedColumnsAndCachesTheResult) {
  OrderedJson first = answer_of("compute_embedding", request(Json::object()));
  EXPECT_EQ(first.dump(),
            R"({"xIndex":5,"yIndex":6,"xName":"UMAP1","yName":"UMAP2","embedded":200,"notEmbedded":100,"seed":7,)"
            R"("nNeighbors":10,"summary":"Embedded a deterministic subsample of 200 of 300 events (seed 7). The )"
            R"(remaining 100 have no UMAP coordinates and do not appear on the plot.","cached":false})");
  // The command has dropped its token's progress by the time it answers.
  EXPECT_EQ(answer_of("embedding_progress", {{"token", "run"}}), nullptr);

  // The plot commands read the new columns by index.
  OrderedJson scatter = answer_of("get_scatter_data", {{"path", fcs}, {"xIndex", 5}, {"yIndex", 6}});
  EXPECT_EQ(scatter["x_name"], "UMAP1");
  EXPECT_EQ(scatter["y_name"], "UMAP2");
  // The 300 - 200 events outside the subsample have no finite coordinates, so the plot leaves them
  // out.
  EXPECT_EQ(scatter["omitted_nonfinite"], 100);
  EXPECT_EQ(scatter["x_values"].size(), 200u);
  const auto file = *dataset_cache::get_or_open(fcs);
  EXPECT_TRUE(file->text.parameters[5].derived);
  EXPECT_EQ(file->events.columns(), 7u);

  // The token is not part of what identifies a result: a new one still gets the cached answer.
  OrderedJson again = answer_of("compute_embedding", request({{"token", "other"}}));
  EXPECT_EQ(again["cached"], true);
  // The only field that may differ, reset so that the rest can be compared whole.
  again["cached"] = false;
  EXPECT_EQ(again, first);
  EXPECT_EQ(*dataset_cache::get_or_open(fcs), file) << "a cached answer leaves the file alone";

  // Another request replaces the columns at the same indices; the result is deterministic.
  OrderedJson seeded = answer_of("compute_embedding", request({{"seed", 8}}));
  EXPECT_EQ(seeded["cached"], false);
  EXPECT_EQ(seeded["xIndex"], 5);
  // Still 5 + 2: the old pair was replaced, not added to.
  EXPECT_EQ(parameter_count(), 7u);
  const std::vector<double> umap8 = (*dataset_cache::get_or_open(fcs))->events.column(5);
  // Puts the seed 7 columns back in between, so the next request cannot pass merely because its
  // columns are still in place.
  answer_of("compute_embedding", request(Json::object()));
  answer_of("compute_embedding", request({{"seed", 8}}));
  const std::vector<double> umap8_again = (*dataset_cache::get_or_open(fcs))->events.column(5);
  ASSERT_EQ(umap8.size(), umap8_again.size());
  for (std::size_t i = 0; i < umap8.size(); ++i) {
    // NaN is unequal to itself, so comparing the vectors directly would fail on events without
    // coordinates.
    EXPECT_TRUE(umap8[i] == umap8_again[i] || (std::isnan(umap8[i]) && std::isnan(umap8_again[i]))) << i;
  }

  // A file evicted from the dataset cache no longer holds the columns: computed afresh.
  answer_of("evict_fcs_file", {{"path", fcs}});
  EXPECT_EQ(answer_of("compute_embedding", request({{"seed", 8}}))["cached"], false);
}

// A null option means its default, here seed 42 and 15 neighbours; the default point limit leaves
// room for all 300 events.
TEST_F(EmbeddingFixture, DefaultsAndWholeFileEmbeddings) {
  OrderedJson all = answer_of("compute_embedding",
                              request({{"maxPoints", nullptr}, {"nNeighbors", nullptr}, {"seed", nullptr}}));
  EXPECT_EQ(all["seed"], 42);
  EXPECT_EQ(all["nNeighbors"], 15);
  EXPECT_EQ(all["notEmbedded"], 0);
  EXPECT_EQ(all["summary"], "Embedded all 300 events.");
  EXPECT_EQ(answer_of("get_scatter_data", {{"path", fcs}, {"xIndex", 5}, {"yIndex", 6}})["omitted_nonfinite"], 0);
}

// A refused request also removes the columns of an earlier success, taking the count from 7 back
// to 5.
TEST_F(EmbeddingFixture, RefusedRequestsLeaveTheFileWithoutComputedColumns) {
  answer_of("compute_embedding", request(Json::object()));
  ASSERT_EQ(parameter_count(), 7u);
  const std::string refusal =
      " cannot be embedded on: it is either out of range or itself a computed column. Embed on measured channels.";
  // Index 5 exists at this point, as UMAP1, and is refused for being computed. Index 9 further
  // down is out of range and gets the same message.
  EXPECT_EQ(failure_of("compute_embedding", request({{"parameters", {1, 5}}})), "Parameter 5" + refusal);
  EXPECT_EQ(parameter_count(), 5u);
  EXPECT_EQ((*dataset_cache::get_or_open(fcs))->events.columns(), 5u);

  // Adds the columns again, so that the next failure has something to remove.
  answer_of("compute_embedding", request(Json::object()));
  EXPECT_EQ(failure_of("compute_embedding", request({{"parameters", {1}}})),
            "Embedding failed: Clustering error: UMAP needs at least 2 parameters to reduce, got 1");
  EXPECT_EQ(parameter_count(), 5u);
  EXPECT_EQ(failure_of("compute_embedding", request({{"parameters", Json::array()}})),
            "Embedding failed: Clustering error: UMAP needs at least 2 parameters to reduce, got 0");
  // The limit is strict: 10 events are too few for 10 neighbours, 11 would be the least.
  EXPECT_EQ(failure_of("compute_embedding", request({{"maxPoints", 10}})),
            "Embedding failed: Clustering error: need more than 10 events to build a 10-neighbour graph, have 10");
  EXPECT_EQ(failure_of("compute_embedding", request({{"parameters", {1, 9}}})), "Parameter 9" + refusal);
  Json no_token = request(Json::object());
  no_token["request"].erase("token");
  EXPECT_EQ(failure_of("compute_embedding", no_token),
            "invalid args `request` for command `compute_embedding`: missing field `token`");
  EXPECT_TRUE(failure_of("compute_embedding", request({{"path", dir.path().string() + "/none.fcs"}}))
                  .starts_with("Failed to open FCS file: "));
}

TEST_F(EmbeddingFixture, ComputedColumnsChangeNeitherLabelBindingsNorSuggestions) {
  std::string labels;
  for (int i = 0; i < 300; ++i) labels += (i % 2 ? "a\n" : "b\n");
  const std::string label_path = dir.write("labels.csv", labels).string();
  const std::string set_id = answer_of(
      "import_label_column",
      {{"request", {{"fcsPath", fcs}, {"labelPath", label_path}, {"hasHeader", false}, {"column", 0}}}})["setId"];
  answer_of("compute_embedding", request(Json::object()));
  // The labels were bound while the file had 5 columns and must still be found now that it has 7.
  auto lookup = label_store::lookup(set_id, **dataset_cache::get_or_open(fcs));
  ASSERT_TRUE(lookup) << lookup.error();
  // A lookup can succeed and still hold null, so success alone is not enough.
  EXPECT_NE(*lookup, nullptr);

  // Time-MSW and CD3; the computed columns 5 and 6 are left out.
  EXPECT_EQ(answer_of("suggested_embedding_parameters", {{"path", fcs}}).dump(), "[3,4]");
  EXPECT_EQ(failure_of("cluster_into_populations",
                       {{"request", {{"fcsPath", fcs}, {"parameters", {4, 5}}, {"algorithm", "kmeans"}, {"k", 2}}}}),
            "Clustering error: 'UMAP1' is a computed column, which only covers the events in its subsample. Cluster "
            "on measured channels.");
}

TEST(EmbeddingChannels, ScatterTimeAndComputedChannelsAreNotSuggested) {
  struct Case {
    const char* name;
    bool derived;
    bool suggested;
  };
  // Case and outer spaces do not matter. `Time` must be the whole name, so TIMER is suggested,
  // while fscore is refused although it only begins like a scatter channel.
  const Case cases[] = {{"FSC-A", false, false},   {"ssc-h", false, false}, {" Time ", false, false},
                        {"Time-MSW", false, true}, {"CD3", false, true},    {"UMAP1", true, false},
                        {"fscore", false, false},  {"TIMER", false, true}};
  for (const Case& c : cases) {
    fcs::FcsParameter p;
    p.name = c.name;
    p.derived = c.derived;
    EXPECT_EQ(is_suggested_channel(p), c.suggested) << c.name;
  }
}

TEST(EmbeddingProgress, StoresReportsInSteps) {
  ProgressState state{-1.0f, "steps"};
  auto progress = [] { return answer_of("embedding_progress", {{"token", "steps"}}); };
  EXPECT_EQ(progress(), nullptr);
  // The numbers are the stage, the fraction of that stage and the overall fraction.
  record_embedding_progress(state, {0, 0.5f, 0.135f});
  EXPECT_EQ(progress().dump(), R"({"stage":"Finding nearest neighbours","overall":0.135,"stageFraction":0.5})");
  record_embedding_progress(state, {0, 0.51f, 0.139f});  // 0.004 further: not stored
  EXPECT_EQ(progress()["overall"], 0.135);
  // 0.285 is 0.15 beyond the last stored value, so this report is stored.
  record_embedding_progress(state, {1, 0.5f, 0.285f});
  EXPECT_EQ(progress().dump(), R"({"stage":"Building the neighbour graph","overall":0.285,"stageFraction":0.5})");
  record_embedding_progress(state, {2, 1.0f, 1.0f});
  record_embedding_progress(state, {2, 1.0f, 1.0f});
  EXPECT_EQ(progress().dump(), R"({"stage":"Laying out the embedding","overall":1.0,"stageFraction":1.0})");
  forget_embedding_progress("steps");
  EXPECT_EQ(progress(), nullptr);
}

// Run directly, the job leaves its last report in place, unlike the command, so the test has to
// forget the token itself.
TEST_F(EmbeddingFixture, TheJobReportsItsStagesUnderItsToken) {
  EmbedJob job{fcs, {1, 4}, "job-token", 100, 10, 3};
  auto result = run_embedding_job(job);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(answer_of("embedding_progress", {{"token", "job-token"}}).dump(),
            R"({"stage":"Laying out the embedding","overall":1.0,"stageFraction":1.0})");
  forget_embedding_progress("job-token");
}

}  // namespace
}  // namespace morvantix::app
