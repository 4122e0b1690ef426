#pragma once
// The scatter bands: where monocytes sit on side scatter, read off the model's monocytes brightest
// on CD14, and where granulocytes sit, read off its lymphocytes. Monocytes left out are counted
// in the band, monocytes taken in above and below it, and every lineage of lymphocytes at least up
// to where it begins.

#include <optional>
#include <string_view>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence {

// Granulocytes sit about eight times higher on side scatter than lymphocytes, monocytes about
// three times: granulocytes sit above this many times the lymphocytes' median.
inline constexpr double kGranulocyteScatter = 5;
// Monocytes sit on side scatter between the 1st and the 99th percentile (kScatterQuantile) of the
// quarter of the model's monocytes brightest on CD14 (kBrightQuarter: those at their upper
// quartile or above), above the lymphocytes' 99th percentile where that lies below the bright
// quarter's median (lymphocytes that reach higher hold cells from where monocytes sit), and below
// kGranulocyteScatter times the lymphocytes' median, where it has kEventCheckCells of them to
// place the band by (for the monocytes left out, where it has not, the cells above the CD14
// valley do).
inline constexpr double kBrightQuarter = 0.75;
inline constexpr double kScatterQuantile = 0.99;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// The side scatter of the cells `bright` (the monocytes brightest on CD14): between their 1st and
// 99th percentiles; and where monocytes sit, between the lymphocytes and the granulocytes: no
// lower than the lymphocytes' 99th percentile, no higher than kGranulocyteScatter times their
// median. None without side scatter or with too few bright cells.
struct ScatterBand {
  double low = 0, high = 0;        // the bright cells' own 1st and 99th percentiles
  double bottom = 0, top = 0;      // where monocytes sit
  bool granulocyte_bound = false;  // the top is that of the lymphocytes' median, below `high`
};

std::optional<ScatterBand> scatter_band(const SampledCells& cells, const Flags& bright);

// The quarter of the cells `in` brightest on the marker; none with too few of them.
std::optional<Flags> brightest_quarter(const Values& marker, const Flags& in);

// The cells on the side scatter where monocytes sit (scatter_band) by the quarter of the model's
// monocytes brightest on CD14 (`marker`) or, where too few cells are in it, by the cells above the
// marker's valley; none where neither sets a band.
std::optional<Flags> monocyte_band(const SampledCells& cells, std::string_view marker);

}  // namespace morvantix::model::competence::detail
