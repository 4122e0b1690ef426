#pragma once
// Gate definitions as requests carry them: one JSON value naming the gate's kind and its fields.
//
// Two forms: an object whose "type" member names the kind ("rectangle", "polygon", "ellipse",
// "range", "quadrant", "boolean", "label"; lower case only) beside the kind's fields (other
// members are ignored), or an array of the kind name followed by the fields in declared order.
// Every field is required. Operands of a boolean gate may also name their kind by its number 0-6.
// Only the form is checked: indices, bounds, vertex counts and label sets are judged when the gate
// is evaluated. Failures are the JSON reader's messages ("missing field `x_min`", "invalid type:
// ..., expected ...", "unknown variant ..."); the first problem ends the reading, a problem with
// the kind before any field, a bad field value before a missing field.

#include <cstddef>
#include <string_view>

#include "core/common/json_reader.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

json::ReadResult<gating::GateSpec> read_gate_spec(const json::Json& value);

// A kind name to its number 0-6 (the order above); any other text gives the unknown-variant message.
json::ReadResult<std::size_t> gate_spec_kind_from_tag(std::string_view tag);

// "and"/"And", "or"/"Or", "not"/"Not"; any other text gives the unknown-variant message.
json::ReadResult<gating::BooleanOp> boolean_op_from_tag(std::string_view tag);

}  // namespace morvantix::app
