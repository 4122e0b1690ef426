// One Copilot turn on a simulated panel whose scripted model gives create_gate a y index that is no
// index: the gate's own validation reads it, so a range gate (which has no y) is proposed on its x
// channel and a rectangle is refused for the want of a y, in the validation's words.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app::testing {
namespace {

constexpr std::size_t kFscA = 0, kSscA = 2;

Json range_on(const char* name, std::size_t x, Json y, double min, double max) {
  return {{"name", name},
          {"gate_type", "range"},
          {"x_parameter_index", x},
          {"y_parameter_index", std::move(y)},
          {"coordinates", {{"min", min}, {"max", max}}}};
}

Json rectangle_with(const char* name, Json y) {
  return {{"name", name},
          {"gate_type", "rectangle"},
          {"x_parameter_index", kFscA},
          {"y_parameter_index", std::move(y)},
          {"coordinates", {{"x_min", 30000}, {"x_max", 150000}, {"y_min", 10000}, {"y_max", 120000}}}};
}

TEST_F(ChatCommandTest, AYIndexThatIsNoIndexIsReadByTheGatesValidation) {
  morvantix::testing::TempDir dir;
  const auto panel = morvantix::testing::write_panel(dir, "panel.fcs",
                                                     morvantix::testing::heldout_panel(MORVANTIX_SOURCE_DIR));
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages",
                    claude_tools({{"t1", "create_gate", range_on("Wide scatter", kFscA, "2", 30000, 150000)},
                                  {"t2", "create_gate", range_on("Side scatter", kSscA, -1, 10000, 120000)},
                                  {"t3", "create_gate", rectangle_with("Text box", "2")},
                                  {"t4", "create_gate", rectangle_with("Fraction box", 2.0)}}));
  server.reply_json("POST", "/v1/messages", claude_text("The two ranges wait for your approval."));
  const Json request{{"messages", Json::array({{{"role", "user"}, {"content", "Draw the gates I typed."}}})},
                     {"workspace_context", {{"active_file_path", panel.string()}, {"gates", Json::array()}}},
                     {"intent_hint", "action"}};
  const auto reply = answer_of("ai_chat_with_tools", {{"request", request}});

  const auto& runs = reply.at("tool_executions");
  ASSERT_EQ(runs.size(), 4u) << runs.dump(1);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(runs[i].at("status"), "ran") << runs[i].at("result");
    EXPECT_TRUE(starts(runs[i].at("result"), "Gate '" + runs[i].at("arguments").at("name").get<std::string>() +
                                                 "' (range) proposed with id g-"))
        << runs[i].at("result");
  }
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(runs[i].at("status"), "refused") << runs[i].at("result");
    EXPECT_TRUE(starts(runs[i].at("result"),
                       "The gate was NOT created. Its arguments could not describe a usable gate:\n"
                       "  - this gate type needs a y_parameter_index (for_rectangle).\n"))
        << runs[i].at("result");
  }
  // The two ranges wait for approval on their x channels, with the y as it was sent.
  const auto& actions = reply.at("actions");
  ASSERT_EQ(actions.size(), 2u) << actions.dump(1);
  const std::pair<std::size_t, std::string> wanted[] = {{kFscA, R"("2")"}, {kSscA, "-1"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& definition = actions[i].at("definition");
    EXPECT_EQ(definition.at("gate_type"), "range");
    EXPECT_EQ(definition.at("x_parameter_index"), wanted[i].first);
    EXPECT_EQ(definition.at("y_parameter_index").dump(), wanted[i].second);
  }
}

}  // namespace
}  // namespace morvantix::app::testing
