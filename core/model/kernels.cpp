#include "core/model/kernels.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// The vector helpers are inlined into functions of one instruction set each and never cross a
// call boundary between sets, so the ABI note about passing wide vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace morvantix::model::kernels {

namespace {

#include "core/model/erf_table.inc"

constexpr double kInvSqrt2Head = kInvGeluDivisorHead;
constexpr double kInvSqrt2Tail = kInvGeluDivisorTail;
constexpr std::size_t kRowsPerBatch = 192;  // token rows encoded together (cells x tokens)
constexpr std::size_t kFixedWidth = 128;    // input width of the linear layers compiled for it

// ---- vector types (GCC vector extensions: element-wise IEEE operations of any width) ----

typedef float vf4 __attribute__((vector_size(16)));
typedef float vf8 __attribute__((vector_size(32)));
typedef float vf16 __attribute__((vector_size(64)));
typedef std::int32_t vi4 __attribute__((vector_size(16)));
typedef std::int32_t vi8 __attribute__((vector_size(32)));
typedef std::int32_t vi16 __attribute__((vector_size(64)));

template <class V>
constexpr std::size_t lanes = sizeof(V) / sizeof(float);

template <class V>
[[gnu::always_inline]] inline V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
[[gnu::always_inline]] inline void store(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}
// A constant in every lane.
template <class V, class T>
[[gnu::always_inline]] inline V broadcast(T x) {
  return V{} + x;
}

// ---- scalar functions (the definition every vector form reproduces lane by lane) ----

[[gnu::always_inline]] inline double erf_scalar(double z) {
  const double a = z < 0 ? -z : z;
  double r;
  if (a < 4.0) {
    const int i = static_cast<int>(a * 16.0);
    const double u = (a - (static_cast<double>(i) * 0.0625 + 0.03125)) * 32.0;
    const double* c = kErfCoefficients[i];
    double p = c[kErfDegree];
    for (int k = kErfDegree - 1; k >= 0; --k) p = p * u + c[k];
    r = p;
  } else if (a >= 4.0) {
    r = 1.0;
  } else {
    return z;  // NaN
  }
  return z < 0 ? -r : r;
}

[[gnu::always_inline]] inline float gelu_scalar(float x) {
  const double xd = x;
  const float e = static_cast<float>(erf_scalar(xd * kInvSqrt2Head + xd * kInvSqrt2Tail));
  return (x * 0.5f) * (1.0f + e);
}

constexpr float kExpLow = -104.0f;       // e^x rounds to 0 below
constexpr float kExpHigh = 88.7228394f;  // e^x overflows above
constexpr float kLog2e = 1.44269504f;
constexpr float kRoundMagic = 12582912.0f;  // 1.5 * 2^23: adding and subtracting rounds to an integer
constexpr float kLn2Hi = 0.693359375f;
constexpr float kLn2Lo = -2.12194440e-4f;
constexpr float kExpP[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                           4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};

[[gnu::always_inline]] inline float exp_scalar(float x) {
  if (x != x) return x;
  if (!(x > kExpLow)) return 0.0f;
  if (x > kExpHigh) return std::numeric_limits<float>::infinity();
  const float n = (x * kLog2e + kRoundMagic) - kRoundMagic;
  float r = x - n * kLn2Hi;
  r = r - n * kLn2Lo;
  float p = kExpP[0];
  for (int k = 1; k < 6; ++k) p = p * r + kExpP[k];
  float y = p * (r * r) + r + 1.0f;
  const std::int32_t ni = static_cast<std::int32_t>(n);
  const std::int32_t n1 = ni / 2;
  const std::int32_t n2 = ni - n1;
  y = y * std::bit_cast<float>(static_cast<std::uint32_t>(n1 + 127) << 23);
  y = y * std::bit_cast<float>(static_cast<std::uint32_t>(n2 + 127) << 23);
  return y;
}

// ---- vector forms ----

template <class V, class VI>
[[gnu::always_inline]] inline V exp_vector(V x) {
  const V low = broadcast<V>(kExpLow);
  const V high = broadcast<V>(kExpHigh);
  V xc = x > low ? x : low;
  xc = xc < high ? xc : high;
  const V n = (xc * kLog2e + kRoundMagic) - kRoundMagic;
  V r = xc - n * kLn2Hi;
  r = r - n * kLn2Lo;
  V p = broadcast<V>(kExpP[0]);
  for (int k = 1; k < 6; ++k) p = p * r + kExpP[k];
  V y = p * (r * r) + r + 1.0f;
  const VI ni = __builtin_convertvector(n, VI);
  const VI n1 = ni / 2;
  const VI n2 = ni - n1;
  y = y * (V)((n1 + 127) << 23);
  y = y * (V)((n2 + 127) << 23);
  y = x > low ? y : broadcast<V>(0.0f);
  y = x > high ? broadcast<V>(std::numeric_limits<float>::infinity()) : y;
  return x == x ? y : x;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Four coefficients of four lanes' intervals: r[l] is lane l's row of the table; c[j] gets
// coefficient q + j of every lane (a 4 x 4 transpose of doubles).
[[gnu::always_inline]] inline __attribute__((target("avx2"))) void erf_coefficients4(const double* const (&r)[4], int q,
                                                                                     __m256d (&c)[4]) {
  const __m256d a0 = _mm256_loadu_pd(r[0] + q), a1 = _mm256_loadu_pd(r[1] + q);
  const __m256d a2 = _mm256_loadu_pd(r[2] + q), a3 = _mm256_loadu_pd(r[3] + q);
  const __m256d t0 = _mm256_unpacklo_pd(a0, a1), t1 = _mm256_unpackhi_pd(a0, a1);
  const __m256d t2 = _mm256_unpacklo_pd(a2, a3), t3 = _mm256_unpackhi_pd(a2, a3);
  c[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  c[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  c[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  c[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// GELU of the first 8 x ⌊count / 8⌋ values in place with AVX2 (the AVX-512 kernels use it too);
// returns how many it did. erf_scalar four lanes at a time: each lane's interval row (one cache
// line) is loaded whole and the rows of four lanes are transposed into coefficient vectors (a
// gather per coefficient costs several times more on processors with slow gathers).
__attribute__((target("avx2"))) std::size_t gelu_avx2_blocks(float* v, std::size_t count) {
  static_assert(kErfDegree == 7, "the coefficient rows are read in two groups of four");
  std::size_t done = 0;
  for (; done + 8 <= count; done += 8, v += 8) {
    constexpr int N = 2;
    __m256d z[N], a[N], u[N], p[N];
    __m128 x[N];
    const double* rows[N][4];
    const __m256d zero = _mm256_setzero_pd(), four = _mm256_set1_pd(4.0), sign = _mm256_set1_pd(-0.0);
    for (int n = 0; n < N; ++n) {
      x[n] = _mm_loadu_ps(v + 4 * n);
      const __m256d xd = _mm256_cvtps_pd(x[n]);
      z[n] = _mm256_add_pd(_mm256_mul_pd(xd, _mm256_set1_pd(kInvSqrt2Head)),
                           _mm256_mul_pd(xd, _mm256_set1_pd(kInvSqrt2Tail)));
      a[n] = _mm256_andnot_pd(sign, z[n]);
      const __m256d ac = _mm256_and_pd(a[n], _mm256_cmp_pd(a[n], four, _CMP_LT_OQ));
      const __m128i i32 = _mm256_cvttpd_epi32(_mm256_mul_pd(ac, _mm256_set1_pd(16.0)));
      u[n] = _mm256_mul_pd(
          _mm256_sub_pd(ac, _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(i32), _mm256_set1_pd(0.0625)),
                                          _mm256_set1_pd(0.03125))),
          _mm256_set1_pd(32.0));
      alignas(16) std::int32_t index[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(index), i32);
      for (int l = 0; l < 4; ++l) rows[n][l] = kErfCoefficients[index[l]];
    }
    // Horner's rule from the highest coefficient down, as erf_scalar does.
    for (int q = 4; q >= 0; q -= 4) {
      for (int n = 0; n < N; ++n) {
        __m256d c[4];
        erf_coefficients4(rows[n], q, c);
        if (q == 4) {
          p[n] = c[3];
        } else {
          p[n] = _mm256_add_pd(_mm256_mul_pd(p[n], u[n]), c[3]);
        }
        p[n] = _mm256_add_pd(_mm256_mul_pd(p[n], u[n]), c[2]);
        p[n] = _mm256_add_pd(_mm256_mul_pd(p[n], u[n]), c[1]);
        p[n] = _mm256_add_pd(_mm256_mul_pd(p[n], u[n]), c[0]);
      }
    }
    for (int n = 0; n < N; ++n) {
      __m256d r = _mm256_blendv_pd(_mm256_set1_pd(1.0), p[n], _mm256_cmp_pd(a[n], four, _CMP_LT_OQ));
      r = _mm256_blendv_pd(r, _mm256_xor_pd(r, sign), _mm256_cmp_pd(z[n], zero, _CMP_LT_OQ));
      r = _mm256_blendv_pd(z[n], r, _mm256_cmp_pd(a[n], a[n], _CMP_EQ_OQ));
      const __m128 e = _mm256_cvtpd_ps(r);
      _mm_storeu_ps(v + 4 * n, _mm_mul_ps(_mm_mul_ps(x[n], _mm_set1_ps(0.5f)), _mm_add_ps(_mm_set1_ps(1.0f), e)));
    }
  }
  return done;
}
#endif

// ---- the kernels, written once for every vector width ----

struct Generic {
  using V = vf4;
  using VI = vi4;
  static constexpr int kRows = 4, kVectors = 2;
  static constexpr bool kFused = false;
  static constexpr bool kRowErf = false;
};
struct Avx2 {
  using V = vf8;
  using VI = vi8;
  static constexpr int kRows = 6, kVectors = 2;
  static constexpr bool kFused = true;
  static constexpr bool kRowErf = true;
};
struct Avx512 {
  using V = vf16;
  using VI = vi16;
  static constexpr int kRows = 14, kVectors = 2;
  static constexpr bool kFused = true;
  static constexpr bool kRowErf = true;
};

// a·b + c for the products of the matrix kernels: with one rounding (fused multiply-add) on the
// vector sets, which all have it, so that their products agree bit for bit; with two on the
// generic one. The kernel templates are compiled for no set in particular and inlined into each
// set's entry points, where a fused intrinsic cannot be inlined into them; the instruction is
// written out instead.
#if defined(__GNUC__) && defined(__x86_64__)
template <class V>
[[gnu::always_inline]] inline V fused(V a, V b, V c) {
  asm("vfmadd231ps %[a], %[b], %[c]" : [c] "+v"(c) : [a] "v"(a), [b] "v"(b));
  return c;
}
template <>
[[gnu::always_inline]] inline float fused(float a, float b, float c) {
  asm("vfmadd231ss %[a], %[b], %[c]" : [c] "+v"(c) : [a] "v"(a), [b] "v"(b));
  return c;
}
#endif
template <class Cfg, class V>
[[gnu::always_inline]] inline V madd(V a, V b, V c) {
  if constexpr (Cfg::kFused) {
    return fused(a, b, c);
  } else {
    return a * b + c;
  }
}

// R rows x (C vectors) of outputs, columns [0, columns). `In` is std::size_t or, for the encoder's
// widths, a compile-time constant, which keeps the rows' offsets out of registers. With Add, each
// result is added to the value y holds (y + result), as a residual connection does.
template <class Cfg, int R, int C, bool Add, class In>
[[gnu::always_inline]] inline void linear_tile(const float* __restrict x, In in, const float* __restrict wt,
                                               const float* __restrict bias, std::size_t out, std::size_t columns,
                                               float* __restrict y) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  for (std::size_t n0 = 0; n0 < columns; n0 += C * W) {
    V acc[R][C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
      const V b = load<V>(bias + n0 + c * W);
#pragma GCC unroll 16
      for (int i = 0; i < R; ++i) acc[i][c] = b;
    }
    const float* wk = wt + n0;
    for (std::size_t k = 0; k < in; ++k, wk += out) {
      V w[C];
#pragma GCC unroll 4
      for (int c = 0; c < C; ++c) w[c] = load<V>(wk + c * W);
#pragma GCC unroll 16
      for (int i = 0; i < R; ++i) {
        // x - (+0) is x exactly (also -0 and NaN); written inline, this compiles to one broadcast
        // load, where other forms make the compiler build the vector lane by lane.
        const V xi = x[i * in + k] - V{};
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) acc[i][c] = madd<Cfg>(xi, w[c], acc[i][c]);
      }
    }
#pragma GCC unroll 16
    for (int i = 0; i < R; ++i) {
#pragma GCC unroll 4
      for (int c = 0; c < C; ++c) {
        float* yi = y + i * out + n0 + c * W;
        if constexpr (Add) {
          store(yi, load<V>(yi) + acc[i][c]);
        } else {
          store(yi, acc[i][c]);
        }
      }
    }
  }
}

// The last rows (fewer than a full tile) in one tile of their number.
template <class Cfg, int R, int C, bool Add, class In>
[[gnu::always_inline]] inline void linear_rest(const float* __restrict x, std::size_t rows, In in,
                                               const float* __restrict wt, const float* __restrict bias,
                                               std::size_t out, std::size_t columns, float* __restrict y) {
  if constexpr (R > 0) {
    if (rows == R) return linear_tile<Cfg, R, C, Add>(x, in, wt, bias, out, columns, y);
    linear_rest<Cfg, R - 1, C, Add>(x, rows, in, wt, bias, out, columns, y);
  }
}

// One strip of output columns at a time through every row, so the strip's weights stay in the
// first-level cache while the rows pass.
template <class Cfg, bool Add = false>
[[gnu::always_inline]] inline void linear_impl(const float* __restrict x, std::size_t rows, std::size_t in,
                                               const float* __restrict wt, const float* __restrict bias,
                                               std::size_t out, float* __restrict y) {
  using V = typename Cfg::V;
  constexpr std::size_t block = Cfg::kVectors * lanes<V>;
  const std::size_t columns = out - out % block;
  if (columns > 0) {
    auto tiles = [&](auto width) __attribute__((always_inline)) {
      for (std::size_t n0 = 0; n0 < columns; n0 += block) {
        std::size_t r = 0;
        for (; r + Cfg::kRows <= rows; r += Cfg::kRows) {
          linear_tile<Cfg, Cfg::kRows, Cfg::kVectors, Add>(x + r * in, width, wt + n0, bias + n0, out, block,
                                                           y + r * out + n0);
        }
        linear_rest<Cfg, Cfg::kRows - 1, Cfg::kVectors, Add>(x + r * in, rows - r, width, wt + n0, bias + n0, out,
                                                             block, y + r * out + n0);
      }
    };
    if (in == kFixedWidth) {
      tiles(std::integral_constant<std::size_t, kFixedWidth>{});
    } else {
      tiles(in);
    }
  }
  // Remaining columns, eight rows at a time.
  for (std::size_t n = columns; n < out; ++n) {
    std::size_t r0 = 0;
    for (; r0 + 8 <= rows; r0 += 8) {
      float acc[8];
      for (int i = 0; i < 8; ++i) acc[i] = bias[n];
      for (std::size_t k = 0; k < in; ++k) {
        const float w = wt[k * out + n];
        for (int i = 0; i < 8; ++i) acc[i] = madd<Cfg>(x[(r0 + i) * in + k], w, acc[i]);
      }
      for (int i = 0; i < 8; ++i) {
        float& yi = y[(r0 + i) * out + n];
        yi = Add ? yi + acc[i] : acc[i];
      }
    }
    for (; r0 < rows; ++r0) {
      float acc = bias[n];
      for (std::size_t k = 0; k < in; ++k) acc = madd<Cfg>(x[r0 * in + k], wt[k * out + n], acc);
      float& yi = y[r0 * out + n];
      yi = Add ? yi + acc : acc;
    }
  }
}

template <class Cfg>
[[gnu::always_inline]] inline void gelu_impl(float* v, std::size_t n) {
  std::size_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
  if constexpr (Cfg::kRowErf) i = gelu_avx2_blocks(v, n);
#endif
  for (; i < n; ++i) v[i] = gelu_scalar(v[i]);
}

// Shuffle masks of a W x W transpose: at the stage of half-size h, lane l of the low result takes
// a[l] or b[l - h], of the high result a[l + h] or b[l].
template <class VI, std::size_t W, std::size_t... L>
constexpr VI transpose_mask(std::size_t h, bool high, std::index_sequence<L...>) {
  return VI{static_cast<typename std::remove_reference_t<decltype(VI{}[0])>>(high ? ((L & h) ? W + L : L + h)
                                                                                  : ((L & h) ? W + L - h : L))...};
}

// Transposes W rows of W lanes in place (row i becomes column i).
template <class V, class VI>
[[gnu::always_inline]] inline void transpose(V (&r)[lanes<V>]) {
  constexpr std::size_t W = lanes<V>;
  [&]<std::size_t... H>(std::index_sequence<H...>) __attribute__((always_inline)) {
    (
        [&]() __attribute__((always_inline)) {
          constexpr std::size_t h = W >> (H + 1);
          constexpr VI lo = transpose_mask<VI, W>(h, false, std::make_index_sequence<W>{});
          constexpr VI hi = transpose_mask<VI, W>(h, true, std::make_index_sequence<W>{});
          for (std::size_t i = 0; i < W; ++i) {
            if (i & h) continue;
            const V a = r[i], b = r[i + h];
            r[i] = __builtin_shuffle(a, b, lo);
            r[i + h] = __builtin_shuffle(a, b, hi);
          }
        }(),
        ...);
  }
  (std::make_index_sequence<std::bit_width(W) - 1>{});
}

// Mean and 1 ÷ √(variance + eps) of each row, both sums running from the first value to the
// last: W rows at a time through transposed blocks where the widths allow, else eight rows side
// by side.
template <class Cfg>
[[gnu::always_inline]] inline void row_statistics(const float* __restrict x, std::size_t rows, std::size_t d, float eps,
                                                  float* __restrict mean, float* __restrict rstd) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  const float count = static_cast<float>(d);
  std::size_t r0 = 0;
  if (d % W == 0) {
    for (; r0 + W <= rows; r0 += W) {
      const float* xr = x + r0 * d;
      V block[W];
      V sum = V{};
      for (std::size_t c0 = 0; c0 < d; c0 += W) {
        for (std::size_t i = 0; i < W; ++i) block[i] = load<V>(xr + i * d + c0);
        transpose<V, typename Cfg::VI>(block);
        for (std::size_t c = 0; c < W; ++c) sum = sum + block[c];
      }
      const V m = sum / count;
      V var = V{};
      for (std::size_t c0 = 0; c0 < d; c0 += W) {
        for (std::size_t i = 0; i < W; ++i) block[i] = load<V>(xr + i * d + c0);
        transpose<V, typename Cfg::VI>(block);
        for (std::size_t c = 0; c < W; ++c) {
          const V delta = block[c] - m;
          var = var + delta * delta;
        }
      }
      for (std::size_t i = 0; i < W; ++i) {
        mean[r0 + i] = m[i];
        rstd[r0 + i] = 1.0f / std::sqrt(var[i] / count + eps);
      }
    }
  }
  constexpr std::size_t R = 8;
  for (; r0 < rows; r0 += R) {
    const std::size_t m = std::min(R, rows - r0);
    const float* xr = x + r0 * d;
    float sum[R] = {}, var[R] = {};
    for (std::size_t c = 0; c < d; ++c) {
      for (std::size_t i = 0; i < m; ++i) sum[i] = sum[i] + xr[i * d + c];
    }
    for (std::size_t i = 0; i < m; ++i) sum[i] = sum[i] / count;
    for (std::size_t c = 0; c < d; ++c) {
      for (std::size_t i = 0; i < m; ++i) {
        const float delta = xr[i * d + c] - sum[i];
        var[i] = var[i] + delta * delta;
      }
    }
    for (std::size_t i = 0; i < m; ++i) {
      mean[r0 + i] = sum[i];
      rstd[r0 + i] = 1.0f / std::sqrt(var[i] / count + eps);
    }
  }
}

template <class Cfg>
[[gnu::always_inline]] inline void layer_norm_impl(const float* __restrict x, std::size_t rows, std::size_t d,
                                                   const float* __restrict weight, const float* __restrict bias,
                                                   float eps, float* __restrict y, float* __restrict mean,
                                                   float* __restrict rstd) {
  row_statistics<Cfg>(x, rows, d, eps, mean, rstd);
  for (std::size_t r = 0; r < rows; ++r) {
    const float* xi = x + r * d;
    float* yi = y + r * d;
    const float m = mean[r], s = rstd[r];
    for (std::size_t c = 0; c < d; ++c) yi[c] = (xi[c] - m) * s * weight[c] + bias[c];
  }
}

// Calls f(std::integral_constant<std::size_t, n>) for a runtime n from 1 to N.
template <std::size_t N, class F>
[[gnu::always_inline]] inline void with_count(std::size_t n, F&& f) {
  if constexpr (N > 0) {
    if (n == N) return f(std::integral_constant<std::size_t, N>{});
    with_count<N - 1>(n, f);
  }
}

// Queries of one head transposed: queries_t[c * tp + i] = q_i[c] for the t rows, 0 for the padding
// up to tp, W rows by W columns at a time where the head's width allows.
template <class Cfg>
[[gnu::always_inline]] inline void transpose_queries(const float* __restrict base, std::size_t t, std::size_t tp,
                                                     std::size_t stride, std::size_t hw, float* __restrict queries_t) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  if (hw % W != 0) {
    for (std::size_t c = 0; c < hw; ++c) {
      float* qt = queries_t + c * tp;
      for (std::size_t i = 0; i < t; ++i) qt[i] = base[i * stride + c];
      for (std::size_t i = t; i < tp; ++i) qt[i] = 0.0f;
    }
    return;
  }
  V block[W];
  for (std::size_t i0 = 0; i0 < tp; i0 += W) {
    for (std::size_t c0 = 0; c0 < hw; c0 += W) {
      for (std::size_t i = 0; i < W; ++i) block[i] = i0 + i < t ? load<V>(base + (i0 + i) * stride + c0) : V{};
      transpose<V, typename Cfg::VI>(block);
      for (std::size_t c = 0; c < W; ++c) store(queries_t + (c0 + c) * tp + i0, block[c]);
    }
  }
}

// Scores of NV vectors of query lanes against JN key rows from j0: weights[j * tp + i] =
// (q_i · k_j) × scale, the products added over the head's columns in order.
template <class Cfg, std::size_t NV, std::size_t JN>
[[gnu::always_inline]] inline void score_block(const float* __restrict queries_t, const float* __restrict keys,
                                               std::size_t stride, std::size_t hw, std::size_t tp, std::size_t lane0,
                                               std::size_t j0, typename Cfg::V scale, float* __restrict weights) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  V acc[NV][JN];
#pragma GCC unroll 16
  for (std::size_t n = 0; n < NV * JN; ++n) acc[n / JN][n % JN] = V{};
  const float* k = keys + j0 * stride;
  for (std::size_t c = 0; c < hw; ++c) {
    V q[NV];
#pragma GCC unroll 4
    for (std::size_t v = 0; v < NV; ++v) q[v] = load<V>(queries_t + c * tp + lane0 + v * W);
#pragma GCC unroll 16
    for (std::size_t jj = 0; jj < JN; ++jj) {
      const V kj = k[jj * stride + c] - V{};
#pragma GCC unroll 4
      for (std::size_t v = 0; v < NV; ++v) acc[v][jj] = madd<Cfg>(kj, q[v], acc[v][jj]);
    }
  }
#pragma GCC unroll 16
  for (std::size_t jj = 0; jj < JN; ++jj) {
#pragma GCC unroll 4
    for (std::size_t v = 0; v < NV; ++v) store(weights + (j0 + jj) * tp + lane0 + v * W, acc[v][jj] * scale);
  }
}

