#include "core/model/event_checks/granulocytes_apart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/model/event_checks/dead_cells.hpp"
#include "core/model/event_checks/lineage_cells.hpp"
#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/scatter_bands.hpp"

namespace morvantix::model::competence::detail {

namespace {

// The cells negative on HLA-DR whose top sets its level.
constexpr std::array<std::string_view, 3> kWithoutHlaDr = {"CD4-T", "CD8-T", "NK"};
// Where no lineage read on CD16 sets the granulocytes' level there: the NK cells' level, never
// below the top of the T and B cells, which carry none.
constexpr std::array<std::string_view, 1> kNkCells = {"NK"};
constexpr std::array<std::string_view, 3> kWithoutCd16 = {"CD4-T", "CD8-T", "B-cell"};
// Spreads below their centre where the granulocytes' band ends: 0.13 % of a normal lies lower.
constexpr double kGranulocyteFloor = 3;

// The lowest side scatter (checks' scale) of the granulocytes' band the sample shows: the CD16-bright
// events the model places in no population that sit above the monocytes' band, their centre less
// kGranulocyteFloor spreads, both read off their upper half (which cells below, non-classical
// monocytes left out, do not reach); none where too few sit there to place a band.
std::optional<double> granulocytes_floor(const SampledCells& cells, const Values& cd16, double bright_level) {
  const Values& side = *cells.scaled("SSC-A");
  const Values& units = *cells.units("SSC-A");
  const auto& band = cells.monocytes_scatter();
  const auto top = band ? std::optional<double>(band->top) : cells.granulocyte_scatter();
  if (!top) return std::nullopt;
  const auto held = cells.any_of(std::vector<std::string_view>(cells.answered().begin(), cells.answered().end()));
  Flags bright(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) {
    bright[k] = cd16[k] > bright_level && !(held && (*held)[k]) && units[k] > *top;
  }
  const Values scatter = sorted_where(side, bright);
  if (scatter.size() < kEventCheckCells) return std::nullopt;
  const UpperHalf granulocytes = upper_half(scatter);
  return granulocytes.centre - kGranulocyteFloor * granulocytes.spread;
}

// The lower half's centre and spread of sorted values, as upper_half reads the upper one.
UpperHalf lower_half(const Values& sorted) {
  const double lower = quantile(sorted, 0.25), bottom = quantile(sorted, 0.1);
  const double sigma = (lower - bottom) / (1.2816 - 0.6745);
  return {lower + 0.6745 * sigma, sigma};
}

// The cells above the monocytes' band (the one the model's monocytes brightest on CD14 set) that
// are monocytes all the same: where the sample shows no granulocytes above that band (on a panel
// with CD16, fewer than kEventCheckCells of the CD16-bright events the model places in no
// population sit there), nothing else does, and the cells up to the upper edge of those monocytes'
// own peak on side scatter (kPeakEdge spreads above its centre, both read off their lower half,
// which a model that cut through the peak's upper side does not move) are. The band's top (the
// granulocytes' bound, or the brightest monocytes' own 99th percentile, which that cut lowers)
// would leave them out. None where granulocytes sit there, or nothing sets the band or the edge.
std::optional<Flags> read_monocytes_above_band(const SampledCells& cells) {
  const auto& band = cells.monocytes_scatter();
  const Values* cd16 = cells.scaled("CD16");
  const auto level = cd16 != nullptr ? cells.level("CD16", kNkCells) : std::nullopt;
  if (!band || !level) return std::nullopt;
  double bright = level->value;
  if (const auto top = cells.quantile_of("CD16", true, kWithoutCd16, kOwnTopQuantile)) bright = std::max(bright, *top);
  if (granulocytes_floor(cells, *cd16, bright)) return std::nullopt;
  // The band is set, so the model has monocytes, CD14 and side scatter, and enough bright ones.
  const auto brightest = brightest_quarter(*cells.scaled("CD14"), *cells.population("Monocyte"));
  const UpperHalf peak = lower_half(sorted_where(*cells.scaled("SSC-A"), *brightest));
  const double edge = kEventCofactor * std::sinh(peak.centre + kPeakEdge * peak.spread);
  if (!(edge > band->top)) return std::nullopt;
  const Values& side = *cells.units("SSC-A");
  Flags out(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = side[k] > band->top && side[k] <= edge;
  return out;
}

}  // namespace

// Kept by the sample, as both lineages read in the monocytes' band read it.
const std::optional<Flags>& SampledCells::monocytes_above_band() const {
  if (!monocytes_above_band_) monocytes_above_band_ = read_monocytes_above_band(*this);
  return *monocytes_above_band_;
}

Flags granulocytes_apart(const SampledCells& cells, std::string_view cd16, double bright_level,
                         std::vector<std::string>& positive) {
  if (const Values* dr = cells.scaled("HLA-DR"); dr != nullptr) {
    if (const auto top = cells.quantile_of("HLA-DR", true, kWithoutHlaDr, kOwnTopQuantile)) {
      Flags out(cells.count());
      for (std::size_t k = 0; k < cells.count(); ++k) out[k] = (*dr)[k] > *top;
      positive.emplace_back("HLA-DR");
      return out;
    }
  }
  const Values* cd14 = cells.scaled("CD14");
  const Values& side = *cells.scaled("SSC-A");
  const auto cd14_top = cells.quantile_of("CD14", true, kLymphocyteCells, kOwnTopQuantile);
  // No band of granulocytes shown: none to tell them from on side scatter.
  const double floor =
      granulocytes_floor(cells, *cells.scaled(cd16), bright_level).value_or(std::numeric_limits<double>::infinity());
  Flags out(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = (cd14_top && (*cd14)[k] > *cd14_top) || side[k] < floor;
  return out;
}

}  // namespace morvantix::model::competence::detail
