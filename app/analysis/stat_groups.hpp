#pragma once
// The groups that the statistics commands compare: populations of FCS files (StatTestGroup) and
// labelled lists of numbers sent with the request (ValueGroup, PairedValueGroup).
//
// The records are read as objects with their own snake_case keys (other keys ignored) or as
// arrays of their fields in declared order, with the JSON reader's messages.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/analysis/gate_stats.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::app {

// One parameter of one file, within an optional gate (and the gate's parent), optionally
// compensated. In the array form the two spillover lists may be left off.
struct StatTestGroup {
  std::string label;
  std::string file_path;
  std::optional<RecordGate> gate;
  std::optional<RecordGate> parent_gate;  // counts only together with `gate`
  std::size_t param_index = 0;
  std::optional<std::vector<std::string>> spillover_channels;
  std::optional<std::vector<double>> spillover_values;
};
json::ReadStatus read_value(const json::Json& value, StatTestGroup& out);

struct ValueGroup {
  std::string label;
  std::vector<double> values;
};
json::ReadStatus read_value(const json::Json& value, ValueGroup& out);

// Value i pairs with value i of the other group; an absent value is a missing observation.
struct PairedValueGroup {
  std::string label;
  std::vector<std::optional<double>> values;
};
json::ReadStatus read_value(const json::Json& value, PairedValueGroup& out);

// The values of the group's parameter for the events of its population, in event order
// (compensated when the group carries a spillover matrix; non-finite values kept), or the
// loader's message.
std::expected<std::vector<double>, std::string> load_group_values(const StatTestGroup& group);

// The labels and the values of groups to compare, in group order.
struct LabelledValues {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;
};

// Every group's values loaded; "Group '{}' has no events" for the first group with none.
std::expected<LabelledValues, std::string> load_compared_groups(std::span<const StatTestGroup> groups);
// Every group's values; "Group '{}' has no values" for the first group with none.
std::expected<LabelledValues, std::string> load_compared_groups(std::span<const ValueGroup> groups);

}  // namespace morvantix::app
