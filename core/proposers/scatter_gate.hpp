#pragma once
// The scatter gate of forward against side scatter, on at most 200,000 finite pairs (the k-th kept
// being the one at floor(k * n / 200000)): the debris cut of forward scatter (the valley above a
// low debris mode, else its 0.5th percentile), the saturation of either channel, and either the
// rectangle of the intact cells above the cut or the lymphocyte cluster (lymphocyte_region.hpp).
// A refusal is a text for the model without a final full stop.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/proposers/polygon_outline.hpp"

namespace morvantix::proposers {

enum class ScatterTarget : std::uint8_t { Cells = 0, Lymphocytes = 1, Leukocytes = 2 };

struct ScatterGateFit {
  std::vector<Point> polygon;  // counter-clockwise
  std::uint64_t analyzed = 0;
  std::uint64_t inside = 0;
  double debris_cut = 0;
  std::uint64_t below_cut = 0;
  std::uint64_t saturated = 0;
  bool debris_found = false;
  // With lymphocyte marks: the analysed pairs marked, and those of them inside the polygon.
  std::uint64_t marked = 0, marked_inside = 0;
};

// (found, cut): the valley above a low debris mode of forward scatter (finite values in any order,
// which it reorders), else the 0.5th percentile (not below 0).
std::pair<bool, double> find_debris_cut(std::span<double> values);

// The upper edge of the lowest side-scatter cluster on a log scale (the valley above it, else three
// spreads above its mode); none with fewer than 200 positive values or no usable peak.
std::optional<double> low_scatter_edge(std::span<const double> side_scatter);

// `lymphocyte_marks`, empty or one flag per event of x and y, marks the events that carry a
// lymphocyte marker (CD3, CD19, CD56 and the like): the lymphocyte cluster is then sought among them.
std::expected<ScatterGateFit, std::string> fit_scatter_gate(std::span<const double> x, std::span<const double> y,
                                                            ScatterTarget target,
                                                            std::span<const std::uint8_t> lymphocyte_marks = {});

}  // namespace morvantix::proposers
