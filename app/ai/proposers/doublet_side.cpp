/*
 * Moves points of the singlet corridor to where their doublets would lie and counts how many a
 * gate holds. containment turns the gate's shape into a point test, and doublet_side_issue sends
 * the probes through it. Shapes without such a test, other orientations and corridors without
 * length end early with no issue.
 */
#include "app/ai/proposers/doublet_side.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/common/overloaded.hpp"
#include "core/gating/ellipse.hpp"
#include "core/gating/polygon.hpp"
#include "core/gating/rectangle.hpp"

namespace morvantix::ai::singlet_corridor {

namespace {

// A point-in-gate test for the two-axis shapes; none for the others.
std::optional<std::function<bool(double, double)>> containment(const gating::GateSpec& gate) {
  using Test = std::optional<std::function<bool(double, double)>>;
  return std::visit(
      common::Overloaded{
          [](const gating::RectangleSpec& r) -> Test {
            return [region = gating::RectangleRegion{r.x_min, r.x_max, r.y_min, r.y_max}](double x, double y) {
              return region.contains(x, y);
            };
          },
          [](const gating::PolygonSpec& p) -> Test {
            // Copying a std::function copies what it captured; the shared pointer spares the
            // vertices that.
            return [region = std::make_shared<gating::PolygonRegion>(p.vertices)](double x, double y) {
              return region->contains_xy(x, y);
            };
          },
          [](const gating::EllipseSpec& e) -> Test {
            return [region = gating::EllipseRegion(e.center_x, e.center_y, e.radius_x, e.radius_y, e.rotation)](
                       double x, double y) { return region.contains(x, y); };
          },
          [](const gating::RangeSpec&) -> Test { return std::nullopt; },
          [](const gating::QuadrantSpec&) -> Test { return std::nullopt; },
          [](const gating::BooleanSpec&) -> Test { return std::nullopt; },
          [](const gating::LabelSpec&) -> Test { return std::nullopt; },
      },
      gate.value);
}

}  // namespace

std::optional<std::string> doublet_side_issue(const gating::GateSpec& gate, const SingletCorridor& corridor,
                                              PulseOrientation orientation) {
  if (orientation == PulseOrientation::Other) return std::nullopt;
  const auto inside = containment(gate);
  if (!inside || !(corridor.x_high > corridor.x_low)) return std::nullopt;
  int probes = 0, held = 0;
  for (int i = 0; i < kDoubletProbes; ++i) {
    // From 10000 to 90000 the probes are 10000 apart, both ends included.
    const double x = corridor.x_low + (corridor.x_high - corridor.x_low) * i / (kDoubletProbes - 1);
    const double y = corridor.slope * x + corridor.intercept;
    // Doubling a value that is not positive would not move it towards the doublet side.
    if (!(x > 0 && y > 0) || !std::isfinite(y)) continue;
    ++probes;
    // Area on x: twice the area at the singlet's height; height on x: twice the area at its height.
    const bool in = orientation == PulseOrientation::AreaOnX ? (*inside)(2 * x, y) : (*inside)(x, 2 * y);
    if (in) ++held;
  }
  // With 9 probes, 4 held is no issue (8 <= 9) and 5 held is one (10 > 9). Skipped points count on
  // neither side.
  if (probes == 0 || 2 * held <= probes) return std::nullopt;
  return fmt::format("singlet_keeps_doublet_side:{}_of_{}_doublet_probes_inside", held, probes);
}

}  // namespace morvantix::ai::singlet_corridor
