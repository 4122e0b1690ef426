#include "core/gating/shape.hpp"

namespace morvantix::gating {

json::Json ParameterRef::to_json() const {
  json::Json out = json::Json::object();
  if (const auto* column = std::get_if<std::size_t>(&value)) {
    out["Index"] = *column;
  } else {
    out["Name"] = std::get<std::string>(value);
  }
  return out;
}

json::Json GateShape::common_json(std::string_view type) const {
  json::Json out = json::Json::object();
  out["type"] = type;
  out["id"] = id_.to_string();
  out["name"] = name_;
  out["x_param"] = x_param_.to_json();
  out["y_param"] = y_param_.to_json();
  return out;
}

}  // namespace morvantix::gating
