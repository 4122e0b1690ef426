#include "core/compensation/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/common/parallel.hpp"
#include "core/common/vector_width.hpp"
#include "core/compensation/apply.hpp"

namespace morvantix::compensation {
namespace {

fcs::Spillover spill(std::vector<std::string> channels, std::vector<double> values) {
  return {std::move(channels), std::move(values)};
}

fcs::EventMatrix events_of(std::size_t columns, const std::vector<double>& values) {
  auto m = fcs::EventMatrix::uninitialized(values.size() / columns, columns);
  std::copy(values.begin(), values.end(), m->data());
  return std::move(*m);
}

TEST(CompensationMatrixTest, InverseAndSingularity) {
  struct Case {
    std::vector<double> values;
    std::optional<std::vector<double>> inverse;  // none: singular
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0}, std::nullopt},
      {{2}, std::vector<double>{0.5}},
      {{1, 1, 1, 1}, std::nullopt},
      {{1, 0.2, 0, 1}, std::vector<double>{1, -0.2, 0, 1}},
      {{2, 0, 0, 0, 4, 0, 0, 0, 8}, std::vector<double>{0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, std::nullopt},  // rank 2: the determinant is exactly 0
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0}, std::nullopt},
      {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},  // a symmetric permutation is its own inverse
       std::vector<double>{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    const std::size_t n = static_cast<std::size_t>(std::lround(std::sqrt(c.values.size())));
    std::vector<std::string> names(n, "c");
    auto built = CompensationMatrix::from_spillover(spill(names, c.values));
    if (!c.inverse) {
      ASSERT_FALSE(built) << n;
      EXPECT_EQ(built.error().display(), "Matrix is singular and cannot be inverted");
      continue;
    }
    ASSERT_TRUE(built) << n;
    ASSERT_TRUE(built->inverse);
    ASSERT_EQ(built->inverse->size(), c.inverse->size());
    for (std::size_t i = 0; i < c.inverse->size(); ++i) EXPECT_DOUBLE_EQ((*built->inverse)[i], (*c.inverse)[i]) << i;
  }
  // No tolerance: a nearly singular matrix is inverted, and NaN is not refused.
  EXPECT_TRUE(CompensationMatrix::from_spillover(spill({"a", "b"}, {1, 1, 1, 1 + 1e-15})));
  auto with_nan = CompensationMatrix::from_spillover(spill({"a", "b"}, {1, nan, 0, 1}));
  ASSERT_TRUE(with_nan);
  EXPECT_TRUE(std::isnan((*with_nan->inverse)[1]));
}

TEST(CompensationMatrixTest, InverseTimesMatrixIsIdentity) {
  // Sizes 3 and 4 use cofactors, larger ones the pivoted LU; a zero leading entry needs a row swap.
  for (std::size_t n = 3; n <= 7; ++n) {
    std::vector<double> a(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) a[i * n + j] = i == j ? 1.0 : 0.01 * static_cast<double>(i + 2 * j + 1);
    }
    a[0] = 0;
    auto inverse = inverse_of(a, n);
    ASSERT_TRUE(inverse) << n;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        double sum = 0;
        for (std::size_t k = 0; k < n; ++k) sum += a[i * n + k] * (*inverse)[k * n + j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << n << ": " << i << "," << j;
      }
    }
    // Two equal rows: an exactly zero determinant or pivot.
    for (std::size_t j = 0; j < n; ++j) a[(n - 1) * n + j] = a[(n - 2) * n + j];
    EXPECT_FALSE(inverse_of(a, n)) << n;
  }
}

TEST(CompensationMatrixTest, IdentityAndEmptyMatrix) {
  const auto identity = CompensationMatrix::identity({"FL1-A", "FL2-A"});
  EXPECT_EQ(identity.matrix, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(identity.inverse, identity.matrix);

  auto empty = CompensationMatrix::from_spillover(spill({}, {}));
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->inverse);
  EXPECT_TRUE(empty->inverse->empty());
  const auto events = events_of(2, {1, 2, 3, 4});
  auto copy = apply_compensation(events, *empty, {});
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::vector<double>(copy->values().begin(), copy->values().end()), (std::vector<double>{1, 2, 3, 4}));
}

TEST(CompensationMatrixTest, ShortCoefficientListIsRefused) {
  auto built = CompensationMatrix::from_spillover(spill({"a", "b"}, {1, 0, 0}));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().display(), "Dimension mismatch: expected 4, got 3");
}