// Outputs of IN query rows from i0 over NC vectors of head columns from c0: out_i = Σ_j w(i, j) · v_j,
// added in order of j.
template <class Cfg, std::size_t NC, std::size_t IN>
[[gnu::always_inline]] inline void output_block(const float* __restrict weights, const float* __restrict values,
                                                std::size_t stride, std::size_t t, std::size_t tp, std::size_t i0,
                                                std::size_t c0, float* __restrict out, std::size_t d) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  V acc[IN][NC];
#pragma GCC unroll 16
  for (std::size_t n = 0; n < IN * NC; ++n) acc[n / NC][n % NC] = V{};
  for (std::size_t j = 0; j < t; ++j) {
    V v[NC];
#pragma GCC unroll 4
    for (std::size_t m = 0; m < NC; ++m) v[m] = load<V>(values + j * stride + c0 + m * W);
    const float* wj = weights + j * tp + i0;
#pragma GCC unroll 16
    for (std::size_t ii = 0; ii < IN; ++ii) {
      const V wij = wj[ii] - V{};
#pragma GCC unroll 4
      for (std::size_t m = 0; m < NC; ++m) acc[ii][m] = madd<Cfg>(wij, v[m], acc[ii][m]);
    }
  }
#pragma GCC unroll 16
  for (std::size_t ii = 0; ii < IN; ++ii) {
#pragma GCC unroll 4
    for (std::size_t m = 0; m < NC; ++m) store(out + (i0 + ii) * d + c0 + m * W, acc[ii][m]);
  }
}

