// Provider replies that are damaged, endless or huge: each ends as a clear failure, never as a
// complete answer, within its time and size limits; token counts never wrap.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include <chrono>

#include "app/ai/providers/chat_stream.hpp"
#include "app/ai/providers/claude.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;

// The type is written twice, on the event and on its delta, because a text delta carries both. The
// block index is fixed at 0, so every delta built here belongs to the same content block.
Json text_delta(const std::string& text) {
  return {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
}

// `total` bytes of Anthropic ping events, in pieces of about a mebibyte.
std::vector<std::string> pings(std::size_t total) {
  // One serialized event is repeated until the piece reaches 1 MiB, so a piece holds only whole
  // events and may overshoot by less than one of them. No event is cut at a piece's edge.
  const std::string ping = sse("ping", {{"type", "ping"}});
  std::string piece;
  while (piece.size() < (std::size_t{1} << 20)) piece += ping;
  // The division rounds down and the added piece makes the sum strictly larger than `total`. For
  // 33 MiB and a piece slightly over 1 MiB, the quotient is 32 and 33 pieces are sent, together
  // just over 33 MiB.
  return std::vector<std::string>(total / piece.size() + 1, piece);
}

// Runs each damaged body through a whole chat turn and checks three things: the answer is an error
// with the expected beginning, no chunk announces completion, and the token totals stay as they
// were. The last part covers a stream that is well formed but stops too soon, which is reported in
// another way.
TEST_F(ChatCommandTest, DamagedOrOversizedStreamsFailAndAreNeverComplete) {
  const std::string start = sse("message_start", {{"type", "message_start"}});
  const std::string stop = sse("message_stop", {{"type", "message_stop"}});
  const std::string text = sse("content_block_delta", text_delta("Hi"));
  struct Case {
    const char* what;
    ai::ProviderType provider;
    std::vector<std::string> body;
    // Only the beginning is compared, so the entries that end in a colon and a space leave room
    // for details of the JSON error after it.
    std::string failure;  // how the answer's message begins
  };
  // Most damaged bodies still send their normal end marker after the damage, so a reader that
  // skipped bad events would reach it and report success. The two 5 MiB bodies hold 5242880 bytes
  // or more without a line end, past the 4194304 allowed for one event. The pings are each tiny,
  // so only the limit of 33554432 bytes on the whole reply can stop them. In the last entry, e6
  // opens a three-byte character and the closing quote stands where its third byte belongs.
  const std::vector<Case> cases = {
      {"two malformed events before the end",
       ai::ProviderType::Claude,
       {start, "event: content_block_delta\ndata: {\"delta\": \n\n", "event: content_block_delta\ndata: {]\n\n", stop},
       "Claude stream event is not valid JSON: "},
      {"an event that is not an object",
       ai::ProviderType::Claude,
       {start, "event: message_delta\ndata: 5\n\n", stop},
       "Claude stream event is not a JSON object"},
      {"a malformed chat-completions line",
       ai::ProviderType::OpenAI,
       {"data: {\"choices\": [{\"delta\": {\"content\": \"Hi\"}}]}\n\n", "data: {\"choices\": [\n\n",
        "data: [DONE]\n\n"},
       "OpenAI stream event is not valid JSON: "},
      {"one data line of 5 MiB",
       ai::ProviderType::Claude,
       {start, "event: content_block_delta\ndata: \"" + std::string(5u << 20, 'a')},
       "An event of the streamed reply is longer than 4194304 bytes; the reply was refused."},
      {"5 MiB of spaces",
       ai::ProviderType::OpenAI,
       {std::string(5u << 20, ' ')},
       "An event of the streamed reply is longer than 4194304 bytes; the reply was refused."},
      {"more than 32 MiB of small events", ai::ProviderType::Claude, pings(std::size_t{33} << 20),
       "The streamed reply is larger than 33554432 bytes; it was refused."},
      // Bytes that are no UTF-8 refuse a streamed reply as they refuse one read at once.
      {"a text delta with a byte that is no UTF-8",
       ai::ProviderType::Claude,
       {start,
        "event: content_block_delta\ndata: {\"type\": \"content_block_delta\", \"index\": 0, \"delta\": "
        "{\"type\": \"text_delta\", \"text\": \"a\xff\"}}\n\n",
        stop},
       "The streamed reply is not valid UTF-8 text; it was refused."},
      {"a chat-completions delta with a character cut short",
       ai::ProviderType::OpenAI,
       {"data: {\"choices\": [{\"delta\": {\"content\": \"Hi\xe6\x97\"}}]}\n\n", "data: [DONE]\n\n"},
       "The streamed reply is not valid UTF-8 text; it was refused."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    activate(c.provider, server.origin());
    // The path has to match the provider just activated, since the two kinds of stream are
    // requested from different endpoints of the same server.
    const std::string path = c.provider == ai::ProviderType::Claude ? "/v1/messages" : "/v1/chat/completions";
    server.reply("POST", path, ScriptedReply::events(c.body));
    // Taken before the turn and compared after it, so the check holds whatever earlier turns have
    // already counted.
    const auto before = token_totals();
    const auto streamed = stream("Describe");
    // An assertion that stops the test, because the following lines read the error, which exists
    // only when there is no answer.
    ASSERT_FALSE(streamed.answer);
    EXPECT_TRUE(streamed.answer.error().starts_with(c.failure)) << streamed.answer.error().substr(0, 300);
    // Text sent on before the damage was noticed is allowed here; what must not appear in any
    // chunk is the done marker.
    for (const auto& chunk : streamed.chunks) EXPECT_EQ(chunk.find("\"done\""), std::string::npos) << chunk;
    EXPECT_EQ(token_totals(), before);
  }
  // A stream that ends without message_stop ends with an error chunk and no done before it.
  activate(ai::ProviderType::Claude, server.origin());
  // The usage event arrives but the stop event doesn't, so the reply has text and a token count
  // and still isn't finished.
  server.reply("POST", "/v1/messages",
               ScriptedReply::events({start, text, sse("message_delta", {{"usage", {{"output_tokens", 3}}}})}));
  const auto cut = stream("Describe");
  // Unlike the damaged streams above, this turn does return an answer; the early end is told
  // through the chunks. Comparing the whole list also fixes their order and rules out an extra
  // done chunk.
  ASSERT_TRUE(cut.answer);
  EXPECT_EQ(cut.chunks, (std::vector<std::string>{R"({"type":"text","text":"Hi"})",
                                                  R"({"type":"error","message":"the reply ended early"})"}));
}

// Checks that the limit covers the whole call and not just the silence between pieces: in both
// replies data arrives every 100 ms, so a limit on idle time alone would not trip at 1 s. The
// second half checks which limit applies when the caller gives none.
TEST_F(ChatCommandTest, EveryProviderCallEndsWithinItsTimeLimit) {
  ai::ProviderConfig config;
  config.api_key = ai::SecretString("sk-test");
  platform::HttpOptions options;
  options.total_timeout = 1s;
  const std::string hint = "the provider did not finish its reply within the AI call time limit";

  // An endless stream of pings (bounded here at 10 s), and a reply dripping a byte at a time.
  server.reply("POST", "/v1/messages",
               ScriptedReply::events(std::vector<std::string>(100, sse("ping", {{"type", "ping"}})), 100ms));
  auto client = ai::claude_client_from_config(config, options);
  ASSERT_TRUE(client);
  // Accepts each chunk and reports success, so the stream can't end because its receiver refused
  // something.
  const ai::ChunkChannel ignore = [](const json::OrderedJson&) -> std::expected<void, std::string> { return {}; };
  ai::ChatTurnRequest turn;
  turn.messages.push_back({ai::ChatRole::User, "hi", std::nullopt, std::nullopt, std::nullopt});
  turn.max_tokens = 16;
  const auto streamed = ai::stream_claude_turn(*client, turn, ignore);
  ASSERT_FALSE(streamed);
  EXPECT_NE(streamed.error().text.find("operation timed out after 1 s"), std::string::npos) << streamed.error();
  EXPECT_NE(streamed.error().text.find(hint), std::string::npos) << streamed.error();

  ScriptedReply drip = ScriptedReply::json(claude_text("slow"));
  // Splits the body into pieces of one byte. At 100 ms apiece, a body of more than about ten bytes
  // outlasts the 1 s limit.
  for (char byte : drip.body) drip.chunks.emplace_back(1, byte);
  drip.chunk_gap = 100ms;
  server.reply("POST", "/v1/messages", drip);
  // Uses the call that reads a reply as one JSON body, so the limit is checked on this path as
  // well as on the streaming one. Its error names the failed read first and still carries the
  // hint.
  const auto dripped = ai::claude::chat_with_tools(*client, turn);
  ASSERT_FALSE(dripped);
  EXPECT_TRUE(dripped.error().text.starts_with("Failed to read Claude response: operation timed out after 1 s"))
      << dripped.error();
  EXPECT_NE(dripped.error().text.find(hint), std::string::npos) << dripped.error();

  // Without a limit of the caller's, a client gets the provider's: the setting, or the default.
  struct Case {
    std::optional<std::uint32_t> setting;
    ai::ProviderType type;
    std::chrono::milliseconds limit;
  };
  // With no setting, a local model gets 600 s and the hosted types listed get 180 s. A setting of
  // 45 replaces both defaults, so it can shorten the local limit too.
  for (const auto& c : std::vector<Case>{{std::nullopt, ai::ProviderType::Claude, 180s},
                                         {std::nullopt, ai::ProviderType::Managed, 180s},
                                         {std::nullopt, ai::ProviderType::Local, 600s},
                                         {45, ai::ProviderType::OpenAI, 45s},
                                         {45, ai::ProviderType::Local, 45s}}) {
    ASSERT_TRUE(ai::with_ai_settings([&](ai::AiSettings& s) { s.provider_time_limit_secs = c.setting; }));
    EXPECT_EQ(ai::provider_time_limit(c.type), c.limit);
    // The client is built without options this time, so its timeout has to come from the setting
    // and not from the 1 s used above.
    if (c.type == ai::ProviderType::Claude)
      EXPECT_EQ(ai::claude_client_from_config(config)->http.options().total_timeout, c.limit);
  }
  // The settings outlive the loop, whose last entry leaves 45 s behind; clearing it brings the
  // defaults back for later code.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) { s.provider_time_limit_secs.reset(); }));
}

TEST(TokenUsage, CountsSaturateInsteadOfWrapping) {
  struct Case {
    ai::TokenUsage total;
    ai::TokenUsage more;
    ai::TokenUsage sum;
  };
  // Held at the largest count the page holds exactly, whatever the provider reports.
  constexpr auto kMax = ai::kMaxTokenCount;
  constexpr auto kAny = UINT64_MAX;
  // Input and output are held separately: {kMax, 0} plus {1, 1} gives {kMax, 1}. Plain 64-bit
  // addition would turn 5 + UINT64_MAX into 4. The fourth entry lands exactly on the limit, and
  // the last starts above it and must be brought down even though 0 is added.
  for (const auto& c : std::vector<Case>{{{5, 5}, {1, 2}, {6, 7}},
                                         {{5, 5}, {kAny, kAny}, {kMax, kMax}},
                                         {{kMax, 0}, {1, 1}, {kMax, 1}},
                                         {{kMax - 1, 0}, {1, 0}, {kMax, 0}},
                                         {{kAny, 0}, {0, kMax + 1}, {kMax, kMax}}}) {
    ai::TokenUsage total = c.total;
    ai::add_token_usage(total, c.more);
    EXPECT_EQ(total.input_tokens, c.sum.input_tokens);
    EXPECT_EQ(total.output_tokens, c.sum.output_tokens);
  }
}

// Follows the limit through the whole command, from the usage in the provider's reply to the
// session totals. The first turn must cut the reported count down, and the next two add to totals
// that are already full, where a wrap would show as a smaller number.
TEST_F(ChatCommandTest, AReportedUsageOfTheLargestCountHoldsTheSessionTotals) {
  activate(ai::ProviderType::Claude, server.origin());
  Json huge = claude_text("Hello!");
  huge["usage"] = {{"input_tokens", UINT64_MAX}, {"output_tokens", UINT64_MAX}};
  server.reply_json("POST", "/v1/messages", huge);
  for (int turn = 0; turn < 3; ++turn) {
    ASSERT_TRUE(run_command(
        "ai_chat",
        {{"request", {{"messages", Json::array({{{"role", "user"}, {"content", "hi"}}})}, {"include_tools", false}}}}));
    EXPECT_EQ(token_totals(), (std::pair<std::uint64_t, std::uint64_t>{ai::kMaxTokenCount, ai::kMaxTokenCount}))
        << turn;
  }
}

}  // namespace
}  // namespace morvantix::app::testing
