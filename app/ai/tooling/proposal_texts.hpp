#pragma once
// The texts about a gate proposal that the model reads: a name made safe to quote, and the note on
// a create_gate call that passed every check.

#include <string>
#include <string_view>

#include "core/common/json_reader.hpp"

namespace morvantix::ai::pending_proposals {

// A name or label for a text to the model: control characters and line breaks removed.
std::string quoted_text(std::string_view text);

// The text for the model about a create_gate call that passed every check: the gate is PENDING
// approval (not in the hierarchy, so list_gates and evaluate_gate cannot see it), how a child gate
// refers to it, and not to propose it again. Reads "name", "gate_type", "gate_id" and
// "requested_name" when they are strings.
std::string proposed_gate_note(const json::Json& arguments);

}  // namespace morvantix::ai::pending_proposals
