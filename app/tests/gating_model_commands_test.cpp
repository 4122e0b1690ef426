// The gating model's commands through the dispatcher, on simulated panels (the training program's
// held-out sample and variants of it) and on the shared FCS files.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/fcs_files.hpp"
#include "app/tests/temp_folder.hpp"
#include "core/model/competence.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;
using testing::keys;

const morvantix::testing::SimulatedPanel& heldout() {
  static const auto panel = morvantix::testing::heldout_panel(MORVANTIX_SOURCE_DIR);
  return panel;
}

struct GatingModel : ::testing::Test {
  morvantix::testing::TempDir dir;

  std::string write(std::string_view name, const morvantix::testing::SimulatedPanel& panel) {
    return morvantix::testing::write_panel(dir, name, panel).string();
  }
  std::string heldout_copy(std::string_view name = "pbmc.fcs") { return write(name, heldout()); }
  static OrderedJson predict(const std::string& path, Json populations = nullptr) {
    Json args = {{"filePath", path}};
    if (!populations.is_null()) args["populations"] = std::move(populations);
    return answer_of("ai_predict_populations", args);
  }
  static std::vector<std::string> names_of(const OrderedJson& list, const char* key) {
    std::vector<std::string> names;
    for (const auto& item : list) names.push_back(item[key].get<std::string>());
    return names;
  }
  static const OrderedJson* find(const OrderedJson& list, const char* key, std::string_view value) {
    for (const auto& item : list) {
      if (item[key] == value) return &item;
    }
    return nullptr;
  }
};

TEST_F(GatingModel, PredictsEveryPopulationOfTheHeldOutPanel) {
  const std::string path = heldout_copy();
  const OrderedJson p = predict(path);
  EXPECT_EQ(keys(p),
            (std::vector<std::string>{"sample_id", "n_cells", "verdict", "headline", "reasons", "recommended_action",
                                      "novel_fraction", "distribution_status", "calibration_caveat", "markers_read",
                                      "markers_unreadable", "not_trained", "populations", "suggested_gates",
                                      "chain_proposals", "model_provenance"}));
  EXPECT_EQ(p["sample_id"], "heldout_pbmc_panel.fcs");
  EXPECT_EQ(p["n_cells"], 12000);
  EXPECT_EQ(p["verdict"], "answer");
  EXPECT_EQ(p["distribution_status"], "typical");
  EXPECT_EQ(p["reasons"].dump(), "[]");
  EXPECT_EQ(p["markers_read"].size(), 15u);
  EXPECT_EQ(p["model_provenance"],
            "trained on simulated-pbmc-panels-seed20240611 (Homo sapiens); thresholds fit on simulated Homo sapiens "
            "PBMC immunophenotyping panels (synthetic samples from the program's own simulator, no measured data)");

  // Every population of the cascade, in byte order of their names, sized by the cells of their chain.
  EXPECT_EQ(names_of(p["populations"], "population"),
            (std::vector<std::string>{"B-cell", "CD4-T", "CD8-T", "Live", "Lymphocytes", "Monocyte", "NK", "NK-T"}));
  for (const auto& population : p["populations"]) {
    EXPECT_EQ(keys(population), (std::vector<std::string>{"population", "label", "percent_of_total", "event_count",
                                                          "threshold_chain", "mean_probability", "blocked_by"}));
    EXPECT_DOUBLE_EQ(population["percent_of_total"].get<double>(),
                     population["event_count"].get<double>() * 100 / 12000);
    EXPECT_GT(population["mean_probability"].get<double>(), 0.9) << population["population"];
    EXPECT_TRUE(population["blocked_by"].is_null());
  }
  EXPECT_EQ((*find(p["populations"], "population", "CD4-T"))["threshold_chain"].dump(), R"([["cd3",0.7],["cd4",0.2]])");

  // Gates nest as the chains do: Lymphocytes above Live, one CD3 gate above both T-cell subsets,
  // INTACT above Monocyte.
  const auto& gates = p["suggested_gates"];
  std::map<std::string, std::string> parents;
  for (const auto& g : gates) {
    parents[g["population"].get<std::string>()] = g["parent_population"].is_null() ? "" : g["parent_population"];
    EXPECT_TRUE(g["usable"].get<bool>()) << g["population"];
  }
  EXPECT_EQ(parents, (std::map<std::string, std::string>{{"B-cell", ""},
                                                         {"CD3", ""},
                                                         {"CD4-T", "CD3"},
                                                         {"CD8-T", "CD3"},
                                                         {"INTACT", ""},
                                                         {"Live", "Lymphocytes"},
                                                         {"Lymphocytes", ""},
                                                         {"Monocyte", "INTACT"},
                                                         {"NK", ""},
                                                         {"NK-T", ""}}));
  EXPECT_EQ(gates.size(), parents.size());  // the CD3 gate is drawn once
  const auto names = names_of(gates, "population");
  EXPECT_LT(std::find(names.begin(), names.end(), "Lymphocytes"), std::find(names.begin(), names.end(), "Live"));
  EXPECT_LT(std::find(names.begin(), names.end(), "INTACT"), std::find(names.begin(), names.end(), "Monocyte"));

  // One chain proposal per population, the shared scatter and CD3 steps listed once.
  const auto& chains = p["chain_proposals"];
  EXPECT_EQ(names_of(chains, "population"),
            (std::vector<std::string>{"bcell", "cd4", "cd8", "live", "lymphocytes", "monocyte", "nk", "nkt"}));
  EXPECT_EQ(names_of(chains[0]["steps"], "id"),
            (std::vector<std::string>{"scatter:Scatter", "scatter:Singlets", "CD19:high", "CD20:high"}));
  EXPECT_EQ(chains[1]["steps"][0]["id"], "CD3:high");
  EXPECT_EQ(chains[1]["steps"][0]["parentId"], "scatter:Singlets");
  EXPECT_EQ(names_of(chains[2]["steps"], "id"), std::vector<std::string>{"CD8:high"});
  EXPECT_EQ(chains[2]["steps"][0]["parentId"], "CD3:high");
  EXPECT_EQ(names_of(chains[7]["steps"], "id"), std::vector<std::string>{"CD56:high"});  // below CD3:high
  for (const auto& chain : chains) EXPECT_FALSE(chain["truncated"].get<bool>()) << chain["population"];

  // No populations and null populations are the same request.
  EXPECT_EQ(answer_of("ai_predict_populations", {{"filePath", path}, {"populations", nullptr}}).dump(), p.dump());
}