// Self-attention of `cells` cells of t tokens; qkv rows hold query, key and value (3d values each).
// Per head, with the queries transposed (lanes = query rows i), scores(i, j) = (q_i · k_j) × scale
// summed over the head's columns in order; each row's largest score is subtracted, the exponentials
// are summed over j in order and multiplied by the reciprocal of the sum; the output row i is
// Σ_j w(i, j) · v_j, added in order of j. Both products are computed in register tiles of two
// vectors by several rows, so that each loaded value feeds several multiply-adds.
template <class Cfg>
[[gnu::always_inline]] inline void attention_impl(const EncoderWeights& w, const float* __restrict qkv,
                                                  std::size_t cells, std::size_t t, float* __restrict out,
                                                  float* __restrict weights, float* __restrict queries_t) {
  using V = typename Cfg::V;
  constexpr std::size_t W = lanes<V>;
  constexpr std::size_t JB = 6;  // key rows whose scores are computed together, two lane vectors wide
  constexpr std::size_t IB = 6;  // query rows whose outputs are computed together, two column vectors wide
  const std::size_t d = w.d_model, hw = w.head_width, stride = 3 * d;
  const std::size_t tp = (t + W - 1) / W * W;
  const V scale = broadcast<V>(w.attention_scale);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const float* base = qkv + cell * t * stride;
    float* cell_out = out + cell * t * d;
    for (std::size_t h = 0; h < w.heads; ++h) {
      const std::size_t qo = h * hw, ko = d + h * hw, vo = 2 * d + h * hw;
      transpose_queries<Cfg>(base + qo, t, tp, stride, hw, queries_t);
      std::size_t lane0 = 0;
      auto scores = [&]<std::size_t NV>() __attribute__((always_inline)) {
        std::size_t j0 = 0;
        for (; j0 + JB <= t; j0 += JB) {
          score_block<Cfg, NV, JB>(queries_t, base + ko, stride, hw, tp, lane0, j0, scale, weights);
        }
        with_count<JB - 1>(
            t - j0, [&](auto count) __attribute__((always_inline)) {
              score_block<Cfg, NV, decltype(count)::value>(queries_t, base + ko, stride, hw, tp, lane0, j0, scale,
                                                           weights);
            });
      };
      for (; lane0 + 2 * W <= tp; lane0 += 2 * W) scores.template operator()<2>();
      if (lane0 < tp) scores.template operator()<1>();
      for (lane0 = 0; lane0 < tp; lane0 += W) {
        float* s = weights + lane0;
        V largest = load<V>(s);
        for (std::size_t j = 1; j < t; ++j) {
          const V sj = load<V>(s + j * tp);
          largest = sj > largest ? sj : largest;
        }
        V total = V{};
        for (std::size_t j = 0; j < t; ++j) {
          const V e = exp_vector<V, typename Cfg::VI>(load<V>(s + j * tp) - largest);
          store(s + j * tp, e);
          total = total + e;
        }
        const V inverse = 1.0f / total;
        for (std::size_t j = 0; j < t; ++j) store(s + j * tp, load<V>(s + j * tp) * inverse);
      }
      if (hw % W == 0) {
        std::size_t c0 = 0;
        auto outputs = [&]<std::size_t NC>() __attribute__((always_inline)) {
          std::size_t i0 = 0;
          for (; i0 + IB <= t; i0 += IB) {
            output_block<Cfg, NC, IB>(weights, base + vo, stride, t, tp, i0, c0, cell_out + qo, d);
          }
          with_count<IB - 1>(
              t - i0, [&](auto count) __attribute__((always_inline)) {
                output_block<Cfg, NC, decltype(count)::value>(weights, base + vo, stride, t, tp, i0, c0, cell_out + qo,
                                                              d);
              });
        };
        for (; c0 + 2 * W <= hw; c0 += 2 * W) outputs.template operator()<2>();
        if (c0 < hw) outputs.template operator()<1>();
      } else {
        for (std::size_t i = 0; i < t; ++i) {
          float* o = cell_out + i * d + qo;
          for (std::size_t c = 0; c < hw; ++c) o[c] = 0.0f;
          for (std::size_t j = 0; j < t; ++j) {
            const float weight = weights[j * tp + i];
            const float* v = base + j * stride + vo;
            for (std::size_t c = 0; c < hw; ++c) o[c] = madd<Cfg>(weight, v[c], o[c]);
          }
        }
      }
    }
  }
}

