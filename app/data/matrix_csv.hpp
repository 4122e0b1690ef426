#pragma once
// Compensation matrix files: comma-separated UTF-8 text without quoting. A header line (an empty
// corner cell, then the channel names), then one line per channel: its name, then its
// coefficients. Read with or without a byte-order mark, LF or CR LF line ends and row labels;
// written with a byte-order mark and LF line ends.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/data/matrix_result.hpp"

namespace morvantix::app {

// No instrument has this many channels; a header naming more is not a compensation matrix.
inline constexpr std::size_t kMaxMatrixChannels = 1000;

// The matrix of a file's text, checked to be invertible (is_valid is then always true). Failures:
// "Empty compensation file", "No channels found in compensation file header", a refusal of a
// header of more than kMaxMatrixChannels names, "Expected {n} data rows for {n} channels, got
// {rows}", "Invalid number '{cell}' at row {r}, col {c}" (also for NaN and infinite
// coefficients) and "Invalid matrix: {error}". Nothing the size of the matrix is set aside before
// the header and the row count have passed.
std::expected<MatrixResult, std::string> parse_compensation_csv(std::string_view text);

// The file's text for n channels and n x n row-major coefficients. Failures: "Invalid matrix
// dimensions: {n} channels but {count} values", and a refusal of channel names holding a comma, a
// double quote or a line break, which would read back as other channels.
std::expected<std::string, std::string> format_compensation_csv(std::span<const std::string> channels,
                                                                std::span<const double> values);

}  // namespace morvantix::app
