#include "core/gating/gate_definition.hpp"

#include <iterator>

#include <fmt/format.h>

namespace morvantix::gating {

namespace {

using json::field;
using json::Json;
using json::OrderedJson;
using json::read_record;
using json::ReadStatus;

constexpr std::string_view kTypeNames[] = {"rectangle", "polygon", "ellipse", "range", "quadrant", "boolean", "label"};
static_assert(std::size(kTypeNames) == std::variant_size_v<GateSpec::Variant>, "one name for each gate kind");
constexpr std::string_view kOperationNames[] = {"and", "or", "not"};

// The vertex list of a polygon: an array of [x, y] pairs.
struct Vertices {
  std::vector<std::pair<double, double>> items;
};

ReadStatus read_value(const Json& v, Vertices& out) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  out.items.clear();
  out.items.reserve(std::min<std::size_t>(v.size(), std::size_t{1} << 16));
  for (const auto& vertex : v) {
    if (!vertex.is_array()) return std::unexpected(json::invalid_type(vertex, "a tuple of size 2"));
    if (vertex.size() < 2) return std::unexpected(json::invalid_length(vertex.size(), "a tuple of size 2"));
    if (vertex.size() > 2) return std::unexpected(json::invalid_length(vertex.size(), "fewer elements in array"));
    std::pair<double, double> point;
    if (auto r = json::read_value(vertex[0], point.first); !r) return r;
    if (auto r = json::read_value(vertex[1], point.second); !r) return r;
    out.items.push_back(point);
  }
  return {};
}

ReadStatus read_gate(const Json& v, GateSpec& out, std::size_t depth);

// The operands of a boolean gate, read one nesting level deeper than the gate itself.
struct Operands {
  std::vector<GateSpec> items;
  std::size_t depth = 0;
};

ReadStatus read_value(const Json& v, Operands& out) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  out.items.clear();
  out.items.reserve(std::min<std::size_t>(v.size(), std::size_t{1} << 12));
  for (const auto& element : v) {
    GateSpec operand;
    if (auto r = read_gate(element, operand, out.depth); !r) return r;
    out.items.push_back(std::move(operand));
  }
  return {};
}

ReadStatus read_identifier(const Json& v, std::string_view& name, std::span<const std::string_view> names) {
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, "variant identifier"));
  const auto& text = v.get_ref<const std::string&>();
  for (const auto candidate : names) {
    if (candidate == text) {
      name = candidate;
      return {};
    }
  }
  return std::unexpected(json::unknown_variant(text, {names.begin(), names.end()}));
}

ReadStatus read_gate(const Json& v, GateSpec& out, std::size_t depth) {
  if (depth > kMaxGateNesting) {
    return std::unexpected(
        json::invalid_value_text(fmt::format("gates nested more than {} levels deep", kMaxGateNesting),
                                 fmt::format("at most {} levels of nested gates", kMaxGateNesting)));
  }
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "internally tagged enum GateSpec"));
  const auto tag = v.find("type");
  if (tag == v.end()) return std::unexpected(json::missing_field("type"));
  std::string_view type;
  if (auto r = read_identifier(*tag, type, kTypeNames); !r) return r;

  if (type == "rectangle") {
    GateSpec::Rectangle g;
    auto r = read_record(v, "GateSpec::Rectangle", field("x_param_index", g.x_param_index),
                         field("y_param_index", g.y_param_index), field("x_min", g.x_min), field("x_max", g.x_max),
                         field("y_min", g.y_min), field("y_max", g.y_max));
    if (r) out.value = std::move(g);
    return r;
  }
  if (type == "polygon") {
    GateSpec::Polygon g;
    Vertices vertices;
    auto r = read_record(v, "GateSpec::Polygon", field("x_param_index", g.x_param_index),
                         field("y_param_index", g.y_param_index), field("vertices", vertices));
    g.vertices = std::move(vertices.items);
    if (r) out.value = std::move(g);
    return r;
  }
  if (type == "ellipse") {
    GateSpec::Ellipse g;
    auto r = read_record(v, "GateSpec::Ellipse", field("x_param_index", g.x_param_index),
                         field("y_param_index", g.y_param_index), field("center_x", g.center_x),
                         field("center_y", g.center_y), field("radius_x", g.radius_x), field("radius_y", g.radius_y),
                         field("rotation", g.rotation));
    if (r) out.value = std::move(g);
    return r;
  }
  if (type == "range") {
    GateSpec::Range g;
    auto r = read_record(v, "GateSpec::Range", field("param_index", g.param_index), field("min", g.min),
                         field("max", g.max));
    if (r) out.value = std::move(g);
    return r;
  }
  if (type == "quadrant") {
    GateSpec::Quadrant g;
    auto r = read_record(v, "GateSpec::Quadrant", field("x_param_index", g.x_param_index),
                         field("y_param_index", g.y_param_index), field("center_x", g.center_x),
                         field("center_y", g.center_y), field("quadrant_index", g.quadrant_index));
    if (r) out.value = std::move(g);
    return r;
  }
  if (type == "boolean") {
    GateSpec::Boolean g;
    Operands operands{{}, depth + 1};
    auto r = read_record(v, "GateSpec::Boolean", field("operation", g.operation), field("operands", operands));
    g.operands = std::move(operands.items);
    if (r) out.value = std::move(g);
    return r;
  }
  GateSpec::Label g;
  auto r = read_record(v, "GateSpec::Label", field("set_id", g.set_id), field("code", g.code));
  if (r) out.value = std::move(g);
  return r;
}

}  // namespace

