#include "core/model/event_checks/lineage_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "core/model/event_checks/dead_cells.hpp"
#include "core/model/event_checks/density.hpp"
#include "core/model/event_checks/granulocytes_apart.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/scatter_bands.hpp"

namespace morvantix::model::competence::detail {

namespace {

// The level of a subset's marker among the cells `among` (the lineage's cells), and the mirror of
// that level about the centre of the others' spread.
struct SubsetLevel {
  double level = 0;
  std::optional<double> mirror;  // none with too few cells to set the others' spread
  // Where the other subset's values are cut at a floor above the mirror: the mirror is that floor
  // (its pile held in full), and this share of the pile lies below the true mirror.
  double floor_weight = 1;
};

// The share of a normal (centre, spread) below x.
double below(double x, double centre, double sigma) { return 0.5 * std::erfc((centre - x) / (sigma * std::sqrt(2.0))); }

// Where the other subset's values (sorted, on the checks' scale) pile up at their lowest value, a
// floor above `mirror` (channel units) hides the cells below the mirror: the floor and the share of
// its pile the spread puts below the mirror; none where nothing is cut off.
std::optional<std::pair<double, double>> floor_above(const Values& negatives, double centre, double mirror) {
  const double floor = negatives.front();
  const auto piled = static_cast<std::size_t>(std::upper_bound(negatives.begin(), negatives.end(), floor) -
                                              negatives.begin());
  const double floor_units = kEventCofactor * std::sinh(floor);
  const double quartile = kEventCofactor * std::sinh(quantile(negatives, 0.25));
  const double pile = static_cast<double>(piled) / static_cast<double>(negatives.size());
  if (pile < kFloorShare || !(mirror < floor_units) || !(quartile > floor_units) || !(centre > quartile)) {
    return std::nullopt;
  }
  const double sigma = (centre - quartile) / kNormalQuartile;
  const double at_floor = below(floor_units, centre, sigma);
  if (!(at_floor > 0)) return std::nullopt;
  return std::pair{floor, std::min(1.0, below(mirror, centre, sigma) / at_floor)};
}

// The level is at most `level` and the midpoint between the medians of those in `reference` and of
// the others, but at least the deepest point between the marker's two brightest peaks where it
// lies below the midpoint (where the marker splits the others from the subset). The others are
// negative on the marker, and a compensated negative spreads evenly about its centre in channel
// units, however wide spillover makes it: as many of them lie above the level as below its
// mirror, which is what the count takes off. The centre is the median of the other subset's cells
// among them (`counterpart`), which hold none of the cells left out; where it has too few, it is
// read off the lower side of the others (their 1st percentile and lower quartile, kNegativeLowSide
// and kNormalQuartile of a normal), which the cells left out, brighter, hardly move. `level`
// alone with too few of either.
SubsetLevel subset_level(const Values& values, const Flags& among, const Flags& reference, double level,
                         const std::optional<Flags>& counterpart) {
  Flags in(among.size()), out(among.size());
  for (std::size_t k = 0; k < among.size(); ++k) {
    in[k] = among[k] & reference[k];
    out[k] = among[k] & !reference[k];
  }
  const Values mine = sorted_where(values, in), theirs = sorted_where(values, out);
  if (mine.size() < kEventCheckCells || theirs.size() < kEventCheckCells) return {level, std::nullopt};
  const double midpoint = (quantile(mine, 0.5) + quantile(theirs, 0.5)) / 2;
  level = std::min(level, midpoint);
  // A valley below the midpoint splits the others from the subset.
  if (const auto valley = valley_level(values, among); valley && *valley <= midpoint) level = std::max(level, *valley);
  Values negatives;
  if (counterpart) {
    for (std::size_t k = 0; k < among.size(); ++k) out[k] = out[k] & (*counterpart)[k];
    negatives = sorted_where(values, out);
  }
  double centre = 0;
  if (negatives.size() >= kEventCheckCells) {
    centre = kEventCofactor * std::sinh(quantile(negatives, 0.5));
    if (const auto floor = floor_above(negatives, centre, 2 * centre - kEventCofactor * std::sinh(level))) {
      return {level, floor->first, floor->second};
    }
  } else {
    const double low = kEventCofactor * std::sinh(quantile(theirs, 1 - kNegativeLowSide));
    const double quartile = kEventCofactor * std::sinh(quantile(theirs, 0.25));
    centre = quartile + kNormalQuartile * (quartile - low) / (kNormalLowSide - kNormalQuartile);
  }
  return {level, std::asinh((2 * centre - kEventCofactor * std::sinh(level)) / kEventCofactor)};
}

// The lower edge of the peak the cells of `reference` form on the marker: kPeakEdge spreads below
// its centre, both read off the upper half of their values (upper_half), which a cut through the
// peak's dimmer side does not move.
std::optional<double> peak_lower_edge(const SampledCells& cells, const Values& values,
                                      std::span<const std::string_view> reference) {
  const auto in = cells.any_of(reference);
  if (!in) return std::nullopt;
  const Values sorted = sorted_where(values, *in);
  if (sorted.size() < kEventCheckCells) return std::nullopt;
  const UpperHalf peak = upper_half(sorted);
  return peak.centre - kPeakEdge * peak.spread;
}

}  // namespace

std::optional<LineageCells> lineage_cells(const SampledCells& cells, const Lineage& lineage, LineageMarkers& markers) {
  Flags at_level(cells.count(), 1);
  std::optional<Flags> mirrored;
  double mirrored_weight = 1;
  double first_level = 0;  // the level of its first positive marker read
  LineageMarkers read;
  const Flags* own = lineage.own_cells.empty() ? nullptr : cells.population(lineage.own_cells);
  if (!lineage.own_cells.empty() && own == nullptr) return std::nullopt;
  if (!lineage.told_apart_by.empty() && cells.scaled(lineage.told_apart_by) == nullptr) return std::nullopt;
  for (const MarkerRule& m : lineage.markers) {
    const Values* values = cells.scaled(m.marker);
    if (values == nullptr) {
      if (m.required) return std::nullopt;
      continue;
    }
    std::optional<double> level;
    // A population the model hardly calls, whose level is the stain's own split (SampledCells::level).
    bool split_level = false;
    if (lineage.scatter.in_monocyte_band() && read.positive.empty() && !m.negative) {
      // Where monocytes sit: the stain's valley among the cells there, else the level the
      // reference's cells set.
      const auto band = monocyte_band(cells, m.marker);
      if (!band) return std::nullopt;
      at_level = *band;
      if (const auto& above = cells.monocytes_above_band()) {
        for (std::size_t k = 0; k < cells.count(); ++k) at_level[k] = at_level[k] | (*above)[k];
      }
      level = valley_level(*values, at_level);
      if (!level) {
        if (const auto l = cells.level(m.marker, m.reference)) level = l->value;
        const auto& split = cells.stain_split(m.marker);
        // Where the stain splits the sample's cells, the reference's peak reaches down to its lower
        // edge: a model that cut through its dimmer side left those cells out.
        if (const auto edge = peak_lower_edge(cells, *values, m.reference); level && split && edge && *edge > *split) {
          if (*edge < *level) read.to_peak_edge = m.marker;
          level = std::min(*level, *edge);
        }
        // Nor anywhere in the sample: the stain sets no cells apart as positive, and the cells
        // counted only sit with the reference's cells on it.
        if (!split) read.unsplit = m.marker;
      }
    } else if (!m.negative) {
      const auto l = cells.level(m.marker, m.reference);
      if (l) {
        level = l->value;
        split_level = l->split;
        // Read against no population negative on it: where the reference's cells stand no higher
        // than the rest, on a stain that splits none of them, no cell is shown to be positive.
        if (m.negatives.empty() && !m.subset() && !l->apart && !cells.stain_split(m.marker)) read.unsplit = m.marker;
      }
    } else if (own != nullptr) {
      level = cells.negative_level(m.marker, lineage.own_cells, m.reference);
    }
    if (const auto reach = cells.quantile_of(m.marker, true, m.negatives, kOwnTopQuantile); level && reach) {
      // A split below the top of the cells negative on the marker lies between two groups of them,
      // and sets no positive cells apart: their tail above it is none.
      if (split_level && *level < *reach) {
        level.reset();
      } else {
        level = std::max(*level, *reach);
      }
    }
    if (level && m.subset()) {
      const SubsetLevel subset = subset_level(*values, at_level, *cells.any_of(m.reference), *level,
                                              cells.any_of(m.other_subset));
      if (subset.level < *level) read.dimmer = m.marker;
      level = subset.level;
      if (subset.mirror) {
        mirrored = at_level;
        mirrored_weight = subset.floor_weight;
        // At a floor, its whole pile (the cells on the floor itself).
        const bool at_floor = subset.floor_weight < 1;
        for (std::size_t k = 0; k < cells.count(); ++k) {
          const double v = (*values)[k];
          (*mirrored)[k] = (*mirrored)[k] && (at_floor ? v <= *subset.mirror : v < *subset.mirror);
        }
      }
    }
    if (!level) {
      if (m.required) return std::nullopt;
      continue;
    }
    if (!m.negative && read.positive.empty()) first_level = *level;
    for (std::size_t k = 0; k < cells.count(); ++k) {
      const bool at = m.negative ? (*values)[k] <= *level : (*values)[k] > *level;
      at_level[k] = at_level[k] && at;
      if (mirrored && !m.subset()) (*mirrored)[k] = (*mirrored)[k] && at;
    }
    (m.negative ? read.negative : read.positive).emplace_back(m.marker);
  }
  if (read.positive.empty()) return std::nullopt;
  if (lineage.told_from_granulocytes) {
    const Flags apart = granulocytes_apart(cells, read.positive.front(), first_level, read.positive);
    for (std::size_t k = 0; k < cells.count(); ++k) at_level[k] = at_level[k] && apart[k];
  }
  const Values* side = cells.units("SSC-A");
  const auto top_of = [&](std::string_view name) {
    return cells.quantile_of("SSC-A", false, std::span(&name, 1), kOwnTopQuantile);
  };
  const std::string_view scatter_of = lineage.scatter.top_of();
  auto top = scatter_of.empty() ? std::nullopt : top_of(scatter_of);
  if (!scatter_of.empty() && !top) top = top_of(kLymphocytes);
  // Up to where the monocytes begin: the model's own cells end where it drew their scatter gate,
  // and the lymphocytes that gate leaves out sit above it.
  if (const auto& monocytes = cells.monocytes_scatter(); top && monocytes) top = std::max(*top, monocytes->low);
  // Never where granulocytes sit, however high the model's own cells reach (a gate that took some in).
  if (const auto granulocytes = cells.granulocyte_scatter(); top && granulocytes) top = std::min(*top, *granulocytes);
  if (top && side != nullptr) {
    for (std::size_t k = 0; k < cells.count(); ++k) {
      at_level[k] = at_level[k] && (*side)[k] <= *top;
      if (mirrored) (*mirrored)[k] = (*mirrored)[k] && (*side)[k] <= *top;
    }
  }
  markers = std::move(read);
  return LineageCells{std::move(at_level), std::move(mirrored), mirrored_weight};
}

}  // namespace morvantix::model::competence::detail
