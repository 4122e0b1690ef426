#pragma once
// The workspace context: the page's description of the analyst's workspace, sent as the member
// `workspace_context` of every Copilot request (chat with tools, gate suggestions, population
// naming). The core only reads it; it is a snapshot for one request and owns all its data.
//
// JSON form: each record is an object read by key (keys matched exactly, visited in byte order,
// unknown keys skipped, absent fields settled in field order) or an array of its values in field
// order, of which the leading fields up to the record's minimum must be there. The first problem
// fails the whole context with one of the JSON reader's messages ("missing field `gates`",
// "invalid type: null, expected a sequence", "invalid length 5, expected struct GateContextEntry
// with 11 elements", ...). Only shapes and types are checked: a parent id that names no gate, an
// index beyond the active file or spillover lists of the wrong length are met by the tools.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/gate_stats.hpp"
#include "core/common/json_reader.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::ai {

// One gate of the hierarchy as the Copilot sees it; fields in their array-form order.
struct GateContextEntry {
  std::string id;
  std::string name;
  std::string gate_type;  // the kind tag of the definition, any text
  std::optional<std::string> parent_id;
  std::optional<std::uint64_t> event_count;
  std::optional<double> percent_of_parent;
  std::optional<std::string> axes;  // "FSC-A vs SSC-A", "CD3", "label population 2 of set s1"
  // The gate with all its ancestors as one definition, resolved for the active file.
  std::optional<gating::GateSpec> population_gate;
  std::optional<std::vector<std::uint64_t>> axis_indices;
  std::optional<std::string> origin;  // who made the gate, as a phrase for the model
  bool this_conversation = false;     // applied from a proposal of the current conversation
};

struct PlotContext {
  std::uint64_t x_parameter = 0;
  std::uint64_t y_parameter = 0;
  std::string x_transform;
  std::string y_transform;
};

struct ParameterAlias {
  std::uint64_t index = 0;  // zero-based parameter of the active file
  std::string alias;
};

struct OpenFileEntry {
  std::string name;
  std::string path;
};

struct SampleGroupEntry {
  std::string id;
  std::string name;
  std::vector<std::string> file_paths;
};

struct WorkspaceContext {
  std::optional<std::string> active_file_path;
  std::vector<GateContextEntry> gates;
  std::optional<PlotContext> current_plot;
  std::optional<std::vector<std::string>> spillover_channels;  // none while compensation is off
  std::optional<std::vector<double>> spillover_values;         // n x n, row order
  std::optional<std::vector<ParameterAlias>> parameter_aliases;
  std::optional<std::vector<OpenFileEntry>> open_files;
  std::optional<std::vector<SampleGroupEntry>> sample_groups;
};

// The context from the parsed JSON value of `workspace_context`, or the reader's message.
json::ReadResult<WorkspaceContext> read_workspace_context(const json::Json& value);

// A list of numbers (integers taken as 64-bit floats), with the reader's messages.
json::ReadResult<std::vector<double>> read_f64_list(const json::Json& value);

// The record readers behind read_workspace_context, for request readers that hold a context.
json::ReadStatus read_value(const json::Json& value, WorkspaceContext& out);
json::ReadStatus read_value(const json::Json& value, GateContextEntry& out);
json::ReadStatus read_value(const json::Json& value, PlotContext& out);
json::ReadStatus read_value(const json::Json& value, ParameterAlias& out);
json::ReadStatus read_value(const json::Json& value, OpenFileEntry& out);
json::ReadStatus read_value(const json::Json& value, SampleGroupEntry& out);

// The role line of a prompt without a base text of its own.
inline constexpr std::string_view kCopilotRoleLine =
    "You are the Morvantix AI Copilot — an expert flow cytometry analysis assistant.";

// The system prompt of a Copilot conversation: the base text (or the role line), an empty line,
// "## Current Workspace State" and one line or block per workspace fact: the active file's name,
// the open files (two or more), the sample groups, the gates, the compensation in force and the
// current plot. Aliases and spillover values never appear.
std::string build_system_prompt(const std::optional<std::string>& base, const WorkspaceContext& context);

}  // namespace morvantix::ai
