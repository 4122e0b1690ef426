// The gating model's prediction record and its answer, the population selection, the stores of
// recent predictions, and runs shared by callers that ask for the same thing at once.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_model/joined_runs.hpp"
#include "app/ai/gating_model/prediction_cache.hpp"
#include "app/tests/temp_folder.hpp"
#include "app/tests/test_calls.hpp"
#include "core/model/bundle.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using gating_model::ModelPrediction;

// The result of get() is dereferenced without a check, so each test that calls this needs the
// bundle to be there.
const model::ModelBundle& built_in() { return *model::bundle::get(); }

TEST(PopulationSelection, RequestedNamesMapOntoTheModelsNames) {
  // The reader is set for the whole process, not for one test. Clearing it first keeps the result
  // independent of the order in which the tests run.
  gating_model::set_population_reader(nullptr);  // the names as the model alone reads them
  const std::vector<std::string> requested{" NK ", "NK", "b", "T", "Lymphoid cells", "viability", "Liver"};
  // Seven requests give five names in the order first met: " NK " is trimmed and merges with "NK",
  // "T" is read as CD3, and "viability" and "Liver" both end at Live, which is listed once.
  EXPECT_EQ(gating_model::match_requested_populations(built_in(), requested),
            (std::vector<std::string>{"NK", "B-cell", "CD3", "Lymphocytes", "Live"}));
  // The same five names come back sorted, so the order of a request does not change its targets.
  // The store tests below use this function's result as the key of an entry.
  EXPECT_EQ(gating_model::target_population_names(built_in(), requested),
            (std::vector<std::string>{"B-cell", "CD3", "Live", "Lymphocytes", "NK"}));
  // A gate name stays as typed; a cascade key is kept; other spellings go through the shorthands.
  const struct {
    const char* name;
    const char* result;
  } cases[] = {{"lymphocytes", "lymphocytes"},
               {"LYMPHOCYTES", "Lymphocytes"},
               {"Lymphocytes", "Lymphocytes"},
               {"bcell", "bcell"},
               {"BCell", "B-cell"},
               {"lymph", "Lymphocytes"},
               {"lym", "lym"},
               {"viab", "Live"},
               {"liv", "liv"},
               {"  Basophil\t", "Basophil"},
               {"cd4-t", "cd4-t"}};
  // Each spelling is asked for alone: several of them end at Lymphocytes, and in one request the
  // duplicates would be merged.
  for (const auto& c : cases) {
    EXPECT_EQ(gating_model::match_requested_populations(built_in(), std::vector<std::string>{c.name}),
              std::vector<std::string>{c.result})
        << c.name;
  }
  // Nothing requested: every population of the cascade; an empty request: none.
  EXPECT_EQ(gating_model::target_population_names(built_in(), std::nullopt),
            (std::vector<std::string>{"B-cell", "CD4-T", "CD8-T", "Live", "Lymphocytes", "Monocyte", "NK", "NK-T"}));
  EXPECT_TRUE(gating_model::target_population_names(built_in(), std::vector<std::string>{}).empty());
}

TEST(PopulationSelection, TheGatingPlansReaderPlacesOtherNames) {
  // The reader answers for one exact text and returns nullopt for the rest, which leaves those
  // names to the model's own reading.
  gating_model::set_population_reader([](std::string_view text) -> std::optional<std::string> {
    if (text == "CD4+ T cells") return "CD4-T";
    return std::nullopt;
  });
  // The request has a leading space that the reader's comparison would not accept, so a match
  // shows that names are trimmed before the reader sees them. "NK" gets nullopt from the reader
  // and still resolves.
  EXPECT_EQ(gating_model::match_requested_populations(built_in(), std::vector<std::string>{" CD4+ T cells", "NK"}),
            (std::vector<std::string>{"CD4-T", "NK"}));
  // Removing the reader also protects later tests from it. Without it the same text matches
  // nothing and passes through unchanged instead of being dropped.
  gating_model::set_population_reader(nullptr);
  EXPECT_EQ(gating_model::match_requested_populations(built_in(), std::vector<std::string>{"CD4+ T cells"}),
            (std::vector<std::string>{"CD4+ T cells"}));
}

