#include "core/analysis/axis_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    const double u = 6 * g - 1.5;
    const double h = std::pow(10.0, u);
    const double p = 0.1 * std::pow(10.0, -u);
    const double s = 6 * d * kLn10 * (h + p);
    if (std::abs(s) < 1e-30) break;
    const double step = ((h - p + 0.1 - 1) * d - v) / s;
    g = g - step;
    if (std::abs(step) < 1e-14) break;
  }
  return newton_result(g, v);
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

}  // namespace morvantix::analysis::density
