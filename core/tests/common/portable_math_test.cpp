#include "core/common/portable_math.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/common/vector_width.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace morvantix::portable {
namespace {

enum class LaneFunction { kExp, kExpSeries, kLog, kAsinh };

// One of the four-lane functions over a list, four at a time (the list a multiple of four long),
// in the build that simd::width_limit allows.
MORVANTIX_WIDE_KERNEL(void, lanes_over, (const double* x, double* out, std::size_t n, LaneFunction f), (x, out, n, f)) {
  for (std::size_t i = 0; i < n; i += 4) {
    Lanes v;
    std::memcpy(&v, x + i, sizeof v);
    switch (f) {
      case LaneFunction::kExp: exp_lanes(v); break;
      case LaneFunction::kExpSeries: exp_lanes_series(v); break;
      case LaneFunction::kLog: log_lanes(v); break;
      case LaneFunction::kAsinh: asinh_lanes(v); break;
    }
    std::memcpy(out + i, &v, sizeof v);
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// f over the list in the widest build the processor runs and in the baseline build.
struct BothBuilds {
  std::vector<double> wide, narrow;
};
BothBuilds run_in_both_builds(const std::vector<double>& x, LaneFunction f) {
  BothBuilds out{std::vector<double>(x.size()), std::vector<double>(x.size())};
  lanes_over(x.data(), out.wide.data(), x.size(), f);
  simd::width_limit = 1;
  lanes_over(x.data(), out.narrow.data(), x.size(), f);
  simd::width_limit = 0;
  return out;
}

// Distance in units in the last place between two finite doubles of the same sign.
std::uint64_t ulps(double a, double b) {
  const auto x = std::bit_cast<std::int64_t>(a), y = std::bit_cast<std::int64_t>(b);
  return static_cast<std::uint64_t>(x > y ? x - y : y - x);
}

// A reproducible spread of doubles: uniform in [low, high).
struct Values {
  std::uint64_t state = 12345;
  double next(double low, double high) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return low + (high - low) * (static_cast<double>(state >> 11) * 0x1p-53);
  }
};

TEST(PortableMathTest, ExpWithinTwoUlps) {
  Values v;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 2 ? v.next(-745, 709.7) : v.next(-2, 2);
    ASSERT_LE(ulps(exp(x), std::exp(x)), 2u) << x;
  }
  EXPECT_EQ(exp(0.0), 1.0);
  EXPECT_EQ(exp(1e-30), 1.0);
  EXPECT_EQ(exp(710.0), kInf);
  EXPECT_EQ(exp(-746.0), 0.0);
  EXPECT_EQ(exp(-kInf), 0.0);
  EXPECT_TRUE(std::isnan(exp(std::nan(""))));
  EXPECT_LE(ulps(exp(709.7), std::exp(709.7)), 2u);
  EXPECT_LE(ulps(exp(-740.0), std::exp(-740.0)), 2u);  // subnormal result
}

TEST(PortableMathTest, LogWithinOneUlp) {
  Values v;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 3 == 0 ? v.next(0.5, 2.0) : std::ldexp(v.next(1, 2), static_cast<int>(v.next(-1074, 1023)));
    ASSERT_LE(ulps(log(x), std::log(x)), 1u) << x;
  }
  EXPECT_EQ(log(1.0), 0.0);
  EXPECT_EQ(log(0.0), -kInf);
  EXPECT_EQ(log(kInf), kInf);
  EXPECT_TRUE(std::isnan(log(-1.0)));
  EXPECT_LE(ulps(log(4.9e-324), std::log(4.9e-324)), 1u);
}

TEST(PortableMathTest, QuickPowWithinOneTenTrillionth) {
  // Relative error below 1e-13 against the long-double power, over the range a layout uses and far
  // beyond; outside its range (not positive, not finite, |y ln x| > 700) it is pow.
  Values v;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 3 == 0 ? v.next(1e-6, 50.0) : std::exp(v.next(-690, 690));
    const double y = i % 3 == 0 ? v.next(0.5, 1.5) : v.next(-1, 1);
    const long double want = std::pow(static_cast<long double>(x), static_cast<long double>(y));
    ASSERT_LE(std::abs((pow_quick(x, y) - want) / want), 1e-13L) << x << "^" << y;
  }
  for (const auto& [x, y] : {std::pair{0.0, 0.9}, {-1.0, 0.5}, {kInf, 0.9}, {1e-310, 0.9}, {1e300, 3.0}, {2.0, 0.0}}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pow_quick(x, y)), std::bit_cast<std::uint64_t>(pow(x, y))) << x << "^" << y;
  }
}

