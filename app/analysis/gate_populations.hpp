#pragma once
// The populations of gates as ascending lists of event numbers, and the values of a column at them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/fcs/types.hpp"
#include "core/gating/evaluate.hpp"

namespace morvantix::app {

// Events per block of the population and statistics loops (parallel::for_each_block).
inline constexpr std::size_t kStatsBlock = std::size_t{1} << 16;

// The share of `part` in `whole` in percent, divided in doubles; 0 when `whole` is 0.
inline double percent_of(std::uint64_t part, std::uint64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100 : 0.0;
}

// The events whose own flag is set and, when `parent` is given, whose parent flag is set too
// (ascending; both masks paired up to the shorter length).
std::vector<std::size_t> population_indices(std::span<const std::uint8_t> own,
                                            std::optional<std::span<const std::uint8_t>> parent);

// The values of `column` at the given rows, in that order.
std::vector<double> gather_column(const fcs::EventMatrix& events, std::size_t column,
                                  std::span<const std::size_t> rows);

struct Population {
  std::vector<std::size_t> rows;              // ascending event numbers
  std::optional<std::uint64_t> parent_count;  // events inside all ancestors, when there are any
};

// For every mask, the events inside it and inside all the masks its `ancestors` list (positions in
// `masks`), over n events; every mask holds n flags.
std::vector<Population> build_populations(std::span<const gating::Mask> masks,
                                          std::span<const std::vector<std::size_t>> ancestors, std::size_t n);

}  // namespace morvantix::app