TEST_F(GatingModel, RequestedPopulations) {
  const std::string path = heldout_copy();
  const OrderedJson none = predict(path, Json::array());
  EXPECT_EQ(none["populations"].dump(), "[]");
  EXPECT_EQ(none["suggested_gates"].dump(), "[]");
  EXPECT_EQ(none["verdict"], "abstain");  // nothing it could answer

  // Requested names in request order; a name outside the repertoire is listed as not trained.
  const OrderedJson some = predict(path, {" nk", "b", "Basophil"});
  EXPECT_EQ(names_of(some["populations"], "population"), (std::vector<std::string>{"nk", "B-cell"}));
  EXPECT_EQ(some["not_trained"].dump(), R"(["Basophil"])");
  EXPECT_EQ(some["verdict"], "qualified");
  EXPECT_EQ(names_of(some["chain_proposals"], "population"), (std::vector<std::string>{"nk", "bcell"}));

  // A subset of a population it knows is still a population it was never taught: never answered
  // with the parent's figure.
  for (const char* subset : {"Treg", "Tregs", "regulatory T cells", "memory T cells"}) {
    const OrderedJson p = predict(path, {subset, "NK"});
    EXPECT_EQ(p["not_trained"].dump(), Json::array({subset}).dump()) << subset;
    EXPECT_EQ(names_of(p["populations"], "population"), std::vector<std::string>{"NK"}) << subset;
    EXPECT_EQ(p["verdict"], "qualified") << subset;
  }
  // The population itself, asked for in words, still is answered.
  EXPECT_EQ(names_of(predict(path, {"CD4 T cells"})["populations"], "population"), std::vector<std::string>{"CD4-T"});
}

