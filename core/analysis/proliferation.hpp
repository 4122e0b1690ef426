#pragma once
// The dye-dilution proliferation model: generation peaks of one parameter's intensities, the
// assignment of every cell to a generation and the proliferation indices.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/analysis/generation_fit.hpp"

namespace morvantix::analysis::proliferation {

struct GenerationRow {
  std::uint64_t number = 0;
  double mean_intensity = 0;  // of the linear values assigned
  double std_dev = 0;         // sample standard deviation; NaN for a single cell
  double peak_intensity = 0;  // the model's expected intensity
  std::uint64_t event_count = 0;
  double fraction = 0;    // event_count / total_events
  double precursors = 0;  // event_count / 2^g
};

struct ProliferationResult {
  std::vector<GenerationRow> generations;  // generations with at least one cell, ascending
  double division_index = 0;
  std::optional<double> proliferation_index;
  double percent_divided = 0;
  double expansion_index = 1;
  std::optional<double> replication_index;
  double precursor_count = 0;
  std::optional<double> peak_ratio;
  std::uint64_t total_events = 0;  // every input value, finite or not
  std::uint64_t unassigned_events = 0;
  std::uint64_t generations_modelled = 0;
};

// max_generations: absent means 8; 0 counts as 1 and values above 20 as 20. Never fails.
ProliferationResult analyze_proliferation(std::span<const double> values, std::optional<std::uint64_t> max_generations);

// Sorts by position, largest first; equal positions keep their order.
void sort_peaks_desc(std::vector<DetectedPeak>& peaks);

// A JSON object with sorted keys; absent values and non-finite numbers are null.
nlohmann::json to_json(const ProliferationResult& result);

}  // namespace morvantix::analysis::proliferation
