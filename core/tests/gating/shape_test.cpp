#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "core/common/vector_width.hpp"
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
      {&unit, 1, 1, true},     {&unit, 0, 0.5, true},    {&unit, 1.0000001, 0.5, false}, {&unit, kNaN, 0.5, false},
      {&square, 0, 0.5, true}, {&square, 1, 0.5, false}, {&square, 0.5, 0.5, true},      {&square, 0.5, kNaN, false},
      {&two, 0.5, 0.5, false}, {&flat, 2, 0, true},      {&flat, 0, 1.01, false},        {&flat, -2, 0, true},
      {&turned, 0, 1.9, true}, {&turned, 1.5, 0, false}, {&zero, 0, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has(*c.shape, c.x, c.y), c.inside) << c.shape->name() << " " << c.x << "," << c.y;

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
  EXPECT_EQ(id[14], '4');                                          // version 4
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);  // variant bits 10
  EXPECT_NE(ja["id"], jb["id"]);
  ja.erase("id");
  jb.erase("id");
  EXPECT_EQ(ja, jb);  // two shapes from the same arguments differ only in their id
  EXPECT_EQ(ja.dump(), R"({"name":"gate","type":"rectangle","x_max":1.0,"x_min":null,"x_param":{"Index":3},)"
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

namespace morvantix::gating {
namespace {

// The crossing rule written out edge by edge, as a reference for the shape's faster test.
bool crossing_rule(const std::vector<std::pair<double, double>>& v, double x, double y) {
  const std::size_t m = v.size();
  if (m < 3) return false;
  bool inside = false;
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t j = k == 0 ? m - 1 : k - 1;
    const auto [xk, yk] = v[k];
    const auto [xj, yj] = v[j];
    if ((y < yk) != (y < yj) && x < (y - yk) * (xj - xk) / (yj - yk) + xk) inside = !inside;
  }
  return inside;
}

TEST(GateShapeTest, PolygonTestFollowsTheCrossingRule) {
  std::uint64_t state = 1;
  auto next = [&state](int range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 33) % static_cast<std::uint64_t>(range));
  };
  std::vector<std::vector<std::pair<double, double>>> polygons = {
      {{0, 0}, {4, 0}, {4, 4}, {0, 4}},          // horizontal edges
      {{0, 0}, {4, 4}, {4, 0}, {0, 4}},          // a bow tie
      {{1, 1}, {3, 1}, {3, 1}, {2, 3}, {1, 1}},  // repeated vertices
      {{0, 0}, {4, kNaN}, {4, 4}, {0, 4}},       // a NaN height
      {{0, -kInf}, {4, 2}, {0, 4}},              // an infinite height
  };
  for (int p = 0; p < 200; ++p) {  // random polygons on a small grid: many shared heights
    std::vector<std::pair<double, double>> v;
    const int m = 3 + static_cast<int>(next(p % 4 == 0 ? 60 : 12));  // some with more than 24 edges
    for (int k = 0; k < m; ++k) v.emplace_back(next(9), next(9));
    polygons.push_back(std::move(v));
  }
  for (const auto& v : polygons) {
    const PolygonGate shape("p", idx(0), idx(1), v);
    std::vector<double> xs, ys;
    for (double x = -1; x <= 9; x += 0.5) {
      for (double y = -1; y <= 9; y += 0.5) {
        ASSERT_EQ(shape.contains_xy(x, y), crossing_rule(v, x, y)) << x << "," << y;
        xs.push_back(x);
        ys.push_back(y);
      }
    }
    xs.push_back(1);
    ys.push_back(kNaN);
    std::vector<std::uint8_t> batch(xs.size());
    shape.contains_batch(xs, ys, batch.data());
    for (std::size_t i = 0; i < xs.size(); ++i)
      ASSERT_EQ(batch[i] == 1, crossing_rule(v, xs[i], ys[i])) << v.size() << ": " << i;
  }
}

