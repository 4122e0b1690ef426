/*
 * Runs the gating model on one file and turns its per-cell scores into population counts, a
 * verdict, suggested gates and threshold chains. A request first looks for a stored result;
 * failing that, run_prediction opens the file, scores its cells in one pass, judges the answer,
 * draws the gates and writes the stores at the very end. Its steps hand data on through a
 * HeadCache, so each gate read later must be scored in that pass, and each part of the cache is
 * cleared after its last reader. A run or a cache hit also leaves a chain context in the stores,
 * from which refit_chains works without running the model again.
 */
#include "app/ai/gating_model/gating_model.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <variant>

#include "app/ai/gating_model/joined_runs.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/platform/runtime.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/unicode.hpp"
#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/competence.hpp"
#include "core/model/encoder.hpp"
#include "core/model/event_checks/event_checks.hpp"
#include "core/model/gate_geometry.hpp"
#include "core/model/plausibility.hpp"
#include "core/model/preprocess.hpp"
#include "core/model/scoring.hpp"

namespace morvantix::app::gating_model {

namespace {

using chain_proposal::PopulationMask;
using chain_proposal::PreparedPanel;
namespace competence = model::competence;
namespace preprocess = model::preprocess;

// The encoder of the built-in bundle: its architecture checked and its weights laid out once.
const Result<model::encoder::Encoder>& shared_encoder(const model::ModelBundle& bundle) {
  // Built from the bundle of the first call; the argument of later calls is not looked at. A
  // failure is kept in the same way, so it is not retried while the program runs. Concurrent first
  // calls are held back by the language until the one initialisation is done.
  static const Result<model::encoder::Encoder> encoder = model::encoder::build_encoder(bundle);
  return encoder;
}

std::mutex& reader_mutex() {
  static std::mutex m;
  return m;
}
PopulationReader& installed_reader() {
  static PopulationReader reader;
  return reader;
}

std::optional<std::string> read_single_population(std::string_view name) {
  PopulationReader reader;
  {
    std::lock_guard lock(reader_mutex());
    // The reader is copied under the lock and called after its release, so a slow reader blocks
    // nobody and one that itself calls set_population_reader does not deadlock.
    reader = installed_reader();
  }
  if (!reader) return std::nullopt;
  return reader(name);
}

std::string sample_name_of(const fcs::FcsFile& file) {
  if (const std::string* v = file.text.keyword("$FIL")) return *v;
  if (const std::string* v = file.text.keyword("$SRC")) return *v;
  return "unknown";
}

// The display text of a core error met during the run. Two failures are shown as the texts
// analysts know them by: a panel with no marker the model has a token for, and an encoder worker
// that failed.
std::string error_text(const CoreError& error) {
  if (error.kind() == CoreErrorKind::Model) {
    // These prefixes have to match the wording of the errors they pick out; a reworded message
    // falls through to display().
    for (std::string_view plain : {"None of this panel's ", "the gating model task failed to complete: "}) {
      if (error.text().starts_with(plain)) return error.text();
    }
  }
  return error.display();
}

struct CascadeSpecs {
  std::vector<std::string> chain;
  std::string label;
};

// The chain and label of a covered name: the cascade's entry, else the one gate its lower-cased
// name names (labelled as given); none when it is neither.
std::optional<CascadeSpecs> chain_of(const model::ModelBundle& bundle, std::string_view name) {
  if (const auto it = bundle.manifest.cascade.find(name); it != bundle.manifest.cascade.end()) {
    return CascadeSpecs{it->second.chain, it->second.label};
  }
  std::string gate = unicode::to_lower(name);
  if (bundle.manifest.gates.contains(gate)) return CascadeSpecs{{std::move(gate)}, std::string(name)};
  return std::nullopt;
}

std::vector<std::string> cascade_names(const model::ModelBundle& bundle) {
  std::vector<std::string> names;
  for (const auto& [name, gate] : bundle.manifest.cascade) names.push_back(name);
  // Sorted so that the result does not depend on the map's order of iteration.
  std::sort(names.begin(), names.end());
  return names;
}

model::gate_chain::NameSet gate_name_set(const model::ModelBundle& bundle) {
  model::gate_chain::NameSet names;
  for (const auto& [name, gate] : bundle.manifest.gates) names.insert(name);
  return names;
}

std::string provenance_of(const model::ModelBundle& bundle) {
  const auto& p = bundle.manifest.provenance;
  return fmt::format("trained on {} ({}); thresholds fit on {}", fmt::join(p.training_studies, " + "),
                     p.species_trained, bundle.manifest.calibration.thresholds_fit_on);
}

// What makes two requests the same run. The targets are sorted and free of repeats, so requests
// that differ in order or repetition are equal here. The requested flag keeps a run without a
// request apart from one that happens to name every population of the cascade, which has the same
// targets.
struct RunKey {
  std::string path;
  prediction_cache::FileStamp stamp;
  std::vector<std::string> targets;
  bool requested = false;
  bool chain_gates = true;
  friend bool operator==(const RunKey&, const RunKey&) = default;
};

// Never destroyed: the pool thread of a run forgets it after its waiters have their outcome, which
// can be after the program has begun to exit.
JoinedRuns<RunKey, PredictionOutcome>& running_predictions() {
  static auto* runs = new JoinedRuns<RunKey, PredictionOutcome>();
  return *runs;
}

// Adds the time since the last lap to one field of the timings, when there are any.
class Stopwatch {
 public:
  // Time is added, not assigned, so a field can take several contributions: run_prediction puts a
  // share of the encoder pass into the cascade and competence fields before their own laps. The
  // start of the next lap moves on even when there are no timings.
  void lap(RunTimings* timings, double RunTimings::*field) {
    const auto now = std::chrono::steady_clock::now();
    if (timings != nullptr) timings->*field += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void on_blocking_pool(std::function<void()> job) { platform::Runtime::get().spawn_blocking(std::move(job)); }

// The values of one model marker, cell after cell; empty when the panel does not read it.
std::vector<float> marker_column(const model::preprocess::PanelInputs& inputs, std::string_view marker) {
  const auto at = std::find(inputs.markers_read.begin(), inputs.markers_read.end(), marker);
  if (at == inputs.markers_read.end()) return {};
  const std::size_t tokens = inputs.markers_read.size();
  const std::size_t j = static_cast<std::size_t>(at - inputs.markers_read.begin());
  std::vector<float> column;
  column.reserve(inputs.n_cells);
  // The values lie cell by cell with one value per marker read, so with 3 markers the value of
  // cell 2 for marker 1 is at 2 * 3 + 1 = 7.
  for (std::size_t i = 0; i < inputs.n_cells; ++i) column.push_back(inputs.values[i * tokens + j]);
  return column;
}

// The cells of a population the run evaluated; empty when it did not evaluate it.
std::span<const std::uint8_t> members_of(const std::vector<PopulationPrediction>& populations,
                                         const std::vector<PopulationMask>& masks, std::string_view name) {
  // The two vectors are filled in step, so mask k belongs to population k. The span returned
  // points into masks and is of no use once that vector is changed or moved away.
  for (std::size_t k = 0; k < populations.size() && k < masks.size(); ++k) {
    if (populations[k].population == name) return masks[k].cells;
  }
  return {};
}

}  // namespace

// ---- population selection ----

void set_population_reader(PopulationReader reader) {
  // A call that has already copied the earlier reader finishes with it; the lock protects the
  // swap, not the reader's work.
  std::lock_guard lock(reader_mutex());
  installed_reader() = std::move(reader);
}

std::vector<std::string> match_requested_populations(const model::ModelBundle& bundle,
                                                     std::span<const std::string> requested) {
  std::vector<std::string> out;
  for (const std::string& name : requested) {
    // Names are settled in a fixed order: exact name in the manifest, built-in alias, installed
    // reader, and last the trimmed text itself, so an unknown name is kept and not dropped. The
    // exact match comes first so that an alias cannot take over a name the manifest uses.
    const std::string trimmed(unicode::trim(name));
    std::string matched;
    if (bundle.manifest.cascade.contains(trimmed) || bundle.manifest.gates.contains(trimmed)) {
      matched = trimmed;
    } else {
      const std::string lower = unicode::to_lower(trimmed);
      if (lower == "b" || lower == "bcell") {
        matched = "B-cell";
      } else if (lower == "t") {
        matched = "CD3";
      } else if (lower.size() >= 5 && lower.starts_with("lymph")) {
        // The aliases from here on are prefixes: "lymphs" and "Lymphoid" both become
        // "Lymphocytes", and "viable cells" becomes "Live".
        matched = "Lymphocytes";
      } else if (lower.size() >= 4 && (lower.starts_with("live") || lower.starts_with("viab"))) {
        matched = "Live";
      } else if (auto read = read_single_population(trimmed)) {
        // The reader is asked only when neither the manifest nor an alias has settled the name,
        // which keeps the common requests free of its cost.
        matched = std::move(*read);
      } else {
        matched = trimmed;
      }
    }
    // Repeats are removed after matching, because different spellings can meet in one name:
    // "bcell" and " B-Cell" differ as text, yet "bcell" and "b" both give "B-cell". The order of
    // first appearance is kept.
    if (std::find(out.begin(), out.end(), matched) == out.end()) out.push_back(std::move(matched));
  }
  return out;
}

std::vector<std::string> target_population_names(const model::ModelBundle& bundle,
                                                 const std::optional<std::vector<std::string>>& requested) {
  // This list is the key under which results are stored and found, hence sorted and unique: the
  // same populations in another order find the same result. An empty request stays empty; only an
  // absent one stands for the whole cascade.
  std::vector<std::string> names = requested ? match_requested_populations(bundle, *requested) : cascade_names(bundle);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// ---- the cascade and the suggested gates ----

bool chain_gates_enabled() {
  // Only the exact text "0" turns the chain gates off; an empty value or "false" leaves them on.
  // The variable is read at each call, not remembered.
  const char* value = std::getenv("MORVANTIX_CHAIN_GATES");
  return value == nullptr || std::string_view(value) != "0";
}

Result<EvaluatedPopulation> evaluate_population(const model::ModelBundle& bundle, std::span<const float> embeddings,
                                                std::size_t n_cells, std::size_t d_model, std::string_view population,
                                                model::HeadCache& cache) {
  // The membership comes from the embeddings or from head outputs already in the cache.
  // run_prediction passes no embeddings at all and relies on the cache, so the heads of the
  // population's chain must have been scored before.
  auto membership = model::population_membership(bundle, population, embeddings, d_model, n_cells, cache);
  if (!membership) return fail(membership.error());
  model::PopulationMembership& m = *membership;
  EvaluatedPopulation out;
  out.prediction.population = m.population;
  out.prediction.label = m.label;
  out.prediction.event_count = m.count;
  // 0 of 0 cells is no share at all: written as null.
  out.prediction.percent_of_total = static_cast<double>(m.count) * 100.0 / static_cast<double>(n_cells);
  out.prediction.threshold_chain = m.chain;
  out.prediction.mean_probability = m.mean_probability;
  // Copied here because the same value is moved into the mask below; the moves have to stay behind
  // the last read of each field.
  out.prediction.blocked_by = m.blocked_by;
  // The mask carries the name of the last gate of its chain, the one that defines the population;
  // with no chain the lower-cased population name stands in.
  out.mask.gate = m.chain.empty() ? unicode::to_lower(population) : m.chain.back().first;
  out.mask.label = m.label;
  out.mask.cells = std::move(m.members);
  out.mask.blocked_by = std::move(m.blocked_by);
  return out;
}

std::vector<std::uint8_t> chain_positive_mask(const model::StringMap<std::vector<float>>& probabilities,
                                              const model::ModelBundle& bundle, std::size_t n_cells,
                                              std::span<const std::string> gates) {
  // Starts with every cell positive and narrows gate by gate, so an empty list of gates leaves all
  // cells in.
  std::vector<std::uint8_t> mask(n_cells, 1);
  for (const std::string& gate : gates) {
    const auto p = probabilities.find(gate);
    const auto threshold = model::bundle::gate_threshold(bundle, gate);
    // A gate without a threshold, or without a probability for every cell, is passed over and does
    // not narrow the mask. A cell exactly at the threshold is positive: with a threshold of 0.5,
    // probabilities 0.5 and 0.4 give 1 and 0.
    if (p == probabilities.end() || !threshold || p->second.size() < n_cells) continue;
    for (std::size_t i = 0; i < n_cells; ++i) mask[i] = mask[i] && p->second[i] >= *threshold;
  }
  return mask;
}

std::vector<std::string> order_by_chain_depth(const model::ModelBundle& bundle, std::span<const std::string> names) {
  // Short chains go first so that suggest_gates has drawn a population of one gate before a deeper
  // chain looks for it as its parent. A name outside the cascade counts as one gate deep, and
  // names of equal depth keep the order they came in.
  std::vector<std::string> ordered(names.begin(), names.end());
  auto depth = [&](const std::string& name) {
    const auto it = bundle.manifest.cascade.find(name);
    return it == bundle.manifest.cascade.end() ? std::size_t{1} : it->second.chain.size();
  };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
  return ordered;
}

// The lineage a population's cells lack and a neighbour of theirs carries on the same marker:
// NK cells are CD3-, NK-T cells CD3+ and CD56+ alike, so an NK gate must leave the CD3+ cells out.
std::optional<std::string_view> lineage_left_out(std::string_view population) {
  if (population == "NK") return "CD3";
  return std::nullopt;
}

// The cells the model calls positive for a lineage's own gate ("cd3" for CD3); none without its
// probabilities.
std::optional<std::vector<std::uint8_t>> lineage_cells(const model::ModelBundle& bundle,
                                                       const model::StringMap<std::vector<float>>& probabilities,
                                                       std::size_t n_cells, std::string_view lineage) {
  // Unlike chain_positive_mask, missing probabilities give nullopt and not a mask, so the caller
  // can tell a lineage with no cells from one the model made no call on.
  const std::string gate = unicode::to_lower(lineage);
  const auto p = probabilities.find(gate);
  const auto threshold = model::bundle::gate_threshold(bundle, gate);
  if (p == probabilities.end() || !threshold || p->second.size() < n_cells) return std::nullopt;
  std::vector<std::uint8_t> mask(n_cells);
  for (std::size_t i = 0; i < n_cells; ++i) mask[i] = p->second[i] >= *threshold;
  return mask;
}

// A gate may hold at most this share of cells of the lineage its population leaves out.
constexpr double kLeftOutLineageLimit = 0.05;

// Works through the covered populations from the shallowest chain to the deepest. For each it
// draws, or takes over, the gates of the chain's earlier steps, then the population's own gate
// inside the last of them. A gate that cannot be fitted is left out; one that is fitted but not to
// be relied on stays in the list with usable set to false.
std::vector<SuggestedGate> suggest_gates(const model::ModelBundle& bundle, const PreparedPanel& panel,
                                         const model::StringMap<std::vector<float>>& probabilities,
                                         std::span<const std::string> covered) {
  const std::size_t n = panel.n_events;
  const model::gate_geometry::Sample sample{n, panel.values, panel.channels};
  // A gate already drawn for the beginning of a chain. The chain a, b, c looks up the keys "a" and
  // "a>b"; a second chain that begins the same way finds them and does not put the same parent
  // gates into the result twice.
  struct Prefix {
    std::string population;
    std::vector<std::uint8_t> inside;
    bool usable = false;
  };
  std::map<std::string, Prefix, std::less<>> prefixes;
  std::vector<SuggestedGate> out;
  auto required_markers = [&](const std::string& gate) {
    const auto it = bundle.manifest.gates.find(gate);
    return it == bundle.manifest.gates.end() ? std::vector<std::string>{} : it->second.required_markers;
  };

  for (const std::string& name : order_by_chain_depth(bundle, covered)) {
    const auto model_gate = chain_of(bundle, name);
    if (!model_gate || model_gate->chain.empty()) continue;
    const std::vector<std::string>& chain = model_gate->chain;
    std::optional<std::string> parent;
    std::optional<std::vector<std::uint8_t>> parent_inside;
    bool all_usable = true;
    std::string key;
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
      // The key grows before any step can be skipped, so it names the true place in the chain even
      // when an earlier gate could not be fitted.
      key += (k == 0 ? "" : ">") + chain[k];
      if (const auto found = prefixes.find(key); found != prefixes.end()) {
        // Already in the result, so only its place as parent and its usability are taken over.
        parent = found->second.population;
        parent_inside = found->second.inside;
        all_usable = all_usable && found->second.usable;
        continue;
      }
      const std::string population = unicode::to_upper(chain[k]);
      // The cells positive for this step are those that pass all gates up to and including it, not
      // this gate alone.
      const auto positive = chain_positive_mask(probabilities, bundle, n, std::span(chain).first(k + 1));
      auto gate = model::gate_geometry::population_gates(sample, population, population, required_markers(chain[k]),
                                                         positive, parent_inside, parent);
      // Without a fitted gate the parent stays as it was, so the next step nests under the nearest
      // ancestor that was drawn.
      if (!gate) continue;
      // The mask and the flag are taken now, since the gate is moved into the result below.
      Prefix entry{population, model::gate_geometry::gate_mask(*gate, sample), gate->usable};
      parent = population;
      parent_inside = entry.inside;
      all_usable = all_usable && gate->usable;
      prefixes.insert_or_assign(key, std::move(entry));
      out.push_back(std::move(*gate));
    }
    std::vector<std::vector<std::string>> markers;
    for (const std::string& gate : chain) markers.push_back(required_markers(gate));
    const std::optional<std::string_view> left_out = lineage_left_out(name);
    // The marker of the left-out lineage joins the candidate axes, so that the polygon can be
    // drawn where those cells stand apart.
    if (left_out) markers.push_back({std::string(*left_out)});
    // The population's own gate reads its own markers: a live gate under a scatter gate, whose
    // markers sort first, would otherwise be drawn on scatter and never look at the viability dye.
    // When none of its own markers is among the first two, they lead and the others follow.
    std::vector<std::string> axis_markers = model::unique_sorted_names(markers);
    const std::vector<std::string> own = required_markers(chain.back());
    const auto first_two = std::span(axis_markers).first(std::min<std::size_t>(2, axis_markers.size()));
    if (!own.empty() && std::ranges::none_of(own, [&](const std::string& m) {
          return std::ranges::find(first_two, m) != first_two.end();
        })) {
      // For example, own marker C with axes A, B, C: C is not among the first two, so the order
      // becomes C, A, B. With own marker B the order would have stayed as it was.
      std::vector<std::string> led = own;
      for (const std::string& m : axis_markers) {
        if (std::ranges::find(led, m) == led.end()) led.push_back(m);
      }
      axis_markers = std::move(led);
    }
    auto positive = chain_positive_mask(probabilities, bundle, n, chain);
    // The left-out lineage's cells are no part of the population the polygon is drawn around.
    const auto left_out_cells = left_out ? lineage_cells(bundle, probabilities, n, *left_out) : std::nullopt;
    if (left_out_cells) {
      for (std::size_t i = 0; i < n; ++i) positive[i] = positive[i] && !(*left_out_cells)[i];
    }
    auto gate = model::gate_geometry::population_gates(sample, name, model_gate->label, axis_markers, positive,
                                                       parent_inside, parent);
    if (!gate) continue;
    // Usability is only ever taken away here: a gate drawn inside a doubtful parent is doubtful
    // itself, however well it fits.
    if (!all_usable) gate->usable = false;
    // Measured on the events: a polygon that takes in the left-out lineage (or one that cannot be
    // checked, the model having no call on that lineage) would name those cells wrongly.
    if (left_out) {
      // Both counts take the cells that lie in the polygon and in its parent, if there is one,
      // since a cell outside the parent never reaches this gate.
      std::size_t inside = 0, lineage = 0;
      if (left_out_cells) {
        const auto mask = model::gate_geometry::gate_mask(*gate, sample);
        for (std::size_t i = 0; i < n; ++i) {
          const bool in = mask[i] && (!parent_inside || (*parent_inside)[i]);
          inside += in;
          lineage += in && (*left_out_cells)[i];
        }
      }
      // With 200 cells inside, the limit is 10: 11 cells of the lineage make the gate unusable, 9
      // do not. A gate that holds no cells has no share to measure and is marked unusable too.
      if (!left_out_cells || inside == 0 ||
          static_cast<double>(lineage) > kLeftOutLineageLimit * static_cast<double>(inside)) {
        gate->usable = false;
      }
    }
    // A population of one gate is also the first step of deeper chains. Stored under the key that
    // the loop above looks up for k = 0, it serves as their parent under its own name and is not
    // drawn again. This has to come before the gate is moved into the result.
    if (chain.size() == 1) {
      prefixes.insert_or_assign(chain[0], Prefix{name, model::gate_geometry::gate_mask(*gate, sample), gate->usable});
    }
    out.push_back(std::move(*gate));
  }
  return out;
}

// ---- the run ----

// At the program's stop a run ends between its steps (the model's pass ends within its own), and
// nothing of it is kept: the stores are written only by a run that went through.
PredictionOutcome run_prediction(std::string_view path, const std::optional<std::vector<std::string>>& requested,
                                 prediction_cache::Stores& stores, RunTimings* timings) {
  Stopwatch clock;
  const auto& bundle_outcome = model::bundle::get();
  if (!bundle_outcome) return std::unexpected(bundle_outcome.error());
  const model::ModelBundle& bundle = *bundle_outcome;
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return std::unexpected(vocabulary.error());
  const auto& encoder = shared_encoder(bundle);
  if (!encoder) return std::unexpected(encoder.error().display());

  // Taken before the file is opened, and kept in the chain context: if the file is rewritten while
  // the run goes on, refit_chains finds a different stamp and refuses.
  const auto stamp = prediction_cache::stamp_of(path);
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const fcs::FcsFile& fcs_file = **file;
  clock.lap(timings, &RunTimings::open);
  if (program_stopping()) return std::unexpected(kStoppedText);

  auto inputs = preprocess::prepare_panel(fcs_file, *vocabulary, bundle, path);
  if (!inputs) {
    // The error is one of two kinds: the panel was read and declined, with reasons meant for the
    // analyst, or a core error that error_text words.
    if (const auto* declined = std::get_if<preprocess::Unreadable>(&inputs.error())) {
      return std::unexpected(fmt::format("The model declined to read this file: {}. It was not gated.",
                                         fmt::join(declined->reasons, "; ")));
    }
    return std::unexpected(error_text(std::get<CoreError>(inputs.error())));
  }
  clock.lap(timings, &RunTimings::panel);
  if (program_stopping()) return std::unexpected(kStoppedText);

  const std::size_t n = inputs->n_cells;
  const std::size_t d = encoder->d_model;

  // The sorted targets serve as the key of the stored result, while request keeps the caller's
  // order for the coverage.
  const std::vector<std::string> targets = target_population_names(bundle, requested);
  const std::vector<std::string> request = requested ? match_requested_populations(bundle, *requested)
                                                     : cascade_names(bundle);
  const auto unresolved = preprocess::unresolved_channel_labels(inputs->channels);
  const auto coverage = preprocess::panel_coverage(
      bundle, request, inputs->markers_read, inputs->markers_without_embedding, unresolved, inputs->blank_channels);

  // Every cell encoded and read at once by the heads of the covered populations' gates and by the
  // novelty check, without keeping the embeddings of the whole sample.
  std::vector<std::string> head_gates;
  // The heads to be scored are collected up front, because the cells' embeddings are gone after
  // the pass and evaluate_population then finds its figures in the cache or not at all. Chains
  // share gates, so a name can appear here more than once.
  for (const std::string& name : competence::covered_populations(coverage)) {
    if (const auto model_gate = chain_of(bundle, name)) {
      head_gates.insert(head_gates.end(), model_gate->chain.begin(), model_gate->chain.end());
    }
  }
  // The heads of the lineages a covered population's gate leaves out, where the panel reads them.
  for (const std::string& name : competence::covered_populations(coverage)) {
    const auto left_out = lineage_left_out(name);
    if (left_out && std::ranges::find(inputs->markers_read, *left_out) != inputs->markers_read.end() &&
        bundle.manifest.gates.contains(unicode::to_lower(*left_out))) {
      head_gates.push_back(unicode::to_lower(*left_out));
    }
  }
  // The heads the check of the answer reads, whatever the request.
  const auto checked_gates = competence::plausibility_gates(bundle, inputs->markers_read);
  head_gates.insert(head_gates.end(), checked_gates.begin(), checked_gates.end());
  const auto lineage_gates = competence::lineage_check_gates(bundle, inputs->markers_read);
  head_gates.insert(head_gates.end(), lineage_gates.begin(), lineage_gates.end());
  auto scores = model::score_cells(*encoder, inputs->tokens, inputs->values, head_gates, competence::novelty_stride(n));
  if (!scores) return std::unexpected(error_text(scores.error()));
  // The two channels the label check reads, kept before the token values go.
  const std::vector<float> cd4_values = marker_column(*inputs, "CD4");
  const std::vector<float> cd8_values = marker_column(*inputs, "CD8");
  // Swapping with an empty vector gives the memory back at once; clear() would keep it allocated
  // for the rest of the run. The two marker columns above have to be copied out before this.
  std::vector<float>().swap(inputs->values);  // the token values are read; the panel keeps every channel
  clock.lap(timings, &RunTimings::encoder);
  if (timings != nullptr) {
    // The pass's time shared out by the processor time of its parts.
    const double pass = timings->encoder;
    const double busy = scores->encoder_seconds + scores->head_seconds + scores->novelty_seconds;
    if (busy > 0) {
      timings->encoder = pass * scores->encoder_seconds / busy;
      timings->cascade += pass * scores->head_seconds / busy;
      timings->competence += pass * scores->novelty_seconds / busy;
    }
  }

  competence::CompetenceReport report = competence::assess(bundle, coverage, scores->novelty);
  // From here on the coverage held by the report decides which populations are evaluated, so that
  // the figures and the verdict speak of the same set.
  const std::vector<std::string> covered = competence::covered_populations(report.coverage);
  clock.lap(timings, &RunTimings::competence);

  PreparedPanel panel;
  panel.sample_name = sample_name_of(fcs_file);
  // The channels are moved, not copied, so the coverage above must already have read them. The
  // marker lists stay in inputs because the result takes them at the end.
  panel.channels = std::move(inputs->channels);
  panel.values = std::move(inputs->transformed);
  panel.n_events = n;
  panel.compensated = inputs->compensated;

  model::HeadCache cache;
  // Evaluating a population works from these outputs and leaves its gates' probabilities in the
  // same cache, where suggest_gates reads them later.
  cache.head_outputs = std::move(scores->head_outputs);
  std::vector<PopulationPrediction> populations;
  std::vector<PopulationMask> masks;
  for (const std::string& name : covered) {
    auto evaluated = evaluate_population(bundle, {}, n, d, name, cache);
    // One population that fails ends the run; no answer is given with some of its populations
    // missing.
    if (!evaluated) return std::unexpected(error_text(evaluated.error()));
    populations.push_back(std::move(evaluated->prediction));
    masks.push_back(std::move(evaluated->mask));
  }
  competence::judge_plausibility(report, competence::unexplained_cells(bundle, cache, n));
  competence::judge_lineage_share(report, competence::lineage_share(bundle, cache, n));
  competence::judge_label_swap(
      report, competence::label_swap_evidence(cd4_values, cd8_values, members_of(populations, masks, "Monocyte"),
                                              members_of(populations, masks, "CD4-T"),
                                              members_of(populations, masks, "CD8-T")));
  // The answer's cells against the sample's own events, where nothing above has declined it.
  if (report.verdict != competence::CompetenceVerdict::Abstain) {
    // The spans point into masks, and the panel's values are read as well, so this check has to
    // come before both are moved into the chain context.
    std::vector<competence::AnsweredPopulation> answered;
    for (std::size_t k = 0; k < populations.size() && k < masks.size(); ++k) {
      answered.push_back({populations[k].population, masks[k].cells});
    }
    competence::judge_event_evidence(report, competence::event_evidence({n, panel.values, panel.channels}, answered));
  }
  if (program_stopping()) return std::unexpected(kStoppedText);
  // Read only after the last judgement, since the checks above work on the report and can still
  // turn the verdict to abstain.
  const bool abstain = report.verdict == competence::CompetenceVerdict::Abstain;
  // The left-out lineages' calls, after the check of the answer (which reads only its own gates).
  for (const std::string& name : covered) {
    const auto left_out = lineage_left_out(name);
    if (!left_out || abstain) continue;
    const std::string gate = unicode::to_lower(*left_out);
    const auto key = model::gate_head_key(bundle, gate);
    // Skipped when the probabilities are already there, when the gate has no head, or when its
    // head was not scored because the panel does not read the marker. In the last two cases
    // lineage_cells finds nothing and suggest_gates marks the gate unusable.
    if (cache.probabilities.contains(gate) || !key || !cache.head_outputs.contains(*key)) continue;
    (void)model::population_membership(bundle, gate, {}, d, n, cache);  // enters the gate's probabilities
  }
  // The last reader of the raw head outputs was the loop above; the probabilities stay until the
  // gates are drawn.
  cache.head_outputs.clear();
  clock.lap(timings, &RunTimings::cascade);

  std::vector<SuggestedGate> gates;
  // An abstention gets no gates and no chain proposals, but the evaluated populations still go
  // into the result beside the verdict, so a reader of the result has to look at the verdict
  // first.
  if (!abstain) gates = suggest_gates(bundle, panel, cache.probabilities, covered);
  cache.probabilities.clear();
  clock.lap(timings, &RunTimings::gates);
  if (program_stopping()) return std::unexpected(kStoppedText);

  std::vector<chain_proposal::ChainProposal> proposals;
  if (chain_gates_enabled() && !abstain) {
    auto refit = chain_proposal::refit_chain(panel, masks, gate_name_set(bundle),
                                             preprocess::vocabulary_identities(*vocabulary), {});
    if (!refit) return std::unexpected(refit.error());
    proposals = std::move(*refit);
  }
  clock.lap(timings, &RunTimings::refit);
  // The last point at which a stop ends the run. The stores are first touched below, and nothing
  // after this returns early, so they never hold half of a run.
  if (program_stopping()) return std::unexpected(kStoppedText);

  // Copied now because the panel is moved into the chain context just below.
  std::string sample_id = panel.sample_name;
  prediction_cache::ContextRef context;
  if (chain_gates_enabled()) {
    // Held by a shared pointer to const, so the stored result and the current context use one copy
    // of the panel and masks. Both locals are emptied by the move and must not be read after it.
    // With the chain gates off the context stays null, which is what predict tests a stored result
    // for. An abstaining run leaves a context too.
    context = std::make_shared<const chain_proposal::ChainRefitContext>(
        chain_proposal::ChainRefitContext{std::string(path), stamp, std::move(panel), std::move(masks)});
    stores.set_chain_context(context);
  }

  ModelPrediction result;
  result.sample_id = std::move(sample_id);
  result.n_cells = n;
  result.verdict = std::string(competence::verdict_text(report.verdict));
  result.headline = competence::headline(report);
  result.reasons = report.reasons;
  result.recommended_action = report.recommended_action;
  result.novel_fraction = report.novelty.novel_fraction;
  result.distribution_status = std::string(competence::status_text(report.distribution_status));
  result.calibration_caveat = report.calibration_caveat;
  result.markers_read = inputs->markers_read;
  result.markers_unreadable = inputs->markers_without_embedding;
  result.not_trained = report.coverage.not_in_repertoire_populations;
  result.populations = std::move(populations);
  result.suggested_gates = std::move(gates);
  result.chain_proposals = std::move(proposals);
  result.model_provenance = provenance_of(bundle);

  stores.set_latest(path, prediction_cache::stamp_of(path), result);
  stores.store(path, targets, result, context);
  clock.lap(timings, &RunTimings::stores);
  return result;
}

PredictionOutcome predict(std::string_view path, const std::optional<std::vector<std::string>>& requested) {
  // The job runs on a pool thread, so it carries its own copies of the path and the request and
  // does not depend on the caller's view.
  std::string owned_path(path);
  auto job = [owned_path, requested] { return run_prediction(owned_path, requested); };
  const auto& bundle = model::bundle::get();
  const auto stamp = prediction_cache::stamp_of(path);
  // Without a bundle or a stamp there is no key to look up or to join on, so the run goes ahead by
  // itself and reports whatever error it meets.
  if (!bundle || !stamp) return platform::Runtime::get().run_blocking(job);
  std::vector<std::string> targets = target_population_names(*bundle, requested);
  // A recent result for the file in this state and the same request is the answer; with the chain
  // gates on it must still hold its chain context (the refit works from it), with them off it holds none.
  auto& stores = prediction_cache::stores();
  if (auto hit = stores.find(path, *stamp, targets); hit && (hit->chain_context != nullptr) == chain_gates_enabled()) {
    // A hit has to leave the stores as a fresh run would: if another file was run in between, the
    // chain context is that file's, and a refit of this one would be refused.
    stores.set_latest(path, stamp, hit->prediction);
    if (hit->chain_context) stores.set_chain_context(hit->chain_context);
    return std::move(hit->prediction);
  }
  RunKey key{owned_path, *stamp, std::move(targets), requested.has_value(), chain_gates_enabled()};
  // Equal keys that arrive while a run is under way share its outcome, so two views asking for the
  // same file do not encode its cells twice.
  return running_predictions().run(key, job, on_blocking_pool);
}

// ---- reuse ----

std::optional<ModelPrediction> reuse_prediction(std::string_view path,
                                                const std::optional<std::vector<std::string>>& requested,
                                                prediction_cache::Stores& stores) {
  // Never starts a run: nullopt covers a missing bundle, a file that cannot be stamped and the
  // lack of a fitting result alike, and leaves it to the caller to call predict.
  const auto& bundle = model::bundle::get();
  if (!bundle) return std::nullopt;
  const auto stamp = prediction_cache::stamp_of(path);
  if (!stamp) return std::nullopt;
  auto hit = stores.find_reusable(path, *stamp, target_population_names(*bundle, requested), chain_gates_enabled());
  if (!hit) return std::nullopt;
  // As in predict, the reused result becomes the latest one and brings its chain context back, so
  // that a refit after it works on this file.
  stores.set_latest(path, stamp, hit->prediction);
  if (hit->chain_context) stores.set_chain_context(hit->chain_context);
  return std::move(hit->prediction);
}

std::optional<ModelPrediction> latest_prediction(std::string_view path, prediction_cache::Stores& stores) {
  // Looked up by file and stamp without a request, so the result can cover other populations than
  // the caller last asked for.
  return stores.latest(path, prediction_cache::stamp_of(path));
}

// ---- refit ----

RefitOutcome refit_chains(std::string_view path, const chain_proposal::Overrides& overrides,
                          prediction_cache::Stores& stores) {
  const auto& bundle = model::bundle::get();
  if (!bundle) return std::unexpected(bundle.error());
  const auto& vocabulary = marker_vocab::vocabulary();
  if (!vocabulary) return std::unexpected(vocabulary.error());
  // Held until the refit returns, because context below is a reference into the stores and a run
  // that finishes meanwhile would replace what it refers to. Such a run waits for the refit when
  // it sets its own context.
  auto guard = stores.chain_lock().lock();
  if (!guard) return std::unexpected(fmt::format("chain cache lock: {}", common::kPoisonedLockText));
  const prediction_cache::ContextRef& context = stores.chain_context_locked();
  if (!context) return std::unexpected("Run the model on this file first.");
  // The paths are compared as text, so another spelling of the same file's path is refused. The
  // stores hand out one context, not one per file, so running a second file makes the first fail
  // here.
  if (context->path != path) return std::unexpected("The model has not been run on this file.");
  // A file replaced or rewritten at the same path is not the one the chains were fitted on.
  const auto stamp = prediction_cache::stamp_of(path);
  // Two missing stamps do not count as equal: a run whose file could not be stamped leaves a
  // context that cannot be refitted, since nothing shows that the file is still the same.
  if (!stamp || !context->stamp || !(*stamp == *context->stamp)) {
    return std::unexpected(fmt::format(
        "This file has changed on disk since the model ran on it ({} cells then), so its threshold chains cannot be "
        "refitted from that run. Run the model on the file again, then refit.",
        context->panel.n_events));
  }
  // Works from the stored panel and masks with the caller's overrides; neither the file's events
  // nor the model's scores are read again. The outcome goes to the caller alone, and the stored
  // prediction keeps its earlier proposals.
  return chain_proposal::refit_chain(context->panel, context->masks, gate_name_set(*bundle),
                                     preprocess::vocabulary_identities(*vocabulary), overrides);
}

// ---- guidance ----

std::string guidance_text(const std::expected<model::ModelBundle, std::string>& bundle) {
  // A bundle that failed to load does not stop the text from being made; the list of gates then
  // reads "unavailable".
  const std::string gates = bundle ? fmt::format("{}", fmt::join(competence::trained_gate_names(*bundle), ", "))
                                   : "unavailable";
  // The whole text is a format string whose single pair of braces takes the gate list, so a
  // literal brace added to the wording has to be doubled.
  return fmt::format(
      "## Morvantix's own gating model (GX-4)\n"
      "\n"
      "You have access to `predict_populations`, which runs Morvantix's trained panel-agnostic gating model. It "
      "identifies markers by biological identity rather than channel position, so it reads panels it was never "
      "trained on. Prefer it over clustering (`run_auto_gate`) when the user wants named populations it covers — "
      "clustering finds groups but cannot name them.\n"
      "\n"
      "Its trained gates are: {}. That is genuinely all it knows.\n"
      "\n"
      "**Route on the competence verdict it returns, not on your own judgement of the numbers:**\n"
      "- `answer` — report the populations normally.\n"
      "- `qualified` — report them, and state the caveat in the same breath. Do not bury it.\n"
      "- `abstain` — the model is outside its competence. Do NOT report the withheld figures and do NOT create gates "
      "from them. Explain in plain language why it declined, then fall back to `find_threshold` or `run_auto_gate` "
      "and say that is what you are doing.\n"
      "\n"
      "To place its gates, call `apply_model_gates` (it runs the model itself if needed, and nests the gates under "
      "the deepest scatter/singlet gate, reporting the model's own count beside the count inside that parent).\n"
      "\n"
      "An abstention is a useful result, not a failure. Never re-call the tool hoping for a different verdict, and "
      "never fill the gap with a guess of your own — the whole point is that the model can tell when its answer "
      "would be unreliable, which a confidence score cannot. If a user asks for a population outside the "
      "repertoire, say plainly that the model was not trained on it rather than approximating with a gate that "
      "sounds similar.\n"
      "\n"
      "The model proposes; it never writes gates by itself. Present its output as a proposal for the scientist to "
      "review and apply.",
      gates);
}

}  // namespace morvantix::app::gating_model
