#include "core/gating/gate_definition.hpp"

#include <array>
#include <iterator>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/common/overloaded.hpp"

namespace morvantix::gating {

namespace {

using json::field;
using json::Json;
using json::OrderedJson;
using json::read_record;
using json::ReadStatus;

// The kind of each definition record; a record without its arm here fails to compile.
constexpr common::Overloaded kKindOfRecord{
    [](std::type_identity<GateSpec::Rectangle>) { return GateKind::Rectangle; },
    [](std::type_identity<GateSpec::Polygon>) { return GateKind::Polygon; },
    [](std::type_identity<GateSpec::Ellipse>) { return GateKind::Ellipse; },
    [](std::type_identity<GateSpec::Range>) { return GateKind::Range; },
    [](std::type_identity<GateSpec::Quadrant>) { return GateKind::Quadrant; },
    [](std::type_identity<GateSpec::Boolean>) { return GateKind::Boolean; },
    [](std::type_identity<GateSpec::Label>) { return GateKind::Label; },
};

template <std::size_t... I>
constexpr bool kinds_in_variant_order(std::index_sequence<I...>) {
  return ((kKindOfRecord(std::type_identity<std::variant_alternative_t<I, GateSpec::Variant>>{}) == kGateKinds[I]) &&
          ...);
}
static_assert(std::size(kGateKinds) == std::variant_size_v<GateSpec::Variant>, "one kind for each definition");
static_assert(kinds_in_variant_order(std::make_index_sequence<std::size(kGateKinds)>{}),
              "kGateKinds lists the kinds in the variant's order");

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
  if (auto r = read_identifier(*tag, type, gate_kind_names()); !r) return r;

