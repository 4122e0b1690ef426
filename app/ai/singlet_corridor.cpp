/*
 * Finds the straight line that single events follow on a pair of channels and checks a suggested
 * gate against it. observed_corridor loads the events of the parent population, has summarize_pair
 * turn them into a line with its x stretch, and caches the outcome. corridor_issue then tests the
 * gate's shape against that line and, when it misses, refits with fit_corridor on the events
 * stored in the corridor. The orientation taken from the channel names tells the refit which ridge
 * to follow when there are several.
 */
#include "app/ai/singlet_corridor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "app/ai/bivariate.hpp"
#include "app/ai/tool_executor.hpp"
#include "core/common/parallel.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/unicode.hpp"
#include "core/gating/ellipse.hpp"
#include "core/gating/polygon.hpp"

namespace morvantix::ai::singlet_corridor {

namespace {

using json::Json;
using Events = std::span<const std::pair<double, double>>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The value of rank floor(q * (n - 1) + 0.5) (halves up) of a non-empty list, found by selection.
double nearest_rank(std::vector<double>& values, double q) {
  // With 10 values, q = 0.05 gives rank 0 and q = 0.99 gives floor(8.91 + 0.5) = 9, the last. An
  // empty list would make size() - 1 wrap around, so callers check for that first.
  const auto i = static_cast<std::size_t>(std::floor(q * static_cast<double>(values.size() - 1) + 0.5));
  return nth_value_nan_last(values, std::min(i, values.size() - 1));
}

// A point test for the three two-dimensional shapes, with their x extent for the refit.
struct Shape {
  std::function<bool(double, double)> contains;
  std::optional<std::pair<double, double>> x_extent;
};

// The tests capture their geometry by value, so a Shape does not depend on the gate it came from.
// Gates of other kinds give nothing.
std::optional<Shape> shape_of(const gating::GateSpec& gate) {
  if (const auto* r = std::get_if<gating::RectangleSpec>(&gate.value)) {
    const gating::RectangleSpec g = *r;
    return Shape{[g](double x, double y) { return g.x_min <= x && x <= g.x_max && g.y_min <= y && y <= g.y_max; },
                 std::pair{g.x_min, g.x_max}};
  }
  if (const auto* e = std::get_if<gating::EllipseSpec>(&gate.value)) {
    const gating::EllipseRegion region(e->center_x, e->center_y, e->radius_x, e->radius_y, e->rotation);
    // Half the width of the rotated ellipse's bounding box. Radii 3 and 1 give 3 without rotation
    // and 1 after a quarter turn.
    const double half = std::sqrt(std::pow(e->radius_x * std::cos(e->rotation), 2) +
                                  std::pow(e->radius_y * std::sin(e->rotation), 2));
    return Shape{[region](double x, double y) { return region.contains(x, y); },
                 std::pair{e->center_x - half, e->center_x + half}};
  }
  if (const auto* p = std::get_if<gating::PolygonSpec>(&gate.value)) {
    // std::function copies what it holds, so the region is shared rather than duplicated with
    // every copy of the Shape.
    auto region = std::make_shared<gating::PolygonRegion>(p->vertices);
    std::optional<std::pair<double, double>> extent;
    for (const auto& [vx, vy] : p->vertices) {
      // NaN vertices are left out of the extent. If none remains there is no extent, and
      // corridor_issue then makes no refit.
      if (std::isnan(vx)) continue;
      if (!extent) extent = std::pair{vx, vx};
      extent->first = std::min(extent->first, vx);
      extent->second = std::max(extent->second, vx);
    }
    return Shape{[region](double x, double y) { return region->contains_xy(x, y); }, extent};
  }
  return std::nullopt;
}

// Whether the line crosses the shape at one of 129 evenly spaced points of its stretch.
bool line_passes(const Shape& shape, const SingletCorridor& line) {
  // Both ends of the stretch are included: from x = 0 to 1280 the points lie 10 apart.
  for (int i = 0; i <= 128; ++i) {
    const double x = line.x_low + i * (line.x_high - line.x_low) / 128;
    if (shape.contains(x, line.slope * x + line.intercept)) return true;
  }
  return false;
}

}  // namespace

// The range from the 5th to the 99th percentile of x, cut to floor and ceiling. Percentiles 20000
// and 180000 with a floor of 50000 and no ceiling give 50000 to 180000. Nothing is returned when
// the cut leaves no width.
std::optional<std::pair<double, double>> area_window(Events events, double floor, double ceiling) {
  if (events.empty()) return std::nullopt;
  std::vector<double> xs;
  xs.reserve(events.size());
  for (const auto& e : events) xs.push_back(e.first);
  double lo = nearest_rank(xs, 0.05);
  double hi = nearest_rank(xs, 0.99);
  // NaN values rank last, so a percentile can land on one when there are many; the given bound
  // then takes its place.
  lo = std::isnan(lo) ? floor : std::max(lo, floor);
  hi = std::isnan(hi) ? ceiling : std::min(hi, ceiling);
  if (hi > lo) return std::pair{lo, hi};
  return std::nullopt;
}

// Works in ln(y / x), where a ridge through the origin becomes a peak: it finds the peaks, picks
// one band by `ridge`, and fits a least-squares line to that band's events. Returns nothing when
// there are too few events, no band is big enough or the line is not finite. The result's `events`
// stays empty, so a later refit has to use the original corridor's events.
std::optional<SingletCorridor> fit_corridor(Events events, double floor, double ceiling, PulseOrientation ridge) {
  const auto window = area_window(events, floor, ceiling);
  if (!window) return std::nullopt;
  const auto [lo, hi] = *window;
  // ln(y / x) of every event inside the window with both values positive, worked out in blocks.
  std::vector<double> every_ratio(events.size());
  parallel::for_blocks(events.size(), std::size_t{1} << 13, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const auto [x, y] = events[i];
      every_ratio[i] = lo <= x && x <= hi && x > 0 && y > 0 ? std::log(y / x) : std::numeric_limits<double>::quiet_NaN();
    }
  });
  std::vector<std::pair<double, double>> kept;
  std::vector<double> ratios;
  kept.reserve(events.size());
  ratios.reserve(events.size());
  // This pass runs in order and repeats the test above, so that ratios[i] belongs to kept[i]; the
  // fit relies on that pairing.
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto [x, y] = events[i];
    if (lo <= x && x <= hi && x > 0 && y > 0) {
      kept.emplace_back(x, y);
      ratios.push_back(every_ratio[i]);
    }
  }
  const std::size_t n = kept.size();
  if (n < kMinFitEvents) return std::nullopt;
  // Selection works on a copy, because reordering `ratios` would break its pairing with `kept`.
  std::vector<double> sorted = ratios;
  // One percent is cut from each end so that stray ratios do not stretch the histogram: with n =
  // 1000 the range runs from rank 10 to rank 989.
  const std::size_t k = n / 100;
  const double r_lo = nth_value_nan_last(sorted, k), r_hi = nth_value_nan_last(sorted, n - 1 - k);

  std::vector<double> centres;
  if (r_hi > r_lo) {
    constexpr int kBins = 64;
    const double w = (r_hi - r_lo) / kBins;
    std::vector<double> counts(kBins, 0.0), smooth(kBins, 0.0);
    for (const double r : ratios) {
      if (r < r_lo || r > r_hi) continue;
      // A ratio equal to r_hi would fall in bin 64, so it is put into the last bin, 63.
      counts[std::min<std::size_t>(static_cast<std::size_t>((r - r_lo) / w), kBins - 1)] += 1;
    }
    for (int i = 0; i < kBins; ++i) {
      smooth[i] = counts[i] + (i > 0 ? counts[i - 1] : 0) + (i + 1 < kBins ? counts[i + 1] : 0);
    }
    for (int i = 0; i < kBins; ++i) {
      // The comparison is strict on the right only, so a plateau yields one centre, at its last
      // bin: for 5, 9, 9, 4 that is the second 9. The centres come out in rising order of ratio.
      if ((i == 0 || smooth[i] >= smooth[i - 1]) && (i == kBins - 1 || smooth[i] > smooth[i + 1])) {
        centres.push_back(r_lo + (i + 0.5) * w);
      }
    }
  } else {
    centres.push_back(r_lo);
  }

  // The band of each centre holds the ratios within 0.12 of it; the bands are counted in blocks,
  // and only the chosen one's members are listed.
  const std::size_t m_min = std::max<std::size_t>(100, 15 * n / 100);
  constexpr std::size_t kBlock = std::size_t{1} << 13;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  // One row per block and one column per centre. Each block writes only its own row, so the counts
  // need no lock, and the row count must match the way for_each_block divides n.
  std::vector<std::size_t> in_block(blocks * centres.size(), 0);
  parallel::for_each_block(n, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    for (std::size_t c = 0; c < centres.size(); ++c) {
      std::size_t inside = 0;
      // A distance of 0.12 in ln(y / x) lets y / x lie from about 11 percent below to 13 percent
      // above the centre's ratio. Bands of neighbouring centres may overlap and count the same
      // event twice.
      for (std::size_t i = begin; i < end; ++i) inside += std::abs(ratios[i] - centres[c]) <= 0.12 ? 1 : 0;
      in_block[b * centres.size() + c] = inside;
    }
  });
  struct Band {
    double centre;
    std::size_t members;
  };
  // The bands keep the rising order of their centres, which the choice of front or back below
  // depends on. `chosen` points into this list, so it must not change afterwards.
  std::vector<Band> bands;
  for (std::size_t c = 0; c < centres.size(); ++c) {
    std::size_t members = 0;
    for (std::size_t b = 0; b < blocks; ++b) members += in_block[b * centres.size() + c];
    if (members >= m_min) bands.push_back({centres[c], members});
  }
  if (bands.empty()) return std::nullopt;
  const Band* chosen = nullptr;
  // Doublets have more area for their height than single cells. With height on x the singlets
  // therefore have the lowest y / x, and with area on x the highest.
  switch (ridge) {
    case PulseOrientation::HeightOnX: chosen = &bands.front(); break;
    case PulseOrientation::AreaOnX: chosen = &bands.back(); break;
    case PulseOrientation::Other:
      for (const Band& b : bands) {
        // On equal counts the later band, with the higher ratio, wins.
        if (!chosen || b.members >= chosen->members) chosen = &b;
      }
      // Without a known orientation the largest band must hold at least half of the events: of
      // 1000, 500 are enough and 499 are not.
      if (2 * chosen->members < n) return std::nullopt;
      break;
  }
  std::vector<std::size_t> members;
  members.reserve(chosen->members);
  for (std::size_t i = 0; i < n; ++i) {
    if (std::abs(ratios[i] - chosen->centre) <= 0.12) members.push_back(i);
  }

  const std::size_t m = members.size();
  if (m < 2) return std::nullopt;
  double mean_x = 0, mean_y = 0;
  for (const std::size_t i : members) mean_x += kept[i].first, mean_y += kept[i].second;
  mean_x /= static_cast<double>(m);
  mean_y /= static_cast<double>(m);
  double sxx = 0, sxy = 0;
  for (const std::size_t i : members) {
    sxx += (kept[i].first - mean_x) * (kept[i].first - mean_x);
    sxy += (kept[i].first - mean_x) * (kept[i].second - mean_y);
  }
  // Catches a NaN or overflowed sum as well as members that share one x, before the division by
  // sxx.
  if (!std::isfinite(sxx) || !(sxx > 0)) return std::nullopt;
  const double slope = sxy / sxx;
  if (!std::isfinite(slope)) return std::nullopt;
  const double intercept = mean_y - slope * mean_x;
  if (!std::isfinite(intercept)) return std::nullopt;
  std::vector<double> residuals, xs;
  residuals.reserve(m);
  xs.reserve(m);
  for (const std::size_t i : members) {
    residuals.push_back(kept[i].second - (slope * kept[i].first + intercept));
    xs.push_back(kept[i].first);
  }
  // The line is claimed only for the middle 90 percent of the members' x values, and line_passes
  // samples no further than that.
  const double x_low = nearest_rank(xs, 0.05), x_high = nearest_rank(xs, 0.95);
  if (!(x_low < x_high)) return std::nullopt;
  // The median residual is added to the intercept, so the line runs through the middle of the band
  // even when outliers pull the mean: intercept 100 with median residual -20 becomes 80.
  return SingletCorridor{{}, slope, intercept + nearest_rank(residuals, 0.5), x_low, x_high};
}

