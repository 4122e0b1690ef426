#include "core/fcs/data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/common/numbers.hpp"
#include "core/common/parallel.hpp"
#include "core/common/unicode.hpp"
#include "core/fcs/reader_support.hpp"

namespace morvantix::fcs {

namespace {

CoreError parse_error(std::string text) { return CoreError::fcs_parse(std::move(text)); }

// Decoding is spread over threads in contiguous blocks; every value is computed the same way
// whatever the block, so the result does not depend on the number of threads.
constexpr std::size_t kMinValuesPerThread = std::size_t{1} << 18;

template <class T, bool BigEndian>
T load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof(T) > 1 && BigEndian != (std::endian::native == std::endian::big)) value = std::byteswap(value);
  return value;
}

template <class Bits, class Value, bool BigEndian>
void decode_floats(const unsigned char* src, double* dst, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    dst[i] = static_cast<double>(std::bit_cast<Value>(load<Bits, BigEndian>(src + i * sizeof(Bits))));
  }
}

template <class Bits, class Value>
void decode_float_segment(const unsigned char* src, EventMatrix& m, ByteOrder order) {
  double* dst = m.data();
  parallel::for_blocks(m.size(), kMinValuesPerThread, [&](std::size_t b, std::size_t e) {
    if (order == ByteOrder::BigEndian) {
      decode_floats<Bits, Value, true>(src, dst, b, e);
    } else {
      decode_floats<Bits, Value, false>(src, dst, b, e);
    }
  });
}

template <bool BigEndian>
std::uint64_t read_unsigned(const unsigned char* p, unsigned bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return load<std::uint16_t, BigEndian>(p);
    case 3:
      return BigEndian ? (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[1]} << 8) | p[2]
                       : p[0] | (std::uint64_t{p[1]} << 8) | (std::uint64_t{p[2]} << 16);
    case 4: return load<std::uint32_t, BigEndian>(p);
    default: return load<std::uint64_t, BigEndian>(p);
  }
}

struct IntegerLayout {
  std::vector<std::size_t> offsets;  // byte offset of each parameter within an event
  std::vector<unsigned> bytes;       // bytes of each parameter: 1, 2, 3, 4 or 8
  std::size_t event_size = 0;
  unsigned uniform_bytes = 0;  // the common width when every parameter has the same one, else 0
};

// Events whose parameters all have one width of 1, 2, 4 or 8 bytes: one flat run of values.
template <class T, bool BigEndian>
void decode_uniform(const unsigned char* src, double* dst, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) dst[i] = static_cast<double>(load<T, BigEndian>(src + i * sizeof(T)));
}

template <bool BigEndian>
void decode_integer_rows(const unsigned char* src, const IntegerLayout& layout, double* dst, std::size_t columns,
                         std::size_t row_begin, std::size_t row_end) {
  const unsigned uniform = layout.uniform_bytes;
  if (uniform == 1 || uniform == 2 || uniform == 4 || uniform == 8) {
    const std::size_t b = row_begin * columns, e = row_end * columns;
    switch (uniform) {
      case 1: decode_uniform<std::uint8_t, BigEndian>(src, dst, b, e); break;
      case 2: decode_uniform<std::uint16_t, BigEndian>(src, dst, b, e); break;
      case 4: decode_uniform<std::uint32_t, BigEndian>(src, dst, b, e); break;
      default: decode_uniform<std::uint64_t, BigEndian>(src, dst, b, e); break;
    }
    return;
  }
  for (std::size_t r = row_begin; r < row_end; ++r) {
    const unsigned char* event = src + r * layout.event_size;
    double* out = dst + r * columns;
    for (std::size_t c = 0; c < columns; ++c) {
      out[c] = static_cast<double>(read_unsigned<BigEndian>(event + layout.offsets[c], layout.bytes[c]));
    }
  }
}

struct LogColumn {
  std::size_t column;
  double decades, offset, range;
};

void apply_log_amplification(std::span<const LogColumn> logs, double* dst, std::size_t columns,
                             std::size_t row_begin, std::size_t row_end) {
  for (std::size_t r = row_begin; r < row_end; ++r) {
    double* out = dst + r * columns;
    for (const LogColumn& log : logs) {
      double& v = out[log.column];
      v = v == 0 ? log.offset : log.offset * std::pow(10.0, log.decades * v / log.range);
    }
  }
}

