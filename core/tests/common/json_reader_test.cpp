#include "core/common/json_reader.hpp"

#include <gtest/gtest.h>

#include <map>

namespace morvantix::json {
namespace {}  // namespace
}  // namespace morvantix::json

namespace records {
using namespace morvantix::json;
struct Entry {
  std::string id;
  std::optional<std::uint64_t> event_count;
  std::optional<double> percent;
  bool flag = false;
};
ReadStatus read_value(const Json& v, Entry& e) {
  return read_record(v, "Entry", field("id", e.id), field("event_count", e.event_count), field("percent", e.percent),
                     field_default("flag", e.flag));
}

}  // namespace records

namespace morvantix::json {
namespace {

std::string read_error(const char* text) {
  auto v = parse_strict(text);
  if (!v) return v.error();
  records::Entry e;
  auto r = records::read_value(*v, e);
  return r ? std::string("ok") : r.error();
}

TEST(JsonReaderTest, ArgumentsKeepARepeatInsideAnArgumentForThatArgument) {
  using Refused = std::map<std::string, std::string, std::less<>>;
  struct Case {
    const char* text;
    const char* error;  // of the whole text, or empty
    Refused refused;
  };
  const Case cases[] = {
      {R"({"a": {"x": 1}, "b": [{"y": 1, "y": 2}], "c": {"z": {"w": 1, "v": 1, "w": 2}, "z": 3}})",
       "",
       {{"b", "duplicate field `y`"}, {"c", "duplicate field `w`"}}},
      {R"({"a": 1, "a": 2})", "duplicate field `a`", {}},
      {R"([{"x": 1, "x": 2}])", "duplicate field `x`", {}},
      {R"({"a": {"x": 1}})", "", {}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_arguments(c.text);
    if (*c.error) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->refused, c.refused) << c.text;
  }
  // Read by themselves, such texts are refused as before.
  EXPECT_EQ(parse_strict(R"({"b": [{"y": 1, "y": 2}]})").error(), "duplicate field `y`");
}

// The reader builds the same value as the plain parser, and a key counts as repeated only within
// its own object, however many objects come before it.
TEST(JsonReaderTest, ValuesAreBuiltAsTheTextSaysAndRepeatsAreFoundInEachObject) {
  for (const char* text : {R"({"a": [1, -2, 3.5, "x\n", true, null, [], {}], "b": {"c": [{"d": [[]]}]}})",
                           R"([{"x": 1}, {"x": 2}, {"y": {"x": 3}}])", "[]", "\"text\"", "18446744073709551615",
                           "-9223372036854775808", "1e308"}) {
    const auto parsed = parse_strict(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
    EXPECT_EQ(parsed->dump(), Json::parse(text).dump()) << text;
  }
  std::string records = "[";
  for (int i = 0; i < 20000; ++i) records += R"({"gate_id": "g", "markers": ["CD3"]},)";
  EXPECT_EQ(parse_strict(records + "[]]")->size(), 20001u);
  EXPECT_EQ(parse_strict(records + R"({"gate_id": "g", "markers": [], "gate_id": "h"}])").error(),
            "duplicate field `gate_id`");
  // With the repeat kept for its argument, the later value stands.
  const auto kept = parse_arguments(R"({"a": {"x": 1, "x": 2}})");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value.at("a").at("x"), 2);
  // A text that is not JSON keeps the parser's own message.
  std::string message;
  try {
    (void)Json::parse("[1, 2");
  } catch (const Json::exception& e) {
    message = parser_message(e.what());
  }
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(parse_strict("[1, 2").error(), message);
}

// A NUL is no white space: a value followed by one, and by more after it, is refused as a value
// followed by anything else is; white space alone may follow.
TEST(JsonReaderTest, AValueFollowedByANulAndMoreIsRefused) {
  using namespace std::string_literals;
  const std::string refused[] = {"{}\0"s,    "{}\0x"s,        "[1]\0[2]"s,
                                 "1\0"s,     "\"a\"\0\"b\""s, "{\"a\": 1}\0{\"garbage\":"s,
                                 "{} \n\0"s, "\0"s,           "\0{}"s};
  for (const std::string& text : refused) {
    const std::string shown = debug_quote(text);
    EXPECT_FALSE(parse_strict(text)) << shown;
    EXPECT_FALSE(parse_arguments(text)) << shown;
  }
  // Refused in the same words as a value followed by any other character.
  const auto after_nul = parse_strict("{}\0x"s);
  ASSERT_FALSE(after_nul);
  EXPECT_EQ(after_nul.error(),
            "parse error at line 1, column 3: syntax error while parsing value - invalid literal; last read: "
            "'{}<U+0000>'; expected end of input");
  EXPECT_EQ(parse_strict("{}x"s).error(),
            "parse error at line 1, column 3: syntax error while parsing value - invalid literal; last read: "
            "'{}x'; expected end of input");
  EXPECT_TRUE(parse_strict("{} \t\r\n"s));
}

// A failure quotes a short piece of what it read last, however long the token or the stretch
// since the last string or number.
TEST(JsonReaderTest, AFailureQuotesAShortPieceOfALongToken) {
  const std::string unclosed = "{\"a\": \"" + std::string(std::size_t{1} << 20, 'b') + "xyz";
  const auto message = parse_strict(unclosed);
  ASSERT_FALSE(message);
  EXPECT_LT(message.error().size(), 200u) << message.error().substr(0, 200);
  EXPECT_NE(message.error().find("invalid string: missing closing quote; last read: '…"), std::string::npos)
      << message.error().substr(0, 200);
  EXPECT_NE(message.error().find("bxyz'"), std::string::npos) << message.error().substr(0, 200);

  std::string objects = "[";
  for (int i = 0; i < 100000; ++i) objects += "{},";
  const auto stray = parse_strict(objects + "{}x]");
  ASSERT_FALSE(stray);
  EXPECT_LT(stray.error().size(), 200u) << stray.error().substr(0, 200);
  std::string last_forty;  // the 40 bytes up to the stray character
  for (int i = 0; i < 13; ++i) last_forty += ",{}";
  EXPECT_NE(stray.error().find("; last read: '…" + last_forty + "x'; expected ']'"), std::string::npos)
      << stray.error().substr(0, 200);
}

// A budget counts every value, containers and scalars alike, across the texts read with it, and
// refuses the first value past it as soon as the parser reaches it.
TEST(JsonReaderTest, ABudgetRefusesTheFirstValuePastIt) {
  const std::string text = R"({"a": [1, "x", null, {}], "b": true})";  // 7 values
  ValueBudget exact(7);
  const auto read = parse_strict(text, exact);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, Json::parse(text));
  EXPECT_FALSE(parse_strict("0", exact)) << "nothing is left";

