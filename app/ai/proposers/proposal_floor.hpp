#pragma once
// The smallest share of the analyzed events a proposed gate may hold. A fit that leaves a gate
// with less than this found no such population: offering it would put an empty gate in front of
// the analyst, so the tools say what the fit found instead.

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace morvantix::ai::proposers {

inline constexpr double kProposalFloorPercent = 0.5;

// The share in percent of `part` in `whole` (0 when nothing was analyzed).
inline double share_percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Whether a gate holding `part` of `whole` analyzed events is too small to offer.
inline bool below_proposal_floor(std::uint64_t part, std::uint64_t whole) {
  return share_percent(part, whole) < kProposalFloorPercent;
}

// The sentence that replaces a proposal below the floor: "{what}: only 0.0% of the 14945 analyzed
// events, below the 0.5% a proposal needs".
inline std::string floor_finding(std::string_view what, std::uint64_t part, std::uint64_t whole) {
  return fmt::format("{}: only {:.1f}% of the {} analyzed events, below the {}% a proposal needs", what,
                     share_percent(part, whole), whole, kProposalFloorPercent);
}

}  // namespace morvantix::ai::proposers
