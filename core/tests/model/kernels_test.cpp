#include "core/model/kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace morvantix::model {
namespace {

using kernels::Isa;

std::vector<float> random_floats(std::size_t n, std::uint32_t seed, float scale) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (auto& x : v) x = (static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * scale;
  return v;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Kernels, ExpIsWithinTwoUlp) {
  for (float x = -103.0f; x < 88.7f; x += 0.0137f) {
    const double exact = std::exp(static_cast<double>(x));
    const float got = kernels::exp(x);
    const float ulp = std::nextafter(static_cast<float>(exact), std::numeric_limits<float>::infinity()) -
                      static_cast<float>(exact);
    ASSERT_LE(std::abs(got - exact), 2.0 * ulp) << x;
  }
  EXPECT_EQ(kernels::exp(0.0f), 1.0f);
  EXPECT_EQ(kernels::exp(-104.0f), 0.0f);
  EXPECT_EQ(kernels::exp(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(kernels::exp(89.0f), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(kernels::exp(std::nanf(""))));
}

TEST(Kernels, ErfHasDoublePrecisionWhereSinglePrecisionNeedsIt) {
  double worst = 0;
  for (int i = -60000; i <= 60000; ++i) {
    const double z = i * (5.5 / 60000);
    if (std::abs(z) < 4) worst = std::max(worst, std::abs(kernels::erf(z) - std::erf(z)));
    if (std::abs(z) >= 3.5) {
      EXPECT_EQ(static_cast<float>(kernels::erf(z)), static_cast<float>(std::erf(z))) << z;
    }
  }
  EXPECT_LT(worst, 3e-16);
  EXPECT_EQ(kernels::erf(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_EQ(kernels::erf(-std::numeric_limits<double>::infinity()), -1.0);
  EXPECT_TRUE(std::isnan(kernels::erf(std::nan(""))));
}

// x·head + x·tail is x ÷ √2 rounded, for every significand and so for every float x (a power of
// two scales both sides exactly).
TEST(Kernels, DivisionByTheGeluDivisorWithoutDividing) {
  for (std::uint32_t m = 0; m < (1u << 23); ++m) {
    const double x = std::bit_cast<float>(0x3F800000u | m);
    ASSERT_EQ(x * kernels::kInvGeluDivisorHead + x * kernels::kInvGeluDivisorTail, x / kernels::kGeluDivisor) << x;
  }
  for (const float f : {0.0f, -0.0f, 3e-39f, -1e30f, 1e-30f, 3.4e38f}) {
    const double x = f;
    EXPECT_EQ(x * kernels::kInvGeluDivisorHead + x * kernels::kInvGeluDivisorTail, x / kernels::kGeluDivisor) << x;
  }
}

// x · 0.5 · (1 + erf(x ÷ √2)) with the division and erf in double precision and erf's result
// rounded to single precision: the very bits of that definition (an erf evaluated in single
// precision is a spacing or more off at many of these points), across the pieces of erf and where
// it rounds to ±1.
TEST(Kernels, GeluMatchesItsDefinition) {
  std::vector<float> xs;
  for (int i = -90000; i <= 90000; ++i) xs.push_back(static_cast<float>(i) * (9.0f / 90000));
  for (const float x : {-6.0f, -1.5f, -0.25f, 0.0f, 0.3f, 1.0f, 2.75f, 5.656854f, 10.0f, 1e30f, -1e30f}) {
    xs.push_back(x);
  }
  for (const float x : xs) {
    const float e = static_cast<float>(std::erf(static_cast<double>(x) / 1.4142135623730951));
    ASSERT_EQ(kernels::gelu(x), (x * 0.5f) * (1.0f + e)) << x;
  }
  EXPECT_TRUE(std::signbit(kernels::gelu(-0.0f)));
  EXPECT_EQ(kernels::gelu(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(kernels::gelu(std::nanf(""))));
}

// Every instruction set computes the bits of its definition, whatever the sizes.
TEST(Kernels, InstructionSetsAgreeBitForBit) {
  const std::vector<Isa> isas = kernels::supported_isas();
  std::vector<float> gelu_in = random_floats(1003, 3, 6.0f);
  gelu_in[7] = std::numeric_limits<float>::infinity();
  gelu_in[8] = -0.0f;
  gelu_in[9] = std::nanf("");
  // The ends of erf's pieces (x ÷ √2 a multiple of 1/4) and of the range they cover (4).
  for (const float x : {0.35355338f, 1.4142135f, -2.4748738f, 5.656854f, 5.6568546f, -5.656854f, 6.0f, 7.5f}) {
    gelu_in.push_back(x);
  }
  std::vector<float> reference = gelu_in;
  for (auto& x : reference) x = kernels::gelu(x);
  for (const Isa isa : isas) {
    std::vector<float> v = gelu_in;
    kernels::gelu(isa, v.data(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(v[i]), std::bit_cast<std::uint32_t>(reference[i]))
          << "isa " << static_cast<int>(isa) << " at " << gelu_in[i];
    }
  }
  // Each output is the bias plus the products added in input order: fused multiply-adds on the
  // vector sets, a product and a sum on the generic one.
  struct Shape {
    std::size_t rows, in, out;
  };
  for (const Shape s : {Shape{13, 7, 37}, Shape{29, 128, 384}, Shape{9, 128, 1}, Shape{1, 3, 64}, Shape{20, 128, 48}}) {
    const auto x = random_floats(s.rows * s.in, 5, 2.0f);
    const auto wt = random_floats(s.in * s.out, 6, 0.5f);
    const auto bias = random_floats(s.out, 7, 0.1f);
    std::vector<float> separate(s.rows * s.out), fused(s.rows * s.out);
    for (std::size_t r = 0; r < s.rows; ++r) {
      for (std::size_t n = 0; n < s.out; ++n) {
        float a = bias[n], b = bias[n];
        for (std::size_t k = 0; k < s.in; ++k) {
          a = a + x[r * s.in + k] * wt[k * s.out + n];
          b = std::fma(x[r * s.in + k], wt[k * s.out + n], b);
        }
        separate[r * s.out + n] = a;
        fused[r * s.out + n] = b;
      }
    }
    for (const Isa isa : isas) {
      std::vector<float> y(s.rows * s.out);
      kernels::linear(isa, x.data(), s.rows, s.in, wt.data(), bias.data(), s.out, y.data());
      EXPECT_TRUE(same_bits(y, isa == Isa::Generic ? separate : fused))
          << "isa " << static_cast<int>(isa) << " rows " << s.rows << " out " << s.out;
    }
  }
}

TEST(Kernels, LayerNorm) {
  const std::size_t d = 16, rows = 11;
  const auto x = random_floats(rows * d, 9, 3.0f);
  const auto w = random_floats(d, 10, 1.0f);
  const auto b = random_floats(d, 11, 0.5f);
  std::vector<float> y(rows * d);
  kernels::layer_norm(x.data(), rows, d, w.data(), b.data(), 1e-5f, y.data());
  for (std::size_t r = 0; r < rows; ++r) {
    double mean = 0, var = 0;
    for (std::size_t c = 0; c < d; ++c) mean += x[r * d + c];
    mean /= d;
    for (std::size_t c = 0; c < d; ++c) var += (x[r * d + c] - mean) * (x[r * d + c] - mean);
    var /= d;
    for (std::size_t c = 0; c < d; ++c) {
      const double expected = (x[r * d + c] - mean) / std::sqrt(var + 1e-5) * w[c] + b[c];
      EXPECT_NEAR(y[r * d + c], expected, 1e-5);
    }
  }
}

}  // namespace
}  // namespace morvantix::model
