#pragma once
// A spillover matrix over named channels, together with its inverse.
//
// Element (i, j) of the spillover is the share of the signal of channel i's dye that lands in
// detector j. Compensating multiplies an event's row vector of detector values by the inverse.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::compensation {

struct CompensationMatrix {
  std::vector<std::string> channels;           // n names; entry i names row i and column i
  std::vector<double> matrix;                  // n x n spillover coefficients, row-major
  std::optional<std::vector<double>> inverse;  // n x n, row-major; absent after a failed re-inversion

  std::size_t size() const { return channels.size(); }
  double value(std::size_t row, std::size_t column) const { return matrix[row * size() + column]; }

  // Copies names and the first n x n coefficients (the caller checks the count), then inverts.
  // A matrix that cannot be inverted is refused with SingularMatrix.
  static Result<CompensationMatrix> from_spillover(const fcs::Spillover& spillover);
  // Spillover and inverse are both the identity.
  static CompensationMatrix identity(std::vector<std::string> channels);

  // Stores one coefficient and re-inverts. An index not below n fails with "Index out of bounds"
  // and changes nothing; a failed re-inversion keeps the new coefficient and drops the inverse.
  Result<void> set_value(std::size_t row, std::size_t column, double value);

  friend bool operator==(const CompensationMatrix&, const CompensationMatrix&) = default;
};

// Replaces the stored inverse with the inverse of the current matrix; on SingularMatrix the
// stored inverse stays as it was.
Result<void> invert_matrix(CompensationMatrix& matrix);

// The inverse of a row-major n x n matrix, or none when it is singular: an exactly zero
// determinant for sizes 1 to 4, an exactly zero pivot of the LU decomposition with partial row
// pivoting for larger sizes. There is no tolerance, and NaN entries are not refused.
std::optional<std::vector<double>> inverse_of(std::span<const double> values, std::size_t n);

}  // namespace morvantix::compensation
