#include "core/fcs/data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/common/numbers.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/unicode.hpp"
#include "core/common/vector_width.hpp"
#include "core/fcs/reader_support.hpp"

namespace morvantix::fcs {

namespace {

CoreError parse_error(std::string text) { return CoreError::fcs_parse(std::move(text)); }

// Decoding is spread over threads in contiguous blocks of events; every value is computed the same
// way whatever the block, so the result does not depend on the number of threads.
constexpr std::size_t kMinValuesPerThread = std::size_t{1} << 18;
// The bytes fetched from the source at a time by one thread: small enough to stay in its cache.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
// The decoded values converted together when some columns are log-amplified: 8 KiB.
constexpr std::size_t kLogTileValues = 1024;
// The values converted together four columns at a time (see RowPlan): 16 KiB.
constexpr std::size_t kRowTileValues = 2048;
// Event matrices from this size on are written around the caches where every column is looked up
// in tables (see convert_looked_up): far larger than a processor's caches, they leave them on
// the way to memory in any case, where a smaller one may still be in them when it is next read.
constexpr std::size_t kStreamedMatrixBytes = std::size_t{32} << 20;

template <class T, bool BigEndian>
T load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (sizeof(T) > 1 && BigEndian != (std::endian::native == std::endian::big)) value = std::byteswap(value);
  return value;
}

template <class Bits, class Value, bool BigEndian>
void decode_floats(const unsigned char* src, double* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    dst[i] = static_cast<double>(std::bit_cast<Value>(load<Bits, BigEndian>(src + i * sizeof(Bits))));
  }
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

// Events whose parameters all have one width of 1, 2, 4 or 8 bytes: one flat run of values, in AVX2
// where the processor has it (the conversions are exact either way).
template <class T, bool BigEndian>
void decode_uniform_run(const unsigned char* src, double* dst, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<double>(load<T, BigEndian>(src + i * sizeof(T)));
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class T, bool BigEndian>
[[gnu::target("avx2"), gnu::noinline]] void decode_uniform_avx2(const unsigned char* src, double* dst,
                                                                std::size_t count) {
  decode_uniform_run<T, BigEndian>(src, dst, count);
}
#endif

template <class T, bool BigEndian>
void decode_uniform(const unsigned char* src, double* dst, std::size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (simd::wide()) {
    decode_uniform_avx2<T, BigEndian>(src, dst, count);
    return;
  }
#endif
  decode_uniform_run<T, BigEndian>(src, dst, count);
}

// Decodes `rows` whole events from src into dst (rows x columns values).
template <bool BigEndian>
void decode_integer_rows(const unsigned char* src, const IntegerLayout& layout, double* dst, std::size_t columns,
                         std::size_t rows) {
  const unsigned uniform = layout.uniform_bytes;
  if (uniform == 1 || uniform == 2 || uniform == 4 || uniform == 8) {
    const std::size_t count = rows * columns;
    switch (uniform) {
      case 1: decode_uniform<std::uint8_t, BigEndian>(src, dst, count); break;
      case 2: decode_uniform<std::uint16_t, BigEndian>(src, dst, count); break;
      case 4: decode_uniform<std::uint32_t, BigEndian>(src, dst, count); break;
      default: decode_uniform<std::uint64_t, BigEndian>(src, dst, count); break;
    }
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) {
    const unsigned char* event = src + r * layout.event_size;
    double* out = dst + r * columns;
    for (std::size_t c = 0; c < columns; ++c) {
      out[c] = static_cast<double>(read_unsigned<BigEndian>(event + layout.offsets[c], layout.bytes[c]));
    }
  }
}

// A log-amplified column: raw value v becomes offset * 10^(decades * v / range), and 0 becomes offset.
// Raw values are whole numbers, so the decoded value of each v below the range, rounded up to a power
// of two, is taken from a table computed once with the same expression; only values past the table
// (rare: they lie past the instrument's scale) are computed one by one. Columns with the same decades,
// offset and range share one table, so that the tables of an instrument's log channels stay in the
// nearest cache.
struct LogColumn {
  std::size_t column;
  double decades, offset, range;
  std::shared_ptr<const std::vector<double>> table;  // table[v] for v in [0, table.size()), or none

  double decode(double v) const { return v == 0 ? offset : offset * std::pow(10.0, decades * v / range); }
};

// The largest range whose values are tabulated: a table is worth building when the file holds more
// events than the table has entries; a longer one costs more than it saves.
constexpr double kMaxTabulatedRange = double{1 << 20};

// The columns before `log` in `earlier` lend their table where they have the same expression.
void tabulate(LogColumn& log, std::span<const LogColumn> earlier, std::uint64_t events) {
  if (!(log.range >= 1 && log.range <= kMaxTabulatedRange)) return;
  const std::size_t size = std::bit_ceil(static_cast<std::size_t>(std::ceil(log.range)));
  if (size > events) return;
  for (const LogColumn& other : earlier) {
    if (other.table && other.decades == log.decades && other.offset == log.offset && other.range == log.range) {
      log.table = other.table;
      return;
    }
  }
  auto table = std::make_shared<std::vector<double>>(size);
  for (std::size_t v = 0; v < size; ++v) (*table)[v] = log.decode(static_cast<double>(v));
  log.table = std::move(table);
}

// The values past the table, one at a time (kept out of the loops below).
[[gnu::noinline]] double decode_untabulated(const LogColumn& log, std::uint64_t raw) {
  return log.decode(static_cast<double>(raw));
}

// Calls f with a loader of one raw value of `bytes` bytes (1, 2, 3, 4 or 8) at a pointer.
template <bool BigEndian, class F>
void with_loader(unsigned bytes, const F& f) {
  switch (bytes) {
    case 1: f([](const unsigned char* p) { return std::uint64_t{p[0]}; }); break;
    case 2: f([](const unsigned char* p) { return std::uint64_t{load<std::uint16_t, BigEndian>(p)}; }); break;
    case 3: f([](const unsigned char* p) { return read_unsigned<BigEndian>(p, 3); }); break;
    case 4: f([](const unsigned char* p) { return std::uint64_t{load<std::uint32_t, BigEndian>(p)}; }); break;
    default: f([](const unsigned char* p) { return load<std::uint64_t, BigEndian>(p); }); break;
  }
}

// One log-amplified column of `rows` events, converted from the raw values at `src` (events
// `event_size` bytes apart) into every `columns`-th value of dst: table[raw] below the table's end,
// the expression itself past it. The same values as converting the widened raw values.
template <class Load>
[[gnu::noinline]] void convert_log_column(const Load& load_raw, const LogColumn& log, const unsigned char* src,
                                          std::size_t event_size, double* dst, std::size_t columns, std::size_t rows) {
  const double* table = log.table ? log.table->data() : nullptr;
  const std::uint64_t size = log.table ? log.table->size() : 0;  // raw values below it are tabulated
  for (const unsigned char* end = src + rows * event_size; src != end; src += event_size, dst += columns) {
    const std::uint64_t raw = load_raw(src);
    *dst = raw < size ? table[raw] : decode_untabulated(log, raw);
  }
}

// Converts the log-amplified columns of `rows` events, widened already into dst (rows x columns
// values), from their raw values (the events' bytes at src) while the rows are in the nearest cache.
template <bool BigEndian>
void convert_log_columns(std::span<const LogColumn> logs, const unsigned char* src, const IntegerLayout& layout,
                         double* dst, std::size_t columns, std::size_t rows) {
  for (const LogColumn& log : logs) {
    const unsigned char* in = src + layout.offsets[log.column];
    with_loader<BigEndian>(layout.bytes[log.column], [&](const auto& load_raw) {
      convert_log_column(load_raw, log, in, layout.event_size, dst + log.column, columns, rows);
    });
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Events of 16-bit values whose log-amplified columns all have tables, converted in AVX2 a few rows
// at a time, four columns at a time: each four values of a row are widened at once, the
// log-amplified ones among them replaced by their table entries, and the four written together. The
// values are those of widening and looking up one by one, bit for bit. Tables have a power-of-two
// length, so one test of a row's four raw values finds any past its table's end (past the
// instrument's scale) before it is looked up: the rows are then converted again value by value,
// which computes those values from the expression.
struct RowPlan {
  std::size_t columns = 0;
  std::vector<const double*> tables;  // per column: its table, or null for a linear column
  std::vector<std::uint16_t> past;    // per column: the bits set only in raw values past its table
  std::vector<unsigned char> lanes;   // per four columns: bit i set when the (4g + i)-th has a table
  std::vector<bool> shared;           // per four columns: whether its log-amplified ones share a table
  // Where every column is looked up: the one table of every column, or (span > 0) the columns' tables
  // side by side, each `span` entries long (a linear column's holds its raw values).
  const double* table = nullptr;
  std::vector<double> side_by_side;
  std::size_t span = 0;
  // Per column c (one word where every column has the one table), for the four values from c on
  // (wrapping to the next row's first columns): the bits only raw values past their tables have, as
  // they lie in the file, and the start of each one's table in `side_by_side`, in the 16 bits each
  // value has once loaded.
  std::vector<std::uint64_t> beyond, starts;
  std::vector<std::size_t> start;  // per column: the start of its table in `side_by_side`
  bool stream = false;             // whether the looked-up entries are written around the caches
};

// Columns are all looked up when their tables, a linear column's raw values among them, fit side by
// side in the nearest cache and 16-bit indices: instruments with log amplifiers record every channel
// over one small range (1024 values), scatter and time included. The rows are then one run of
// lookups, whose whole lines can be written around the caches, instead of a pass per four columns.
constexpr std::size_t kSideBySideEntries = 4096;

// Every column of 16-bit events looked up: in the one table they all share, or in tables side by side
// where the columns have tables of their own (logs) or none (linear, with `ranges` their $PnR).
void plan_lookups(RowPlan& plan, std::span<const LogColumn> logs, std::span<const double> ranges, bool big_endian,
                  bool stream) {
  const std::size_t columns = plan.columns;
  // The bits of four raw values, as they lie in the file, that only values past the tables of
  // `past`'s columns from c on have.
  const auto beyond_from = [&](std::span<const std::uint16_t> past, std::size_t c) {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 4; ++i) {
      const std::uint16_t bits = past[(c + i) % past.size()];
      word |= std::uint64_t{big_endian ? std::byteswap(bits) : bits} << (16 * i);
    }
    return word;
  };
  if (logs.size() == columns &&
      std::ranges::all_of(plan.tables, [&](const double* t) { return t == plan.tables[0]; })) {
    plan.table = plan.tables[0];
    plan.beyond = {beyond_from(std::span(plan.past).first(1), 0)};
    plan.stream = stream;
    return;
  }
  // With fewer log-amplified columns than linear ones, widening the linear ones four at a time costs
  // less than looking them up (a lookup costs about twice a widening).
  if (columns < 4 || 2 * logs.size() < columns) return;
  std::size_t span = 0;
  for (const LogColumn& log : logs) span = std::max(span, log.table->size());
  for (std::size_t c = 0; c < columns; ++c) {
    if (plan.tables[c]) continue;
    if (!(ranges[c] >= 1 && ranges[c] <= double{kSideBySideEntries})) return;
    span = std::max(span, std::bit_ceil(static_cast<std::size_t>(std::ceil(ranges[c]))));
  }
  std::vector<const double*> distinct;  // the log tables, in order of first use; then the raw values
  std::vector<std::size_t> slot(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    const auto found = std::ranges::find(distinct, plan.tables[c]);
    slot[c] = static_cast<std::size_t>(found - distinct.begin());
    if (found == distinct.end()) distinct.push_back(plan.tables[c]);
  }
  if (distinct.size() * span > kSideBySideEntries) return;
  plan.side_by_side.assign(distinct.size() * span, 0.0);
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    double* out = plan.side_by_side.data() + k * span;
    if (distinct[k]) {
      const auto& log = *std::ranges::find(logs, distinct[k], [](const LogColumn& l) { return l.table->data(); });
      std::ranges::copy(*log.table, out);
    } else {
      for (std::size_t v = 0; v < span; ++v) out[v] = static_cast<double>(v);
    }
  }
  std::vector<std::uint16_t> past(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    past[c] = plan.tables[c] ? plan.past[c] : static_cast<std::uint16_t>(~(span - 1));
  }
  plan.start.resize(columns);
  for (std::size_t c = 0; c < columns; ++c) plan.start[c] = slot[c] * span;
  plan.beyond.resize(columns);
  plan.starts.assign(columns, 0);
  for (std::size_t c = 0; c < columns; ++c) {
    plan.beyond[c] = beyond_from(past, c);
    // The kernel loads four values as one little-endian word and, for big-endian files, reverses the
    // word's bytes before adding the starts.
    for (unsigned i = 0; i < 4; ++i) {
      plan.starts[c] |= std::uint64_t{plan.start[(c + i) % columns]} << (16 * (big_endian ? 3 - i : i));
    }
  }
  plan.past = std::move(past);
  plan.span = span;
  plan.stream = stream;
}

std::optional<RowPlan> plan_rows(std::span<const LogColumn> logs, std::span<const double> ranges, bool big_endian,
                                 bool stream) {
  if (logs.empty() || !simd::wide()) return std::nullopt;
  const std::size_t columns = ranges.size();
  RowPlan plan;
  plan.columns = columns;
  plan.tables.assign(columns, nullptr);
  plan.past.assign(columns, 0);
  for (const LogColumn& log : logs) {
    if (!log.table || !std::has_single_bit(log.table->size())) return std::nullopt;
    plan.tables[log.column] = log.table->data();
    plan.past[log.column] = static_cast<std::uint16_t>(~(std::min<std::size_t>(log.table->size(), 0x10000) - 1));
  }
  plan.lanes.assign(columns / 4, 0);
  plan.shared.assign(columns / 4, true);
  for (std::size_t c = 0; c < columns / 4 * 4; ++c) {
    if (!plan.tables[c]) continue;
    unsigned char& lanes = plan.lanes[c / 4];
    if (lanes != 0 &&
        plan.tables[c] !=
            plan.tables[c / 4 * 4 + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(lanes)))]) {
      plan.shared[c / 4] = false;
    }
    lanes |= static_cast<unsigned char>(1u << (c % 4));
  }
  plan_lookups(plan, logs, ranges, big_endian, stream);
  return plan;
}

