// The whole path of a prediction: read a file, prepare the panel, encode every cell, judge the
// model's competence, compute the populations, draw their gates and fit their threshold chains.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "core/fcs/data.hpp"
#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/competence.hpp"
#include "core/model/encoder.hpp"
#include "core/model/gate_chain.hpp"
#include "core/model/gate_geometry.hpp"
#include "core/model/heads.hpp"
#include "core/model/preprocess.hpp"

namespace morvantix::model {
namespace {

// Built from the source directory that the build defines, so the data is found from whatever
// directory the test runs in. File names are appended directly, so the trailing slash has to stay.
const std::string kData = std::string(MORVANTIX_SOURCE_DIR) + "/core/tests/model/data/";

// When the verdict is Abstain, gates and chains stay empty although populations is filled.
// Otherwise a population without a gate or a fit is skipped in that vector, so the same index in
// two of these vectors need not mean the same population.
struct Prediction {
  preprocess::PanelInputs inputs;
  competence::CompetenceReport report;
  std::vector<PopulationMembership> populations;
  std::vector<gate_geometry::SuggestedGate> gates;
  std::vector<gate_chain::ChainFit> chains;
};

// A prediction as the gating model commands run it; a refusal or failure comes back as its text.
std::expected<Prediction, std::string> predict(const fcs::FcsFile& file, std::optional<std::string_view> path) {
  const auto& b = bundle::get();
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!b) return std::unexpected(b.error());
  if (!vocabulary) return std::unexpected(vocabulary.error());
  auto encoder = encoder::build_encoder(*b);
  if (!encoder) return std::unexpected(encoder.error().display());
  auto inputs = preprocess::prepare_panel(file, *vocabulary, *b, path);
  if (!inputs) {
    // The error holds either a refusal with its reasons, joined here by "; ", or a CoreError shown
    // as its own text. RealFilesRunThroughTheWholePath matches the opening words of the sentence
    // below, so the two must change together.
    if (const auto* u = std::get_if<preprocess::Unreadable>(&inputs.error())) {
      std::string reasons;
      for (const auto& r : u->reasons) reasons += (reasons.empty() ? "" : "; ") + r;
      return std::unexpected(fmt::format("The model declined to read this file: {}. It was not gated.", reasons));
    }
    return std::unexpected(std::get<CoreError>(inputs.error()).display());
  }
  Prediction p;
  p.inputs = std::move(*inputs);
  const std::size_t n = p.inputs.n_cells;
  auto embeddings = encoder::encode_cells(*encoder, p.inputs.tokens, p.inputs.values);
  if (!embeddings) return std::unexpected(embeddings.error().display());
  const auto novelty = competence::novel_fraction(*b, *embeddings, competence::novelty_stride(n));
  std::vector<std::string> targets;
  // Every population of the cascade is a target. Coverage then decides which of them this panel
  // can support, and the loop further down computes just those.
  for (const auto& [name, spec] : b->manifest.cascade) targets.push_back(name);
  const auto coverage = preprocess::panel_coverage(*b, targets, p.inputs.markers_read,
                                                   p.inputs.markers_without_embedding,
                                                   preprocess::unresolved_channel_labels(p.inputs.channels));
  p.report = competence::assess(*b, coverage, novelty);
  // One cache serves all populations and must outlive this loop: the chain fits below read the
  // gate probabilities back out of it.
  HeadCache cache;
  for (const std::string& population : competence::covered_populations(p.report.coverage)) {
    auto m = population_membership(*b, population, *embeddings, encoder->d_model, n, cache);
    if (!m) return std::unexpected(m.error().display());
    p.populations.push_back(std::move(*m));
  }
  // This comes after the memberships are computed, so an abstaining prediction still succeeds and
  // carries its report and populations, but no gates or chains.
  if (p.report.verdict == competence::CompetenceVerdict::Abstain) return p;