  ValueBudget short_by_one(6);
  const auto refused = parse_strict(text, short_by_one);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "more than 6 values (arrays, objects, strings, numbers, booleans and nulls together)");

  // A long text is refused at the value past the budget, before its end (here a stray character).
  std::string objects = "[";
  for (int i = 0; i < 100000; ++i) objects += "{},";
  ValueBudget budget(1000);
  EXPECT_EQ(parse_strict(objects + "x", budget).error(), value_limit_message(1000));
}

TEST(JsonReaderTest, RecordMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"id":"a"})", "ok"},
      {R"({})", "missing field `id`"},
      {R"({"id":"a","event_count":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":"a","event_count":12.5})", "invalid type: floating point `12.5`, expected u64"},
      {R"({"id":"a","event_count":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"id":"a","flag":null})", "invalid type: null, expected a boolean"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","percent":"x\n"})", "invalid type: string \"x\\n\", expected f64"},
      // keys are read in byte order: event_count before flag
      {R"({"flag":null,"id":"a","event_count":"s"})", "invalid type: string \"s\", expected u64"},
      {R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {R"(5)", "invalid type: integer `5`, expected struct Entry"},
      {R"(["a"])", "invalid length 1, expected struct Entry with 4 elements"},
      {R"(["a",1,2.5])", "ok"},
      {R"(["a",1,2.5,true,9])", "invalid length 5, expected fewer elements in array"},
      {R"({"id":"a","colour":"red"})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(JsonReaderTest, IntegersAreRangeChecked) {
  std::uint8_t b = 0;
  EXPECT_EQ(read_value(Json(300), b).error(), "invalid value: integer `300`, expected u8");
  EXPECT_TRUE(read_value(Json(255), b));
  EXPECT_EQ(b, 255);
  std::int32_t i = 0;
  EXPECT_EQ(read_value(Json(-3000000000LL), i).error(), "invalid value: integer `-3000000000`, expected i32");
  std::vector<double> xs;
  EXPECT_EQ(read_value(Json::parse("[1, 0.02, null]"), xs).error(), "invalid type: null, expected f64");
  EXPECT_EQ(read_value(Json(nullptr), xs).error(), "invalid type: null, expected a sequence");
}

// Arrays, objects or both, `levels` deep, around the number 1.
std::string nested_text(std::size_t levels, bool objects, bool alternate = false) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += (objects != (alternate && i % 2)) ? "{\"a\":" : "[";
  text += "1";
  for (std::size_t i = levels; i-- > 0;) text += (objects != (alternate && i % 2)) ? "}" : "]";
  return text;
}