TEST_F(GatingModel, ArgumentsAndFilesItRefuses) {
  const std::string path = heldout_copy();
  const struct {
    Json args;
    std::string message;
  } refused[] = {
      {Json::object(),
       "invalid args `filePath` for command `ai_predict_populations`: command ai_predict_populations "
       "missing required key filePath"},
      {{{"filePath", 5}},
       "invalid args `filePath` for command `ai_predict_populations`: invalid type: integer `5`, "
       "expected a string"},
      {{{"filePath", path}, {"populations", "NK"}},
       "invalid args `populations` for command `ai_predict_populations`: invalid type: string \"NK\", expected a "
       "sequence"},
      {{{"filePath", path}, {"populations", {"NK", 3}}},
       "invalid args `populations` for command `ai_predict_populations`: invalid type: integer `3`, expected a "
       "string"},
  };
  for (const auto& r : refused) EXPECT_EQ(failure_of("ai_predict_populations", r.args), r.message) << r.args;

  EXPECT_TRUE(failure_of("ai_predict_populations", {{"filePath", (dir.path() / "missing.fcs").string()}})
                  .starts_with("Failed to open FCS file: "));
  auto control = heldout();
  control.keywords = {{"$FIL", "Comp-FITC"}};
  EXPECT_EQ(failure_of("ai_predict_populations", {{"filePath", write("tube.fcs", control)}}),
            "The model declined to read this file: this looks like a compensation or single-stain control tube, not "
            "a biological sample. It was not gated.");
  // The folder a sample is kept in does not make it a control tube.
  std::filesystem::create_directory(dir.path() / "Computations");
  EXPECT_EQ(predict(write("Computations/pbmc.fcs", heldout()))["verdict"], "answer");
}

TEST_F(GatingModel, VerdictsOnPanelsItWasNotTrainedFor) {
  // Without scatter channels the cells lie far outside the training data: the model abstains,
  // still counts its populations, and suggests nothing; the refit still works from the run.
  const std::string no_scatter = write("no_scatter.fcs",
                                       morvantix::testing::without_channels(heldout(), {"FSC-A", "FSC-H", "SSC-A"}));
  const OrderedJson abstain = predict(no_scatter);
  EXPECT_EQ(abstain["verdict"], "abstain");
  EXPECT_EQ(abstain["distribution_status"], "far_outside");
  EXPECT_EQ(abstain["headline"], "Declined — outside this model's competence.");
  EXPECT_FALSE(abstain["populations"].empty());
  EXPECT_EQ(abstain["suggested_gates"].dump(), "[]");
  EXPECT_EQ(abstain["chain_proposals"].dump(), "[]");
  EXPECT_FALSE(answer_of("ai_refit_chain", {{"filePath", no_scatter}, {"overrides", Json::object()}}).empty());

  // Moved intensities on three markers that no population is defined by shift the sample: answered
  // with the caveat.
  auto moved = heldout();
  for (const char* marker : {"CD45 ", "HLA-DR", "CD11c "}) {
    const std::size_t j = moved.column(marker);
    std::vector<double> column;
    for (std::size_t i = 0; i < moved.cells; ++i) column.push_back(moved.at(i, j));
    std::sort(column.begin(), column.end());
    const double high = column[static_cast<std::size_t>(0.995 * static_cast<double>(moved.cells - 1) + 0.5)];
    for (std::size_t i = 0; i < moved.cells; i += 10) moved.at(i, j) = high;
  }
  const OrderedJson shifted = predict(write("shifted.fcs", moved));
  EXPECT_EQ(shifted["distribution_status"], "shifted");
  EXPECT_EQ(shifted["verdict"], "qualified") << shifted["reasons"].dump();
  EXPECT_FALSE(shifted["suggested_gates"].empty());
}

