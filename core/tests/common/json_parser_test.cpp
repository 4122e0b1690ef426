// The reader's parser against the JSON library's own: the same values (numbers of the same kinds)
// from every text the library reads, the same refusals of every text it refuses, in the same
// words, where the last token read is short; and, where it is long, the same words around a
// short piece of it.

#include "core/common/json_parser.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::json {
namespace {

using namespace std::string_literals;

// The library's verdict on `text`: its value, or its message as the reader words messages.
ReadResult<Json> library_parse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(parser_message(e.what()));
  }
}

// Where the library's message quotes what it last read: from where the quote's words begin (what
// a message without the quote leaves out), and the quoted bytes between the quote marks.
struct Quote {
  std::size_t words = 0;
  std::size_t start = 0;
  std::size_t end = 0;  // the closing quote mark
};
std::optional<Quote> quote_in(const std::string& message) {
  struct Form {
    std::string_view kept;  // before the quote marks, kept in a message without the quote
    std::string_view words;
  };
  for (const Form form : {Form{"", "; last read: '"}, Form{"number overflow", " parsing '"}}) {
    const std::size_t at = message.find(std::string(form.kept) + std::string(form.words));
    if (at == std::string::npos) continue;
    Quote quote;
    quote.words = at + form.kept.size();
    quote.start = quote.words + form.words.size();
    quote.end = message.rfind("'; expected ");
    if (quote.end == std::string::npos || quote.end < quote.start) quote.end = message.size() - 1;
    return quote;
  }
  return std::nullopt;
}

// The library's message with what it last read cut as the reader cuts it.
std::string with_short_quote(std::string message) {
  const auto quote = quote_in(message);
  if (!quote) return message;
  const std::size_t start = quote->start;
  const std::size_t end = quote->end;
  // The bytes read, control characters written as <U+XXXX> turned back into themselves.
  const std::string_view shown = std::string_view(message).substr(start, end - start);
  std::string read;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.substr(i, 3) == "<U+" && i + 8 <= shown.size() && shown[i + 7] == '>') {
      read += static_cast<char>(std::stoi(std::string(shown.substr(i + 3, 4)), nullptr, 16));
      i += 7;
    } else {
      read += shown[i];
    }
  }
  if (read.size() <= kQuotedBytes) return message;
  std::string_view kept = std::string_view(read).substr(read.size() - kQuotedBytes);
  for (int i = 0; i < 3 && !kept.empty() && (static_cast<unsigned char>(kept.front()) & 0xC0) == 0x80; ++i) {
    kept.remove_prefix(1);
  }
  std::string cut = "…";
  for (const char c : kept)
    cut += static_cast<unsigned char>(c) <= 0x1F ? fmt::format("<U+{:04X}>", static_cast<int>(c)) : std::string(1, c);
  return message.substr(0, start) + cut + message.substr(end);
}

// Whether two values are alike down to the kind of every number.
bool same_kinds(const Json& a, const Json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_kinds(a[i], b[i])) return false;
    }
  } else if (a.is_object()) {
    for (auto it = a.begin(), other = b.begin(); it != a.end(); ++it, ++other) {
      if (it.key() != other.key() || !same_kinds(*it, *other)) return false;
    }
  }
  return a == b;
}

void expect_alike(const std::string& text) {
  const auto ours = parse_strict(text);
  const auto theirs = library_parse(text);
  // A repeated key is the reader's refusal, not the parser's (the library keeps the later value).
  if (!ours && ours.error().starts_with("duplicate field")) return;
  const std::string shown = debug_quote(text.size() > 200 ? text.substr(0, 200) : text);
  ASSERT_EQ(ours.has_value(), theirs.has_value()) << shown << ": " << (ours ? std::string("read") : ours.error())
                                                  << " / " << (theirs ? std::string("read") : theirs.error());
  if (ours) {
    EXPECT_TRUE(same_kinds(*ours, *theirs)) << shown << ": " << ours->dump() << " / " << theirs->dump();
    EXPECT_EQ(ours->dump(), theirs->dump()) << shown;
  } else {
    EXPECT_EQ(ours.error(), with_short_quote(theirs.error())) << shown;
  }
}

