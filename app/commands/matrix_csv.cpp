#include "app/commands/matrix_csv.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/common/number_text.hpp"
#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Lines split at LF, a CR before the LF taken off; lines holding only white space are left out.
std::vector<std::string_view> content_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!unicode::trim(line).empty()) lines.push_back(line);
  }
  return lines;
}

// Every comma separates two cells: "a,,b," has four.
std::vector<std::string_view> cells_of(std::string_view line) {
  std::vector<std::string_view> cells;
  while (true) {
    const std::size_t comma = line.find(',');
    cells.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

std::expected<MatrixResult, std::string> parse_compensation_csv(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const auto lines = content_lines(text);
  if (lines.empty()) return std::unexpected(std::string("Empty compensation file"));

  MatrixResult result;
  for (std::string_view cell : cells_of(lines.front())) {
    cell = unicode::trim(cell);
    if (!cell.empty()) result.channels.emplace_back(cell);
  }
  const std::size_t n = result.channels.size();
  if (n == 0) return std::unexpected(std::string("No channels found in compensation file header"));
  const std::size_t rows = lines.size() - 1;
  if (rows != n) return std::unexpected(fmt::format("Expected {} data rows for {} channels, got {}", n, n, rows));

  result.values.assign(n * n, 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    auto cells = cells_of(lines[r + 1]);
    std::span<const std::string_view> coefficients(cells);
    if (coefficients.size() > n) coefficients = coefficients.subspan(1);  // the row label
    for (std::size_t c = 0; c < std::min(n, coefficients.size()); ++c) {
      const std::string_view cell = unicode::trim(coefficients[c]);
      const auto value = numbers::parse_f64(cell);
      // NaN and infinite coefficients are refused too: a matrix holding one cannot compensate.
      if (!value || !std::isfinite(*value)) {
        return std::unexpected(fmt::format("Invalid number '{}' at row {}, col {}", cell, r + 1, c + 1));
      }
      result.values[r * n + c] = *value;
    }
  }

  if (auto matrix = compensation::CompensationMatrix::from_spillover(fcs::Spillover{result.channels, result.values});
      !matrix) {
    return std::unexpected(fmt::format("Invalid matrix: {}", matrix.error().display()));
  }
  result.size = n;
  result.is_valid = true;
  return result;
}

std::expected<std::string, std::string> format_compensation_csv(std::span<const std::string> channels,
                                                                std::span<const double> values) {
  const std::size_t n = channels.size();
  if (values.size() != n * n) {
    return std::unexpected(fmt::format("Invalid matrix dimensions: {} channels but {} values", n, values.size()));
  }
  for (const auto& name : channels) {
    if (name.find_first_of(",\"\r\n") != std::string::npos) {
      return std::unexpected(fmt::format(
          "Cannot export the compensation matrix: the channel name '{}' holds a comma, a double quote or a line "
          "break, which a compensation matrix file cannot carry. Rename the channel and export again.",
          unicode::escape_for_log(name)));
    }
  }
  // The corner cell is empty, so the header begins with a comma even without channels.
  std::string out(kByteOrderMark);
  out += ',';
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += channels[i];
  }
  out += '\n';
  for (std::size_t i = 0; i < n; ++i) {
    out += channels[i];
    for (std::size_t j = 0; j < n; ++j) {
      out += ',';
      numbers::append_f64(out, values[i * n + j]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace morvantix::app