// The four 16-bit values at p, widened to 32 bits.
template <bool BigEndian>
[[gnu::target("avx2")]] inline __m128i load_four(const unsigned char* p) {
  __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  if constexpr (BigEndian)
    raw = _mm_shuffle_epi8(raw, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15));
  return _mm_cvtepu16_epi32(raw);
}

// Four columns of `rows` events (`event_size` bytes apart) into every `columns`-th four values of
// dst: the widened raw values, with the table entries in the lanes set in Lanes (all from the first
// lane's table when Shared), two events at a time. Returns false, before looking it up, when a
// value lies past its table.
template <unsigned Lanes, bool Shared, bool BigEndian>
[[gnu::target("avx2"), gnu::noinline]] bool convert_four_columns(const unsigned char* src, std::size_t event_size,
                                                                 const double* const* tables, const std::uint16_t* past,
                                                                 double* dst, std::size_t columns, std::size_t rows) {
  constexpr unsigned first = static_cast<unsigned>(std::countr_zero(Lanes));
  const double* const t[4] = {tables[Shared ? first : 0], tables[Shared ? first : 1], tables[Shared ? first : 2],
                              tables[Shared ? first : 3]};
  // The bits of a row's four raw values, as they lie in the file, that only values past a table have.
  std::uint64_t beyond = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const std::uint16_t bits = (Lanes >> i & 1) ? past[i] : 0;
    beyond |= std::uint64_t{BigEndian ? std::byteswap(bits) : bits} << (16 * i);
  }
  // One row's four values from `word` (as it lies in the file) and the bytes at `in`, into out.
  const auto convert = [&t](std::uint64_t word, const unsigned char* in, double* out) __attribute__((target("avx2"))) {
    if constexpr (BigEndian) word = std::byteswap(word);  // x86 is little-endian
    // After the swap the i-th value of a big-endian word is in its (3 - i)-th 16 bits.
    const auto lane = [&](unsigned i) {
      const unsigned shift = 16 * (BigEndian ? 3 - i : i);
      return (Lanes >> i & 1) ? t[i][(word >> shift) & 0xFFFF] : 0.0;
    };
    const __m256d looked = _mm256_setr_pd(lane(0), lane(1), lane(2), lane(3));
    if constexpr (Lanes == 15) {
      _mm256_storeu_pd(out, looked);
    } else {
      _mm256_storeu_pd(out, _mm256_blend_pd(_mm256_cvtepi32_pd(load_four<BigEndian>(in)), looked, Lanes));
    }
  };
  // Two rows at a time, tested together.
  std::size_t row = 0;
  for (; row + 2 <= rows; row += 2, src += 2 * event_size, dst += 2 * columns) {
    std::uint64_t first_word, second_word;
    std::memcpy(&first_word, src, sizeof first_word);
    std::memcpy(&second_word, src + event_size, sizeof second_word);
    if ((first_word | second_word) & beyond) return false;
    convert(first_word, src, dst);
    convert(second_word, src + event_size, dst + columns);
  }
  if (row < rows) {
    std::uint64_t word;
    std::memcpy(&word, src, sizeof word);
    if (word & beyond) return false;
    convert(word, src, dst);
  }
  return true;
}

