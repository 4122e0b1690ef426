#pragma once
// The singlet corridor of a pulse pair as the Copilot's tools see it: which suggestions are singlet
// gates on a pulse pair, the pair's events in a population, the corridor observed from them
// (core/proposers/singlet_corridor.hpp), made once per (axes, parent population) in a Copilot
// request and kept in the request's cache, failures included, and the check of a singlet gate's
// shape against it, which every road that takes a singlet gate calls.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/ai/tooling/gate_validation.hpp"
#include "app/data/spillover_input.hpp"
#include "core/common/json_reader.hpp"
#include "core/gating/gate_definition.hpp"
#include "core/proposers/singlet_corridor.hpp"

namespace morvantix::ai::singlet_corridor {

using morvantix::proposers::corridor_issue;
using morvantix::proposers::kObservedSample;
using morvantix::proposers::PulseOrientation;
using morvantix::proposers::SingletCorridor;
using morvantix::proposers::summarize_pair;

// (x index, y index) when the description is named as a singlet gate and its two axes are two
// different pulse measures of one parameter.
std::optional<std::pair<std::uint64_t, std::uint64_t>> suggestion_is_singlet_pair(
    const json::Json& description, std::span<const gate_validation::PanelChannel> channels);

// Height against area, area against height, or another pair, of the channels at x and y.
PulseOrientation pulse_orientation(std::uint64_t x, std::uint64_t y,
                                   std::span<const gate_validation::PanelChannel> channels);

// The observations of one request, by (x index, y index, parent population as JSON text).
using CorridorKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;
using CorridorCache = std::map<CorridorKey, std::expected<SingletCorridor, std::string>>;
// The compensation of the request: none, a matrix, or why the workspace's matrix is unusable.
using CompensationState = std::expected<std::optional<app::SpilloverInput>, std::string>;

// The two channels' values inside the optional population, compensated when a matrix is given;
// the loader's message unchanged.
std::expected<std::pair<std::vector<double>, std::vector<double>>, std::string> load_channel_pair_events(
    std::string_view path, const std::optional<gating::GateSpec>& population,
    const std::optional<app::SpilloverInput>& compensation, std::uint64_t x, std::uint64_t y);

// The corridor of the pair inside the parent population, observed once per request and key.
std::expected<SingletCorridor, std::string> observed_corridor(std::string_view path, std::uint64_t x, std::uint64_t y,
                                                              const std::optional<gating::GateSpec>& parent,
                                                              CorridorCache& cache,
                                                              const CompensationState& compensation);

// What is wrong with a singlet gate's shape on the pulse pair (x, y) against the pair's corridor
// inside the population: the codes of corridor_issue and the doublet side it keeps
// (doublet_side_issue); empty when it follows the corridor. The corridor's failure when it cannot
// be observed.
std::expected<std::vector<std::string>, std::string> singlet_shape_issues(
    const gating::GateSpec& shape, std::uint64_t x, std::uint64_t y,
    std::span<const gate_validation::PanelChannel> channels, std::string_view path,
    const std::optional<gating::GateSpec>& population, CorridorCache& cache, const CompensationState& compensation);

}  // namespace morvantix::ai::singlet_corridor