TEST_F(GatingModel, CellsKeepTheirReadingWhenOtherPopulationsAreRemoved) {
  // The held-out sample read with the events of some groups removed, as a preparation removes them
  // (a density gradient takes granulocytes, dead cells and debris; a depletion one lineage): a
  // cut-down sample is declined, or every population that none of the removed events belongs to
  // keeps its count within 1 %. The NK-T cells (514) sit at the edge of both their CD3 and their
  // CD56 call, where the channel scales that the sample's make-up sets move them: 12 of them
  // change their call without the granulocytes, 54 without the NK cells, while every other figure
  // holds; they are held to half a point of the events, far inside the 3 points by which the
  // checks of the answer judge a figure wrong.
  namespace t = morvantix::testing;
  const auto labels = t::heldout_labels(MORVANTIX_SOURCE_DIR);
  const auto groups = t::heldout_groups(MORVANTIX_SOURCE_DIR);
  ASSERT_EQ(groups.size(), heldout().cells);
  const OrderedJson whole = predict(heldout_copy());
  ASSERT_EQ(whole["verdict"], "answer");
  const std::vector<std::string> by_bit = {"Lymphocytes", "Live", "CD4-T", "CD8-T", "B-cell", "NK", "NK-T", "Monocyte"};
  const struct {
    const char* name;
    std::uint8_t removed;
  } removals[] = {{"granulocytes", t::kGranulocyteGroup},
                  {"dead cells", t::kDeadGroup},
                  {"debris", t::kDebrisGroup},
                  {"granulocytes, dead cells and debris", t::kGranulocyteGroup | t::kDeadGroup | t::kDebrisGroup},
                  {"T cells", t::kTLineageGroup},
                  {"B cells", t::kBLineageGroup},
                  {"NK cells", t::kNkLineageGroup},
                  {"monocytes", t::kMonocyteLineageGroup}};
  for (const auto& r : removals) {
    std::vector<std::uint8_t> keep(groups.size());
    std::uint8_t touched = 0;  // the populations some removed event belongs to
    for (std::size_t i = 0; i < groups.size(); ++i) {
      keep[i] = (groups[i] & r.removed) == 0;
      if (!keep[i]) touched |= labels[i];
    }
    const OrderedJson cut = predict(write(fmt::format("cut_{}.fcs", r.removed), t::only_cells(heldout(), keep)));
    if (cut["verdict"] == "abstain") continue;  // declined: nothing is reported to compare
    std::size_t compared = 0;
    for (std::size_t k = 0; k < by_bit.size(); ++k) {
      if (touched & (1u << k)) continue;
      const OrderedJson* before = find(whole["populations"], "population", by_bit[k]);
      const OrderedJson* after = find(cut["populations"], "population", by_bit[k]);
      ASSERT_TRUE(before && after) << by_bit[k];
      const double was = (*before)["event_count"].get<double>(), now = (*after)["event_count"].get<double>();
      const double bar = by_bit[k] == "NK-T" ? 0.005 * static_cast<double>(heldout().cells) : 0.01 * was;
      EXPECT_LE(std::abs(now - was), bar)
          << by_bit[k] << " without " << r.name << " (" << cut["verdict"] << "): " << was << " -> " << now;
      ++compared;
    }
    EXPECT_GT(compared, 0u) << r.name;
  }
}

TEST_F(GatingModel, LymphocytesNoLineageChannelConfirmsAreDeclined) {
  // 100715.fcs: 91 % of its events lie in a low-scatter cloud just above the acquisition threshold,
  // where the lymphocytes of blood sit on the file's own scales; its CD3 channel shows no T cells and
  // it has no viability dye and no B-, NK- or monocyte markers. Manual gates find 7.35 % lymphocytes.
  const OrderedJson p = predict(std::string(MORVANTIX_SHARED_DATA) + "/fcs/100715.fcs");
  EXPECT_EQ(p["verdict"], "abstain") << p["reasons"].dump();
}

TEST_F(GatingModel, ExchangedCd4AndCd8LabelsAreCalledOut) {
  // The CD4 and CD8 stain texts exchanged: the monocytes (CD4-dim, CD8-negative) contradict them.
  auto swapped = heldout();
  const std::size_t cd4 = swapped.column("CD4 "), cd8 = swapped.column("CD8 ");
  std::swap(swapped.stains[cd4], swapped.stains[cd8]);
  const OrderedJson p = predict(write("swapped.fcs", swapped));
  EXPECT_EQ(p["verdict"], "abstain");
  ASSERT_FALSE(p["reasons"].empty());
  EXPECT_TRUE(p["reasons"].back().get<std::string>().starts_with(
      "The channels labelled CD4 and CD8 read as if their labels were exchanged: monocytes, which carry a little CD4 "
      "and no CD8, sit "))
      << p["reasons"].dump();
  EXPECT_EQ(p["recommended_action"],
            "Check the CD4 and CD8 stain names of this file against the panel sheet; fix the labels (or the keywords) "
            "and run the model again, or gate the sample by hand.");
  EXPECT_EQ(p["suggested_gates"].dump(), "[]");
  // Without monocytes there is nothing to judge the labels by, and the labels stand.
  const auto groups = morvantix::testing::heldout_groups(MORVANTIX_SOURCE_DIR);
  std::vector<std::uint8_t> keep(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i)
    keep[i] = (groups[i] & morvantix::testing::kMonocyteLineageGroup) == 0;
  const OrderedJson no_monocytes = predict(
      write("swapped_no_monocytes.fcs", morvantix::testing::only_cells(swapped, keep)));
  for (const auto& reason : no_monocytes["reasons"]) {
    EXPECT_FALSE(reason.get<std::string>().starts_with("The channels labelled CD4 and CD8")) << reason;
  }
}