// `fours` times four linear columns side by side, of `rows` events, widened into dst.
template <bool BigEndian>
[[gnu::target("avx2"), gnu::noinline]] void widen_four_columns(const unsigned char* src, std::size_t event_size,
                                                               std::size_t fours, double* dst, std::size_t columns,
                                                               std::size_t rows) {
  for (const unsigned char* end = src + rows * event_size; src != end; src += event_size, dst += columns) {
    std::size_t k = 0;
    for (; k + 2 <= fours; k += 2) {
      __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * k));
      if constexpr (BigEndian) {
        raw = _mm_shuffle_epi8(raw, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
      }
      const __m256i wide = _mm256_cvtepu16_epi32(raw);
      _mm256_storeu_pd(dst + 4 * k, _mm256_cvtepi32_pd(_mm256_castsi256_si128(wide)));
      _mm256_storeu_pd(dst + 4 * k + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1)));
    }
    if (k < fours) _mm256_storeu_pd(dst + 4 * k, _mm256_cvtepi32_pd(load_four<BigEndian>(src + 8 * k)));
  }
}

// One column of `rows` events into every `columns`-th value of dst: table[raw], or the widened raw
// value where the column has no table. Returns false, before looking it up, when a value lies past
// its table.
template <bool BigEndian>
[[gnu::target("avx2"), gnu::noinline]] bool convert_one_column(const unsigned char* src, std::size_t event_size,
                                                               const double* table, std::uint16_t past, double* dst,
                                                               std::size_t columns, std::size_t rows) {
  const unsigned char* end = src + rows * event_size;
  if (!table) {
    for (; src != end; src += event_size, dst += columns) *dst = load<std::uint16_t, BigEndian>(src);
    return true;
  }
  for (; src != end; src += event_size, dst += columns) {
    const std::uint16_t raw = load<std::uint16_t, BigEndian>(src);
    if (raw & past) return false;
    *dst = table[raw];
  }
  return true;
}