// Live is asked for first but comes fourth, because its chain is longer than one gate. CD3 is the
// name outside the cascade, so it stays among the one-gate names, between Lymphocytes and NK as in
// the request.
TEST(PopulationSelection, ChainsByDepth) {
  // One-gate chains first; equal depths keep their order; a name outside the cascade counts 1.
  EXPECT_EQ(gating_model::order_by_chain_depth(
                built_in(), std::vector<std::string>{"Live", "CD4-T", "Lymphocytes", "CD3", "Monocyte", "NK"}),
            (std::vector<std::string>{"Lymphocytes", "CD3", "NK", "Live", "CD4-T", "Monocyte"}));
}

TEST(PopulationCascade, GatesShareHeadsAndProbabilities) {
  // 4 cells of zero embeddings: every head gives the same probability to each cell.
  const std::size_t d = built_in().manifest.architecture.d_model;
  // One row of d floats for each of the 4 cells. Equal rows mean that a gate passes all cells or
  // none, so the checks below hold whatever weights and thresholds the bundle has.
  const std::vector<float> embeddings(4 * d, 0.0f);
  // The cache is handed to both evaluations below, and its sizes show what the second one could
  // reuse from the first.
  model::HeadCache cache;
  auto cd4 = gating_model::evaluate_population(built_in(), embeddings, 4, d, "CD4-T", cache);
  ASSERT_TRUE(cd4) << cd4.error().display();
  EXPECT_EQ(cache.head_outputs.size(), 1u);  // cd3 and cd4 run on one head
  auto cd8 = gating_model::evaluate_population(built_in(), embeddings, 4, d, "CD8-T", cache);
  ASSERT_TRUE(cd8);
  // CD8-T needed no new head output: it ran on the one already kept for CD4-T.
  EXPECT_EQ(cache.head_outputs.size(), 1u);
  // Two chains of two gates leave three probability sets, not four, because the cd3 gate that both
  // start with is kept once.
  EXPECT_EQ(cache.probabilities.size(), 3u);
  // The mask carries the name of the last gate of the chain, while threshold_chain lists both cd3
  // and cd4.
  EXPECT_EQ(cd4->mask.gate, "cd4");
  EXPECT_EQ(cd4->prediction.threshold_chain.size(), 2u);
  // One cell of four is 25 percent, so the expected share is the count times 25: here 0 for no
  // cell or 100 for all four.
  EXPECT_DOUBLE_EQ(cd4->prediction.percent_of_total, static_cast<double>(cd4->prediction.event_count) * 25.0);
  // A mask of the chain's positives narrows by every listed gate that has probabilities.
  const auto all = gating_model::chain_positive_mask(cache.probabilities, built_in(), 4, std::vector<std::string>{});
  EXPECT_EQ(all, std::vector<std::uint8_t>(4, 1));
  // No population evaluated so far uses the nk gate, so the cache has no probabilities for it.
  // Such a gate is skipped and every cell stays 1; it does not empty the mask.
  const auto unknown = gating_model::chain_positive_mask(cache.probabilities, built_in(), 4,
                                                         std::vector<std::string>{"nk"});
  EXPECT_EQ(unknown, std::vector<std::uint8_t>(4, 1));
  // Narrowing by both gates of the chain from cached probabilities alone must rebuild, cell by
  // cell, the mask that the CD4-T evaluation returned.
  const auto chain = gating_model::chain_positive_mask(cache.probabilities, built_in(), 4,
                                                       std::vector<std::string>{"cd3", "cd4"});
  EXPECT_EQ(chain, cd4->mask.cells);
  // No cell at all: no share to give.
  model::HeadCache empty;
  // A new cache is needed because the other one holds results for 4 cells. With 0 cells the call
  // still succeeds, and the share is NaN rather than a misleading 0; the answer's JSON turns such
  // a value into null.
  auto none = gating_model::evaluate_population(built_in(), {}, 0, d, "Lymphocytes", empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(std::isnan(none->prediction.percent_of_total));
}

// Fills one population and one gate with distinct values, and leaves blocked_by,
// parent_population, markers_unreadable, not_trained and chain_proposals untouched, so that the
// answer also shows how absent and empty values are written.
ModelPrediction small_prediction() {
  ModelPrediction p;
  p.sample_id = "s1";
  p.n_cells = 10;
  p.verdict = "answer";
  p.headline = "h";
  p.reasons = {"r1"};
  p.recommended_action = "a";
  p.novel_fraction = 0.1f;
  p.distribution_status = "typical";
  p.calibration_caveat = "c";
  p.markers_read = {"CD3"};
  p.model_provenance = "trained on x (y); thresholds fit on z";
  gating_model::PopulationPrediction pop;
  pop.population = "CD4-T";
  pop.label = "CD4+ T cell";
  pop.percent_of_total = 30;
  pop.event_count = 3;
  pop.threshold_chain = {{"cd3", 0.7f}, {"cd4", 0.2f}};
  pop.mean_probability = 0.1f;
  p.populations.push_back(pop);
  gating_model::SuggestedGate g;
  g.population = "CD4-T";
  g.label = "CD4+ T cell";
  g.x_param_index = 3;
  g.y_param_index = 4;
  g.x_name = "CD3";
  g.y_name = "CD4";
  // A triangle given by its three corners; the first one is not repeated to close it.
  g.vertices = {{0.5, 1}, {2, 1}, {2, 3.25}};
  g.captured_fraction = 1;
  g.contamination_fraction = 0.25;
  g.n_model_positive = 3;
  g.usable = true;
  p.suggested_gates.push_back(g);
  return p;
}

TEST(PredictionAnswer, KeysNumbersAndAbsentValues) {
  ModelPrediction p = small_prediction();
  // The whole text is compared, so the order of the keys counts too. Absent names are null and
  // empty lists are [], with no key left out. Fractional fields keep a decimal point (30.0) while
  // counts do not (10), and 0.1f stays 0.1 instead of the 0.10000000149011612 it would print as
  // when widened to a double.
  EXPECT_EQ(gating_model::to_json(p).dump(),
            R"({"sample_id":"s1","n_cells":10,"verdict":"answer","headline":"h","reasons":["r1"],)"
            R"("recommended_action":"a","novel_fraction":0.1,"distribution_status":"typical",)"
            R"("calibration_caveat":"c","markers_read":["CD3"],"markers_unreadable":[],"not_trained":[],)"
            R"("populations":[{"population":"CD4-T","label":"CD4+ T cell","percent_of_total":30.0,)"
            R"("event_count":3,"threshold_chain":[["cd3",0.7],["cd4",0.2]],"mean_probability":0.1,)"
            R"("blocked_by":null}],"suggested_gates":[{"population":"CD4-T","parent_population":null,)"
            R"("label":"CD4+ T cell","x_param_index":3,"y_param_index":4,"x_name":"CD3","y_name":"CD4",)"
            R"("vertices":[[0.5,1.0],[2.0,1.0],[2.0,3.25]],"captured_fraction":1.0,)"
            R"("contamination_fraction":0.25,"n_model_positive":3,"usable":true}],"chain_proposals":[],)"
            R"("model_provenance":"trained on x (y); thresholds fit on z"})");
  // Numbers that are not finite are null; the rest of the answer stays as it was.
  p.novel_fraction = std::numeric_limits<float>::quiet_NaN();
  p.populations[0].mean_probability = std::numeric_limits<float>::infinity();
  p.populations[0].percent_of_total = std::nan("");
  // The two optional names now hold values and must appear as strings where the first answer had
  // null.
  p.populations[0].blocked_by = "cd3";
  p.suggested_gates[0].parent_population = "CD3";
  const auto j = gating_model::to_json(p);
  EXPECT_EQ(j["novel_fraction"].dump(), "null");
  EXPECT_EQ(j["populations"][0]["mean_probability"].dump(), "null");
  EXPECT_EQ(j["populations"][0]["percent_of_total"].dump(), "null");
  EXPECT_EQ(j["populations"][0]["blocked_by"], "cd3");
  EXPECT_EQ(j["suggested_gates"][0]["parent_population"], "CD3");
  EXPECT_EQ(j["headline"], "h");
}

// ---- the stores ----

struct StoreFixture : ::testing::Test {
  morvantix::testing::TempDir dir;
  // Each test gets its own fixture object and so its own stores: entries and poisoned locks do not
  // reach the next test.
  prediction_cache::Stores stores;

  // Writing the same name again replaces the content. The tests choose a text of another length,
  // so the file's stamp, which includes its size, is sure to differ.
  std::string file(const std::string& name, const std::string& bytes = "x") { return dir.write(name, bytes).string(); }
  // The id serves as a marker: it tells which stored entry a lookup returned.
  static ModelPrediction named(std::string id) {
    ModelPrediction p;
    p.sample_id = std::move(id);
    return p;
  }
  // An empty context, but not a null one: the tests that use it only ask whether an entry has a
  // context.
  static prediction_cache::ContextRef context() { return std::make_shared<const chain_proposal::ChainRefitContext>(); }
  // Lists the entries as the stores give them, oldest first, each as file name and first
  // population. An entry without populations would make at(0) throw.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& e : stores.entries())
      out.push_back(e.path.substr(e.path.rfind('/') + 1) + ":" + e.populations.at(0));
    return out;
  }
};

