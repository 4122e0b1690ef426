/*
 * Turns delimited label text into a table of strings, and a sequence of labels into numeric
 * population codes. Reading picks the delimiter from the first non-blank line, splits the
 * non-blank lines into one flat list of fields with row offsets, then names the columns and takes
 * out the header row if there is one. Coding goes through LabelCoder, which is fed label by label
 * and then finished once. A code is a position in the list of names, and counting and enumerating
 * rely on that.
 */
#include "app/data/label_import.hpp"

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "app/data/label_store.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app::label_import {

namespace {

bool is_blank(std::string_view line) { return unicode::trim(line).empty(); }

// Appends the fields of `line` to `out`; returns how many.
std::size_t split_into(std::string_view line, char delimiter, std::vector<std::string>& out) {
  // Delimiters and quotes are ASCII, so a byte-wise scan sees whole UTF-8 characters.
  std::size_t count = 1;
  out.emplace_back();
  // Points into out, so it must be taken again after an emplace_back, which may move the strings.
  std::string* field = &out.back();
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"') {
      // A doubled quote inside quotes stands for one quote: "a""b" gives a"b. Without the skip,
      // the second quote would end the quoting.
      if (i + 1 < line.size() && line[i + 1] == '"') {
        *field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (!quoted && c == '"') {
      quoted = true;
    } else if (!quoted && c == delimiter) {
      out.emplace_back();
      field = &out.back();
      ++count;
    } else {
      *field += c;
    }
  }
  return count;
}

// Counts the fields split_into would produce without storing them, so that delimiters can be
// compared cheaply. Both must treat quotes alike, or the chosen delimiter would not fit the later
// split: "a;b";c is two fields at ';' in either.
std::size_t field_count(std::string_view line, char delimiter) {
  std::size_t count = 1;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') ++i;
      else quoted = !quoted;
    } else if (!quoted && c == delimiter) {
      ++count;
    }
  }
  return count;
}

// Calls `visit` with every line (without its LF, and without a CR right before it).
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    // After a last line without LF this goes past text.size() and ends the loop. Text that ends in
    // LF gives no extra empty line.
    start = end + 1;
  }
}

std::string column_name(std::size_t j) { return fmt::format("Column {}", j + 1); }

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line, char delimiter) {
  std::vector<std::string> out;
  split_into(line, delimiter, out);
  return out;
}

std::expected<LabelTable, std::string> read_label_text(std::string_view text, bool has_header) {
  // Left in place, the mark would become part of the first field and so of the first column's
  // name.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());

  LabelTable table;
  bool found_first = false;
  std::size_t columns = 0;
  for_each_line(text, [&](std::string_view line) {
    if (is_blank(line)) return;
    if (!found_first) {
      found_first = true;
      std::size_t best = field_count(line, ',');
      for (char candidate : {'\t', ';', ' '}) {
        const std::size_t count = field_count(line, candidate);
        // Only a strictly higher count wins, so a tie keeps the earlier choice, with the comma
        // first. For "id;name;cluster" the comma gives 1 and ';' gives 3, so ';' is taken.
        if (count > best) {
          best = count;
          table.delimiter = candidate;
        }
      }
    }
    // The offset is taken before the split appends this row's fields. The widest row sets the
    // number of columns; shorter rows are kept short and cell() fills the gap with an empty view.
    table.row_starts_.push_back(table.fields_.size());
    columns = std::max(columns, split_into(line, table.delimiter, table.fields_));
  });
  if (!found_first) {
    return std::unexpected(CoreError::gating("this file has no rows, so it cannot label anything").display());
  }
  // One closing offset after the last row, so that row i always ends at row_starts_[i + 1] and
  // row_count() is the size less one.
  table.row_starts_.push_back(table.fields_.size());
  // A view into fields_, so first_row and the names have to be copied from it before the header's
  // fields are erased below.
  const auto first = table.row(0);
  table.first_row.assign(first.begin(), first.end());

  table.names.reserve(columns);
  if (has_header) {
    for (std::size_t j = 0; j < columns; ++j) {
      const std::string_view name = j < first.size() ? unicode::trim(first[j]) : std::string_view();
      table.names.push_back(name.empty() ? column_name(j) : std::string(name));
    }
    if (table.row_count() == 1) {
      return std::unexpected(CoreError::gating("this file has a header and no data rows").display());
    }
    // Drop the header row: its fields go, and every later row starts that much earlier.
    const std::size_t header_fields = first.size();
    table.fields_.erase(table.fields_.begin(), table.fields_.begin() + static_cast<std::ptrdiff_t>(header_fields));
    table.row_starts_.erase(table.row_starts_.begin());
    // With a 3-field header and rows of 3 and 2 fields, the offsets 0, 3, 6, 8 lose their first
    // entry and become 0, 3, 5.
    for (std::size_t& start : table.row_starts_) start -= header_fields;
  } else {
    for (std::size_t j = 0; j < columns; ++j) table.names.push_back(column_name(j));
  }
  return table;
}

