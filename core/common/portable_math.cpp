// exp is table-driven (2^(j/64) times a short series); log and the sine and cosine kernels follow
// the classic fdlibm algorithms (Sun Microsystems: "Permission to use, copy, modify, and distribute
// this software is freely granted, provided that this notice is preserved"). Everything is plain
// IEEE arithmetic: no fused operation and no library call that could differ between platforms.

#include "core/common/portable_math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace morvantix::portable {
namespace {

constexpr double bits(std::uint64_t b) { return std::bit_cast<double>(b); }

using constants::kLn2Hi, constants::kLn2Lo;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Correctly rounded 2^(j/64); 1/c_i for the centres c_i = 1 + (i + 1/2)/64 of the 64 mantissa
// intervals, and -ln of those reciprocals.
constexpr std::uint64_t kExp2Bits[64] = {
    0x3ff0000000000000, 0x3ff02c9a3e778061, 0x3ff059b0d3158574, 0x3ff0874518759bc8, 0x3ff0b5586cf9890f,
    0x3ff0e3ec32d3d1a2, 0x3ff11301d0125b51, 0x3ff1429aaea92de0, 0x3ff172b83c7d517b, 0x3ff1a35beb6fcb75,
    0x3ff1d4873168b9aa, 0x3ff2063b88628cd6, 0x3ff2387a6e756238, 0x3ff26b4565e27cdd, 0x3ff29e9df51fdee1,
    0x3ff2d285a6e4030b, 0x3ff306fe0a31b715, 0x3ff33c08b26416ff, 0x3ff371a7373aa9cb, 0x3ff3a7db34e59ff7,
    0x3ff3dea64c123422, 0x3ff4160a21f72e2a, 0x3ff44e086061892d, 0x3ff486a2b5c13cd0, 0x3ff4bfdad5362a27,
    0x3ff4f9b2769d2ca7, 0x3ff5342b569d4f82, 0x3ff56f4736b527da, 0x3ff5ab07dd485429, 0x3ff5e76f15ad2148,
    0x3ff6247eb03a5585, 0x3ff6623882552225, 0x3ff6a09e667f3bcd, 0x3ff6dfb23c651a2f, 0x3ff71f75e8ec5f74,
    0x3ff75feb564267c9, 0x3ff7a11473eb0187, 0x3ff7e2f336cf4e62, 0x3ff82589994cce13, 0x3ff868d99b4492ed,
    0x3ff8ace5422aa0db, 0x3ff8f1ae99157736, 0x3ff93737b0cdc5e5, 0x3ff97d829fde4e50, 0x3ff9c49182a3f090,
    0x3ffa0c667b5de565, 0x3ffa5503b23e255d, 0x3ffa9e6b5579fdbf, 0x3ffae89f995ad3ad, 0x3ffb33a2b84f15fb,
    0x3ffb7f76f2fb5e47, 0x3ffbcc1e904bc1d2, 0x3ffc199bdd85529c, 0x3ffc67f12e57d14b, 0x3ffcb720dcef9069,
    0x3ffd072d4a07897c, 0x3ffd5818dcfba487, 0x3ffda9e603db3285, 0x3ffdfc97337b9b5f, 0x3ffe502ee78b3ff6,
    0x3ffea4afa2a490da, 0x3ffefa1bee615a27, 0x3fff50765b6e4540, 0x3fffa7c1819e90d8,
};
constexpr std::uint64_t kInvCentreBits[64] = {
    0x3fefc07f01fc07f0, 0x3fef44659e4a4271, 0x3feecc07b301ecc0, 0x3fee573ac901e574, 0x3fede5d6e3f8868a,
    0x3fed77b654b82c34, 0x3fed0cb58f6ec074, 0x3feca4b3055ee191, 0x3fec3f8f01c3f8f0, 0x3febdd2b899406f7,
    0x3feb7d6c3dda338b, 0x3feb2036406c80d9, 0x3feac5701ac5701b, 0x3fea6d01a6d01a6d, 0x3fea16d3f97a4b02,
    0x3fe9c2d14ee4a102, 0x3fe970e4f80cb872, 0x3fe920fb49d0e229, 0x3fe8d3018d3018d3, 0x3fe886e5f0abb04a,
    0x3fe83c977ab2bedd, 0x3fe7f405fd017f40, 0x3fe7ad2208e0ecc3, 0x3fe767dce434a9b1, 0x3fe724287f46debc,
    0x3fe6e1f76b4337c7, 0x3fe6a13cd1537290, 0x3fe661ec6a5122f9, 0x3fe623fa77016240, 0x3fe5e75bb8d015e7,
    0x3fe5ac056b015ac0, 0x3fe571ed3c506b3a, 0x3fe5390948f40feb, 0x3fe5015015015015, 0x3fe4cab88725af6e,
    0x3fe49539e3b2d067, 0x3fe460cbc7f5cf9a, 0x3fe42d6625d51f87, 0x3fe3fb013fb013fb, 0x3fe3c995a47babe7,
    0x3fe3991c2c187f63, 0x3fe3698df3de0748, 0x3fe33ae45b57bcb2, 0x3fe30d190130d190, 0x3fe2e025c04b8097,
    0x3fe2b404ad012b40, 0x3fe288b01288b013, 0x3fe25e22708092f1, 0x3fe23456789abcdf, 0x3fe20b470c67c0d9,
    0x3fe1e2ef3b3fb874, 0x3fe1bb4a4046ed29, 0x3fe19453808ca29c, 0x3fe16e0689427379, 0x3fe1485f0e0acd3b,
    0x3fe12358e75d3033, 0x3fe0fef010fef011, 0x3fe0db20a88f4696, 0x3fe0b7e6ec259dc8, 0x3fe0953f39010954,
    0x3fe073260a47f7c6, 0x3fe05197f7d73404, 0x3fe03091b51f5e1a, 0x3fe0101010101010,
};
constexpr std::uint64_t kLogCentreBits[64] = {
    0x3f7fe02a6b106799, 0x3f97b91b07d5b126, 0x3fa39e87b9febd68, 0x3fab42dd711971b9, 0x3fb16536eea37ae3,
    0x3fb51b073f06183c, 0x3fb8c345d6319b23, 0x3fbc5e548f5bc743, 0x3fbfec9131dbeabc, 0x3fc1b72ad52f67a2,
    0x3fc371fc201e8f75, 0x3fc526e5e3a1b438, 0x3fc6d60fe719d21b, 0x3fc87fa06520c911, 0x3fca23bc1fe2b561,
    0x3fcbc286742d8cd4, 0x3fcd5c216b4fbb94, 0x3fcef0adcbdc5935, 0x3fd0402594b4d041, 0x3fd1058bf9ae4ad4,
    0x3fd1c898c16999fb, 0x3fd2895a13de86a4, 0x3fd347dd9a987d56, 0x3fd404308686a7e4, 0x3fd4be5f957778a1,
    0x3fd5767717455a6c, 0x3fd62c82f2b9c796, 0x3fd6e08eaa2ba1e4, 0x3fd792a55fdd47a1, 0x3fd842d1da1e8b18,
    0x3fd8f11e873662c8, 0x3fd99d958117e08a, 0x3fda484090e5bb09, 0x3fdaf1293247786b, 0x3fdb9858969310fd,
    0x3fdc3dd7a7cdad4d, 0x3fdce1af0b85f3ec, 0x3fdd83e7258a2f3e, 0x3fde24881a7c6c26, 0x3fdec399d2468cc1,
    0x3fdf6123fa7028ad, 0x3fdffd2e0857f497, 0x3fe04bdf9da926d2, 0x3fe0986f4f573521, 0x3fe0e44985d1cc8c,
    0x3fe12f719593efbd, 0x3fe179eabbd899a0, 0x3fe1c3b81f713c25, 0x3fe20cdcd192ab6e, 0x3fe2555bce98f7ca,
    0x3fe29d37fec2b08b, 0x3fe2e47436e40268, 0x3fe32b1339121d71, 0x3fe37117b54747b6, 0x3fe3b68449fffc23,
    0x3fe3fb5b84d16f43, 0x3fe43f9fe2f9ce67, 0x3fe48353d1ea88df, 0x3fe4c679afccee39, 0x3fe50913cc01686b,
    0x3fe54b2467999498, 0x3fe58cadb5cd7989, 0x3fe5cdb1dc6c1765, 0x3fe60e32f44788d9,
};

double power_of_two(int k) { return bits(static_cast<std::uint64_t>(k + 1023) << 52); }  // -1022 <= k <= 1023

// y * 2^k for a y in [0.5, 2] and k in [-1075, 1024], rounded once.
double scale(double y, int k) {
  if (k > 1023) return (y * 2.0) * power_of_two(k - 1);
  if (k >= -1021) return y * power_of_two(k);
  return (y * power_of_two(k + 1000)) * 0x1p-1000;
}

// exp(r) - 1 for |r| <= 0.0055: the series to r^6 (the next term is below 2^-60), evaluated pairwise.
double expm1_small(double r) {
  const double r2 = r * r;
  const double high = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0);
  return r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * high);
}