TEST(GateShapeTest, PolygonBatchAgreesNextToEveryEdgeOnEveryVectorWidth) {
  // Points on and a few units in the last place beside each edge, where multiplying by the edge's
  // slope and dividing by its height can round to different sides; edges whose slope cannot be
  // trusted (far below or above 2^+-200); odd counts. The batch answers as the crossing rule does.
  std::uint64_t state = 3;
  auto unit = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  std::vector<std::vector<std::pair<double, double>>> polygons = {
      {{0, 0}, {1e-250, 1e250}, {2e-250, -1e250}},             // slopes that cannot be trusted
      {{-1e300, 0}, {1e300, 1}, {0, 2}},                       // huge coordinates
      {{1e-300, 1e-300}, {3e-300, 2e-300}, {2e-300, 5e-300}},  // tiny ones
  };
  for (int p = 0; p < 60; ++p) {
    std::vector<std::pair<double, double>> v;
    const int m = 3 + static_cast<int>(unit() * 20);
    const double scale = p % 3 == 0 ? 1e6 : p % 3 == 1 ? 1.0 : 1e-3;
    for (int k = 0; k < m; ++k) v.emplace_back(scale * (unit() * 10 - 3), scale * (unit() * 10 - 3));
    polygons.push_back(std::move(v));
  }
  std::size_t disagreements = 0;
  for (const auto& v : polygons) {
    const PolygonGate shape("p", idx(0), idx(1), v);
    std::vector<double> xs, ys;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto [xk, yk] = v[k];
      const auto [xj, yj] = v[k == 0 ? v.size() - 1 : k - 1];
      for (int s = 0; s < 12; ++s) {
        const double y = yk + (yj - yk) * unit();
        const double xc = (y - yk) * (xj - xk) / (yj - yk) + xk;
        const double slope = (xj - xk) / (yj - yk);
        double x = xc;
        for (int step = 0; step < 3; ++step) x = std::nextafter(x, -kInf);
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, kInf)) {
          xs.push_back(x);
          ys.push_back(y);
          disagreements += (x < xc) != (x < (y - yk) * slope + xk);
        }
      }
    }
    xs.push_back(kInf);
    ys.push_back(v[0].second);
    for (const int width : {1, 0}) {
      simd::width_limit = width;
      std::vector<std::uint8_t> batch(xs.size());
      shape.contains_batch(xs, ys, batch.data());
      for (std::size_t i = 0; i < xs.size(); ++i) {
        ASSERT_EQ(batch[i] == 1, crossing_rule(v, xs[i], ys[i])) << "width " << width << ", point " << i;
      }
    }
  }
  simd::width_limit = 0;
  EXPECT_GT(disagreements, 0u);  // the points do reach where the slope alone would answer wrongly
}

