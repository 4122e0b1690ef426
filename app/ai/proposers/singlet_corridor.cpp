#include "app/ai/proposers/singlet_corridor.hpp"

#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::singlet_corridor {

using json::Json;

std::optional<std::pair<std::uint64_t, std::uint64_t>> suggestion_is_singlet_pair(
    const Json& description, std::span<const gate_validation::PanelChannel> channels) {
  if (!description.is_object()) return std::nullopt;
  const auto name = description.find("name");
  if (name == description.end() || !name->is_string()) return std::nullopt;
  if (!unicode::ascii_to_lower(name->get<std::string>()).contains("singlet")) return std::nullopt;
  const auto x = index_argument(description, "x_parameter_index");
  const auto y = index_argument(description, "y_parameter_index");
  if (!x || !y || *x >= channels.size() || *y >= channels.size()) return std::nullopt;
  const auto a = gate_validation::split_pulse_suffix(channels[*x].name);
  const auto b = gate_validation::split_pulse_suffix(channels[*y].name);
  if (!a || !b || a->first != b->first || a->second == b->second) return std::nullopt;
  return std::pair{*x, *y};
}

PulseOrientation pulse_pair_orientation(const Json& description,
                                        std::span<const gate_validation::PanelChannel> channels) {
  using gate_validation::PulseMeasure;
  const auto pair = suggestion_is_singlet_pair(description, channels);
  if (!pair) return PulseOrientation::Other;
  const auto a = gate_validation::split_pulse_suffix(channels[pair->first].name)->second;
  const auto b = gate_validation::split_pulse_suffix(channels[pair->second].name)->second;
  if (a == PulseMeasure::Height && b == PulseMeasure::Area) return PulseOrientation::HeightOnX;
  if (a == PulseMeasure::Area && b == PulseMeasure::Height) return PulseOrientation::AreaOnX;
  return PulseOrientation::Other;
}

std::expected<std::pair<std::vector<double>, std::vector<double>>, std::string> load_channel_pair_events(
    std::string_view path, const std::optional<gating::GateSpec>& population,
    const std::optional<app::SpilloverInput>& compensation, std::uint64_t x, std::uint64_t y) {
  auto columns = run_analysis_blocking(path, {static_cast<std::size_t>(x), static_cast<std::size_t>(y)}, population,
                                       compensation);
  if (!columns) return std::unexpected(columns.error());
  std::pair<std::vector<double>, std::vector<double>> out;
  if (!columns->columns.empty()) out.first = std::move(columns->columns[0]);
  if (columns->columns.size() > 1) out.second = std::move(columns->columns[1]);
  return out;
}

std::expected<SingletCorridor, std::string> observed_corridor(std::string_view path, std::uint64_t x, std::uint64_t y,
                                                              const std::optional<gating::GateSpec>& parent,
                                                              CorridorCache& cache,
                                                              const CompensationState& compensation) {
  CorridorKey key{x, y, parent ? gating::to_json(*parent).dump() : std::string()};
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  std::expected<SingletCorridor, std::string> result = std::unexpected(std::string());
  if (!compensation) {
    result = std::unexpected(compensation.error());
  } else if (auto events = load_channel_pair_events(path, parent, *compensation, x, y); !events) {
    result = std::unexpected(events.error());
  } else {
    result = on_blocking_pool([pair = std::move(*events)] { return summarize_pair(pair.first, pair.second); });
  }
  cache.emplace(std::move(key), result);
  return result;
}
}  // namespace morvantix::ai::singlet_corridor
