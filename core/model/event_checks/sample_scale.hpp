#pragma once
// What every check reads: the populations the prediction answered, every fluorescence channel on
// one fixed scale, groups of enough cells, and the error an answer may carry.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morvantix::model::competence {

// The scale the checks read every fluorescence channel on: r = asinh(x / kEventCofactor).
inline constexpr double kEventCofactor = 150;
// Fewest sampled cells of a group (a population, its complement, the live or the dead) a check reads.
inline constexpr std::size_t kEventCheckCells = 50;
// The error an answer may carry: 3 points of all events.
inline constexpr double kAnswerError = 0.03;

// One population the prediction answered: its name and one flag per cell of the sample.
struct AnsweredPopulation {
  std::string_view name;
  std::span<const std::uint8_t> cells;
};

}  // namespace morvantix::model::competence