TEST(JsonParser, ReadsAndRefusesAsTheLibraryDoes) {
  const std::vector<std::string> texts = {
      // values
      "0",
      "-0",
      "-0.0",
      "0.5",
      "1E2",
      "1e+2",
      "1e-2",
      "-12.5e-3",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "1e-400",
      "4.9e-324",
      "2.2250738585072014e-308",
      "1.7976931348623157e308",
      "0.1",
      "3.141592653589793238462643383279",
      "true",
      "false",
      "null",
      "\"\"",
      "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"",
      "\"\\u0000\\u001f\\u00e9\\u20AC\"",
      "\"\\ud83d\\ude00\"",
      "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\"",
      "\"\x7f\"",
      "[]",
      "{}",
      " [ 1 , 2 ] ",
      "\t\r\n{\"a\" :\n[true, {\"b\": null}]}\n",
      "\xEF\xBB\xBF{}",
      "[[[]]]",
      R"({"b": 1, "a": 2, "c": {"z": [1, "2", 3.0]}})",
      // the text
      "",
      " ",
      "\xEF\xBB",
      "\xEF\xBBx",
      "\xEF",
      "\xEFx",
      "\xEF\xBB\xBF",
      "{}}",
      "[] []",
      "1 2",
      "{} x",
      "[1]\n\nx",
      // literals
      "tru",
      "trUe",
      "nul",
      "f",
      "falsey",
      "True",
      "-",
      "x",
      "[,]",
      "[1,]",
      "[1 2]",
      "{,}",
      // numbers
      "-x",
      "01",
      "1.",
      "1.x",
      ".5",
      "1e",
      "1e+",
      "1ex",
      "1e+x",
      "-.5",
      "1.5.",
      "1e5e",
      "1e400",
      "-1e400",
      "[1e999]",
      "+1",
      "0x10",
      "1.0e",
      "[-]",
      "{\"a\": 1.}",
      // strings
      "\"abc",
      "\"\\",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\u12g4\"",
      "\"\\uD800\"",
      "\"\\uD800x\"",
      "\"\\uD800\\x\"",
      "\"\\uD800\\u0041\"",
      "\"\\uD800\\uZZZZ\"",
      "\"\\uDC00\"",
      "\"a\nb\"",
      "\"\t\"",
      "\"\x01\"",
      "\"\x1f\"",
      "\"\b\"",
      "\"\x0c\"",
      "\"\r\"",
      "\"\x80\"",
      "\"\xc1\xbf\"",
      "\"\xc2\"",
      "\"\xc2x\"",
      "\"\xe0\x9f\x80\"",
      "\"\xe0\xa0\"",
      "\"\xed\xa0\x80\"",
      "\"\xef\xbf\"",
      "\"\xf0\x8f\xbf\xbf\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xf5\x80\x80\x80\"",
      "\"\xff\"",
      "\"\xf1\x80\x80\"",
      // structure
      "{\"a\"}",
      "{\"a\" 1}",
      "{\"a\": }",
      "{\"a\": 1,}",
      "{\"a\": 1 \"b\": 2}",
      "{1: 2}",
      "{\"a\": 1]",
      "[1}",
      "[\"a\" \"b\"]",
      "{\"a\":\n  [1,\n   2,,\n3]}",
      "[{\"a\": [1, {\"b\": 2 x}]}]",
      "{\"a\": {\"b\": }}",
      "[",
      "{",
      "[1",
      "{\"a\"",
      "{\"a\":",
      "{\"a\": 1",
      "[\"\xc3\xa9\" x]",
      "]",
      "}",
      ":",
      ",",
  };
  for (const std::string& text : texts) expect_alike(text);
}

TEST(JsonParser, ALongLastTokenIsQuotedByItsLastBytes) {
  const std::string long_digits(1000, '7');
  const std::string long_text(1000, 'q');
  for (const std::string& text :
       {"\"" + long_text, "[\"" + long_text + "\" x]", "[" + long_digits + "e400]", "[" + long_digits + ".x]",
        "{\"" + long_text + "\": 1, \"b\" 2}", "\"" + long_text + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3",
        "[" + long_text + "]", std::string(50, ' ') + "x"}) {
    expect_alike(text);
  }
}

// Random texts, with random damage done to most of them: every one is read or refused alike.
TEST(JsonParser, RandomTextsAreReadAndRefusedAlike) {
  std::mt19937 random(80);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> scalars = {
      "0",
      "-0",
      "7",
      "-42",
      "3.25",
      "-1.5e-7",
      "2E+10",
      "18446744073709551615",
      "1e-320",
      "99999999999999999999",
      "true",
      "false",
      "null",
      "\"\"",
      "\"x y\"",
      "\"\\n\\u00e9\"",
      "\"\xc3\xa9\xe2\x82\xac\"",
      "\"\\ud83d\\ude00\"",
      "\"a\\\"b\"",
  };
  const std::function<std::string(int)> value = [&](int depth) -> std::string {
    const std::size_t kind = depth > 3 ? 0 : pick(4);
    const std::string space = pick(4) == 0 ? " \n\t"s.substr(0, 1 + pick(3)) : "";
    if (kind < 2) return space + scalars[pick(scalars.size())];
    std::string text = kind == 2 ? "[" : "{";
    const std::size_t count = pick(4);
    for (std::size_t i = 0; i < count; ++i) {
      if (i) text += ",";
      if (kind == 3) text += fmt::format("\"k{}\":", i);
      text += value(depth + 1);
    }
    return space + text + (kind == 2 ? "]" : "}") + space;
  };
  constexpr std::string_view kDamage = "[]{}:,\"\\ 0123456789.eE+-tfnulx\xc3\xa9\xff\x01\n";
  for (int round = 0; round < 20000; ++round) {
    std::string text = value(0);
    for (std::size_t edits = pick(3); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = pick(text.size());
      switch (pick(3)) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, kDamage[pick(kDamage.size())]); break;
        default: text[at] = kDamage[pick(kDamage.size())];
      }
    }
    expect_alike(text);
    if (::testing::Test::HasFailure()) break;
  }
}

// The messages of a text that may hold a secret say where and what, and quote none of it.
TEST(JsonParser, TheLastReadIsLeftOutWhenAsked) {
  for (const std::string text : {R"({"value": "sk-ant-123"x})", R"({"value": "sk-ant-123)", R"({"value": 1e999})",
                                 R"({"value" "sk-ant-123"})", "{\"value\": \"sk-ant-123\n\"}", "[\"sk-ant-123\\q\"]"}) {
    const auto parsed = parse_arguments(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().find("sk-ant"), std::string::npos) << parsed.error();
    // The library's words without the quote.
    std::string expected = library_parse(text).error();
    if (const auto quote = quote_in(expected)) expected.erase(quote->words, quote->end + 1 - quote->words);
    EXPECT_EQ(parsed.error(), expected) << text;
  }
}

}  // namespace
}  // namespace morvantix::json
