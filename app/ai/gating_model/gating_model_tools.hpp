#pragma once
// The Copilot's gating-model tools: the report of a prediction for the model, and the placement of
// the model's own gates as create_gate actions waiting for the analyst's approval, with the model's
// counts and, under a quality-control parent, the counts inside that parent.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/gating_model/prediction.hpp"
#include "app/ai/tooling/tool_call.hpp"

namespace morvantix::ai {

using app::gating_model::ModelPrediction;

// A gate above the quality-control parent, with its population.
struct QcAncestor {
  std::string name;
  std::optional<gating::GateSpec> population_gate;  // the gate with its ancestors
};

// The gate that GX-4's top-level gates are placed under, when it holds their populations. Its
// ancestors are the other places: a top-level gate goes under the deepest of them (or to the top
// level) whose every step keeps at least half of the events of each gate it brings along.
struct QcParent {
  std::string name;
  std::optional<gating::GateSpec> population_gate;  // the gate with its ancestors
  std::vector<QcAncestor> ancestors;                // nearest first
};

// The latest prediction when it was made for this path (byte for byte) and the file has not
// changed since (same size and modification time).
std::optional<ModelPrediction> cached_model_prediction(std::string_view path);

struct ObtainedPrediction {
  ModelPrediction prediction;
  bool reused = false;  // taken from the predictions of this session, no new inference
};
// A stored prediction for the file as it is now and these populations, else a new run; the model's
// refusal, or "the gating model task failed to complete: {}" when the run throws.
std::expected<ObtainedPrediction, std::string> obtain_prediction(
    std::string_view path, const std::optional<std::vector<std::string>>& requested);

// The model's own population names for the requested ones (the names unchanged when the model's
// bundle cannot be loaded).
std::vector<std::string> resolve_requested_populations(std::span<const std::string> requested);

// Events of the population on the blocking pool (the length of one loaded column); none when the
// load fails.
std::optional<std::uint64_t> count_population_events(std::string_view path, std::size_t index,
                                                     const std::optional<gating::GateSpec>& population,
                                                     const std::optional<SpilloverInput>& spillover);

// The apply_model_gates body; `parent` is the gate the model's top-level gates go under.
ToolResult run_gating_model_tool(const std::optional<QcParent>& parent, const ToolCall& call,
                                 const WorkspaceContext& context);

// The predict_populations report for the language model: verdict first, the model's recommended
// action, the gates it can place, the populations (withheld when it abstained).
std::string gating_model_result_text(const ModelPrediction& prediction);

// The tool bodies of predict_populations and apply_model_gates.
namespace tool_arms {
ToolResult predict_populations(const ToolCall& call, const WorkspaceContext& context);
ToolResult apply_model_gates(const ToolCall& call, const WorkspaceContext& context);
}  // namespace tool_arms

}  // namespace morvantix::ai
