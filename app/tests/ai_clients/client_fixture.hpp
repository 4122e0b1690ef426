#pragma once
// What the provider-client tests share: turns written in the page's JSON form, the fixture files
// beside the tests, quick time-outs, and the provider servers of test_support.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/ai/providers/provider.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/provider_server.hpp"

namespace morvantix::ai::testing {

using json::Json;
using morvantix::app::testing::ScopedEnv;
using morvantix::app::testing::TempFolder;
using morvantix::testing::ProviderServer;
using morvantix::testing::RecordedRequest;
using morvantix::testing::ScriptedReply;

// A turn from {"messages": [...page form...], "tools": [{"name", "description", "parameters"}],
// "system_prompt": text or absent, "max_tokens": n}.
inline ChatTurnRequest turn_of(const Json& value) {
  ChatTurnRequest turn;
  if (value.contains("messages")) {
    auto read = json::read_value(value.at("messages"), turn.messages);
    EXPECT_TRUE(read.has_value()) << read.error();
  }
  if (value.contains("tools")) {
    for (const auto& tool : value.at("tools")) {
      turn.tools.push_back({tool.at("name"), tool.at("description"), tool.at("parameters")});
    }
  }
  if (value.contains("system_prompt") && !value.at("system_prompt").is_null()) {
    turn.system_prompt = value.at("system_prompt").get<std::string>();
  }
  turn.max_tokens = value.value("max_tokens", std::uint64_t{1024});
  return turn;
}
inline ChatTurnRequest turn_of(const char* text) { return turn_of(Json::parse(text)); }

// One user message.
inline ChatTurnRequest question(const std::string& text, std::uint64_t max_tokens = 1024) {
  ChatTurnRequest turn;
  turn.messages.push_back({ChatRole::User, text, std::nullopt, std::nullopt, std::nullopt});
  turn.max_tokens = max_tokens;
  return turn;
}

inline const ToolDefinition& gate_tool() {
  static const ToolDefinition tool{"create_gate", "Creates a gate.",
                                   Json::parse(R"({"type": "object", "properties": {"name": {"type": "string"}}})")};
  return tool;
}

inline Json read_fixture(const std::string& name) {
  std::ifstream in(std::string(MORVANTIX_SOURCE_DIR) + "/app/tests/ai_clients/data/" + name);
  EXPECT_TRUE(in.good()) << name;
  return Json::parse(in);
}

// Quick limits, so that a stalled reply ends a test in a second.
inline platform::HttpOptions quick_options() {
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(2);
  options.stall_timeout = std::chrono::seconds(1);
  return options;
}

// An address on this machine where nothing listens.
inline std::string closed_origin() {
  ProviderServer gone;
  return gone.origin();
}

inline Json body_of(const RecordedRequest& request) { return Json::parse(request.body); }

}  // namespace morvantix::ai::testing