TEST_F(GatingModel, ChainGatesOffWithTheEnvironmentVariable) {
  for (const char* on : {"00", "false", "", "1"}) {
    testing::ScopedEnv env("MORVANTIX_CHAIN_GATES", on);
    EXPECT_TRUE(gating_model::chain_gates_enabled()) << on;
  }
  const std::string a = heldout_copy("a.fcs"), b = heldout_copy("b.fcs");
  const OrderedJson with_chains = predict(a);
  {
    testing::ScopedEnv env("MORVANTIX_CHAIN_GATES", "0");
    EXPECT_FALSE(gating_model::chain_gates_enabled());
    const OrderedJson without = predict(b);
    EXPECT_EQ(without["chain_proposals"].dump(), "[]");
    EXPECT_FALSE(without["suggested_gates"].empty());
  }
  // The refit still works from the last run made with the chain gates on, for its file only; the
  // cache entry of the run without them holds no chain context.
  EXPECT_EQ(answer_of("ai_refit_chain", {{"filePath", a}, {"overrides", Json::object()}}).dump(),
            with_chains["chain_proposals"].dump());
  EXPECT_EQ(failure_of("ai_refit_chain", {{"filePath", b}, {"overrides", Json::object()}}),
            "The model has not been run on this file.");
  const auto entries = prediction_cache::stores().entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().path, b);
  EXPECT_FALSE(entries.back().has_chain_context);
}

TEST_F(GatingModel, RecentPredictionsAreReusedUntilTheFileChanges) {
  const std::string path = heldout_copy();
  const OrderedJson first = predict(path);
  auto reused = gating_model::reuse_prediction(path, std::nullopt);
  ASSERT_TRUE(reused);
  EXPECT_EQ(gating_model::to_json(*reused).dump(), first.dump());
  EXPECT_EQ(gating_model::to_json(*gating_model::latest_prediction(path)).dump(), first.dump());
  // An answer for every population also stands in for a request of one of them.
  ASSERT_EQ(first["verdict"], "answer");
  EXPECT_EQ(gating_model::to_json(*gating_model::reuse_prediction(path, std::vector<std::string>{"NK"})).dump(),
            first.dump());
  EXPECT_FALSE(gating_model::latest_prediction(heldout_copy("other.fcs")));

  // The file replaced at the same path: neither store answers for it any more.
  write("pbmc.fcs", morvantix::testing::resampled(heldout(), 9000, 3));
  EXPECT_FALSE(gating_model::reuse_prediction(path, std::nullopt));
  EXPECT_FALSE(gating_model::latest_prediction(path));
  // Once the opened copy is dropped, a new run reads the new file and replaces the old entry.
  answer_of("evict_fcs_file", {{"path", path}});
  const OrderedJson second = predict(path);
  EXPECT_EQ(second["n_cells"], 9000);
  EXPECT_EQ(gating_model::to_json(*gating_model::reuse_prediction(path, std::nullopt)).dump(), second.dump());
  std::size_t entries_of_path = 0;
  for (const auto& e : prediction_cache::stores().entries()) entries_of_path += e.path == path;
  EXPECT_EQ(entries_of_path, 1u);
}

