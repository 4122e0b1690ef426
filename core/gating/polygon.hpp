#pragma once
// A closed polygon over two parameters, tested by the even-odd crossing rule.

#include <utility>
#include <vector>

#include "core/gating/shape.hpp"

namespace morvantix::gating {

class PolygonGate final : public GateShape {
 public:
  PolygonGate(std::string name, ParameterRef x_param, ParameterRef y_param,
              std::vector<std::pair<double, double>> vertices)
      : GateShape(std::move(name), std::move(x_param), std::move(y_param)), vertices_(std::move(vertices)) {}

  // Fewer than 3 vertices contain nothing. The last vertex joins the first; an edge counts when
  // the point's y lies on one side of it only (horizontal edges never do), and flips the parity
  // when x lies strictly left of the edge at that height. Border points get no special treatment.
  bool contains_xy(double x, double y) const {
    const std::size_t m = vertices_.size();
    if (m < 3) return false;
    bool inside = false;
    for (std::size_t k = 0, j = m - 1; k < m; j = k++) {
      const auto [xk, yk] = vertices_[k];
      const auto [xj, yj] = vertices_[j];
      if ((y < yk) != (y < yj)) {
        const double xc = (y - yk) * (xj - xk) / (yj - yk) + xk;
        if (x < xc) inside = !inside;
      }
    }
    return inside;
  }

  const std::vector<std::pair<double, double>>& vertices() const { return vertices_; }

  ShapeKind gate_type() const override { return ShapeKind::Polygon; }
  bool contains(std::span<const double> point) const override {
    return point.size() >= 2 && contains_xy(point[0], point[1]);
  }
  // Extremes over the vertices with NaN coordinates skipped; (0, 0, 0, 0) without vertices.
  ShapeBounds bounds() const override;
  json::Json to_json() const override;

 private:
  std::vector<std::pair<double, double>> vertices_;
};

}  // namespace morvantix::gating
