#pragma once
// The Copilot's tool executor: one tool call of the language model carried out against the
// request's workspace context and the active FCS file, answered with a text for the model, an
// error flag and, for the tools that ask for a workspace change, the actions that wait for the
// analyst's approval. The executor changes nothing itself and keeps no state between calls.
//
// Every failure is an answer, never an exception: "Error: {message}" with is_error set and no
// action; a tool name the executor does not know is answered "Unknown tool: {name}". Work over the
// events of a file (opening it, loading and compensating columns, evaluating populations,
// clustering, the gating model) runs on the runtime's blocking pool and is waited for; a job that
// throws becomes "the analysis task failed to complete: {}".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/tooling/tool_call.hpp"

namespace morvantix::ai {

// Carries out one tool call. Keys that only the program may set are removed from the call's
// arguments first (strip_program_keys). Arguments that do not fit the tool's schema
// (wrong_argument) start no work: the body's own refusals (no file, a required argument missing or
// unreadable) stand, anything else is answered with the schema's refusal.
ToolResult execute_tool_call(const ToolCall& call, const WorkspaceContext& context);

// The arguments without the keys that only the program sets: "source", "computed_by",
// "provenance", "confidence", "replaces" and "quadrant_group_id" for every tool, and also "gate_ids"
// and "gate_id" for the gate-creating tools (create_gate, create_quadrant_gates,
// create_boolean_gate), whose ids the program assigns. For the tools that take a parent, a
// "parent_gate_id" or "parent_gate_name" that is no text (read as absent) is dropped too, so that
// no action carries it. Arguments that are not an object are returned as they are.
json::Json strip_program_keys(std::string_view tool_name, const json::Json& arguments);

// The answer to a create_gate call: with the parent resolved, the arguments are checked against the
// active file and become one create_gate action waiting for approval (its definition the arguments
// as sent), or a refusal for the model. Without an active file the gate is prepared unchecked; an
// active file that cannot be read refuses it.
ToolResult prepare_create_gate(const gate_validation::ParentResolution& parent, const ToolCall& call,
                               const WorkspaceContext& context);

// The note appended to a prepared gate whose coordinates look like a 0-100 placeholder: one line
// per warning "coords_look_like_0_100_default:{axis}:data_max_{value}"; empty without such warnings.
std::string placeholder_warning_note(std::span<const std::string> warnings);

// The marker names a name_populations call lists: the strings of "positive_markers", then of
// "negative_markers", of every population object, in order.
std::vector<std::string> population_marker_names(const json::Json& populations);

// The markers named in `text` (as population names claim them) that no channel of the panel
// measures on its own, each once; empty when no channel carries any marker.
std::vector<std::string> markers_not_measured_alone(std::string_view text,
                                                    std::span<const gate_validation::PanelChannel> channels);

// The markers the message names (as population names claim them) that no channel of the panel
// carries, each once, in the order they are named; empty when no channel carries any marker.
std::vector<std::string> collect_matching_markers(std::string_view message,
                                                  std::span<const gate_validation::PanelChannel> channels);

}  // namespace morvantix::ai