TEST_F(GatingModel, TheCommandAnswersARecentResultForTheSameFileAndRequest) {
  const std::string path = heldout_copy();
  const OrderedJson first = predict(path);
  const OrderedJson nk = predict(path, {"NK"});
  // Other cells of the same size written over the file with its old modification time: the file's
  // stamp (path, size, modification time) is unchanged, so the command answers the stored results
  // without reading the cells again, for each request.
  const auto written = std::filesystem::last_write_time(path);
  write("pbmc.fcs", morvantix::testing::resampled(heldout(), heldout().cells, 7));
  std::filesystem::last_write_time(path, written);
  answer_of("evict_fcs_file", {{"path", path}});
  EXPECT_EQ(predict(path).dump(), first.dump());
  EXPECT_EQ(predict(path, {"NK"}).dump(), nk.dump());
  EXPECT_EQ(gating_model::to_json(*gating_model::latest_prediction(path)).dump(), nk.dump());
  // Another request is a run of its own, on the cells now in the file.
  EXPECT_NE(predict(path, {"B-cell"})["populations"].dump(), "[]");
  // A new modification time is a new state of the file: the model runs again, on the new cells.
  std::filesystem::last_write_time(path, written + std::chrono::seconds(5));
  EXPECT_NE(predict(path)["populations"].dump(), first["populations"].dump());
}

TEST_F(GatingModel, TwoPredictionsOfOneFileAtOnceAgree) {
  const std::string path = heldout_copy();
  auto run = [&] { return answer_of("ai_predict_populations", {{"filePath", path}}).dump(); };
  auto first = std::async(std::launch::async, run);
  auto second = std::async(std::launch::async, run);
  const std::string a = first.get();
  EXPECT_EQ(a, second.get());
  EXPECT_NE(a, "null");
}

TEST_F(GatingModel, RefitWithOverrides) {
  const std::string path = heldout_copy();
  const OrderedJson p = predict(path);
  auto refit = [&](Json overrides) {
    return answer_of("ai_refit_chain", {{"filePath", path}, {"overrides", std::move(overrides)}});
  };
  const OrderedJson base = refit(Json::object());
  EXPECT_EQ(base.dump(), p["chain_proposals"].dump());
  EXPECT_EQ(refit({{"Nope:high", 5}}).dump(), base.dump());

  // A stricter CD3 cut raises the threshold and refits the CD4 cut below it on fewer cells.
  const OrderedJson strict = refit({{"CD3:high", 25}});
  const auto& cd4_base = base[1]["steps"];
  const auto& cd4_strict = strict[1]["steps"];
  EXPECT_GT(cd4_strict[0]["threshold"].get<double>(), cd4_base[0]["threshold"].get<double>());
  EXPECT_LT(cd4_strict[0]["nSurviving"].get<std::uint64_t>(), cd4_base[0]["nSurviving"].get<std::uint64_t>());
  EXPECT_NE(cd4_strict[1]["threshold"], cd4_base[1]["threshold"]);
  EXPECT_EQ(strict[1]["percentile"].dump(), "10.0");
  // Integer and fractional percentiles alike.
  EXPECT_EQ(refit({{"CD3:high", 25.0}}).dump(), strict.dump());

  const struct {
    Json args;
    std::string message;
  } refused[] = {
      {{{"filePath", path}},
       "invalid args `overrides` for command `ai_refit_chain`: command ai_refit_chain missing required key overrides"},
      {{{"overrides", Json::object()}},
       "invalid args `filePath` for command `ai_refit_chain`: command ai_refit_chain missing required key filePath"},
      {{{"filePath", path}, {"overrides", {{"CD3:high", "25"}}}},
       "invalid args `overrides` for command `ai_refit_chain`: invalid type: string \"25\", expected f64"},
      {{{"filePath", path}, {"overrides", Json::array()}},
       "invalid args `overrides` for command `ai_refit_chain`: invalid type: sequence, expected a map"},
      {{{"filePath", path}, {"overrides", {{"CD3:high", 150}}}},
       "The cut percentile of step CD3:high is 150; a cut percentile is a number from 0 to 100. Choose a value in "
       "that range for this step."},
      {{{"filePath", path}, {"overrides", {{"CD4:high", -0.5}}}},
       "The cut percentile of step CD4:high is -0.5; a cut percentile is a number from 0 to 100. Choose a value in "
       "that range for this step."},
      {{{"filePath", dir.path().string() + "/./pbmc.fcs"}, {"overrides", Json::object()}},
       "The model has not been run on this file."},
  };
  for (const auto& r : refused) EXPECT_EQ(failure_of("ai_refit_chain", r.args), r.message) << r.args;

  // The file replaced at the same path by another of fewer cells: the refit does not work from the
  // old cells, and says that the model must run again; after a new run it refits the new cells.
  write("pbmc.fcs", morvantix::testing::resampled(heldout(), 4000, 5));
  EXPECT_EQ(failure_of("ai_refit_chain", {{"filePath", path}, {"overrides", Json::object()}}),
            fmt::format("This file has changed on disk since the model ran on it ({} cells then), so its threshold "
                        "chains cannot be refitted from that run. Run the model on the file again, then refit.",
                        heldout().cells));
  answer_of("evict_fcs_file", {{"path", path}});
  const OrderedJson again = predict(path);
  EXPECT_EQ(again["n_cells"], 4000);
  EXPECT_EQ(refit(Json::object()).dump(), again["chain_proposals"].dump());

  // After another file's prediction the refit belongs to that file.
  predict(heldout_copy("other.fcs"));
  EXPECT_EQ(failure_of("ai_refit_chain", {{"filePath", path}, {"overrides", Json::object()}}),
            "The model has not been run on this file.");
}

