/*
 * Reads the group records of the statistics requests and turns groups into the parallel lists of
 * labels and values that the tests take. A group from a file goes through load_group_values, which
 * joins its gates into one population and loads one column; a group sent with its numbers has them
 * copied. Both forms of load_compared_groups stop at the first failure or empty group, so in a
 * returned result labels[i] belongs to values[i] and no list is empty.
 */
#include "app/analysis/stat_groups.hpp"

#include <fmt/format.h>

#include <array>

#include "app/data/event_columns.hpp"
#include "app/data/spillover_input.hpp"
#include "app/platform/call_cancel.hpp"

namespace morvantix::app {

// The order here is also that of the array form, so the fields with defaults have to stay at the
// end.
json::ReadStatus read_value(const json::Json& value, StatTestGroup& out) {
  return json::read_record(value, "StatTestGroup", json::field("label", out.label),
                           json::field("file_path", out.file_path), json::field("gate", out.gate),
                           json::field("parent_gate", out.parent_gate), json::field("param_index", out.param_index),
                           json::field_default("spillover_channels", out.spillover_channels),
                           json::field_default("spillover_values", out.spillover_values));
}

json::ReadStatus read_value(const json::Json& value, ValueGroup& out) {
  return json::read_record(value, "ValueGroup", json::field("label", out.label), json::field("values", out.values));
}

json::ReadStatus read_value(const json::Json& value, PairedValueGroup& out) {
  return json::read_record(value, "PairedValueGroup", json::field("label", out.label),
                           json::field("values", out.values));
}

std::expected<std::vector<double>, std::string> load_group_values(const StatTestGroup& group) {
  const auto spillover = spillover_from_args(group.spillover_channels, group.spillover_values);
  std::optional<gating::GateSpec> population;
  // With both gates present an event must lie in both, expressed as an And of the two definitions.
  // Without `gate` the population stays unset, even if a parent is given.
  if (group.gate && group.parent_gate) {
    population = gating::GateSpec(
        gating::BooleanSpec{gating::BooleanOp::And, {group.gate->definition, group.parent_gate->definition}});
  } else if (group.gate) {
    population = group.gate->definition;
  }
  const std::array<std::size_t, 1> index{group.param_index};
  auto loaded = load_event_columns(group.file_path, index, population, spillover);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // One index was asked for, so the first column holds the group's values.
  return std::move(loaded->columns.front());
}

std::expected<LabelledValues, std::string> load_compared_groups(std::span<const StatTestGroup> groups) {
  LabelledValues out;
  for (const auto& group : groups) {
    // Each group is a pass over the file's events: none is started once the caller has gone.
    if (platform::current_call_cancelled()) {
      return std::unexpected(std::string("the request's caller has gone; nothing more was computed"));
    }
    auto loaded = load_group_values(group);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (loaded->empty()) return std::unexpected(fmt::format("Group '{}' has no events", group.label));
    out.labels.push_back(group.label);
    out.values.push_back(std::move(*loaded));
  }
  return out;
}

std::expected<LabelledValues, std::string> load_compared_groups(std::span<const ValueGroup> groups) {
  LabelledValues out;
  for (const auto& group : groups) {
    if (group.values.empty()) return std::unexpected(fmt::format("Group '{}' has no values", group.label));
    out.labels.push_back(group.label);
    out.values.push_back(group.values);
  }
  return out;
}

}  // namespace morvantix::app
