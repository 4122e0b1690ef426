// The gating model's encoder on 1,000,000 cells of a 12-marker panel (FSC-A, SSC-A and twelve
// fluorescence markers, 14 tokens; and the same panel without scatter, 12 tokens) on every core,
// in cells per second; the stage profile of one worker; the eight gate heads on the embeddings; and
// the panel preparation that precedes the encoder, and its reading of channels that hold one value;
// and the checks of a prediction's calls against the events that follow it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/blank_channels.hpp"
#include "core/model/bundle.hpp"
#include "core/model/encoder.hpp"
#include "core/model/event_checks/event_checks.hpp"
#include "core/model/heads.hpp"
#include "core/model/preprocess.hpp"

namespace {

using namespace morvantix;
using namespace morvantix::model;

constexpr std::size_t kCells = 1'000'000;

const ModelBundle& shared_bundle() {
  const auto& b = bundle::get();
  if (!b) throw std::runtime_error(b.error());
  return *b;
}

const encoder::Encoder& shared_encoder() {
  static const encoder::Encoder e = [] {
    auto built = encoder::build_encoder(shared_bundle());
    if (!built) throw std::runtime_error(built.error().display());
    return std::move(*built);
  }();
  return e;
}

std::vector<std::uint64_t> panel_tokens(std::size_t count) {
  const ModelBundle& b = shared_bundle();
  std::vector<std::uint64_t> tokens;
  for (const char* marker : {"FSC-A", "SSC-A", "CD45", "CD3", "CD4", "CD8", "CD19", "CD20", "CD14", "CD16", "CD56",
                             "HLA-DR", "CD11c", "VIABILITY"}) {
    tokens.push_back(b.token_index.at(marker));
  }
  return {tokens.end() - static_cast<std::ptrdiff_t>(count), tokens.end()};
}

// Model-scale values: most near 0 (negative cells), some positive up to about 1.
const std::vector<float>& panel_values(std::size_t tokens) {
  static std::vector<float> values[16];
  auto& v = values[tokens];
  if (v.empty()) {
    v.resize(kCells * tokens);
    std::uint64_t state = 7;
    for (auto& x : v) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const float u = static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
      x = u < 0.6f ? u * 0.1f - 0.02f : 0.3f + u * 0.7f;
    }
  }
  return v;
}