  const gate_geometry::Sample sample{n, p.inputs.transformed, p.inputs.channels};
  std::vector<gate_chain::PanelIdentity> panel;
  for (const auto* c : preprocess::resolve_duplicate_identities(p.inputs.channels)) {
    panel.push_back({c->identity.value_or(""), c->position});
  }
  for (const PopulationMembership& m : p.populations) {
    // One list of markers for each gate on the population's path, in chain order. The axes of the
    // drawn gate are chosen from these lists.
    std::vector<std::vector<std::string>> required;
    for (const auto& [gate, threshold] : m.chain) required.push_back(b->manifest.gates.at(gate).required_markers);
    const auto axes = gate_axis_markers(required);
    if (auto g = gate_geometry::population_gates(sample, m.population, m.label, axes, m.members)) {
      p.gates.push_back(std::move(*g));
    }
    // The threshold chain is fitted to the last gate of the path alone, so the path must not be
    // empty. The lookup in the cache throws if no probabilities were stored for that gate.
    const std::string& last = m.chain.back().first;
    std::vector<std::uint8_t> positive(n);
    const auto& probabilities = cache.probabilities.at(last);
    // Marks cells over the whole sample, including those that an earlier gate of the path
    // rejected, so positive can differ from m.members. A probability equal to the threshold counts
    // as positive.
    for (std::size_t i = 0; i < n; ++i) positive[i] = probabilities[i] >= m.chain.back().second;
    if (auto fit = gate_chain::fit_chain(last, panel, p.inputs.transformed, p.inputs.channels.size(), positive, {})) {
      p.chains.push_back(std::move(*fit));
    }
  }
  return p;
}

// Turns a read error into an exception, which GoogleTest reports as a failure of the running test
// with the error's text.
fcs::FcsFile read(const std::string& path) {
  auto f = fcs::read_file(path);
  if (!f) throw std::runtime_error(f.error().display());
  return std::move(*f);
}

// The simulator's truth of the held-out sample: one byte per cell, bit i for population i.
std::map<std::string, std::vector<std::uint8_t>> heldout_truth() {
  std::ifstream names_file(kData + "heldout_labels.json");
  std::stringstream text;
  text << names_file.rdbuf();
  const auto names = nlohmann::json::parse(text.str())["populations_by_bit"].get<std::vector<std::string>>();
  std::ifstream bits_file(kData + "heldout_labels.bin", std::ios::binary);
  const std::vector<std::uint8_t> bits((std::istreambuf_iterator<char>(bits_file)), std::istreambuf_iterator<char>());
  std::map<std::string, std::vector<std::uint8_t>> truth;
  // The order of the names fixes the bits: a byte of 5 (binary 101) puts the cell in populations 0
  // and 2 but not in 1. One byte has room for eight populations, the number the held-out test
  // expects.
  for (std::size_t k = 0; k < names.size(); ++k) {
    auto& t = truth[names[k]];
    for (const auto b : bits) t.push_back((b >> k) & 1);
  }
  return truth;
}

// Twice the hits over the sum of both sizes. Predicted {1,0,1,0} against truth {1,1,0,0} gives tp
// 1, p 2 and t 2, so 0.5. The entries are summed, so they must be 0 or 1, and predicted must be at
// least as long as truth. Two empty sets agree fully and score 1.
double f1(const std::vector<std::uint8_t>& predicted, const std::vector<std::uint8_t>& truth) {
  double tp = 0, p = 0, t = 0;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    tp += predicted[i] && truth[i];
    p += predicted[i];
    t += truth[i];
  }
  return p + t > 0 ? 2 * tp / (p + t) : 1.0;
}

// A copy of the file without the given channels.
fcs::FcsFile without(const fcs::FcsFile& f, const std::vector<std::string>& names) {
  fcs::FcsFile out;
  out.header = f.header;
  out.text = f.text;
  out.text.parameters.clear();
  // Holds old column numbers, used below both for the parameter list and for the event matrix, so
  // a parameter's index must equal its place in the list. Dropping columns 0 and 2 of six leaves
  // {1, 3, 4, 5}, and old column 3 becomes column 1.
  std::vector<std::size_t> keep;
  for (const auto& p : f.text.parameters) {
    if (std::find(names.begin(), names.end(), p.name) == names.end()) keep.push_back(p.index);
  }
  out.events = *fcs::EventMatrix::uninitialized(f.events.rows(), keep.size());
  for (std::size_t j = 0; j < keep.size(); ++j) {
    fcs::FcsParameter p = f.text.parameters[keep[j]];
    // Renumbered to the new column; with the old index, a later lookup would read the wrong
    // channel or run past the matrix.
    p.index = j;
    out.text.parameters.push_back(p);
    for (std::size_t i = 0; i < f.events.rows(); ++i) out.events.at(i, j) = f.events.at(i, keep[j]);
  }
  return out;
}

// Returns the first channel whose stain begins with the prefix, and throws when there is none, so
// a changed data file fails the test instead of altering some other column.
std::size_t column_of(const fcs::FcsFile& f, std::string_view stain_prefix) {
  for (const auto& p : f.text.parameters) {
    if (p.label && p.label->starts_with(stain_prefix)) return p.index;
  }
  throw std::runtime_error("no channel stained " + std::string(stain_prefix));
}

