// Counting the events of a gate: alone on the file's own events, or within a parent population
// on the file's own or on compensated events.

#include <algorithm>

#include "app/analysis/gate_in_parent.hpp"
#include "app/analysis/gate_populations.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"

namespace morvantix::app {

namespace {

std::uint64_t count_both(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += a[i] & b[i];
  return count;
}

CommandResult evaluate_gate(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");

  auto gated = evaluate_gate_in_parent(path, gate, std::nullopt, std::nullopt);
  if (!gated) return std::unexpected(gated.error());
  const std::uint64_t count = count_members(gated->gate);
  const std::uint32_t total = gated->file->text.total_events;
  return OrderedJson{{"count", count}, {"total", total}, {"percent", percent_of(count, total)}};
}

CommandResult evaluate_gate_with_parent(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");
  const auto parent = optional_gate_arg(call, "parentGate");
  const auto spillover = optional_spillover_arg(call);

  auto gated = evaluate_gate_in_parent(path, gate, parent, spillover);
  if (!gated) return std::unexpected(gated.error());

  const std::uint32_t total = gated->file->text.total_events;
  const std::uint64_t count = gated->parent ? count_both(gated->gate, *gated->parent) : count_members(gated->gate);
  OrderedJson out = OrderedJson::object();
  out["count"] = count;
  out["total"] = total;
  out["percent"] = percent_of(count, total);
  out["parentCount"] = nullptr;
  out["percentOfParent"] = nullptr;
  if (gated->parent) {
    const std::uint64_t parent_count = count_members(*gated->parent);
    out["parentCount"] = parent_count;
    if (parent_count > 0) out["percentOfParent"] = percent_of(count, parent_count);
  }
  return out;
}

}  // namespace

void register_gate_commands(CommandTable& table) {
  table.add_async("evaluate_gate", evaluate_gate);
  table.add_async("evaluate_gate_with_parent", evaluate_gate_with_parent);
}

}  // namespace morvantix::app