TEST(GateShapeTest, PolygonReadInPlaceFollowsTheCrossingRule) {
  // The two columns read in place from rows of three values, by the band test (many edges, few at
  // any height, in one group of four or two), and by the edge-by-edge test where that does not hold
  // (bands of more than eight edges, a NaN height); a deep star (eight edges at some heights), two
  // heights 1e-250 apart (one cell holds both), ten heights crowded into one cell and an infinite
  // height (the band found by a search). Points on vertices, on horizontal edges and on vertical
  // ones, between the crowded heights, NaN and infinite coordinates.
  auto ring = [](int m, double rx, double ry) {
    std::vector<std::pair<double, double>> v;
    for (int k = 0; k < m; ++k) {
      const double angle = 2 * std::numbers::pi * k / m, r = k % 2 == 0 ? 1.0 : 0.75;
      v.emplace_back(4 + rx * r * std::cos(angle), 4 + ry * r * std::sin(angle));
    }
    return v;
  };
  auto comb = [](int teeth) {  // teeth pointing up: 2 * teeth edges cross the height of the teeth
    std::vector<std::pair<double, double>> v = {{0, 0}, {8, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
      const double left = 8.0 * t / teeth, right = left + 4.0 / teeth;
      v.insert(v.end(), {{right + 4.0 / teeth, 2}, {right, 8}, {left, 8}, {left, 2}});
    }
    v.back().first = 0;
    return v;
  };
  auto star = [](int m) {  // deep points: up to eight edges at one height
    std::vector<std::pair<double, double>> v;
    for (int k = 0; k < m; ++k) {
      const double angle = 2 * std::numbers::pi * k / m + 0.1, r = k % 2 == 0 ? 4.5 : 1.2;
      v.emplace_back(4 + r * std::cos(angle), 4 + r * std::sin(angle));
    }
    return v;
  };
  std::vector<std::pair<double, double>> crowded = {{0, 8}};  // ten heights within 1e-8, one at 8
  for (int k = 0; k < 10; ++k) crowded.emplace_back(k, k * 1e-9);
  crowded.emplace_back(9, 8);
  const std::vector<std::vector<std::pair<double, double>>> polygons = {
      ring(20, 4, 3.6),
      star(20),
      crowded,
      {{0, 0}, {8, 0}, {8, 1}, {7, 2}, {8, 3}, {7, 4}, {8, 5}, {7, 6}, {8, 7}, {4, kInf}, {0, 7}},
      ring(10, 4, 4),
      {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 0}, {8, 0}, {8, 4}, {6, 4}, {6, 8}, {2, 8}, {2, 4}, {0, 4}},  // horizontal
      comb(3),                                                                                           // six edges
      comb(5),                                                                                           // ten edges
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},                  // a line
      {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}},                  // a flat line
      {{0, 0}, {8, 0}, {8, 1}, {7, 2}, {8, 3}, {7, 4}, {8, 5}, {7, 6}, {8, 7}, {1e-250, 8}, {0, 1e-250}},
      {{0, 0}, {8, 0}, {8, 1}, {7, 2}, {8, 3}, {7, 4}, {8, kNaN}, {7, 6}, {8, 7}, {0, 8}},
  };
  std::vector<double> coordinates = {-kInf, kInf, kNaN, 4.0 + 0x1p-50, 3.5e-9, 5e-9};
  for (double c = -1; c <= 9; c += 0.25) coordinates.push_back(c);
  for (const auto& v : polygons) {
    const PolygonRegion region(v);
    std::vector<double> rows;  // y, unused, x
    for (const double x : coordinates) {
      for (const double y : coordinates) rows.insert(rows.end(), {y, -1.0, x});
    }
    for (const auto& [x, y] : v) rows.insert(rows.end(), {y, -1.0, x});  // every vertex
    const std::size_t count = rows.size() / 3;
    for (const int width : {1, 0}) {
      simd::width_limit = width;
      std::vector<std::uint8_t> inside(count, 7);
      region.contains_strided(rows.data() + 2, rows.data(), 3, count, inside.data());
      for (std::size_t i = 0; i < count; ++i) {
        const double x = rows[3 * i + 2], y = rows[3 * i];
        ASSERT_EQ(inside[i], crossing_rule(v, x, y) ? 1 : 0)
            << v.size() << " vertices, width " << width << ": " << x << "," << y;
      }
    }
  }
  simd::width_limit = 0;
}