// Events whose every column is looked up: `count` values in a run (from a row's first column),
// table[raw] each, where the columns' tables lie side by side at their starts in the plan when
// SideBySide, eight at a time; false, before looking it up, when a value lies past its table.
// Streamed, the entries are written around the caches (whole 32-byte pieces, non-temporal), which
// spares reading into the cache the lines of a fresh matrix far larger than it; the caller then
// fences them.
template <bool BigEndian, bool Stream, bool SideBySide>
[[gnu::target("avx2"), gnu::noinline]] bool convert_looked_up(const unsigned char* src, const RowPlan& plan,
                                                              double* dst, std::size_t count) {
  const double* table = SideBySide ? plan.side_by_side.data() : plan.table;
  const std::size_t columns = plan.columns;
  const std::uint16_t* past = plan.past.data();
  const std::uint64_t* beyond = plan.beyond.data();
  const std::uint64_t* starts = plan.starts.data();
  const std::size_t* start = plan.start.data();
  // Four values from `word` (as it lies in the file) into out, their tables starting at `at`.
  const auto four = [table](std::uint64_t word, std::uint64_t at, double* out) __attribute__((target("avx2"))) {
    if constexpr (BigEndian) word = std::byteswap(word);  // x86 is little-endian
    if constexpr (SideBySide) word += at;                 // no carry: each value lies below its table's end
    const auto lane = [&](unsigned i) { return table[(word >> (16 * (BigEndian ? 3 - i : i))) & 0xFFFF]; };
    const __m256d looked = _mm256_setr_pd(lane(0), lane(1), lane(2), lane(3));
    if constexpr (Stream) {
      _mm256_stream_pd(out, looked);
    } else {
      _mm256_storeu_pd(out, looked);
    }
  };
  std::size_t column = 0;  // of the next value
  const auto after = [columns](std::size_t c, std::size_t n) { return c + n >= columns ? c + n - columns : c + n; };
  // One value at a time up to the first 32-byte boundary of dst (streamed stores are aligned), and
  // after the last eight.
  const auto one = [&](std::size_t k) {
    const std::uint16_t raw = load<std::uint16_t, BigEndian>(src + 2 * k);
    if (raw & past[SideBySide ? column : 0]) return false;
    dst[k] = table[SideBySide ? start[column] + raw : raw];
    if constexpr (SideBySide) column = after(column, 1);
    return true;
  };
  std::size_t k = 0;
  if constexpr (Stream) {
    for (; k < count && reinterpret_cast<std::uintptr_t>(dst + k) % 32 != 0; ++k) {
      if (!one(k)) return false;
    }
  }
  for (; k + 8 <= count; k += 8) {
    std::uint64_t first, second;
    std::memcpy(&first, src + 2 * k, sizeof first);
    std::memcpy(&second, src + 2 * k + 8, sizeof second);
    const std::size_t next = SideBySide ? after(column, 4) : 0;
    const bool past_end = SideBySide ? ((first & beyond[column]) | (second & beyond[next])) != 0
                                     : ((first | second) & beyond[0]) != 0;
    if (past_end) {
      // The streamed stores land before the value-by-value conversion writes the same values.
      if constexpr (Stream) _mm_sfence();
      return false;
    }
    four(first, SideBySide ? starts[column] : 0, dst + k);
    four(second, SideBySide ? starts[next] : 0, dst + k + 4);
    if constexpr (SideBySide) column = after(next, 4);
  }
  for (; k < count; ++k) {
    if (!one(k)) {
      if constexpr (Stream) _mm_sfence();
      return false;
    }
  }
  return true;
}

