#include "core/compensation/apply.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::compensation {

namespace {

// Rows per block handed to a thread; small enough to spread a large file evenly, large enough
// that starting a thread is not the cost.
constexpr std::size_t kMinRowsPerBlock = 16384;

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
  const double* inverse = matrix.inverse->data();
  const double* source = events.data();
  double* target = out.data();

  parallel::for_blocks(events.rows(), kMinRowsPerBlock, [&](std::size_t begin, std::size_t end) {
    std::memcpy(target + begin * width, source + begin * width, (end - begin) * width * sizeof(double));
    if (n == 0) return;
    std::vector<double> x_buffer(n), y_buffer(n);
    double* __restrict x = x_buffer.data();
    double* __restrict y = y_buffer.data();
    for (std::size_t row = begin; row < end; ++row) {
      const double* in = source + row * width;
      double* dst = target + row * width;
      for (std::size_t j = 0; j < n; ++j) x[j] = in[columns[j]];
      // y[j] = sum over m of x[m] * inverse[m][j], added in increasing m starting from 0.
      std::fill_n(y, n, 0.0);
      for (std::size_t m = 0; m < n; ++m) {
        const double xm = x[m];
        const double* __restrict inverse_row = inverse + m * n;
        for (std::size_t j = 0; j < n; ++j) y[j] += xm * inverse_row[j];
      }
      for (std::size_t j = 0; j < n; ++j) dst[columns[j]] = y[j];
    }
  });
  return result;
}

}  // namespace morvantix::compensation