// ln x for a finite x > 0, with an absolute error of a few 1e-16: x = 2^k m, m near the centre
// c_i of its mantissa interval, r = m / c_i - 1 (|r| < 1/127), ln x = k ln 2 - ln(1/c_i) + ln(1 + r).
double log_table(double x) {
  int k = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    k = -54;
  }
  const auto b = std::bit_cast<std::uint64_t>(x);
  k += static_cast<int>(b >> 52) - 1023;
  const std::size_t i = (b >> 46) & 63;
  const double m = bits((b & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const double r = m * bits(kInvCentreBits[i]) - 1.0;  // the subtraction is exact
  const double r2 = r * r;
  // ln(1 + r) = r - r^2/2 + r^3/3 - ... - r^8/8; the next term is below 2^-63.
  const double a = -0.5 + r * (1.0 / 3.0);
  const double c = -0.25 + r * 0.2;
  const double e = (-1.0 / 6.0 + r * (1.0 / 7.0)) + r2 * -0.125;
  const double series = r + r2 * (a + r2 * (c + r2 * e));
  const double dk = k;
  return (dk * kLn2Hi + bits(kLogCentreBits[i])) + (series + dk * kLn2Lo);
}

}  // namespace

double exp(double x) {
  constexpr double kOverflow = bits(0x40862e42fefa39ef);   // 709.78...
  constexpr double kUnderflow = bits(0xc0874910d52d3051);  // -745.13...
  constexpr double kLn2Over64Hi = bits(0x3f862e42fee00000);
  constexpr double kLn2Over64Lo = bits(0x3d8a39ef35793c76);
  constexpr double k64OverLn2 = bits(0x40571547652b82fe);
  if (std::isnan(x)) return x;
  if (x > kOverflow) return kInf;
  if (x < kUnderflow) return 0.0;
  if (std::abs(x) < 0x1p-28) return 1.0 + x;
  // Rounded to the nearest integer by adding and taking away 1.5 * 2^52 (|x * 64 / ln 2| < 2^17), as
  // nearbyint rounds in the default mode, without a library call.
  constexpr double kRound = 0x1.8p52;
  const double kd = (x * k64OverLn2 + kRound) - kRound;
  const auto k = static_cast<int>(kd);
  const double r = (x - kd * kLn2Over64Hi) - kd * kLn2Over64Lo;  // kd * kLn2Over64Hi is exact
  const double t = bits(kExp2Bits[k & 63]);
  return scale(t + t * expm1_small(r), k >> 6);  // k >> 6 = floor(k / 64)
}