// `rows` events converted four columns at a time; false, as soon as it is seen, when some value lies
// past its table (the rows are then to be converted value by value).
template <bool BigEndian>
bool convert_rows(const unsigned char* src, const RowPlan& plan, double* dst, std::size_t rows) {
  const std::size_t columns = plan.columns, event_size = 2 * columns;
  const double* const* tables = plan.tables.data();
  const std::uint16_t* past = plan.past.data();
  if (plan.table || plan.span > 0) {
    const std::size_t count = rows * columns;
    if (plan.span == 0) {
      return plan.stream ? convert_looked_up<BigEndian, true, false>(src, plan, dst, count)
                         : convert_looked_up<BigEndian, false, false>(src, plan, dst, count);
    }
    return plan.stream ? convert_looked_up<BigEndian, true, true>(src, plan, dst, count)
                       : convert_looked_up<BigEndian, false, true>(src, plan, dst, count);
  }
  for (std::size_t g = 0; g < plan.lanes.size(); ++g) {
    const unsigned char* in = src + 8 * g;
    const double* const* t = tables + 4 * g;
    const std::uint16_t* m = past + 4 * g;
    double* out = dst + 4 * g;
    if (plan.lanes[g] == 0) {  // linear columns up to the next log-amplified one, widened together
      std::size_t next = g + 1;
      while (next < plan.lanes.size() && plan.lanes[next] == 0) ++next;
      widen_four_columns<BigEndian>(in, event_size, next - g, out, columns, rows);
      g = next - 1;
      continue;
    }
    bool within = true;
    switch (plan.lanes[g] | (plan.shared[g] ? 16 : 0)) {
#define MORVANTIX_LANES(n)                                                                                     \
  case n: within = convert_four_columns<n, false, BigEndian>(in, event_size, t, m, out, columns, rows); break; \
  case n | 16: within = convert_four_columns<n, true, BigEndian>(in, event_size, t, m, out, columns, rows); break;
      MORVANTIX_LANES(1)
      MORVANTIX_LANES(2)
      MORVANTIX_LANES(3)
      MORVANTIX_LANES(4)
      MORVANTIX_LANES(5)
      MORVANTIX_LANES(6)
      MORVANTIX_LANES(7)
      MORVANTIX_LANES(8)
      MORVANTIX_LANES(9)
      MORVANTIX_LANES(10)
      MORVANTIX_LANES(11)
      MORVANTIX_LANES(12)
      MORVANTIX_LANES(13)
      MORVANTIX_LANES(14)
      MORVANTIX_LANES(15)
#undef MORVANTIX_LANES
    }
    if (!within) return false;
  }
  for (std::size_t c = 4 * plan.lanes.size(); c < columns; ++c) {
    if (!convert_one_column<BigEndian>(src + 2 * c, event_size, tables[c], past[c], dst + c, columns, rows)) {
      return false;
    }
  }
  return true;
}
#else
struct RowPlan {};
std::optional<RowPlan> plan_rows(std::span<const LogColumn>, std::span<const double>, bool, bool) {
  return std::nullopt;
}
#endif

