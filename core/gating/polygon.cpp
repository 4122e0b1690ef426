#include "core/gating/polygon.hpp"

#include <cmath>
#include <limits>

namespace morvantix::gating {

namespace {

// min/max folds that keep the other operand when one is NaN
double fold_min(double a, double b) { return std::isnan(b) ? a : (std::isnan(a) || b < a ? b : a); }
double fold_max(double a, double b) { return std::isnan(b) ? a : (std::isnan(a) || b > a ? b : a); }

}  // namespace

ShapeBounds PolygonGate::bounds() const {
  if (vertices_.empty()) return {0, 0, 0, 0};
  constexpr double inf = std::numeric_limits<double>::infinity();
  ShapeBounds b{inf, -inf, inf, -inf};
  for (const auto& [x, y] : vertices_) {
    b.x_min = fold_min(b.x_min, x);
    b.x_max = fold_max(b.x_max, x);
    b.y_min = fold_min(b.y_min, y);
    b.y_max = fold_max(b.y_max, y);
  }
  return b;
}

json::Json PolygonGate::to_json() const {
  json::Json out = common_json("polygon");
  json::Json vertices = json::Json::array();
  for (const auto& [x, y] : vertices_) vertices.push_back(json::Json::array({coordinate_json(x), coordinate_json(y)}));
  out["vertices"] = std::move(vertices);
  return out;
}

}  // namespace morvantix::gating
