#pragma once
// Event values of opened files for the data commands: whole or gated columns, compensated when a
// spillover matrix is sent, and the deterministic display subsample.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/gate_masks.hpp"
#include "app/data/spillover_input.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

struct EventColumns {
  std::vector<std::string> names;            // $PnN of each requested parameter, in request order
  std::vector<std::vector<double>> columns;  // the population's values of each, in event order
  std::uint32_t total_events = 0;            // $TOT of the whole file
};

struct ParameterValues {
  std::string name;            // $PnN
  std::vector<double> values;  // the population's values in event order, non-finite ones included
};

// A copy of one column, one value per event in row order.
std::vector<double> column_values(const fcs::EventMatrix& events, std::size_t column);
// The values of one column at the given events (each below the row count), in that order.
std::vector<double> column_at_indices(const fcs::EventMatrix& events, std::size_t column,
                                      std::span<const std::uint64_t> indices);
// The values of one column at the events whose flag is set (pairs up to the shorter length).
std::vector<double> masked_column_values(const fcs::EventMatrix& events, std::size_t column,
                                         std::span<const std::uint8_t> mask);
// The same for several columns in one pass over the flags: one list per column, in that order.
std::vector<std::vector<double>> masked_columns(const fcs::EventMatrix& events, std::span<const std::size_t> columns,
                                                std::span<const std::uint8_t> mask);
// Rows `rows` of `events` (each below its row count), in that order; the allocation's message
// when there is no memory for them.
std::expected<fcs::EventMatrix, std::string> rows_at(const fcs::EventMatrix& events, std::span<const std::size_t> rows);
// Columns x and y of every event, or of the events whose flag is set in `mask`.
std::pair<std::vector<double>, std::vector<double>> column_pair(const fcs::EventMatrix& events, std::size_t x,
                                                                std::size_t y, const Mask* mask);

// Whether a display limit picks a subsample of n points: 0 < limit < n.
inline bool subsamples(std::uint64_t n, std::uint64_t limit) { return limit > 0 && limit < n; }

// The shown points among n with a display limit: when 0 < limit < n, floor(i * n / limit) for
// i = 0 .. limit - 1 (product before division, in unsigned integers); otherwise 0 .. n - 1.
std::vector<std::uint64_t> display_subsample_indices(std::uint64_t n, std::uint64_t limit);

// out[k] = values[indices[k]]; every index must be below values.size().
template <class T>
std::vector<T> gather_by_indices(std::span<const T> values, std::span<const std::uint64_t> indices) {
  std::vector<T> out;
  out.reserve(indices.size());
  for (std::uint64_t index : indices) out.push_back(values[static_cast<std::size_t>(index)]);
  return out;
}

// The values shown under a display limit (all of them without a subsample).
std::vector<double> subsample_column(std::span<const double> values, std::uint64_t limit);

// The shared loader: the requested parameters (repeats allowed) of the events inside the optional
// gate, taken from the compensated matrix when a spillover input is given. Checks, in this order:
// the dataset cache; every index against the parameter count; the refusal of gates on computed
// columns; the spillover size and the compensated matrix; the gate; the columns.
std::expected<EventColumns, std::string> load_event_columns(std::string_view path, std::span<const std::size_t> indices,
                                                            const std::optional<gating::GateSpec>& gate,
                                                            const std::optional<SpilloverInput>& spillover);

// One parameter of the events inside the optional gate, for histograms and parameter charts.
// Compensated whenever both spillover lists are given, even empty ones.
std::expected<ParameterValues, std::string> load_parameter_values(
    std::string_view path, std::size_t index, const std::optional<gating::GateSpec>& gate,
    const std::optional<std::vector<std::string>>& spillover_channels,
    const std::optional<std::vector<double>>& spillover_values);

}  // namespace morvantix::app
