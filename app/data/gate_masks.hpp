#pragma once
// Gates over the events of an opened file: the refusal of gates on computed columns, the
// evaluation into one membership flag per event (label gates resolved through the label store),
// and the selection of member values.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/label_store.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

using gating::Mask;

// The parameter indices a gate reads, depth first: x then y of a shape, the index of a range, the
// operands of a boolean gate in order; label gates read none.
std::vector<std::size_t> gate_parameters(const gating::GateSpec& gate);

// Refuses a gate that uses a derived column (one appended by the embedding, computed from a
// subsample of the file), naming those columns. Indices beyond the parameter list are left to the
// evaluation.
std::expected<void, std::string> reject_gate_on_subsample_channels(std::span<const fcs::FcsParameter> parameters,
                                                                   const gating::GateSpec& gate);

// The label set `set_id` for `file` from the label store: a null pointer when no set has that id,
// the store's message when the set was made for other contents or the store is unavailable.
std::expected<SharedLabelSet, std::string> resolve_label_set(std::string_view set_id, const fcs::FcsFile& file);

// The members of `gate` among the rows of `events` (the file's own matrix or a compensated copy),
// or the evaluation's message.
std::expected<Mask, std::string> evaluate_gate_mask(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                    const gating::GateSpec& gate);

// The values whose flag is set, in order; values and flags are paired up to the shorter length.
std::vector<double> select_masked_values(std::span<const double> values, std::span<const std::uint8_t> mask);

// The number of set flags.
std::uint64_t count_members(std::span<const std::uint8_t> mask);

}  // namespace morvantix::app
