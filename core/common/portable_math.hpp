#pragma once
// Elementary functions computed with plain IEEE arithmetic only, so that they give the same bits
// on every processor, operating system and C library (the system's libm picks different code for
// different processors). Used where a result must repeat exactly from its seed, such as iterative
// fits and layouts in which one differing last bit grows into a visibly different answer.
//
// exp is accurate to within two units in the last place and log to within one. pow(x, y) is
// exp(y ln x) with ln x accurate to a few 1e-16 in absolute terms, so its relative error grows with
// |y| and |y ln x| (about 1e-14 for both up to 50).

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace morvantix::portable {

// Constants of the exponential and logarithm, the scalar and four-lane forms alike.
namespace constants {
constexpr double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
inline constexpr double kLn2Hi = from_bits(0x3fe62e42fee00000);  // ln 2, first 32 bits: k * kLn2Hi is exact
inline constexpr double kLn2Lo = from_bits(0x3dea39ef35793c76);  // ln 2 - kLn2Hi
inline constexpr double kInvLn2 = from_bits(0x3ff71547652b82fe);
// fdlibm's minimax series of the logarithm in s^2, s = f / (2 + f).
inline constexpr double kLg1 = from_bits(0x3fe5555555555593), kLg2 = from_bits(0x3fd999999997fa04),
                        kLg3 = from_bits(0x3fd2492494229359), kLg4 = from_bits(0x3fcc71c51d8e78af),
                        kLg5 = from_bits(0x3fc7466496cb03de), kLg6 = from_bits(0x3fc39a09d078c69f),
                        kLg7 = from_bits(0x3fc2f112df3e5244);
}  // namespace constants

double exp(double x);
double log(double x);

// x^y for x >= 0: 0^y is 0 for y > 0, 1 for y = 0, +inf for y < 0; NaN for x < 0 or NaN input.
double pow(double x, double y);

// x^y by shorter series than pow (a tenth to a fifth faster), to a relative error below 1e-13, for
// finite x >= 2^-1022 and |y ln x| <= 700 (elsewhere it is pow). For loops that take millions of
// powers and need them reproducible rather than within an ulp, such as a layout's gradient steps.
double pow_quick(double x, double y);

// x^b for one exponent b fixed before many calls, such as the distance curve of a layout, whose
// gradient steps wait on one power after another: the constants are taken times b once, so that a
// call is a short chain of dependent operations with no division. Within 1e-10 (1 + |b|) of x^b
// relative, for finite x >= 2^-1022 and |b log2 x| <= 1000 (elsewhere it is pow_quick). x = 2^k m,
// m near the centre c_i of one of 128 mantissa intervals and r = m / c_i - 1 (|r| < 1/256), gives
// L = 64 b log2 x = 64 b k + 64 b log2 c_i + 64 b log2(1 + r) (the series to r^3); then
// x^b = 2^(n / 64) 2^(f / 64) with n the integer nearest L and |f| <= 1/2 (the series of e^s to s^3).
class FixedPower {
 public:
  explicit FixedPower(double b);

  double operator()(double x) const {
    constexpr double kRound = 0x1.8p52;
    if (!(x >= 0x1p-1022 && x < std::numeric_limits<double>::infinity())) return pow_quick(x, b_);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const double k = static_cast<double>(static_cast<int>(bits >> 52) - 1023);
    const std::size_t i = (bits >> 45) & 127;
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const double r = m * inverse_[i] - 1.0;
    // The series in pairs, so that fewer of its operations wait for one another.
    const double l = ((k * per_octave_ + log_[i]) + r * scale_) + (r * r) * (half_ + r * third_);
    if (!(std::abs(l) <= 64000.0)) return pow_quick(x, b_);
    // Adding 1.5 * 2^52 rounds l to the nearest integer n, which the sum's low bits hold.
    const double shifted = l + kRound;
    const double f = l - (shifted - kRound);
    const auto n = static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(shifted));
    const double two = std::bit_cast<double>(two_bits_[n & 63] + (static_cast<std::uint64_t>(n >> 6) << 52));
    return two + two * (f * kE1 + (f * f) * (kE2 + f * kE3));
  }

 private:
  // 2^(f / 64) - 1 = s + s^2 / 2 + s^3 / 6 with s = f ln 2 / 64.
  static constexpr double kE1 = 0.693147180559945309417 / 64;
  static constexpr double kE2 = kE1 * kE1 / 2;
  static constexpr double kE3 = kE1 * kE1 * kE1 / 6;

  double b_;
  double per_octave_;            // 64 b
  double scale_, half_, third_;  // 64 b / ln 2, and its products with -1/2 and 1/3
  double inverse_[128];          // 1 / c_i
  double log_[128];              // 64 b log2 c_i
  std::uint64_t two_bits_[64];   // 2^(j / 64)
};

