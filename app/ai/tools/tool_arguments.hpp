#pragma once
// The check of a tool call's arguments against its schema, made before the tool does any work. A
// body reads an argument that is missing (or null) as its default; one that is present with the
// wrong JSON type, outside the schema's enum, a negative or fractional "integer", a list item that
// does not fit the list's item schema, or a list longer than its bound is refused instead, so that
// the model never has a default applied in place of what it sent and no list holds a call for long.
//
// Many arguments are read by their tool in a stated way whatever their JSON type (a cluster count
// that is no whole number counts as 3, a context hint that is no text as "unknown", an axis that is
// no text as "both" and a transform as "linear", an enable that is neither true nor false as the
// toggle, a population list that is no list as not given, list entries of the wrong type as
// skipped, a gate name that is no text as "Unnamed Gate" or the boolean gate's default name, a
// proposal id that is no text as not given, quadrant names that are no list as the default names, a
// channel index that is no index or a marker that is no text as absent, singlet axes that are no
// indices as chosen by the tool, a scatter target that is no text as "cells", a whole_file that is
// not true as not given, a typed crosshair that a measured one replaces, a gate's y index, gate type
// and coordinates as its validation reads them): these keep that reading and are only held to the
// list bound. A parent reference that is no text counts as absent; the callers drop it before the
// check (strip_program_keys), so that no action carries it.

#include <cstddef>
#include <optional>
#include <string>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

// The most items a list argument may hold where its schema states no smaller bound. Every list of
// the catalogue's schemas states its bound as "maxItems".
inline constexpr std::size_t kMaxToolListItems = 256;

// The first list argument over its bound, as list_over_its_bound finds it (the lists are counted
// before any value is looked at); otherwise "{key} must be {what}, not {value}. Call {tool} again
// with a valid {key}." for the first present, non-null argument (in the order of the call's keys)
// that does not fit `definition`'s schema ("{key}[{i}]" for a list item, "{key}[{i}].{member}" for a
// member of a listed object), or "{key} holds {n} items, more than the {bound} it may hold. Call
// {tool} again with at most {bound}." for a list over its bound inside it ("{key}[{i}].{member}");
// none when every one fits, for keys the schema does not list, and when the arguments are not an
// object (every key then counts as missing).
struct ArgumentRefusal {
  std::string text;
  bool list_over_bound = false;  // the refusal is of a list longer than its bound
  // Every misfit is a value of the right type outside the schema's list of choices: tools read
  // such values by their own rules (trimmed, case-folded, or refused in their own words).
  bool outside_choices = false;
};
std::optional<ArgumentRefusal> wrong_argument(const ToolDefinition& definition, const json::Json& arguments);

// The refusal of the first list argument (in the order of the call's keys) that holds more items
// than it may, as wrong_argument words it, found from the lists' sizes alone: no item is read or
// copied, so a caller that copies the call first refuses it before anything walks a long list.
// Lists inside list items are left to wrong_argument. None when every list argument is within its
// bound, and when the arguments are not an object.
std::optional<ArgumentRefusal> list_over_its_bound(const ToolDefinition& definition, const json::Json& arguments);

// `parameters` with "maxItems" kMaxToolListItems on every array schema that states no bound of its
// own, items and object members included.
json::Json with_list_bounds(json::Json parameters);

}  // namespace morvantix::ai