TEST(Prediction, HeldOutSimulatedPanel) {
  const fcs::FcsFile file = read(kData + "heldout_panel.fcs");
  auto p = predict(file, kData + "heldout_panel.fcs");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(competence::verdict_text(p->report.verdict), "answer") << competence::headline(p->report);
  EXPECT_EQ(p->report.reasons, std::vector<std::string>{});
  const auto truth = heldout_truth();
  // A fatal check, since the scores below mean little if a population is absent. The names must
  // also match those in the truth file, or truth.at throws.
  ASSERT_EQ(p->populations.size(), 8u);
  std::string scores;
  for (const PopulationMembership& m : p->populations) {
    const double score = f1(m.members, truth.at(m.population));
    scores += fmt::format(" {} {:.3f}", m.population, score);
    // NK-T cells are rare (about 2%) and overlap the CD56+ CD8 T cells on every marker of the panel.
    EXPECT_GE(score, m.population == "NK-T" ? 0.8 : 0.9) << m.population;
  }
  std::cout << "[ held-out F1 ]" << scores << "\n";
  RecordProperty("f1", scores);
  // Every population gets a drawable gate, and the gated chains have their cuts.
  EXPECT_EQ(p->gates.size(), 8u);
  for (const auto& g : p->gates) EXPECT_TRUE(g.usable) << g.population << " " << g.contamination_fraction;
  EXPECT_FALSE(p->chains.empty());
  for (const auto& c : p->chains) EXPECT_FALSE(c.truncated);
}

// An abstention is a successful prediction whose report says so, unlike a refusal, which comes
// back as an error. Hence the ASSERT_TRUE before the verdict is checked.
TEST(Prediction, PanelWithoutScatterIsDeclined) {
  const fcs::FcsFile file = without(read(kData + "heldout_panel.fcs"), {"FSC-A", "FSC-H", "SSC-A"});
  auto p = predict(file, std::nullopt);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(competence::verdict_text(p->report.verdict), "abstain") << competence::headline(p->report);
  EXPECT_EQ(competence::status_text(p->report.distribution_status), "far_outside") << p->report.novelty.novel_fraction;
}

TEST(Prediction, MovedIntensitiesShiftTheSample) {
  fcs::FcsFile file = read(kData + "heldout_panel.fcs");
  const std::size_t n = file.events.rows();
  // Nearest rank of the 99.5th percentile: with 1001 cells, 0.995 × 1000 + 0.5 is 995.5, so rank
  // 995 of the sorted values.
  const std::size_t rank = static_cast<std::size_t>(std::floor(0.995 * static_cast<double>(n - 1) + 0.5));
  // The space after each name keeps "CD3 " from matching a stain such as CD38.
  for (const char* marker : {"CD3 ", "CD19 ", "CD14 "}) {
    const std::size_t j = column_of(file, marker);
    std::vector<double> column = file.events.column(j);
    std::sort(column.begin(), column.end());
    // The same rows 0, 10, 20 and so on are raised in all three columns, so a tenth of the cells
    // become bright for CD3, CD19 and CD14 together. That is enough for "shifted", while the other
    // cells keep their values.
    for (std::size_t i = 0; i < n; i += 10) file.events.at(i, j) = column[rank];
  }
  auto p = predict(file, std::nullopt);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(competence::status_text(p->report.distribution_status), "shifted") << p->report.novelty.novel_fraction;
  EXPECT_EQ(competence::verdict_text(p->report.verdict), "qualified");
}

TEST(Prediction, RealFilesRunThroughTheWholePath) {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MORVANTIX_SHARED_DATA) + "/fcs")) {
    const std::string path = entry.path().string();
    if (entry.path().filename() == "corrupted.fcs") continue;
    auto file = fcs::read_file(path);
    ASSERT_TRUE(file) << path << ": " << file.error().display();
    auto p = predict(*file, path);
    if (p) {
      std::cout << "[ " << entry.path().filename().string() << " ] " << competence::verdict_text(p->report.verdict)
                << ", " << competence::status_text(p->report.distribution_status) << ": "
                << competence::headline(p->report) << " (reads";
      for (const auto& m : p->inputs.markers_read) std::cout << " " << m;
      std::cout << ")\n";
      // Holds because predict returns an error as soon as one covered population fails, so a
      // success has one membership for each.
      EXPECT_EQ(p->populations.size(), competence::covered_populations(p->report.coverage).size());
    } else {
      std::cout << "[ " << entry.path().filename().string() << " ] " << p.error() << "\n";
      // A file may be turned down in two ways: by a refusal with reasons, or because the model
      // knows none of its markers. Any other error, such as a failing encoder, fails the test.
      const bool declined = p.error().starts_with("The model declined to read this file: ") ||
                            p.error().starts_with("Model error: None of this panel's ");
      EXPECT_TRUE(declined) << path << ": " << p.error();
    }
  }
}

}  // namespace
}  // namespace morvantix::model
