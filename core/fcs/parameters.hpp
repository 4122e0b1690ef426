#pragma once
// The parameter table ($Pn keywords) and the spillover matrix ($SPILLOVER, $SPILL or SPILL) of a
// TEXT segment's keywords.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::fcs {

// The largest $PAR a file may declare; more is refused before any table is built.
inline constexpr std::uint64_t kMaxParameters = 100000;

// One FcsParameter per n = 1..count from $PnN, $PnS, $PnB, $PnR, $PnE, $PnG, $PnV and $PnD;
// unreadable values fall back to the defaults. Fails only for a count above kMaxParameters or when
// the table cannot be allocated.
Result<std::vector<FcsParameter>> build_parameters(const KeywordMap& keywords, std::uint64_t count);

struct SpilloverReading {
  std::optional<Spillover> spillover;
  std::vector<SpilloverIssue> issues;
};

// The first usable of $SPILLOVER, $SPILL and SPILL, and why the others present were unusable
// (or, with none usable, that only a non-trivial legacy $COMP exists). Never fails.
SpilloverReading read_spillover(const KeywordMap& keywords, std::span<const FcsParameter> parameters);

// The problem's own text, e.g. `channel "FL1" is not a parameter of this file`.
std::string describe_spillover_problem(const SpilloverProblem& problem);
// The sentence shown to the user for one issue.
std::string describe_spillover_issue(const SpilloverIssue& issue);

// Names of the kinds when the records are serialised: "bad_channel_count", ..., and
// "spillover_unreadable" / "legacy_comp_unsupported".
std::string_view spillover_problem_kind_name(SpilloverProblem::Kind kind);
std::string_view spillover_issue_kind_name(SpilloverIssue::Kind kind);

}  // namespace morvantix::fcs
