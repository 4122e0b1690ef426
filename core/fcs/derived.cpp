/*
 * Builds a copy of an opened file that keeps its leading columns and gains computed ones after
 * them. Sizes are checked first, then the matrix is filled row by row in parallel, and last the
 * parameter list is cut and extended to describe the same columns.
 */
#include "core/fcs/derived.hpp"

#include <algorithm>

#include "core/common/parallel.hpp"

namespace morvantix::fcs {

std::size_t measured_parameter_count(const FcsFile& file) {
  const auto& parameters = file.text.parameters;
  return static_cast<std::size_t>(
      std::find_if(parameters.begin(), parameters.end(), [](const FcsParameter& p) { return p.derived; }) -
      parameters.begin());
}

Result<FcsFile> with_derived_columns(const FcsFile& file, std::size_t keep, std::span<const AppendedColumn> appended) {
  const std::size_t rows = file.events.rows();
  if (keep > file.text.parameters.size() || keep > file.events.columns()) {
    return fail(CoreError::dimension_mismatch(keep, std::min(file.text.parameters.size(), file.events.columns())));
  }
  for (const AppendedColumn& column : appended) {
    if (column.values.size() != rows) return fail(CoreError::dimension_mismatch(rows, column.values.size()));
  }
  // The cells start without values, so the loop below has to write all keep + appended.size() of
  // them in each row.
  auto events = EventMatrix::uninitialized(rows, keep + appended.size());
  if (!events) return std::unexpected(std::move(events.error()));
  parallel::for_blocks(rows, std::size_t{1} << 14, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      double* row = events->row(i).data();
      std::copy_n(file.events.row(i).data(), keep, row);
      for (std::size_t c = 0; c < appended.size(); ++c) row[keep + c] = appended[c].values[i];
    }
  });

  FcsFile out;
  out.header = file.header;
  out.text = file.text;
  out.text.parameters.resize(keep);
  for (std::size_t c = 0; c < appended.size(); ++c) {
    FcsParameter parameter = appended[c].parameter;
    // The index has to equal the matrix column: with keep = 10, the second appended column (c = 1)
    // gets 11.
    parameter.index = keep + c;
    parameter.derived = true;
    out.text.parameters.push_back(std::move(parameter));
  }
  out.events = std::move(*events);
  return out;
}

}  // namespace morvantix::fcs
