// Arguments nested far deeper than any real request: refused with a message on every road into a
// command, never walked or copied first (a recursive copy of them would overflow the stack).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/platform/app_context.hpp"
#include "app/platform/bridge.hpp"
#include "app/platform/plugins.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::app {
namespace {

using testing::failure_of;

constexpr int kLevels = 60000;

// A boolean gate whose single operand is a boolean gate ... `levels` times, around a range gate
// (about 360 KB of text at 60,000 levels).
std::string deep_gate_text(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"type":"boolean","operation":"not","operands":[)";
  text += R"({"type":"range","param_index":0,"min":0,"max":1})";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

std::string deep_array_text(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(DeepInput, AGateNestedSixtyThousandLevelsIsRefusedOnEveryRoad) {
  const std::string gate = deep_gate_text(kLevels);

  // As the page sends it: the argument text is refused by the reader while it parses.
  auto payload = platform::parse_payload(R"({"path":"/nowhere.fcs","gate":)" + gate + "}");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error(),
            "The command's arguments are not valid JSON: arrays and objects nested more than 1000 "
            "levels deep");

  // As a value built elsewhere: the command refuses the argument before copying it.
  for (const char* command : {"evaluate_gate_with_parent", "get_gate_statistics", "get_gated_scatter_data"}) {
    for (const char* key : {"gate", "parentGate"}) {
      Json args = {{"path", "/nowhere.fcs"},
                   {"xIndex", 0},
                   {"yIndex", 1},
                   {"maxEvents", 10},
                   {"gate", Json::parse(deep_gate_text(1))}};
      args[key] = Json::parse(gate);
      if (std::string(command) == "get_gated_scatter_data" && std::string(key) == "parentGate") continue;
      EXPECT_EQ(failure_of(command, std::move(args)),
                fmt::format("invalid args `{}` for command `{}`: arrays and objects nested more than 1000 levels deep",
                            key, command))
          << command << " " << key;
    }
  }

  // A gate of the deepest allowed nesting still reads, and is judged by the gate reader.
  EXPECT_NE(
      failure_of("evaluate_gate_with_parent", {{"path", "/nowhere.fcs"}, {"gate", Json::parse(deep_gate_text(255))}})
          .find("Failed to open FCS file"),
      std::string::npos);
}

TEST(DeepInput, AnEventPayloadNestedSixtyThousandLevelsIsRefused) {
  platform::PluginRouter router;
  const platform::AppContext context;
  platform::add_common_plugins(router, context, {});
  auto call = testing::make_call("plugin:event|emit",
                                 Json{{"event", "x"}, {"payload", Json::parse(deep_array_text(kLevels))}});
  router.handle(std::move(call.call));
  ASSERT_EQ(call.future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto answer = call.future.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(
      answer.error(),
      "invalid args `payload` for command `plugin:event|emit`: arrays and objects nested more than 1000 levels deep");

  auto text = platform::parse_payload(R"({"event":"x","payload":)" + deep_array_text(kLevels) + "}");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(),
            "The command's arguments are not valid JSON: arrays and objects nested more than 1000 levels deep");

  auto shallow = testing::make_call("plugin:event|emit",
                                    Json{{"event", "x"}, {"payload", Json::parse(deep_array_text(900))}});
  router.handle(std::move(shallow.call));
  ASSERT_EQ(shallow.future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(shallow.future.get()) << "a payload within the limit is delivered";
}

}  // namespace
}  // namespace morvantix::app
