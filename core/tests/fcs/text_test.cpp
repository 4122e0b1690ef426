/*
 * Runs TEXT segments, mostly written out as literals, through parse_text_segment and its helpers,
 * and compares keywords, typed fields or error texts. Since a doubled delimiter can mean an
 * escaped one or an empty value, a segment has two readings, plain and escape-aware. The one with
 * more recognised keywords wins, and a tie goes to the escape-aware reading unless its keys look
 * suspicious. The chosen keyword map then supplies the typed fields and the parameter table, which
 * the lookup tests query.
 */
#include <gtest/gtest.h>

#include "core/fcs/text.hpp"
#include "fixtures.hpp"

namespace morvantix::fcs {
namespace {

using testing::FcsWriter;
using namespace std::string_literals;

// The keywords every TEXT below needs to get past the keyword checks.
const std::string kRequired = "$PAR/0/$TOT/0/$DATATYPE/F/";

// Folds the three outcomes into one string, so a table can expect any of them; "(absent)" stays
// distinct from a keyword whose value is empty. A plain FcsText can be passed too, as it converts
// to a Result.
std::string value_of(const Result<FcsText>& text, const std::string& key) {
  if (!text) return "error: " + text.error().display();
  const std::string* value = text->keyword(key);
  return value ? *value : "(absent)";
}

TEST(TextSegment, DelimiterReadings) {
  struct Case {
    const char* what;
    std::string text;
    std::string key, expected;
  };
  // In the first row the plain reading gives $P1N, an empty key, $PAR and so on; the empty key is
  // dropped, both readings have the same keys, and the tie goes to the escape-aware "FSC-A/X". In
  // the second that reading merges $B and $TOT into one key and loses $TOT, so the plain one
  // scores higher. The filler row needs the s suffix, as a plain literal would end at its first
  // NUL. Literals are split after \xfe and \x9f because the next letter is also a hex digit.
  const Case cases[] = {
      {"doubled delimiter inside a value", "/$P1N/FSC-A//X/$PAR/1/$TOT/0/$DATATYPE/F/", "$P1N", "FSC-A/X"},
      {"plain reading scores higher", "/$PAR/0/$DATATYPE/F/$A/1/$B//$TOT/5/", "$TOT", "5"},
      {"plain reading keeps the empty value", "/$PAR/0/$DATATYPE/F/$A/1/$B//$TOT/5/", "$B", ""},
      {"two closing delimiters", "/" + kRequired + "$X/v//", "$X", "v"},
      {"three closing delimiters", "/" + kRequired + "$X/v///", "$X", "v/"},
      {"filler after the last delimiter", "/" + kRequired + "$X/v/\0\0\n\r\t \f"s, "$X", "v"},
      {"no closing delimiter", "/" + kRequired + "$X/v", "$X", "v"},
      {"final unpaired token ignored", "/" + kRequired + "$X/v/$Y", "$Y", "(absent)"},
      {"empty key dropped", "/" + kRequired + " /v/$X/w/", "$X", "w"},
      {"keys trimmed and upper-cased, later wins", "/" + kRequired + "$p1n/a/ $P1N\t/b/", "$P1N", "b"},
      {"values trimmed", "/" + kRequired + "$X/  v w \n/", "$X", "v w"},
      {"invalid UTF-8 becomes U+FFFD",
       "/" + kRequired +
           "$X\xff/\xfe"
           "a/",
       "$X\xef\xbf\xbd",
       "\xef\xbf\xbd"
       "a"},
      {"full Unicode upper-casing",
       "/" + kRequired +
           "stra\xc3\x9f"
           "e/1/",
       "STRASSE", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_of(parse_text_segment(c.text, FcsVersion::Fcs3_1), c.key), c.expected) << c.what;
  }
}

TEST(TextSegment, EscapeAwareReadingWouldMergeKeys) {
  // The escape-aware reading gives the key "$B/$TOT", which the plain reading does not have.
  const auto text = parse_text_segment("/$PAR/0/$DATATYPE/F/$A/1/$B//$TOT/5/", FcsVersion::Fcs3_0);
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->keywords.contains("$B/$TOT"));
}

TEST(TextSegment, SuspiciousKeysBreakATie) {
  // Both readings score the same; the escape-aware one has the key "$X/$Y" (a delimiter followed by
  // "$"), which looks like two keywords run together.
  const std::string text = "/" + kRequired + "$X//$Y/1/";
  const auto read = parse_text_segment(text, FcsVersion::Fcs3_1);
  ASSERT_TRUE(read);
  // The plain reading was chosen: $X has an empty value, and $Y is a keyword of its own.
  EXPECT_EQ(value_of(read, "$X"), "");
  EXPECT_EQ(value_of(read, "$Y"), "1");

  // Before FCS3.1 any delimiter in a key is suspicious.
  const auto older = parse_text_segment("/" + kRequired + "X//Y/1/", FcsVersion::Fcs3_0);
  EXPECT_EQ(value_of(older, "Y"), "1");
  // The same bytes as FCS3.1: the delimiter in "X/Y" is not followed by "$", so the key is not
  // suspicious and the tie goes to the escape-aware reading.
  const auto newer = parse_text_segment("/" + kRequired + "X//Y/1/", FcsVersion::Fcs3_1);
  EXPECT_EQ(value_of(newer, "X/Y"), "1");
}

TEST(TextSegment, WriterEscapesDelimitersThatReadBack) {
  // Includes a backslash and a form feed, which are ordinary data when another delimiter is in
  // use. The form feed also counts as filler after the last delimiter, yet must survive inside a
  // value.
  for (const char delimiter : {'/', '\\', '|', '\f', '*'}) {
    std::string name = "FSC";
    name += delimiter;
    name += 'A';
    std::string two = "a";
    // Two delimiters in a row must come back as two. Were the pairs collapsed wrongly, "a//b"
    // would return shortened or split into separate tokens.
    two.append(2, delimiter);
    two += 'b';
    const auto file = read_written(FcsWriter({name, "SSC"}, {1, 2}).delimiter(delimiter).keyword("$FIL", two));
    ASSERT_TRUE(file) << outcome(file);
    EXPECT_EQ(file->text.parameters[0].name, name);
    EXPECT_EQ(value_of(file->text, "$FIL"), two);
  }
}

TEST(TextSegment, RequiredKeywordsAndTheirValues) {
  struct Case {
    const char* what;
    std::string keywords;  // after the delimiter; each case lists what it needs
    std::string expected;
  };
  // Rows probe the edges: 100001 is one above the parameter limit, and 4294967296 is one above the
  // largest 32-bit event count, which the last row accepts. Numbers too large for 64 bits are
  // refused with their digits quoted unchanged. The two-byte character in $DATATYPE is reported
  // whole, not cut to its first byte. With several keywords missing, $PAR is the one named.
  const Case cases[] = {
      {"empty", "", "FCS parsing error: Empty TEXT segment"},
      {"no $PAR", "/$TOT/0/$DATATYPE/F/", "Missing required keyword: $PAR"},
      {"bad $PAR", "/$PAR/x/$TOT/0/$DATATYPE/F/", "Invalid keyword value for $PAR: x"},
      {"negative $PAR", "/$PAR/-1/$TOT/0/$DATATYPE/F/", "Invalid keyword value for $PAR: -1"},
      {"$PAR over 100000", "/$PAR/100001/$TOT/0/$DATATYPE/F/", "Invalid keyword value for $PAR: 100001"},
      {"$PAR over 64 bits", "/$PAR/99999999999999999999/$TOT/0/$DATATYPE/F/",
       "Invalid keyword value for $PAR: 99999999999999999999"},
      {"no $TOT", "/$PAR/0/$DATATYPE/F/", "Missing required keyword: $TOT"},
      {"$TOT over 32 bits", "/$PAR/0/$TOT/4294967296/$DATATYPE/F/", "Invalid keyword value for $TOT: 4294967296"},
      {"$TOT with letters", "/$PAR/0/$TOT/12x/$DATATYPE/F/", "Invalid keyword value for $TOT: 12x"},
      {"no $DATATYPE", "/$PAR/0/$TOT/0/", "Missing required keyword: $DATATYPE"},
      {"empty $DATATYPE", "/$PAR/0/$TOT/0/$DATATYPE/ /", "Invalid keyword value for $DATATYPE: "},
      {"unknown $DATATYPE", "/$PAR/0/$TOT/0/$DATATYPE/X/", "Unsupported data type: X"},
      {"non-ASCII $DATATYPE", "/$PAR/0/$TOT/0/$DATATYPE/\xc3\xa9/", "Unsupported data type: \xc3\xa9"},
      {"$PAR checked first", "/$DATATYPE/X/", "Missing required keyword: $PAR"},
      {"bad $BYTEORD", "/$PAR/0/$TOT/0/$DATATYPE/F/$BYTEORD/ 3,4,1,2 /",
       "FCS parsing error: Unsupported $BYTEORD '3,4,1,2': only little-endian (1,2,\u2026) and big-endian "
       "(\u2026,2,1) byte orders are supported"},
      {"bad $MODE", "/$PAR/0/$TOT/0/$DATATYPE/F/$MODE/C/", "FCS parsing error: Unsupported $MODE 'C'"},
      {"all good", "/$PAR/0/$TOT/4294967295/$DATATYPE/F/", "ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(parse_text_segment(c.keywords, FcsVersion::Fcs3_1)), c.expected) << c.what;
}

TEST(TextSegment, DataTypes) {
  struct Case {
    std::string value;
    FcsDataType type;
  };
  // The first letter decides and its case is ignored, so "Float" reads as F.
  const Case cases[] = {{"I", FcsDataType::Integer},     {"i", FcsDataType::Integer}, {"F", FcsDataType::Float32},
                        {"Float", FcsDataType::Float32}, {"d", FcsDataType::Float64}, {"A", FcsDataType::Ascii}};
  for (const Case& c : cases) {
    const auto text = parse_text_segment("/$PAR/0/$TOT/0/$DATATYPE/" + c.value + "/", FcsVersion::Fcs3_1);
    ASSERT_TRUE(text) << c.value;
    EXPECT_EQ(text->data_type, c.type) << c.value;
  }
}

TEST(TextSegment, ParsedFields) {
  const auto text = parse_text_segment(
      "/$PAR/2/$TOT/+7/$DATATYPE/F/$BYTEORD/4,3,2,1/$MODE/l/$BEGINDATA/ 1000 /$ENDDATA/0/$P2N/SSC/",
      FcsVersion::Fcs3_1);
  ASSERT_TRUE(text) << text.error().display();
  // Numbers here accept a plus sign and surrounding blanks, as the offsets in the HEADER do.
  EXPECT_EQ(text->total_events, 7u);
  EXPECT_EQ(text->byte_order, ByteOrder::BigEndian);
  EXPECT_EQ(text->mode, FcsMode::List);
  EXPECT_EQ(text->begin_data, 1000u);
  EXPECT_FALSE(text->end_data);  // 0 counts as absent
  ASSERT_EQ(text->parameters.size(), 2u);
  // $PAR decides the size of the table, not the names found: $P1N is missing, so the first entry
  // gets its fallback name.
  EXPECT_EQ(text->parameters[0].name, "P1");
  EXPECT_EQ(text->parameters[1].name, "SSC");

  // An unreadable $ENDDATA does not fail the segment, unlike a bad $BYTEORD or $MODE. Byte order
  // and mode fall back to little-endian and list when their keywords are missing.
  const auto defaults = parse_text_segment("/$PAR/0/$TOT/0/$DATATYPE/F/$ENDDATA/12x/", FcsVersion::Fcs3_1);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->byte_order, ByteOrder::LittleEndian);
  EXPECT_EQ(defaults->mode, FcsMode::List);
  EXPECT_FALSE(defaults->begin_data);
  EXPECT_FALSE(defaults->end_data);  // unreadable counts as absent
  EXPECT_TRUE(defaults->parameters.empty());
}

TEST(ByteOrder, Forms) {
  struct Case {
    std::string value;
    std::string expected;
  };
  // The numbers must run up from 1 or down to 1 without a gap, whatever their count. A lone "1"
  // fits both and counts as little-endian, while a lone "2" fits neither. An empty item, as in
  // "1,2,", refuses the whole value.
  const Case cases[] = {
      {"1,2,3,4", "little"}, {"1,2", "little"}, {"1", "little"},        {" 1 , 2 ", "little"}, {"+1,2", "little"},
      {"4,3,2,1", "big"},    {"2,1", "big"},    {"3,4,1,2", "refused"}, {"1,2,", "refused"},   {"", "refused"},
      {"1,,2", "refused"},   {"a", "refused"},  {"2", "refused"},
  };
  for (const Case& c : cases) {
    const auto order = parse_byte_order(c.value);
    // The error case is tested first, because the order may be dereferenced only after success.
    const std::string got = !order ? "refused" : *order == ByteOrder::LittleEndian ? "little" : "big";
    EXPECT_EQ(got, c.expected) << "'" << c.value << "'";
  }
  // The message quotes the value with its outer blanks removed.
  EXPECT_EQ(
      parse_byte_order(" 1,2, ").error().display(),
      "FCS parsing error: Unsupported $BYTEORD '1,2,': only little-endian (1,2,\u2026) and big-endian (\u2026,2,1) "
      "byte orders are supported");
}

TEST(Mode, Forms) {
  EXPECT_EQ(parse_mode("l"), FcsMode::List);
  EXPECT_EQ(parse_mode(" L "), FcsMode::List);
  EXPECT_EQ(parse_mode("h"), FcsMode::Histogram);
  EXPECT_EQ(parse_mode("U"), FcsMode::Uncorrelated);
  // Exactly one letter is allowed, so "List" is refused here although "Float" is accepted as a
  // data type.
  for (const char* bad : {"C", "", "LL", "List"}) {
    const auto mode = parse_mode(bad);
    ASSERT_FALSE(mode) << bad;
    EXPECT_EQ(mode.error().display(), std::string("FCS parsing error: Unsupported $MODE '") + bad + "'");
  }
}

// The list alternates keys and values. $TOT and $FIL count as standard keys, giving 2 with no
// parameters. Parameter keys count up to the given number: with 2, $P1N, $P1S and $P2R raise it to
// 5, and with 3, $P3N makes 6. OTHER does not count.
TEST(KeywordMap, ScoreCountsStandardAndParameterKeys) {
  const KeywordMap keywords = build_keyword_map(std::vector<std::string>{"$TOT", "1", "$FIL", "x", "$P1N", "a", "$P1S",
                                                                         "b", "$P2R", "1", "$P3N", "c", "OTHER", "y"});
  EXPECT_EQ(score_keyword_map(keywords, 0), 2u);
  EXPECT_EQ(score_keyword_map(keywords, 2), 5u);
  EXPECT_EQ(score_keyword_map(keywords, 3), 6u);
}

TEST(Lookups, KeywordIsUpperCasedButNotTrimmed) {
  const auto file = read_written(FcsWriter({"FSC-A"}, {1}).keyword("$Cyt", "Aria"));
  ASSERT_TRUE(file);
  EXPECT_EQ(value_of(file->text, "$cyt"), "Aria");
  // Stored keys were trimmed when the segment was read, so a lookup key with a leading blank
  // cannot match.
  EXPECT_EQ(value_of(file->text, " $CYT"), "(absent)");
}

TEST(Lookups, FindParameterComparesNameThenLabelInOrder) {
  const auto file = read_written(FcsWriter({"FSC-A", "FL1-A", "CD3"}, {1, 2, 3}).keyword("$P2S", "cd3"));
  ASSERT_TRUE(file);
  const auto& parameters = file->text.parameters;
  // The result points into the vector that was passed in, so addresses are compared and the vector
  // must outlive the pointer. Case is ignored, but blanks are not.
  ASSERT_EQ(find_parameter(parameters, "fsc-a"), &parameters[0]);
  // Each parameter is tried by name and then by label before the next one is looked at, so label
  // "cd3" at index 1 is found ahead of the name "CD3" at index 2.
  ASSERT_EQ(find_parameter(parameters, "CD3"), &parameters[1]);  // the label of an earlier parameter wins
  EXPECT_EQ(find_parameter(parameters, " FSC-A"), nullptr);
  EXPECT_EQ(find_parameter(parameters, "SSC-A"), nullptr);
}

}  // namespace
}  // namespace morvantix::fcs