// Decodes fixed-size events from the source into the matrix on several threads: each thread takes
// a contiguous block of events and fetches it a piece at a time, so that no more than one piece
// per thread is held besides the matrix. decode(bytes, first_row, rows) writes rows first_row ..
// first_row + rows - 1 from the bytes of exactly those events. At the program's stop the pieces
// not yet fetched are left undone and the decoding fails with the stop's failure.
template <class Decode>
Result<void> decode_events(const DataSource& source, std::size_t events, std::size_t event_size,
                           std::size_t values_per_event, const Decode& decode) {
  const std::size_t min_rows = std::max<std::size_t>(1,
                                                     kMinValuesPerThread / std::max<std::size_t>(values_per_event, 1));
  const std::size_t piece_rows = std::max<std::size_t>(1, kPieceBytes / event_size);
  std::mutex failure_lock;
  std::optional<CoreError> failure;
  parallel::for_blocks(events, min_rows, [&](std::size_t begin, std::size_t end) {
    std::vector<unsigned char> scratch;
    for (std::size_t row = begin; row < end; row += piece_rows) {
      if (program_stopping()) return;  // looked at once every piece is done
      const std::size_t rows = std::min(piece_rows, end - row);
      auto bytes = source.fetch(std::uint64_t{row} * event_size, rows * event_size, scratch);
      if (!bytes) {
        const std::lock_guard lock(failure_lock);
        if (!failure) failure = std::move(bytes.error());
        return;
      }
      decode(bytes->data(), row, rows);
    }
  });
  if (failure) return fail(std::move(*failure));
  if (program_stopping()) return fail(stopped_error());
  return {};
}

