#include "app/ai/tools/tool_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "app/ai/tools/tool_arguments.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
constexpr std::array<std::string_view, 6> kProgramKeys = {"source",     "computed_by", "provenance",
                                                          "confidence", "replaces",    "quadrant_group_id"};

bool creates_gates(std::string_view tool) {
  const ToolRecord* record = find_tool(tool);
  return record && record->creates_gates;
}

bool takes_parent(std::string_view tool) {
  const ToolRecord* record = find_tool(tool);
  return record && record->takes_parent;
}

}  // namespace

Json strip_program_keys(std::string_view tool_name, const Json& arguments) {
  if (!arguments.is_object()) return arguments;
  Json stripped = arguments;
  for (const auto key : kProgramKeys) stripped.erase(std::string(key));
  if (creates_gates(tool_name)) {
    stripped.erase("gate_ids");
    stripped.erase("gate_id");
  }
  // A parent reference that is no text counts as absent; dropped here, it never reaches an action
  // (a gate's definition goes to the page as the call gave it).
  if (takes_parent(tool_name)) {
    for (const char* key : {"parent_gate_id", "parent_gate_name"}) {
      if (const auto it = stripped.find(key); it != stripped.end() && !it->is_string()) stripped.erase(it);
    }
  }
  return stripped;
}

ToolResult execute_tool_call(const ToolCall& call, const WorkspaceContext& context) {
  const ToolRecord* record = find_tool(call.name);
  if (record && !record->body && record->route == ToolRoute::Figure) {
    return tool_error_result("Figures can be built only in the Copilot panel of the app.");
  }
  if (record && !record->body && record->route == ToolRoute::Proposal) {
    return tool_error_result("This tool runs only inside a Copilot conversation.");
  }
  if (!record || !record->body) {
    ToolResult unknown;
    unknown.tool_call_id = call.id;
    unknown.content = fmt::format("Unknown tool: {}", call.name);
    unknown.is_error = true;
    return unknown;
  }
  // A list longer than its bound is refused from its size alone, before the call is copied or any
  // of its items is read.
  if (auto over = list_over_its_bound(record->definition(), call.arguments)) return tool_error_result(over->text);
  ToolCall stripped{call.id, call.name, strip_program_keys(call.name, call.arguments)};
  // The arguments are held against the schema before the body does any work. A list over its
  // bound inside a list item is refused at once. Otherwise the body still reads the arguments by
  // its own rules (its no-file answer and its own refusals of a missing or unreadable argument
  // stand), but it starts no work: whatever it would have done with a misread argument is answered
  // with the refusal.
  const auto wrong = wrong_argument(record->definition(), stripped.arguments);
  if (wrong && wrong->list_over_bound) return tool_error_result(wrong->text);
  ToolResult result;
  bool work_refused = false;
  try {
    // A value outside the schema's choices is the tool's to read; what it does with it is refused
    // only when it answers as if the value were fine.
    std::optional<RefusedWorkScope> refusing;
    if (wrong && !wrong->outside_choices) refusing.emplace();
    result = record->body(stripped, context);
    work_refused = refusing && refusing->refused_work();
  } catch (const std::exception& e) {
    return tool_error_result(fmt::format("the tool failed unexpectedly: {}", e.what()));
  }
  if (wrong && (!result.is_error || work_refused)) return tool_error_result(wrong->text);
  return result;
}

}  // namespace morvantix::ai
