// Reads the public sample files and checks the reader against an independent decoding written here.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/fcs/data.hpp"
#include "core/fcs/parameters.hpp"

namespace morvantix::fcs {
namespace {

// An empty name gives the folder itself, which is how the directory loop below uses it.
std::filesystem::path sample(const std::string& name) {
  return std::filesystem::path(MORVANTIX_SHARED_DATA) / "fcs" / name;
}

// Binary mode keeps byte positions exact, which the offsets depend on. A file that cannot be
// opened gives an empty string and no error, and substr in Reference would then throw, so
// Reference is built after read_file has succeeded on the same path.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Blanks are removed first because from_chars does not skip them: "     256" gives 256. Parsing
// stops at the first non-digit, and text without a leading digit gives 0, so a missing keyword
// also counts as 0.
std::uint64_t number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Does not trim, so a leading blank gives 0. That suits the plain values it is used on here.
double real(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A deliberately simple second reader: these files have no escaped delimiters, so the TEXT is split at
// every delimiter, and each value is decoded straight from its byte position.
struct Reference {
  // Builds everything raw() and value() need: first the keywords, then where the events start,
  // then the place of each column inside one event.
  explicit Reference(const std::filesystem::path& path) : bytes(slurp(path)) {
    // The offsets are 8-character fields at bytes 10 and 18. The end offset names the last byte of
    // TEXT, hence the + 1: 58 to 1023 is 966 bytes.
    const std::uint64_t text_begin = number(bytes.substr(10, 8)), text_end = number(bytes.substr(18, 8));
    const std::string text = bytes.substr(text_begin, text_end - text_begin + 1);
    std::vector<std::string> tokens;
    // Byte 0 is the delimiter itself, so the first token starts at 1. "/A/1/B/2/" gives A, 1, B,
    // 2; anything after the last delimiter is dropped.
    std::size_t start = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] == text[0]) {
        tokens.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    // Tokens are taken in pairs, and an unpaired last one is skipped. Keys lose all their blanks
    // and are upper-cased, a repeated key keeps its last value, and values stay untrimmed.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
      std::string key;
      for (char c : tokens[i])
        if (c != ' ') key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      keywords[key] = tokens[i + 1];
    }
    // contains() comes first because operator[] would insert an empty $BEGINDATA. The keyword
    // takes precedence over the HEADER field at byte 26.
    data_begin = keywords.contains("$BEGINDATA") ? number(keywords["$BEGINDATA"]) : number(bytes.substr(26, 8));
    parameters = number(keywords["$PAR"]);
    events = number(keywords["$TOT"]);
    // Only this exact spelling selects big-endian; any other value is decoded as little-endian.
    big_endian = keywords["$BYTEORD"] == "4,3,2,1";
    type = keywords["$DATATYPE"][0];
    // Columns are packed without padding, so each offset is the sum of the widths before it.
    // Integer widths of 16, 32 and 16 bits give offsets 0, 2 and 6 and an event size of 8 bytes.
    for (std::uint64_t p = 1; p <= parameters; ++p) {
      const std::string n = std::to_string(p);
      widths.push_back(number(keywords["$P" + n + "B"]) / 8);
      offsets.push_back(event_size);
      event_size += type == 'I' ? widths.back() : (type == 'D' ? 8 : 4);
      // Without $PnE the column is linear, written as "0,0". A value such as "4,0.01" is cut at
      // the comma into 4 decades and offset 0.01.
      const std::string e = keywords.contains("$P" + n + "E") ? keywords["$P" + n + "E"] : "0,0";
      decades.push_back(real(e.substr(0, e.find(','))));
      log_offsets.push_back(real(e.substr(e.find(',') + 1)));
      ranges.push_back(real(keywords["$P" + n + "R"]));
    }
  }

  // Assembles the unsigned value from its bytes, most significant first, independent of the byte
  // order of the machine. Neither index is checked against the event count or the table.
  std::uint64_t raw(std::size_t row, std::size_t column) const {
    const std::size_t at = data_begin + row * event_size + offsets[column];
    // Floating-point columns all have the same width, so the event size divided by the column
    // count gives 4 or 8. Integer columns may differ and use their own width.
    const std::size_t size = type == 'I' ? widths[column] : event_size / parameters;
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < size; ++k) {
      // Little-endian values are walked from their last byte: for the bytes 34 12 (hex), k = 0
      // takes 12 and k = 1 takes 34, giving 1234 hex.
      const auto byte = static_cast<unsigned char>(bytes[at + (big_endian ? k : size - 1 - k)]);
      value = value << 8 | byte;
    }
    return value;
  }