Result<EventMatrix> read_integer(const DataSource& source, const FcsText& text) {
  const auto& parameters = text.parameters;
  const std::uint64_t events = text.total_events;
  for (const FcsParameter& p : parameters) {
    if (p.bit_width == 0 || p.bit_width % 8 != 0) {
      return fail(parse_error(
          fmt::format("Unsupported $PnB bit width {} for integer parameter '{}': only multiples of 8 are supported",
                      p.bit_width, p.name)));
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
  if (source.size() < needed) {
    return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {} for {} events x {} params)",
                                        source.size(), needed, events, parameters.size())));
  }
  for (const FcsParameter& p : parameters) {
    const unsigned bytes = p.bit_width / 8;
    if (bytes > 4 && bytes != 8)
      return fail(parse_error(fmt::format("Unsupported integer bit width: {}", p.bit_width)));
  }
  std::vector<LogColumn> logs;
  for (const FcsParameter& p : parameters) {
    if (p.amplification.is_logarithmic()) {
      logs.push_back({p.index, p.amplification.decades, p.amplification.offset, p.range, {}});
      tabulate(logs.back(), std::span<const LogColumn>(logs).first(logs.size() - 1), events);
    }
  }

  auto matrix = EventMatrix::uninitialized(events, parameters.size());
  if (!matrix) return matrix;
  double* dst = matrix->data();
  const std::size_t columns = parameters.size();
  const bool big = text.byte_order == ByteOrder::BigEndian;
  // With log-amplified columns, a few rows at a time are widened and then converted while they and
  // the columns' tables are still in the nearest cache.
  const std::size_t tile_rows = logs.empty() ? std::numeric_limits<std::size_t>::max()
                                             : std::max<std::size_t>(1, kLogTileValues / columns);
  const auto convert = [&](const unsigned char* in, double* out, std::size_t rows) {
    for (std::size_t done = 0; done < rows; done += tile_rows) {
      const std::size_t count = std::min(tile_rows, rows - done);
      const unsigned char* tile = in + done * layout.event_size;
      double* target = out + done * columns;
      if (big) {
        decode_integer_rows<true>(tile, layout, target, columns, count);
        convert_log_columns<true>(logs, tile, layout, target, columns, count);
      } else {
        decode_integer_rows<false>(tile, layout, target, columns, count);
        convert_log_columns<false>(logs, tile, layout, target, columns, count);
      }
    }
  };
  const std::size_t plan_rows_at_once = std::max<std::size_t>(1, kRowTileValues / columns);
  const bool stream = matrix->size() * sizeof(double) >= kStreamedMatrixBytes;
  std::vector<double> ranges(columns);
  for (std::size_t c = 0; c < columns; ++c) ranges[c] = parameters[c].range;
  const std::optional<RowPlan> plan = layout.uniform_bytes == 2 ? plan_rows(logs, ranges, big, stream) : std::nullopt;
  auto decoded = decode_events(
      source, events, layout.event_size, columns, [&](const unsigned char* bytes, std::size_t row, std::size_t rows) {
        double* out = dst + row * columns;
#if defined(__x86_64__) && defined(__GNUC__)
        if (plan) {
          for (std::size_t done = 0; done < rows; done += plan_rows_at_once) {
            const std::size_t count = std::min(plan_rows_at_once, rows - done);
            const unsigned char* in = bytes + done * layout.event_size;
            double* target = out + done * columns;
            if (!(big ? convert_rows<true>(in, *plan, target, count) : convert_rows<false>(in, *plan, target, count))) {
              convert(in, target, count);
            }
          }
          // Streamed stores are ordered only by a fence: the piece's values are in the matrix before
          // the thread fetches the next piece or hands the matrix over (once a piece, not a tile:
          // each fence waits for every streamed store to leave the core).
          if (plan->stream) _mm_sfence();
          return;
        }
#endif
        convert(bytes, out, rows);
      });
  if (!decoded) return fail(std::move(decoded.error()));
  return matrix;
}

template <class Bits, class Value>
Result<void> decode_float_events(const DataSource& source, EventMatrix& m, ByteOrder order) {
  double* dst = m.data();
  const std::size_t columns = m.columns();
  return decode_events(source, m.rows(), columns * sizeof(Bits), columns,
                       [&](const unsigned char* bytes, std::size_t row, std::size_t rows) {
                         double* out = dst + row * columns;
                         if (order == ByteOrder::BigEndian) {
                           decode_floats<Bits, Value, true>(bytes, out, rows * columns);
                         } else {
                           decode_floats<Bits, Value, false>(bytes, out, rows * columns);
                         }
                       });
}

Result<EventMatrix> read_float(const DataSource& source, const FcsText& text, std::size_t value_size) {
  const std::uint64_t events = text.total_events;
  const std::uint64_t columns = text.parameters.size();
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(events, columns, &needed) || __builtin_mul_overflow(needed, value_size, &needed)) {
    return fail(parse_error(fmt::format("$TOT {} is impossibly large", events)));
  }
  if (source.size() < needed) {
    if (value_size == 4) {
      return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {} for {} events x {} params)",
                                          source.size(), needed, events, columns)));
    }
    return fail(parse_error(fmt::format("DATA segment too small: {} bytes (expected {})", source.size(), needed)));
  }
  auto matrix = EventMatrix::uninitialized(events, columns);
  if (!matrix) return matrix;
  auto decoded = value_size == 4 ? decode_float_events<std::uint32_t, float>(source, *matrix, text.byte_order)
                                 : decode_float_events<std::uint64_t, double>(source, *matrix, text.byte_order);
  if (!decoded) return fail(std::move(decoded.error()));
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