TEST(PortableMathTest, FixedPowerWithinItsBound) {
  // Within 1e-10 (1 + |b|) of the long-double power, over the distances a layout meets and far beyond,
  // including the interval edges of the mantissa and exact powers of two; outside its range it is
  // pow_quick, bit for bit.
  Values v;
  for (const double b : {0.7915, 1.0, 0.05, 1.93, -0.6, 3.0}) {
    const FixedPower power(b);
    const long double bound = 1e-10L * (1 + std::abs(b));
    const double octaves = std::min(1000 / std::abs(b), 1020.0);  // the range of log2 x
    for (int i = 0; i < 100000; ++i) {
      double x = i % 3 == 0 ? v.next(1e-8, 1e4) : std::exp2(v.next(-octaves, octaves));
      if (i % 7 == 0) x = std::ldexp(1.0 + (i % 128) / 128.0, static_cast<int>(v.next(-60, 60)));
      const long double want = std::pow(static_cast<long double>(x), static_cast<long double>(b));
      ASSERT_LE(std::abs((power(x) - want) / want), bound) << x << "^" << b;
    }
    for (const double x : {0.0, -1.0, kInf, std::nan(""), 1e-310}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(power(x)), std::bit_cast<std::uint64_t>(pow_quick(x, b))) << x << "^" << b;
    }
    for (const double x : {0x1p-1022, 0x1p1023, 1e300}) {  // at the ends of the range, or past them
      if (std::abs(b * std::log2(x)) <= 1000) {
        EXPECT_NEAR(power(x) / std::pow(x, b), 1.0, 1e-9) << x << "^" << b;
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(power(x)), std::bit_cast<std::uint64_t>(pow_quick(x, b)))
            << x << "^" << b;
      }
    }
  }
}

TEST(PortableMathTest, PowAndSinCos) {
  Values v;
  for (int i = 0; i < 100000; ++i) {
    const double x = v.next(1e-6, 1e4), y = v.next(-3, 3);
    ASSERT_NEAR(pow(x, y) / std::pow(x, y), 1.0, 1e-14) << x << " " << y;
    const double a = v.next(0, 7);
    const SinCos sc = sin_cos(a);
    ASSERT_NEAR(sc.sin, std::sin(a), 1e-15) << a;
    ASSERT_NEAR(sc.cos, std::cos(a), 1e-15) << a;
  }
  EXPECT_EQ(pow(0.0, 1.8), 0.0);
  EXPECT_EQ(pow(0.0, 0.0), 1.0);
  EXPECT_EQ(pow(0.0, -1.0), kInf);
  EXPECT_EQ(pow(2.0, 1.0), 2.0);
  EXPECT_TRUE(std::isnan(pow(-1.0, 2.0)));
  EXPECT_EQ(sin_cos(0.0).sin, 0.0);
  EXPECT_EQ(sin_cos(0.0).cos, 1.0);
  EXPECT_TRUE(std::isnan(sin_cos(kInf).sin));
}

// Four-lane exp: within one unit in the last place of the correctly rounded value (e^x in long
// double, rounded to double) on a table through the whole range, the subnormal results, the edges of
// overflow and underflow and the special values; the same bits in the baseline and the AVX2 build.
void expect_four_lane_exp_within_one_ulp(bool series) {
  std::vector<double> x = {0.0,
                           -0.0,
                           1e-300,
                           -1e-300,
                           0x1p-28,
                           1.0,
                           -1.0,
                           0.5 * 0.6931471805599453,
                           -0.34657359027997264,
                           709.78271289338397,
                           709.782712893384,
                           709.79,
                           710.0,
                           1e300,
                           -708.39641853226408,
                           -708.4,
                           -720.0,
                           -740.0,
                           -744.44007192138122,
                           -745.13321910194110,
                           -745.1332191019412,
                           -745.2,
                           -746.0,
                           -1e300};
  Values v;
  for (int i = 0; i < 60000; ++i) x.push_back(v.next(-746, 710));     // the whole range
  for (int i = 0; i < 20000; ++i) x.push_back(v.next(-745.2, -708));  // subnormal results
  for (int i = 0; i < 20000; ++i) x.push_back(v.next(-0.7, 0.7));     // around the reduction's edges
  for (int i = 0; i < 20000; ++i) x.push_back(v.next(-1e-8, 1e-8));   // near 1
  for (int i = 0; i < 1000; ++i) x.push_back(0.6931471805599453 * (i - 500) + v.next(-1e-9, 1e-9));  // near k ln 2
  const std::size_t finite = x.size();
  for (const double special : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) x.push_back(special);
  while (x.size() % 4 != 0) x.push_back(0.0);
  const auto [wide, narrow] = run_in_both_builds(x, series ? LaneFunction::kExpSeries : LaneFunction::kExp);
  for (std::size_t i = 0; i < finite; ++i) {
    const double rounded = static_cast<double>(std::exp(static_cast<long double>(x[i])));
    if (std::isinf(rounded) || rounded == 0) {
      ASSERT_EQ(narrow[i], rounded) << x[i];
    } else {
      ASSERT_LE(ulps(narrow[i], rounded), 1u) << x[i];
    }
  }
  EXPECT_EQ(narrow[finite], kInf);
  EXPECT_EQ(narrow[finite + 1], 0.0);
  EXPECT_TRUE(std::isnan(narrow[finite + 2]));
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(wide[i]), std::bit_cast<std::uint64_t>(narrow[i])) << x[i];
  }
}

