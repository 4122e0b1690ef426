#include "core/gating/rectangle.hpp"

#include "core/common/json_writer.hpp"

namespace morvantix::gating {

json::Json RectangleGate::to_json() const {
  json::Json out = common_json("rectangle");
  out["x_min"] = json::finite_or_null<json::Json>(x_min_);
  out["x_max"] = json::finite_or_null<json::Json>(x_max_);
  out["y_min"] = json::finite_or_null<json::Json>(y_min_);
  out["y_max"] = json::finite_or_null<json::Json>(y_max_);
  return out;
}

}  // namespace morvantix::gating