std::expected<SingletCorridor, std::string> summarize_pair(std::span<const double> x, std::span<const double> y) {
  // The corridor keeps the pairs that the trend was found on.
  static_assert(kObservedSample == kBivariateSampleLimit);
  auto summary = summarize_trend(x, y);
  if (!summary) return std::unexpected(summary.error());
  if (!summary->trend) return std::unexpected(std::string("no trend (too few events, or X has no spread, in the central sample)"));
  // Ensures x_low < x_high for line_passes; written negated so that NaN percentiles are refused
  // too.
  if (!(summary->x.p25 < summary->x.p75)) return std::unexpected(std::string("X has no spread between P25 and P75"));
  SingletCorridor corridor;
  // The pairs are kept because corridor_issue may refit on them.
  corridor.events = std::move(summary->pairs);
  corridor.slope = summary->trend->slope;
  corridor.intercept = summary->trend->intercept + summary->trend->r_p50;
  corridor.x_low = summary->x.p25;
  corridor.x_high = summary->x.p75;
  return corridor;
}

// Accepts a suggestion whose name contains "singlet" in any ASCII case and whose channels share
// the first part of their names but differ in the pulse measure. FSC area against FSC height
// qualifies; FSC area against SSC height does not.
std::optional<std::pair<std::uint64_t, std::uint64_t>> suggestion_is_singlet_pair(
    const Json& description, std::span<const gate_validation::PanelChannel> channels) {
  if (!description.is_object()) return std::nullopt;
  const auto name = description.find("name");
  if (name == description.end() || !name->is_string()) return std::nullopt;
  if (!unicode::ascii_to_lower(name->get<std::string>()).contains("singlet")) return std::nullopt;
  const auto x = index_argument(description, "x_parameter_index");
  const auto y = index_argument(description, "y_parameter_index");
  if (!x || !y || *x >= channels.size() || *y >= channels.size()) return std::nullopt;
  const auto a = gate_validation::split_pulse_suffix(channels[*x].name);
  const auto b = gate_validation::split_pulse_suffix(channels[*y].name);
  if (!a || !b || a->first != b->first || a->second == b->second) return std::nullopt;
  return std::pair{*x, *y};
}

