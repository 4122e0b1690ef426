#include "app/ai/tools/tool_arguments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace morvantix::ai {

namespace {

using json::Json;

constexpr std::size_t kQuotedValueLimit = 80;

// Arguments whose tool reads any JSON value in a way of its own (a value of another type as the
// default or as absent, list entries of another type as skipped); they are held to the list bound
// only. (A parent_gate_id or parent_gate_name that is no text counts as absent for every tool that
// names a parent; the executor drops it before the check, strip_program_keys.)
struct OwnReading {
  std::string_view tool;
  std::string_view key;
};
constexpr std::array kOwnReadings = {
    OwnReading{"run_auto_gate", "num_clusters"},               // no whole number of 0 or more: 3
    OwnReading{"run_auto_gate", "gate_name_prefix"},           // no text: "Cluster"
    OwnReading{"run_auto_gate", "parameter_indices"},          // entries that are no index are skipped
    OwnReading{"suggest_gating_strategy", "experiment_type"},  // no text: "unknown"
    OwnReading{"suggest_gating_strategy", "sample_type"},      // no text: "unknown"
    OwnReading{"suggest_gating_strategy", "species"},          // no text: "unknown"
    OwnReading{"set_transform", "axis"},               // no text: "both"; any text is passed on, the empty one too
    OwnReading{"set_transform", "transform_type"},     // no text: "linear"; another text is refused in its words
    OwnReading{"toggle_compensation", "enable"},       // neither true nor false: the toggle
    OwnReading{"predict_populations", "populations"},  // no list: not given; entries that are no text skipped
    OwnReading{"apply_model_gates", "populations"},    // no list, or no text in it: every population
    OwnReading{"create_gate", "name"},                 // no text: "Unnamed Gate"
    OwnReading{"create_gate", "from_proposal"},        // no text: ignored, the gate is taken as typed by hand
    // create_gate's validation reads these in words of its own. (An x index that is no index keeps
    // the schema's refusal: read as absent, it would leave the gate on no channel.)
    OwnReading{"create_gate", "y_parameter_index"},  // no index: no y (refused for a two-axis gate)
    OwnReading{"create_gate", "gate_type"},          // no text: the empty type
    OwnReading{"create_gate", "coordinates"},        // no object: refused as no object
    OwnReading{"create_quadrant_gates", "names"},    // no list: the default names; entries that are no text skipped
    OwnReading{"propose_singlet_gate", "x_parameter_index"},  // either no whole number of 0 or more: the axes
    OwnReading{"propose_singlet_gate", "y_parameter_index"},  // are chosen from the file's channels
    OwnReading{"propose_scatter_gate", "target"},             // no text: "cells"
    OwnReading{"find_threshold", "parameter_index"},       // no whole number of 0 or more: absent, the marker decides
    OwnReading{"find_threshold", "marker"},                // no text: absent, the index decides
    OwnReading{"find_threshold", "y_parameter_index"},     // no whole number of 0 or more: absent (one axis)
    OwnReading{"find_threshold", "y_marker"},              // no text: absent, y_parameter_index decides
    OwnReading{"find_threshold", "whole_file"},            // anything but true: the parent is chosen as without it
    OwnReading{"create_quadrant_gates", "from_proposal"},  // no text: ignored, the crosshair is the typed one
    // A measured crosshair replaces the typed one whatever its values; without one, a typed value of
    // another kind is refused in the tool's own words.
    OwnReading{"create_quadrant_gates", "x_parameter_index"},  // the typed crosshair's x axis,
    OwnReading{"create_quadrant_gates", "y_parameter_index"},  // its y axis
    OwnReading{"create_quadrant_gates", "center_x"},           // and its centre
    OwnReading{"create_quadrant_gates", "center_y"},
    OwnReading{"create_boolean_gate", "name"},  // no text: the name made of the operands'
};

// Lists whose tool skips the entries that do not fit (or reads them as a default) and uses the
// others: their entries are not held to the item schema, only the lists inside them to their
// bounds.
constexpr std::array kSkippedEntries = {
    OwnReading{"analyze_distributions", "parameter_indices"},  // entries that are no index are dropped
    OwnReading{"run_statistical_test", "gate_ids"},            // entries that are no text are dropped
    OwnReading{"name_populations", "gates"},  // no text: the default name or id; markers that are no text skipped
    OwnReading{"create_boolean_gate", "operand_gate_ids"},  // entries that are no text are skipped
};

bool own_reading(std::string_view tool, std::string_view key) {
  return std::ranges::any_of(kOwnReadings, [&](const OwnReading& r) { return r.tool == tool && r.key == key; });
}

bool skips_entries(std::string_view tool, std::string_view key) {
  return std::ranges::any_of(kSkippedEntries, [&](const OwnReading& r) { return r.tool == tool && r.key == key; });
}

bool whole_number(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool fits_type(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "integer") return whole_number(value);
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return true;
}

std::string type_text(std::string_view type) {
  if (type == "string") return "a text";
  if (type == "integer") return "a whole number of 0 or more";
  if (type == "number") return "a number";
  if (type == "boolean") return "true or false";
  if (type == "array") return "a list";
  if (type == "object") return "an object";
  return std::string(type);
}

std::string quoted(const Json& value) {
  std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  if (text.size() > kQuotedValueLimit) text = text.substr(0, kQuotedValueLimit) + "...";
  return text;
}

std::string enum_text(const Json& values) {
  std::string out;
  for (const Json& value : values) {
    if (!out.empty()) out += ", ";
    out += quoted(value);
  }
  return "one of " + out;
}

std::size_t list_bound(const Json& schema) {
  const auto it = schema.find("maxItems");
  if (it != schema.end() && whole_number(*it)) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), kMaxToolListItems));
  }
  return kMaxToolListItems;
}

