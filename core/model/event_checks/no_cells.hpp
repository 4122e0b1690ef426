#pragma once
// Samples no figure can stand on, read before any population is: events that are 0 on every
// channel the model reads, and samples of too few events. An event 0 on every scatter and stained
// channel is no cell, whatever a Time channel or an event counter holds beside it (an acquisition
// that stopped early leaves its last rows so, and the novelty estimate reads them as typical);
// every figure is a share of all events, so such events dilute them all. Every event is tested, not
// every s-th: a stride would step over zero rows that fall between the rows it reads. And in a
// sample of n events one event moves a figure by 100 / n points: where that is more than the 3
// points an answer may miss, no figure stands. From there up the answer stands on its own, and a
// check that finds too few cells on a side (kEventCheckCells) is not read, as for a channel the
// panel lacks: under kFewestCheckedEvents no check is, as no population and the cells beside it
// can both hold that many. (Read on fewer cells, the levels the checks set are noise: on windows
// of 34 to 99 events of blood they only declined answers that stood, with reasons that were false.)

#include <cstddef>

#include "core/model/event_checks/sample_scale.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence {

// More than a trace of the events: from this share of events 0 on every channel read, no figure
// stands.
inline constexpr double kZeroEventShare = 0.005;
// Fewest events a sample an answer may stand on holds: the fewest n for which one event, 1 / n of
// them, is within the error an answer may carry.
inline constexpr std::size_t kFewestEvents = 34;
static_assert(1.0 / kFewestEvents <= kAnswerError && 1.0 / (kFewestEvents - 1) > kAnswerError);
// Fewest events the checks read after this one: a population and as many cells beside it.
inline constexpr std::size_t kFewestCheckedEvents = 2 * kEventCheckCells;

struct NoCells {
  bool read = false;            // the sample's events were read
  std::size_t events = 0;       // the events of the sample
  std::size_t zero_events = 0;  // of those, the events 0 on every channel the model reads
  std::size_t first_zero = 0;   // the first and last row of those, where there are any
  std::size_t last_zero = 0;
  double zero_share() const {
    return events == 0 ? 0.0 : static_cast<double>(zero_events) / static_cast<double>(events);
  }
  // The zero rows are the sample's last (first) rows, every one of them after (before) every cell.
  bool zeros_last() const { return zero_events > 0 && last_zero + 1 == events && events - first_zero == zero_events; }
  bool zeros_first() const { return zero_events > 0 && first_zero == 0 && last_zero + 1 == zero_events; }
  bool too_few() const { return read && events < kFewestEvents; }
  bool zero_fires() const { return read && events > 0 && zero_share() >= kZeroEventShare; }
  bool fires() const { return too_few() || zero_fires(); }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

// The events of the sample and those of them 0 on every channel the model reads (the scatter,
// marker, viability and dump channels, PanelChannel::usable), tested on every event.
NoCells no_cells(const gate_geometry::Sample& sample);

}  // namespace morvantix::model::competence::detail
