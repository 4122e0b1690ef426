#pragma once
// The result of one run of the built-in gating model on one FCS file: its verdict on the sample,
// the predicted populations, the polygon gates it suggests and its threshold-chain proposals. A
// plain value: copies share nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/gating_model/chain_proposal.hpp"
#include "core/common/json_reader.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::app::gating_model {

struct PopulationPrediction {
  std::string population;  // a key of the model's cascade, such as "CD4-T"
  std::string label;
  double percent_of_total = 0;  // event_count of n_cells, in percent
  std::uint64_t event_count = 0;
  std::vector<std::pair<std::string, float>> threshold_chain;  // gate and decision threshold, in order
  float mean_probability = 0;
  std::optional<std::string> blocked_by;  // the chain step that matched no cell
};

using SuggestedGate = model::gate_geometry::SuggestedGate;

struct ModelPrediction {
  std::string sample_id;
  std::uint64_t n_cells = 0;
  std::string verdict;  // "answer", "qualified" or "abstain"
  std::string headline;
  std::vector<std::string> reasons;
  std::string recommended_action;
  float novel_fraction = 0;
  std::string distribution_status;  // "unknown", "not_comparable", "typical", "shifted", "far_outside"
  std::string calibration_caveat;
  std::vector<std::string> markers_read;
  std::vector<std::string> markers_unreadable;
  std::vector<std::string> not_trained;
  std::vector<PopulationPrediction> populations;
  std::vector<SuggestedGate> suggested_gates;
  std::vector<chain_proposal::ChainProposal> chain_proposals;
  std::string model_provenance;
};

// The answer of a prediction: keys snake_case in field order, single-precision numbers in their
// shortest single-precision digits, numbers that are not finite and absent values as null.
json::OrderedJson to_json(const ModelPrediction& prediction);

// An independent copy, as the stores keep it.
ModelPrediction clone_model_prediction(const ModelPrediction& prediction);

}  // namespace morvantix::app::gating_model