PulseOrientation pulse_pair_orientation(const Json& description,
                                        std::span<const gate_validation::PanelChannel> channels) {
  using gate_validation::PulseMeasure;
  const auto pair = suggestion_is_singlet_pair(description, channels);
  if (!pair) return PulseOrientation::Other;
  // Both splits can be dereferenced unchecked, since a returned pair means that they succeeded.
  const auto a = gate_validation::split_pulse_suffix(channels[pair->first].name)->second;
  const auto b = gate_validation::split_pulse_suffix(channels[pair->second].name)->second;
  if (a == PulseMeasure::Height && b == PulseMeasure::Area) return PulseOrientation::HeightOnX;
  if (a == PulseMeasure::Area && b == PulseMeasure::Height) return PulseOrientation::AreaOnX;
  return PulseOrientation::Other;
}

std::expected<std::pair<std::vector<double>, std::vector<double>>, std::string> load_channel_pair_events(
    std::string_view path, const std::optional<gating::GateSpec>& population,
    const std::optional<app::SpilloverInput>& compensation, std::uint64_t x, std::uint64_t y) {
  // The columns are expected in the order requested, x and then y. A column that is not delivered
  // leaves its list empty rather than failing.
  auto columns = run_analysis_blocking(path, {static_cast<std::size_t>(x), static_cast<std::size_t>(y)}, population,
                                       compensation);
  if (!columns) return std::unexpected(columns.error());
  std::pair<std::vector<double>, std::vector<double>> out;
  if (!columns->columns.empty()) out.first = std::move(columns->columns[0]);
  if (columns->columns.size() > 1) out.second = std::move(columns->columns[1]);
  return out;
}