TEST_F(StoreFixture, KeysCapacityAndChainContexts) {
  const std::string a = file("a.fcs"), b = file("b.fcs");
  stores.store(a, {"NK"}, named("1"), context());
  stores.store(a, {"B-cell"}, named("2"), context());
  stores.store(b, {"NK"}, named("3"), nullptr);
  // The same key again replaces the older entry, now the newest.
  stores.store(a, {"NK"}, named("4"), context());
  // Entry "1" is gone, and its replacement stands at the end instead of in the old first place.
  EXPECT_EQ(ids(), (std::vector<std::string>{"a.fcs:B-cell", "b.fcs:NK", "a.fcs:NK"}));
  const auto stamp = *prediction_cache::stamp_of(a);
  EXPECT_EQ(stores.find(a, stamp, {"NK"})->prediction.sample_id, "4");
  // The key is the whole list of populations; an entry for NK alone does not answer for NK with
  // B-cell.
  EXPECT_FALSE(stores.find(a, stamp, {"NK", "B-cell"}));
  // Another spelling of the path is another key.
  EXPECT_FALSE(stores.find(dir.path().string() + "//a.fcs", stamp, {"NK"}));

  // Only the three newest entries keep their chain context, and an entry stored without one has none.
  stores.store(b, {"B-cell"}, named("5"), context());
  // The order is now "2", "3", "4", "5". The newest three are "3", "4" and "5", so "2" loses the
  // context it was stored with. "3" takes up one of the three places although it has no context to
  // keep.
  const auto entries = stores.entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_FALSE(entries[0].has_chain_context);
  EXPECT_FALSE(entries[1].has_chain_context);  // stored without one
  EXPECT_TRUE(entries[2].has_chain_context);
  EXPECT_TRUE(entries[3].has_chain_context);

  // The 17th entry pushes out the oldest.
  for (int i = 0; i < 12; ++i) stores.store(b, {"P" + std::to_string(i)}, named("p"), nullptr);
  // The 4 entries from before and the 12 new ones make exactly 16, so nothing has been pushed out
  // yet.
  EXPECT_EQ(stores.entries().size(), 16u);
  EXPECT_EQ(ids().front(), "a.fcs:B-cell");
  stores.store(b, {"P12"}, named("p"), nullptr);
  EXPECT_EQ(stores.entries().size(), 16u);
  EXPECT_EQ(ids().front(), "b.fcs:NK");
}

