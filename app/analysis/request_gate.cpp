/*
 * Turns a JSON value into a gate specification in two passes. read_definition first settles the
 * kind and sets the remaining members or elements aside as pointers in Fields; read_kind_fields
 * then lays out that kind's table of field readers, and read_fields runs it for both the object
 * and the array form. The readers write by reference into a local record, which becomes a GateSpec
 * once all of them have succeeded. Operands of a boolean gate go back through read_definition one
 * level deeper. The first failure ends the reading and travels up with its text unchanged.
 */
#include "app/analysis/request_gate.hpp"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace morvantix::app {

namespace {

using gating::BooleanOp;
using gating::GateKind;
using gating::GateSpec;
using json::Json;
using json::ReadStatus;

// The spellings listed in the unknown-variant message. boolean_op_from_tag compares against its
// own literals, so a new spelling has to be added in both places.
constexpr std::array<std::string_view, 6> kOperatorNames = {"And", "and", "Or", "or", "Not", "not"};

// A bare std::unexpected converts to an expected of any value type, so one helper serves functions
// returning a ReadStatus as well as those returning a ReadResult.
std::unexpected<std::string> failure(std::string message) { return std::unexpected(std::move(message)); }

// What the first pass set aside for the kind reader: the other members of the object form (in
// the object's key order) or the other elements of the positional form.
struct Fields {
  bool positional = false;
  // Names and pointers borrow from the JSON value being read, which must stay alive and unchanged
  // until read_fields has returned.
  std::vector<std::pair<std::string_view, const Json*>> members;
  std::vector<const Json*> elements;
};

// One entry of a kind's field table. The name matters in the object form, the place in the table
// in the array form. `read` holds a reference to its destination, so an entry must not outlive the
// record it fills.
struct Field {
  std::string_view name;
  std::function<ReadStatus(const Json&)> read;
};

// Runs the table against whichever form was given. Both branches read values as they meet them, so
// a bad value is reported ahead of a field missing later on.
ReadStatus read_fields(const Fields& given, GateKind kind, std::span<const Field> fields) {
  if (given.positional) {
    const std::size_t count = given.elements.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Checked one field at a time, after the earlier ones were read. A range gate given as
      // ["range", 0, 1] leaves two elements for three fields: both are read, then i = 2 fails with
      // length 2.
      if (i >= count) {
        return failure(json::invalid_length(
            count, fmt::format("tuple variant {} with {} elements", gating::kind_record_name(kind), fields.size())));
      }
      if (auto r = fields[i].read(*given.elements[i]); !r) return r;
    }
    // Surplus elements are looked at last, so a bad value among the expected fields is reported
    // first.
    if (count > fields.size()) {
      return failure(json::invalid_length(count, fmt::format("{} elements in sequence", fields.size())));
    }
    return {};
  }
  // seen[i] belongs to fields[i]; it serves both the duplicate check and the search for missing
  // fields.
  std::vector<bool> seen(fields.size(), false);
  // Members are taken in the object's order, not the table's. A name that matches no entry runs
  // through the inner loop without effect and is thereby ignored.
  for (const auto& [name, value] : given.members) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != name) continue;
      if (seen[i]) return failure(json::duplicate_field(name));
      seen[i] = true;
      if (auto r = fields[i].read(*value); !r) return r;
      break;
    }
  }
  // Absent fields are reported in table order, whatever the order of the members in the object.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) return failure(json::missing_field(fields[i].name));
  }
  return {};
}

// ---- value classes ----

template <class T>
Field integer_field(std::string_view name, T& out, std::string_view expected) {
  return {name, [&out, expected](const Json& v) { return json::read_integer(v, out, expected); }};
}
Field index_field(std::string_view name, std::size_t& out) {
  return {name, [&out](const Json& v) {
            // Reading goes through a local, so `out` keeps its previous value when the number is
            // refused.
            std::uint64_t value = 0;
            auto r = json::read_integer(v, value, "u64");
            if (r) out = static_cast<std::size_t>(value);
            return r;
          }};
}
Field number_field(std::string_view name, double& out) {
  return {name, [&out](const Json& v) { return json::read_value(v, out); }};
}

// Too short is refused before any coordinate is read, too long only after both: [1] fails on its
// length, while [1, "a", 3] fails on "a".
ReadStatus read_point(const Json& v, std::pair<double, double>& point) {
  if (!v.is_array()) return failure(json::invalid_type(v, "a tuple of size 2"));
  if (v.size() < 2) return failure(json::invalid_length(v.size(), "a tuple of size 2"));
  if (auto r = json::read_value(v[0], point.first); !r) return r;
  if (auto r = json::read_value(v[1], point.second); !r) return r;
  if (v.size() > 2) return failure(json::invalid_length(v.size(), "2 elements in sequence"));
  return {};
}