// Calls visit(value) for the numbers of ASCII DATA in order, stopping after `limit` of them;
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
    if (const auto value = numbers::parse_f64(text.substr(start, pos - start))) {
      visit(value.value());
      ++count;
    }
  }
  return count;
}

// Walks ASCII DATA a piece at a time: each step hands on the text up to and including the last
// ASCII separator seen (a comma or an ASCII white-space byte, which never sits inside a multi-byte
// character or a number) and keeps the rest for the next piece. Returns false at the first piece
// that is not valid UTF-8, which makes the whole segment invalid.
template <class Visit>
Result<bool> walk_ascii(const DataSource& source, const Visit& visit) {
  std::vector<unsigned char> scratch;
  std::string carried;
  for (std::uint64_t offset = 0; offset < source.size();) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, source.size() - offset));
    auto bytes = source.fetch(offset, length, scratch);
    if (!bytes) return fail(std::move(bytes.error()));
    offset += length;
    carried.append(reinterpret_cast<const char*>(bytes->data()), length);
    std::size_t cut = carried.size();
    while (cut > 0) {
      const auto c = static_cast<unsigned char>(carried[cut - 1]);
      if (c == ',' || c == ' ' || (c >= 0x09 && c <= 0x0D)) break;
      --cut;
    }
    if (offset == source.size()) cut = carried.size();
    if (cut == 0) continue;
    const std::string_view text(carried.data(), cut);
    if (!unicode::is_valid_utf8(text)) return false;
    visit(text);
    carried.erase(0, cut);
  }
  return true;
}

Result<EventMatrix> read_ascii(const DataSource& source, const FcsText& text) {
  const std::uint64_t events = text.total_events;
  const std::uint64_t columns = text.parameters.size();
  std::uint64_t needed = 0;
  if (__builtin_mul_overflow(events, columns, &needed)) {
    return fail(parse_error(fmt::format("$TOT {} is impossibly large", events)));
  }
  // Count first, so that the matrix is only allocated when the text can fill it; the whole segment
  // is checked for valid UTF-8 before its numbers count.
  std::uint64_t found = 0;
  auto walked = walk_ascii(source, [&](std::string_view piece) {
    if (found < needed) found += for_each_ascii_number(piece, needed - found, [](double) {});
  });
  if (!walked) return fail(std::move(walked.error()));
  if (!*walked) return fail(parse_error("Invalid ASCII encoding in DATA segment"));
  if (found < needed) {
    return fail(parse_error(fmt::format("Not enough values in ASCII DATA: {} (expected {})", found, needed)));
  }
  auto matrix = EventMatrix::uninitialized(events, columns);
  if (!matrix) return matrix;
  double* dst = matrix->data();
  std::uint64_t filled = 0;
  walked = walk_ascii(source, [&](std::string_view piece) {
    if (filled < needed) for_each_ascii_number(piece, needed - filled, [&](double value) { dst[filled++] = value; });
  });
  if (!walked) return fail(std::move(walked.error()));
  if (!*walked || filled < needed) {
    return fail(CoreError::io("the DATA segment changed while it was being read"));
  }
  return matrix;
}

// DATA bytes held in memory.
class MemorySource final : public DataSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::span<const unsigned char>> fetch(std::uint64_t offset, std::size_t length,
                                               std::vector<unsigned char>&) const override {
    return std::span(reinterpret_cast<const unsigned char*>(bytes_.data()) + offset, length);
  }

 private:
  std::string_view bytes_;
};

}  // namespace

Result<EventMatrix> read_data_segment(const DataSource& source, const FcsText& text) {
  const std::size_t columns = text.parameters.size();
  if (text.total_events == 0 || columns == 0) return EventMatrix::uninitialized(0, columns);
  if (text.mode != FcsMode::List) {
    return fail(
        parse_error(fmt::format("Unsupported $MODE {}: only list mode (L) is supported", mode_name(text.mode))));
  }
  return detail::guard_allocation(
      [&] { return fmt::format("Not enough memory to decode {} events x {} parameters", text.total_events, columns); },
      [&]() -> Result<EventMatrix> {
        switch (text.data_type) {
          case FcsDataType::Float32: return read_float(source, text, 4);
          case FcsDataType::Float64: return read_float(source, text, 8);
          case FcsDataType::Ascii: return read_ascii(source, text);
          case FcsDataType::Integer: return read_integer(source, text);
        }
        return read_float(source, text, 4);
      });
}

Result<EventMatrix> read_data_segment(std::string_view data, const FcsText& text) {
  return read_data_segment(MemorySource(data), text);
}

}  // namespace morvantix::fcs
