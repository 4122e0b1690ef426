#include "core/preprocess/scaling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace morvantix::preprocess::scaling {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StandardizeColumnsTest, ZScoresWithPopulationSpread) {
  // Columns: 1, 2, 3 | 10, NaN, 10 | 5, inf, 7
  std::vector<double> v = {1, 10, 5, 2, kNaN, kInf, 3, 10, 7};
  standardize_columns(v, 3, 3);
  const double z = 1.0 / std::sqrt(2.0 / 3.0);
  EXPECT_DOUBLE_EQ(v[0], -z);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_DOUBLE_EQ(v[6], z);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_TRUE(std::isnan(v[4]));
  EXPECT_EQ(v[7], 0.0);
  // Only the finite 5 and 7 count: mean 6, spread 1.
  EXPECT_EQ(v[2], -1.0);
  EXPECT_EQ(v[5], kInf);
  EXPECT_EQ(v[8], 1.0);
}

TEST(StandardizeColumnsTest, DegenerateColumns) {
  // Constant column, single finite value, no finite value at all.
  std::vector<double> v = {4, kNaN, kNaN, 4, 9, -kInf, 4, kNaN, kNaN};
  standardize_columns(v, 3, 3);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_EQ(v[6], 0.0);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_EQ(v[4], 0.0);
  EXPECT_TRUE(std::isnan(v[7]));
  EXPECT_TRUE(std::isnan(v[2]));
  EXPECT_EQ(v[5], -kInf);
  EXPECT_TRUE(std::isnan(v[8]));
}

TEST(StandardizeColumnsTest, EmptyShapesChangeNothing) {
  std::vector<double> v = {1, 2, 3};
  standardize_columns(v, 0, 3);
  standardize_columns(v, 3, 0);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
}

TEST(StandardizeColumnsTest, StatisticsMatchTheRewrite) {
  std::vector<double> v = {1, 2, 4, 8};
  const ColumnStandard s = column_standard(v, 4, 1, 0);
  EXPECT_EQ(s.finite_count, 4u);
  EXPECT_EQ(s.mean, 3.75);
  std::vector<double> w = v;
  standardize_columns(w, 4, 1);
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(w[i], s.apply(v[i]));
}

}  // namespace
}  // namespace morvantix::preprocess::scaling
