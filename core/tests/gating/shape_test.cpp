#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/gating/ellipse.hpp"
#include "core/gating/polygon.hpp"
#include "core/gating/rectangle.hpp"

namespace morvantix::gating {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ParameterRef idx(std::size_t i) { return ParameterRef::index(i); }

bool has(const GateShape& shape, double x, double y) { return shape.contains(std::vector<double>{x, y}); }

TEST(GateShapeTest, Containment) {
  const RectangleGate unit("r", idx(0), idx(1), 0, 1, 0, 1);
  const PolygonGate square("p", idx(0), idx(1), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const PolygonGate two("p2", idx(0), idx(1), {{0, 0}, {1, 1}});
  const EllipseGate flat("e", idx(0), idx(1), 0, 0, 2, 1, 0);
  const EllipseGate turned("e", idx(0), idx(1), 0, 0, 2, 1, std::numbers::pi / 2);
  const EllipseGate zero("e0", idx(0), idx(1), 0, 0, 0, 1, 0);
  struct Case {
    const GateShape* shape;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {&unit, 1, 1, true},          {&unit, 0, 0.5, true},        {&unit, 1.0000001, 0.5, false},
      {&unit, kNaN, 0.5, false},    {&square, 0, 0.5, true},      {&square, 1, 0.5, false},
      {&square, 0.5, 0.5, true},    {&square, 0.5, kNaN, false},  {&two, 0.5, 0.5, false},
      {&flat, 2, 0, true},          {&flat, 0, 1.01, false},      {&flat, -2, 0, true},
      {&turned, 0, 1.9, true},      {&turned, 1.5, 0, false},     {&zero, 0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(has(*c.shape, c.x, c.y), c.inside) << c.shape->name() << " " << c.x << "," << c.y;

  // A point needs two coordinates; further ones are ignored.
  const RectangleGate everything("all", idx(0), idx(1), -kInf, kInf, -kInf, kInf);
  EXPECT_FALSE(everything.contains(std::vector<double>{1}));
  EXPECT_FALSE(everything.contains(std::vector<double>{}));
  EXPECT_TRUE(unit.contains(std::vector<double>{0.5, 0.5, 99}));
}

TEST(GateShapeTest, Bounds) {
  const EllipseGate quarter("e", idx(0), idx(1), 0, 0, 2, 1, std::numbers::pi / 4);
  const auto b = quarter.bounds();
  EXPECT_NEAR(b.x_min, -2.1213203435596424, 1e-12);
  EXPECT_NEAR(b.x_max, 2.1213203435596424, 1e-12);
  EXPECT_NEAR(b.y_min, -2.1213203435596424, 1e-12);
  EXPECT_NEAR(b.y_max, 2.1213203435596424, 1e-12);

  EXPECT_EQ(RectangleGate("r", idx(0), idx(1), 3, 1, 4, 2).bounds(), (ShapeBounds{3, 1, 4, 2}));  // as stored
  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {}).bounds(), (ShapeBounds{0, 0, 0, 0}));
  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {{1, kNaN}, {kNaN, 5}, {-2, 3}}).bounds(), (ShapeBounds{-2, 1, 3, 5}));
  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {{kNaN, 1}, {kNaN, 2}}).bounds(), (ShapeBounds{kInf, -kInf, 1, 2}));
}

TEST(GateShapeTest, ToJsonAndIdentity) {
  RectangleGate a("gate", idx(3), ParameterRef::name("FL1-A"), kNaN, 1, 0, kInf);
  const RectangleGate b("gate", idx(3), ParameterRef::name("FL1-A"), kNaN, 1, 0, kInf);
  auto ja = a.to_json();
  auto jb = b.to_json();
  const std::string id = ja["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_EQ(id[14], '4');                            // version 4
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);  // variant bits 10
  EXPECT_NE(ja["id"], jb["id"]);
  ja.erase("id");
  jb.erase("id");
  EXPECT_EQ(ja, jb);  // two shapes from the same arguments differ only in their id
  EXPECT_EQ(ja.dump(),
            R"({"name":"gate","type":"rectangle","x_max":1.0,"x_min":null,"x_param":{"Index":3},)"
            R"("y_max":null,"y_min":0.0,"y_param":{"Name":"FL1-A"}})");

  EXPECT_EQ(a.gate_type(), ShapeKind::Rectangle);
  EXPECT_FALSE(a.parent());
  EXPECT_EQ(a.parameters(), (std::vector<ParameterRef>{idx(3), ParameterRef::name("FL1-A")}));
  a.set_name("renamed");
  EXPECT_EQ(a.name(), "renamed");

  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {}).to_json()["vertices"].dump(), "[]");
  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {{1, kNaN}}).to_json()["vertices"].dump(), "[[1.0,null]]");
  const auto e = EllipseGate("e", idx(0), idx(1), 1, 2, 3, 4, 0.5).to_json();
  EXPECT_EQ(e["type"], "ellipse");
  EXPECT_EQ(e["rotation"], 0.5);
  EXPECT_EQ(PolygonGate("p", idx(0), idx(1), {}).gate_type(), ShapeKind::Polygon);
  EXPECT_EQ(EllipseGate("e", idx(0), idx(1), 0, 0, 1, 1, 0).gate_type(), ShapeKind::Ellipse);
}

}  // namespace
}  // namespace morvantix::gating
