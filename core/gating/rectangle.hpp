#pragma once
// An axis-aligned rectangle over two parameters; every bound inclusive.

#include "core/gating/shape.hpp"

namespace morvantix::gating {

class RectangleGate final : public GateShape {
 public:
  RectangleGate(std::string name, ParameterRef x_param, ParameterRef y_param, double x_min, double x_max, double y_min,
                double y_max)
      : GateShape(std::move(name), std::move(x_param), std::move(y_param)),
        x_min_(x_min),
        x_max_(x_max),
        y_min_(y_min),
        y_max_(y_max) {}

  // x_min <= x <= x_max and y_min <= y <= y_max; bounds are not reordered, NaN is never inside.
  // (All four comparisons are made, which keeps the test free of branches.)
  bool contains_xy(double x, double y) const { return (x_min_ <= x) & (x <= x_max_) & (y_min_ <= y) & (y <= y_max_); }

  ShapeKind gate_type() const override { return ShapeKind::Rectangle; }
  bool contains(std::span<const double> point) const override {
    return point.size() >= 2 && contains_xy(point[0], point[1]);
  }
  ShapeBounds bounds() const override { return {x_min_, x_max_, y_min_, y_max_}; }
  json::Json to_json() const override;

 private:
  double x_min_, x_max_, y_min_, y_max_;
};

}  // namespace morvantix::gating
