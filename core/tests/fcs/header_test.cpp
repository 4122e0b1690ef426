/*
 * Feeds hand-made 8-byte offset fields to parse_offset and the first kHeaderSize bytes of
 * generated files to parse_header, then compares values or error texts. small_file supplies a
 * valid file, a case overrides a version or a header field on it, and header_of cuts off the part
 * under test, so nothing after the HEADER can influence a result. Most tables hold the value and
 * the error text in one string column, which lets good and bad input share a loop.
 */
#include <gtest/gtest.h>

#include "core/fcs/text.hpp"
#include "fixtures.hpp"

namespace morvantix::fcs {
namespace {

using testing::FcsWriter;
using testing::HeaderField;

std::string header_of(const FcsWriter& writer) { return writer.bytes().substr(0, kHeaderSize); }

FcsWriter small_file() { return FcsWriter({"FSC-A"}, {1, 2}); }

// Blanks around a number are dropped and a plus sign is accepted. Blanks between zeros still give
// 0, while "12 34" is refused because a blank splits real digits. Errors quote the trimmed field.
TEST(ParseOffset, FieldForms) {
  struct Case {
    std::string field;
    std::string expected;  // the value, or the error's display text
  };
  // The \xff literal is split in two because a hex escape takes in every hex digit that follows
  // it, so an unsplit "\xff1" would be one oversized escape.
  const Case cases[] = {
      {"        ", "0"},
      {"00000000", "0"},
      {"0   0   ", "0"},
      {"", "0"},
      {"     +58", "58"},
      {"00000074", "74"},
      {"99999999", "99999999"},
      {" 1234a  ", "FCS parsing error: Invalid offset value: '1234a'"},
      {"   +    ", "FCS parsing error: Invalid offset value: '+'"},
      {"     -58", "FCS parsing error: Invalid offset value: '-58'"},
      {"  12 34 ", "FCS parsing error: Invalid offset value: '12 34'"},
      {"  \xff"
       "1    ",
       "FCS parsing error: Invalid offset encoding"},
  };
  for (const Case& c : cases) {
    const auto offset = parse_offset(c.field);
    EXPECT_EQ(offset ? std::to_string(*offset) : offset.error().display(), c.expected) << "field '" << c.field << "'";
  }
}

TEST(ParseHeader, Versions) {
  struct Case {
    std::string version;
    std::string expected;
  };
  const Case cases[] = {
      {"FCS2.0", "FCS2.0"},
      {"FCS3.0", "FCS3.0"},
      {"FCS3.1", "FCS3.1"},
      {"FCS3.2", "Unsupported FCS version: FCS3.2"},
      {"fcs3.1", "Unsupported FCS version: fcs3.1"},
      {"FCS3  ", "Unsupported FCS version: FCS3  "},  // the six bytes, untrimmed
      {"\xff"
       "CS3.1",
       "FCS parsing error: Invalid version string encoding"},
  };
  for (const Case& c : cases) {
    const auto header = parse_header(header_of(small_file().version(c.version)));
    EXPECT_EQ(header ? std::string(version_text(header->version)) : header.error().display(), c.expected) << c.version;
  }
}

TEST(ParseHeader, BytesSixToNineAreNotExamined) {
  std::string bytes = header_of(small_file());
  // Overwrites exactly four bytes, so the offset fields keep their positions; \xff is not valid
  // UTF-8, which shows these bytes are not decoded as text either.
  bytes.replace(6, 4, "ab\x01\xff");
  EXPECT_TRUE(parse_header(bytes));
}

TEST(ParseHeader, Offsets) {
  // Kept in a named writer because its layout() supplies the expected text_end below. A blank or
  // "0" data offset is a present 0.
  const FcsWriter writer =
      small_file().header_field(HeaderField::DataBegin, "").header_field(HeaderField::DataEnd, "0");
  const auto header = parse_header(header_of(writer));
  ASSERT_TRUE(header) << header.error().display();
  EXPECT_EQ(header->text_begin, 58u);
  EXPECT_EQ(header->text_end, writer.layout().text_end);
  EXPECT_EQ(header->data_begin, 0u);
  EXPECT_EQ(header->data_end, 0u);
  EXPECT_FALSE(header->analysis_begin);
  EXPECT_FALSE(header->analysis_end);
}

// Unlike the data offsets, an analysis offset of "0" becomes absent, and a malformed one does not
// fail the header.
TEST(ParseHeader, UnreadableAnalysisOffsetsAreAbsent) {
  const auto header = parse_header(header_of(
      small_file().header_field(HeaderField::AnalysisBegin, "abc").header_field(HeaderField::AnalysisEnd, "0")));
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->analysis_begin);
  EXPECT_FALSE(header->analysis_end);

  const auto given = parse_header(header_of(
      small_file().header_field(HeaderField::AnalysisBegin, "1000").header_field(HeaderField::AnalysisEnd, "1999")));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->analysis_begin, 1000u);
  EXPECT_EQ(given->analysis_end, 1999u);
}

// Errors follow the order of the fields in the HEADER, not the order of the setters: TEXT end is
// reported although DATA end was spoiled first.
TEST(ParseHeader, FirstBadSegmentOffsetIsReported) {
  const auto header = parse_header(
      header_of(small_file().header_field(HeaderField::DataEnd, "x").header_field(HeaderField::TextEnd, "12y")));
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().display(), "FCS parsing error: Invalid offset value: '12y'");
}

TEST(ParseHeader, ShortInputIsRefused) {
  const auto header = parse_header("FCS3.1");
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().kind(), CoreErrorKind::FcsParse);
}

}  // namespace
}  // namespace morvantix::fcs
