#pragma once
// A spillover matrix as the page receives it, and the file's own spillover matrix.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::app {

struct MatrixResult {
  std::vector<std::string> channels;  // n names in matrix order
  std::vector<double> values;         // n x n, row i holds the spill of channel i into every channel
  std::uint64_t size = 0;             // n
  bool is_valid = false;              // the matrix has an inverse
};

// {"channels", "values" (non-finite values as null), "size", "is_valid"}
json::OrderedJson to_json(const MatrixResult& matrix);

// A copy of a file's spillover keyword; valid when the matrix can be inverted.
std::optional<MatrixResult> clone_spillover_matrix(const std::optional<fcs::Spillover>& spillover);

// The spillover matrix of the file at `path` (none when it has no spillover keyword), or the
// dataset cache's message.
std::expected<std::optional<MatrixResult>, std::string> get_spillover_matrix(std::string_view path);

}  // namespace morvantix::app
