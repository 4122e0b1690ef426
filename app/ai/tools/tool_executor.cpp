#include "app/ai/tools/tool_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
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

}  // namespace

Json strip_program_keys(std::string_view tool_name, const Json& arguments) {
  if (!arguments.is_object()) return arguments;
  Json stripped = arguments;
  for (const auto key : kProgramKeys) stripped.erase(std::string(key));
  if (creates_gates(tool_name)) {
    stripped.erase("gate_ids");
    stripped.erase("gate_id");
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
  ToolCall stripped{call.id, call.name, strip_program_keys(call.name, call.arguments)};
  ToolResult result;
  try {
    result = record->body(stripped, context);
  } catch (const std::exception& e) {
    return tool_error_result(fmt::format("the tool failed unexpectedly: {}", e.what()));
  }
  // A body reads an argument of the wrong type as if it were missing; what it would have done with
  // that default is refused, and its own refusals stand as they are.
  if (!result.is_error) {
    if (auto wrong = wrong_argument(record->definition(), stripped.arguments)) return tool_error_result(*wrong);
  }
  return result;
}

}  // namespace morvantix::ai
