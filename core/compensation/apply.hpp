#pragma once
// Compensating events with a spillover matrix.

#include <cstddef>
#include <span>

#include "core/common/error.hpp"
#include "core/compensation/matrix.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::compensation {

// A new event matrix in which, for every event, the values of columns[0..n-1] (matrix channel j
// lives in event column columns[j]) are replaced by that row vector times the inverse. Other
// columns keep their values; the input is not changed. Checks, in this order: the list length
// must be n (DimensionMismatch), every index must be a column (InvalidParameterIndex, the first
// bad one), and the matrix must have an inverse ("Inverse matrix not computed").
Result<fcs::EventMatrix> apply_compensation(const fcs::EventMatrix& events, const CompensationMatrix& matrix,
                                            std::span<const std::size_t> columns);

}  // namespace morvantix::compensation
