#pragma once
// The sample as the checks read it: every s-th cell (s = max(1, ⌊n / 50,000⌋), as the novelty
// estimate reads), each population answered as one flag per such cell, and each channel in its own
// units or on the checks' scale (sample_scale.hpp), converted when a check first reads it. The
// quantiles and levels several checks read are set once and kept.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/event_checks/detail.hpp"
#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/sample_scale.hpp"
#include "core/model/event_checks/scatter_bands.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence::detail {

using preprocess::PanelChannel;

// The sample's cells 0, s, 2s, ... with the channels and populations the checks read.
class SampledCells {
 public:
  SampledCells(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations);

  std::size_t count() const { return count_; }
  // n cells as a share of those read.
  double share(std::size_t n) const { return static_cast<double>(n) / static_cast<double>(count_); }
  // The names of the populations answered, in the order they were given.
  const std::vector<std::string>& answered() const { return answered_; }

  const Flags* population(std::string_view name) const {
    const auto it = populations_.find(name);
    return it == populations_.end() ? nullptr : &it->second;
  }

  // The union of the populations of `names` that were answered; none when none was.
  std::optional<Flags> any_of(std::span<const std::string_view> names) const;

  const PanelChannel* channel(std::string_view identity) const;

  // The channel's values in its own units; none when the panel has no channel of that identity.
  const Values* units(std::string_view identity) const { return column(identity, false); }
  // The channel's values on the checks' scale.
  const Values* scaled(std::string_view identity) const { return column(identity, true); }

  // positive_level of the marker's values (on the checks' scale) and the cells of `reference`, or
  // the stain's own split where the model hardly calls them; set once for each marker and
  // reference, which several rules share.
  std::optional<MarkerLevel> level(std::string_view marker, std::span<const std::string_view> reference) const;

  // negative_level of the marker's values next to the cells of `own`, against those of `positive`;
  // set once for each, as the NK cells' lineages (of the NK cells and of the lymphocytes) share them.
  std::optional<double> negative_level(std::string_view marker, std::string_view own,
                                       std::span<const std::string_view> positive) const;

  // valley_level of the marker's values among all the cells read: where the stain splits the sample.
  // Set once for each marker.
  const std::optional<double>& stain_split(std::string_view marker) const;

  // The q-quantile of a channel's values (in its units, or on the checks' scale) among the cells of
  // the populations named; none without the channel or with fewer than kEventCheckCells of those
  // cells. Set once for each, as several rules read the same lymphocytes' side scatter.
  std::optional<double> quantile_of(std::string_view identity, bool on_check_scale,
                                    std::span<const std::string_view> names, double q) const;

  // The side scatter where granulocytes sit: above kGranulocyteScatter times the lymphocytes'
  // median; none with too few lymphocytes.
  std::optional<double> granulocyte_scatter() const {
    const auto median = quantile_of("SSC-A", false, kLymphocyteCells, 0.5);
    return median ? std::optional<double>(kGranulocyteScatter * *median) : std::nullopt;
  }

  // The side scatter of the quarter of the model's monocytes brightest on CD14 (scatter_band); none
  // without them. Set once, as the monocytes left out and taken in and every lineage of lymphocytes
  // (up to where the monocytes begin) read it. In scatter_bands.cpp, beside the band.
  const std::optional<ScatterBand>& monocytes_scatter() const;

  // The cells above the monocytes' band that are monocytes all the same, where the sample shows no
  // granulocytes above it; none otherwise. Set once, as each lineage read in the band reads it. In
  // granulocytes_apart.cpp, which says how it is read.
  const std::optional<Flags>& monocytes_above_band() const;

  // ln FSC-A of each cell (at least ln 1); none without FSC-A.
  const Values* log_area() const;

 private:
  // Each column is converted once, when a check first reads it.
  const Values* column(std::string_view identity, bool on_check_scale) const;

  const gate_geometry::Sample& sample_;
  std::size_t stride_;
  std::size_t count_;
  std::map<std::string, Flags, std::less<>> populations_;
  std::vector<std::string> answered_;
  mutable std::map<std::string, Values, std::less<>> units_, scaled_;
  mutable std::map<std::string, std::optional<double>, std::less<>> quantiles_, splits_;
  mutable std::map<std::string, std::optional<MarkerLevel>, std::less<>> levels_;
  mutable std::map<std::string, std::optional<double>, std::less<>> negative_levels_;
  mutable std::optional<Values> log_area_;
  mutable std::optional<std::optional<ScatterBand>> monocytes_scatter_;
  mutable std::optional<std::optional<Flags>> monocytes_above_band_;
};

}  // namespace morvantix::model::competence::detail