TEST_F(StoreFixture, AFileThatChangedLeavesItsOlderEntries) {
  const std::string a = file("a.fcs", "first"), b = file("b.fcs");
  stores.store(a, {"NK"}, named("1"), nullptr);
  stores.store(a, {"B-cell"}, named("2"), nullptr);
  stores.store(b, {"NK"}, named("3"), nullptr);
  const auto before = *prediction_cache::stamp_of(a);
  file("a.fcs", "second, longer");
  const auto after = *prediction_cache::stamp_of(a);
  EXPECT_FALSE(stores.find(a, after, {"NK"}));  // the lookup never matches an older state
  // This store passes no stamp, so the file's present state is read inside it. It drops both
  // entries of the older state, the one for B-cell included, although its key differs from the new
  // one.
  stores.store(a, {"NK"}, named("4"), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"b.fcs:NK", "a.fcs:NK"}));
  // Even the old stamp finds nothing: the entry was removed and not merely hidden by the
  // comparison of states.
  EXPECT_FALSE(stores.find(a, before, {"NK"}));
  // A file deleted after its run is not stored.
  std::filesystem::remove(b);
  stores.store(b, {"CD3"}, named("5"), nullptr);
  EXPECT_EQ(stores.entries().size(), 2u);
}

TEST_F(StoreFixture, ReusableEntriesBySameTargetsThenByAnAnswerThatCoversThem) {
  const std::string a = file("a.fcs");
  // Builds a prediction from what reuse looks at: the verdict, the names of the predicted
  // populations and the untrained names. The numbers stay zero.
  const auto answer = [](std::string id, std::string verdict, std::vector<std::string> predicted,
                         std::vector<std::string> not_trained = {}) {
    ModelPrediction p = named(std::move(id));
    p.verdict = std::move(verdict);
    for (auto& name : predicted) p.populations.push_back({std::move(name), "", 0, 0, {}, 0, std::nullopt});
    p.not_trained = std::move(not_trained);
    return p;
  };
  // The stamp is read anew at each call, so the last check below sees the rewritten file.
  const auto reused = [&](const std::vector<std::string>& targets, bool chain_gates_on) -> std::string {
    const auto hit = stores.find_reusable(a, *prediction_cache::stamp_of(a), targets, chain_gates_on);
    return hit ? hit->prediction.sample_id : "none";
  };
  // The order of the three stores matters. All three predict CD3, so the id that comes back for
  // CD3 shows which newer entries were passed over.
  stores.store(a, {"CD3", "NK"}, answer("answer", "answer", {"CD3", "NK"}, {"Basophil"}), context());
  stores.store(a, {"B-cell"}, answer("abstain", "abstain", {"B-cell", "CD3"}), context());
  stores.store(a, {"Live"}, answer("no context", "answer", {"Live", "CD3"}), nullptr);
  const struct {
    std::vector<std::string> targets;
    bool chain_gates_on;
    const char* id;
  } cases[] = {
      {{"B-cell"}, true, "abstain"},    // the same targets, whatever the verdict
      {{"CD3", "NK"}, true, "answer"},  // the same targets
      {{"CD3"}, true, "answer"},        // covered by an answer; the abstention and the entry without context are not
      {{"CD3"}, false, "no context"},   // with the chain gates off the newest answer that covers it
      {{"Basophil"}, true, "answer"},   // listed as not trained
      {{"CD3", "Monocyte"}, true, "none"},  // a target no entry covers
      {{}, true, "answer"},                 // no targets: the newest answer of the file
      {{"Live"}, true, "none"},             // its own entry lacks the chain context
      {{"Live"}, false, "no context"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reused(c.targets, c.chain_gates_on), c.id)
        << fmt::format("{} {}", fmt::join(c.targets, ","), c.chain_gates_on);
  }
  // A rewritten file makes every entry of its path unusable.
  file("a.fcs", "rewritten, longer");
  // Not even an entry with exactly these targets is reused once the file's state differs.
  EXPECT_EQ(reused({"CD3", "NK"}, true), "none");
}