struct SinCos {
  double sin;
  double cos;
};
// Sine and cosine of |x| <= 1e6 (a two-part reduction by pi/2); NaN beyond that or for a non-finite x.
SinCos sin_cos(double x);

// ---- four values side by side ----
//
// For kernels in the two builds of core/common/vector_width.hpp: the same IEEE operations on each
// of the four values (the baseline build does them two at a time), so every lane gives the same
// bits at either width and on every machine.

using Lanes = double __attribute__((vector_size(32)));
using LaneBits = std::uint64_t __attribute__((vector_size(32)));

// The values p[0 .. count) into v (the first four when count is 4 or more), the lanes past them
// `fill`. A whole set of lanes is loaded at once: copied value by value into lanes that are then
// read whole, the processor would wait for every copy. (Lanes are passed by reference here and
// below: as a value they would be passed differently by the two builds.)
[[gnu::always_inline]] inline void load_lanes(Lanes& v, const double* p, std::size_t count, double fill) {
  if (count >= 4) {
    std::memcpy(&v, p, sizeof v);
    return;
  }
  v = Lanes{fill, fill, fill, fill};
  for (std::size_t u = 0; u < count; ++u) v[u] = p[u];
}

// The first min(count, 4) lanes written to p.
[[gnu::always_inline]] inline void store_lanes(double* p, const Lanes& v, std::size_t count) {
  if (count >= 4) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  for (std::size_t u = 0; u < count; ++u) p[u] = v[u];
}

// e^x of each lane, within one unit in the last place of the correctly rounded value (the error is
// below 0.9 units) for every double: subnormal results rounded once, +inf above 709.78, 0 below
// -745.13, NaN kept. Cody-Waite reduction x = k ln 2 + r with |r| <= ln 2 / 2, e^r by the rational
// form 1 + r + r c(r) / (2 - c(r)) of fdlibm, and 2^k applied as two normal powers of two.
[[gnu::always_inline]] inline void exp_lanes(Lanes& x) {
  constexpr auto bits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
  using constants::kInvLn2, constants::kLn2Hi, constants::kLn2Lo;
  constexpr double kP1 = bits(0x3fc555555555553e), kP2 = bits(0xbf66c16c16bebd93), kP3 = bits(0x3f11566aaf25de2c),
                   kP4 = bits(0xbebbbd41c5d26bf1), kP5 = bits(0x3e66376972bea4d0);
  constexpr double kOverflow = bits(0x40862e42fefa39ef);   // above: +inf
  constexpr double kUnderflow = bits(0xc0874910d52d3051);  // below: 0
  // Adding and taking away 1.5 * 2^52 rounds to the nearest integer (ties to even) for |v| < 2^51,
  // and the sum's low bits hold that integer.
  constexpr double kRound = 0x1.8p52;
  const Lanes zero = {0, 0, 0, 0};
  const auto nan = x != x, over = x > kOverflow, under = x < kUnderflow;
  Lanes v = nan ? zero : x;
  v = over ? zero + kOverflow : v;
  v = under ? zero + kUnderflow : v;
  const Lanes k = (v * kInvLn2 + kRound) - kRound;
  const Lanes hi = v - k * kLn2Hi, lo = k * kLn2Lo;
  const Lanes r = hi - lo;
  const Lanes t = r * r;
  const Lanes c = r - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
  const Lanes y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
  // 2^k = 2^k1 2^k2 with k1 = k / 2 rounded: both normal for every k from -1075 to 1024, and y 2^k1
  // exact, so a subnormal result is rounded once.
  const Lanes k1 = (k * 0.5 + kRound) - kRound, k2 = k - k1;
  const LaneBits round_bits = (LaneBits)(zero + kRound);
  const Lanes scale1 = (Lanes)(((LaneBits)(k1 + kRound) - round_bits + 1023) << 52);
  const Lanes scale2 = (Lanes)(((LaneBits)(k2 + kRound) - round_bits + 1023) << 52);
  Lanes e = (y * scale1) * scale2;
  e = over ? zero + std::numeric_limits<double>::infinity() : e;
  e = under ? zero : e;
  x = nan ? x : e;
}

