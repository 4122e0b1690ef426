#pragma once
// Dense row-major matrices of the clustering routines: the read-only points and owned results.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::clustering {

// n points (rows) x d coordinates (columns), row-major, read only; the values outlive the view.
class PointMatrix {
 public:
  PointMatrix() = default;
  PointMatrix(std::span<const double> values, std::size_t rows, std::size_t columns)
      : values_(values.data()), rows_(rows), columns_(columns) {}

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  const double* data() const { return values_; }
  double at(std::size_t row, std::size_t column) const { return values_[row * columns_ + column]; }
  std::span<const double> row(std::size_t i) const { return {values_ + i * columns_, columns_}; }

 private:
  const double* values_ = nullptr;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
};

// An owned rows x columns matrix, row-major.
struct DenseMatrix {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;

  DenseMatrix() = default;
  DenseMatrix(std::size_t r, std::size_t c) : rows(r), columns(c), values(r * c, 0.0) {}

  double& at(std::size_t row, std::size_t column) { return values[row * columns + column]; }
  double at(std::size_t row, std::size_t column) const { return values[row * columns + column]; }
  std::span<double> row(std::size_t i) { return {values.data() + i * columns, columns}; }
  std::span<const double> row(std::size_t i) const { return {values.data() + i * columns, columns}; }
  PointMatrix view() const { return {values, rows, columns}; }
  friend bool operator==(const DenseMatrix&, const DenseMatrix&) = default;
};

// Squared Euclidean distance, summed over the coordinates in order.
inline double squared_distance(const double* a, const double* b, std::size_t d) {
  double sum = 0;
  for (std::size_t c = 0; c < d; ++c) {
    const double t = a[c] - b[c];
    sum += t * t;
  }
  return sum;
}

// Points per block of a loop spread over threads: enough work (about half a million terms) to pay
// for starting a thread.
inline std::size_t points_per_block(std::size_t work_per_point) {
  constexpr std::size_t kWork = std::size_t{1} << 19;
  return work_per_point >= kWork ? 1 : kWork / (work_per_point == 0 ? 1 : work_per_point);
}

// The fixed chunk plan of the fits: partial results are made per chunk of kPointChunk points, in point
// order, and combined in chunk order, so that they do not depend on how many threads share the chunks.
inline constexpr std::size_t kPointChunk = 4096;

inline std::size_t point_chunks(std::size_t n) { return (n + kPointChunk - 1) / kPointChunk; }

// Runs body(chunk, begin, end) for every chunk of [0, n), spread over threads when each thread gets
// at least about two million terms of work (`work_per_point` per point): the fits make many short
// passes, and a thread costs more to start than a small pass takes.
template <class Body>
void for_each_chunk(std::size_t n, std::size_t work_per_point, const Body& body) {
  constexpr std::size_t kMinWorkPerThread = std::size_t{1} << 21;
  const std::size_t min_chunks = std::max<std::size_t>(
      1, kMinWorkPerThread / (std::max<std::size_t>(work_per_point, 1) * kPointChunk));
  parallel::for_each_block(n, kPointChunk, body, min_chunks);
}

}  // namespace morvantix::clustering
