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

// Rows [0, rows) of `source` into `target` (both `width` wide), the n listed columns replaced by x
// times the inverse: y[j] = sum over m of x[m] * inverse[m][j], added in increasing m starting from 0,
// two rows and kLanes channels at a time. `x` holds room for 2 x n values.
MORVANTIX_WIDE_KERNEL(void, compensate_tile,
                      (const double* source, double* target, std::size_t rows, std::size_t width,
                       const std::size_t* columns, std::size_t n, const double* inverse, std::size_t padded, double* x),
                      (source, target, rows, width, columns, n, inverse, padded, x)) {
  std::memcpy(target, source, rows * width * sizeof(double));
  double* x0 = x;
  double* x1 = x + n;
  for (std::size_t row = 0; row < rows; row += 2) {
    const bool pair = row + 1 < rows;
    const double* in0 = source + row * width;
    const double* in1 = pair ? in0 + width : in0;
    for (std::size_t j = 0; j < n; ++j) {
      x0[j] = in0[columns[j]];
      x1[j] = in1[columns[j]];
    }
    double* out0 = target + row * width;
    double* out1 = out0 + width;
    for (std::size_t block = 0; block < n; block += kLanes) {
      Lane a0 = {0, 0, 0, 0}, b0 = {0, 0, 0, 0}, a1 = {0, 0, 0, 0}, b1 = {0, 0, 0, 0};
      const double* column = inverse + block;
      for (std::size_t m = 0; m < n; ++m) {
        Lane low, high;
        std::memcpy(&low, column + m * padded, sizeof low);
        std::memcpy(&high, column + m * padded + 4, sizeof high);
        const double u = x0[m], v = x1[m];
        a0 += u * low;
        b0 += u * high;
        a1 += v * low;
        b1 += v * high;
      }
      const std::size_t count = std::min(kLanes, n - block);
      double y0[kLanes], y1[kLanes];
      std::memcpy(y0, &a0, sizeof a0);
      std::memcpy(y0 + 4, &b0, sizeof b0);
      std::memcpy(y1, &a1, sizeof a1);
      std::memcpy(y1 + 4, &b1, sizeof b1);
      // In channel order, so that a column listed twice keeps its later channel's value.
      for (std::size_t j = 0; j < count; ++j) out0[columns[block + j]] = y0[j];
      if (pair) {
        for (std::size_t j = 0; j < count; ++j) out1[columns[block + j]] = y1[j];
      }
    }
  }
}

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

  parallel::for_blocks(events.rows(), kMinRowsPerBlock, [&](std::size_t begin, std::size_t end) {
    std::vector<double> x(2 * n);
    for (std::size_t row = begin; row < end; row += kTileRows) {
      const std::size_t rows = std::min(kTileRows, end - row);
      compensate_tile(source + row * width, target + row * width, rows, width, columns.data(), n, inverse.data(),
                      padded, x.data());
    }
  });
  return result;
}

}  // namespace morvantix::compensation