TEST(PortableMathTest, ExpLanesWithinOneUlpOfTheRoundedValueInBothBuilds) {
  expect_four_lane_exp_within_one_ulp(false);
}

// The division-free form keeps the same accuracy, edges and special values.
TEST(PortableMathTest, ExpLanesSeriesWithinOneUlpOfTheRoundedValueInBothBuilds) {
  expect_four_lane_exp_within_one_ulp(true);
}

// Four-lane log and asinh on a table through the whole range of doubles (subnormal ones, both
// sides of 1, the reduction's edge at sqrt(2), the edges between asinh's forms), within `ulp_bound`
// units in the last place of the long-double value rounded to double; the special values as the
// library gives them; the same bits in the baseline and the AVX2 build.
void expect_four_lane_log_or_asinh(bool asinh, std::uint64_t ulp_bound) {
  std::vector<double> x = {1.0,
                           2.0,
                           0.5,
                           0x1p-1022,
                           0x1p-1074,
                           0x1.fffffffffffffp-1023,
                           0x1.fffffffffffffp+1023,
                           1.4142135623730951,
                           1.4142135623730949,
                           0.70710678118654746,
                           0x1p-28,
                           0x1.0000000000001p-28,
                           0x1.fffffffffffffp-29,
                           2.0,
                           0x1.0000000000001p+1,
                           0x1p28,
                           0x1.0000000000001p+28,
                           1e300};
  Values v;
  for (int i = 0; i < 60000; ++i) x.push_back(std::ldexp(v.next(1, 2), static_cast<int>(v.next(-1074, 1024))));
  for (int i = 0; i < 30000; ++i) x.push_back(v.next(0.25, 4.0));
  for (int i = 0; i < 20000; ++i) x.push_back(1.0 + v.next(-1e-7, 1e-7));
  for (int i = 0; i < 20000; ++i) x.push_back(std::ldexp(v.next(1, 2), static_cast<int>(v.next(-40, 40))));
  if (asinh) {  // the same magnitudes negative, and the zeros
    const std::size_t positive = x.size();
    for (std::size_t i = 0; i < positive; ++i) x.push_back(-x[i]);
    x.push_back(0.0);
    x.push_back(-0.0);
  }
  const std::size_t finite = x.size();
  for (const double special : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0, -1.0, -1e-310}) {
    x.push_back(special);
  }
  while (x.size() % 4 != 0) x.push_back(1.0);
  const auto [wide, narrow] = run_in_both_builds(x, asinh ? LaneFunction::kAsinh : LaneFunction::kLog);
  for (std::size_t i = 0; i < finite; ++i) {
    const long double exact = asinh ? std::asinh(static_cast<long double>(x[i]))
                                    : std::log(static_cast<long double>(x[i]));
    const double rounded = static_cast<double>(exact);
    if (rounded == 0) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(narrow[i]), std::bit_cast<std::uint64_t>(rounded)) << x[i];
    } else {
      ASSERT_LE(ulps(narrow[i], rounded), ulp_bound) << std::hexfloat << x[i];
    }
  }
  for (std::size_t i = finite; i < finite + 7; ++i) {
    const double library = asinh ? std::asinh(x[i]) : std::log(x[i]);
    if (std::isnan(library)) {
      EXPECT_TRUE(std::isnan(narrow[i])) << x[i];
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(narrow[i]), std::bit_cast<std::uint64_t>(library)) << x[i];
    }
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(wide[i]), std::bit_cast<std::uint64_t>(narrow[i])) << x[i];
  }
}

TEST(PortableMathTest, LogLanesWithinOneUlpOfTheRoundedValueInBothBuilds) { expect_four_lane_log_or_asinh(false, 1); }

TEST(PortableMathTest, AsinhLanesWithinTwoUlpsOfTheRoundedValueInBothBuilds) { expect_four_lane_log_or_asinh(true, 2); }

}  // namespace
}  // namespace morvantix::portable