struct Misfit {
  std::string where;   // the key, with the item's place ("names[2]", "gates[0].gate_id")
  std::string wanted;  // empty for a list over its bound
  const Json* value;
  std::size_t bound = 0;
  bool outside_choices = false;
};

std::optional<Misfit> misfit(const Json& schema, const Json& value, const std::string& where,
                             bool check_entries = true);

std::optional<Misfit> list_over_bound(std::size_t bound, const Json& value, const std::string& where) {
  if (!value.is_array()) return std::nullopt;
  if (value.size() > bound) return Misfit{where, std::string(), &value, bound};
  return std::nullopt;
}

// The first list in `value`, at any depth its schema describes, that holds more items than its
// bound; the types of the values are not looked at.
std::optional<Misfit> lists_over_bound(const Json& schema, const Json& value, const std::string& where) {
  if (value.is_array() && schema.value("type", std::string()) == "array") {
    if (auto over = list_over_bound(list_bound(schema), value, where)) return over;
    const auto items = schema.find("items");
    if (items == schema.end() || !items->is_object()) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto over = lists_over_bound(*items, value[i], fmt::format("{}[{}]", where, i))) return over;
    }
  }
  if (value.is_object()) {
    const auto members = schema.find("properties");
    if (members == schema.end() || !members->is_object()) return std::nullopt;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const auto member = members->find(it.key());
      if (member == members->end() || !member->is_object()) continue;
      if (auto over = lists_over_bound(*member, it.value(), fmt::format("{}.{}", where, it.key()))) return over;
    }
  }
  return std::nullopt;
}

