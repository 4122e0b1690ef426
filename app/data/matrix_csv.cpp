#include "app/data/matrix_csv.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/common/number_text.hpp"
#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of the text, split at LF with a CR before the LF taken off, that hold more than white
// space; one at a time, so that nothing is stored for lines not yet needed.
class ContentLines {
 public:
  explicit ContentLines(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      const std::size_t end = rest_.find('\n');
      std::string_view line = rest_.substr(0, end);
      rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!unicode::trim(line).empty()) return line;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

// The first `keep` cells of a line into `cells` (every comma separates two cells: "a,,b," has
// four); the result is the line's whole cell count, counted without storing the others.
std::size_t first_cells(std::string_view line, std::size_t keep, std::vector<std::string_view>& cells) {
  cells.clear();
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = line.find(',');
    if (count < keep) cells.push_back(line.substr(0, comma));
    ++count;
    if (comma == std::string_view::npos) return count;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

std::expected<MatrixResult, std::string> parse_compensation_csv(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  ContentLines lines(text);
  const auto header = lines.next();
  if (!header) return std::unexpected(std::string("Empty compensation file"));

  // The names are counted before any is kept, and a header naming more channels than any
  // instrument has is refused before anything of that size is set aside.
  MatrixResult result;
  std::size_t n = 0;
  std::vector<std::string_view> cells;
  std::string_view names = *header;
  while (true) {
    const std::size_t comma = names.find(',');
    const std::string_view cell = unicode::trim(names.substr(0, comma));
    if (!cell.empty() && ++n <= kMaxMatrixChannels) cells.push_back(cell);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  if (n == 0) return std::unexpected(std::string("No channels found in compensation file header"));
  if (n > kMaxMatrixChannels) {
    return std::unexpected(fmt::format(
        "The compensation file's header names {} channels, more than the {} a compensation matrix can have. Check "
        "that the file is a compensation matrix: a header line of channel names, then one line per channel.",
        n, kMaxMatrixChannels));
  }
  result.channels.assign(cells.begin(), cells.end());

  // The data lines are counted before their cells are read, so that a wrong count is reported
  // first, as the number of lines the file really has.
  std::size_t rows = 0;
  for (ContentLines counter = lines; counter.next();) ++rows;
  if (rows != n) return std::unexpected(fmt::format("Expected {} data rows for {} channels, got {}", n, n, rows));

  result.values.assign(n * n, 0.0);
  for (std::size_t r = 0; r < n; ++r) {
    // A line with more than n cells starts with its row label; cells past the n coefficients are
    // passed over unread.
    const std::size_t count = first_cells(*lines.next(), n + 1, cells);
    std::span<const std::string_view> coefficients(cells);
    if (count > n) coefficients = coefficients.subspan(1);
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