// The mean of `rows` rows of `width` values: (row 0 + row 1 + ...) × inverse, summed in row order.
[[gnu::always_inline]] inline void mean_of_rows(const float* __restrict x, std::size_t rows, std::size_t width,
                                                float inverse, float* __restrict out) {
  for (std::size_t c = 0; c < width; ++c) out[c] = x[c];
  for (std::size_t j = 1; j < rows; ++j) {
    const float* xj = x + j * width;
    for (std::size_t c = 0; c < width; ++c) out[c] = out[c] + xj[c];
  }
  for (std::size_t c = 0; c < width; ++c) out[c] = out[c] * inverse;
}

// Adds the time since the previous lap to one stage, when stage times are collected.
class StageClock {
 public:
  explicit StageClock(StageTimes* times) : times_(times) {
    if (times_) last_ = std::chrono::steady_clock::now();
  }
  void lap(double StageTimes::*stage) {
    if (!times_) return;
    const auto now = std::chrono::steady_clock::now();
    times_->*stage += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  StageTimes* times_;
  std::chrono::steady_clock::time_point last_;
};

template <class Cfg>
[[gnu::always_inline]] inline void encode_impl(const EncoderWeights& w, const std::uint32_t* tokens, std::size_t t,
                                               const float* values, std::size_t cells, float* out, Workspace& ws) {
  if (cells == 0 || t == 0) return;
  const std::size_t d = w.d_model, ff = w.ff;
  const std::size_t batch = std::max<std::size_t>(1, kRowsPerBatch / t);
  const std::size_t max_rows = std::min(batch, cells) * t;
  const std::size_t tp = (t + lanes<typename Cfg::V> - 1) / lanes<typename Cfg::V> * lanes<typename Cfg::V>;
  // Three buffers of rows: the residual stream; the normalised rows, then the attention output;
  // the query-key-value rows, then the feed-forward hidden rows. The residual additions are made
  // as the projections are stored.
  ws.state.resize(max_rows * d);
  ws.normed.resize(max_rows * std::max(d, ff));
  ws.qkv.resize(max_rows * std::max(3 * d, ff));
  ws.scores.resize(t * tp);
  ws.queries_t.resize(w.head_width * tp);
  float* state = ws.state.data();
  float* normed = ws.normed.data();
  float* hidden = ws.qkv.data();
  ws.row_mean.resize(max_rows);
  ws.row_rstd.resize(max_rows);
  float* mean = ws.row_mean.data();
  float* rstd = ws.row_rstd.data();
  const float inverse_t = 1.0f / static_cast<float>(t);
  StageClock clock(ws.times);

  for (std::size_t c0 = 0; c0 < cells; c0 += batch) {
    const std::size_t nb = std::min(batch, cells - c0);
    const std::size_t rows = nb * t;
    for (std::size_t cell = 0; cell < nb; ++cell) {
      for (std::size_t j = 0; j < t; ++j) {
        const float v = values[(c0 + cell) * t + j];
        const float* e = w.marker_embedding + static_cast<std::size_t>(tokens[j]) * d;
        float* s = state + (cell * t + j) * d;
        for (std::size_t c = 0; c < d; ++c) s[c] = (w.value_weight[c] * v + e[c]) + w.value_bias[c];
      }
    }
    clock.lap(&StageTimes::embedding);
    for (std::size_t l = 0; l < w.layers.size(); ++l) {
      const LayerWeights& layer = w.layers[l];
      if (l == 0 && w.first_qkv_token != nullptr) {
        // The first layer's inputs are affine in each token's value: its normalised projection is
        // bias + rstd · (token part + value · value part), from tables made when the encoder is built.
        row_statistics<Cfg>(state, rows, d, w.eps, mean, rstd);
        clock.lap(&StageTimes::layer_norm);
        const std::size_t n3 = 3 * d;
        for (std::size_t cell = 0; cell < nb; ++cell) {
          for (std::size_t j = 0; j < t; ++j) {
            const std::size_t row = cell * t + j;
            const float v = values[(c0 + cell) * t + j];
            const float r = rstd[row];
            const float* a = w.first_qkv_token + static_cast<std::size_t>(tokens[j]) * n3;
            float* q = ws.qkv.data() + row * n3;
            for (std::size_t o = 0; o < n3; ++o) q[o] = w.first_qkv_bias[o] + r * (a[o] + v * w.first_qkv_value[o]);
          }
        }
      } else {
        layer_norm_impl<Cfg>(state, rows, d, layer.norm1_weight, layer.norm1_bias, w.eps, normed, mean, rstd);
        clock.lap(&StageTimes::layer_norm);
        linear_impl<Cfg>(normed, rows, d, layer.in_proj_t, layer.in_proj_bias, 3 * d, ws.qkv.data());
      }
      clock.lap(&StageTimes::qkv_projection);
      attention_impl<Cfg>(w, ws.qkv.data(), nb, t, normed, ws.scores.data(), ws.queries_t.data());
      clock.lap(&StageTimes::attention);
      linear_impl<Cfg, true>(normed, rows, d, layer.out_proj_t, layer.out_proj_bias, d, state);
      clock.lap(&StageTimes::output_projection);
      layer_norm_impl<Cfg>(state, rows, d, layer.norm2_weight, layer.norm2_bias, w.eps, normed, mean, rstd);
      clock.lap(&StageTimes::layer_norm);
      linear_impl<Cfg>(normed, rows, d, layer.linear1_t, layer.linear1_bias, ff, hidden);
      clock.lap(&StageTimes::feed_forward);
      gelu_impl<Cfg>(hidden, rows * ff);
      clock.lap(&StageTimes::gelu);
      if (l + 1 < w.layers.size()) {
        linear_impl<Cfg, true>(hidden, rows, ff, layer.linear2_t, layer.linear2_bias, d, state);
        clock.lap(&StageTimes::feed_forward);
        continue;
      }
      // Last layer: only the mean over tokens is kept, and the second feed-forward layer is
      // linear, so it is applied once to the mean of the hidden rows: the embedding is
      // mean(state) + linear2(mean(hidden)), each mean summed over the tokens in order.
      float* hidden_mean = normed;  // nb x ff
      for (std::size_t cell = 0; cell < nb; ++cell) {
        mean_of_rows(hidden + cell * t * ff, t, ff, inverse_t, hidden_mean + cell * ff);
        mean_of_rows(state + cell * t * d, t, d, inverse_t, out + (c0 + cell) * d);
      }
      linear_impl<Cfg, true>(hidden_mean, nb, ff, layer.linear2_t, layer.linear2_bias, d, out + c0 * d);
      clock.lap(&StageTimes::feed_forward);
    }
    if (w.layers.empty()) {
      for (std::size_t cell = 0; cell < nb; ++cell)
        mean_of_rows(state + cell * t * d, t, d, inverse_t, out + (c0 + cell) * d);
    }
    clock.lap(&StageTimes::pooling);
  }
}

// ---- one entry point per instruction set ----

#define MORVANTIX_KERNELS(Cfg, attribute)                                                                           \
  attribute void linear_##Cfg(const float* x, std::size_t rows, std::size_t in, const float* wt, const float* bias, \
                              std::size_t out, float* y) {                                                          \
    linear_impl<Cfg>(x, rows, in, wt, bias, out, y);                                                                \
  }                                                                                                                 \
  attribute void gelu_##Cfg(float* v, std::size_t n) { gelu_impl<Cfg>(v, n); }                                      \
  attribute void encode_##Cfg(const EncoderWeights& w, const std::uint32_t* tokens, std::size_t t,                  \
                              const float* values, std::size_t cells, float* out, Workspace& ws) {                  \
    encode_impl<Cfg>(w, tokens, t, values, cells, out, ws);                                                         \
  }