TEST(JsonReaderTest, NestingDeeperThanTheLimitIsRefusedBeforeAnyWalk) {
  struct Case {
    std::size_t levels;
    bool objects;
    bool alternate;
    bool accepted;
  };
  const Case cases[] = {
      {1, false, false, true},
      {kMaxNestingDepth, false, false, true},
      {kMaxNestingDepth, true, false, true},
      {kMaxNestingDepth, true, true, true},
      {kMaxNestingDepth + 1, false, false, false},
      {kMaxNestingDepth + 1, true, false, false},
      {kMaxNestingDepth + 1, false, true, false},
      {60000, true, false, false},
      {60000, false, true, false},
  };
  for (const auto& c : cases) {
    const std::string text = nested_text(c.levels, c.objects, c.alternate);
    const std::string what = std::to_string(c.levels) + (c.objects ? " objects" : " arrays") +
                             (c.alternate ? " mixed" : "");
    const auto parsed = parse_strict(text);
    EXPECT_EQ(parsed.has_value(), c.accepted) << what;
    if (!parsed) {
      EXPECT_EQ(parsed.error(), "arrays and objects nested more than 1000 levels deep") << what;
    }

    // A value built by another parser (the library's own reads without recursion) is checked the same.
    const Json value = Json::parse(text);
    EXPECT_EQ(nests_within(value), c.accepted) << what;
    EXPECT_EQ(nests_within(OrderedJson::parse(text)), c.accepted) << what;
    Json copy;
    const auto copied = read_value(value, copy);
    EXPECT_EQ(copied.has_value(), c.accepted) << what;
    if (!copied) {
      EXPECT_EQ(copied.error(), nesting_message()) << what;
    }
  }
  // Width is not depth; empty arrays and objects are levels of their own.
  std::string wide = "[1";
  for (int i = 0; i < 100000; ++i) wide += ",[2]";
  EXPECT_TRUE(nests_within(Json::parse(wide + "]"), 2));
  EXPECT_TRUE(nests_within(Json::parse("[[],{},[[]]]"), 3));
  EXPECT_FALSE(nests_within(Json::parse("[[],{},[[]]]"), 2));
  EXPECT_TRUE(nests_within(Json(5), 0));
  EXPECT_FALSE(nests_within(Json::array(), 0));
}

TEST(JsonReaderTest, VariantListForms) {
  EXPECT_EQ(unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

}  // namespace
}  // namespace morvantix::json
