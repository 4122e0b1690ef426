#pragma once
// The singlet gates of a pulse pair, on at most 200,000 finite pairs: a band along the singlet
// ridge of an area/height pair (its edges from the spread of the log distances near the ridge, the
// lower one at the valley towards the doublets when there is one, checked against the pair's
// corridor), or a cut on a width channel (three spreads above the singlet width, or the valley
// below the doublets). A refusal is a text for the model without a final full stop.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/proposers/polygon_outline.hpp"
#include "core/proposers/singlet_corridor.hpp"

namespace morvantix::proposers {

struct SingletBand {
  std::vector<Point> vertices;  // low left, low right, high right, high left
  double slope = 0;
  double intercept = 0;                   // the width cut for a width gate
  double lower_edge = 0, upper_edge = 0;  // ln offsets from the ridge; 0 for a width gate
  std::uint64_t analyzed = 0;
  std::uint64_t inside = 0;
  std::uint64_t excluded = 0;  // on the doublet side
  bool valley = false;
};

std::expected<SingletBand, std::string> fit_singlet_band(std::span<const double> x, std::span<const double> y,
                                                         PulseOrientation orientation);
std::expected<SingletBand, std::string> fit_width_singlet_gate(std::span<const double> area,
                                                               std::span<const double> width);

}  // namespace morvantix::proposers
