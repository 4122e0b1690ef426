// The AI status of the settings panel, the machine, the model catalogue and the recommended model.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include "app/ai/engine/model_manager.hpp"

namespace morvantix::app::testing {
namespace {

using ai::ProviderType;

// Runs before any settings are changed, so it shows the starting state. Comparing the dumped text
// also fixes the order of the keys and the use of null for what isn't set.
TEST_F(ChatCommandTest, StatusTellsWhetherTheActiveConfigurationIsReady) {
  EXPECT_EQ(
      answer_of("ai_get_status", Json::object()).dump(),
      R"({"is_ready":false,"active_provider":null,"active_model":null,"privacy_mode":"standard","total_input_tokens":0,"total_output_tokens":0})");
  struct Case {
    std::function<void(ai::AiSettings&)> change;
    std::string expected;  // is_ready, active_provider, active_model
  };
  const auto set = [](ProviderType type, bool enabled, std::optional<std::string> model) {
    // Captures by copy because the returned lambda runs after `set` has returned, when its
    // parameters no longer exist.
    return [=](ai::AiSettings& s) {
      s.active_provider = type;
      auto* entry = s.first_of(type);
      entry->enabled = enabled;
      entry->model = model;
    };
  };
  // The configured model is reported only for a ready provider: "gpt-x" is set below, yet
  // active_model stays null. Local needs no key and is ready even without a model.
  const Case cases[] = {
      {[&](ai::AiSettings& s) {
         set(ProviderType::Claude, true, "claude-x")(s);
         s.first_of(ProviderType::Claude)->api_key = ai::SecretString("");
       },
       R"(false "claude" null)"},
      {[&](ai::AiSettings& s) {
         set(ProviderType::Bedrock, true, "m")(s);
         // An access key id and a session token aren't enough for Bedrock to be ready, even with
         // the entry enabled and a model set.
         auto* entry = s.first_of(ProviderType::Bedrock);
         entry->access_key_id = ai::SecretString("AKID");
         entry->session_token = ai::SecretString("token");
       },
       R"(false "bedrock" null)"},
      {set(ProviderType::Local, true, std::nullopt), R"(true "local" null)"},
      {set(ProviderType::Local, true, "qwen2.5:14b"), R"(true "local" "qwen2.5:14b")"},
      {[&](ai::AiSettings& s) {
         set(ProviderType::OpenAI, false, "gpt-x")(s);
         s.first_of(ProviderType::OpenAI)->api_key = ai::SecretString("sk");
       },
       R"(false "openai" null)"},
      {[&](ai::AiSettings& s) {
         set(ProviderType::OpenAI, false, "gpt-x")(s);
         // The second OpenAI entry is enabled and has a key, but the status stays not ready: the
         // disabled first entry of the active type decides.
         ai::ProviderConfig second;
         second.provider_type = ProviderType::OpenAI;
         second.enabled = true;
         second.api_key = ai::SecretString("sk");
         s.providers.push_back(std::move(second));
       },
       R"(false "openai" null)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ai::with_ai_settings([&](ai::AiSettings& s) {
      // Each row starts from the defaults, so keys and added entries from one row can't make the
      // next one ready.
      s = ai::default_ai_settings();
      s.total_input_tokens = 5;
      c.change(s);
    }));
    const auto status = answer_of("ai_get_status", Json::object());
    // Dumping each value keeps its quotes, so a JSON null can't be confused with a string.
    EXPECT_EQ(status.at("is_ready").dump() + " " + status.at("active_provider").dump() + " " +
                  status.at("active_model").dump(),
              c.expected);
    EXPECT_EQ(status.at("total_input_tokens"), 5);
  }
}

