#pragma once
// Columns the program computes and appends to an opened file (the coordinates of an embedding).
// They always stand after every measured column and carry the `derived` mark.

#include <cstddef>
#include <span>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::fcs {

// The number of parameters before the first derived one (all of them when none is derived).
std::size_t measured_parameter_count(const FcsFile& file);

struct AppendedColumn {
  FcsParameter parameter;          // marked derived; its index is set to the column it lands in
  std::span<const double> values;  // one per event
};

// A new file holding the HEADER and TEXT of `file` with only its first `keep` parameters and
// event columns, followed by the appended columns. The event matrix is built in one allocation.
// Fails when `keep` exceeds the parameters or the columns of `file`, when a column does not hold
// one value per event, or when memory runs out.
Result<FcsFile> with_derived_columns(const FcsFile& file, std::size_t keep, std::span<const AppendedColumn> appended);

}  // namespace morvantix::fcs
