#include "core/transforms/transform.hpp"

namespace morvantix::transforms {

std::optional<Transform> parse_transform(std::string_view name) {
  if (name == "linear") return Transform::Linear;
  if (name == "log") return Transform::Log;
  if (name == "logicle") return Transform::Logicle;
  if (name == "asinh") return Transform::Asinh;
  if (name == "hyperlog") return Transform::Hyperlog;
  return std::nullopt;
}

std::string_view transform_name(Transform transform) {
  switch (transform) {
    case Transform::Linear: return "linear";
    case Transform::Log: return "log";
    case Transform::Logicle: return "logicle";
    case Transform::Asinh: return "asinh";
    case Transform::Hyperlog: return "hyperlog";
  }
  return "linear";
}

Transform axis_transform(const std::optional<std::string>& name) {
  if (!name) return Transform::Linear;
  return parse_transform(*name).value_or(Transform::Linear);
}

}  // namespace morvantix::transforms
