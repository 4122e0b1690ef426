// The transforms: their names, forward and inverse undoing each other over the values and
// positions each one covers, the reference values of the logicle and hyperlog scales, and the
// negative decades a plot axis takes from its data.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/transforms/asinh.hpp"
#include "core/transforms/axis_mapping.hpp"
#include "core/transforms/biexponential.hpp"
#include "core/transforms/hyperlog.hpp"
#include "core/transforms/linear.hpp"
#include "core/transforms/log.hpp"
#include "core/transforms/logicle.hpp"
#include "core/transforms/transform.hpp"

namespace morvantix::transforms {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TransformNames, ExactNamesOnly) {
  struct Case {
    std::string name;
    std::optional<Transform> parsed;
  };
  const Case cases[] = {
      {"linear", Transform::Linear},
      {"log", Transform::Log},
      {"logicle", Transform::Logicle},
      {"asinh", Transform::Asinh},
      {"hyperlog", Transform::Hyperlog},
      {"Logicle", std::nullopt},
      {"LOG", std::nullopt},
      {" asinh", std::nullopt},
      {"hyperlog ", std::nullopt},
      {"", std::nullopt},
      {"biex", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_transform(c.name), c.parsed) << c.name;
    EXPECT_EQ(axis_transform(c.name), c.parsed.value_or(Transform::Linear)) << c.name;
    if (c.parsed) EXPECT_EQ(transform_name(*c.parsed), c.name);
  }
  EXPECT_EQ(axis_transform(std::nullopt), Transform::Linear);
}

// inverse(forward(v)) gives v back, to a relative tolerance, for values the transform separates.
TEST(TransformRoundTrips, ValuesComeBack) {
  const std::vector<double> values = {-2e5, -1000, -33, -1, -1e-3, 0, 1e-3, 0.5, 1, 2, 150, 999, 1e4, 262144, 1e6};
  auto near = [](double back, double v, double tolerance) {
    return std::abs(back - v) <= tolerance * std::max(1.0, std::abs(v));
  };
  for (double v : values) {
    for (const Linear l : {Linear{-1000, 262144}, Linear{0, 1}, Linear{-5e5, -4e5}}) {
      // Rounding is relative to the ends of the range.
      const double scale = std::max(std::abs(l.min), std::abs(l.max));
      EXPECT_TRUE(near(l.inverse(l.forward(v)) / scale, v / scale, 1e-12)) << "linear " << v;
    }
    for (const double cofactor : {5.0, 150.0, 1000.0}) {
      const Asinh a{cofactor};
      EXPECT_TRUE(near(a.inverse(a.forward(v)), v, 1e-12)) << "asinh " << cofactor << " " << v;
    }
    if (v > 1) {
      for (const double decades : {1.0, 4.5, 6.0}) {
        const Log l{decades};
        EXPECT_TRUE(near(l.inverse(l.forward(v)), v, 1e-12)) << "log " << decades << " " << v;
      }
    }
  }
  // Logicle and hyperlog: every value whose position lies inside the axis.
  for (const double top : {262144.0, 10000.0, 1000.0, 1.0}) {
    for (const double a : {0.0, 1.5, 3.0}) {
      const Logicle logicle({top, 0.5, 4.5, a});
      const Hyperlog hyperlog({top, 0.5, 4.5, a});
      for (double v : values) {
        if (v >= logicle.inverse(0) && v <= logicle.inverse(1)) {
          EXPECT_TRUE(near(logicle.inverse(logicle.forward(v)), v, 1e-9)) << "logicle " << top << " " << a << " " << v;
        }
        if (v >= hyperlog.inverse(0) && v <= hyperlog.inverse(1)) {
          EXPECT_TRUE(near(hyperlog.inverse(hyperlog.forward(v)), v, 1e-9))
              << "hyperlog " << top << " " << a << " " << v;
        }
      }
    }
  }
}

