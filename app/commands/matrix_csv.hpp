#pragma once
// Compensation matrix files: comma-separated UTF-8 text without quoting. A header line (an empty
// corner cell, then the channel names), then one line per channel: its name, then its
// coefficients. Read with or without a byte-order mark, LF or CR LF line ends and row labels;
// written with a byte-order mark and LF line ends.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/matrix_result.hpp"

namespace morvantix::app {

// The matrix of a file's text, checked to be invertible (is_valid is then always true). Failures:
// "Empty compensation file", "No channels found in compensation file header", "Expected {n} data
// rows for {n} channels, got {rows}", "Invalid number '{cell}' at row {r}, col {c}" (also for
// NaN and infinite coefficients) and "Invalid matrix: {error}".
std::expected<MatrixResult, std::string> parse_compensation_csv(std::string_view text);

// The file's text for n channels and n x n row-major coefficients. Failures: "Invalid matrix
// dimensions: {n} channels but {count} values", and a refusal of channel names holding a comma, a
// double quote or a line break, which would read back as other channels.
std::expected<std::string, std::string> format_compensation_csv(std::span<const std::string> channels,
                                                                std::span<const double> values);

}  // namespace morvantix::app
