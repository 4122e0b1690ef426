#include "core/gating/rectangle.hpp"

namespace morvantix::gating {

json::Json RectangleGate::to_json() const {
  json::Json out = common_json("rectangle");
  out["x_min"] = coordinate_json(x_min_);
  out["x_max"] = coordinate_json(x_max_);
  out["y_min"] = coordinate_json(y_min_);
  out["y_max"] = coordinate_json(y_max_);
  return out;
}

}  // namespace morvantix::gating