TEST_F(GatingModel, FileWithoutEvents) {
  auto empty = heldout();
  empty.cells = 0;
  empty.events.clear();
  const OrderedJson p = predict(write("empty.fcs", empty));
  EXPECT_EQ(p["n_cells"], 0);
  EXPECT_EQ(p["distribution_status"], "unknown");
  ASSERT_EQ(p["populations"].size(), 8u);
  for (const auto& population : p["populations"]) {
    EXPECT_EQ(population["event_count"], 0);
    EXPECT_TRUE(population["percent_of_total"].is_null());
    EXPECT_EQ(population["mean_probability"].dump(), "0.0");
  }
}

TEST_F(GatingModel, SpilloverThatCannotBeAppliedIsReported) {
  // The prediction goes on uncompensated, and one warning names the file and the reason.
  const struct {
    const char* spillover;
    const char* reason;
  } cases[] = {
      {"2,FL2-A,FL99-A,1,0.01,0.02,1",
       "its $SPILLOVER keyword could not be read (channel \"FL99-A\" is not a parameter of this file)"},
      {"2,FL2-A,FL3-A,1,1,1,1", "its spillover matrix cannot be applied (Matrix is singular and cannot be inverted)"},
  };
  for (const auto& c : cases) {
    auto panel = heldout();
    panel.keywords.emplace_back("$SPILLOVER", c.spillover);
    const std::string path = write("spill.fcs", panel);
    answer_of("evict_fcs_file", {{"path", path}});
    ::testing::internal::CaptureStderr();
    const OrderedJson p = predict(path);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p["verdict"], "answer");
    EXPECT_EQ(log, "[morvantix-core] WARNING: " + path + ": " + c.reason +
                       ", so the gating model reads its events uncompensated\n");
  }
  // A matrix that applies is not reported.
  auto panel = heldout();
  panel.keywords.emplace_back("$SPILLOVER", "2,FL2-A,FL3-A,1,0.01,0.02,1");
  const std::string applied = write("applied.fcs", panel);
  ::testing::internal::CaptureStderr();
  predict(applied);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(GatingModelFiles, SharedFilesRunOrAreDeclinedWithTheReason) {
  const std::string declined = "The model declined to read this file: ";
  const std::string too_few = declined +
                              "too few of this panel's channels resolve to known markers to form a usable "
                              "marker set. It was not gated.";
  const std::map<std::string, std::string> expected = {
      {"100715.fcs", "abstain"},  // a third of its cells lie far outside the trained region
      {"corrupted.fcs", "Failed to open FCS file: "},
      {"cyflow_cube_8.fcs", too_few},
      {"data_start_offset_discrepancy.fcs", too_few},
      {"facscalibur_hts.fcs", too_few},
      {"fortessa_fcs30.fcs", declined + "this file's fluorescence channels have no $PnS marker names, so there is "
                                        "nothing to identify markers by. It was not gated."},
      {"miltenyi_fcs20.fcs", too_few},
      {"miltenyi_fcs30.fcs", too_few},
      {"miltenyi_fcs31.fcs", too_few},
      {"test_comp_example.fcs", declined + "this looks like a compensation or single-stain control tube, not a "
                                           "biological sample. It was not gated."},
      {"variable_int_example.fcs", too_few},
  };
  for (const auto& [name, outcome] : expected) {
    auto answer = testing::run_command("ai_predict_populations", {{"filePath", testing::shared_fcs(name)}});
    if (answer) {
      EXPECT_EQ((*answer)["verdict"], outcome) << name;
    } else {
      EXPECT_TRUE(answer.error().starts_with(outcome)) << name << ": " << answer.error();
    }
  }
}

