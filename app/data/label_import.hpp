#pragma once
// Label files: delimited text with one line per event (in the FCS file's event order) of which one
// column holds each event's population label, and the rule that turns labels into population
// codes and names.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/common/error.hpp"

namespace morvantix::app::label_import {

// A label column defines at most this many populations (codes 0 .. 999).
inline constexpr std::size_t kMaxPopulations = 1000;

// A label file as read. Fields are kept exactly as split (not trimmed).
class LabelTable {
 public:
  std::vector<std::string> names;      // one per column
  std::vector<std::string> first_row;  // the first non-blank line's fields, header or not
  char delimiter = ',';                // ',', '\t', ';' or ' '

  std::size_t row_count() const { return row_starts_.empty() ? 0 : row_starts_.size() - 1; }
  std::span<const std::string> row(std::size_t i) const {
    return {fields_.data() + row_starts_[i], row_starts_[i + 1] - row_starts_[i]};
  }
  // Field j of data row i; empty when the row is shorter.
  std::string_view cell(std::size_t i, std::size_t j) const {
    const auto r = row(i);
    return j < r.size() ? std::string_view(r[j]) : std::string_view();
  }

 private:
  friend std::expected<LabelTable, std::string> read_label_text(std::string_view, bool);
  std::vector<std::string> fields_;      // every field of every data row, row after row
  std::vector<std::size_t> row_starts_;  // row i holds fields_[row_starts_[i] .. row_starts_[i + 1])
};

// Reads a label file. Failures, whole: "Could not read {path}: {reason}" for a file that cannot be
// read or is not UTF-8, and the Gating error texts "Gating error: this file has no rows, so it
// cannot label anything" and "Gating error: this file has a header and no data rows".
std::expected<LabelTable, std::string> read_label_table(const std::string& path, bool has_header);
// The same over text already read (the byte-order mark is still skipped).
std::expected<LabelTable, std::string> read_label_text(std::string_view text, bool has_header);

// Splits one line at the delimiter outside double quotes; "" inside quotes is one quote. At least
// one field.
std::vector<std::string> split_csv_line(std::string_view line, char delimiter);

struct LabelCodes {
  std::vector<std::uint32_t> codes;  // one per label
  std::vector<std::string> names;    // trimmed labels in order of first appearance
};

// Codes by first appearance of each trimmed label; blank labels are unlabelled. Fails (Gating)
// on a 1001st distinct label, or when there are no labels at all.
class LabelCoder {
 public:
  Result<void> add(std::string_view label);
  Result<LabelCodes> finish() &&;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  LabelCodes out_;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> codes_by_name_;
};

Result<LabelCodes> codes_from_labels(std::span<const std::string_view> labels);

// Fails (Gating) when the number of labels differs from the file's event count.
Result<void> check_label_count(std::uint64_t labels, std::uint64_t events);

struct CodeCounts {
  std::vector<std::uint64_t> counts;  // one per population name
  std::uint64_t unlabelled = 0;       // codes not below the number of names
};
CodeCounts count_label_codes(std::span<const std::uint32_t> codes, std::size_t names);

// (code, name) for every name, code = its position.
std::vector<std::pair<std::uint32_t, std::string>> enumerate_labels(std::span<const std::string> names);

}  // namespace morvantix::app::label_import