// forward(inverse(p)) gives p back on the axis, both scales rise steadily along it and are
// symmetric about zero, and values beyond the ends stay at the ends.
TEST(TransformRoundTrips, PositionsComeBack) {
  for (const double top : {262144.0, 5000.0, 50.0, 1.0}) {
    const Logicle logicle({top, 0.5, 4.5, 1.5});
    const Hyperlog hyperlog({top, 0.5, 4.5, 1.5});
    double last_logicle = -std::numeric_limits<double>::infinity();
    double last_hyperlog = last_logicle;
    for (int i = 0; i <= 100; ++i) {
      const double p = i / 100.0;
      EXPECT_NEAR(logicle.forward(logicle.inverse(p)), p, 1e-12) << "logicle " << top << " " << p;
      EXPECT_NEAR(hyperlog.forward(hyperlog.inverse(p)), p, 1e-12) << "hyperlog " << top << " " << p;
      EXPECT_GT(logicle.inverse(p), last_logicle);
      EXPECT_GT(hyperlog.inverse(p), last_hyperlog);
      last_logicle = logicle.inverse(p);
      last_hyperlog = hyperlog.inverse(p);
    }
    // Zero at (A + W) / (M + A) = 1/3, and the value at 1/3 - t is minus the value at 1/3 + t.
    EXPECT_NEAR(logicle.forward(0), 1.0 / 3, 1e-15);
    EXPECT_NEAR(hyperlog.forward(0), 1.0 / 3, 1e-15);
    for (const double v : {0.01 * top, 0.002 * top}) {
      EXPECT_NEAR(logicle.forward(-v), 2.0 / 3 - logicle.forward(v), 1e-14) << top;
      EXPECT_NEAR(hyperlog.forward(-v), 2.0 / 3 - hyperlog.forward(v), 1e-14) << top;
    }
    EXPECT_NEAR(logicle.inverse(1), top, 1e-12 * top);
    EXPECT_NEAR(hyperlog.inverse(1), top, 1e-12 * top);
    for (const double v : {logicle.inverse(0) * 10, -1e9, -1e300, -std::numeric_limits<double>::infinity()}) {
      EXPECT_EQ(logicle.forward(v), 0) << v;
      EXPECT_EQ(hyperlog.forward(v), 0) << v;
    }
    for (const double v : {top * 10, 1e300, std::numeric_limits<double>::infinity(), kNaN}) {
      EXPECT_EQ(logicle.forward(v), 1) << v;
      EXPECT_EQ(hyperlog.forward(v), 1) << v;
    }
  }
  for (const Linear l : {Linear{-1000, 262144}, Linear{3, 4}}) {
    for (const double p : {0.0, 0.25, 1.0, 1.5, -0.5}) EXPECT_NEAR(l.forward(l.inverse(p)), p, 1e-12);
  }
  const Log log{6};
  for (const double p : {0.1, 0.5, 1.0}) EXPECT_NEAR(log.forward(log.inverse(p)), p, 1e-12);
}