Result<EventMatrix> read_integer(std::string_view data, const FcsText& text) {
  const auto& parameters = text.parameters;
  const std::uint64_t events = text.total_events;
  for (const FcsParameter& p : parameters) {
    if (p.bit_width == 0 || p.bit_width % 8 != 0) {
      return fail(parse_error(fmt::format(
          "Unsupported $PnB bit width {} for integer parameter '{}': only multiples of 8 are supported", p.bit_width,
          p.name)));
    }
  }
  IntegerLayout layout;
  layout.offsets.reserve(parameters.size());
  layout.bytes.reserve(parameters.size());
  layout.uniform_bytes = parameters.front().bit_width / 8;
  for (const FcsParameter& p : parameters) {
    const unsigned bytes = p.bit_width / 8;
    layout.offsets.push_back(layout.event_size);
    layout.bytes.push_back(bytes);
    layout.event_size += bytes;  // at most 8191 bytes per parameter: cannot overflow
    if (bytes != layout.uniform_bytes) layout.uniform_bytes = 0;
  }
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(events, std::uint64_t{layout.event_size}, &needed)) {
    return fail(parse_error(fmt::format("$TOT {} is impossibly large", events)));
  }
  if (data.size() < needed) {
    return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {} for {} events x {} params)",
                                        data.size(), needed, events, parameters.size())));
  }
  for (const FcsParameter& p : parameters) {
    const unsigned bytes = p.bit_width / 8;
    if (bytes > 4 && bytes != 8) return fail(parse_error(fmt::format("Unsupported integer bit width: {}", p.bit_width)));
  }
  std::vector<LogColumn> logs;
  for (const FcsParameter& p : parameters) {
    if (p.amplification.is_logarithmic()) {
      logs.push_back({p.index, p.amplification.decades, p.amplification.offset, p.range});
    }
  }

  auto matrix = EventMatrix::uninitialized(events, parameters.size());
  if (!matrix) return matrix;
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  double* dst = matrix->data();
  const std::size_t columns = parameters.size();
  const bool big = text.byte_order == ByteOrder::BigEndian;
  const std::size_t min_rows = std::max<std::size_t>(1, kMinValuesPerThread / columns);
  parallel::for_blocks(events, min_rows, [&](std::size_t b, std::size_t e) {
    if (big) {
      decode_integer_rows<true>(src, layout, dst, columns, b, e);
    } else {
      decode_integer_rows<false>(src, layout, dst, columns, b, e);
    }
    apply_log_amplification(logs, dst, columns, b, e);
  });
  return matrix;
}

Result<EventMatrix> read_float(std::string_view data, const FcsText& text, std::size_t value_size) {
  const std::uint64_t events = text.total_events;
  const std::uint64_t columns = text.parameters.size();
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(events, columns, &needed) || __builtin_mul_overflow(needed, value_size, &needed)) {
    return fail(parse_error(fmt::format("$TOT {} is impossibly large", events)));
  }
  if (data.size() < needed) {
    if (value_size == 4) {
      return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {} for {} events x {} params)",
                                          data.size(), needed, events, columns)));
    }
    return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {})", data.size(), needed)));
  }
  auto matrix = EventMatrix::uninitialized(events, columns);
  if (!matrix) return matrix;
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  if (value_size == 4) {
    decode_float_segment<std::uint32_t, float>(src, *matrix, text.byte_order);
  } else {
    decode_float_segment<std::uint64_t, double>(src, *matrix, text.byte_order);
  }
  return matrix;
}

// The byte length of the character at `pos` of valid UTF-8 text, and whether it separates numbers
// (a comma or a White_Space character).
std::pair<std::size_t, bool> ascii_data_character(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return {1, c == ',' || c == ' ' || (c >= 0x09 && c <= 0x0D)};
  std::size_t next = pos;
  const char32_t code_point = unicode::next_code_point(text, next);
  return {next - pos, unicode::is_white_space(code_point)};
}

// Calls visit(k, value) for the numbers of ASCII DATA in order, stopping after `limit` of them;
// returns how many were visited. Pieces that are not numbers are skipped.
template <class Visit>
std::uint64_t for_each_ascii_number(std::string_view text, std::uint64_t limit, const Visit& visit) {
  std::uint64_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size() && count < limit) {
    const auto [length, separator] = ascii_data_character(text, pos);
    if (separator) {
      pos += length;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size()) {
      const auto [piece_length, piece_separator] = ascii_data_character(text, pos);
      if (piece_separator) break;
      pos += piece_length;
    }
    if (const auto value = numbers::parse_f64(text.substr(start, pos - start))) visit(count++, *value);
  }
  return count;
}

Result<EventMatrix> read_ascii(std::string_view data, const FcsText& text) {
  if (!unicode::is_valid_utf8(data)) return fail(parse_error("Invalid ASCII encoding in DATA segment"));
  const std::uint64_t events = text.total_events;
  const std::uint64_t columns = text.parameters.size();
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(events, columns, &needed)) {
    return fail(parse_error(fmt::format("$TOT {} is impossibly large", events)));
  }
  // Count first, so that the matrix is only allocated when the text can fill it.
  const std::uint64_t found = for_each_ascii_number(data, needed, [](std::uint64_t, double) {});
  if (found < needed) {
    return fail(parse_error(fmt::format("Not enough values in ASCII DATA: {} (expected {})", found, needed)));
  }
  auto matrix = EventMatrix::uninitialized(events, columns);
  if (!matrix) return matrix;
  double* dst = matrix->data();
  for_each_ascii_number(data, needed, [dst](std::uint64_t k, double value) { dst[k] = value; });
  return matrix;
}

}  // namespace

Result<EventMatrix> read_data_segment(std::string_view data, const FcsText& text) {
  const std::size_t columns = text.parameters.size();
  if (text.total_events == 0 || columns == 0) return EventMatrix::uninitialized(0, columns);
  if (text.mode != FcsMode::List) {
    return fail(parse_error(fmt::format("Unsupported $MODE {}: only list mode (L) is supported", mode_name(text.mode))));
  }
  return detail::guard_allocation(
      [&] { return fmt::format("Not enough memory to decode {} events x {} parameters", text.total_events, columns); },
      [&]() -> Result<EventMatrix> {
        switch (text.data_type) {
          case FcsDataType::Float32: return read_float(data, text, 4);
          case FcsDataType::Float64: return read_float(data, text, 8);
          case FcsDataType::Ascii: return read_ascii(data, text);
          case FcsDataType::Integer: return read_integer(data, text);
        }
        return read_float(data, text, 4);
      });
}

}  // namespace morvantix::fcs
