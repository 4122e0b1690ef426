#pragma once
// Scripted Copilot tool calls, no language model: a scenario file (JSON) names the FCS files it
// needs, the workspace context the page would send, and tool calls in order with the answer each
// must give. The runner is replaceable, so the same scenarios drive the plain tool executor and any
// dispatch that wraps it.
//
//   {
//     "files": {
//       "real":  {"shared": "fortessa_fcs30.fcs"},                      // ../shared/data/fcs
//       "panel": {"simulated_panel": {"cells": 20000, "seed": 3, "without": ["Time"]}},
//       "small": {"channels": [{"name": "FSC-A"}, {"name": "FL1-A", "stain": "CD3"}],
//                 "rows": [[1, 2], [3, 4]],                           // literal events, and/or
//                 "clusters": [{"count": 500, "center": [100, 5], "spread": [10, 1]}],
//                 "keywords": {"$SPILLOVER": "..."}}
//     },
//     "context": {"active_file_path": "${small}", "gates": []},         // read as the page sends it
//     "calls": [
//       {"name": "list_parameters", "arguments": {},
//        "context": {...},                                             // this call only (optional)
//        "expect": {"is_error": false,
//                   "content": "exact text" | "lines": ["line", ...],  // either, or neither
//                   "starts_with": "...", "contains": ["..."], "not_contains": ["..."],
//                   "actions": [{"type": "set_transform", ...}],       // default: no action
//                   "action_types": ["create_gate", ...],              // instead: only the tags
//                   "tool_call_id": "call-1"}}
//     ]
//   }
//
// "${key}" in any string stands for the path of file `key`, "${key:name}" for its file name. A
// scenario whose context must be refused gives "context_error" with the reader's message instead
// of calls. Cluster events are spread evenly and deterministically around each centre.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ai/tools/tool_executor.hpp"

namespace morvantix::app::testing {

using ToolRunner = std::function<ai::ToolResult(const ai::ToolCall&, const ai::WorkspaceContext&)>;

// The scenario files (*.json) of a folder, sorted by name.
std::vector<std::filesystem::path> scenario_files(const std::filesystem::path& folder);

// What a stateful runner checks beyond the answer: `begin` sees the scenario before its first call,
// `after_call` each call's "expect" (after the common checks), `end` the scenario after its last call.
struct ScenarioHooks {
  std::function<void(const json::Json& scenario)> begin;
  std::function<void(const json::Json& expect, const std::string& where)> after_call;
  std::function<void(const json::Json& scenario)> end;
};

// Runs one scenario file through `runner`, reporting every mismatch as a test failure that names the
// scenario and the call.
void run_tool_scenario(const std::filesystem::path& file, const ToolRunner& runner = ai::execute_tool_call,
                       const ScenarioHooks& hooks = {});

// The folder of the tool executor's scenarios in the source tree.
std::filesystem::path tool_scenario_folder();

// A test name for a scenario file: its stem with every character but letters and digits made "_".
std::string scenario_test_name(const std::filesystem::path& file);

}  // namespace morvantix::app::testing