TEST_F(StoreFixture, TheChainGateSettingDecidesWhetherAnEntryWithoutContextIsReused) {
  const std::string a = file("a.fcs");
  // The key is built as a request for "nk" resolves it, so that reuse_prediction looks up the same
  // list.
  stores.store(a, gating_model::target_population_names(built_in(), std::vector<std::string>{"nk"}), named("1"),
               nullptr);
  // None of these texts turns the chain gates off, though they look like a zero or a no. With the
  // gates on, an entry without a chain context is refused.
  for (const char* on : {"00", "false", " 0"}) {
    testing::ScopedEnv env("MORVANTIX_CHAIN_GATES", on);
    EXPECT_FALSE(gating_model::reuse_prediction(a, std::vector<std::string>{"nk"}, stores)) << on;
  }
  testing::ScopedEnv off("MORVANTIX_CHAIN_GATES", "0");
  EXPECT_EQ(gating_model::reuse_prediction(a, std::vector<std::string>{"nk"}, stores)->sample_id, "1");
  // Nothing here called set_latest: the successful reuse itself made this prediction the latest.
  EXPECT_EQ(gating_model::latest_prediction(a, stores)->sample_id, "1");
}

TEST_F(StoreFixture, LatestPredictionBelongsToOnePathInOneState) {
  const std::string a = file("a.fcs", "first");
  EXPECT_FALSE(gating_model::latest_prediction(a, stores));
  stores.set_latest(a, prediction_cache::stamp_of(a), named("1"));
  EXPECT_EQ(gating_model::latest_prediction(a, stores)->sample_id, "1");
  // "/./" leads to the same file, but paths are compared as text, so this counts as another path.
  EXPECT_FALSE(gating_model::latest_prediction(dir.path().string() + "/./a.fcs", stores));
  file("a.fcs", "replaced at the same path");
  EXPECT_FALSE(gating_model::latest_prediction(a, stores));
  std::filesystem::remove(a);
  // A missing file has no stamp, and the kept prediction is not given out for it.
  EXPECT_FALSE(gating_model::latest_prediction(a, stores));
}