// The reference values of the standard definitions (test_support/transform_reference.json, from
// tools/reference/transform_reference.py), which the page's tests read too.
TEST(BiexponentialTest, ReferenceValues) {
  std::ifstream in(std::string(MORVANTIX_SOURCE_DIR) + "/test_support/transform_reference.json");
  ASSERT_TRUE(in) << "test_support/transform_reference.json";
  const auto table = nlohmann::json::parse(in);
  std::size_t checked = 0;
  for (const char* kind : {"logicle", "hyperlog"}) {
    for (const auto& row : table.at(kind)) {
      const BiexParameters p{row.at("T"), row.at("W"), row.at("M"), row.at("A")};
      const auto forward = [&](double v) { return kind[0] == 'l' ? Logicle(p).forward(v) : Hyperlog(p).forward(v); };
      const auto inverse = [&](double y) { return kind[0] == 'l' ? Logicle(p).inverse(y) : Hyperlog(p).inverse(y); };
      const std::string where = std::string(kind) + " T=" + row.at("T").dump() + " A=" + row.at("A").dump();
      EXPECT_NEAR(inverse(0), row.at("bottom").get<double>(), 1e-12 * p.T) << where;
      for (const auto& pair : row.at("forward")) {
        EXPECT_NEAR(forward(pair[0]), pair[1].get<double>(), 1e-12) << where << " value " << pair[0];
        ++checked;
      }
      for (const auto& pair : row.at("inverse")) {
        EXPECT_NEAR(inverse(pair[0]), pair[1].get<double>(), 1e-12 * p.T) << where << " position " << pair[0];
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100u);
}

// A plot axis takes the default W, M and A, and as many further negative decades as its data need.
TEST(BiexponentialTest, AxisReachesTheNegativeData) {
  for (const double top : {262144.0, 10000.0}) {
    for (const double min : {0.0, -10.0, -1000.0, -5000.0, -1e5, -top, -10 * top}) {
      const Logicle logicle = Logicle::for_axis(min, top);
      const Hyperlog hyperlog = Hyperlog::for_axis(min, top);
      for (const BiexParameters& p : {logicle.parameters(), hyperlog.parameters()}) {
        EXPECT_EQ(p.T, top);
        EXPECT_GE(p.W, 0.5);
        EXPECT_LE(p.W, 1.5);
        EXPECT_EQ(p.M, 4.5);
        EXPECT_EQ(p.A, 1.5);
      }
      // The data's lowest value is on the axis (the widest axis reaches -T), and the near-linear
      // region is no wider than it needs.
      const double reach = std::max(min, -top);
      EXPECT_LE(logicle.inverse(0), reach * (1 - 1e-12)) << top << " " << min;
      EXPECT_LE(hyperlog.inverse(0), reach * (1 - 1e-12)) << top << " " << min;
      if (logicle.parameters().W > 0.5 && logicle.parameters().W < 1.5) {
        EXPECT_NEAR(logicle.inverse(0), min, 1e-9 * top) << top << " " << min;
        EXPECT_NEAR(hyperlog.inverse(0), min, 1e-9 * top) << top << " " << min;
      }
    }
  }
  EXPECT_EQ(Logicle::for_axis(-100, 0).parameters().T, 262144);
  EXPECT_EQ(Hyperlog::for_axis(-100, -5).parameters().T, 262144);
}

// The unit scale of an axis puts each transform's own map between the axis ends.
TEST(AxisMappingTest, UsesEachTransform) {
  const double top = 262144;
  EXPECT_EQ(to_unit_scale(5000, Transform::Logicle, -100, top), Logicle::for_axis(-100, top).forward(5000));
  EXPECT_EQ(to_unit_scale(-20, Transform::Hyperlog, -1e4, top), Hyperlog::for_axis(-1e4, top).forward(-20));
  EXPECT_EQ(to_unit_scale(75, Transform::Linear, 50, 150), (Linear{50, 150}.forward(75)));
  EXPECT_EQ(to_unit_scale(1000, Transform::Log, 0, top), Log{6}.forward(1000));
  const Asinh asinh{150};
  EXPECT_EQ(to_unit_scale(300, Transform::Asinh, 0, top),
            (asinh.forward(300) - asinh.forward(-1500)) / (asinh.forward(top) - asinh.forward(-1500)));
  EXPECT_EQ(AxisMapping::for_plot(Transform::Logicle, 0, top).value_at(0.5), Logicle({top}).inverse(0.5));
  // The histogram's axis without a positive top has T = 262144; the plot's too.
  EXPECT_EQ(AxisMapping::for_histogram(Transform::Logicle, -50, -1).top, 262144);
  EXPECT_EQ(AxisMapping::for_plot(Transform::Hyperlog, -50, -1).top, 262144);
  EXPECT_TRUE(std::isnan(AxisMapping::for_plot(Transform::Asinh, 0, top).value_at(0.5)));
}

}  // namespace
}  // namespace morvantix::transforms

namespace morvantix::transforms {
namespace {

// inverse() undoes the axis's map on every transform, so that shapes found in axis positions can
// be given back in data units.
TEST(AxisMappingTest, InverseUndoesEachAxis) {
  for (const Transform kind :
       {Transform::Linear, Transform::Log, Transform::Logicle, Transform::Asinh, Transform::Hyperlog}) {
    for (const auto& [min, max] : {std::pair{-2000.0, 262144.0}, std::pair{-50.0, 4000.0}}) {
      const AxisMapping map = AxisMapping::for_plot(kind, min, max);
      for (const double v : {-1500.0, -20.0, 0.0, 3.0, 150.0, 999.0, 3900.0}) {
        const double p = map(v);
        if (kind == Transform::Log && v <= 1) continue;  // every value up to 1 is at 0
        if (p <= 0 || p >= 1) continue;
        EXPECT_NEAR(map.inverse(p), v, 1e-9 * std::max(1.0, std::abs(v)))
            << static_cast<int>(kind) << " " << max << " " << v;
      }
    }
  }
  EXPECT_EQ(AxisMapping::for_plot(Transform::Log, 0, 1e4).inverse(-0.5), 1);
}

}  // namespace
}  // namespace morvantix::transforms
