#include "core/model/event_checks/granulocytes_apart.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/model/event_checks/dead_cells.hpp"
#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/sampled_cells.hpp"
#include "core/model/event_checks/scatter_bands.hpp"

namespace morvantix::model::competence::detail {

namespace {

// The cells negative on HLA-DR whose top sets its level.
constexpr std::array<std::string_view, 3> kWithoutHlaDr = {"CD4-T", "CD8-T", "NK"};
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

}  // namespace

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
