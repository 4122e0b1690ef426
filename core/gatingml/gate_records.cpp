// Reading the gate elements of a Gating-ML document into gate definitions.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "core/common/unicode.hpp"
#include "core/gatingml/import.hpp"
#include "core/gatingml/read_document.hpp"

namespace morvantix::gatingml::read {

namespace {

using gating::GateSpec;
using Issue = GatingMlIssueKind;
using Reading = std::expected<GateSpec, Issue>;

constexpr double kOpenMin = -std::numeric_limits<double>::max();
constexpr double kOpenMax = std::numeric_limits<double>::max();

constexpr std::string_view kGateElements[] = {"RectangleGate", "PolygonGate", "EllipsoidGate", "BooleanGate",
                                              "QuadrantGate"};

// The text of the first "name" element below the gate, trimmed; empty when there is none.
std::string gate_name(const pugi::xml_node& gate) {
  // depth first in document order, without recursion
  pugi::xml_node node = gate.first_child();
  while (node) {
    if (node.type() == pugi::node_element && local_name(node) == "name") {
      return std::string(unicode::trim(node.text().get()));
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != gate && !node.next_sibling()) node = node.parent();
    if (node == gate) break;
    node = node.next_sibling();
  }
  return {};
}

// Binds dimensions for one gate, and converts its coordinates from scale values to channel values.
struct Binder {
  const ImportContext& context;
  GateRecord& record;