std::expected<SingletCorridor, std::string> observed_corridor(std::string_view path, std::uint64_t x, std::uint64_t y,
                                                              const std::optional<gating::GateSpec>& parent,
                                                              CorridorCache& cache,
                                                              const CompensationState& compensation) {
  // The key holds the channels and the parent gate, but neither the path nor the compensation, so
  // one cache must serve a single file with a single compensation. An empty string stands for no
  // parent.
  CorridorKey key{x, y, parent ? gating::to_json(*parent).dump() : std::string()};
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  std::expected<SingletCorridor, std::string> result = std::unexpected(std::string());
  if (!compensation) {
    result = std::unexpected(compensation.error());
  } else if (auto events = load_channel_pair_events(path, parent, *compensation, x, y); !events) {
    result = std::unexpected(events.error());
  } else {
    result = on_blocking_pool([pair = std::move(*events)] { return summarize_pair(pair.first, pair.second); });
  }
  // Failures are stored as well, so asking again for the same pair returns the same error without
  // loading the events again.
  cache.emplace(std::move(key), result);
  return result;
}

// An empty list means that no issue was found. A gate can get both codes, since the ellipse check
// also runs when the gate is off the corridor.
std::vector<std::string> corridor_issue(const gating::GateSpec& gate, const SingletCorridor& corridor,
                                        PulseOrientation orientation) {
  const auto shape = shape_of(gate);
  if (!shape) return {"singlet_geometry_unverifiable:not_a_2d_shape"};
  std::vector<std::string> codes;
  double line_slope = corridor.slope;
  bool on = line_passes(*shape, corridor);
  if (!on && shape->x_extent) {
    if (const auto window = area_window(corridor.events, shape->x_extent->first, shape->x_extent->second)) {
      // The first refit uses the full range. Only if it fails, or its stretch does not overlap the
      // gate's window, is the fit repeated inside the window; a fit over 10 to 50 and a window of
      // 40 to 90 do overlap.
      auto fit = fit_corridor(corridor.events, -kInfinity, kInfinity, orientation);
      if (!fit || !(fit->x_high >= window->first && window->second >= fit->x_low)) {
        fit = fit_corridor(corridor.events, window->first, window->second, orientation);
      }
      if (fit && line_passes(*shape, *fit)) {
        on = true;
        // The ellipse is then compared with the ridge it actually lies on, not with the overall
        // trend.
        line_slope = fit->slope;
      }
    }
  }
  if (!on) {
    codes.push_back(fmt::format("singlet_off_corridor:y={:.4f}*x{:+.0f}_over_x[{:.0f},{:.0f}]", corridor.slope,
                                corridor.intercept, corridor.x_low, corridor.x_high));
  }
  // A circle has no long axis, so it is not checked for direction.
  if (const auto* e = std::get_if<gating::EllipseSpec>(&gate.value); e && e->radius_x != e->radius_y) {
    const double a = e->radius_x > e->radius_y ? e->rotation : e->rotation + std::numbers::pi / 2;
    const double c = std::atan(line_slope);
    // An axis has no direction, so the difference is reduced modulo 180 degrees and folded into 0
    // to 90. Axes at 170 and 10 degrees differ by 160, which folds to 20 and passes; 100 against
    // 30 gives 70, above the limit of 45, and is reported.
    double d = std::fmod(a - c, std::numbers::pi);
    if (d < 0) d += std::numbers::pi;
    d = std::min(d, std::numbers::pi - d);
    if (d > std::numbers::pi / 4) {
      codes.push_back(fmt::format("singlet_ellipse_across_corridor:long_axis_{:.1f}deg_vs_corridor_{:.1f}deg",
                                  a * 180 / std::numbers::pi, c * 180 / std::numbers::pi));
    }
  }
  return codes;
}

}  // namespace morvantix::ai::singlet_corridor
