#include "core/gating/ellipse.hpp"

#include "core/common/json_writer.hpp"

namespace morvantix::gating {

ShapeBounds EllipseGate::bounds() const {
  const double half_width = std::abs(radius_x_ * cos_) + std::abs(radius_y_ * sin_);
  const double half_height = std::abs(radius_x_ * sin_) + std::abs(radius_y_ * cos_);
  return {center_x_ - half_width, center_x_ + half_width, center_y_ - half_height, center_y_ + half_height};
}

json::Json EllipseGate::to_json() const {
  json::Json out = common_json("ellipse");
  out["center_x"] = json::finite_or_null<json::Json>(center_x_);
  out["center_y"] = json::finite_or_null<json::Json>(center_y_);
  out["radius_x"] = json::finite_or_null<json::Json>(radius_x_);
  out["radius_y"] = json::finite_or_null<json::Json>(radius_y_);
  out["rotation"] = json::finite_or_null<json::Json>(rotation_);
  return out;
}

}  // namespace morvantix::gating
