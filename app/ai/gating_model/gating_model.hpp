#pragma once
// The built-in gating model run on one opened FCS file: which populations a request names, the run
// itself (panel, encoder on worker threads, competence report, population cascade, suggested
// gates, threshold-chain proposals, and the stores it leaves its result in), the threshold-chain
// refit of the latest prediction, and the model's guidance text for the Copilot.
//
// Entry points for other parts of the program (the commands, the Copilot's model tools and its
// gating plan):
//   predict(path, requested)              the recent result for the file as it is now and the same
//                                         request, else a run on the blocking pool, shared with a run
//                                         of the same file and request that is already going on
//   reuse_prediction(path, requested)     a stored result for the file as it is now, else none
//   latest_prediction(path)               the latest result, when it is for this file as it is now
//   refit_chains(path, overrides)         the latest chain proposals refitted with other cuts
// run_prediction and refit_chains block for the whole computation: call them on the blocking pool.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/gating_model/chain_proposal.hpp"
#include "app/ai/gating_model/prediction.hpp"
#include "app/ai/gating_model/prediction_cache.hpp"
#include "core/model/bundle.hpp"
#include "core/model/heads.hpp"

namespace morvantix::app::gating_model {

using PredictionOutcome = std::expected<ModelPrediction, std::string>;
using RefitOutcome = std::expected<std::vector<chain_proposal::ChainProposal>, std::string>;

// ---- population selection ----

// The names a request maps onto, sorted in byte order without repeats: every population of the
// model's cascade when nothing was requested.
std::vector<std::string> target_population_names(const model::ModelBundle& bundle,
                                                 const std::optional<std::vector<std::string>>& requested);

// One name per distinct result, in request order: a cascade population or gate name as typed
// (trimmed), a shorthand ("b", "t", "lymph...", "live..."/"viab...", "bcell"), the one population
// the gating plan's reader finds in the name, else the trimmed name as typed.
std::vector<std::string> match_requested_populations(const model::ModelBundle& bundle,
                                                     std::span<const std::string> requested);

// The gating plan's reading of a request text as exactly one population (none otherwise). Until
// a reader is installed every name falls through to the name as typed.
using PopulationReader = std::function<std::optional<std::string>(std::string_view)>;
void set_population_reader(PopulationReader reader);

// ---- the run ----

// False only when MORVANTIX_CHAIN_GATES is exactly "0"; read afresh at every call.
bool chain_gates_enabled();

struct EvaluatedPopulation {
  PopulationPrediction prediction;
  chain_proposal::PopulationMask mask;
};

// A population through its chain of gates (the cascade's, or the one gate its lower-cased name
// names); heads and probabilities computed once per run in `cache`.
Result<EvaluatedPopulation> evaluate_population(const model::ModelBundle& bundle, std::span<const float> embeddings,
                                                std::size_t n_cells, std::size_t d_model, std::string_view population,
                                                model::HeadCache& cache);

// 1 for a cell whose probability is at or above the threshold of every listed gate; a gate without
// probabilities or threshold does not narrow it.
std::vector<std::uint8_t> chain_positive_mask(const model::StringMap<std::vector<float>>& probabilities,
                                              const model::ModelBundle& bundle, std::size_t n_cells,
                                              std::span<const std::string> gates);

// A stable sort by the length of the cascade chain, shortest first (1 outside the cascade).
std::vector<std::string> order_by_chain_depth(const model::ModelBundle& bundle, std::span<const std::string> names);

// The polygon gates of the covered populations, parents before the chains that extend them; a gate
// is usable only when every gate above it is.
std::vector<SuggestedGate> suggest_gates(const model::ModelBundle& bundle, const chain_proposal::PreparedPanel& panel,
                                         const model::StringMap<std::vector<float>>& probabilities,
                                         std::span<const std::string> covered);

// Where the time of one run went, in seconds (for benchmarks).
struct RunTimings {
  double open = 0;   // the file from the dataset cache
  double panel = 0;  // channels, compensation, transforms, tokens
  double encoder = 0;
  double competence = 0;  // novelty and the report
  double cascade = 0;     // gate heads and population memberships
  double gates = 0;       // suggested gates
  double refit = 0;       // threshold-chain proposals
  double stores = 0;      // chain context, latest prediction, cache
  double total() const { return open + panel + encoder + competence + cascade + gates + refit + stores; }
};

// One whole run on the calling thread, leaving its result in the stores. Failures are the texts
// the analyst sees (a declined file, a file that cannot be opened, a model error).
PredictionOutcome run_prediction(std::string_view path, const std::optional<std::vector<std::string>>& requested,
                                 prediction_cache::Stores& stores = prediction_cache::stores(),
                                 RunTimings* timings = nullptr);

// The stored result of an earlier run on the same file (same path, size and last-write time) for
// the same target populations and chain-gate setting, else run_prediction on the runtime's blocking
// pool, waited for. A second call for the same file, request and chain-gate setting while one runs
// waits for that run and shares its outcome. A run that throws is rethrown to every waiter.
PredictionOutcome predict(std::string_view path, const std::optional<std::vector<std::string>>& requested);

// ---- reuse ----

// The newest stored result that may stand for a run on this file in its current state and this
// request (Stores::find_reusable, with the chain-gate setting read now); it then becomes the
// latest prediction, and its chain context (when it still has one) the refit's.
std::optional<ModelPrediction> reuse_prediction(std::string_view path,
                                                const std::optional<std::vector<std::string>>& requested,
                                                prediction_cache::Stores& stores = prediction_cache::stores());

// The latest prediction when it was made for this path and the file has not changed since.
std::optional<ModelPrediction> latest_prediction(std::string_view path,
                                                 prediction_cache::Stores& stores = prediction_cache::stores());

// ---- refit ----

// The chain proposals of the latest prediction made with the chain gates on, refitted with these
// cut percentiles; the chain context's lock is held for the whole refit.
RefitOutcome refit_chains(std::string_view path, const chain_proposal::Overrides& overrides,
                          prediction_cache::Stores& stores = prediction_cache::stores());

// ---- guidance ----

// The guidance section of the Copilot's system prompt, naming the trained gates of the bundle (or
// "unavailable" when it failed to load).
std::string guidance_text(const std::expected<model::ModelBundle, std::string>& bundle);

}  // namespace morvantix::app::gating_model
