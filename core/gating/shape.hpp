#pragma once
// Drawable two-parameter gates: the operations every rectangle, polygon and ellipse offers.
// Shapes are short-lived values: built, asked, dropped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/common/json_reader.hpp"
#include "core/gating/uuid.hpp"

namespace morvantix::gating {

// How a shape names one of its parameters: a column of the event matrix, or a parameter name.
struct ParameterRef {
  std::variant<std::size_t, std::string> value;

  static ParameterRef index(std::size_t column) { return {column}; }
  static ParameterRef name(std::string text) { return {std::move(text)}; }
  // {"Index": n} or {"Name": text}
  json::Json to_json() const;

  friend bool operator==(const ParameterRef&, const ParameterRef&) = default;
};

// The kind numbers every caller shares.
enum class ShapeKind : std::uint8_t { Rectangle = 0, Polygon = 1, Ellipse = 2 };

struct ShapeBounds {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  friend bool operator==(const ShapeBounds&, const ShapeBounds&) = default;
};

class GateShape {
 public:
  virtual ~GateShape() = default;

  std::optional<std::string> parent() const { return std::nullopt; }  // shapes never have one
  const Uuid& id() const { return id_; }
  std::string_view name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  virtual ShapeKind gate_type() const = 0;
  // False for fewer than two coordinates; otherwise the test of (point[0], point[1]).
  virtual bool contains(std::span<const double> point) const = 0;
  std::vector<ParameterRef> parameters() const { return {x_param_, y_param_}; }
  virtual ShapeBounds bounds() const = 0;
  // Keys in byte order; coordinates that are not finite are null.
  virtual json::Json to_json() const = 0;

 protected:
  GateShape(std::string name, ParameterRef x_param, ParameterRef y_param)
      : id_(Uuid::random_v4()), name_(std::move(name)), x_param_(std::move(x_param)), y_param_(std::move(y_param)) {}
  // "type", "id", "name", "x_param" and "y_param"; each shape adds its geometry.
  json::Json common_json(std::string_view type) const;

  Uuid id_;
  std::string name_;
  ParameterRef x_param_;
  ParameterRef y_param_;
};

}  // namespace morvantix::gating
