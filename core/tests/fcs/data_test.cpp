/*
 * Builds FCS files in code with FcsWriter, reads them back, and compares the decoded matrix or the
 * exact error text with what the case expects. The DataSegment tests cover how bytes become
 * values: types, byte orders, integer widths, log amplification and ASCII. The ReadFile tests
 * cover the file around them: segment bounds, which offsets win, how much is read and what kind of
 * path is accepted. Most cases go through read_written; tests that need a particular path or file
 * size call read_file themselves. In both, outcome turns a result into "ok" or the error's
 * message, so one string comparison covers success and failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/vector_width.hpp"
#include "core/fcs/text.hpp"
#include "fixtures.hpp"

namespace morvantix::fcs {
namespace {

using testing::FcsWriter;
using testing::HeaderField;
using namespace std::string_literals;

// Copies the matrix out in row order, one event after another, which is the order in which the
// cases list their values, so a whole matrix compares in one check.
std::vector<double> values_of(const EventMatrix& m) { return {m.values().begin(), m.values().end()}; }

// Each case is written and read in both byte orders. Six values over three parameters make two
// events, hence the fixed row count.
TEST(DataSegment, RoundTripsEveryTypeAndByteOrder) {
  struct Case {
    const char* what;
    char type;
    std::vector<unsigned> bits;  // integer only
    std::vector<double> events;  // three parameters
  };
  // Many values sit at the edge of their type: 65535, 16777215 and 4294967295 are the largest 16-,
  // 24- and 32-bit integers, and 5e-324 is the smallest positive double. -0.0 compares equal to 0,
  // so its sign is not checked.
  const Case cases[] = {
      {"float", 'F', {}, {1.5, -2.25, 3e30, 0, -0.0, 65504}},
      {"double", 'D', {}, {0.1, -1e300, 5e-324, 1, 2, 3}},
      {"ascii", 'A', {}, {0.1, -1e300, 12345.678, 1, 2, 3}},
      {"integer 16", 'I', {16, 16, 16}, {0, 1, 65535, 258, 513, 7}},
      {"integer 8/24/64", 'I', {8, 24, 64}, {255, 16777215, 9007199254740993.0, 1, 65537, 18446744073709551615.0}},
      {"integer 32/16/8", 'I', {32, 16, 8}, {4294967295, 65535, 255, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (const bool big : {false, true}) {
      FcsWriter writer({"A", "B", "C"}, c.events);
      writer.data_type(c.type).big_endian(big);
      if (!c.bits.empty()) writer.bit_widths(c.bits);
      const auto file = read_written(writer);
      ASSERT_TRUE(file) << c.what << ": " << outcome(file);
      EXPECT_EQ(file->events.rows(), 2u);
      std::vector<double> expected = c.events;
      // A float file can only give back what a float holds, so the expectation is narrowed the
      // same way: 1.5 and 65504 are unchanged, while 3e30 becomes the nearest float. The
      // comparison can then stay exact.
      if (c.type == 'F') {
        for (double& v : expected) v = static_cast<float>(v);
      }
      EXPECT_EQ(values_of(file->events), expected) << c.what << (big ? " big-endian" : " little-endian");
    }
  }
}

// The DATA bytes are spelled out by hand here, so the decoder is checked against known bytes and
// not against the writer's own encoding.
TEST(DataSegment, IntegerBytesAndWidths) {
  struct Case {
    const char* what;
    std::vector<unsigned> bits;
    bool big;
    std::string data;
    std::vector<double> expected;
  };
  // Bytes 01 02 are 1 * 256 + 2 = 258 big-endian and 2 * 256 + 1 = 513 little-endian. Data holding
  // zero bytes needs the s suffix, as a plain literal would end at the first zero. The 64-bit case
  // has its top bit set, so a signed read would come out negative; its expected value, 2^63 + 1,
  // rounds to 2^63 as a double.
  const Case cases[] = {
      {"16-bit big-endian", {16}, true, "\x01\x02", {258}},
      {"16-bit little-endian", {16}, false, "\x01\x02", {513}},
      {"24-bit little-endian", {24}, false, "\x01\x00\x01"s, {65537}},
      {"24-bit big-endian", {24}, true, "\x01\x00\x02"s, {65538}},
      {"mixed 8/32 big-endian", {8, 32}, true, "\x07\x00\x00\x01\x00"s, {7, 256}},
      {"64-bit little-endian", {64}, false, "\x01\x00\x00\x00\x00\x00\x00\x80"s, {9223372036854775809.0}},
      {"extra bytes are ignored", {8}, false, "\x05\x06\x07", {5}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (std::size_t p = 0; p < c.bits.size(); ++p) names.push_back(std::to_string(p));
    // One zero per channel makes exactly one event; the zeros only give the file its shape, since
    // raw_data supplies the bytes.
    std::vector<double> zeros(c.bits.size(), 0);
    const auto file = read_written(
        FcsWriter(names, zeros).data_type('I').bit_widths(c.bits).big_endian(c.big).raw_data(c.data));
    ASSERT_TRUE(file) << c.what << ": " << outcome(file);
    EXPECT_EQ(values_of(file->events), c.expected) << c.what;
  }
}

TEST(DataSegment, IntegerValuesAreNotMasked) {
  // The value lies far beyond the range of 1024 and must come back whole; keeping only the ten
  // bits of the range would give 1023.
  const auto file = read_written(FcsWriter({"FL1"}, {65535}).data_type('I').keyword("$P1R", "1024"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->events.at(0, 0), 65535);
}

TEST(DataSegment, LogarithmicIntegerChannels) {
  const auto file = read_written(FcsWriter({"FL1", "FL2", "FL3"}, {1024, 1024, 7, 512, 0, 7, 0, 256, 7})
                                     .data_type('I')
                                     .keyword("$P1E", "4,1")
                                     .keyword("$P1R", "1024")
                                     .keyword("$P2E", "2,0")  // offset 0 reads as 1
                                     .keyword("$P2R", "1024"));
  ASSERT_TRUE(file) << outcome(file);
  // With 4 decades, offset 1 and range 1024, raw 1024 gives 10^4 = 10000, raw 512 gives 10^2 = 100
  // and raw 0 gives the offset, 1.
  EXPECT_EQ(file->events.column(0), (std::vector<double>{10000, 100, 1}));
  // Two decades over 1024: raw 256 gives 10^(2 * 256 / 1024) = 10^0.5.
  EXPECT_EQ(file->events.column(1), (std::vector<double>{100, 1, std::pow(10.0, 0.5)}));
  EXPECT_EQ(file->events.column(2), (std::vector<double>{7, 7, 7}));  // linear channels keep their values

  // Float data is never converted.
  const auto floats = read_written(FcsWriter({"FL1"}, {512}).keyword("$P1E", "4,1").keyword("$P1R", "1024"));
  ASSERT_TRUE(floats);
  // As an integer channel with the same keywords, 512 would have become 100.
  EXPECT_EQ(floats->events.at(0, 0), 512);
}

TEST(DataSegment, LogarithmicChannelsOfManyEventsDecodeEveryRawValueAsTheFormula) {
  // More events than the range: every raw value from 0 to past the range, twice, on a 16-bit and a
  // 24-bit channel, and on a panel of 16-bit channels, equals offset * 10^(decades * v / range) to
  // the bit (0 reads as the offset).
  std::vector<double> events;
  for (int pass = 0; pass < 2; ++pass) {
    // One pass is 1101 events. The second channel holds seven times the first, up to 7700, which
    // needs more than 8 bits and runs well past its range of 1000.5.
    for (int v = 0; v <= 1100; ++v) events.insert(events.end(), {double(v), double(v * 7)});
  }
  const auto file = read_written(FcsWriter({"FL1", "FL2"}, events)
                                     .data_type('I')
                                     .bit_widths({16, 24})
                                     .keyword("$P1E", "4,1")
                                     .keyword("$P1R", "1024")
                                     .keyword("$P2E", "3.5,0.25")
                                     .keyword("$P2R", "1000.5"));
  ASSERT_TRUE(file) << outcome(file);
  // The comparison is to the bit, so the order of operations matters: decades * v is divided by
  // the range before the power is taken. Regrouping the terms could round differently and fail
  // without any real fault.
  const auto expected = [](double v, double decades, double offset, double range) {
    return v == 0 ? offset : offset * std::pow(10.0, decades * v / range);
  };
  for (std::size_t row = 0; row < file->events.rows(); ++row) {
    // Recovers the raw value from the row, since each pass has 1101 rows: row 1101 is raw 0 of the
    // second pass.
    const double v = double(row % 1101);
    // ASSERT ends the test at the first wrong value, so a broken conversion does not report
    // thousands of rows.
    ASSERT_EQ(file->events.at(row, 0), expected(v, 4, 1, 1024)) << v;
    ASSERT_EQ(file->events.at(row, 1), expected(v * 7, 3.5, 0.25, 1000.5)) << v * 7;
  }

  // An instrument's panel: 16-bit big-endian channels, two log ones with the same expression (one
  // table between them), one with another, between linear ones that keep their values.
  std::vector<double> panel;
  for (int pass = 0; pass < 2; ++pass) {
    // The two channels with the same expression run in opposite directions, 1100 - v and v, so
    // within a row they look up different values, except at 550, and a mix-up of columns shows.
    for (int v = 0; v <= 1100; ++v) panel.insert(panel.end(), {double(v), double(1100 - v), double(v), double(v), 9});
  }
  const auto calibur = read_written(FcsWriter({"FSC", "FL1", "FL2", "FL3", "TIME"}, panel)
                                        .data_type('I')
                                        .big_endian()
                                        .bit_widths({16, 16, 16, 16, 16})
                                        .keyword("$P2E", "4,1")
                                        .keyword("$P2R", "1024")
                                        .keyword("$P3E", "3,1")
                                        .keyword("$P3R", "1024")
                                        .keyword("$P4E", "4,1")
                                        .keyword("$P4R", "1024"));
  ASSERT_TRUE(calibur) << outcome(calibur);
  for (std::size_t row = 0; row < calibur->events.rows(); ++row) {
    const double v = double(row % 1101);
    ASSERT_EQ(calibur->events.at(row, 0), v);
    ASSERT_EQ(calibur->events.at(row, 1), expected(1100 - v, 4, 1, 1024)) << v;
    ASSERT_EQ(calibur->events.at(row, 2), expected(v, 3, 1, 1024)) << v;
    ASSERT_EQ(calibur->events.at(row, 3), expected(v, 4, 1, 1024)) << v;
    ASSERT_EQ(calibur->events.at(row, 4), 9);
  }
}

TEST(DataSegment, LogarithmicPanelsOfEveryLayoutDecodeAsTheFormulaInEitherBuild) {
  // 16-bit panels with log-amplified channels in every position of a row: whole fours, a partial four
  // at the end, rows shorter than four, two expressions side by side, every channel with one
  // expression, linear channels over a range as small as the log ones' (each of these also in a
  // matrix large enough to be written around the caches, with rows that start anywhere). Most raw
  // values lie below the range, a few rows hold one past it (or 0, or, on a linear channel of range
  // 600, between its range and the log ones'); both byte orders, with and without AVX2.
  struct Channel {
    // Counted from 0, while the keywords count from 1: column 2 is written as $P3E and $P3R.
    std::size_t column;
    const char* amplification;
    const char* range;
    // The same numbers as the two strings above. The strings go into the file and these into the
    // expected values, so a change to one must be made to the other.
    double decades, offset, range_value;
  };
  const Channel calibur{0, "4,0", "1024", 4, 1, 1024};
  // Works on a copy, so one channel description can be placed at many columns.
  const auto at = [](Channel c, std::size_t column) {
    c.column = column;
    return c;
  };
  const Channel other{0, "3,2", "1000.5", 3, 2, 1000.5};
  const auto every = [&](Channel c, std::size_t columns) {
    std::vector<Channel> all;
    for (std::size_t column = 0; column < columns; ++column) all.push_back(at(c, column));
    return all;
  };
  struct Case {
    const char* what;
    std::size_t columns;
    std::vector<Channel> logs;
    // A case needs at least 2000 events, because a fixed row as high as 1999 is overwritten below.
    // It also needs at least one log channel, as the first and last of them are used.
    std::size_t events = 3000;
    const char* linear_range = nullptr;  // $PnR of the other channels, when not the writer's
  };
  const std::vector<Channel> cases_calibur{at(calibur, 0), at(calibur, 1), at(calibur, 2), at(calibur, 3),
                                           at(calibur, 4)};
  const std::vector<Channel> cases_seven_of_13{at(calibur, 0), at(calibur, 1), at(other, 2),   at(calibur, 5),
                                               at(calibur, 7), at(other, 9),   at(calibur, 12)};
  std::vector<Channel> half_of_24;
  // Takes the even columns and alternates the expressions: columns 0, 4, 8 have the calibur one
  // and 2, 6, 10 the other, with a linear channel between each pair.
  for (std::size_t column = 0; column < 24; column += 2) half_of_24.push_back(at(column % 4 ? other : calibur, column));
  // The 32 MiB counts decoded doubles, not file bytes: 330,000 events x 13 columns x 8 bytes is
  // 34,320,000, and 530,000 x 8 x 8 is 33,920,000, both just over 33,554,432. A smaller event
  // count would silently stop testing the large-matrix path.
  const Case cases[] = {
      {"calibur panel", 8, {at(calibur, 0), at(calibur, 1), at(calibur, 2), at(calibur, 3), at(calibur, 4)}},
      {"four of four", 4, {at(calibur, 0), at(calibur, 1), at(calibur, 2), at(other, 3)}},
      {"scattered over 13", 13, {at(calibur, 1), at(other, 2), at(calibur, 5), at(other, 9), at(calibur, 12)}},
      {"five of 24", 24, {at(calibur, 0), at(calibur, 1), at(calibur, 2), at(calibur, 3), at(calibur, 4)}},
      {"shorter than four", 3, {at(other, 0), at(calibur, 2)}},
      {"eight of eight, one expression", 8, every(calibur, 8)},
      {"13 of 13, one expression, past 32 MiB", 13, every(other, 13), 330'000},
      {"calibur panel, linear channels over 1024", 8, cases_calibur, 3000, "1024"},
      {"calibur panel, linear channels over 1024, past 32 MiB", 8, cases_calibur, 530'000, "1024"},
      {"seven of 13, two expressions, linear channels over 600", 13, cases_seven_of_13, 3000, "600"},
      {"seven of 13, two expressions, linear channels over 1024, past 32 MiB", 13, cases_seven_of_13, 330'000, "1024"},
      {"every other of 24, two expressions, linear channels over 1024", 24, half_of_24, 3000, "1024"},
      {"five of 24, linear channels over 1024", 24, cases_calibur, 3000, "1024"},
  };
  for (const Case& c : cases) {
    const std::size_t events = c.events;
    std::vector<double> raw(events * c.columns);
    // The generator restarts from the same state for each case, so a failure repeats exactly.
    std::uint64_t state = 7;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Gives 0 to 999, below both log ranges (1024 and 1000.5) but often above the linear range
      // of 600.
      raw[k] = static_cast<double>((state >> 33) % 1000);
    }
    // Past the range (up to the largest 16-bit value) in a few rows, and zeros.
    for (std::size_t row = 250; row < events; row += 700) {
      // Moves one column along with each such row: row 250 puts 1274 in column 0, row 950 puts
      // 1974 in column 1. The remainder keeps the value at or below 1024 + 64511 = 65535, the most
      // that 16 bits hold.
      raw[row * c.columns + (row / 700) % c.columns] = static_cast<double>(1024 + row % 64512);
    }
    // The largest raw value a 16-bit channel can hold, in the last log channel.
    raw[1999 * c.columns + c.logs.back().column] = 65535;
    // Also on a row the decoder takes alone, after the pairs of its first block (13 and 24 columns).
    for (const std::size_t row : {156, 84}) raw[row * c.columns + c.logs.back().column] = 1500;
    // Guarantees a zero in a log channel, which must decode to the offset.
    raw[17 * c.columns + c.logs.front().column] = 0;
    // Starts as a copy of the raw values, so linear channels are expected unchanged and only the
    // log channels are replaced below. This must come after the last edit of the raw values.
    std::vector<double> expected = raw;
    for (std::size_t row = 0; row < events; ++row) {
      for (const Channel& log : c.logs) {
        const double v = raw[row * c.columns + log.column];
        expected[row * c.columns + log.column] = v == 0
                                                     ? log.offset
                                                     : log.offset * std::pow(10.0, log.decades * v / log.range_value);
      }
    }
    std::vector<std::string> names;
    for (std::size_t p = 0; p < c.columns; ++p) names.push_back(fmt::format("P{}", p + 1));
    for (const bool big : {false, true}) {
      FcsWriter writer(names, raw);
      writer.data_type('I').big_endian(big);
      // Runs not at all when the case names no linear range. Channels with a log entry are passed
      // over, as they get their own range below.
      for (std::size_t p = 0; c.linear_range && p < c.columns; ++p) {
        if (std::ranges::none_of(c.logs, [p](const Channel& log) { return log.column == p; })) {
          writer.keyword(fmt::format("$P{}R", p + 1), c.linear_range);
        }
      }
      for (const Channel& log : c.logs) {
        writer.keyword(fmt::format("$P{}E", log.column + 1), log.amplification);
        writer.keyword(fmt::format("$P{}R", log.column + 1), log.range);
      }
      // A limit of 1 selects the baseline code and 0 lifts the limit, so the same file must decode
      // identically through both.
      for (const int width : {1, 0}) {
        simd::width_limit = width;
        const auto file = read_written(writer);
        // The limit is global state. It is lifted before the checks, because a failing ASSERT
        // returns at once and would otherwise leave later tests on the baseline code.
        simd::width_limit = 0;
        ASSERT_TRUE(file) << c.what << ": " << outcome(file);
        const std::vector<double> values = values_of(file->events);
        std::size_t mismatches = 0;
        // Counts the differences and checks once, as a case can hold over four million values and
        // a check on each could flood the output.
        for (std::size_t k = 0; k < values.size(); ++k) mismatches += values[k] != expected[k];
        EXPECT_EQ(mismatches, 0u) << c.what << (big ? ", big-endian" : ", little-endian")
                                  << (width == 1 ? ", baseline build" : ", widest build");
      }
    }
  }
}

TEST(DataSegment, AsciiTakesTheNumbersOnly) {
  // Comma, tab, line ends and spaces all separate; "junk" is skipped and the empty field between
  // two commas gives no value. Eight numbers fill four events, so the final 9 is left over. The
  // literal is split before the 6 because a hex escape would otherwise take that digit as its own.
  const std::string data =
      "1,2\t3\n4 \r\n junk 5\xe2\x80\x83"
      "6,,7 8 9";  // EM SPACE separates too
  const auto file = read_written(FcsWriter({"A", "B"}, {0, 0, 0, 0, 0, 0, 0, 0}).data_type('A').raw_data(data));
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(values_of(file->events), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));

  // A line feed as the only separator, with a negative number and one that is small enough to call
  // for an exponent.
  const auto separated = read_written(FcsWriter({"A", "B"}, {1.5, -2, 3, 1e-5}).data_type('A').ascii_separator("\n"));
  ASSERT_TRUE(separated);
  EXPECT_EQ(values_of(separated->events), (std::vector<double>{1.5, -2, 3, 1e-5}));
}

TEST(DataSegment, Failures) {
  struct Case {
    const char* what;
    FcsWriter writer;
    std::string expected;
  };
  // The shared starting point: each case copies it and changes the copy, so cases do not affect
  // each other.
  const FcsWriter two_by_two({"A", "B"}, {1, 2, 3, 4});
  // The expected sizes follow from four values: 4 x 4 = 16 bytes as float, 4 x 8 = 32 as double,
  // and 2 x (1 + 3) = 8 for widths 8 and 24. With the huge $TOT, 4294967295 x 2 x 4 = 34359738360
  // no longer fits in 32 bits, so the size has to be worked out in 64.
  const Case cases[] = {
      {"float one byte short", FcsWriter(two_by_two).raw_data(std::string(15, '\0')),
       "FCS parsing error: DATA segment too small: 15 bytes (expected 16 for 2 events x 2 params)"},
      {"float exactly enough", FcsWriter(two_by_two).raw_data(std::string(16, '\0')), "ok"},
      {"double short", FcsWriter(two_by_two).data_type('D').raw_data(std::string(31, '\0')),
       "FCS parsing error: DATA segment too small: 31 bytes (expected 32)"},
      {"integer short", FcsWriter(two_by_two).data_type('I').bit_widths({8, 24}).raw_data(std::string(7, '\0')),
       "FCS parsing error: DATA segment too small: 7 bytes (expected 8 for 2 events x 2 params)"},
      {"$PnB not a multiple of 8", FcsWriter(two_by_two).data_type('I').keyword("$P2B", "10"),
       "FCS parsing error: Unsupported $PnB bit width 10 for integer parameter 'B': only multiples of 8 are supported"},
      {"$PnB of 0", FcsWriter(two_by_two).data_type('I').keyword("$P1B", "0"),
       "FCS parsing error: Unsupported $PnB bit width 0 for integer parameter 'A': only multiples of 8 are supported"},
      {"48-bit integers", FcsWriter(two_by_two).data_type('I').bit_widths({16, 48}),
       "FCS parsing error: Unsupported integer bit width: 48"},
      {"ascii too few", FcsWriter(two_by_two).data_type('A').raw_data("1 2 x 3"),
       "FCS parsing error: Not enough values in ASCII DATA: 3 (expected 4)"},
      {"ascii not UTF-8", FcsWriter(two_by_two).data_type('A').raw_data("1 2 3 4 \xff"),
       "FCS parsing error: Invalid ASCII encoding in DATA segment"},
      {"uncorrelated mode", FcsWriter(two_by_two).keyword("$MODE", "U"),
       "FCS parsing error: Unsupported $MODE Uncorrelated: only list mode (L) is supported"},
      {"histogram mode", FcsWriter(two_by_two).keyword("$MODE", "H"),
       "FCS parsing error: Unsupported $MODE Histogram: only list mode (L) is supported"},
      // A $TOT far beyond what the file holds is refused before anything is allocated for it.
      {"huge $TOT, float", FcsWriter(two_by_two).keyword("$TOT", "4294967295"),
       "FCS parsing error: DATA segment too small: 16 bytes (expected 34359738360 for 4294967295 events x 2 params)"},
      {"huge $TOT, integer", FcsWriter(two_by_two).data_type('I').keyword("$TOT", "4294967295"),
       "FCS parsing error: DATA segment too small: 8 bytes (expected 17179869180 for 4294967295 events x 2 params)"},
      {"huge $TOT, ascii", FcsWriter(two_by_two).data_type('A').keyword("$TOT", "4294967295"),
       "FCS parsing error: Not enough values in ASCII DATA: 4 (expected 8589934590)"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(read_written(c.writer)), c.expected) << c.what;
}

TEST(DataSegment, NoEventsOrNoParametersGiveAnEmptyMatrix) {
  // The same $MODE is refused when there are events; with none, there is nothing to decode and the
  // file is accepted, still with its three columns.
  const auto no_events = read_written(FcsWriter({"A", "B", "C"}, {}).keyword("$MODE", "U"));
  ASSERT_TRUE(no_events) << outcome(no_events);
  EXPECT_EQ(no_events->events.rows(), 0u);
  EXPECT_EQ(no_events->events.columns(), 3u);

  // Without parameters, $TOT is not believed: the matrix has no rows, although the keyword says 5.
  const auto no_parameters = read_written(FcsWriter({}, {}).keyword("$TOT", "5"));
  ASSERT_TRUE(no_parameters) << outcome(no_parameters);
  EXPECT_EQ(no_parameters->events.rows(), 0u);
  EXPECT_EQ(no_parameters->events.columns(), 0u);
}

TEST(DataSegment, DecodingIsTheSameInEveryBlock) {
  // Enough events to be decoded on several threads: every value must land in its own place.
  const std::size_t events = 300000, columns = 3;
  std::vector<double> values(events * columns);
  // Every value fits a 16-bit integer and is exact as a float, so both types must return it
  // unchanged. Neighbouring values differ, so data put one place off would show.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k % 65536);
  for (const char type : {'F', 'I'}) {
    const auto file = read_written(FcsWriter({"A", "B", "C"}, values).data_type(type).big_endian(type == 'I'));
    ASSERT_TRUE(file) << outcome(file);
    EXPECT_EQ(values_of(file->events), values) << type;
  }
}

// Whole-file bounds: sizes and offsets of HEADER, TEXT and DATA.
TEST(ReadFile, SegmentBounds) {
  // The cases below change the DATA offsets in the HEADER and see the effect, which works only
  // while the file has no $BEGINDATA and $ENDDATA, since those would win.
  const FcsWriter base = FcsWriter({"A"}, {1, 2, 3, 4}).version("FCS2.0");
  const auto layout = base.layout();
  // Segment ends are inclusive, so the last valid one is size - 1. A TEXT end equal to the size is
  // already refused, whereas DATA is allowed that one extra byte.
  const std::string text_overrun = "FCS parsing error: TEXT segment (bytes 58-" + std::to_string(layout.size) +
                                   ") runs past the end of the file (" + std::to_string(layout.size) +
                                   " bytes): the file is truncated, or its HEADER is corrupt";
  struct Case {
    const char* what;
    FcsWriter writer;
    std::string expected;
  };
  // With both DATA offsets at 0, the segment is bytes 0 to 0, inclusive, which is why the message
  // counts 1 byte and not none. The 16 expected bytes are four float events of one parameter.
  const Case cases[] = {
      {"57 bytes", FcsWriter(base).truncate_to(57),
       "FCS parsing error: File is 57 bytes, shorter than the 58-byte FCS HEADER: not an FCS file, or truncated"},
      {"58 bytes pass the size check", FcsWriter(base).truncate_to(58),
       "FCS parsing error: TEXT segment (bytes 58-" + std::to_string(layout.text_end) +
           ") runs past the end of the file (58 bytes): the file is truncated, or its HEADER is corrupt"},
      {"TEXT end below begin", FcsWriter(base).header_field(HeaderField::TextEnd, "57"),
       "FCS parsing error: HEADER gives the TEXT segment as bytes 58-57: not a valid FCS file"},
      {"TEXT end at the file size", FcsWriter(base).header_field(HeaderField::TextEnd, std::to_string(layout.size)),
       text_overrun},
      {"DATA end one past the last byte",
       FcsWriter(base).header_field(HeaderField::DataEnd, std::to_string(layout.data_end + 1)), "ok"},
      {"DATA end two past the last byte",
       FcsWriter(base).header_field(HeaderField::DataEnd, std::to_string(layout.data_end + 2)),
       "FCS parsing error: DATA segment (bytes " + std::to_string(layout.data_begin) + "-" +
           std::to_string(layout.data_end + 2) + ") runs past the end of the file (" + std::to_string(layout.size) +
           " bytes): the file is truncated, or $ENDDATA is wrong"},
      // (one byte short would read as a DATA end one past the last byte, and fail as too small)
      {"truncated DATA", FcsWriter(base).truncate_to(layout.size - 2),
       "FCS parsing error: DATA segment (bytes " + std::to_string(layout.data_begin) + "-" +
           std::to_string(layout.data_end) + ") runs past the end of the file (" + std::to_string(layout.size - 2) +
           " bytes): the file is truncated, or $ENDDATA is wrong"},
      {"DATA offsets missing altogether",
       FcsWriter(base).header_field(HeaderField::DataBegin, "0").header_field(HeaderField::DataEnd, "0"),
       "FCS parsing error: DATA segment too small: 1 bytes (expected 16 for 4 events x 1 params)"},
      {"bad TEXT", FcsWriter(base).remove_keyword("$TOT"), "Missing required keyword: $TOT"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(read_written(c.writer)), c.expected) << c.what;
}

TEST(ReadFile, DataKeywordsWinOverTheHeader) {
  // HEADER DATA offsets 0 and 0, $BEGINDATA 1000 and $ENDDATA 1999: 1000 bytes from offset 1000.
  std::vector<double> values(250);
  // 250 floats take 1000 bytes, exactly the length from 1000 to 1999, and make 50 events of five
  // parameters.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k);
  FcsWriter writer = FcsWriter({"A", "B", "C", "D", "E"}, values)
                         .keyword("$BEGINDATA", "1000")
                         .keyword("$ENDDATA", "1999")
                         .header_field(HeaderField::DataBegin, "0")
                         .header_field(HeaderField::DataEnd, "0");
  // Fills the space from the byte after TEXT up to offset 1000: with a TEXT end of 300 the gap is
  // 699 bytes and 301 + 699 = 1000. The keywords must be set first, because they change the length
  // of TEXT.
  writer.gap_before_data(std::string(1000 - 58 - writer.layout().text_end + 57, ' '));
  ASSERT_EQ(writer.layout().data_begin, 1000u);
  const auto file = read_written(writer);
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(file->header.data_begin, 0u);  // the HEADER as read
  EXPECT_EQ(file->text.begin_data, 1000u);
  EXPECT_EQ(values_of(file->events), values);

  // Present keywords win even when the HEADER gives offsets of its own.
  const auto wrong_header = read_written(FcsWriter(writer).header_field(HeaderField::DataBegin, "58"));
  // Byte 58 is where TEXT begins, so a reader that followed the HEADER could not return these
  // values.
  ASSERT_TRUE(wrong_header) << outcome(wrong_header);
  EXPECT_EQ(values_of(wrong_header->events), values);
}

TEST(ReadFile, DataEndAtTheFileSizeReadsToTheLastByte) {
  // A 2000-byte file whose DATA ends at 2000: one past its last byte.
  std::vector<double> values(100, 7);
  FcsWriter writer = FcsWriter({"A"}, values).version("FCS2.0").data_type('I').bit_widths({8});
  // One hundred 8-bit events take 100 bytes, so the gap places DATA at 1900 and its true last byte
  // at 1999.
  writer.gap_before_data(std::string(2000 - 100 - (writer.layout().text_end + 1), ' '));
  const auto layout = writer.layout();
  ASSERT_EQ(layout.size, 2000u);
  const auto file = read_written(FcsWriter(writer).header_field(HeaderField::DataEnd, "2000"));
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(values_of(file->events), values);
  // Only one byte of excess is tolerated: 2001 is two past the last byte, 1999.
  EXPECT_EQ(outcome(read_written(FcsWriter(writer).header_field(HeaderField::DataEnd, "2001"))),
            "FCS parsing error: DATA segment (bytes 1900-2001) runs past the end of the file (2000 bytes): the file is "
            "truncated, or $ENDDATA is wrong");
}

// Bytes the process has read through system calls so far, or -1 where the system does not say.
long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  // Reads pairs such as "rchar: 1234" until the wanted key. If the file cannot be opened, the
  // first read fails and the loop is never entered.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

TEST(ReadFile, ReadsOnlyTheBytesTheEventsNeed) {
  // 12 events x 10 float parameters need 480 bytes of a DATA segment that claims 2 GiB (a sparse
  // file): the read must neither hold nor read the rest.
  std::vector<double> values(120);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(k);
  constexpr std::uint64_t kBegin = 4096, kLength = std::uint64_t{1} << 31;
  // $ENDDATA is the last byte of the segment, not the one after it, hence the - 1.
  FcsWriter writer = FcsWriter({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, values)
                         .keyword("$BEGINDATA", std::to_string(kBegin))
                         .keyword("$ENDDATA", std::to_string(kBegin + kLength - 1));
  writer.gap_before_data(std::string(kBegin - (writer.layout().text_end + 1), ' '));
  ASSERT_EQ(writer.layout().data_begin, kBegin);
  const testing::TempDir dir;
  const auto path = writer.write(dir, "sparse.fcs");
  // Lengthens the file after it is written. The added part reads as zeros and, where the file
  // system supports sparse files, takes no disk space.
  std::filesystem::resize_file(path, kBegin + kLength);

  // Taken after the file is prepared, so that only the read itself falls between the two counts.
  const long long before = bytes_read_so_far();
  const auto file = read_file(path);
  const long long after = bytes_read_so_far();
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(values_of(file->events), values);
  if (before >= 0) {
    // 1 MiB leaves ample room for HEADER, TEXT, read-ahead and the counter's own reads, yet is
    // 2048 times less than the claimed segment.
    EXPECT_LT(after - before, 1 << 20);
  }

  // The whole segment still counts for the bounds: cut short, the file is refused.
  std::filesystem::resize_file(path, kBegin + kLength - 2);
  // Two bytes had to go: with one less, $ENDDATA would equal the file size, which is accepted.
  EXPECT_EQ(outcome(read_file(path)), "FCS parsing error: DATA segment (bytes 4096-" +
                                          std::to_string(kBegin + kLength - 1) + ") runs past the end of the file (" +
                                          std::to_string(kBegin + kLength - 2) +
                                          " bytes): the file is truncated, or $ENDDATA is wrong");
}

TEST(ReadFile, AsciiDataReadInPieces) {
  // Numbers and multi-byte separators that straddle the boundaries of the pieces the reader
  // fetches: every number is read once, in order.
  std::string data;
  std::vector<double> expected;
  // More than 3 MiB of text, so it spans several pieces.
  for (std::size_t k = 0; data.size() < (std::size_t{3} << 20); ++k) {
    data += std::to_string(k) + (k % 2 ? ".5" : ".0");
    // The tests run in this order, so 35, a multiple of both 7 and 5, gets the three-byte EM
    // SPACE. Separators of one and three bytes and numbers of growing length shift the alignment,
    // so boundaries can fall inside either.
    data += k % 7 == 0 ? "\xe2\x80\x83" : k % 5 == 0 ? "\t" : ",";  // EM SPACE separates too
    expected.push_back(static_cast<double>(k) + (k % 2 ? 0.5 : 0.0));
  }
  // Two values make an event, so an odd last number has no partner; it stays in the data but is
  // dropped from the expected values.
  const std::size_t events = expected.size() / 2;
  expected.resize(events * 2);
  const auto file = read_written(
      FcsWriter({"A", "B"}, std::vector<double>(events * 2, 0)).data_type('A').raw_data(data));
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(values_of(file->events), expected);

  // An invalid byte far behind the last number needed still makes the segment invalid.
  const auto invalid = read_written(FcsWriter({"A", "B"}, {0, 0}).data_type('A').raw_data("1 2 " + data + "\xff"));
  // The first four bytes already hold both values of the only event. The error shows that ASCII
  // data is checked to its end even so, unlike the binary segment above, where the unused rest is
  // not read.
  EXPECT_EQ(outcome(invalid), "FCS parsing error: Invalid ASCII encoding in DATA segment");
}

TEST(ReadFile, MissingFileIsAnIoError) {
  const testing::TempDir dir;
  const auto file = read_file(dir.file("absent.fcs"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), CoreErrorKind::Io);
  // The wording includes the system's own text and number for a missing file, so both must reach
  // the caller unchanged.
  EXPECT_EQ(file.error().display(), "I/O error: No such file or directory (os error 2)");
}

TEST(ReadFile, OnlyARegularFileIsRead) {
  const testing::TempDir dir;
  const std::string fifo = dir.file("pipe.fcs").string();
  // Opening a pipe for reading normally waits until someone opens it for writing, and here nobody
  // does. The reader must therefore recognise the pipe without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.path().string();
  struct Case {
    std::string path;
    std::string kind;
  };
  const Case cases[] = {{fifo, "a named pipe (FIFO)"}, {"/dev/null", "a device"}, {folder, "a folder"}};
  for (const auto& c : cases) {
    // Runs on another thread so that a blocked open fails the test instead of hanging it. The
    // launch policy is needed: a deferred task would not start until get, and the wait would never
    // see it ready.
    auto future = std::async(std::launch::async, [&] { return read_file(c.path); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "opening " << c.path << " blocked";
      // Opening the write end releases a reader stuck in open, and without it get would wait for
      // ever. If no reader is there, O_NONBLOCK makes this call fail at once, so the descriptor is
      // checked before it is closed.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked open of the pipe go on
      if (fd >= 0) ::close(fd);
    }
    const auto file = future.get();
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error().display(), "I/O error: " + c.path + " is not a regular file but " + c.kind);
  }
}

TEST(ReadFile, KeepsTheHeaderAndText) {
  const auto file = read_written(
      FcsWriter({"FSC-A", "SSC-A"}, {1, 2, 3, 4}).version("FCS3.0").keyword("$FIL", "x.fcs"));
  ASSERT_TRUE(file) << outcome(file);
  EXPECT_EQ(file->header.version, FcsVersion::Fcs3_0);
  EXPECT_EQ(file->header.text_begin, 58u);
  EXPECT_EQ(*file->text.keyword("$FIL"), "x.fcs");
  EXPECT_EQ(file->text.parameters[1].name, "SSC-A");
  // Row 1 is the second event, {3, 4}, so its first value is 3.
  EXPECT_EQ(file->events.row(1)[0], 3);
}

}  // namespace
}  // namespace morvantix::fcs
