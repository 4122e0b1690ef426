#pragma once
// Threshold-chain proposals: each population the gating model predicts, written as the chain of
// ordinary cuts an analyst draws (scatter clean-ups, then one threshold per marker), every cut
// fitted on the file's own cells as a percentile of the model-positive cells that survive the cuts
// before it; with how the model's selection reads on the panel's other markers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/data/file_io.hpp"
#include "core/common/json_reader.hpp"
#include "core/model/gate_chain.hpp"
#include "core/model/preprocess.hpp"

namespace morvantix::app::chain_proposal {

inline constexpr double kDefaultPercentile = model::gate_chain::kDefaultPercentile;
inline constexpr std::size_t kMinCellsPerCut = 20;

// The opened file as the gating model read it: every channel with its identity and transform, and
// every cell's values in the model's space.
struct PreparedPanel {
  std::string sample_name;
  std::vector<model::preprocess::PanelChannel> channels;  // parameter order
  std::vector<float> values;                              // n_events x channels.size(), cell after cell
  std::size_t n_events = 0;
  bool compensated = false;
};

// The cells the model's chain keeps for one population.
struct PopulationMask {
  std::string gate;  // the chain's last gate (the population's key in the chain table)
  std::string label;
  std::vector<std::uint8_t> cells;  // 1 for a cell that passed every gate of the chain
  std::optional<std::string> blocked_by;
};

// What a refit works from: the panel and the population masks of one prediction. Shared, read-only.
struct ChainRefitContext {
  std::string path;
  std::optional<app::FileStamp> stamp;  // the file's state on disk when the model ran on it
  PreparedPanel panel;
  std::vector<PopulationMask> masks;
};

struct ChainStep {
  std::string id;
  std::string population;
  std::string label;
  std::optional<std::string> parent_id;
  std::string kind;  // "scatter", "single" or "step"
  std::optional<std::string> marker;
  std::optional<std::string> direction;  // "high", "low" or "live"
  std::optional<double> threshold;       // channel units
  std::optional<double> threshold_transformed;
  bool is_defining = false;
  std::string plot_x;
  std::string plot_y;
  std::optional<std::uint64_t> x_param_index;
  std::optional<std::uint64_t> y_param_index;
  std::uint64_t n_surviving = 0;
  bool count_conditioned = false;
  double captured_fraction = 0;
  double contamination_fraction = 0;
  std::optional<std::string> skipped_reason;
};

struct DerivedRuleEntry {
  std::string marker;
  std::string direction;  // "high" or "low"
  double tight = 0;
  double shift = 0;
  bool from_chain_cut = false;
};

struct RuleWarning {
  std::string marker;
  std::string direction;
  std::string message;  // "{population} cells are not {marker} {direction}"
};

struct ChainProposal {
  std::string population;
  std::string label;
  std::string geometry;  // "scatterGate", "singleGate" or "chain"
  std::vector<ChainStep> steps;
  std::vector<std::string> skipped_required;
  bool truncated = false;
  double percentile = kDefaultPercentile;
  std::vector<DerivedRuleEntry> derived_rule;
  std::vector<RuleWarning> rule_warnings;
  std::optional<std::string> no_steps_reason;
};

using Overrides = model::gate_chain::Overrides;  // step id ("CD3:high") -> cut percentile

// The proposals as one JSON array, keys camelCase in field order; numbers that are not finite and
// absent values are null.
json::OrderedJson to_json(std::span<const ChainProposal> proposals);

// The chain tables checked against the bundle's gate names and the vocabulary's identities: run
// by the first caller of the process (later callers wait for it), then the same outcome for every
// call whatever it passes.
std::expected<void, std::string> check_chain_tables(const model::gate_chain::NameSet& gate_names,
                                                    const std::unordered_set<std::string>& identities);

// Refuses an override that is not a finite percentile from 0 to 100, naming its step and value.
std::expected<void, std::string> validate_overrides(const Overrides& overrides);

// One proposal per population mask whose gate has a chain, in mask order. A step shared by several
// chains (the same id below the same parent) is listed once, in the first proposal that reaches
// it; the later ones name it as parent.
std::expected<std::vector<ChainProposal>, std::string> refit_chain(const PreparedPanel& panel,
                                                                   std::span<const PopulationMask> masks,
                                                                   const model::gate_chain::NameSet& gate_names,
                                                                   const std::unordered_set<std::string>& identities,
                                                                   const Overrides& overrides);

// "Scatter" for SCATTER, "Singlets" for SINGLETS, the name itself otherwise.
std::string step_label(std::string_view name);

}  // namespace morvantix::app::chain_proposal