// e^x of each lane as exp_lanes gives it (within one unit in the last place of the correctly
// rounded value, the same edges and special values) but without a division and with fewer
// selections, for loops whose throughput a divider or a long chain of dependent operations would
// bound. The same reduction x = k ln 2 + r, then the Taylor series of e^r to r^13 (the next term is
// below 2^-57 of the result), its terms paired so that few operations wait for one another, and the
// reduction's low part taken into the last sum. x is first held within [-745.14, 710], where 2^k
// stays within the two normal powers of two and e^x beyond 709.79 overflows to +inf by itself;
// below -745.13 the result is 0, and a NaN passes through every step.
[[gnu::always_inline]] inline void exp_lanes_series(Lanes& x) {
  constexpr auto bits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
  using constants::kInvLn2, constants::kLn2Hi, constants::kLn2Lo;
  constexpr double kUnderflow = bits(0xc0874910d52d3051);
  constexpr double kHighest = 710.0;
  constexpr double kRound = 0x1.8p52;
  // 1 / n! for n = 2 .. 13, each correctly rounded.
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720, c7 = 1.0 / 5040,
                   c8 = 1.0 / 40320, c9 = 1.0 / 362880, c10 = 1.0 / 3628800, c11 = 1.0 / 39916800,
                   c12 = 1.0 / 479001600, c13 = 1.0 / 6227020800;
  const Lanes zero = {0, 0, 0, 0};
  const auto under = x < kUnderflow;
  Lanes v = under ? zero + kUnderflow : x;
  v = v > kHighest ? zero + kHighest : v;
  const Lanes shifted = v * kInvLn2 + kRound;  // its low bits hold k
  const Lanes k = shifted - kRound;
  const Lanes hi = v - k * kLn2Hi, lo = k * kLn2Lo;
  const Lanes r = hi - lo;
  const Lanes q = r * r, q2 = q * q, q4 = q2 * q2;
  const Lanes p23 = c2 + c3 * r, p45 = c4 + c5 * r, p67 = c6 + c7 * r, p89 = c8 + c9 * r, p1011 = c10 + c11 * r,
              p1213 = c12 + c13 * r;
  // (e^r - 1 - r) / r^2 = p23 + p45 r^2 + p67 r^4 + p89 r^6 + p1011 r^8 + p1213 r^10.
  const Lanes series = ((p23 + p45 * q) + (p67 + p89 * q) * q2) + (p1011 + p1213 * q) * q4;
  const Lanes y = 1.0 + (hi + (q * series - lo));
  // 2^k = 2^k1 2^k2 with k1 = k / 2 rounded, both normal for every k from -1075 to 1025, so a
  // subnormal result is rounded once; the exponents are read from the rounding sums' low bits.
  const LaneBits round_bits = (LaneBits)(zero + kRound);
  const LaneBits k1 = (LaneBits)(k * 0.5 + kRound);
  const Lanes scale1 = (Lanes)((k1 - (round_bits - 1023)) << 52);
  const Lanes scale2 = (Lanes)((((LaneBits)shifted - k1) + 1023) << 52);
  x = (Lanes)((LaneBits)((y * scale1) * scale2) & ~(LaneBits)under);
}

// ln(a + c) of four values a (finite, normal and positive), in place, with small corrections c
// given as c / a and a binary exponent `shift` (an integer) added to that of a: the classic reduction
// a = 2^k (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)), s = f / (2 + f), the minimax series R of
// fdlibm in s^2, and ln(a + c) = k ln 2 + f - f^2/2 + s (f^2/2 + R) + c / a, summed smallest first.
[[gnu::always_inline]] inline void log_lanes_reduced(Lanes& a, const Lanes& c_over_a, const Lanes& shift) {
  using constants::kLg1, constants::kLg2, constants::kLg3, constants::kLg4, constants::kLg5, constants::kLg6,
      constants::kLg7, constants::kLn2Hi, constants::kLn2Lo;
  const Lanes zero = {0, 0, 0, 0};
  const LaneBits b = (LaneBits)a;
  // The high word moved up by 1 - sqrt(2)/2 of a mantissa: its exponent field is then k + 1023,
  // and its mantissa field, moved back, that of 1 + f.
  const LaneBits high = (b >> 32) + (0x3ff00000 - 0x3fe6a09e);
  const LaneBits reduced = (((high & 0x000fffff) + 0x3fe6a09e) << 32) | (b & 0xffffffff);
  // k + 1023 placed in the low bits of 2^52, then 2^52 + 1023 taken away: exact.
  const Lanes dk = ((Lanes)((high >> 20) | (LaneBits)(zero + 0x1p52)) - (0x1p52 + 1023.0)) + shift;
  const Lanes f = (Lanes)reduced - 1.0;
  const Lanes hfsq = 0.5 * f * f;
  const Lanes s = f / (2.0 + f);
  const Lanes z = s * s, w = z * z;
  const Lanes t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const Lanes t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  a = (((s * (hfsq + (t2 + t1)) + (dk * kLn2Lo + c_over_a)) - hfsq) + f) + dk * kLn2Hi;
}

