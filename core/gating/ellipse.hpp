#pragma once
// An ellipse over two parameters: centre, semi-axes, and the counter-clockwise rotation (radians)
// of the radius_x axis from the x axis. The border is inside.

#include <cmath>

#include "core/gating/shape.hpp"

namespace morvantix::gating {

class EllipseGate final : public GateShape {
 public:
  EllipseGate(std::string name, ParameterRef x_param, ParameterRef y_param, double center_x, double center_y,
              double radius_x, double radius_y, double rotation)
      : GateShape(std::move(name), std::move(x_param), std::move(y_param)),
        center_x_(center_x),
        center_y_(center_y),
        radius_x_(radius_x),
        radius_y_(radius_y),
        rotation_(rotation),
        cos_(std::cos(rotation)),
        sin_(std::sin(rotation)) {}

  // u = (c dx + s dy) / radius_x, v = (c dy - s dx) / radius_y, inside when u² + v² <= 1;
  // a zero radius contains nothing, NaN is never inside.
  bool contains_xy(double x, double y) const {
    const double dx = x - center_x_;
    const double dy = y - center_y_;
    const double u = (cos_ * dx + sin_ * dy) / radius_x_;
    const double v = (cos_ * dy - sin_ * dx) / radius_y_;
    return u * u + v * v <= 1;
  }

  ShapeKind gate_type() const override { return ShapeKind::Ellipse; }
  bool contains(std::span<const double> point) const override {
    return point.size() >= 2 && contains_xy(point[0], point[1]);
  }
  // Centre plus and minus |rx c| + |ry s| across and |rx s| + |ry c| up: always holds the
  // ellipse, exact at quarter-turn rotations.
  ShapeBounds bounds() const override;
  json::Json to_json() const override;

 private:
  double center_x_, center_y_, radius_x_, radius_y_, rotation_;
  double cos_, sin_;
};

}  // namespace morvantix::gating