void BM_EncodeCells(benchmark::State& state) {
  const std::size_t t = static_cast<std::size_t>(state.range(0));
  const auto tokens = panel_tokens(t);
  const auto& values = panel_values(t);
  for (auto _ : state) {
    auto embeddings = encoder::encode_cells(shared_encoder(), tokens, values);
    if (!embeddings) state.SkipWithError(embeddings.error().display().c_str());
    benchmark::DoNotOptimize(embeddings->data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
  state.counters["threads"] = static_cast<double>(parallel::thread_count());
}
BENCHMARK(BM_EncodeCells)->Arg(14)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// One worker on 20,000 cells with the time of every stage, as shares of the total.
void BM_EncoderStages(benchmark::State& state) {
  const auto tokens = panel_tokens(14);
  std::vector<std::uint32_t> token32(tokens.begin(), tokens.end());
  const std::size_t cells = 20'000;
  const std::vector<float> values(panel_values(14).begin(), panel_values(14).begin() + cells * 14);
  std::vector<float> out(cells * shared_encoder().d_model);
  kernels::StageTimes times;
  encoder::EncoderScratch scratch;
  scratch.times = &times;
  for (auto _ : state) encoder::forward_chunk(shared_encoder(), token32, values, out, scratch);
  const double total = times.embedding + times.layer_norm + times.qkv_projection + times.attention +
                       times.output_projection + times.feed_forward + times.gelu + times.pooling;
  state.counters["embedding"] = times.embedding / total;
  state.counters["layer_norm"] = times.layer_norm / total;
  state.counters["qkv_projection"] = times.qkv_projection / total;
  state.counters["attention"] = times.attention / total;
  state.counters["output_projection"] = times.output_projection / total;
  state.counters["feed_forward"] = times.feed_forward / total;
  state.counters["gelu"] = times.gelu / total;
  state.counters["pooling"] = times.pooling / total;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells));
}
BENCHMARK(BM_EncoderStages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The eight heads of the built-in gates on the embeddings of 1,000,000 cells, on every core.
void BM_GateHeads(benchmark::State& state) {
  const std::size_t d = shared_encoder().d_model;
  std::vector<float> embeddings(kCells * d);
  std::uint64_t s = 11;
  for (auto& x : embeddings) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<float>(s >> 40) * (1.0f / 16777216.0f) * 4.0f - 2.0f;
  }
  for (auto _ : state) {
    for (const char* gate : {"lymphocytes", "live", "bcell", "nk", "nkt", "intact", "monocyte", "cd3"}) {
      auto out = encoder::apply_head(shared_bundle(), d, gate, embeddings);
      if (!out) state.SkipWithError(out.error().display().c_str());
      benchmark::DoNotOptimize(out->values.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_GateHeads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel preparation (channel resolution, scales, transforms, tokens) of a 1,000,000-event file
// with scatter, twelve stained channels and time.
void BM_PreparePanel(benchmark::State& state) {
  const char* stains[] = {"CD45 BV510", "CD3 FITC",    "CD4 BV605", "CD8 APC-H7",   "CD19 PE-Cy7", "CD20 Pacific Blue",
                          "CD14 BV650", "CD16 BUV395", "CD56 PE",   "HLA-DR BV711", "CD11c APC",   "Zombie NIR"};
  fcs::FcsFile file;
  auto add = [&](std::string name, std::optional<std::string> label) {
    fcs::FcsParameter p;
    p.name = std::move(name);
    p.label = std::move(label);
    p.index = file.text.parameters.size();
    file.text.parameters.push_back(std::move(p));
  };
  for (const char* name : {"FSC-A", "FSC-H", "SSC-A"}) add(name, std::nullopt);
  for (int i = 0; i < 12; ++i) add("FL" + std::to_string(i + 1) + "-A", stains[i]);
  add("Time", std::nullopt);
  file.events = *fcs::EventMatrix::uninitialized(kCells, file.text.parameters.size());
  std::uint64_t s = 5;
  for (std::size_t k = 0; k < file.events.size(); ++k) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    file.events.data()[k] = static_cast<double>(s >> 40) * 0.02 - 5000.0;
  }
  const auto& vocabulary = marker_vocab::vocabulary();
  for (auto _ : state) {
    auto inputs = preprocess::prepare_panel(file, *vocabulary, shared_bundle());
    if (!inputs) state.SkipWithError("the panel was not prepared");
    benchmark::DoNotOptimize(inputs->values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_PreparePanel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search for channels that hold one value, on 1,000,000 events of sixteen channels, two of them
// 0 on every event: those two are read to the last event.
void BM_OneValueColumns(benchmark::State& state) {
  constexpr std::size_t kWidth = 16;
  fcs::EventMatrix events = *fcs::EventMatrix::uninitialized(kCells, kWidth);
  std::uint64_t s = 11;
  for (std::size_t i = 0; i < kCells; ++i) {
    for (std::size_t j = 0; j < kWidth; ++j) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      events.at(i, j) = j == 4 || j == 9 ? 0.0 : static_cast<double>(s >> 40) * 0.02 - 5000.0;
    }
  }
  std::vector<std::size_t> columns(kWidth);
  for (std::size_t j = 0; j < kWidth; ++j) columns[j] = j;
  for (auto _ : state) {
    auto held = preprocess::one_value_columns(events, columns);
    if (!held[4] || !held[9] || held[0]) state.SkipWithError("the blank channels were not found");
    benchmark::DoNotOptimize(held.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_OneValueColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// The checks of the calls against the events on 1,000,000 cells: scatter, nine lineage markers and
// a viability dye in the model scale, and eight answered populations.
void BM_EventChecks(benchmark::State& state) {
  std::vector<preprocess::PanelChannel> channels;
  for (const char* identity : {"FSC-A", "FSC-H", "SSC-A", "CD3", "CD4", "CD8", "CD19", "CD20", "CD14", "CD16", "CD56",
                               "HLA-DR", "VIABILITY"}) {
    preprocess::PanelChannel c;
    c.position = channels.size();
    c.identity = identity;
    const bool scatter = c.position < 3;
    c.category = scatter ? preprocess::ChannelCategory::Scatter : preprocess::ChannelCategory::Marker;
    c.usable = true;
    c.transform = std::string(scatter ? preprocess::kLinearPercentile : preprocess::kAsinhData);
    if (scatter) c.percentile_scale = 200000.0;
    if (!scatter) c.asinh_parameters = std::pair{150.0, 262144.0};
    channels.push_back(std::move(c));
  }
  const std::size_t p = channels.size();
  std::vector<float> values(kCells * p);
  std::uint64_t s = 3;
  for (auto& x : values) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<float>(s >> 40) * (1.0f / 16777216.0f);
  }
  const char* names[] = {"Lymphocytes", "Live", "CD4-T", "CD8-T", "B-cell", "NK-T", "Monocyte", "NK"};
  std::vector<std::vector<std::uint8_t>> flags(std::size(names), std::vector<std::uint8_t>(kCells));
  for (std::size_t i = 0; i < kCells; ++i) {
    for (std::size_t k = 0; k < flags.size(); ++k) flags[k][i] = values[i * p + 3 + k] > 0.6f;
  }
  std::vector<competence::AnsweredPopulation> answered;
  for (std::size_t k = 0; k < flags.size(); ++k) answered.push_back({names[k], flags[k]});
  for (auto _ : state) {
    auto evidence = competence::event_evidence({kCells, values, channels}, answered);
    benchmark::DoNotOptimize(evidence.cells_read);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_EventChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