std::expected<LabelTable, std::string> read_label_table(const std::string& path, bool has_header) {
  auto text = read_regular_text_file(path, {kMaxLabelFileBytes, "a label file"});
  // Only a read error gets the path in front; errors about the content pass through from
  // read_label_text unchanged.
  if (!text) return std::unexpected(fmt::format("Could not read {}: {}", path, text.error().text));
  return read_label_text(*text, has_header);
}

// Each successful call appends exactly one code, blank labels included, so codes stay aligned with
// the order of the calls. A failed call appends nothing.
Result<void> LabelCoder::add(std::string_view label) {
  const std::string_view trimmed = unicode::trim(label);
  if (trimmed.empty()) {
    out_.codes.push_back(kUnlabelledCode);
    return {};
  }
  if (auto it = codes_by_name_.find(trimmed); it != codes_by_name_.end()) {
    out_.codes.push_back(it->second);
    return {};
  }
  // Checked only for a label not seen before, so with 1000 names in place, repeats of them and
  // blank labels are still accepted.
  if (out_.names.size() >= kMaxPopulations) {
    return fail(CoreError::gating(fmt::format(
        "this column has more than {} distinct values, so it is not a clustering result -- it looks like an event "
        "id. Every distinct label becomes a population, and that many would be unusable. Pick the column holding "
        "cluster names.",
        kMaxPopulations)));
  }
  // The size before the append is the position the new name gets, which keeps names[code] true.
  const auto code = static_cast<std::uint32_t>(out_.names.size());
  out_.names.emplace_back(trimmed);
  codes_by_name_.emplace(std::string(trimmed), code);
  out_.codes.push_back(code);
  return {};
}

// Moves the result out, so the coder is spent afterwards. A column of blank labels alone passes,
// with codes but no names.
Result<LabelCodes> LabelCoder::finish() && {
  if (out_.codes.empty()) return fail(CoreError::gating("a label column needs at least one event"));
  return std::move(out_);
}

Result<LabelCodes> codes_from_labels(std::span<const std::string_view> labels) {
  LabelCoder coder;
  for (std::string_view label : labels) {
    if (auto added = coder.add(label); !added) return std::unexpected(std::move(added.error()));
  }
  return std::move(coder).finish();
}

Result<void> check_label_count(std::uint64_t labels, std::uint64_t events) {
  if (labels == events) return {};
  return fail(CoreError::gating(fmt::format(
      "these labels describe {} events but the file has {}; they are addressed by event index, so they are not "
      "labels for this file",
      labels, events)));
}

CodeCounts count_label_codes(std::span<const std::uint32_t> codes, std::size_t names) {
  CodeCounts out;
  out.counts.assign(names, 0);
  for (std::uint32_t code : codes) {
    // kUnlabelledCode is far above a real name count, so it lands in the else branch with other
    // codes out of range. Codes 0, 2, 4294967295 with 2 names give counts 1, 0 and 2 unlabelled.
    if (code < names) ++out.counts[code];
    else ++out.unlabelled;
  }
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> enumerate_labels(std::span<const std::string> names) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  out.reserve(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) out.emplace_back(static_cast<std::uint32_t>(c), names[c]);
  return out;
}

}  // namespace morvantix::app::label_import