ReadStatus read_vertices(const Json& v, std::vector<std::pair<double, double>>& out) {
  if (!v.is_array()) return failure(json::invalid_type(v, "a sequence"));
  // The cap limits the memory taken up front on the strength of the array's length alone, not the
  // number of vertices. With 100,000 of them, 65,536 are reserved and push_back grows the vector
  // for the rest.
  out.reserve(std::min<std::size_t>(v.size(), std::size_t{1} << 16));
  for (const Json& element : v) {
    std::pair<double, double> point;
    if (auto r = read_point(element, point); !r) return r;
    out.push_back(point);
  }
  return {};
}

// An operator comes as plain text, "and", or as an object whose single key is that text, {"and":
// null} or {"and": {}}.
ReadStatus read_boolean_op(const Json& v, BooleanOp& out) {
  if (v.is_string()) {
    auto op = boolean_op_from_tag(v.get_ref<const std::string&>());
    if (!op) return failure(op.error());
    out = *op;
    return {};
  }
  if (v.is_object()) {
    if (v.size() != 1) return failure(json::invalid_value_text("map", "map with a single key"));
    // The key is judged before its content, so an unknown operator is reported even if the content
    // is wrong as well.
    auto op = boolean_op_from_tag(v.begin().key());
    if (!op) return failure(op.error());
    const Json& content = v.begin().value();
    if (!content.is_null() && !(content.is_object() && content.empty())) {
      return failure(json::invalid_type(content, "unit variant"));
    }
    out = *op;
    return {};
  }
  return failure(json::invalid_type(v, "string or map"));
}

// Declared ahead because read_operands and read_definition call each other.
json::ReadResult<GateSpec> read_definition(const Json& v, bool nested, std::size_t depth);

ReadStatus read_operands(const Json& v, std::vector<GateSpec>& out, std::size_t depth) {
  if (!v.is_array()) return failure(json::invalid_type(v, "a sequence"));
  out.reserve(std::min<std::size_t>(v.size(), std::size_t{1} << 12));
  for (const Json& element : v) {
    // `true` lets an operand name its kind by number, and depth + 1 is what makes the nesting
    // limit in read_definition take effect.
    auto operand = read_definition(element, true, depth + 1);
    if (!operand) return failure(operand.error());
    out.push_back(std::move(*operand));
  }
  return {};
}

// ---- the two passes ----

json::ReadResult<GateKind> read_kind(const Json& v, bool nested) {
  // The position of the name in gate_kind_names() is used as a position in kGateKinds, so the two
  // lists must keep the same order and length.
  if (v.is_string()) {
    auto index = gate_spec_kind_from_tag(v.get_ref<const std::string&>());
    if (!index) return failure(index.error());
    return gating::kGateKinds[*index];
  }
  // Numbers count only for operands; in the outermost gate they fall through to the type error, as
  // do negative or fractional ones anywhere. The range check must stay ahead of the lookup in
  // kGateKinds.
  if (nested && v.is_number_unsigned()) {
    const auto index = v.get<std::uint64_t>();
    constexpr std::size_t count = std::size(gating::kGateKinds);
    if (index >= count) return failure(json::invalid_value(v, fmt::format("variant index 0 <= i < {}", count)));
    return gating::kGateKinds[index];
  }
  return failure(json::invalid_type(v, "variant identifier"));
}

