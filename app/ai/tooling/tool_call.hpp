#pragma once
// What every tool body answers with, and the pieces the bodies share: a tool's answer (a text for
// the language model, an error flag and the actions that wait for the analyst's approval), the
// error answer, the scope of a gate argument, the channel labels and compensation of a request,
// the jobs run on the blocking pool, and the readers of simple arguments. Every failure is an
// answer, never an exception: "Error: {message}" with is_error set and no action.

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/ai/providers/provider.hpp"
#include "app/ai/tooling/assistant_action.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/file_info.hpp"
#include "app/data/spillover_input.hpp"
#include "app/platform/runtime.hpp"

namespace morvantix::ai {

using app::EventColumns;
using app::FcsInfo;
using app::ParameterInfo;
using app::SpilloverInput;

struct ToolResult {
  std::string tool_call_id;  // the answered call's id (the unknown-tool answer and the gating-model tools)
  std::string content;       // the text for the language model
  bool is_error = false;
  std::vector<AssistantAction> actions;  // empty for read-only tools and for every error
};

// ---- shared pieces of the tool bodies ----

inline constexpr std::string_view kNoFileMessage = "No FCS file is currently loaded. Please open a file first.";
inline constexpr std::string_view kRawValues = "raw (no compensation applied)";
inline constexpr std::string_view kCompensatedValues = "compensated (the applied spillover matrix)";

// content "Error: {message}", is_error set, no id, no actions.
ToolResult tool_error_result(std::string_view message);

// What a tool answers when the request's caller went away while it worked: the bodies that loop
// over list items or events look at the flag (platform::current_call_cancelled) between steps and
// stop there.
inline constexpr std::string_view kToolCallerGoneText = "the request's caller has gone; nothing more was computed";
inline bool tool_caller_gone() { return platform::current_call_cancelled(); }

// What an analysis tool is restricted to: the whole file, or a gate's population within all its
// ancestors.
struct GateScope {
  std::string label;  // "full file (no gate)" or "gate '{}' [{}], within all its ancestor gates"
  std::optional<gating::GateSpec> gate;
};
// The scope named by the optional "gate_id" argument; an id that names no gate, a gate without
// population definition or a gate_id that is not text is a message, never the whole file.
std::expected<GateScope, std::string> resolve_gate_scope(const json::Json& arguments,
                                                         std::span<const GateContextEntry> gates);

// One (channel name, display label) per parameter, in parameter order: the analyst's alias when it
// names a marker, else the file's $PnS, else the alias (possibly empty). File texts are made safe
// for the model (model_text).
std::vector<gate_validation::PanelChannel> channel_marker_labels(std::span<const ParameterInfo> parameters,
                                                                 const WorkspaceContext& context);

// The compensation in force for the request: none, a copy of the workspace's matrix, or a message
// when the lists are incomplete or do not make an n x n matrix.
std::expected<std::optional<SpilloverInput>, std::string> check_compensation_context(const WorkspaceContext& context);

// "raw (no compensation applied)" or "compensated (the applied spillover matrix)".
std::string_view values_label(const std::optional<SpilloverInput>& compensation);

// "{n} events" for the whole file, "{n} of {N} events in the file ({:.2}%)" for a gate.
std::string population_size_text(std::uint64_t n, std::uint64_t total, bool gated);

// Runs `job` (returning std::expected<T, std::string>) on the blocking pool and waits; a job that
// throws gives "{failure_prefix}: {description of the failure}".
std::string blocking_failure_text(std::string_view failure_prefix, std::exception_ptr failure);
inline constexpr std::string_view kAnalysisTaskFailed = "the analysis task failed to complete";

// While a call's arguments do not fit its tool's schema, its body may still read and refuse them
// by its own rules, but it starts no work: every job it would hand to the blocking pool fails at
// once with kWorkRefusedText (the file's information, load_dataset_blocking, excepted), and the
// executor answers the schema's refusal instead.
inline constexpr std::string_view kWorkRefusedText = "no work is started for arguments that do not fit the schema";
// True inside a RefusedWorkScope (and noted there: the body wanted to start work).
bool refuse_work();
class RefusedWorkScope {
 public:
  RefusedWorkScope();
  ~RefusedWorkScope();
  RefusedWorkScope(const RefusedWorkScope&) = delete;
  RefusedWorkScope& operator=(const RefusedWorkScope&) = delete;
  // The body asked for work that was refused.
  bool refused_work() const;

 private:
  bool previous_;
  bool previous_refused_;
};

template <class F>
auto on_blocking_pool(F&& job, std::string_view failure_prefix = kAnalysisTaskFailed) -> std::invoke_result_t<F> {
  if (refuse_work()) return std::unexpected(std::string(kWorkRefusedText));
  try {
    return platform::Runtime::get().run_blocking(std::forward<F>(job));
  } catch (...) {
    return std::unexpected(blocking_failure_text(failure_prefix, std::current_exception()));
  }
}

// The requested columns of the active file inside the optional population, compensated with the
// optional matrix, loaded on the blocking pool; the loader's message unchanged.
std::expected<EventColumns, std::string> run_analysis_blocking(std::string_view path, std::vector<std::size_t> indices,
                                                               std::optional<gating::GateSpec> gate,
                                                               std::optional<SpilloverInput> compensation);

// The file's information, opened through the dataset cache on the blocking pool.
std::expected<FcsInfo, std::string> load_dataset_blocking(std::string_view path);

// A text from a file made safe for the model: invalid UTF-8 replaced, control characters removed,
// at most 1,000 characters.
std::string model_text(std::string_view text);
inline constexpr std::size_t kModelTextLimit = 1000;

// A number in data units: 0 decimals from magnitude 1000, 1 from 10, 2 from 1, else 4.
std::string format_magnitude(double value);

// The non-negative integer under `key` of an object (2.0, -1 and "2" are not).
std::optional<std::uint64_t> index_argument(const json::Json& arguments, std::string_view key);
// The string under `key` of an object.
const std::string* text_argument(const json::Json& arguments, std::string_view key);

namespace tool_arms {

// The first gate whose id equals `id` byte for byte.
const GateContextEntry* find_gate(std::span<const GateContextEntry> gates, std::string_view id);

// "Gate '{}' not found. Use list_gates to see available gates."
std::string gate_not_found(std::string_view id);

}  // namespace tool_arms

}  // namespace morvantix::ai
