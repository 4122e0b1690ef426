#pragma once
// Spillover estimated from single-stain controls, and positivity thresholds from FMO controls.
// Event values are used as read from the files, not compensated.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/common/error.hpp"
#include "core/compensation/matrix.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::compensation::automatic {

// A control file as the caller opened it; `file_name` names it in messages (its path, say).
struct ControlFile {
  const fcs::FcsFile* file = nullptr;
  std::string file_name;
};

// A single-stain control: the detector channel its dye is meant for, and its file.
struct StainControl {
  std::string channel;
  ControlFile control;
};

struct ControlDiagnostics {
  std::string channel;
  std::uint64_t positive_count = 0;
  std::uint64_t negative_count = 0;
  double positive_median = 0;
  double negative_median = 0;                                    // 0 when the negative population is empty
  double stain_index = 0;                                        // +infinity when the negative population has no spread
  std::vector<std::pair<std::string, double>> spillover_values;  // (detector, coefficient), detector order
};

struct AutoCompensationResult {
  CompensationMatrix matrix;                    // over the detector channels, with its inverse
  std::vector<ControlDiagnostics> diagnostics;  // one per control, in control order
};

// One spillover row per control: the control's positive and negative populations on its stained
// detector (quantiles of the stained values, or thresholds from the unstained median when an
// unstained control is given), the medians of every detector in both, and their differences
// relative to the stained detector's. Each detector is found by name in every file it is read
// from. Percentages default to the upper and lower 15 percent; out-of-range percentages read the
// first or last value. Failures are Compensation errors, or SingularMatrix for the result; at the
// program's stop, looked at before each column is sorted, stopped_error (program_stop.hpp).
Result<AutoCompensationResult> estimate_spillover(std::span<const StainControl> controls,
                                                  const std::optional<ControlFile>& unstained,
                                                  std::span<const std::string> detector_channels,
                                                  std::optional<double> positive_percent,
                                                  std::optional<double> negative_percent);

// The median of one detector column over every event of the unstained control.
Result<double> unstained_channel_median(const ControlFile& unstained, std::string_view detector);

struct FmoControl {
  std::string missing_channel;
  const fcs::FcsFile* file = nullptr;
};

struct FmoThreshold {
  std::string channel;
  double threshold = 0;
  double fmo_median = 0;
  double fmo_spread = 0;
  double gate_boundary = 0;  // always equal to threshold
};

// For each FMO control: median + 2 * iqr_sigma of its missing channel. Fails with stopped_error at
// the program's stop, looked at before each column is sorted.
Result<std::vector<FmoThreshold>> fmo_thresholds(std::span<const FmoControl> controls,
                                                 std::span<const std::string> detector_channels);

}  // namespace morvantix::compensation::automatic
