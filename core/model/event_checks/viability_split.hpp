#pragma once
// The viability split: the lymphocytes the model calls dead and those it calls live form two peaks
// on the viability dye, with a dip between them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/model/event_checks/left_out.hpp"

namespace morvantix::model::competence {

// The smoothed histogram of the lymphocytes' viability values has no dip between the median of
// those called live and the upper quartile of those called dead when its lowest point there is at
// least this share of the lower of its two heights at those ends (a real split dips to a few per
// cent), nor, where the dead cells form a peak of their own, between that peak and the living
// cells'; with this share of all events called dead, the call is wrong. Where the dye shows no dead
// cells at all (one peak), the cells it calls dead are living lymphocytes that Live leaves out, and
// the call is judged as cells left out are (kLeftOutShare).
inline constexpr double kViabilityDipLimit = 0.5;
inline constexpr double kViabilityDeadQuantile = 0.75;
inline constexpr double kViabilityDeadShare = 0.005;

// The lymphocytes' viability values on their own: one peak (the dye shows no dead cells), two peaks
// without a valley between them (it does not split them), or two peaks split by a valley (peaks
// and valley as kValleyPeak and kValleyDip say).
enum class DyePeaks : std::uint8_t { One, Two, Split };

struct ViabilitySplit {
  bool measured = false;           // a viability channel, Lymphocytes and Live, and enough live and dead cells
  bool read = false;               // the sample has a viability channel
  bool called = false;             // and the model answered Lymphocytes and Live
  std::string channel;             // the viability channel's $PnN
  std::size_t dead_cells = 0;      // sampled events called lymphocytes but not live
  double dead_share = 0;           // those, of all sampled events
  double dip = 1;                  // lowest smoothed density between the two ends / the lower one at them (or peaks)
  double valley = 0;               // where that lowest density lies (r); meaningful when the dye splits
  DyePeaks peaks = DyePeaks::One;  // of the lymphocytes' dye values, where measured
  // Where the split between the living cells' median and the dead cells' upper quartile is none:
  // the cells called dead form a peak of their own on the dye, and the dip is read between it and
  // the living cells' peak.
  bool dead_peak = false;
  bool fires() const {
    return measured && dip >= kViabilityDipLimit &&
           dead_share >= (peaks == DyePeaks::One ? kLeftOutShare : kViabilityDeadShare);
  }
  bool splits() const { return measured && dip < kViabilityDipLimit; }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

ViabilitySplit viability_split(const SampledCells& cells);

}  // namespace morvantix::model::competence::detail