double log(double x) {
  using constants::kLg1, constants::kLg2, constants::kLg3, constants::kLg4, constants::kLg5, constants::kLg6,
      constants::kLg7;

  if (std::isnan(x) || x < 0) return kNaN;
  if (x == 0) return -kInf;
  if (x == kInf) return x;
  int k = 0;
  if (x < 0x1p-1022) {  // subnormal: scale into the normal range
    k -= 54;
    x *= 0x1p54;
  }
  std::uint64_t b = std::bit_cast<std::uint64_t>(x);
  auto hx = static_cast<std::int32_t>(b >> 32);
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  const std::int32_t i = (hx + 0x95f64) & 0x100000;
  // Normalise the mantissa into [sqrt(2)/2, sqrt(2)).
  b = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx | (i ^ 0x3ff00000))) << 32) | (b & 0xffffffffULL);
  x = std::bit_cast<double>(b);
  k += i >> 20;
  const double f = x - 1.0;
  const double dk = k;
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == 0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const double r = t2 + t1;
  if (((hx - 0x6147a) | (0x6b851 - hx)) > 0) {
    const double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

double pow(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || x < 0) return kNaN;
  if (y == 0) return 1.0;
  if (x == 0) return y > 0 ? 0.0 : kInf;
  if (x == kInf) return y > 0 ? kInf : 0.0;
  return exp(y * log_table(x));
}

namespace {

// ln c_i of the centres c_i = 1 + (i + 1/2) / 128 of 128 mantissa intervals, and 1 / c_i, computed
// once by the IEEE operations of log_table (the same on every machine).
struct QuickLogTable {
  double inverse[128];
  double log[128];
  QuickLogTable() {
    for (int i = 0; i < 128; ++i) {
      const double c = 1.0 + (i + 0.5) / 128.0;
      inverse[i] = 1.0 / c;
      log[i] = -log_table(inverse[i]);  // ln c as -ln(1/c): the product m / c below uses 1/c
    }
  }
};

const QuickLogTable& quick_log_table() {
  static const QuickLogTable table;
  return table;
}

}  // namespace

