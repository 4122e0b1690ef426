#include "core/common/json_reader.hpp"

#include <gtest/gtest.h>

namespace morvantix::json {
namespace {


}  // namespace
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
  return read_record(v, "Entry", field("id", e.id), field("event_count", e.event_count),
                     field("percent", e.percent), field_default("flag", e.flag));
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

TEST(JsonReaderTest, VariantListForms) {
  EXPECT_EQ(unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

}  // namespace
}  // namespace morvantix::json
