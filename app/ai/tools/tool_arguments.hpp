#pragma once
// The check of a tool call's arguments against its schema. A body reads an argument that is
// missing (or null) as its default; one that is present with the wrong JSON type, outside the
// schema's enum, or a negative or fractional "integer" is refused instead, so that the model never
// has a default applied in place of what it sent.

#include <optional>
#include <string>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

// "{key} must be {what}, not {value}. Call {tool} again with a valid {key}." for the first present,
// non-null argument (in the order of the call's keys) that does not fit `definition`'s schema; none
// when every one fits, for keys the schema does not list, and when the arguments are not an object.
std::optional<std::string> wrong_argument(const ToolDefinition& definition, const json::Json& arguments);

}  // namespace morvantix::ai
