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
#include <cstdint>
#include <limits>

namespace morvantix::portable {

double exp(double x);
double log(double x);

// x^y for x >= 0: 0^y is 0 for y > 0, 1 for y = 0, +inf for y < 0; NaN for x < 0 or NaN input.
double pow(double x, double y);

// x^y by shorter series than pow (a tenth to a fifth faster), to a relative error below 1e-13, for
// finite x >= 2^-1022 and |y ln x| <= 700 (elsewhere it is pow). For loops that take millions of
// powers and need them reproducible rather than within an ulp, such as a layout's gradient steps.
double pow_quick(double x, double y);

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

// e^x of each lane, within one unit in the last place of the correctly rounded value (the error is
// below 0.9 units) for every double: subnormal results rounded once, +inf above 709.78, 0 below
// -745.13, NaN kept. Cody-Waite reduction x = k ln 2 + r with |r| <= ln 2 / 2, e^r by the rational
// form 1 + r + r c(r) / (2 - c(r)) of fdlibm, and 2^k applied as two normal powers of two.
[[gnu::always_inline]] inline void exp_lanes(Lanes& x) {
  constexpr auto bits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
  constexpr double kLn2Hi = bits(0x3fe62e42fee00000);  // ln 2, first 32 bits: k * kLn2Hi is exact
  constexpr double kLn2Lo = bits(0x3dea39ef35793c76);  // ln 2 - kLn2Hi
  constexpr double kInvLn2 = bits(0x3ff71547652b82fe);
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

}  // namespace morvantix::portable