TEST(CompensationMatrixTest, SetValueReinvertsAndKeepsFailedCoefficient) {
  auto m = *CompensationMatrix::from_spillover(spill({"a", "b"}, {1, 0.5, 0, 1}));
  const auto before = m;
  auto out_of_bounds = m.set_value(2, 0, 3);
  ASSERT_FALSE(out_of_bounds);
  EXPECT_EQ(out_of_bounds.error().display(), "Compensation error: Index out of bounds");
  EXPECT_EQ(m, before);

  // [[1, 0.5], [2, 1]] is singular: the coefficient stays, the inverse goes.
  auto singular = m.set_value(1, 0, 2);
  ASSERT_FALSE(singular);
  EXPECT_EQ(singular.error().kind(), CoreErrorKind::SingularMatrix);
  EXPECT_EQ(m.value(1, 0), 2);
  EXPECT_FALSE(m.inverse);
  const auto events = events_of(2, {10, 5});
  const std::size_t columns[] = {0, 1};
  auto refused = apply_compensation(events, m, columns);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Compensation error: Inverse matrix not computed");

  ASSERT_TRUE(m.set_value(1, 0, 0));
  EXPECT_EQ(m, before);
  EXPECT_TRUE(apply_compensation(events, m, columns));
}

TEST(ApplyCompensationTest, RowVectorTimesInverse) {
  const auto m = *CompensationMatrix::from_spillover(spill({"a", "b"}, {1, 0.2, 0, 1}));
  // Column 1 is not listed and keeps its values; matrix channels sit in columns 2 and 0.
  const auto events = events_of(3, {5, 7, 10, 1, 2, 3});
  const std::size_t columns[] = {2, 0};
  auto out = apply_compensation(events, m, columns);
  ASSERT_TRUE(out);
  // event 0: x = (10, 5) -> (10, 5 - 0.2 * 10) = (10, 3)
  EXPECT_EQ(out->at(0, 2), 10);
  EXPECT_EQ(out->at(0, 0), 3);
  EXPECT_EQ(out->at(0, 1), 7);
  EXPECT_DOUBLE_EQ(out->at(1, 0), 1 - 0.2 * 3);
  EXPECT_EQ(events.at(0, 0), 5);  // the input is unchanged

  // The same column listed twice receives the value of its later position.
  const std::size_t twice[] = {0, 0};
  auto repeated = apply_compensation(events_of(1, {10}), m, twice);
  ASSERT_TRUE(repeated);
  EXPECT_DOUBLE_EQ(repeated->at(0, 0), 10 - 0.2 * 10);
}

TEST(ApplyCompensationTest, ChecksInOrder) {
  const auto m = *CompensationMatrix::from_spillover(spill({"a", "b"}, {1, 0, 0, 1}));
  const auto events = events_of(2, {1, 2});
  const std::size_t three[] = {0, 9, 1};
  EXPECT_EQ(apply_compensation(events, m, three).error().display(), "Dimension mismatch: expected 2, got 3");
  const std::size_t bad[] = {1, 2};
  EXPECT_EQ(apply_compensation(events, m, bad).error().display(), "Invalid parameter index: 2");
}

TEST(ApplyCompensationTest, ExactSumsOnEveryThreadCountAndVectorWidth) {
  // Every value is the row vector times the inverse summed in channel order, whichever build of the
  // kernel and however many threads ran, over row counts that leave one, two or three rows past the
  // last whole group the kernels take at once (two rows, or four): 13 scattered channels (not a
  // whole number of the kernel's lanes), every column in order (read and written in place, nothing
  // copied first), and 30 channels in order beside other columns (three groups of lanes, then one).
  struct Case {
    std::size_t n, width, rows;
    bool in_order;
    std::size_t first;
  };
  const Case cases[] = {{13, 20, 200003, false, 0}, {24, 24, 40001, true, 0}, {30, 34, 40002, true, 3}};
  for (const Case& c : cases) {
    const std::size_t n = c.n, width = c.width, rows = c.rows;
    std::vector<std::string> names(n, "c");
    std::vector<double> values(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j)
        values[i * n + j] = i == j ? 1.0 : 0.001 * static_cast<double>((i * 7 + j * 3) % 11);
    }
    const auto m = *CompensationMatrix::from_spillover(spill(names, values));
    auto events = *fcs::EventMatrix::uninitialized(rows, width);
    for (std::size_t k = 0; k < events.size(); ++k)
      events.data()[k] = static_cast<double>((k * 2654435761u) % 100003) * 0.37;
    std::vector<std::size_t> columns(n);
    for (std::size_t j = 0; j < n; ++j) columns[j] = c.in_order ? c.first + j : (j * 5 + 3) % width;

    fcs::EventMatrix expected = events;
    const std::vector<double>& inverse = *m.inverse;
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t j = 0; j < n; ++j) {
        double y = 0;
        for (std::size_t k = 0; k < n; ++k) y += events.at(r, columns[k]) * inverse[k * n + j];
        expected.at(r, columns[j]) = y;
      }
    }
    for (const int width_limit : {1, 2, 0}) {  // baseline, AVX2, the widest (AVX-512 where there is one)
      simd::width_limit = width_limit;
      for (const std::size_t threads : {1, 0}) {
        parallel::thread_limit = threads;
        auto out = apply_compensation(events, m, columns);
        ASSERT_TRUE(out);
        EXPECT_EQ(0, std::memcmp(expected.data(), out->data(), expected.size() * sizeof(double)))
            << n << " channels, width limit " << width_limit << ", threads " << threads;
      }
    }
  }
  simd::width_limit = 0;
  parallel::thread_limit = 0;
}

}  // namespace
}  // namespace morvantix::compensation
