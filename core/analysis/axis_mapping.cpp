#include "core/analysis/axis_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace morvantix::analysis::density {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kDecadeFactor = 3.1622776601683795e-05;  // 10^-4.5
constexpr double kRootTenth = 0.31622776601683794;        // 10^-0.5
constexpr double kAsinhCofactor = 150;
constexpr int kMaxNewtonSteps = 200;

double clamp_unit(double g) { return std::clamp(g, 0.0, 1.0); }

double newton_result(double g, double v) {
  if (!std::isfinite(g)) return v < 0 ? 0.0 : 1.0;
  return clamp_unit(g);
}

// Position g in [0, 1] with d * (10^u - 0.1 * 10^-u + 0.1 - 1) = v, u = 6g - 1.5.
double logicle(double v, double top) {
  const double d = top * kDecadeFactor;
  double g;
  if (v > 1) {
    g = (std::log10(v / top) + 4.5 + 1.5) / 6;
  } else if (v > 0) {
    g = 3.5 / 6;
  } else if (v < 0) {
    g = 0;
  } else {
    g = 1.0 / 3;
  }
  g = clamp_unit(g);
  const auto f = [d](double position) {
    const double u = 6 * position - 1.5;
    return (std::pow(10.0, u) - 0.1 * std::pow(10.0, -u) + 0.1 - 1) * d;
  };
  bool settled = false;
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    const double u = 6 * g - 1.5;
    const double h = std::pow(10.0, u);
    const double p = 0.1 * std::pow(10.0, -u);
    const double s = 6 * d * kLn10 * (h + p);
    if (std::abs(s) < 1e-30) {
      settled = true;
      break;
    }
    const double step = ((h - p + 0.1 - 1) * d - v) / s;
    g = g - step;
    if (std::abs(step) < 1e-14) {
      settled = true;
      break;
    }
  }
  // A NaN value has no solution either way; its non-finite position goes to the top of the axis.
  if ((settled && std::isfinite(g)) || std::isnan(v)) return newton_result(g, v);
  // From the start of 3.5 / 6, a value far above the scale of a small axis sends the first step so
  // far that the iteration never comes back. The curve rises steadily over [0, 1], so the position
  // is then found by halving the interval that holds it.
  if (!(v > f(0.0))) return 0.0;
  if (!(v < f(1.0))) return 1.0;
  double lo = 0, hi = 1;
  for (int i = 0; i < 200 && hi - lo > 1e-16; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < v ? lo : hi) = mid;
  }
  return clamp_unit(0.5 * (lo + hi));
}

// Position g in [0, 1] with d * (10^u - 1 + 10^-0.5 * u) = v, u = 6g - 1.5.
double hyperlog(double v, double top) {
  const double d = top * kDecadeFactor;
  double g = v > 0 ? (std::log10(std::max(v, 1.0) / top) + 4.5 + 1.5) / 6 : 1.5 / 6;
  g = clamp_unit(g);
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    const double u = 6 * g - 1.5;
    const double h = std::pow(10.0, u);
    const double s = (h * kLn10 + kRootTenth) * 6 * d;
    if (std::abs(s) < 1e-30) break;
    const double step = ((u * kRootTenth + (h - 1)) * d - v) / s;
    g = g - step;
    if (std::abs(step) < 1e-14) break;
  }
  return newton_result(g, v);
}

// The tops for which edge tables are built: far enough from underflow that the Newton slope never
// drops below its cut-off, and from overflow that the scale terms stay finite.
constexpr double kLowestTop = 1e-20;
constexpr double kHighestTop = 1e200;

}  // namespace

AxisMapping AxisMapping::for_plot(AxisTransform kind, double min, double max) {
  const double decades = std::ceil(std::log10(max));
  return {kind, min, max, max, std::isnan(decades) ? decades : std::max(1.0, decades)};
}

AxisMapping AxisMapping::for_histogram(AxisTransform kind, double min, double max) {
  const double decades = std::isnan(max) ? max : std::ceil(std::log10(std::max(max, 10.0)));
  return {kind, min, max, max > 0 ? max : 262144.0, decades};
}