  const GateKind kind = *gate_kind_named(type);
  const std::string_view record = kind_record_name(kind);
  switch (kind) {
    case GateKind::Rectangle: {
      GateSpec::Rectangle g;
      auto r = read_record(v, record, field("x_param_index", g.x_param_index), field("y_param_index", g.y_param_index),
                           field("x_min", g.x_min), field("x_max", g.x_max), field("y_min", g.y_min),
                           field("y_max", g.y_max));
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Polygon: {
      GateSpec::Polygon g;
      Vertices vertices;
      auto r = read_record(v, record, field("x_param_index", g.x_param_index), field("y_param_index", g.y_param_index),
                           field("vertices", vertices));
      g.vertices = std::move(vertices.items);
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Ellipse: {
      GateSpec::Ellipse g;
      auto r = read_record(v, record, field("x_param_index", g.x_param_index), field("y_param_index", g.y_param_index),
                           field("center_x", g.center_x), field("center_y", g.center_y), field("radius_x", g.radius_x),
                           field("radius_y", g.radius_y), field("rotation", g.rotation));
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Range: {
      GateSpec::Range g;
      auto r = read_record(v, record, field("param_index", g.param_index), field("min", g.min), field("max", g.max));
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Quadrant: {
      GateSpec::Quadrant g;
      auto r = read_record(v, record, field("x_param_index", g.x_param_index), field("y_param_index", g.y_param_index),
                           field("center_x", g.center_x), field("center_y", g.center_y),
                           field("quadrant_index", g.quadrant_index));
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Boolean: {
      GateSpec::Boolean g;
      Operands operands{{}, depth + 1};
      auto r = read_record(v, record, field("operation", g.operation), field("operands", operands));
      g.operands = std::move(operands.items);
      if (r) out.value = std::move(g);
      return r;
    }
    case GateKind::Label: {
      GateSpec::Label g;
      auto r = read_record(v, record, field("set_id", g.set_id), field("code", g.code));
      if (r) out.value = std::move(g);
      return r;
    }
  }
  return {};
}

}  // namespace

ReadStatus read_value(const Json& v, BooleanOp& out) {
  std::string_view name;
  if (auto r = read_identifier(v, name, kOperationNames); !r) return r;
  out = name == "and" ? BooleanOp::And : name == "or" ? BooleanOp::Or : BooleanOp::Not;
  return {};
}

std::string_view operation_name(BooleanOp operation) { return kOperationNames[static_cast<std::size_t>(operation)]; }

std::string_view kind_name(GateKind kind) {
  switch (kind) {
    case GateKind::Rectangle: return "rectangle";
    case GateKind::Polygon: return "polygon";
    case GateKind::Ellipse: return "ellipse";
    case GateKind::Range: return "range";
    case GateKind::Quadrant: return "quadrant";
    case GateKind::Boolean: return "boolean";
    case GateKind::Label: return "label";
  }
  return {};
}

std::string_view kind_record_name(GateKind kind) {
  switch (kind) {
    case GateKind::Rectangle: return "GateSpec::Rectangle";
    case GateKind::Polygon: return "GateSpec::Polygon";
    case GateKind::Ellipse: return "GateSpec::Ellipse";
    case GateKind::Range: return "GateSpec::Range";
    case GateKind::Quadrant: return "GateSpec::Quadrant";
    case GateKind::Boolean: return "GateSpec::Boolean";
    case GateKind::Label: return "GateSpec::Label";
  }
  return {};
}

std::span<const std::string_view> gate_kind_names() {
  static const auto names = [] {
    std::array<std::string_view, std::size(kGateKinds)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kind_name(kGateKinds[i]);
    return out;
  }();
  return names;
}

GateKind kind_of(const GateSpec& gate) {
  return std::visit([](const auto& g) { return kKindOfRecord(std::type_identity<std::decay_t<decltype(g)>>{}); },
                    gate.value);
}

std::optional<GateKind> gate_kind_named(std::string_view name) {
  for (const GateKind kind : kGateKinds) {
    if (kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view type_name(const GateSpec& gate) { return kind_name(kind_of(gate)); }

ReadStatus read_value(const Json& value, GateSpec& out) { return read_gate(value, out, 1); }

json::ReadResult<GateSpec> read_gate_spec(const Json& value) {
  GateSpec gate;
  if (auto r = read_gate(value, gate, 1); !r) return std::unexpected(r.error());
  return gate;
}

OrderedJson to_json(const GateSpec& gate) {
  OrderedJson out = OrderedJson::object();
  out["type"] = type_name(gate);
  const auto two_axes = [&out](std::size_t x, std::size_t y) {
    out["x_param_index"] = x;
    out["y_param_index"] = y;
  };
  std::visit(common::Overloaded{
                 [&](const GateSpec::Rectangle& g) {
                   two_axes(g.x_param_index, g.y_param_index);
                   out["x_min"] = g.x_min;
                   out["x_max"] = g.x_max;
                   out["y_min"] = g.y_min;
                   out["y_max"] = g.y_max;
                 },
                 [&](const GateSpec::Polygon& g) {
                   two_axes(g.x_param_index, g.y_param_index);
                   OrderedJson vertices = OrderedJson::array();
                   for (const auto& [x, y] : g.vertices) vertices.push_back(OrderedJson::array({x, y}));
                   out["vertices"] = std::move(vertices);
                 },
                 [&](const GateSpec::Ellipse& g) {
                   two_axes(g.x_param_index, g.y_param_index);
                   out["center_x"] = g.center_x;
                   out["center_y"] = g.center_y;
                   out["radius_x"] = g.radius_x;
                   out["radius_y"] = g.radius_y;
                   out["rotation"] = g.rotation;
                 },
                 [&](const GateSpec::Range& g) {
                   out["param_index"] = g.param_index;
                   out["min"] = g.min;
                   out["max"] = g.max;
                 },
                 [&](const GateSpec::Quadrant& g) {
                   two_axes(g.x_param_index, g.y_param_index);
                   out["center_x"] = g.center_x;
                   out["center_y"] = g.center_y;
                   out["quadrant_index"] = g.quadrant_index;
                 },
                 [&](const GateSpec::Boolean& g) {
                   out["operation"] = operation_name(g.operation);
                   OrderedJson operands = OrderedJson::array();
                   for (const auto& operand : g.operands) operands.push_back(to_json(operand));
                   out["operands"] = std::move(operands);
                 },
                 [&](const GateSpec::Label& g) {
                   out["set_id"] = g.set_id;
                   out["code"] = g.code;
                 },
             },
             gate.value);
  return out;
}

}  // namespace morvantix::gating