MORVANTIX_KERNELS(Generic, )
#if defined(__GNUC__) && defined(__x86_64__)
#define MORVANTIX_HAVE_X86_KERNELS 1
MORVANTIX_KERNELS(Avx2, __attribute__((target("avx2,fma"))))
MORVANTIX_KERNELS(Avx512, __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,fma"))))
#endif
#undef MORVANTIX_KERNELS

Isa detect_isa() {
#ifdef MORVANTIX_HAVE_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq")) {
    return Isa::Avx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Isa::Avx2;
#endif
  return Isa::Generic;
}

// A set the processor does not run falls back to the widest one it does.
Isa usable(Isa isa) { return std::min(isa, best_isa()); }

}  // namespace

Isa best_isa() {
  static const Isa isa = detect_isa();
  return isa;
}

std::vector<Isa> supported_isas() {
  std::vector<Isa> isas;
  for (const Isa isa : {Isa::Generic, Isa::Avx2, Isa::Avx512}) {
    if (isa <= best_isa()) isas.push_back(isa);
  }
  return isas;
}

void linear(Isa isa, const float* x, std::size_t rows, std::size_t in, const float* wt, const float* bias,
            std::size_t out, float* y) {
  switch (usable(isa)) {
#ifdef MORVANTIX_HAVE_X86_KERNELS
    case Isa::Avx512: return linear_Avx512(x, rows, in, wt, bias, out, y);
    case Isa::Avx2: return linear_Avx2(x, rows, in, wt, bias, out, y);
#endif
    default: return linear_Generic(x, rows, in, wt, bias, out, y);
  }
}