double pow_quick(double x, double y) {
  constexpr double kLn2Over64Hi = bits(0x3f862e42fee00000);
  constexpr double kLn2Over64Lo = bits(0x3d8a39ef35793c76);
  constexpr double k64OverLn2 = bits(0x40571547652b82fe);
  constexpr double kRound = 0x1.8p52;
  if (!(x >= 0x1p-1022 && x < kInf)) return pow(x, y);
  const QuickLogTable& table = quick_log_table();
  // ln x = k ln 2 + ln c_i + ln(1 + r), r = m / c_i - 1 with |r| < 1/256: the series to r^5.
  const auto b = std::bit_cast<std::uint64_t>(x);
  const int k = static_cast<int>(b >> 52) - 1023;
  const std::size_t i = (b >> 45) & 127;
  const double m = bits((b & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const double r = m * table.inverse[i] - 1.0;
  const double r2 = r * r;
  const double series = r + r2 * ((-0.5 + r * (1.0 / 3.0)) + r2 * (-0.25 + r * 0.2));
  const double dk = k;
  const double t = y * ((dk * kLn2Hi + table.log[i]) + (series + dk * kLn2Lo));
  if (!(std::abs(t) <= 700)) return pow(x, y);
  // e^t = 2^(j / 64) e^s with |s| <= ln 2 / 128: the series of e^s - 1 to s^4.
  const double jd = (t * k64OverLn2 + kRound) - kRound;
  const auto j = static_cast<int>(jd);
  const double s = (t - jd * kLn2Over64Hi) - jd * kLn2Over64Lo;
  const double s2 = s * s;
  const double em1 = s + s2 * ((0.5 + s * (1.0 / 6.0)) + s2 * (1.0 / 24.0));
  const double two_j = bits(kExp2Bits[j & 63]);
  return (two_j + two_j * em1) * power_of_two(j >> 6);  // |j >> 6| <= 1010: a normal power of two
}

FixedPower::FixedPower(double b) : b_(b) {
  per_octave_ = 64.0 * b;
  scale_ = 64.0 * b * constants::kInvLn2;
  half_ = scale_ * -0.5;
  third_ = scale_ * (1.0 / 3.0);
  for (int i = 0; i < 128; ++i) {
    inverse_[i] = 1.0 / (1.0 + (i + 0.5) / 128.0);
    log_[i] = -log_table(inverse_[i]) * scale_;
  }
  for (int j = 0; j < 64; ++j) two_bits_[j] = kExp2Bits[j];
}

SinCos sin_cos(double x) {
  constexpr double kS1 = bits(0xbfc5555555555549);
  constexpr double kS2 = bits(0x3f8111111110f8a6);
  constexpr double kS3 = bits(0xbf2a01a019c161d5);
  constexpr double kS4 = bits(0x3ec71de357b1fe7d);
  constexpr double kS5 = bits(0xbe5ae5e68a2b9ceb);
  constexpr double kS6 = bits(0x3de5d93a5acfd57c);
  constexpr double kC1 = bits(0x3fa555555555554c);
  constexpr double kC2 = bits(0xbf56c16c16c15177);
  constexpr double kC3 = bits(0x3efa01a019cb1590);
  constexpr double kC4 = bits(0xbe927e4f809c52ad);
  constexpr double kC5 = bits(0x3e21ee9ebdb4b1c4);
  constexpr double kC6 = bits(0xbda8fae9be8838d4);
  constexpr double kPio2Hi = bits(0x3ff921fb54400000);  // pi/2, first 33 bits
  constexpr double kPio2Lo = bits(0x3dd0b4611a626331);  // pi/2 - kPio2Hi
  constexpr double kTwoOverPi = bits(0x3fe45f306dc9c883);

  if (!(std::abs(x) <= 1e6)) return {kNaN, kNaN};
  const double n = std::nearbyint(x * kTwoOverPi);
  const double r = (x - n * kPio2Hi) - n * kPio2Lo;  // n * kPio2Hi is exact
  const double z = r * r;
  const double s = r + z * r * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
  const double c = 1.0 - (0.5 * z - z * (z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))))));
  switch (static_cast<std::int64_t>(n) & 3) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

}  // namespace morvantix::portable
