#pragma once
// Gate definitions: a population as a condition on the events of one file, and their JSON form.
//
// JSON: one object tagged by "type" ("rectangle", "polygon", "ellipse", "range", "quadrant",
// "boolean", "label") with the variant's fields beside it, all required; unknown keys are ignored.
// Written with "type" first, then the fields in declaration order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::gating {

enum class BooleanOp : std::uint8_t { And, Or, Not };

struct GateSpec;

// The seven kinds of definition; GateSpec names them Rectangle, Polygon, ... Label.
struct RectangleSpec {
  std::size_t x_param_index = 0, y_param_index = 0;
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  friend bool operator==(const RectangleSpec&, const RectangleSpec&) = default;
};

struct PolygonSpec {
  std::size_t x_param_index = 0, y_param_index = 0;
  std::vector<std::pair<double, double>> vertices;  // drawing order; closed implicitly
  friend bool operator==(const PolygonSpec&, const PolygonSpec&) = default;
};

struct EllipseSpec {
  std::size_t x_param_index = 0, y_param_index = 0;
  double center_x = 0, center_y = 0, radius_x = 0, radius_y = 0;
  double rotation = 0;  // radians, counter-clockwise
  friend bool operator==(const EllipseSpec&, const EllipseSpec&) = default;
};

struct RangeSpec {
  std::size_t param_index = 0;
  double min = 0, max = 0;
  friend bool operator==(const RangeSpec&, const RangeSpec&) = default;
};

struct QuadrantSpec {
  std::size_t x_param_index = 0, y_param_index = 0;
  double center_x = 0, center_y = 0;
  std::uint8_t quadrant_index = 0;  // 0 upper right, 1 upper left, 2 lower left, 3 lower right
  friend bool operator==(const QuadrantSpec&, const QuadrantSpec&) = default;
};

struct BooleanSpec {
  BooleanOp operation = BooleanOp::And;
  std::vector<GateSpec> operands;
  friend bool operator==(const BooleanSpec&, const BooleanSpec&) = default;
};

struct LabelSpec {
  std::string set_id;
  std::uint32_t code = 0;
  friend bool operator==(const LabelSpec&, const LabelSpec&) = default;
};

struct GateSpec {
  using Rectangle = RectangleSpec;
  using Polygon = PolygonSpec;
  using Ellipse = EllipseSpec;
  using Range = RangeSpec;
  using Quadrant = QuadrantSpec;
  using Boolean = BooleanSpec;
  using Label = LabelSpec;

  // Declaration order is the order of the tag numbers 0 to 6.
  using Variant = std::variant<Rectangle, Polygon, Ellipse, Range, Quadrant, Boolean, Label>;
  Variant value;

  GateSpec() = default;
  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, GateSpec>)GateSpec(T&& variant)
      : value(std::forward<T>(variant)) {}

  friend bool operator==(const GateSpec&, const GateSpec&) = default;
};

// The kinds of definition, in the variant's order (the tag numbers 0 to 6). Every switch over
// the kinds names each of them and has no default, so that a kind added here fails to compile
// (-Werror=switch) wherever it is not handled; a kind added to the variant fails first in
// gate_definition.cpp, where each record is given its kind and kGateKinds is held to the variant.
enum class GateKind : std::uint8_t { Rectangle, Polygon, Ellipse, Range, Quadrant, Boolean, Label };

inline constexpr GateKind kGateKinds[] = {GateKind::Rectangle, GateKind::Polygon, GateKind::Ellipse, GateKind::Range,
                                          GateKind::Quadrant,  GateKind::Boolean, GateKind::Label};

// "rectangle", "polygon", "ellipse", "range", "quadrant", "boolean", "label": the JSON tag.
std::string_view kind_name(GateKind kind);
// "GateSpec::Rectangle", ... "GateSpec::Label": the record the JSON readers' messages name.
std::string_view kind_record_name(GateKind kind);
// The kind names in the order of kGateKinds, for the unknown-variant messages.
std::span<const std::string_view> gate_kind_names();

GateKind kind_of(const GateSpec& gate);
// The kind whose name is `name` exactly (lower case), or none.
std::optional<GateKind> gate_kind_named(std::string_view name);

// Definitions nest at most this deep (the outermost gate is level 1).
inline constexpr std::size_t kMaxGateNesting = 256;

std::string_view operation_name(BooleanOp operation);  // "and", "or", "not"
std::string_view type_name(const GateSpec& gate);      // kind_name(kind_of(gate))

// Reads a definition with the JSON reader's messages ("missing field `x_min`", "unknown variant
// ..."); integers are range-checked, and nesting deeper than kMaxGateNesting is refused.
json::ReadStatus read_value(const json::Json& value, GateSpec& out);
json::ReadStatus read_value(const json::Json& value, BooleanOp& out);
json::ReadResult<GateSpec> read_gate_spec(const json::Json& value);
json::OrderedJson to_json(const GateSpec& gate);

}  // namespace morvantix::gating
