/*
 * Supplies the steps a tool body goes through before and around its computation: reading
 * arguments, settling which gate and compensation apply, handing a job to the blocking pool and
 * wording the outcome. Problems in the request come back as std::expected messages, and exceptions
 * thrown by a pool job are turned into text as well. Two per-thread flags, shared by
 * RefusedWorkScope, refuse_work and allowing_work, decide whether a job may start at all. Text and
 * labels taken from the file or the workspace pass through model_text before they become channel
 * labels.
 */
#include "app/ai/tooling/tool_call.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

using json::Json;

// ---- shared pieces ----

namespace {
// Per-thread because on_blocking_pool asks on the calling thread, before the job is handed over; a
// scope opened for one call does not touch calls on other threads.
thread_local bool refusing_work = false;
thread_local bool work_was_refused = false;
}  // namespace

bool refuse_work() {
  // Asking counts as wanting to start work: inside a scope, even a call made just to look at the
  // flag makes refused_work() true.
  if (refusing_work) work_was_refused = true;
  return refusing_work;
}

// Both flags are saved and replaced together so that scopes can nest. An inner scope starts with
// nothing refused, and when it ends the outer one sees its own earlier note again, not the inner
// refusals. A scope must end on the thread that opened it, in reverse order of opening.
RefusedWorkScope::RefusedWorkScope()
    : previous_(std::exchange(refusing_work, true)), previous_refused_(std::exchange(work_was_refused, false)) {}

RefusedWorkScope::~RefusedWorkScope() {
  refusing_work = previous_;
  work_was_refused = previous_refused_;
}

bool RefusedWorkScope::refused_work() const { return work_was_refused; }

namespace {
template <class F>
auto allowing_work(F&& job) {
  // The flag is lowered on this thread just while the job runs, and the guard's destructor puts it
  // back even if the job throws. work_was_refused stays untouched, so a job let through here is
  // not noted as refused.
  const bool was = std::exchange(refusing_work, false);
  struct Restore {
    bool was;
    ~Restore() { refusing_work = was; }
  } const restore{was};
  return job();
}
}  // namespace

ToolResult tool_error_result(std::string_view message) {
  ToolResult result;
  result.content = fmt::format("Error: {}", message);
  result.is_error = true;
  return result;
}

