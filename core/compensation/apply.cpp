#include "core/compensation/apply.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::compensation {

namespace {

// Rows per block handed to a thread; small enough to spread a large file evenly, large enough
// that starting a thread is not the cost.
constexpr std::size_t kMinRowsPerBlock = 16384;
// Rows copied and compensated together, so that each row is still in the cache when it is changed.
constexpr std::size_t kTileRows = 64;
// Output channels computed side by side: two registers of four.
constexpr std::size_t kLanes = 8;

using Lane = double __attribute__((vector_size(32)));

// The inverse with its columns padded to a multiple of kLanes by zeros (m rows of `padded`).
std::vector<double> padded_inverse(const std::vector<double>& inverse, std::size_t n, std::size_t padded) {
  std::vector<double> out(n * padded, 0.0);
  for (std::size_t m = 0; m < n; ++m) std::copy_n(inverse.data() + m * n, n, out.data() + m * padded);
  return out;
}

// Channels [first, first + 8 * Blocks) of two rows, in registers: y[j] = sum over m of x[m] *
// inverse[m][j], added in increasing m starting from 0. With the channels of up to three blocks side
// by side, enough independent sums are in flight for the adders to stay busy.
template <std::size_t Blocks>
[[gnu::always_inline]] inline void compensate_pair(const double* x0, const double* x1, std::size_t n,
                                                   const double* column, std::size_t padded, double* y0, double* y1) {
  // Named sums rather than arrays, so that they stay in registers.
  Lane a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
  Lane b0 = a0, b1 = a0, b2 = a0, b3 = a0, b4 = a0, b5 = a0;
  for (std::size_t m = 0; m < n; ++m, column += padded) {
    const double u = x0[m], v = x1[m];
    Lane c;
    std::memcpy(&c, column, sizeof c);
    a0 += u * c;
    b0 += v * c;
    std::memcpy(&c, column + 4, sizeof c);
    a1 += u * c;
    b1 += v * c;
    if constexpr (Blocks >= 2) {
      std::memcpy(&c, column + 8, sizeof c);
      a2 += u * c;
      b2 += v * c;
      std::memcpy(&c, column + 12, sizeof c);
      a3 += u * c;
      b3 += v * c;
    }
    if constexpr (Blocks >= 3) {
      std::memcpy(&c, column + 16, sizeof c);
      a4 += u * c;
      b4 += v * c;
      std::memcpy(&c, column + 20, sizeof c);
      a5 += u * c;
      b5 += v * c;
    }
  }
  std::memcpy(y0, &a0, sizeof a0);
  std::memcpy(y0 + 4, &a1, sizeof a1);
  std::memcpy(y1, &b0, sizeof b0);
  std::memcpy(y1 + 4, &b1, sizeof b1);
  if constexpr (Blocks >= 2) {
    std::memcpy(y0 + 8, &a2, sizeof a2);
    std::memcpy(y0 + 12, &a3, sizeof a3);
    std::memcpy(y1 + 8, &b2, sizeof b2);
    std::memcpy(y1 + 12, &b3, sizeof b3);
  }
  if constexpr (Blocks >= 3) {
    std::memcpy(y0 + 16, &a4, sizeof a4);
    std::memcpy(y0 + 20, &a5, sizeof a5);
    std::memcpy(y1 + 16, &b4, sizeof b4);
    std::memcpy(y1 + 20, &b5, sizeof b5);
  }
}

// y[0 .. count) into out, four at a time (a copy of a length known only here would call memcpy).
[[gnu::always_inline]] inline void store_run(const double* y, double* out, std::size_t count) {
  std::size_t j = 0;
  for (; j + 4 <= count; j += 4) std::memcpy(out + j, y + j, 4 * sizeof(double));
  if (j < count) out[j] = y[j];
  if (j + 1 < count) out[j + 1] = y[j + 1];
  if (j + 2 < count) out[j + 2] = y[j + 2];
}

// Rows [0, rows) of `source` into `target` (both `width` wide), the n listed columns replaced by x
// times the inverse: y[j] = sum over m of x[m] * inverse[m][j], added in increasing m starting from 0,
// two rows and up to 3 x kLanes channels at a time. `x` holds room for 2 x n values. Where the
// columns are the n from `first` on in order (first is kScattered otherwise), the rows are read and
// written in place, and when they are every column nothing is copied first.
constexpr std::size_t kScattered = static_cast<std::size_t>(-1);

MORVANTIX_WIDE_KERNEL(void, compensate_tile,
                      (const double* source, double* target, std::size_t rows, std::size_t width,
                       const std::size_t* columns, std::size_t n, std::size_t first, const double* inverse,
                       std::size_t padded, double* x),
                      (source, target, rows, width, columns, n, first, inverse, padded, x)) {
  if (!(first == 0 && n == width)) std::memcpy(target, source, rows * width * sizeof(double));
  for (std::size_t row = 0; row < rows; row += 2) {
    const bool pair = row + 1 < rows;
    const double* in0 = source + row * width;
    const double* in1 = pair ? in0 + width : in0;
    const double* x0 = x;
    const double* x1 = x + n;
    if (first != kScattered) {
      x0 = in0 + first;
      x1 = in1 + first;
    } else {
      for (std::size_t j = 0; j < n; ++j) {
        x[j] = in0[columns[j]];
        x[n + j] = in1[columns[j]];
      }
    }
    double* out0 = target + row * width;
    double* out1 = out0 + width;
    for (std::size_t block = 0; block < n;) {
      double y0[3 * kLanes], y1[3 * kLanes];
      const std::size_t blocks = std::min<std::size_t>(3, (padded - block) / kLanes);
      switch (blocks) {
        case 3: compensate_pair<3>(x0, x1, n, inverse + block, padded, y0, y1); break;
        case 2: compensate_pair<2>(x0, x1, n, inverse + block, padded, y0, y1); break;
        default: compensate_pair<1>(x0, x1, n, inverse + block, padded, y0, y1); break;
      }
      const std::size_t count = std::min(blocks * kLanes, n - block);
      if (first != kScattered) {
        store_run(y0, out0 + first + block, count);
        if (pair) store_run(y1, out1 + first + block, count);
      } else {
        // In channel order, so that a column listed twice keeps its later channel's value.
        for (std::size_t j = 0; j < count; ++j) out0[columns[block + j]] = y0[j];
        if (pair) {
          for (std::size_t j = 0; j < count; ++j) out1[columns[block + j]] = y1[j];
        }
      }
      block += blocks * kLanes;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
using Wide = double __attribute__((vector_size(64)));

// Channels [0, 8 * Vectors) of four rows in AVX-512 registers, into to[0 .. 4): the sums of
// compensate_pair, eight channels to a register; with four rows side by side, twelve sums are in
// flight.
template <std::size_t Vectors>
[[gnu::target("avx512f"), gnu::noinline]] void compensate_four(const double* const* x, std::size_t n,
                                                               const double* column, std::size_t padded,
                                                               double* const* to) {
  Wide sums[4][Vectors] = {};
  for (std::size_t m = 0; m < n; ++m, column += padded) {
    Wide c[Vectors];
    for (std::size_t v = 0; v < Vectors; ++v) std::memcpy(&c[v], column + 8 * v, sizeof(Wide));
    for (std::size_t q = 0; q < 4; ++q) {
      const double u = x[q][m];
      for (std::size_t v = 0; v < Vectors; ++v) sums[q][v] += u * c[v];
    }
  }
  for (std::size_t q = 0; q < 4; ++q) {
    for (std::size_t v = 0; v < Vectors; ++v) std::memcpy(to[q] + 8 * v, &sums[q][v], sizeof(Wide));
  }
}

// compensate_tile in AVX-512: four rows and up to 24 channels at a time, the same sums in the same
// order. `x` holds room for 4 x n values.
[[gnu::target("avx512f"), gnu::noinline]] void compensate_tile_avx512(const double* source, double* target,
                                                                      std::size_t rows, std::size_t width,
                                                                      const std::size_t* columns, std::size_t n,
                                                                      std::size_t first, const double* inverse,
                                                                      std::size_t padded, double* x) {
  if (!(first == 0 && n == width)) std::memcpy(target, source, rows * width * sizeof(double));
  for (std::size_t row = 0; row < rows; row += 4) {
    const std::size_t here = std::min<std::size_t>(4, rows - row);  // past the last row, it is read again
    const double* in[4];
    const double* xs[4];
    for (std::size_t q = 0; q < 4; ++q) {
      in[q] = source + (row + std::min(q, here - 1)) * width;
      if (first != kScattered) {
        xs[q] = in[q] + first;
      } else {
        for (std::size_t j = 0; j < n; ++j) x[q * n + j] = in[q][columns[j]];
        xs[q] = x + q * n;
      }
    }
    for (std::size_t block = 0; block < n;) {
      double y[4][3 * kLanes];
      const std::size_t vectors = std::min<std::size_t>(3, (padded - block) / kLanes);
      const std::size_t count = std::min(vectors * kLanes, n - block);
      // Rows of consecutive columns take whole registers in place; the others go through y.
      const bool whole = first != kScattered && count == vectors * kLanes;
      double* to[4];
      for (std::size_t q = 0; q < 4; ++q) to[q] = whole && q < here ? target + (row + q) * width + first + block : y[q];
      switch (vectors) {
        case 3: compensate_four<3>(xs, n, inverse + block, padded, to); break;
        case 2: compensate_four<2>(xs, n, inverse + block, padded, to); break;
        default: compensate_four<1>(xs, n, inverse + block, padded, to); break;
      }
      for (std::size_t q = 0; q < here; ++q) {
        if (first != kScattered) {
          if (!whole) store_run(y[q], target + (row + q) * width + first + block, count);
        } else {
          // In channel order, so that a column listed twice keeps its later channel's value.
          double* row_out = target + (row + q) * width;
          for (std::size_t j = 0; j < count; ++j) row_out[columns[block + j]] = y[q][j];
        }
      }
      block += vectors * kLanes;
    }
  }
}
#endif

}  // namespace

Result<fcs::EventMatrix> apply_compensation(const fcs::EventMatrix& events, const CompensationMatrix& matrix,
                                            std::span<const std::size_t> columns) {
  const std::size_t n = matrix.size();
  if (columns.size() != n) return fail(CoreError::dimension_mismatch(n, columns.size()));
  for (const std::size_t column : columns) {
    if (column >= events.columns()) return fail(CoreError::invalid_parameter_index(column));
  }
  if (!matrix.inverse) return fail(CoreError::compensation("Inverse matrix not computed"));

  auto result = fcs::EventMatrix::uninitialized(events.rows(), events.columns());
  if (!result) return fail(result.error());
  fcs::EventMatrix& out = *result;
  if (out.empty()) return result;

  const std::size_t width = events.columns();
  const std::size_t padded = (n + kLanes - 1) / kLanes * kLanes;
  const std::vector<double> inverse = padded_inverse(*matrix.inverse, n, padded);
  const double* source = events.data();
  double* target = out.data();
  std::size_t first = n > 0 ? columns[0] : kScattered;
  for (std::size_t j = 0; j < n && first != kScattered; ++j) {
    if (columns[j] != columns[0] + j) first = kScattered;
  }

  auto* tile = &compensate_tile;
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd::widest()) tile = &compensate_tile_avx512;
#endif
  parallel::for_blocks(events.rows(), kMinRowsPerBlock, [&](std::size_t begin, std::size_t end) {
    std::vector<double> x(4 * n);
    for (std::size_t row = begin; row < end; row += kTileRows) {
      const std::size_t rows = std::min(kTileRows, end - row);
      tile(source + row * width, target + row * width, rows, width, columns.data(), n, first, inverse.data(), padded,
           x.data());
    }
  });
  return result;
}

}  // namespace morvantix::compensation