  // Floating-point bits are reinterpreted, not converted. Integers are returned unchanged when the
  // column has 0 decades; otherwise they become offset * 10^(decades * v / range). With 4 decades,
  // range 1024 and offset 1, a stored 512 gives 10^2 = 100. An offset of 0 is replaced by 1, since
  // it would turn the whole column into 0.
  double value(std::size_t row, std::size_t column) const {
    const std::uint64_t bits = raw(row, column);
    if (type == 'F') return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (type == 'D') return std::bit_cast<double>(bits);
    const double v = static_cast<double>(bits);
    if (decades[column] == 0) return v;
    const double offset = log_offsets[column] == 0 ? 1 : log_offsets[column];
    return bits == 0 ? offset : offset * std::pow(10.0, decades[column] * v / ranges[column]);
  }

  std::string bytes;
  std::map<std::string, std::string> keywords;
  std::uint64_t data_begin = 0, parameters = 0, events = 0, event_size = 0;
  bool big_endian = false;
  char type = 'F';
  std::vector<std::uint64_t> widths, offsets;
  std::vector<double> decades, log_offsets, ranges;
};

struct SampleCase {
  const char* file;
  FcsVersion version;
  std::size_t parameters;
  std::uint32_t events;
  FcsDataType type;
  ByteOrder order;
  // A value checked by hand: (row, column, value).
  std::size_t row, column;
  // Compared on its own, so a mistake shared by the reader and Reference can still show up.
  double value;
};

// Holds no state; TEST_P needs a fixture class that carries the parameter type.
class SampleFileTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleFileTest, ReadsLikeAnIndependentDecoding) {
  const SampleCase& c = GetParam();
  auto file = read_file(sample(c.file));
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->header.version, c.version);
  EXPECT_EQ(file->text.parameters.size(), c.parameters);
  EXPECT_EQ(file->text.total_events, c.events);
  EXPECT_EQ(file->text.data_type, c.type);
  EXPECT_EQ(file->text.byte_order, c.order);
  EXPECT_EQ(file->events.rows(), c.events);
  EXPECT_EQ(file->events.columns(), c.parameters);
  EXPECT_DOUBLE_EQ(file->events.at(c.row, c.column), c.value);

  const Reference reference(sample(c.file));
  // These stop the test on a mismatch, because the loops below index the reader's events with the
  // counts from Reference.
  ASSERT_EQ(reference.parameters, c.parameters);
  ASSERT_EQ(reference.events, c.events);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < reference.events; ++i) {
    for (std::size_t j = 0; j < reference.parameters; ++j) {
      const double expected = reference.value(i, j), got = file->events.at(i, j);
      // Equality is exact, unlike the hand-checked value above. NaN needs its own clause because
      // it is unequal to itself.
      if (!(expected == got || (std::isnan(expected) && std::isnan(got)))) {
        // Reports five differences at most: the largest sample has 65016 * 16 = 1040256 values,
        // and a wrong offset could spoil nearly all of them. The total is still checked after the
        // loops.
        if (++mismatches <= 5) ADD_FAILURE() << c.file << " (" << i << ", " << j << "): " << got << " != " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  for (std::size_t j = 0; j < c.parameters; ++j) {
    EXPECT_EQ(file->text.parameters[j].name, reference.keywords.at("$P" + std::to_string(j + 1) + "N"));
  }
}

using enum FcsVersion;
using enum FcsDataType;
using enum ByteOrder;

// The last argument names each case after its file. GoogleTest accepts only letters, digits and
// underscores there and needs the names to be unique, so the part before the first dot must differ
// between samples.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleFileTest,
    testing::Values(
        SampleCase{"100715.fcs", Fcs2_0, 16, 65016, Float32, BigEndian, 0, 0, 27700.75},
        SampleCase{"cyflow_cube_8.fcs", Fcs3_0, 10, 725, Integer, LittleEndian, 724, 8, 99861},
        SampleCase{"data_start_offset_discrepancy.fcs", Fcs3_0, 26, 2, Integer, LittleEndian, 0, 0, 997.6136948679738},
        SampleCase{"facscalibur_hts.fcs", Fcs2_0, 8, 37395, Integer, BigEndian, 0, 0, 1.8938420273308882},
        SampleCase{"fortessa_fcs30.fcs", Fcs3_0, 11, 11585, Float32, BigEndian, 11584, 10, 991.9000244140625},
        SampleCase{"miltenyi_fcs20.fcs", Fcs2_0, 16, 10000, Float32, LittleEndian, 0, 1, 1.4655487537384033},
        SampleCase{"miltenyi_fcs30.fcs", Fcs3_0, 16, 10000, Float32, LittleEndian, 1, 1, 852.657958984375},
        SampleCase{"miltenyi_fcs31.fcs", Fcs3_1, 19, 10000, Float32, LittleEndian, 9999, 18, 220.8508758544922},
        SampleCase{"test_comp_example.fcs", Fcs3_0, 18, 10703, Float32, BigEndian, 0, 3, 347},
        SampleCase{"variable_int_example.fcs", Fcs3_0, 26, 2, Integer, LittleEndian, 1, 25, 3220139858}),
    [](const testing::TestParamInfo<SampleCase>& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(SampleFiles, EveryFileOfTheFolderReads) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sample(""))) {
    if (entry.path().extension() != ".fcs" || entry.path().filename() == "corrupted.fcs") continue;
    ++count;
    const auto file = read_file(entry.path());
    ASSERT_TRUE(file) << entry.path() << ": " << file.error().display();
    // keyword() returns a pointer; dereferencing it relies on the read having succeeded, since
    // TEXT without $TOT or $PAR is refused.
    EXPECT_EQ(file->events.rows(), number(*file->text.keyword("$TOT"))) << entry.path();
    EXPECT_EQ(file->events.columns(), number(*file->text.keyword("$PAR"))) << entry.path();
  }
  // Without this a folder with no matching files would pass, because the loop would check nothing.
  EXPECT_GE(count, 10u);
}