TEST_F(ChatCommandTest, MachineAndCatalogue) {
  const auto system = answer_of("ai_detect_system", Json::object());
  EXPECT_EQ(keys(system), (std::vector<std::string>{"cpu_cores", "total_ram_mb", "available_ram_mb", "gpus",
                                                    "recommended_tier", "os", "arch"}));
  // Ties this test to Linux; on another system it fails here.
  EXPECT_EQ(system.at("os"), "linux");
  EXPECT_GE(system.at("cpu_cores").get<std::uint64_t>(), 1u);
  EXPECT_GT(system.at("total_ram_mb").get<std::uint64_t>(), 0u);
  const auto catalogue = answer_of("ai_available_models", Json::object());
  ASSERT_EQ(catalogue.size(), 4u);
  EXPECT_EQ(keys(catalogue[0]),
            (std::vector<std::string>{"id", "name", "description", "size_bytes", "tier", "quantization", "download_url",
                                      "sha256", "supports_tool_use", "evidence", "license", "license_source"}));
  const auto recommended = answer_of("ai_recommended_model", Json::object());
  // The id may depend on the machine running the test, so only its type is checked.
  EXPECT_TRUE(recommended.is_string());
}

TEST(RecommendedModel, GpuPassThenTheMeasuredFallbacks) {
  const auto catalogue = ai::model_manager::model_catalogue();
  struct Case {
    std::uint64_t vram_mb;
    std::string id;
  };
  // The limits are inclusive: 15000 MB still gets the 14b model and 14999 the 8b one; 7783 gets
  // the 8b and 7782 the 3b. With 0 MB there is still a recommendation.
  const Case cases[] = {{16384, "qwen2.5-14b-q4"},   {15000, "qwen2.5-14b-q4"},   {14999, "ministral-3-8b-q4"},
                        {7783, "ministral-3-8b-q4"}, {7782, "ministral-3-3b-q4"}, {0, "ministral-3-3b-q4"}};
  for (const auto& c : cases) EXPECT_EQ(ai::model_manager::recommended_model(c.vram_mb, catalogue), c.id) << c.vram_mb;

  using Pick = ai::model_manager::AutoPick;
  // Builds an entry that supports tools and has size 1 unless told otherwise, so the entries in a
  // check differ only in what that check passes.
  auto entry = [](std::string id, Pick pick, std::optional<ai::model_manager::ModelEvidence> evidence,
                  std::uint64_t size = 1) {
    ai::model_manager::CatalogueModel model;
    model.id = std::move(id);
    model.supports_tool_use = true;
    model.auto_pick = pick;
    model.evidence = std::move(evidence);
    model.size_bytes = size;
    return model;
  };
  const Pick fallback{Pick::Kind::Fallback, 0};
  const ai::model_manager::ModelEvidence good{9, 9, 0, 10, 0, "2026-01-01", {}, {}};
  const ai::model_manager::ModelEvidence worse{8, 9, 0, 10, 0, "2026-01-01", {}, {}};
  const ai::model_manager::ModelEvidence unmeasured{0, 0, 0, 0, 0, "2026-01-01", {}, {}};
  // Both entries fit in 9000 MB with the same minimum of 8000, and the later one wins.
  EXPECT_EQ(ai::model_manager::recommended_model(
                9000, {entry("a", {Pick::Kind::MinVramMb, 8000}, {}), entry("b", {Pick::Kind::MinVramMb, 8000}, {})}),
            "b");
  // With no video memory the evidence decides: "a" wins with 9 against 8, although "b" comes
  // later.
  EXPECT_EQ(ai::model_manager::recommended_model(0, {entry("a", fallback, good), entry("b", fallback, worse)}), "a");
  // With equal evidence the pick is "b", which has size 1 against 2.
  EXPECT_EQ(ai::model_manager::recommended_model(0, {entry("a", fallback, good, 2), entry("b", fallback, good, 1)}),
            "b");
  // When evidence and size are both equal, the later entry wins, as in the video memory pass.
  EXPECT_EQ(ai::model_manager::recommended_model(0, {entry("a", fallback, good), entry("b", fallback, good)}), "b");
  // A fallback needs real measurements: counts of zero and absent evidence both rule an entry out.
  // "c" has good evidence but is ManualOnly, so nothing is recommended.
  EXPECT_EQ(
      ai::model_manager::recommended_model(0, {entry("a", fallback, unmeasured), entry("b", fallback, std::nullopt),
                                               entry("c", {Pick::Kind::ManualOnly, 0}, good)}),
      std::nullopt);
}

}  // namespace
}  // namespace morvantix::app::testing