double AxisMapping::operator()(double v) const {
  switch (kind) {
    case AxisTransform::Linear:
      return min == max ? 0.5 : (v - min) / (max - min);
    case AxisTransform::Log:
      return v <= 1 ? 0.0 : std::log10(v) / log_decades;
    case AxisTransform::Asinh:
      return (std::asinh(v / kAsinhCofactor) - std::asinh(-10.0)) /
             (std::asinh(max / kAsinhCofactor) - std::asinh(-10.0));
    case AxisTransform::Logicle:
      return logicle(v, top);
    case AxisTransform::Hyperlog:
      return hyperlog(v, top);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

double AxisMapping::value_at(double position) const {
  const double d = top * kDecadeFactor;
  const double u = 6 * position - 1.5;
  switch (kind) {
    case AxisTransform::Logicle:
      return d * (std::pow(10.0, u) - 0.1 * std::pow(10.0, -u) + 0.1 - 1);
    case AxisTransform::Hyperlog:
      return d * (std::pow(10.0, u) - 1 + kRootTenth * u);
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

EdgeLookup::EdgeLookup(const AxisMapping& map, double lo, double hi, std::span<const double> edges) {
  if (map.kind != AxisTransform::Logicle && map.kind != AxisTransform::Hyperlog) return;
  if (!(map.top >= kLowestTop && map.top <= kHighestTop) || !std::isfinite(lo) || !(lo <= hi && hi <= map.top)) return;
  // Up to the top, Newton's method reaches the solution from each of its starting points within
  // far fewer than its 200 steps, so the solved positions lie within a few 1e-16 of the true ones
  // (or both lie beyond the same end of the axis): no step overshoots by more than about 0.7,
  // after which the iteration descends onto the solution. The one exception is the logicle start
  // of 3.5 / 6 for values in (0, 1]: a value far above the scale there (possible when the top is
  // below about 300) sends the first step so far up that 200 steps do not come back, and the
  // position found is not the solution. Such values always take the exact mapping.
  if (map.kind == AxisTransform::Logicle) {
    const double start_value = map.value_at(3.5 / 6);  // about 99 * top * 10^-4.5
    if (start_value / 2 < 1) {
      near_lo_ = start_value / 2;
      near_hi_ = 1;
    }
  }
  const auto solvable = [&](double v) { return !(v > near_lo_ && v <= near_hi_); };
  // The bands reach far wider than the rounding of the positions, by a small part of the narrowest bin.
  double gap = std::numeric_limits<double>::infinity();
  for (std::size_t j = 1; j < edges.size(); ++j) gap = std::min(gap, edges[j] - edges[j - 1]);
  if (!(gap > 0)) return;
  const double band = std::isfinite(gap) ? std::max(gap * 0x1p-12, 0x1p-36) : 0x1p-36;

  std::size_t size = 1;
  while (size < 2 * edges.size() + 1) size *= 2;
  std::vector<double> bounds;
  bounds.reserve(size);
  double previous = -std::numeric_limits<double>::infinity();
  for (double e : edges) {
    const double below = map.value_at(e - band);
    const double above = map.value_at(e + band);
    // Each band must be ordered and separate from the last, and the exact mapping must put its
    // ends clearly on their own sides of the edge.
    if (!std::isfinite(below) || !std::isfinite(above) || !(previous < below && below < above)) return;
    if (solvable(below) && !(map(below) <= e - band / 2)) return;
    if (solvable(above) && !(map(above) >= e + band / 2)) return;
    bounds.push_back(below);
    bounds.push_back(above);
    previous = above;
  }
  bounds.resize(size, std::numeric_limits<double>::infinity());
  bounds_ = std::move(bounds);
  lo_ = lo;
  hi_ = hi;
}

EdgeLookup EdgeLookup::for_steps(const AxisMapping& map, double t0, double step, std::size_t bins) {
  std::vector<double> edges(bins - 1);
  for (std::size_t j = 1; j < bins; ++j) edges[j - 1] = t0 + static_cast<double>(j) * step;
  return EdgeLookup(map, map.min, map.max, edges);
}

EdgeLookup EdgeLookup::for_unit(const AxisMapping& map, std::size_t bins) {
  std::vector<double> edges(bins - 1);
  for (std::size_t j = 1; j < bins; ++j) edges[j - 1] = static_cast<double>(j) / static_cast<double>(bins);
  return EdgeLookup(map, map.min, map.max, edges);
}

}  // namespace morvantix::analysis::density
