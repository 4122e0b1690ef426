#include "core/transforms/axis_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/transforms/asinh.hpp"
#include "core/transforms/hyperlog.hpp"
#include "core/transforms/linear.hpp"
#include "core/transforms/log.hpp"
#include "core/transforms/logicle.hpp"

namespace morvantix::transforms {

namespace {

// The asinh axis of the plots: cofactor 150, its bottom at -1500.
constexpr double kAsinhCofactor = 150;
constexpr double kAsinhBottom = -1500;

// An axis with its scale: that of a logicle or hyperlog axis reaches down to min (the other
// kinds keep the default scales, unused).
AxisMapping make_axis(Transform kind, double min, double max, double top, double log_decades) {
  AxisMapping map;
  map.kind = kind;
  map.min = min;
  map.max = max;
  map.top = top;
  map.log_decades = log_decades;
  if (kind == Transform::Logicle) {
    map.logicle = Logicle::for_axis(min, top);
    map.top = map.logicle.parameters().T;
  } else if (kind == Transform::Hyperlog) {
    map.hyperlog = Hyperlog::for_axis(min, top);
    map.top = map.hyperlog.parameters().T;
  }
  return map;
}

}  // namespace

AxisMapping AxisMapping::for_plot(Transform kind, double min, double max) {
  const double decades = std::ceil(std::log10(max));
  return make_axis(kind, min, max, max, std::isnan(decades) ? decades : std::max(1.0, decades));
}

AxisMapping AxisMapping::for_histogram(Transform kind, double min, double max) {
  const double decades = std::isnan(max) ? max : std::ceil(std::log10(std::max(max, 10.0)));
  return make_axis(kind, min, max, max > 0 ? max : 262144.0, decades);
}

double AxisMapping::operator()(double v) const {
  switch (kind) {
    case Transform::Linear: return Linear{min, max}.forward(v);
    case Transform::Log: return Log{log_decades}.forward(v);
    case Transform::Asinh: {
      const Asinh asinh{kAsinhCofactor};
      return (asinh.forward(v) - asinh.forward(kAsinhBottom)) / (asinh.forward(max) - asinh.forward(kAsinhBottom));
    }
    case Transform::Logicle: return logicle.forward(v);
    case Transform::Hyperlog: return hyperlog.forward(v);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

double AxisMapping::value_at(double position) const {
  switch (kind) {
    case Transform::Logicle: return logicle.inverse(position);
    case Transform::Hyperlog: return hyperlog.inverse(position);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

double AxisMapping::inverse(double position) const {
  switch (kind) {
    case Transform::Linear: return Linear{min, max}.inverse(position);
    case Transform::Log: return Log{log_decades}.inverse(std::max(position, 0.0));
    case Transform::Asinh: {
      const Asinh asinh{kAsinhCofactor};
      const double low = asinh.forward(kAsinhBottom);
      return asinh.inverse(low + position * (asinh.forward(max) - low));
    }
    case Transform::Logicle:
    case Transform::Hyperlog: return value_at(position);
  }
  return std::numeric_limits<double>::quiet_NaN();
}

double to_unit_scale(double value, Transform kind, double min, double max) {
  // Callers map value after value on one axis: its mapping is kept for the next call.
  thread_local AxisMapping last = AxisMapping::for_plot(Transform::Linear, 0, 1);
  const bool same = last.kind == kind && (last.min == min || (std::isnan(last.min) && std::isnan(min))) &&
                    (last.max == max || (std::isnan(last.max) && std::isnan(max)));
  if (!same) last = AxisMapping::for_plot(kind, min, max);
  return last(value);
}

}  // namespace morvantix::transforms