TEST_F(StoreFixture, ReuseMakesTheEntryTheLatestAndItsContextTheRefits) {
  const std::string a = file("a.fcs");
  auto ctx = std::make_shared<chain_proposal::ChainRefitContext>();
  ctx->path = a;
  stores.store(a, gating_model::target_population_names(built_in(), std::vector<std::string>{"nk"}), named("1"), ctx);
  // "nk" is a cascade key and stays as typed, so the entry's key differs from "NK". The next
  // lookup succeeds because only the space around its name is removed.
  EXPECT_FALSE(gating_model::reuse_prediction(a, std::vector<std::string>{"NK"}, stores));
  const auto hit = gating_model::reuse_prediction(a, std::vector<std::string>{" nk"}, stores);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->sample_id, "1");
  EXPECT_EQ(gating_model::latest_prediction(a, stores)->sample_id, "1");
  // chain_context_locked expects its caller to hold this lock, so the guard has to live until the
  // comparison is done.
  auto guard = stores.chain_lock().lock();
  // Comparing shared pointers compares addresses: the refit gets the very context stored with the
  // entry, not a copy.
  EXPECT_EQ(stores.chain_context_locked(), ctx);
}

// A store whose lock was poisoned by a failure inside it.
void poison(common::PoisonLock& lock) {
  try {
    // The guard has to be alive when the exception is thrown: unwinding destroys it, and that is
    // what marks the lock as poisoned. The catch therefore stands outside its scope.
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

TEST_F(StoreFixture, PoisonedLocksSkipTheirStore) {
  const std::string a = file("a.fcs");
  poison(stores.cache_lock());
  // Storing and looking up raise no error on a poisoned lock; the store just behaves as if it were
  // empty, and the caller would have to run the model.
  stores.store(a, {"NK"}, named("1"), nullptr);
  EXPECT_TRUE(stores.entries().empty());
  EXPECT_FALSE(gating_model::reuse_prediction(a, std::vector<std::string>{"NK"}, stores));
  // The latest prediction has a lock of its own, so it must be poisoned separately.
  poison(stores.latest_lock());
  stores.set_latest(a, prediction_cache::stamp_of(a), named("1"));
  EXPECT_FALSE(gating_model::latest_prediction(a, stores));
}

TEST_F(StoreFixture, RefitNeedsTheLatestChainContextOfThisFile) {
  const std::string a = file("a.fcs");
  // With no context at all the message asks for a first run; a context that belongs to another
  // path gives a different message further down.
  EXPECT_EQ(gating_model::refit_chains(a, {}, stores).error(), "Run the model on this file first.");
  auto ctx = std::make_shared<chain_proposal::ChainRefitContext>();
  ctx->path = a;
  ctx->stamp = prediction_cache::stamp_of(a);
  stores.set_chain_context(ctx);
  EXPECT_TRUE(gating_model::refit_chains(a, {}, stores));
  // A context of the file in another state (or of no known state) is not refitted.
  const std::string changed =
      "This file has changed on disk since the model ran on it (0 cells then), so its threshold chains cannot be "
      "refitted from that run. Run the model on the file again, then refit.";
  // One byte more is enough to make the recorded state differ from the file on disk.
  app::FileStamp larger = *ctx->stamp;
  larger.size += 1;
  for (const std::optional<app::FileStamp>& stamp : {std::optional<app::FileStamp>{}, std::optional(larger)}) {
    // The stores hold a pointer to ctx, so the stamp is changed on a copy. That keeps ctx itself
    // valid for the check after the loop.
    auto other = std::make_shared<chain_proposal::ChainRefitContext>(*ctx);
    other->stamp = stamp;
    stores.set_chain_context(other);
    EXPECT_EQ(gating_model::refit_chains(a, {}, stores).error(), changed);
  }
  // With the matching context back in place, the path's spelling is the only thing left that can
  // refuse the next call. It leaves the folder and comes back to the same file, yet counts as
  // another one.
  stores.set_chain_context(ctx);
  EXPECT_EQ(
      gating_model::refit_chains(dir.path().string() + "/../" + dir.path().filename().string() + "/a.fcs", {}, stores)
          .error(),
      "The model has not been run on this file.");
  poison(stores.chain_lock());
  // The second round shows that the poison lasts: the first refused call does not clear it. Unlike
  // the two stores above, the refit reports the poisoned lock as an error.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gating_model::refit_chains(a, {}, stores).error(),
              "chain cache lock: poisoned lock: another task failed inside");
  }
}