ReadStatus read_value(const Json& v, BooleanOp& out) {
  std::string_view name;
  if (auto r = read_identifier(v, name, kOperationNames); !r) return r;
  out = name == "and" ? BooleanOp::And : name == "or" ? BooleanOp::Or : BooleanOp::Not;
  return {};
}

std::string_view operation_name(BooleanOp operation) { return kOperationNames[static_cast<std::size_t>(operation)]; }

std::string_view type_name(const GateSpec& gate) { return kTypeNames[gate.value.index()]; }

ReadStatus read_value(const Json& value, GateSpec& out) { return read_gate(value, out, 1); }

json::ReadResult<GateSpec> read_gate_spec(const Json& value) {
  GateSpec gate;
  if (auto r = read_gate(value, gate, 1); !r) return std::unexpected(r.error());
  return gate;
}

OrderedJson to_json(const GateSpec& gate) {
  OrderedJson out = OrderedJson::object();
  out["type"] = type_name(gate);
  std::visit(
      [&out](const auto& g) {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, GateSpec::Rectangle>) {
          out["x_param_index"] = g.x_param_index;
          out["y_param_index"] = g.y_param_index;
          out["x_min"] = g.x_min;
          out["x_max"] = g.x_max;
          out["y_min"] = g.y_min;
          out["y_max"] = g.y_max;
        } else if constexpr (std::is_same_v<T, GateSpec::Polygon>) {
          out["x_param_index"] = g.x_param_index;
          out["y_param_index"] = g.y_param_index;
          OrderedJson vertices = OrderedJson::array();
          for (const auto& [x, y] : g.vertices) vertices.push_back(OrderedJson::array({x, y}));
          out["vertices"] = std::move(vertices);
        } else if constexpr (std::is_same_v<T, GateSpec::Ellipse>) {
          out["x_param_index"] = g.x_param_index;
          out["y_param_index"] = g.y_param_index;
          out["center_x"] = g.center_x;
          out["center_y"] = g.center_y;
          out["radius_x"] = g.radius_x;
          out["radius_y"] = g.radius_y;
          out["rotation"] = g.rotation;
        } else if constexpr (std::is_same_v<T, GateSpec::Range>) {
          out["param_index"] = g.param_index;
          out["min"] = g.min;
          out["max"] = g.max;
        } else if constexpr (std::is_same_v<T, GateSpec::Quadrant>) {
          out["x_param_index"] = g.x_param_index;
          out["y_param_index"] = g.y_param_index;
          out["center_x"] = g.center_x;
          out["center_y"] = g.center_y;
          out["quadrant_index"] = g.quadrant_index;
        } else if constexpr (std::is_same_v<T, GateSpec::Boolean>) {
          out["operation"] = operation_name(g.operation);
          OrderedJson operands = OrderedJson::array();
          for (const auto& operand : g.operands) operands.push_back(to_json(operand));
          out["operands"] = std::move(operands);
        } else {
          out["set_id"] = g.set_id;
          out["code"] = g.code;
        }
      },
      gate.value);
  return out;
}

}  // namespace morvantix::gating