// What the schema asks for that `value` is not; none when it fits. Null members of a listed object
// count as absent, like null arguments. Without `check_entries` a list's entries are held to the
// bounds of the lists inside them only.
std::optional<Misfit> misfit(const Json& schema, const Json& value, const std::string& where, bool check_entries) {
  const std::string type = schema.value("type", std::string());
  if (!fits_type(value, type)) return Misfit{where, type_text(type), &value};
  if (const auto it = schema.find("enum"); it != schema.end() && it->is_array()) {
    if (std::ranges::find(*it, value) == it->end()) return Misfit{where, enum_text(*it), &value, 0, true};
  }
  if (value.is_array()) {
    if (auto over = list_over_bound(list_bound(schema), value, where)) return over;
    const auto items = schema.find("items");
    if (items != schema.end() && items->is_object()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string item = fmt::format("{}[{}]", where, i);
        if (auto wrong = check_entries ? misfit(*items, value[i], item) : lists_over_bound(*items, value[i], item)) {
          return wrong;
        }
      }
    }
  }
  if (value.is_object()) {
    const auto members = schema.find("properties");
    if (members != schema.end() && members->is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.value().is_null()) continue;
        const auto member = members->find(it.key());
        if (member == members->end() || !member->is_object()) continue;
        if (auto wrong = misfit(*member, it.value(), fmt::format("{}.{}", where, it.key()))) return wrong;
      }
    }
  }
  return std::nullopt;
}

void bound_lists(Json& schema) {
  if (!schema.is_object()) return;
  if (schema.value("type", std::string()) == "array" && !schema.contains("maxItems")) {
    schema["maxItems"] = kMaxToolListItems;
  }
  if (const auto items = schema.find("items"); items != schema.end()) bound_lists(*items);
  if (const auto members = schema.find("properties"); members != schema.end() && members->is_object()) {
    for (auto& member : *members) bound_lists(member);
  }
}

ArgumentRefusal over_bound_refusal(const ToolDefinition& definition, const Misfit& over) {
  return ArgumentRefusal{fmt::format("{} holds {} items, more than the {} it may hold. Call {} again with at most {}.",
                                     over.where, over.value->size(), over.bound, definition.name, over.bound),
                         true};
}

}  // namespace

std::optional<ArgumentRefusal> list_over_its_bound(const ToolDefinition& definition, const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const auto properties = definition.parameters.find("properties");
  if (properties == definition.parameters.end() || !properties->is_object()) return std::nullopt;
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (!it.value().is_array()) continue;
    const auto property = properties->find(it.key());
    if (property == properties->end() || !property->is_object()) continue;
    // An argument read in a way of its own may hold entries its reading skips (run_auto_gate's two
    // axes among other entries), so it is held to the general bound, not to its schema's.
    std::size_t bound = kMaxToolListItems;
    if (!own_reading(definition.name, it.key())) {
      if (property->value("type", std::string()) != "array") continue;
      bound = list_bound(*property);
    }
    if (auto over = list_over_bound(bound, it.value(), it.key())) return over_bound_refusal(definition, *over);
  }
  return std::nullopt;
}

std::optional<ArgumentRefusal> wrong_argument(const ToolDefinition& definition, const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const Json& schema = definition.parameters;
  const auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return std::nullopt;
  // The lists are counted before any value is looked at.
  if (auto over = list_over_its_bound(definition, arguments)) return over;
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    // An argument read in a way of its own is held to the list bound only, counted above.
    if (it.value().is_null() || own_reading(definition.name, it.key())) continue;
    const auto property = properties->find(it.key());
    if (property == properties->end() || !property->is_object()) continue;
    const auto wrong = misfit(*property, it.value(), it.key(), !skips_entries(definition.name, it.key()));
    if (!wrong) continue;
    if (wrong->wanted.empty()) return over_bound_refusal(definition, *wrong);
    return ArgumentRefusal{fmt::format("{} must be {}, not {}. Call {} again with a valid {}.", wrong->where,
                                       wrong->wanted, quoted(*wrong->value), definition.name, it.key()),
                           false, wrong->outside_choices};
  }
  return std::nullopt;
}

Json with_list_bounds(Json parameters) {
  if (const auto properties = parameters.find("properties");
      properties != parameters.end() && properties->is_object()) {
    for (auto& property : *properties) bound_lists(property);
  }
  return parameters;
}

}  // namespace morvantix::ai