// ---- shared runs ----

TEST(JoinedRuns, CallersOfOneKeyShareOneRun) {
  JoinedRuns<std::string, int> runs;
  // Counts how often the job really ran, as opposed to how many callers asked for it.
  std::atomic<int> started{0};
  std::promise<void> release;
  // Two runs wait on this one signal, which a plain future would not allow. Until release is set
  // no run can end, so the test decides when callers may still join.
  std::shared_future<void> released = release.get_future().share();
  auto on_thread = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
  auto job = [&] {
    ++started;
    released.wait();
    return 42;
  };
  auto first = std::async(std::launch::async, [&] { return runs.run("a", job, on_thread); });
  while (runs.running() == 0) std::this_thread::yield();
  // The loop above has seen the first run start, so this caller finds "a" running and joins it
  // instead of starting its own.
  auto second = std::async(std::launch::async, [&] { return runs.run("a", job, on_thread); });
  auto other = std::async(std::launch::async, [&] { return runs.run("b", job, on_thread); });
  while (runs.callers("a") < 2 || started.load() < 2) std::this_thread::yield();
  // Released only once two callers wait on "a" and both jobs have begun. Any earlier, the run for
  // "a" could end before the second caller arrived, which would then start a third run.
  release.set_value();
  EXPECT_EQ(first.get(), 42);
  EXPECT_EQ(second.get(), 42);
  EXPECT_EQ(other.get(), 42);
  // Three callers but two runs: one shared for "a" and one for "b".
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(runs.running(), 0u);
  // A run that ended is not joined: the next caller runs again, and a failure reaches the caller.
  EXPECT_EQ(runs.run(
                "a", [] { return 7; }, on_thread),
            7);
  // The job throws on the thread that runs it, yet the exception comes out of run() in the caller
  // with its type kept.
  EXPECT_THROW(runs.run(
                   "a", []() -> int { throw std::runtime_error("boom"); }, on_thread),
               std::runtime_error);
}

}  // namespace
}  // namespace morvantix::app
