/*
 * Pins the exact output of the text helpers on small literal inputs: UTF-8 repair and case
 * mapping, regular expressions, line ends, number parsing and number formatting. The tests share
 * no state and can run in any order. Expected strings are compared byte for byte, so non-ASCII
 * text is spelled as UTF-8 escapes. Parsers report refusal through an empty optional, which the
 * tests check apart from the parsed value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/common/line_ends.hpp"
#include "core/common/number_text.hpp"
#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"

namespace morvantix {
namespace {

TEST(UnicodeTest, LossyDecodingReplacesEachInvalidSubpart) {
  EXPECT_EQ(unicode::decode_utf8_lossy("abc"), "abc");
  // The literal is split because a hex escape takes every hex digit after it: "\xffb" would be one
  // oversized escape.
  EXPECT_EQ(unicode::decode_utf8_lossy("a\xff"
                                       "b"),
            "a\xef\xbf\xbd"
            "b");
  // A truncated three-byte sequence is one maximal subpart: one replacement character.
  EXPECT_EQ(unicode::decode_utf8_lossy("\xe2\x82"
                                       "x"),
            "\xef\xbf\xbd"
            "x");
  EXPECT_FALSE(unicode::is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_TRUE(unicode::is_valid_utf8("\xc3\x9f"));
}

TEST(UnicodeTest, TrimAndCase) {
  EXPECT_EQ(unicode::trim("\xe2\x80\x83 x y\t\n"), "x y");  // EM SPACE is White_Space
  EXPECT_EQ(unicode::trim(""), "");
  // One letter becomes two here, so upper-casing cannot map character for character.
  EXPECT_EQ(unicode::to_upper("stra\xc3\x9f"
                              "e"),
            "STRASSE");
  EXPECT_EQ(unicode::to_upper("fsc-a"), "FSC-A");
  EXPECT_EQ(unicode::to_lower("\xce\x91\xce\xa3"), "\xce\xb1\xcf\x82");  // final sigma
}

TEST(UnicodeTest, RegexUsesUnicodeClasses) {
  // The EM SPACE input passes only if \s covers Unicode blanks, not just ASCII ones.
  auto re = unicode::Regex::compile(R"((?i)\bcd\s*(\d+)\b)");
  ASSERT_TRUE(re);
  EXPECT_TRUE(
      re->is_match("anti-CD\xe2\x80\x83"
                   "45"));
  auto caps = re->captures("x cd 19 y");
  ASSERT_TRUE(caps);
  EXPECT_EQ((*caps)[1], "19");
  EXPECT_EQ(re->replace_all("CD3 and cd4", "<$1>"), "<3> and <4>");
  EXPECT_FALSE(unicode::Regex::compile("(").has_value());
}

TEST(LineEndsTest, OnlyCrLfPairsBecomeLf) {
  EXPECT_EQ(text::lf_line_ends("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(text::lf_line_ends("a\rb\n\r"), "a\rb\n\r");  // lone CRs stay
  // The output is not scanned again: the second CR goes with its LF, and the first CR then stands
  // before that LF. A second call would therefore change the text once more.
  EXPECT_EQ(text::lf_line_ends("\r\r\n"), "\r\n");
  EXPECT_EQ(text::lf_line_ends(""), "");
}

TEST(LineEndsTest, SplitLinesDropsEachLineEnd) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(text::split_lines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
  // An empty line in the middle is kept, but the final LF ends "b" and does not open another line;
  // empty text thus has no lines at all.
  EXPECT_EQ(text::split_lines("a\n\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(text::split_lines("a\rb\r\r\n"), (Lines{"a\rb\r"}));  // only the CR before the LF goes
  EXPECT_EQ(text::split_lines(""), Lines{});
}

TEST(NumbersTest, ParsingFollowsOneRule) {
  EXPECT_EQ(numbers::parse_u64("+58"), 58u);
  EXPECT_FALSE(numbers::parse_u64("+"));
  // Unsigned parsing refuses the minus sign itself, even where the value would be zero.
  EXPECT_FALSE(numbers::parse_u64("-0"));
  EXPECT_FALSE(numbers::parse_u64(" 1"));
  EXPECT_FALSE(numbers::parse_u32("4294967296"));
  EXPECT_EQ(numbers::parse_u32("4294967295"), 4294967295u);
  EXPECT_EQ(numbers::parse_i64("-12"), -12);
  EXPECT_EQ(numbers::parse_f64("+1.5e3"), 1500.0);
  EXPECT_EQ(numbers::parse_f64(".5"), 0.5);
  EXPECT_EQ(numbers::parse_f64("5."), 5.0);
  EXPECT_TRUE(std::isinf(*numbers::parse_f64("inf")));
  EXPECT_TRUE(std::isinf(*numbers::parse_f64("-Infinity")));
  EXPECT_TRUE(std::isnan(*numbers::parse_f64("NaN")));
  // Floating-point overflow gives infinity and underflow gives zero, whereas an integer out of
  // range is refused, as 4294967296 is above.
  EXPECT_TRUE(std::isinf(*numbers::parse_f64("1e400")));
  EXPECT_EQ(numbers::parse_f64("1e-400"), 0.0);
  // The whole string must be a number: a valid prefix such as the 1 in "1e" or "1,5" is not
  // enough.
  for (const char* bad : {"", ".", "e5", "1e", "0x10", "1,5", "1.5 ", "nan(1)", "--1"}) {
    EXPECT_FALSE(numbers::parse_f64(bad)) << bad;
  }
}

TEST(NumberTextTest, ShortestPositional) {
  EXPECT_EQ(numbers::format_f64(0.1), "0.1");
  EXPECT_EQ(numbers::format_f64(1.0), "1");
  EXPECT_EQ(numbers::format_f64(-0.0), "-0");
  EXPECT_EQ(numbers::format_f64(1e21), "1000000000000000000000");
  EXPECT_EQ(numbers::format_f64(1e-7), "0.0000001");
  // No double equals 1e23; the text has the fewest digits that read back as the same double,
  // padded with zeros, not that double's exact decimal expansion.
  EXPECT_EQ(numbers::format_f64(1e23), "100000000000000000000000");
  EXPECT_EQ(numbers::format_f64(-1.5e-7), "-0.00000015");
  EXPECT_EQ(numbers::format_f64(123.456), "123.456");
  EXPECT_EQ(numbers::format_f64(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(numbers::format_f64(0.0), "0");
  EXPECT_EQ(numbers::format_f64(std::nan("")), "NaN");
  EXPECT_EQ(numbers::format_f64(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(numbers::format_f64_with_point(12.0), "12.0");
  EXPECT_EQ(numbers::format_f64_with_point(12.5), "12.5");
  // 2.5 and 0.125 are exact in binary, so these are true ties, and they go to the even digit.
  EXPECT_EQ(numbers::format_fixed(2.5, 0), "2");
  EXPECT_EQ(numbers::format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(numbers::format_fixed(1.005, 2), "1.00");  // the double is below the half
  EXPECT_EQ(numbers::format_fixed(3.14159, 3), "3.142");
  // A value that rounds to zero keeps no sign there; any other keeps its own.
  EXPECT_EQ(numbers::format_fixed(-0.001, 2), "-0.00");
  EXPECT_EQ(numbers::format_fixed_unsigned_zero(-0.001, 2), "0.00");
  EXPECT_EQ(numbers::format_fixed_unsigned_zero(-0.3, 0), "0");
  EXPECT_EQ(numbers::format_fixed_unsigned_zero(-0.0, 1), "0.0");
  // The sign is dropped only when the rounded digits are all zero; -0.006 rounds to a nonzero
  // -0.01 and keeps it.
  EXPECT_EQ(numbers::format_fixed_unsigned_zero(-0.006, 2), "-0.01");
  EXPECT_EQ(numbers::format_fixed_unsigned_zero(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

}  // namespace
}  // namespace morvantix