std::expected<GateScope, std::string> resolve_gate_scope(const Json& arguments,
                                                         std::span<const GateContextEntry> gates) {
  const GateScope whole{"full file (no gate)", std::nullopt};
  if (!arguments.is_object()) return whole;
  const auto it = arguments.find("gate_id");
  if (it == arguments.end() || it->is_null()) return whole;
  if (!it->is_string()) {
    // Dumping invalid UTF-8 throws under the default handler; replacing the bad bytes keeps this
    // an ordinary message.
    return std::unexpected(fmt::format("gate_id must be a gate ID string from list_gates, got {}",
                                       it->dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  const std::string& id = it->get_ref<const std::string&>();
  // Trimming only decides whether the id is blank. The lookup takes the id as given, so "  " means
  // the whole file, while " g1" does not find a gate "g1".
  if (unicode::trim(id).empty()) return whole;
  const GateContextEntry* gate = tool_arms::find_gate(gates, id);
  if (!gate) {
    std::string list;
    if (gates.empty()) {
      list = "There are no gates yet; omit gate_id to analyze the whole file.";
    } else {
      std::vector<std::string> names;
      names.reserve(gates.size());
      for (const GateContextEntry& g : gates) names.push_back(fmt::format("{} [{}]", g.name, g.id));
      list = fmt::format("Existing gates: {}.", fmt::join(names, ", "));
    }
    return std::unexpected(
        fmt::format("Gate '{}' not found, so nothing was computed (not falling back to the whole file). {}", id, list));
  }
  if (!gate->population_gate) {
    return std::unexpected(fmt::format(
        "Gate '{}' [{}] exists, but its population definition was not available to this tool, so the analysis cannot "
        "be restricted to it. Nothing was computed (not falling back to the whole file).",
        gate->name, gate->id));
  }
  return GateScope{fmt::format("gate '{}' [{}], within all its ancestor gates", gate->name, gate->id),
                   gate->population_gate};
}

std::vector<gate_validation::PanelChannel> channel_marker_labels(std::span<const ParameterInfo> parameters,
                                                                 const WorkspaceContext& context) {
  std::vector<gate_validation::PanelChannel> channels;
  channels.reserve(parameters.size());
  for (const ParameterInfo& parameter : parameters) {
    std::optional<std::string> alias;
    if (context.parameter_aliases) {
      // Matched by the parameter's own index, not by its position in the alias list, so the
      // aliases may be sparse or in another order.
      const auto found = std::ranges::find(*context.parameter_aliases, parameter.index, &ParameterAlias::index);
      if (found != context.parameter_aliases->end()) alias = model_text(unicode::trim(found->alias));
    }
    const std::string label = parameter.long_name ? model_text(unicode::trim(*parameter.long_name)) : std::string();
    std::string display;
    // The channel name is passed empty so that the answer depends on the alias text alone. The
    // alias was cleaned before this test, so one made up of control characters counts as empty.
    if (alias && !alias->empty() && !gate_validation::channel_marker_set({"", *alias}).empty()) {
      display = *alias;
    } else if (!label.empty()) {
      display = label;
    } else {
      display = alias.value_or(std::string());
    }
    channels.push_back({model_text(parameter.short_name), std::move(display)});
  }
  return channels;
}

std::expected<std::optional<SpilloverInput>, std::string> check_compensation_context(const WorkspaceContext& context) {
  const auto& channels = context.spillover_channels;
  const auto& values = context.spillover_values;
  if (!channels && !values) return std::optional<SpilloverInput>{};
  if (!channels || !values) {
    return std::unexpected(std::string(
        "the compensation context is incomplete (channels without values or values without channels), so it is "
        "unclear whether compensation is applied"));
  }
  if (channels->empty() && values->empty()) return std::optional<SpilloverInput>{};
  const std::size_t n = channels->size();
  // Three channels need 9 values. One empty list beside a filled one ends here too: 3 channels
  // without values compares 0 with 9.
  if (values->size() != n * n) {
    return std::unexpected(fmt::format(
        "the applied compensation matrix is malformed ({} values for {} channels), so no compensated values can be "
        "computed",
        values->size(), n));
  }
  return std::optional<SpilloverInput>{SpilloverInput{*channels, *values}};
}

std::string_view values_label(const std::optional<SpilloverInput>& compensation) {
  return compensation ? kCompensatedValues : kRawValues;
}

std::string population_size_text(std::uint64_t n, std::uint64_t total, bool gated) {
  if (!gated) return fmt::format("{} events", n);
  // A total of 0 gives 0 percent instead of a division by zero; 250 of 1000 events gives 25
  // percent.
  const double percent = total == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(total) * 100.0;
  return fmt::format("{} of {} events in the file ({}%)", n, total, numbers::format_fixed(percent, 2));
}

std::string blocking_failure_text(std::string_view failure_prefix, std::exception_ptr failure) {
  std::string description = "the job failed";
  try {
    // Rethrowing a null exception_ptr is undefined behaviour, hence the test. A null pointer, or
    // an exception not derived from std::exception, leaves the general description in place.
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    description = fmt::format("the job failed: {}", e.what());
  } catch (...) {
  }
  return fmt::format("{}: {}", failure_prefix, description);
}

std::expected<EventColumns, std::string> run_analysis_blocking(std::string_view path, std::vector<std::size_t> indices,
                                                               std::optional<gating::GateSpec> gate,
                                                               std::optional<SpilloverInput> compensation) {
  // The job owns its inputs: the path is copied out of the caller's view and the rest is moved in,
  // so nothing it reads on the pool thread belongs to the caller.
  return on_blocking_pool(
      [path = std::string(path), indices = std::move(indices), gate = std::move(gate),
       compensation = std::move(compensation)] { return app::load_event_columns(path, indices, gate, compensation); });
}

std::expected<FcsInfo, std::string> load_dataset_blocking(std::string_view path) {
  // The file's information (opened once, then cached) is what bodies check their arguments
  // against, so it is given even where no work is started.
  return allowing_work(
      [&] { return on_blocking_pool([path = std::string(path)] { return app::load_analysis_dataset(path); }); });
}

std::string model_text(std::string_view text) {
  const std::string decoded = unicode::decode_utf8_lossy(text);
  std::string out;
  // A UTF-8 code point takes at most 4 bytes, so 1000 kept characters fit in 4000 bytes without
  // the string growing again.
  out.reserve(std::min(decoded.size(), kModelTextLimit * 4));
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < decoded.size() && kept < kModelTextLimit) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_code_point(decoded, pos);
    // next_code_point has already moved `pos`, so skipping cannot stall the loop. Dropped
    // characters do not count towards the limit: 5 control characters before 1000 letters still
    // leave all 1000 letters.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    out.append(decoded, start, pos - start);
    ++kept;
  }
  return out;
}

std::string format_magnitude(double value) { return numbers::format_magnitude(value); }

std::optional<std::uint64_t> index_argument(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(std::string(key));
  if (it == arguments.end()) return std::nullopt;
  // Tested first so that values above the int64 maximum are accepted; the next branch takes
  // non-negative integers that are stored as signed.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

const std::string* text_argument(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find(std::string(key));
  if (it == arguments.end() || !it->is_string()) return nullptr;
  // Points into `arguments`, so it is valid only while that object lives and the member is
  // unchanged. An empty string gives a non-null pointer; null means missing or not a string.
  return &it->get_ref<const std::string&>();
}

namespace tool_arms {

const GateContextEntry* find_gate(std::span<const GateContextEntry> gates, std::string_view id) {
  const auto it = std::ranges::find(gates, id, &GateContextEntry::id);
  // The pointer refers to an element of the caller's list and must not outlive it; null means that
  // no id matched, which callers have to check.
  return it == gates.end() ? nullptr : &*it;
}

std::string gate_not_found(std::string_view id) {
  return fmt::format("Gate '{}' not found. Use list_gates to see available gates.", id);
}

}  // namespace tool_arms

}  // namespace morvantix::ai
