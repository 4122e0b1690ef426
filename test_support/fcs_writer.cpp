#include "test_support/fcs_writer.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "core/common/number_text.hpp"

namespace morvantix::testing {

namespace {

constexpr std::uint64_t kHeaderSize = 58;
constexpr std::uint64_t kLargestHeaderOffset = 99'999'999;

std::string escaped(std::string_view text, char delimiter) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == delimiter) out += c;
  }
  return out;
}

std::string right_aligned(std::string text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

void append_unsigned(std::string& out, std::uint64_t value, unsigned bytes, bool big_endian) {
  for (unsigned k = 0; k < bytes; ++k) {
    const unsigned shift = 8 * (big_endian ? bytes - 1 - k : k);
    out += static_cast<char>(shift < 64 ? (value >> shift) & 0xFF : 0);
  }
}

std::uint64_t as_unsigned(double value) {
  if (std::isnan(value)) return 0;
  if (value < 0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

FcsWriter::FcsWriter(std::vector<std::string> names, std::vector<double> events)
    : names_(std::move(names)), events_(std::move(events)) {
  if (names_.empty() ? !events_.empty() : events_.size() % names_.size() != 0) {
    throw std::invalid_argument("FcsWriter: the event values must be whole rows of the parameters");
  }
}

FcsWriter& FcsWriter::version(std::string version) {
  version_ = std::move(version);
  return *this;
}
FcsWriter& FcsWriter::delimiter(char delimiter) {
  delimiter_ = delimiter;
  return *this;
}
FcsWriter& FcsWriter::data_type(char type) {
  data_type_ = type;
  return *this;
}
FcsWriter& FcsWriter::big_endian(bool big) {
  big_endian_ = big;
  return *this;
}
FcsWriter& FcsWriter::ascii_separator(std::string separator) {
  ascii_separator_ = std::move(separator);
  return *this;
}
FcsWriter& FcsWriter::raw_text(std::string text) {
  raw_text_ = std::move(text);
  return *this;
}
FcsWriter& FcsWriter::text_filler(std::string bytes) {
  text_filler_ = std::move(bytes);
  return *this;
}
FcsWriter& FcsWriter::raw_data(std::string data) {
  raw_data_ = std::move(data);
  return *this;
}
FcsWriter& FcsWriter::gap_before_data(std::string bytes) {
  gap_ = std::move(bytes);
  return *this;
}
FcsWriter& FcsWriter::trailing(std::string bytes) {
  trailing_ = std::move(bytes);
  return *this;
}
FcsWriter& FcsWriter::truncate_to(std::size_t size) {
  truncate_ = size;
  return *this;
}

FcsWriter& FcsWriter::bit_widths(std::vector<unsigned> bits) {
  if (bits.size() != names_.size()) throw std::invalid_argument("FcsWriter: one bit width per parameter");
  for (unsigned b : bits) {
    if (b == 0 || b % 8 != 0 || b > 64) throw std::invalid_argument("FcsWriter: widths are multiples of 8 up to 64");
  }
  bits_ = std::move(bits);
  return *this;
}

FcsWriter& FcsWriter::keyword(std::string key, std::string value) {
  overrides_.push_back({std::move(key), std::move(value), false});
  return *this;
}

FcsWriter& FcsWriter::remove_keyword(std::string key) {
  overrides_.push_back({std::move(key), {}, true});
  return *this;
}

FcsWriter& FcsWriter::header_field(HeaderField field, std::string text) {
  header_fields_[static_cast<int>(field)] = std::move(text);
  return *this;
}

unsigned FcsWriter::bits_of(std::size_t parameter) const {
  switch (data_type_) {
    case 'I': return bits_.empty() ? 16 : bits_[parameter];
    case 'D': return 64;
    default: return 32;
  }
}

std::vector<FcsWriter::Keyword> FcsWriter::keywords(std::uint64_t data_begin, std::uint64_t data_end) const {
  std::vector<Keyword> list;
  const auto add = [&](std::string key, std::string value) { list.push_back({std::move(key), std::move(value)}); };
  if (version_.starts_with("FCS3")) {
    add("$BEGINANALYSIS", "0");
    add("$ENDANALYSIS", "0");
    add("$BEGINSTEXT", "0");
    add("$ENDSTEXT", "0");
    add("$BEGINDATA", std::to_string(data_begin));
    add("$ENDDATA", std::to_string(data_end));
  }
  add("$BYTEORD", big_endian_ ? "4,3,2,1" : "1,2,3,4");
  add("$DATATYPE", std::string(1, data_type_));
  add("$MODE", "L");
  add("$NEXTDATA", "0");
  add("$PAR", std::to_string(names_.size()));
  add("$TOT", std::to_string(names_.empty() ? 0 : events_.size() / names_.size()));
  for (std::size_t p = 0; p < names_.size(); ++p) {
    const std::string n = std::to_string(p + 1);
    add("$P" + n + "N", names_[p]);
    add("$P" + n + "B", data_type_ == 'A' ? "*" : std::to_string(bits_of(p)));
    add("$P" + n + "E", "0,0");
    add("$P" + n + "R", "262144");
  }
  for (const Keyword& o : overrides_) {
    bool replaced = false;
    for (Keyword& k : list) {
      if (k.key == o.key) {
        k = o;
        replaced = true;
      }
    }
    if (!replaced && !o.removed) list.push_back(o);
  }
  return list;
}

std::string FcsWriter::text_segment(std::uint64_t data_begin, std::uint64_t data_end) const {
  if (raw_text_) return *raw_text_ + text_filler_;
  std::string text(1, delimiter_);
  for (const Keyword& k : keywords(data_begin, data_end)) {
    if (k.removed) continue;
    text += escaped(k.key, delimiter_) + delimiter_ + escaped(k.value, delimiter_) + delimiter_;
  }
  return text + text_filler_;
}

std::string FcsWriter::data_segment() const {
  if (raw_data_) return *raw_data_;
  std::string data;
  const std::size_t columns = names_.size();
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const double v = events_[i];
    switch (data_type_) {
      case 'I': append_unsigned(data, as_unsigned(v), bits_of(i % columns) / 8, big_endian_); break;
      case 'D': append_unsigned(data, std::bit_cast<std::uint64_t>(v), 8, big_endian_); break;
      case 'A':
        if (i > 0) data += ascii_separator_;
        data += numbers::format_f64(v);
        break;
      default: append_unsigned(data, std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4, big_endian_); break;
    }
  }
  return data;
}

std::string FcsWriter::header(const Layout& layout) const {
  const auto offset = [](std::uint64_t value) { return value > kLargestHeaderOffset ? 0 : value; };
  const std::uint64_t fields[6] = {
      layout.text_begin, layout.text_end, offset(layout.data_begin), offset(layout.data_end), 0, 0};
  std::string out = version_.substr(0, 6);
  out.resize(6, ' ');
  out += "    ";
  for (int f = 0; f < 6; ++f) out += right_aligned(header_fields_[f].value_or(std::to_string(fields[f])), 8);
  return out;
}

std::pair<std::string, FcsWriter::Layout> FcsWriter::build() const {
  const std::string data = data_segment();
  // The $BEGINDATA/$ENDDATA texts change the TEXT length, which moves the DATA: repeat until stable.
  std::uint64_t begin = 0, end = 0;
  std::string text;
  for (int round = 0; round < 16; ++round) {
    text = text_segment(begin, end);
    const std::uint64_t data_begin = kHeaderSize + text.size() + gap_.size();
    const std::uint64_t new_begin = data.empty() ? 0 : data_begin;
    const std::uint64_t new_end = data.empty() ? 0 : data_begin + data.size() - 1;
    if (new_begin == begin && new_end == end) break;
    begin = new_begin;
    end = new_end;
  }
  Layout layout{kHeaderSize, kHeaderSize + text.size() - 1, begin, end, 0};
  std::string file = header(layout) + text + gap_ + data + trailing_;
  if (truncate_ && *truncate_ < file.size()) file.resize(*truncate_);
  layout.size = file.size();
  return {std::move(file), layout};
}

std::string FcsWriter::bytes() const { return build().first; }
FcsWriter::Layout FcsWriter::layout() const { return build().second; }

std::filesystem::path FcsWriter::write(const TempDir& dir, std::string_view name) const {
  return dir.write(name, bytes());
}

std::filesystem::path write_fcs_file(const TempDir& dir, std::string_view name, std::vector<std::string> names,
                                     std::vector<double> events,
                                     const std::vector<std::pair<std::string, std::string>>& keywords) {
  FcsWriter writer(std::move(names), std::move(events));
  for (const auto& [key, value] : keywords) writer.keyword(key, value);
  return writer.write(dir, name);
}

}  // namespace morvantix::testing
