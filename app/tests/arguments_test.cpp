/*
 * Checks how a command's arguments are read from a call's payload and how a channel named in an
 * argument sends messages back to the page. Each test builds a call with a command name and a JSON
 * or bytes payload, then asks it for typed values by key. Failures surface as ArgumentError, whose
 * full text is compared, so the wording is part of what these tests hold fixed. The channel test
 * records the envelopes the page would receive.
 */
#include <gtest/gtest.h>

#include "app/platform/channel.hpp"
#include "app/platform/language_state.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app {
namespace {

using testing::make_call;
using testing::parse;

// Drops the value that was read and keeps only the error text. Other exception types are not
// caught here, so they fail the test instead of passing for an argument error.
std::string failure_of(const std::function<void()>& read) {
  try {
    read();
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Arguments, TypedReadersGiveTheReadersMessages) {
  auto c = make_call("get_density_data", parse(R"({"bins": 1.0, "neg": -1, "big": 70000, "flag": "yes",
                                                  "list": [1, "x"], "state": "de", "opt": null})"));
  const std::string wrap = "invalid args `{}` for command `get_density_data`: ";
  // Puts the key into the common prefix, so each expectation spells out only the part that
  // differs.
  const auto msg = [&](const char* key, const std::string& m) {
    std::string w = wrap;
    w.replace(w.find("{}"), 2, key);
    return w + m;
  };
  // 1.0 is refused although it is whole: the reader goes by how the number is written, not by its
  // value.
  EXPECT_EQ(failure_of([&] { c.call.arg<std::uint32_t>("bins"); }),
            msg("bins", "invalid type: floating point `1.0`, expected u32"));
  EXPECT_EQ(failure_of([&] { c.call.arg<std::uint32_t>("neg"); }),
            msg("neg", "invalid value: integer `-1`, expected u32"));
  // 70000 is an integer but exceeds 65535, the largest u16, so it is a value error and not a type
  // error.
  EXPECT_EQ(failure_of([&] { c.call.arg<std::uint16_t>("big"); }),
            msg("big", "invalid value: integer `70000`, expected u16"));
  EXPECT_EQ(failure_of([&] { c.call.arg<bool>("flag"); }),
            msg("flag", "invalid type: string \"yes\", expected a boolean"));
  // The message describes the bad element, "x", but the key it names is still that of the whole
  // list.
  EXPECT_EQ(failure_of([&] { c.call.arg<std::vector<int>>("list"); }),
            msg("list", "invalid type: string \"x\", expected i32"));
  EXPECT_EQ(failure_of([&] { c.call.arg<LanguageState>("state"); }),
            msg("state", "invalid type: string \"de\", expected struct LanguageState"));
  EXPECT_EQ(failure_of([&] { c.call.optional_arg<std::string>("flag2"); }), "(no failure)");
  EXPECT_EQ(c.call.optional_arg<std::string>("opt"), std::nullopt);
  EXPECT_EQ(c.call.optional_arg<std::string>("absent"), std::nullopt);
  // Optional covers absent and null only. A value that is present with the wrong type fails as it
  // does for a required argument.
  EXPECT_EQ(failure_of([&] { c.call.optional_arg<int>("flag"); }),
            msg("flag", "invalid type: string \"yes\", expected i32"));
}

// A bytes payload has no keys at all, so an optional argument is an error here instead of counting
// as absent.
TEST(Arguments, OptionalArgumentsOfABytesPayloadFailToo) {
  auto c = make_call("write_export_bytes", Bytes{1, 2});
  EXPECT_EQ(failure_of([&] { c.call.optional_arg<std::string>("path"); }),
            "invalid args `path` for command `write_export_bytes`: command write_export_bytes expected a value for key "
            "path but the IPC call used a bytes payload");
}

TEST(Arguments, RecordsArriveAsObjectsOrArraysInFieldOrder) {
  auto c = make_call("save_language_state",
                     parse(R"({"a": {"preference": "de", "upgrade": null, "other": 1}, "b": ["fr", "new"],
                               "c": ["fr", "new", 3], "d": {"preference": 5}})"));
  // The unknown key `other` is ignored and the null `upgrade` becomes nullopt. The array form
  // fills the fields by place and is refused when it has more values than the record has fields.
  EXPECT_EQ(c.call.arg<LanguageState>("a"), (LanguageState{"de", std::nullopt}));
  EXPECT_EQ(c.call.arg<LanguageState>("b"), (LanguageState{"fr", "new"}));
  EXPECT_EQ(failure_of([&] { c.call.arg<LanguageState>("c"); }),
            "invalid args `c` for command `save_language_state`: invalid length 3, expected fewer elements in array");
  EXPECT_EQ(failure_of([&] { c.call.arg<LanguageState>("d"); }),
            "invalid args `d` for command `save_language_state`: invalid type: integer `5`, expected a string");
}

TEST(Channels, MessagesAreNumberedAndTheEndFollowsTheLastCopy) {
  auto page = std::make_shared<testing::RecordingPage>();
  auto c = make_call("ai_download_model", parse(R"({"onProgress": "__CHANNEL__:7", "bad": "7"})"), page);
  {
    // Both copies share one counter, so their messages are numbered 0 and 1. The end envelope
    // takes the next number, 2, and is sent when the block closes and the last copy is gone; a
    // copy kept alive would hold it back.
    const Channel channel = c.call.channel("onProgress");
    const Channel copy = channel;
    channel.send({{"p", 1}});
    copy.send({{"p", 2}});
  }
  ASSERT_EQ(page->envelopes.size(), 3u);
  EXPECT_EQ(page->envelopes[0].dump(), R"({"id":7,"index":0,"message":{"p":1}})");
  EXPECT_EQ(page->envelopes[1].dump(), R"({"id":7,"index":1,"message":{"p":2}})");
  EXPECT_EQ(page->envelopes[2].dump(), R"({"id":7,"index":2,"end":true})");
  EXPECT_EQ(
      failure_of([&] { c.call.channel("bad"); }),
      "invalid args `bad` for command `ai_download_model`: invalid type: string \"7\", expected a channel reference");
}

}  // namespace
}  // namespace morvantix::app