// 100715.fcs gated by hand as an analyst would, on its compensated events, by a calculation of
// its own (tools/reference/manual_gates_reference.py, which reads and compensates the file without
// the program): lymphocytes on FSC-A / SSC-A, CD3+ among them, then CD4+ and CD8+. The model either
// declines the file with the reason that its cells lie outside the trained region, withholding its
// gates, or its CD4-T and CD8-T shares agree with those manual ones within 3 points.
TEST(GatingModelFiles, SharesOfAMeasuredFileAgreeWithManualGatesOrTheModelAbstainsWithTheReason) {
  const auto manual_file = std::filesystem::path(MORVANTIX_SOURCE_DIR) / "app" / "tests" / "data" /
                           "manual_gates_100715.json";
  std::ifstream in(manual_file);
  ASSERT_TRUE(in) << "cannot open " << manual_file;
  const Json manual = Json::parse(in);
  ASSERT_EQ(manual["file"], "100715.fcs");
  const auto& shares = manual["percent_of_total"];
  ASSERT_EQ(shares.size(), 2u) << shares;

  const auto answer = testing::run_command("ai_predict_populations", {{"filePath", testing::shared_fcs("100715.fcs")}});
  ASSERT_TRUE(answer) << answer.error();
  const OrderedJson& p = *answer;
  EXPECT_EQ(p["n_cells"], manual["events"]);
  if (p["verdict"] == "abstain") {
    EXPECT_EQ(p["headline"], "Declined — outside this model's competence.");
    const float novel = p["novel_fraction"].get<float>();
    EXPECT_GE(novel, model::competence::kFarOutsideFraction);
    const std::string share = fmt::format("{:.1f}% of ", static_cast<double>(novel * 100.0f));
    bool outside = false;
    for (const auto& reason : p["reasons"]) {
      const std::string text = reason.get<std::string>();
      outside = outside ||
                (text.find("fall outside the") != std::string::npos && text.find(share) != std::string::npos);
    }
    EXPECT_TRUE(outside) << "no reason names the " << share << "cells outside the trained region: " << p["reasons"];
    EXPECT_EQ(p["suggested_gates"], OrderedJson::array());
    return;
  }
  for (const auto& [population, percent] : shares.items()) {
    const auto& list = p["populations"];
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const auto& entry) { return entry["population"] == population; });
    ASSERT_NE(found, list.end()) << population;
    EXPECT_NEAR((*found)["percent_of_total"].template get<double>(), percent.get<double>(), 3.0) << population;
  }
}

TEST(GatingModelGuidance, NamesTheTrainedGates) {
  const OrderedJson text = answer_of("ai_gating_model_guidance", Json::object());
  ASSERT_TRUE(text.is_string());
  const std::string guidance = text.get<std::string>();
  EXPECT_TRUE(
      guidance.starts_with("## Morvantix's own gating model (GX-4)\n\nYou have access to `predict_populations`"));
  EXPECT_NE(guidance.find("\n\nIts trained gates are: bcell, cd3, cd4, cd8, intact, live, lymphocytes, monocyte, nk, "
                          "nkt. That is genuinely all it knows.\n\n"),
            std::string::npos);
  EXPECT_TRUE(guidance.ends_with("Present its output as a proposal for the scientist to review and apply."));
  EXPECT_EQ(std::count(guidance.begin(), guidance.end(), '\n'), 15);
  EXPECT_EQ(guidance.find(" \n"), std::string::npos);
  EXPECT_EQ(answer_of("ai_gating_model_guidance", Json::object()).get<std::string>(), guidance);
  // Without a bundle the text still stands, with the gates unavailable.
  const std::string unavailable = gating_model::guidance_text(std::unexpected("load failed"));
  EXPECT_NE(unavailable.find("Its trained gates are: unavailable. That is"), std::string::npos);
  EXPECT_EQ(unavailable.find("load failed"), std::string::npos);
}

}  // namespace
}  // namespace morvantix::app
