#pragma once
// Samples no figure can stand on, read before any population is: events that are 0 on every
// channel, and samples of too few events. An event 0 on every channel the model reads is no cell
// (an acquisition that stopped early leaves the rest of its rows so, and the novelty estimate reads
// it as typical); every figure is a share of all events, so such events dilute them all. And a
// sample with fewer events than the checks need to read a population against the rest
// (kEventCheckCells on each side) cannot back a figure within the 3 points an answer may miss:
// one event misread is already 100 / n points.

#include <cstddef>

#include "core/model/event_checks/sample_scale.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence {

// More than a trace of the events read: from this share of events 0 on every channel, no figure
// stands.
inline constexpr double kZeroEventShare = 0.005;
// Fewest events a sample of cells an answer may stand on holds.
inline constexpr std::size_t kFewestEvents = 2 * kEventCheckCells;

struct NoCells {
  bool read = false;       // the sample's events were read
  std::size_t events = 0;  // the events of the sample
  double zero_share = 0;   // of the events read (every s-th), those 0 on every channel
  bool too_few() const { return read && events < kFewestEvents; }
  bool zero_fires() const { return read && zero_share >= kZeroEventShare; }
  bool fires() const { return too_few() || zero_fires(); }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

// The events of the sample and the share of those read, every `stride`-th, that are 0 on every
// channel (in the channels' own units).
NoCells no_cells(const gate_geometry::Sample& sample, std::size_t stride);

}  // namespace morvantix::model::competence::detail