void gelu(Isa isa, float* values, std::size_t count) {
  switch (usable(isa)) {
#ifdef MORVANTIX_HAVE_X86_KERNELS
    case Isa::Avx512: return gelu_Avx512(values, count);
    case Isa::Avx2: return gelu_Avx2(values, count);
#endif
    default: return gelu_Generic(values, count);
  }
}

void encode_batch(Isa isa, const EncoderWeights& w, const std::uint32_t* tokens, std::size_t t, const float* values,
                  std::size_t cells, float* out, Workspace& workspace) {
  switch (usable(isa)) {
#ifdef MORVANTIX_HAVE_X86_KERNELS
    case Isa::Avx512: return encode_Avx512(w, tokens, t, values, cells, out, workspace);
    case Isa::Avx2: return encode_Avx2(w, tokens, t, values, cells, out, workspace);
#endif
    default: return encode_Generic(w, tokens, t, values, cells, out, workspace);
  }
}

void append_transposed(std::vector<float>& out, const float* m, std::size_t rows, std::size_t columns) {
  const std::size_t base = out.size();
  out.resize(base + rows * columns);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out[base + c * rows + r] = m[r * columns + c];
  }
}

float gelu(float x) { return gelu_scalar(x); }
double erf(double z) { return erf_scalar(z); }
float exp(float x) { return exp_scalar(x); }

void layer_norm(const float* x, std::size_t rows, std::size_t d, const float* weight, const float* bias, float eps,
                float* y) {
  std::vector<float> mean(rows), rstd(rows);
  layer_norm_impl<Generic>(x, rows, d, weight, bias, eps, y, mean.data(), rstd.data());
}

}  // namespace morvantix::model::kernels
