/*
 * Turns single-stain control files into a spillover matrix, and controls that leave one stain out
 * into per-channel thresholds. For the matrix, each control's events are split into a bright and a
 * dim population on the stained detector, and the differences of the two populations' medians
 * across the detectors form one row. Columns are looked up by channel name in each file, so files
 * need not share a parameter layout. The first failure ends the whole call with an error and no
 * partial result. Both estimators also ask about a program stop before their costly passes and
 * return the stop as an error.
 */
#include "core/compensation/auto.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/common/program_stop.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/compensation/robust.hpp"

namespace morvantix::compensation::automatic {

namespace {

constexpr std::size_t kMinControlEvents = 100;
constexpr std::size_t kMinPositiveEvents = 50;
constexpr std::size_t kMinFmoEvents = 50;
// By default the brightest 15% and the dimmest 15% of a control's events form the two populations.
constexpr double kDefaultUpperQuantile = 0.85;
constexpr double kDefaultLowerQuantile = 0.15;
// Compared with the absolute difference of two medians, so it is in the units of the event values,
// not a ratio.
constexpr double kSeparationThreshold = 1e-10;
// Fraction of the distance from the unstained median up to the control's largest value that an
// event must exceed to count as positive.
constexpr double kUnstainedPositiveWeight = 0.3;
constexpr double kUnstainedNegativeFactor = 1.5;

CoreError comp_error(std::string text) { return CoreError::compensation(std::move(text)); }

// Whole-text equality ignoring the case of ASCII letters only (no trimming, same byte length).
bool same_channel(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first match wins, so if two detector names differ only in ASCII case, a control for either
// fills the row of the earlier one.
std::optional<std::size_t> find_detector(std::span<const std::string> detectors, std::string_view channel) {
  for (std::size_t i = 0; i < detectors.size(); ++i) {
    if (same_channel(detectors[i], channel)) return i;
  }
  return std::nullopt;
}

std::string not_found_text(std::string_view channel, std::string_view file_name) {
  if (file_name.empty()) return fmt::format("Channel '{}' not found in FCS file", channel);
  return fmt::format("Channel '{}' not found in FCS file '{}'", channel, file_name);
}

// The column of a parameter found by name ($PnN, then $PnS) in one file.
std::optional<std::size_t> column_of(const fcs::FcsFile& file, std::string_view channel) {
  const auto& parameters = file.text.parameters;
  const fcs::FcsParameter* parameter = fcs::find_parameter(parameters, channel);
  if (!parameter) return std::nullopt;
  // The subtraction relies on find_parameter returning a pointer into this same vector. The index
  // counts parameters, not matrix columns, which is why callers still compare it with
  // events.columns() before reading.
  return static_cast<std::size_t>(parameter - parameters.data());
}

// Every detector's column in one control file, in detector order.
Result<std::vector<std::size_t>> detector_columns(const ControlFile& control, std::span<const std::string> detectors) {
  std::vector<std::size_t> columns;
  columns.reserve(detectors.size());
  for (const auto& detector : detectors) {
    const auto column = column_of(*control.file, detector);
    if (!column) return fail(comp_error(not_found_text(detector, control.file_name)));
    columns.push_back(*column);
  }
  return columns;
}

// Reads the row-major matrix with a stride of one row and does not check `column`; the caller must
// have compared it with events.columns(). Reusing `out` across calls keeps its allocation.
void column_values(const fcs::EventMatrix& events, std::size_t column, std::vector<double>& out) {
  out.resize(events.rows());
  const std::size_t width = events.columns();
  const double* data = events.data();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = data[i * width + column];
}

// Median of one column over the events whose flag is set.
double flagged_median(const fcs::EventMatrix& events, std::size_t column, std::span<const std::uint8_t> flags,
                      std::vector<double>& scratch) {
  // The previous contents are dropped, so one buffer can serve every detector. flags[i] belongs to
  // event i, so there must be no more flags than rows.
  scratch.clear();
  const std::size_t width = events.columns();
  const double* data = events.data();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) scratch.push_back(data[i * width + column]);
  }
  return median(scratch);
}

// The largest number among sorted values (NaN last); NaN when there is none.
double largest_number(std::span<const double> sorted) {
  // Walks back over the NaN tail: {1, 5, NaN} gives 5. The post-decrement in the condition lets
  // the unsigned index stop at 0 without wrapping, and an empty span skips the loop.
  for (std::size_t i = sorted.size(); i-- > 0;) {
    if (!std::isnan(sorted[i])) return sorted[i];
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// Background level of one detector, taken over all events of the unstained file. The column is
// resolved by name in that file, and fails separately when the name is absent and when its index
// lies outside the event matrix.
Result<double> unstained_channel_median(const ControlFile& unstained, std::string_view detector) {
  const auto column = column_of(*unstained.file, detector);
  if (!column) return fail(comp_error(not_found_text(detector, unstained.file_name)));
  const fcs::EventMatrix& events = unstained.file->events;
  if (*column >= events.columns()) return fail(comp_error("Failed to get unstained values"));
  std::vector<double> values;
  column_values(events, *column, values);
  return median(values);
}

// Row s of the estimate comes from the control whose channel is detector s. A detector without a
// control keeps its identity row; if two controls name the same detector, the later one overwrites
// the row while both leave diagnostics. The percents matter only when there is no unstained file.
// Every ControlFile passed in must point to a loaded file, since the pointer is dereferenced
// unchecked.
Result<AutoCompensationResult> estimate_spillover(std::span<const StainControl> controls,
                                                  const std::optional<ControlFile>& unstained,
                                                  std::span<const std::string> detector_channels,
                                                  std::optional<double> positive_percent,
                                                  std::optional<double> negative_percent) {
  if (controls.empty()) return fail(comp_error("No control files provided"));
  const std::size_t d = detector_channels.size();

  // Each file is searched by name, so controls recorded with different parameter layouts still
  // read the right columns; the first file is checked before anything else is read.
  auto first_columns = detector_columns(controls.front().control, detector_channels);
  if (!first_columns) return fail(first_columns.error());

  std::vector<double> unstained_medians;
  if (unstained) {
    unstained_medians.reserve(d);
    for (const auto& detector : detector_channels) {
      if (program_stopping()) return fail(stopped_error());
      auto m = unstained_channel_median(*unstained, detector);
      if (!m) return fail(m.error());
      unstained_medians.push_back(*m);
    }
  }

  // The positive percent counts from the top and the negative one from the bottom: 10 gives
  // quantile 0.9 here, while a negative percent of 20 gives 0.2 below.
  const double upper = positive_percent ? 1 - *positive_percent / 100 : kDefaultUpperQuantile;
  const double lower = negative_percent ? *negative_percent / 100 : kDefaultLowerQuantile;

  fcs::Spillover estimate;
  estimate.channels.assign(detector_channels.begin(), detector_channels.end());
  estimate.values.assign(d * d, 0.0);
  // Starting from the identity means a detector that no control covers spills into no other
  // detector.
  for (std::size_t i = 0; i < d; ++i) estimate.values[i * d + i] = 1.0;

  AutoCompensationResult result;
  result.diagnostics.reserve(controls.size());
  // Declared outside the loop to reuse their memory; each control refills them completely before
  // reading, so nothing carries over from the previous one.
  std::vector<double> x, sorted, scratch, pos(d), neg(d);
  std::vector<std::uint8_t> positive, negative;

  for (std::size_t index = 0; index < controls.size(); ++index) {
    if (program_stopping()) return fail(stopped_error());
    const StainControl& control = controls[index];
    const std::string& c = control.channel;
    const auto s = find_detector(detector_channels, c);
    if (!s) return fail(comp_error(fmt::format("Control channel '{}' not found in detector list", c)));

    std::vector<std::size_t> columns;
    if (index == 0) {
      columns = *first_columns;
    } else {
      auto found = detector_columns(control.control, detector_channels);
      if (!found) return fail(found.error());
      columns = std::move(*found);
    }
    const fcs::EventMatrix& events = control.control.file->events;
    const std::size_t stained = columns[*s];
    if (stained >= events.columns()) return fail(comp_error(fmt::format("Failed to get values for channel '{}'", c)));

    column_values(events, stained, x);
    const std::size_t n = x.size();
    if (n < kMinControlEvents) return fail(comp_error(fmt::format("Too few events ({}) in control for '{}'", n, c)));
    if (program_stopping()) return fail(stopped_error());
    // Sorting a copy keeps x in event order, which the flags need: positive[i] must describe row i
    // when other detectors' columns are read.
    sorted = x;
    sort_nan_last(sorted);

    positive.assign(n, 0);
    negative.assign(n, 0);
    if (unstained) {
      const double u = unstained_medians[*s];
      // With an unstained median of 100 and a largest value of 10100, the threshold is 100 + 0.3 *
      // 10000 = 3100 and the negative limit is 150. Events between the two belong to neither
      // population. If the stained column holds no number, the threshold is NaN, no event passes,
      // and the positive count check below reports it.
      const double threshold = u + kUnstainedPositiveWeight * (largest_number(sorted) - u);
      const double negative_limit = kUnstainedNegativeFactor * u;
      for (std::size_t i = 0; i < n; ++i) {
        positive[i] = x[i] > threshold;
        negative[i] = x[i] <= negative_limit;
      }
    } else {
      // Quantile positions outside the events read the first or last value.
      const double p = quantiles::at_floor_rank(sorted, upper);
      const double q = quantiles::at_floor_rank(sorted, lower);
      for (std::size_t i = 0; i < n; ++i) {
        // Both comparisons include the cut itself, so an event can be in both populations when p
        // equals q. A constant channel puts all its events in both, which makes the medians equal
        // and ends in the "not separated" error. NaN values fail both comparisons and are left
        // out.
        positive[i] = x[i] >= p;
        negative[i] = x[i] <= q;
      }
    }
    std::uint64_t positive_count = 0, negative_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The flags are 0 or 1, so their sum is the population size.
      positive_count += positive[i];
      negative_count += negative[i];
    }
    if (positive_count < kMinPositiveEvents) {
      return fail(comp_error(fmt::format("Too few positive events ({}) for '{}'", positive_count, c)));
    }

    for (std::size_t j = 0; j < d; ++j) {
      // Each median sorts a population's values: none is begun at the program's stop.
      if (program_stopping()) return fail(stopped_error());
      if (columns[j] >= events.columns()) return fail(comp_error("Failed to get detector values"));
      // The populations are chosen on the stained detector alone, and the same events are then
      // measured in every detector; that is what ties a change in detector j to this stain.
      pos[j] = flagged_median(events, columns[j], positive, scratch);
      neg[j] = flagged_median(events, columns[j], negative, scratch);
    }
    const double delta = pos[*s] - neg[*s];
    // Must come before the divisions by delta below, which would otherwise blow up on a zero or
    // tiny difference.
    if (std::abs(delta) < kSeparationThreshold) {
      return fail(comp_error(
          fmt::format("Cannot compute spillover for '{}': positive and negative populations are not separated", c)));
    }

    // The buffer still holds the last detector's values, so it is refilled with the negatives of
    // the stained detector, whose spread scales the stain index.
    scratch.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (negative[i]) scratch.push_back(x[i]);
    }
    if (program_stopping()) return fail(stopped_error());
    const double sigma = iqr_sigma(scratch);
    // A delta of 1000 with a sigma of 50 gives 1000 / 100 = 10. A negative population without
    // spread gives infinity rather than a division by zero.
    const double stain_index = sigma > 0 ? delta / (2 * sigma) : std::numeric_limits<double>::infinity();

    ControlDiagnostics diagnostics;
    diagnostics.channel = c;
    diagnostics.positive_count = positive_count;
    diagnostics.negative_count = negative_count;
    diagnostics.positive_median = pos[*s];
    diagnostics.negative_median = neg[*s];
    diagnostics.stain_index = stain_index;
    diagnostics.spillover_values.reserve(d);
    for (std::size_t j = 0; j < d; ++j) {
      // If the stained detector's medians are 1100 and 100 and detector j's are 250 and 50, the
      // coefficient is 200 / 1000 = 0.2. For the stained detector itself it is delta / delta, so
      // the diagonal stays 1.
      const double coefficient = (pos[j] - neg[j]) / delta;
      estimate.values[*s * d + j] = coefficient;
      diagnostics.spillover_values.emplace_back(detector_channels[j], coefficient);
    }
    result.diagnostics.push_back(std::move(diagnostics));
  }

  // One inversion of the finished estimate: filling it coefficient by coefficient could meet a
  // singular intermediate matrix although the estimate itself is invertible.
  auto matrix = CompensationMatrix::from_spillover(estimate);
  if (!matrix) return fail(matrix.error());
  result.matrix = std::move(*matrix);
  return result;
}

// One threshold per control, in the order of the controls. The detector list only validates the
// missing channel's name; the column itself is looked up in that control's own file.
Result<std::vector<FmoThreshold>> fmo_thresholds(std::span<const FmoControl> controls,
                                                 std::span<const std::string> detector_channels) {
  if (controls.empty()) return fail(comp_error("No FMO control files provided"));
  std::vector<FmoThreshold> thresholds;
  thresholds.reserve(controls.size());
  std::vector<double> values;
  for (const FmoControl& control : controls) {
    if (program_stopping()) return fail(stopped_error());
    const std::string& c = control.missing_channel;
    if (!find_detector(detector_channels, c)) {
      return fail(comp_error(fmt::format("FMO missing channel '{}' not found in detector channel list", c)));
    }
    const auto column = column_of(*control.file, c);
    if (!column) return fail(comp_error(fmt::format("Channel '{}' not found in FMO FCS file", c)));
    const fcs::EventMatrix& events = control.file->events;
    if (*column >= events.columns()) {
      return fail(comp_error(fmt::format("Failed to get values for channel '{}' in FMO file", c)));
    }
    column_values(events, *column, values);
    if (values.size() < kMinFmoEvents) {
      return fail(comp_error(fmt::format("Too few events ({}) in FMO control for '{}'", values.size(), c)));
    }
    if (program_stopping()) return fail(stopped_error());
    const double m = median(values);
    if (program_stopping()) return fail(stopped_error());
    const double spread = iqr_sigma(values);
    // Median plus two sigmas: a median of 120 and a spread of 30 give 180.
    const double threshold = (spread + spread) + m;
    // Filled by position, so this order must follow the member order of FmoThreshold; the
    // threshold is stored in both the second and the last member.
    thresholds.push_back({c, threshold, m, spread, threshold});
  }
  return thresholds;
}

}  // namespace morvantix::compensation::automatic
