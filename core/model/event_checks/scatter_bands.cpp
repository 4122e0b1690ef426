/*
 * Places the side scatter band where monocytes sit and flags the cells inside it. The brightest
 * quarter of the model's monocytes on CD14 gives a first range, which the lymphocytes' side
 * scatter then narrows from both ends. That band is worked out once per sample; monocyte_band
 * falls back on the marker's valley when there is none.
 */
#include "core/model/event_checks/scatter_bands.hpp"

#include <algorithm>
#include <cstddef>

#include "core/model/event_checks/sampled_cells.hpp"

namespace morvantix::model::competence::detail {

std::optional<ScatterBand> scatter_band(const SampledCells& cells, const Flags& bright) {
  const Values* side = cells.units("SSC-A");
  if (side == nullptr) return std::nullopt;
  const Values scatter = sorted_where(*side, bright);
  if (scatter.size() < kEventCheckCells) return std::nullopt;
  ScatterBand out;
  // With bright cells from 20 to 100 (median 60) and lymphocytes of median 12 and 99th percentile
  // 30, the bottom rises to 30 and the top falls to 5 * 12 = 60. A lymphocyte percentile of 70
  // would leave the bottom at 20.
  out.low = out.bottom = quantile(scatter, 1 - kScatterQuantile);
  out.high = out.top = quantile(scatter, kScatterQuantile);
  const auto reach = cells.quantile_of("SSC-A", false, kLymphocyteCells, kScatterQuantile);
  const auto granulocytes = cells.granulocyte_scatter();
  // Both figures need the same lymphocytes, so they are present or absent together; without them
  // the band stays the bright cells' own range.
  if (reach && granulocytes) {
    // Lymphocytes reaching past the bright monocytes' median hold cells from where monocytes sit
    // (granulocytes the model took in): their top does not mark where lymphocytes end.
    if (*reach < quantile(scatter, 0.5)) out.bottom = std::max(out.bottom, *reach);
    out.granulocyte_bound = *granulocytes < out.high;
    out.top = std::min(out.top, *granulocytes);
  }
  return out;
}

std::optional<Flags> brightest_quarter(const Values& marker, const Flags& in) {
  const Values on_marker = sorted_where(marker, in);
  if (on_marker.size() < kEventCheckCells) return std::nullopt;
  const double bright = quantile(on_marker, kBrightQuarter);
  Flags out(in.size());
  // Ties at the cut are all kept. As scatter_band asks for kEventCheckCells bright cells, a band
  // without ties takes about 200 cells in `in`, not 50.
  for (std::size_t k = 0; k < in.size(); ++k) out[k] = in[k] && marker[k] >= bright;
  return out;
}

std::optional<Flags> monocyte_band(const SampledCells& cells, std::string_view marker) {
  std::optional<ScatterBand> band = cells.monocytes_scatter();
  if (!band) {
    const auto& valley = cells.stain_split(marker);
    if (!valley) return std::nullopt;
    // A valley exists only if the marker's column does, so the pointer is not null; likewise a
    // band implies SSC-A below.
    const Values& values = *cells.scaled(marker);
    Flags bright(cells.count());
    for (std::size_t k = 0; k < cells.count(); ++k) bright[k] = values[k] > *valley;
    band = scatter_band(cells, bright);
  }
  if (!band) return std::nullopt;
  const Values& side = *cells.units("SSC-A");
  Flags out(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = side[k] >= band->bottom && side[k] <= band->top;
  return out;
}

// Kept by the sample, as the monocytes left out and taken in and every lineage of lymphocytes read it.
const std::optional<ScatterBand>& SampledCells::monocytes_scatter() const {
  if (!monocytes_scatter_) {
    // The outer optional records that the band was tried, the inner one its result, so a failure
    // is not tried again.
    monocytes_scatter_.emplace();
    const Flags* monocytes = population("Monocyte");
    const Values* cd14 = scaled("CD14");
    const auto bright = monocytes && cd14 ? brightest_quarter(*cd14, *monocytes) : std::nullopt;
    if (bright) *monocytes_scatter_ = scatter_band(*this, *bright);
  }
  return *monocytes_scatter_;
}

}  // namespace morvantix::model::competence::detail