// ln x of each lane, within one unit in the last place of the correctly rounded value for every
// double (subnormal values are first scaled by 2^54): ln 0 = -inf, ln inf = inf, NaN for a
// negative value and for NaN.
[[gnu::always_inline]] inline void log_lanes(Lanes& x) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Lanes zero = {0, 0, 0, 0}, one = zero + 1.0;
  const auto subnormal = x < 0x1p-1022, usual = x >= 0x1p-1022 && x < kInf;
  const Lanes a = subnormal ? x * 0x1p54 : x;
  Lanes y = x > 0 && (usual || subnormal) ? a : one;
  log_lanes_reduced(y, zero, subnormal ? zero - 54.0 : zero);
  Lanes out = usual || (subnormal && x > 0) ? y : zero + std::numeric_limits<double>::quiet_NaN();
  out = x == 0 ? zero - kInf : out;
  x = x == kInf ? x : out;
}

// The square root of each lane, in place, correctly rounded as IEEE arithmetic requires: two lanes
// at a time where the processor has two-lane square roots.
[[gnu::always_inline]] inline void sqrt_lanes(Lanes& x) {
#if defined(__SSE2__)
  using Pair = double __attribute__((vector_size(16)));
  Pair low = {x[0], x[1]}, high = {x[2], x[3]};
  low = __builtin_ia32_sqrtpd(low), high = __builtin_ia32_sqrtpd(high);
  x = Lanes{low[0], low[1], high[0], high[1]};
#else
  for (int u = 0; u < 4; ++u) x[u] = __builtin_sqrt(x[u]);
#endif
}

// asinh x of each lane, within two units in the last place of the correctly rounded value for
// every double, the sign of x (and of zero) kept, +-inf and NaN passed through. For y = |x|:
// y below 2^-28 is its own asinh; up to 2, ln(1 + u) with u = y + y^2 / (1 + sqrt(1 + y^2)), the
// rounding of 1 + u carried as a correction; up to 2^28, ln(2y + 1 / (sqrt(y^2 + 1) + y)); beyond,
// ln y + ln 2.
[[gnu::always_inline]] inline void asinh_lanes(Lanes& x) {
  constexpr double kLn2 = std::bit_cast<double>(std::uint64_t{0x3fe62e42fefa39ef});
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Lanes zero = {0, 0, 0, 0};
  const LaneBits sign = (LaneBits)x & (LaneBits)(-zero);
  const Lanes y = (Lanes)((LaneBits)x & ~(LaneBits)(-zero));
  const auto near = y <= 2.0, large = y > 0x1p28;
  const Lanes t = y * y;
  Lanes root = 1.0 + t;
  sqrt_lanes(root);
  const Lanes d = (near ? t : zero + 1.0) / (near ? 1.0 + root : root + y);
  const Lanes u = y + d;
  // 1 + u and its rounding error, exactly (the two-sum of 1 and u).
  const Lanes sum = 1.0 + u, part = sum - 1.0;
  const Lanes error = (1.0 - (sum - part)) + (u - part);
  const Lanes a = near ? sum : (large ? y : 2.0 * y + d);
  Lanes r = a < kInf ? a : zero + 1.0;
  log_lanes_reduced(r, near ? error / sum : zero, zero);
  r = large ? r + kLn2 : r;
  r = y < 0x1p-28 ? y : r;
  r = y == kInf ? y : r;
  r = (Lanes)((LaneBits)r | sign);
  x = y != y ? x : r;
}

}  // namespace morvantix::portable