  std::expected<std::size_t, Issue> operator()(const pugi::xml_node& dimension) const {
    return bind_dimension(context, dimension, record.bindings, record.markers);
  }
  double gain(std::size_t parameter) const { return channel_gain(context.table.channels[parameter]); }
};

// A coordinate of the gate in channel values: the document's number times the channel's gain.
// NaN and infinite numbers (written so, or out of range before or after the gain) have no place
// in a gate: the gate is refused, naming where the number stands.
std::expected<double, Issue> finite_coordinate(double value, double gain, std::string_view element) {
  const double scaled = value * gain;
  if (!std::isfinite(value) || !std::isfinite(scaled)) return std::unexpected(Issue::non_finite(std::string(element)));
  return scaled;
}

Reading read_rectangle(const std::vector<pugi::xml_node>& dimensions, const Binder& bind) {
  // A missing bound leaves that side open; a given one is converted to channel values. Gating-ML
  // intervals include their minimum and exclude their maximum, while the bounds of a gate
  // definition include both: a maximum becomes the largest value below it.
  struct Bounds {
    double min = kOpenMin;
    double max = kOpenMax;
  };
  auto bounds_of = [&bind](const pugi::xml_node& dimension, std::size_t parameter,
                           std::size_t position) -> std::expected<Bounds, Issue> {
    // A finite bound beyond the range of channel values once the gain is applied leaves its
    // side open, as the open bounds written out come back in.
    Bounds out;
    const double gain = bind.gain(parameter);
    if (const auto value = number_attribute(dimension, "min")) {
      if (!std::isfinite(*value))
        return std::unexpected(Issue::non_finite(fmt::format("dimension[{}]/@min", position)));
      out.min = std::clamp(*value * gain, kOpenMin, kOpenMax);
    }
    if (const auto value = number_attribute(dimension, "max")) {
      if (!std::isfinite(*value))
        return std::unexpected(Issue::non_finite(fmt::format("dimension[{}]/@max", position)));
      out.max = std::nextafter(*value * gain, -std::numeric_limits<double>::infinity());
    }
    return out;
  };
  if (dimensions.size() == 1) {
    auto p = bind(dimensions[0]);
    if (!p) return std::unexpected(p.error());
    auto bounds = bounds_of(dimensions[0], *p, 1);
    if (!bounds) return std::unexpected(bounds.error());
    return GateSpec::Range{*p, bounds->min, bounds->max};
  }
  if (dimensions.size() == 2) {
    auto x = bind(dimensions[0]);
    if (!x) return std::unexpected(x.error());
    auto y = bind(dimensions[1]);
    if (!y) return std::unexpected(y.error());
    auto xb = bounds_of(dimensions[0], *x, 1);
    if (!xb) return std::unexpected(xb.error());
    auto yb = bounds_of(dimensions[1], *y, 2);
    if (!yb) return std::unexpected(yb.error());
    return GateSpec::Rectangle{*x, *y, xb->min, xb->max, yb->min, yb->max};
  }
  return std::unexpected(Issue::dimension_count(dimensions.size()));
}

Reading read_polygon(const pugi::xml_node& gate, const std::vector<pugi::xml_node>& dimensions, const Binder& bind) {
  if (dimensions.size() != 2) return std::unexpected(Issue::dimension_count(dimensions.size()));
  auto x = bind(dimensions[0]);
  if (!x) return std::unexpected(x.error());
  auto y = bind(dimensions[1]);
  if (!y) return std::unexpected(y.error());
  GateSpec::Polygon polygon{*x, *y, {}};
  const double gx = bind.gain(*x), gy = bind.gain(*y);
  for (const auto& vertex : children(gate, "vertex")) {
    const auto numbers = coordinate_numbers(vertex);
    if (!numbers || numbers->size() != 2) return std::unexpected(Issue::of(Issue::Kind::MalformedGeometry));
    const std::string element = fmt::format("vertex[{}]", polygon.vertices.size() + 1);
    auto vx = finite_coordinate((*numbers)[0], gx, element);
    if (!vx) return std::unexpected(vx.error());
    auto vy = finite_coordinate((*numbers)[1], gy, element);
    if (!vy) return std::unexpected(vy.error());
    polygon.vertices.emplace_back(*vx, *vy);
  }
  if (polygon.vertices.size() < 3) return std::unexpected(Issue::of(Issue::Kind::MalformedGeometry));
  return polygon;
}

// Mean, covariance and squared distance as centre, semi-axes and the rotation of the first one;
// the gains gx and gy take mean and covariance from scale values to channel values.
std::expected<GateSpec::Ellipse, Issue> ellipse_of(const pugi::xml_node& gate, std::size_t x, std::size_t y, double gx,
                                                   double gy) {
  const auto malformed = std::unexpected(Issue::of(Issue::Kind::MalformedGeometry));
  const auto non_finite = [](std::string_view element) {
    return std::unexpected(Issue::non_finite(std::string(element)));
  };
  const auto mean = first_child(gate, "mean");
  if (!mean) return malformed;
  const auto centre = coordinate_numbers(mean);
  if (!centre || centre->size() != 2) return malformed;
  auto cx = finite_coordinate((*centre)[0], gx, "mean");
  if (!cx) return std::unexpected(cx.error());
  auto cy = finite_coordinate((*centre)[1], gy, "mean");
  if (!cy) return std::unexpected(cy.error());

  const auto covariance = first_child(gate, "covarianceMatrix");
  if (!covariance) return malformed;
  const auto rows = children(covariance, "row");
  if (rows.size() != 2) return malformed;
  std::vector<double> entries[2];
  for (std::size_t r = 0; r < 2; ++r) {
    for (const auto& entry : children(rows[r], "entry")) {
      if (const auto value = number_attribute(entry, "value")) entries[r].push_back(*value);  // others passed over
    }
    if (entries[r].size() != 2) return malformed;
  }
  const double a = entries[0][0] * (gx * gx), c = entries[0][1] * (gx * gy), b = entries[1][1] * (gy * gy);
  for (const double v : {entries[0][0], entries[0][1], entries[1][0], entries[1][1], a, b, c}) {
    if (!std::isfinite(v)) return non_finite("covarianceMatrix");
  }

  std::optional<double> distance;
  if (const auto element = first_child(gate, "distanceSquare")) distance = number_attribute(element, "value");
  if (!distance) distance = number_attribute(gate, "distanceSquare");
  double d2 = distance.value_or(1);
  if (!std::isfinite(d2)) return non_finite("distanceSquare");
  if (!(d2 >= 0)) d2 = 0;

  const double s = a + b;
  double disc = s * s * 0.25 + (c * c - a * b);
  // Finite entries can still overflow on the way (their squares, the distance times the axes).
  if (std::isinf(disc) || std::isinf(s)) return non_finite("covarianceMatrix");
  if (!(disc >= 0)) disc = 0;
  const double r = std::sqrt(disc);
  const double mid = s * 0.5;
  const double l1 = mid + r;
  const double l2 = mid - r;
  if (l1 < 0 || l2 < 0) return malformed;
  double rotation = 0;
  if (std::abs(c) < std::numeric_limits<double>::epsilon()) {
    rotation = a >= b ? 0 : std::numbers::pi / 2;
  } else {
    rotation = std::atan2(l1 - a, c);
  }
  GateSpec::Ellipse ellipse{x, y, *cx, *cy, std::sqrt(d2 * l1), std::sqrt(d2 * l2), rotation};
  if (!std::isfinite(ellipse.radius_x) || !std::isfinite(ellipse.radius_y)) return non_finite("distanceSquare");
  return ellipse;
}

Reading read_ellipsoid(const pugi::xml_node& gate, const std::vector<pugi::xml_node>& dimensions, const Binder& bind) {
  if (dimensions.size() != 2) return std::unexpected(Issue::dimension_count(dimensions.size()));
  auto x = bind(dimensions[0]);
  if (!x) return std::unexpected(x.error());
  auto y = bind(dimensions[1]);
  if (!y) return std::unexpected(y.error());
  auto ellipse = ellipse_of(gate, *x, *y, bind.gain(*x), bind.gain(*y));
  if (!ellipse) return std::unexpected(ellipse.error());
  return *ellipse;
}

Reading read_geometry(const pugi::xml_node& gate, std::string_view kind, const Binder& bind) {
  if (kind == "BooleanGate") return std::unexpected(Issue::of(Issue::Kind::Boolean));
  if (kind == "QuadrantGate") return std::unexpected(Issue::of(Issue::Kind::Quadrant));
  const auto dimensions = children(gate, "dimension");
  if (kind == "RectangleGate") return read_rectangle(dimensions, bind);
  if (kind == "PolygonGate") return read_polygon(gate, dimensions, bind);
  return read_ellipsoid(gate, dimensions, bind);
}

}  // namespace

std::vector<GateRecord> read_gate_records(const pugi::xml_node& root, const ImportContext& context) {
  std::vector<GateRecord> records;
  std::size_t position = 0;
  for (const auto& element : root.children()) {
    if (element.type() != pugi::node_element) continue;
    const std::string_view kind = local_name(element);
    if (std::find(std::begin(kGateElements), std::end(kGateElements), kind) == std::end(kGateElements)) continue;
    ++position;

    GateRecord record;
    const auto id = attribute(element, "id");
    record.id = id ? std::string(id.value()) : fmt::format("gate{}", position);
    record.name = gate_name(element);
    if (record.name.empty()) record.name = record.id;
    if (const auto parent = attribute(element, "parent_id")) record.parent_id = parent.value();

    auto gate = read_geometry(element, kind, Binder{context, record});
    if (gate) {
      record.gate = std::move(*gate);
      for (const auto& binding : record.bindings) {
        if (binding.compensated) {
          record.own_matrix = binding.position;
          break;
        }
      }
    } else {
      record.issue = std::move(gate.error());
      record.bindings.clear();
      record.markers.clear();
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace morvantix::gatingml::read
