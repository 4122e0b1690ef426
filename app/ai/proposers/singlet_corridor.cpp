#include "app/ai/proposers/singlet_corridor.hpp"

#include "app/ai/proposers/doublet_side.hpp"
#include "app/ai/proposers/proposers.hpp"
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
  if (!x || !y || !proposers::is_pulse_pair(*x, *y, channels)) return std::nullopt;
  return std::pair{*x, *y};
}

PulseOrientation pulse_orientation(std::uint64_t x, std::uint64_t y,
                                   std::span<const gate_validation::PanelChannel> channels) {
  using gate_validation::PulseMeasure;
  if (x >= channels.size() || y >= channels.size()) return PulseOrientation::Other;
  const auto a = gate_validation::split_pulse_suffix(channels[x].name);
  const auto b = gate_validation::split_pulse_suffix(channels[y].name);
  if (!a || !b || a->first != b->first) return PulseOrientation::Other;
  if (a->second == PulseMeasure::Height && b->second == PulseMeasure::Area) return PulseOrientation::HeightOnX;
  if (a->second == PulseMeasure::Area && b->second == PulseMeasure::Height) return PulseOrientation::AreaOnX;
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

std::expected<std::vector<std::string>, std::string> singlet_shape_issues(
    const gating::GateSpec& shape, std::uint64_t x, std::uint64_t y,
    std::span<const gate_validation::PanelChannel> channels, std::string_view path,
    const std::optional<gating::GateSpec>& population, CorridorCache& cache, const CompensationState& compensation) {
  const auto corridor = observed_corridor(path, x, y, population, cache, compensation);
  if (!corridor) return std::unexpected(corridor.error());
  const PulseOrientation orientation = pulse_orientation(x, y, channels);
  auto codes = corridor_issue(shape, *corridor, orientation);
  if (auto doublets = doublet_side_issue(shape, *corridor, orientation)) codes.push_back(std::move(*doublets));
  return codes;
}

}  // namespace morvantix::ai::singlet_corridor
