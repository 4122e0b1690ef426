// Counting the events of a gate: alone on the file's own events, or within a parent population
// on the file's own or on compensated events.

#include <algorithm>

#include "app/commands/command_groups.hpp"
#include "app/commands/compensated_cache.hpp"
#include "app/commands/dataset_cache.hpp"
#include "app/commands/gate_masks.hpp"
#include "app/commands/request_gate.hpp"

namespace morvantix::app {

namespace {

double percent(std::uint64_t part, std::uint64_t whole) {
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100 : 0.0;
}

std::uint64_t count_both(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += a[i] & b[i];
  return count;
}

CommandResult evaluate_gate(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  if (auto refused = reject_gate_on_subsample_channels((*file)->text.parameters, gate); !refused) {
    return std::unexpected(refused.error());
  }
  auto mask = evaluate_gate_mask(**file, (*file)->events, gate);
  if (!mask) return std::unexpected(mask.error());
  const std::uint64_t count = count_members(*mask);
  const std::uint32_t total = (*file)->text.total_events;
  return OrderedJson{{"count", count}, {"total", total}, {"percent", percent(count, total)}};
}

CommandResult evaluate_gate_with_parent(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto gate = gate_arg(call, "gate");
  const auto parent = optional_gate_arg(call, "parentGate");
  const auto channels = call.optional_arg<std::vector<std::string>>("spilloverChannels");
  const auto values = call.optional_arg<std::vector<double>>("spilloverValues");

  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;
  if (auto refused = reject_gate_on_subsample_channels(parameters, gate); !refused) {
    return std::unexpected(refused.error());
  }
  if (parent) {
    if (auto refused = reject_gate_on_subsample_channels(parameters, *parent); !refused) {
      return std::unexpected(refused.error());
    }
  }
  SharedMatrix compensated;
  if (auto input = spillover_from_args(channels, values)) {
    if (auto sized = check_spillover_size(*input); !sized) return std::unexpected(sized.error());
    auto matrix = compensated_cache::get_or_compute(path, **file, *input);
    if (!matrix) return std::unexpected(matrix.error());
    compensated = std::move(*matrix);
  }
  const fcs::EventMatrix& events = compensated ? *compensated : (*file)->events;

  auto gate_mask = evaluate_gate_mask(**file, events, gate);
  if (!gate_mask) return std::unexpected(gate_mask.error());
  std::optional<Mask> parent_mask;
  if (parent) {
    auto evaluated = evaluate_gate_mask(**file, events, *parent);
    if (!evaluated) return std::unexpected(evaluated.error());
    parent_mask = std::move(*evaluated);
  }

  const std::uint32_t total = (*file)->text.total_events;
  OrderedJson out = OrderedJson::object();
  if (!parent_mask) {
    const std::uint64_t count = count_members(*gate_mask);
    out["count"] = count;
    out["total"] = total;
    out["percent"] = percent(count, total);
    out["parentCount"] = nullptr;
    out["percentOfParent"] = nullptr;
    return out;
  }
  const std::uint64_t count = count_both(*gate_mask, *parent_mask);
  const std::uint64_t parent_count = count_members(*parent_mask);
  out["count"] = count;
  out["total"] = total;
  out["percent"] = percent(count, total);
  out["parentCount"] = parent_count;
  out["percentOfParent"] = parent_count > 0 ? OrderedJson(percent(count, parent_count)) : OrderedJson();
  return out;
}

}  // namespace

void register_gate_commands(CommandTable& table) {
  table.add_async("evaluate_gate", evaluate_gate);
  table.add_async("evaluate_gate_with_parent", evaluate_gate_with_parent);
}

}  // namespace morvantix::app