TEST(SampleFiles, CorruptedFileIsRefusedAsTooShort) {
  auto file = read_file(sample("corrupted.fcs"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), CoreErrorKind::FcsParse);
  EXPECT_EQ(file.error().display(),
            "FCS parsing error: File is 10 bytes, shorter than the 58-byte FCS HEADER: not an FCS file, or truncated");
}

// The HEADER of this file points at byte 5555, its $BEGINDATA at 6081: the keyword wins, so it holds the
// same events as its well-formed twin (whose parameters have 16- and 32-bit widths).
TEST(SampleFiles, BeginDataKeywordWinsOverTheHeader) {
  auto discrepant = read_file(sample("data_start_offset_discrepancy.fcs"));
  auto twin = read_file(sample("variable_int_example.fcs"));
  ASSERT_TRUE(discrepant && twin);
  EXPECT_EQ(discrepant->header.data_begin, 5555u);
  EXPECT_EQ(discrepant->text.begin_data, 6081u);
  EXPECT_EQ(discrepant->text.parameters[25].bit_width, 32);
  EXPECT_EQ(discrepant->text.parameters[0].bit_width, 16);
  // The sizes must agree before the loop, which uses the index of one file on the data of both.
  ASSERT_EQ(discrepant->events.size(), twin->events.size());
  for (std::size_t k = 0; k < twin->events.size(); ++k) EXPECT_EQ(discrepant->events.data()[k], twin->events.data()[k]);
  EXPECT_EQ(twin->events.at(0, 2), 48575);       // linear 16-bit
  // Larger than 65535, so it could not come out of a 16-bit column: the two widths really are
  // mixed within one event.
  EXPECT_EQ(twin->events.at(0, 25), 142482809);  // 32-bit
}

TEST(SampleFiles, SpilloverKeywords) {
  auto fortessa = read_file(sample("fortessa_fcs30.fcs"));
  ASSERT_TRUE(fortessa);
  ASSERT_TRUE(fortessa->text.spillover);
  EXPECT_EQ(fortessa->text.spillover->channels,
            (std::vector<std::string>{"FITC-A", "PerCP-Cy5-5-A", "AmCyan-A", "PE-Texas Red-A"}));
  EXPECT_EQ(fortessa->text.spillover->at(0, 2), 0.15999999430400005);
  EXPECT_TRUE(fortessa->text.spillover_issues.empty());

  auto aria = read_file(sample("100715.fcs"));
  ASSERT_TRUE(aria && aria->text.spillover);
  EXPECT_EQ(aria->text.spillover->size(), 13u);
  EXPECT_EQ(aria->text.parameters[0].label, "");  // $P1S is a single blank

  // Declares six channels but gives only their names.
  auto miltenyi = read_file(sample("miltenyi_fcs31.fcs"));
  ASSERT_TRUE(miltenyi);
  EXPECT_FALSE(miltenyi->text.spillover);
  ASSERT_EQ(miltenyi->text.spillover_issues.size(), 1u);
  // Six channels need 1 + 6 + 36 = 43 entries; the count and the names make 7.
  EXPECT_EQ(describe_spillover_issue(miltenyi->text.spillover_issues[0]),
            "Spillover matrix in this file ($SPILLOVER) could not be read: it declares 6 channels, which needs 43 "
            "entries, but has 7; compensation not applied");

  auto variable = read_file(sample("variable_int_example.fcs"));
  ASSERT_TRUE(variable);
  EXPECT_FALSE(variable->text.spillover);
  ASSERT_EQ(variable->text.spillover_issues.size(), 1u);
  EXPECT_EQ(variable->text.spillover_issues[0].problem.kind, SpilloverProblem::Kind::UnknownChannel);
  // A single issue, and for SPILL, means the two spellings tried before it raised none.
  EXPECT_EQ(variable->text.spillover_issues[0].keyword, "SPILL");
}

}  // namespace
}  // namespace morvantix::fcs