TEST(GateShapeTest, PolygonGridAnswersAsTheCrossingRule) {
  // Regions told of many points answer most points from a grid of cells that lie wholly inside or
  // outside. Points anywhere about the polygon, on and a few units in the last place beside each
  // edge, on and beside every vertex, NaN and infinite; read in place and from plain arrays, on both
  // vector widths. Polygons: a ring and a deep star, a bow tie, a comb, repeated vertices, nearly
  // horizontal and vertical edges, one far from the origin for its size, random ones on a small grid
  // of shared heights; and those the grid must refuse (a NaN or an infinite corner, huge
  // coordinates, no height), answered by the edges alone.
  std::uint64_t state = 11;
  auto unit = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  auto ring = [](int m, double r_out, double r_in, double cx, double cy, double turn) {
    std::vector<std::pair<double, double>> v;
    for (int k = 0; k < m; ++k) {
      const double angle = 2 * std::numbers::pi * k / m + turn, r = k % 2 == 0 ? r_out : r_in;
      v.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
    }
    return v;
  };
  struct Case {
    std::vector<std::pair<double, double>> vertices;
    bool grid;
  };
  std::vector<Case> cases = {
      {ring(20, 420, 330, 480, 520, 0), true},
      {ring(20, 450, 120, 500, 500, 0.1), true},
      {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, true},                                  // a bow tie
      {{{0, 0}, {8, 0}, {8, 8}, {6, 2}, {5, 8}, {3, 2}, {2, 8}, {0, 8}}, true},  // a comb
      {{{1, 1}, {3, 1}, {3, 1}, {2, 3}, {1, 1}}, true},                          // repeated vertices
      {{{0, 0}, {10, 1e-9}, {10, 1}, {1e-9, 1}}, true},                          // nearly flat, nearly upright
      {{{1e7, 1e7}, {1e7 + 1e-3, 1e7}, {1e7 + 5e-4, 1e7 + 1e-3}}, true},         // small and far out
      {{{0, 0}, {1e-6, 0}, {1e-6, 1e6}}, true},                                  // a sliver
      {{{0, 0}, {4, kNaN}, {4, 4}, {0, 4}}, false},
      {{{0, -kInf}, {4, 2}, {0, 4}}, false},
      {{{-1e300, 0}, {1e300, 1}, {0, 2}}, false},
      {{{0, 3}, {1, 3}, {2, 3}, {9, 3}}, false},  // no height
  };
  for (int p = 0; p < 40; ++p) {
    std::vector<std::pair<double, double>> v;
    const int m = 3 + static_cast<int>(unit() * (p % 4 == 0 ? 40 : 10));
    for (int k = 0; k < m; ++k) v.emplace_back(std::floor(unit() * 9), std::floor(unit() * 9));
    double y_lo = kInf, y_hi = -kInf, x_lo = kInf, x_hi = -kInf;
    for (const auto& [x, y] : v)
      y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y), x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
    cases.push_back({std::move(v), y_hi > y_lo && x_hi > x_lo});
  }
  for (const auto& [v, grid] : cases) {
    const PolygonRegion region(v, std::size_t{1} << 24);
    ASSERT_EQ(region.has_grid(), grid) << v.size() << " vertices";
    double x_lo = kInf, x_hi = -kInf, y_lo = kInf, y_hi = -kInf;
    for (const auto& [x, y] : v) {
      if (std::isfinite(x)) x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
      if (std::isfinite(y)) y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
    }
    const double w = x_hi - x_lo, h = y_hi - y_lo;
    std::vector<double> xs, ys;
    for (int k = 0; k < 20000; ++k) {
      xs.push_back(x_lo - 0.1 * w + 1.2 * w * unit());
      ys.push_back(y_lo - 0.1 * h + 1.2 * h * unit());
    }
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto [xk, yk] = v[k];
      const auto [xj, yj] = v[k == 0 ? v.size() - 1 : k - 1];
      for (int s = 0; s < 20; ++s) {
        const double y = yk + (yj - yk) * unit();
        double xc = xk + (xj - xk) * unit();  // anywhere along a horizontal edge
        if (yj != yk) xc = (y - yk) * (xj - xk) / (yj - yk) + xk;
        double x = xc;
        for (int step = 0; step < 3; ++step) x = std::nextafter(x, -kInf);
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, kInf)) xs.push_back(x), ys.push_back(y);
      }
      for (const double dx : {-1.0, 0.0, 1.0}) {
        for (const double dy : {-1.0, 0.0, 1.0}) {
          xs.push_back(dx == 0 ? xk : std::nextafter(xk, dx * kInf));
          ys.push_back(dy == 0 ? yk : std::nextafter(yk, dy * kInf));
        }
      }
    }
    for (const double special : {kNaN, kInf, -kInf}) {
      xs.insert(xs.end(), {special, x_lo + 0.5 * w, special});
      ys.insert(ys.end(), {y_lo + 0.5 * h, special, special});
    }
    std::vector<double> rows;  // y, unused, x
    for (std::size_t i = 0; i < xs.size(); ++i) rows.insert(rows.end(), {ys[i], -1.0, xs[i]});
    std::size_t members = 0;
    for (const int width : {1, 0}) {
      simd::width_limit = width;
      std::vector<std::uint8_t> strided(xs.size(), 7), batch(xs.size(), 7);
      region.contains_strided(rows.data() + 2, rows.data(), 3, xs.size(), strided.data());
      region.contains_batch(xs, ys, batch.data());
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const int expected = crossing_rule(v, xs[i], ys[i]) ? 1 : 0;
        ASSERT_EQ(strided[i], expected) << v.size() << " vertices, width " << width << ": " << xs[i] << "," << ys[i];
        ASSERT_EQ(batch[i], expected) << v.size() << " vertices, width " << width << ": " << xs[i] << "," << ys[i];
        members += static_cast<std::size_t>(expected);
      }
    }
    if (grid) {
      EXPECT_GT(members, 0u) << v.size() << " vertices";  // the points do reach inside
    }
  }
  simd::width_limit = 0;
}

}  // namespace
}  // namespace morvantix::gating