// Each case fills a local record through its table. The order of a table is the order of the array
// form, so moving an entry changes what positional requests mean.
json::ReadResult<GateSpec> read_kind_fields(GateKind kind, const Fields& given, std::size_t depth) {
  switch (kind) {
    case GateKind::Rectangle: {
      GateSpec::Rectangle g;
      // As an array, ["rectangle", 0, 1, 10, 20, 5, 8] gives parameters 0 and 1, x from 10 to 20
      // and y from 5 to 8.
      const Field fields[] = {index_field("x_param_index", g.x_param_index),
                              index_field("y_param_index", g.y_param_index),
                              number_field("x_min", g.x_min),
                              number_field("x_max", g.x_max),
                              number_field("y_min", g.y_min),
                              number_field("y_max", g.y_max)};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      // The readers refer to `g`, so it is moved away only after read_fields has finished with
      // them.
      return GateSpec(std::move(g));
    }
    case GateKind::Polygon: {
      GateSpec::Polygon g;
      const Field fields[] = {index_field("x_param_index", g.x_param_index),
                              index_field("y_param_index", g.y_param_index),
                              {"vertices", [&g](const Json& v) { return read_vertices(v, g.vertices); }}};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
    case GateKind::Ellipse: {
      GateSpec::Ellipse g;
      const Field fields[] = {
          index_field("x_param_index", g.x_param_index), index_field("y_param_index", g.y_param_index),
          number_field("center_x", g.center_x),          number_field("center_y", g.center_y),
          number_field("radius_x", g.radius_x),          number_field("radius_y", g.radius_y),
          number_field("rotation", g.rotation)};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
    case GateKind::Range: {
      GateSpec::Range g;
      const Field fields[] = {index_field("param_index", g.param_index), number_field("min", g.min),
                              number_field("max", g.max)};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
    case GateKind::Quadrant: {
      GateSpec::Quadrant g;
      const Field fields[] = {index_field("x_param_index", g.x_param_index),
                              index_field("y_param_index", g.y_param_index), number_field("center_x", g.center_x),
                              number_field("center_y", g.center_y),
                              integer_field("quadrant_index", g.quadrant_index, "u8")};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
    case GateKind::Boolean: {
      GateSpec::Boolean g;
      // The whole subtree of operands is read inside the second reader, with `depth` captured by
      // value. The number of operands is not compared with what the operation takes.
      const Field fields[] = {{"operation", [&g](const Json& v) { return read_boolean_op(v, g.operation); }},
                              {"operands", [&g, depth](const Json& v) { return read_operands(v, g.operands, depth); }}};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
    case GateKind::Label: {
      GateSpec::Label g;
      const Field fields[] = {{"set_id", [&g](const Json& v) { return json::read_value(v, g.set_id); }},
                              integer_field("code", g.code, "u32")};
      if (auto r = read_fields(given, kind, fields); !r) return failure(r.error());
      return GateSpec(std::move(g));
    }
  }
  // Reached only by a kind without a case above; it keeps the function from running off its end
  // without a result.
  return failure(json::invalid_type(Json(), "a gate definition"));
}

json::ReadResult<GateSpec> read_definition(const Json& v, bool nested, std::size_t depth) {
  // Tested before the value is looked at, which bounds the recursion. The outermost gate is level
  // 1, so a gate at level kMaxGateNesting is still read and its operands are refused.
  if (depth > gating::kMaxGateNesting) {
    return failure(
        json::invalid_value_text(fmt::format("gates nested more than {} levels deep", gating::kMaxGateNesting),
                                 fmt::format("at most {} levels of nested gates", gating::kMaxGateNesting)));
  }
  Fields given;
  std::optional<GateKind> kind;
  if (v.is_object()) {
    // "type" may stand anywhere among the members, so the whole object is walked before any field
    // is read; fields met earlier wait in `given`.
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() == "type") {
        auto k = read_kind(it.value(), nested);
        if (!k) return failure(k.error());
        kind = *k;
      } else {
        given.members.emplace_back(it.key(), &it.value());
      }
    }
    if (!kind) return failure(json::missing_field("type"));
  } else if (v.is_array()) {
    // An empty array has no element to name the kind and gets the same message as an object
    // without "type". The check also guards v[0] below.
    if (v.empty()) return failure(json::missing_field("type"));
    auto k = read_kind(v[0], nested);
    if (!k) return failure(k.error());
    kind = *k;
    given.positional = true;
    for (std::size_t i = 1; i < v.size(); ++i) given.elements.push_back(&v[i]);
  } else {
    return failure(json::invalid_type(v, "a gate definition"));
  }
  return read_kind_fields(*kind, given, depth);
}

}  // namespace

json::ReadResult<std::size_t> gate_spec_kind_from_tag(std::string_view tag) {
  const auto names = gating::gate_kind_names();
  // The comparison is exact, case included, and the index found is the kind's number.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == tag) return i;
  }
  return failure(json::unknown_variant(tag, {names.begin(), names.end()}));
}

// Two spellings per operator are accepted and nothing is folded: "AND" is an unknown variant.
json::ReadResult<BooleanOp> boolean_op_from_tag(std::string_view tag) {
  if (tag == "and" || tag == "And") return BooleanOp::And;
  if (tag == "or" || tag == "Or") return BooleanOp::Or;
  if (tag == "not" || tag == "Not") return BooleanOp::Not;
  return failure(json::unknown_variant(tag, {kOperatorNames.begin(), kOperatorNames.end()}));
}

// The outermost gate must name its kind by text, and nesting is counted from 1.
json::ReadResult<GateSpec> read_gate_spec(const Json& value) { return read_definition(value, false, 1); }

}  // namespace morvantix::app
