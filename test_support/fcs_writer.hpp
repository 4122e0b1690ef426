#pragma once
// Writes small FCS files for tests: HEADER, TEXT and DATA made from parameter names and a row-major
// matrix of events, with every part open to being overridden to make broken files.
//
//   testing::TempDir dir;
//   auto path = testing::FcsWriter({"FSC-A", "SSC-A"}, {1, 2, 3, 4})  // two events
//                   .keyword("$SPILLOVER", "...")
//                   .write(dir, "sample.fcs");
//   auto file = fcs::read_file(path);
//
// Defaults: FCS3.1, delimiter '/', 32-bit float little-endian DATA (values are rounded to float: use
// data_type('D') for exact doubles), $BEGINDATA/$ENDDATA for FCS3.x, $PnE 0,0 and $PnR 262144.
// Broken files: header_field, keyword/remove_keyword, raw_text, raw_data and truncate_to.
//
// Inside namespace morvantix this namespace hides GoogleTest's: write ::testing::Values there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/temp_dir.hpp"

namespace morvantix::testing {

enum class HeaderField { TextBegin, TextEnd, DataBegin, DataEnd, AnalysisBegin, AnalysisEnd };

class FcsWriter {
 public:
  // `events` holds rows x names.size() values, row after row.
  FcsWriter(std::vector<std::string> names, std::vector<double> events);

  FcsWriter& version(std::string version);  // the six version bytes, e.g. "FCS2.0"
  FcsWriter& delimiter(char delimiter);     // delimiters inside keys and values are written doubled
  FcsWriter& data_type(char type);          // 'I', 'F', 'D' or 'A'
  FcsWriter& big_endian(bool big = true);
  // Integer widths in bits per parameter, any multiple of 8 up to 64 (default 16 for every one);
  // mixed widths are allowed. Values are written as unsigned integers of that width.
  FcsWriter& bit_widths(std::vector<unsigned> bits);
  // Separator between ASCII values (default ",").
  FcsWriter& ascii_separator(std::string separator);

  // Sets a keyword: replaces a standard keyword of the same name in place, or adds it after them.
  // Setting $BEGINDATA or $ENDDATA fixes their text instead of the computed offset.
  FcsWriter& keyword(std::string key, std::string value);
  // Leaves a standard keyword (for example "$TOT" or "$P1N") out.
  FcsWriter& remove_keyword(std::string key);

  // The whole TEXT segment as given, delimiter first (keywords and delimiter settings are ignored).
  FcsWriter& raw_text(std::string text);
  // Bytes written after the closing delimiter of the TEXT, inside the TEXT segment (e.g. NULs).
  FcsWriter& text_filler(std::string bytes);
  // The DATA segment as given instead of the encoded events.
  FcsWriter& raw_data(std::string data);
  // Bytes between the TEXT and the DATA segment, and after the DATA segment.
  FcsWriter& gap_before_data(std::string bytes);
  FcsWriter& trailing(std::string bytes);

  // The text of one HEADER offset field instead of the computed one, right-aligned in 8 bytes
  // (longer texts are cut to 8 bytes).
  FcsWriter& header_field(HeaderField field, std::string text);
  // Cuts the finished file to its first `size` bytes.
  FcsWriter& truncate_to(std::size_t size);

  std::string bytes() const;
  std::filesystem::path write(const TempDir& dir, std::string_view name) const;

  // Where the segments of bytes() are (inclusive ends), for tests that patch offsets.
  struct Layout {
    std::uint64_t text_begin, text_end, data_begin, data_end, size;
  };
  Layout layout() const;

 private:
  struct Keyword {
    std::string key, value;
    bool removed = false;
  };
  std::vector<Keyword> keywords(std::uint64_t data_begin, std::uint64_t data_end) const;
  std::string text_segment(std::uint64_t data_begin, std::uint64_t data_end) const;
  std::string data_segment() const;
  std::string header(const Layout& layout) const;
  std::pair<std::string, Layout> build() const;
  unsigned bits_of(std::size_t parameter) const;

  std::vector<std::string> names_;
  std::vector<double> events_;
  std::string version_ = "FCS3.1";
  char delimiter_ = '/';
  char data_type_ = 'F';
  bool big_endian_ = false;
  std::vector<unsigned> bits_;
  std::string ascii_separator_ = ",";
  std::vector<Keyword> overrides_;
  std::optional<std::string> raw_text_, raw_data_;
  std::string text_filler_, gap_, trailing_;
  std::optional<std::string> header_fields_[6];
  std::optional<std::size_t> truncate_;
};

// The shortest form: a float32 FCS3.1 file of `events` (row-major) with extra keywords.
std::filesystem::path write_fcs_file(const TempDir& dir, std::string_view name, std::vector<std::string> names,
                                     std::vector<double> events,
                                     const std::vector<std::pair<std::string, std::string>>& keywords = {});

}  // namespace morvantix::testing
