/*
 * Tests the OpenAI provider from its per-model memory, through the body builders and reply readers
 * of its two APIs, to whole calls against a scripted server. A call starts on chat completions
 * unless the remembered quirks send it to the Responses API. A 400 whose text names something
 * adjustable changes the body or the API and sends again, and what was learned is stored once a
 * reply is accepted. A reply that spent its whole limit without output leads to one more request
 * with a larger limit.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/ai/providers/openai.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

// Every test names its own models: what the client learns lives as long as the process.
OpenAIClient client_for(std::string model) {
  // The client is given no address, so each test steers it through the MORVANTIX_OPENAI_URL
  // environment variable, which must be set before the call is made.
  return OpenAIClient{SecretString("sk-oai-test"), std::move(model), platform::HttpClient(quick_options())};
}

// Builds a one-choice chat-completions reply. Json::array keeps choices a list although it holds a
// single object, and the usage is fixed at 5 and 1 tokens.
Json completion(const char* content, const char* finish = "stop") {
  return Json{
      {"choices",
       Json::array({Json{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", finish}}})},
      {"usage", {{"prompt_tokens", 5}, {"completion_tokens", 1}}}};
}

Json refusal(const char* message, const char* param, const char* code) {
  Json error{{"message", message}, {"type", "invalid_request_error"}};
  // A null pointer must become JSON null here, since building a JSON string from it would read
  // through the pointer. It also lets a test leave param and code empty, so that only the message
  // tells the client what was refused.
  error["param"] = param ? Json(param) : Json(nullptr);
  error["code"] = code ? Json(code) : Json(nullptr);
  return Json{{"error", error}};
}

TEST(OpenAIMemories, ModelsAreRememberedExactlyAndQuirksStartAtTheirDefaults) {
  // Must run before the model is remembered, as nothing here clears the memory. Remembering the
  // same name twice is harmless, and the lookup is case-sensitive.
  EXPECT_FALSE(openai::reasoning_budget_model_known("mem-model"));
  openai::remember_reasoning_budget_model("mem-model");
  openai::remember_reasoning_budget_model("mem-model");
  EXPECT_TRUE(openai::reasoning_budget_model_known("mem-model"));
  EXPECT_FALSE(openai::reasoning_budget_model_known("Mem-Model"));

  const auto fresh = openai::model_quirks_for("never-seen");
  EXPECT_FALSE(fresh.reasoning_effort.has_value());
  EXPECT_FALSE(fresh.use_responses_api);
  EXPECT_FALSE(fresh.swap_token_limit);

  // The swap works in place and in both directions, so a second call undoes the first, and the
  // value 4096 moves along with the key. The result tells whether there was a key to swap. A body
  // without one, or one that is not an object, is left alone and gives false.
  Json body = Json::parse(R"({"max_completion_tokens": 4096, "model": "m"})");
  EXPECT_TRUE(openai::swap_token_limit_key(body));
  EXPECT_EQ(body, Json::parse(R"({"max_tokens": 4096, "model": "m"})"));
  EXPECT_TRUE(openai::swap_token_limit_key(body));
  EXPECT_EQ(body, Json::parse(R"({"max_completion_tokens": 4096, "model": "m"})"));
  for (const char* untouched : {R"({"model": "m"})", R"([1, 2])", "4096"}) {
    Json other = Json::parse(untouched);
    EXPECT_FALSE(openai::swap_token_limit_key(other));
    EXPECT_EQ(other, Json::parse(untouched));
  }
}

TEST(OpenAIBodies, BothFormsFollowTheHistoryAndWhatWasLearned) {
  const ChatTurnRequest hi = question("hi", 4096);
  // The second argument picks the form, false for chat completions and true for Responses, and the
  // last one asks for streaming. The expected text has its keys in sorted order.
  EXPECT_EQ(body_text(openai::build_request_body("body-m", false, hi, false)),
            R"({"max_completion_tokens":4096,"messages":[{"content":"hi","role":"user"}],"model":"body-m"})");
  // With nothing learned, the Responses form asks for effort "low". It also sends store as false
  // and asks for encrypted reasoning, so reasoning items come back in the reply and can be sent
  // again with the history.
  EXPECT_EQ(body_text(openai::build_request_body("body-m", true, hi, false)),
            R"({"include":["reasoning.encrypted_content"],"input":[{"content":"hi","role":"user"}],)"
            R"("max_output_tokens":4096,"model":"body-m","reasoning":{"effort":"low"},"store":false})");
  EXPECT_TRUE(
      body_text(openai::build_request_body("body-m", false, hi, true)).ends_with(R"("model":"body-m","stream":true})"));
  EXPECT_TRUE(
      body_text(openai::build_request_body("body-m", true, hi, true)).ends_with(R"("store":false,"stream":true})"));

  // A remembered reasoning model asks for at least the budget.
  openai::remember_reasoning_budget_model("body-reasoner");
  // For a remembered model the limit is the larger of the asked value and 25000: 4096 becomes
  // 25000, 25000 stays, and 30000 is not cut down. The rule holds for both forms, each under its
  // own key.
  for (const auto& [asked, sent] :
       std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4096, 25000}, {25000, 25000}, {30000, 30000}}) {
    EXPECT_EQ(
        openai::build_request_body("body-reasoner", false, question("q", asked), false).at("max_completion_tokens"),
        sent);
    EXPECT_EQ(openai::build_request_body("body-reasoner", true, question("q", asked), false).at("max_output_tokens"),
              sent);
  }
  // reasoning_effort is an optional inside an optional. An empty outer one means nothing was
  // learned, so "low" is sent. An outer one holding an empty inner one, as set here, means the
  // reasoning member must be left out. A string inside is sent as the effort.
  openai::record_model_quirks("body-no-effort", [](auto& q) { q.reasoning_effort = std::optional<std::string>(); });
  EXPECT_FALSE(openai::build_request_body("body-no-effort", true, hi, false).contains("reasoning"));
  // The two quirks act on different forms. The effort shows up only in the Responses body, and the
  // swapped key only in the chat body, where max_tokens replaces max_completion_tokens. The
  // Responses body keeps max_output_tokens.
  openai::record_model_quirks("body-medium", [](auto& q) {
    q.reasoning_effort = std::optional<std::string>("medium");
    q.swap_token_limit = true;
  });
  EXPECT_EQ(openai::build_request_body("body-medium", true, hi, false).at("reasoning"), Json({{"effort", "medium"}}));
  const Json swapped = openai::build_request_body("body-medium", false, hi, false);
  EXPECT_EQ(swapped.at("max_tokens"), 4096);
  EXPECT_FALSE(swapped.contains("max_completion_tokens"));
  EXPECT_FALSE(swapped.contains("reasoning"));
  EXPECT_EQ(openai::build_request_body("body-medium", true, hi, false).at("max_output_tokens"), 4096);

  // One history for both builders, made of edge cases: an empty but present system prompt, empty
  // assistant messages with and without a tool_calls list, object and string arguments, a tool
  // result without an id, and raw_content that is filled, empty or of another shape.
  const ChatTurnRequest history = turn_of(R"({"max_tokens": 10, "system_prompt": "", "messages": [
      {"role": "system", "content": "mid"},
      {"role": "assistant", "content": ""},
      {"role": "assistant", "content": "", "tool_calls": []},
      {"role": "assistant", "content": "ok", "tool_calls": [{"id": "c1", "name": "t", "arguments": {"b": 1, "a": 2}},
                                                            {"id": "c2", "name": "u", "arguments": "s"}]},
      {"role": "tool", "content": "r"},
      {"role": "assistant", "content": "again", "tool_calls": [{"id": "c3", "name": "t", "arguments": {}}],
       "raw_content": {"openai_responses_output": [{"type": "reasoning", "id": "R"}, {"type": "message", "id": "M"},
                                                   {"type": "function_call", "id": "F"}]}},
      {"role": "assistant", "content": "kept", "raw_content": {"openai_responses_output": []}},
      {"role": "assistant", "content": "kept too", "raw_content": [{"type": "text"}]}]})");
  // The empty prompt still becomes a system message. Empty content is dropped only where a
  // tool_calls member exists, even an empty one. Arguments are sent as dumped JSON text: {"b": 1,
  // "a": 2} becomes "{\"a\":2,\"b\":1}", and the string "s" gains its own quotes. The missing
  // tool_call_id becomes "", and raw_content has no effect on this form.
  EXPECT_EQ(openai::build_chat_completions_body("m", history, 10).at("messages"), Json::parse(R"([
      {"role": "system", "content": ""},
      {"role": "system", "content": "mid"},
      {"role": "assistant", "content": ""},
      {"role": "assistant", "tool_calls": []},
      {"role": "assistant", "content": "ok", "tool_calls": [
          {"id": "c1", "type": "function", "function": {"name": "t", "arguments": "{\"a\":2,\"b\":1}"}},
          {"id": "c2", "type": "function", "function": {"name": "u", "arguments": "\"s\""}}]},
      {"role": "tool", "tool_call_id": "", "content": "r"},
      {"role": "assistant", "content": "again", "tool_calls": [
          {"id": "c3", "type": "function", "function": {"name": "t", "arguments": "{}"}}]},
      {"role": "assistant", "content": "kept"},
      {"role": "assistant", "content": "kept too"}])"));
  const Json responses = openai::responses::build_body("m", history, 10, "low");
  EXPECT_EQ(responses.at("instructions"), "");
  // Here the prompt travels as instructions, and assistant messages with neither text nor calls
  // disappear. A message with calls is split into its text followed by one function_call item per
  // call. Stored output items replace their message entirely, so neither "again" nor call c3
  // appears. An empty list, or raw_content without openai_responses_output, falls back to the
  // plain content.
  EXPECT_EQ(responses.at("input"), Json::parse(R"([
      {"role": "system", "content": "mid"},
      {"role": "assistant", "content": "ok"},
      {"type": "function_call", "call_id": "c1", "name": "t", "arguments": "{\"a\":2,\"b\":1}"},
      {"type": "function_call", "call_id": "c2", "name": "u", "arguments": "\"s\""},
      {"type": "function_call_output", "call_id": "", "output": "r"},
      {"type": "reasoning", "id": "R"}, {"type": "message", "id": "M"}, {"type": "function_call", "id": "F"},
      {"role": "assistant", "content": "kept"},
      {"role": "assistant", "content": "kept too"}])"));

  ChatTurnRequest tooled = question("q");
  tooled.tools.push_back(gate_tool());
  // The Responses form puts the tool's fields at the top level and adds strict as false, while the
  // chat form below nests them under "function" without that flag.
  EXPECT_EQ(openai::responses::build_body("m", tooled, 1, std::nullopt).at("tools"),
            Json::parse(R"([{"type": "function", "name": "create_gate", "description": "Creates a gate.",
                "parameters": {"type": "object", "properties": {"name": {"type": "string"}}}, "strict": false}])"));
  EXPECT_EQ(openai::build_chat_completions_body("m", tooled, 1).at("tools"),
            Json::parse(R"([{"type": "function", "function": {"name": "create_gate", "description": "Creates a gate.",
                "parameters": {"type": "object", "properties": {"name": {"type": "string"}}}}}])"));
  // With no prompt set at all, no system message is written, unlike the empty prompt above.
  // Messages and input stay as empty lists, but the chat body leaves tools out when there are
  // none.
  ChatTurnRequest none;
  EXPECT_EQ(openai::responses::build_body("m", none, 1, std::nullopt).at("input"), Json::array());
  EXPECT_EQ(openai::build_chat_completions_body("m", none, 1).at("messages"), Json::array());
  EXPECT_FALSE(openai::build_chat_completions_body("m", none, 1).contains("tools"));
}

TEST(OpenAIReplies, ChatCompletionsRepliesAreReadStrictly) {
  struct Case {
    const char* reply;
    std::string content;
    std::size_t calls;
    FinishReason finish;
    bool usage;
  };
  // An empty choices list is a readable reply that finishes with Error. Null content reads as "".
  // In the last case only the first choice counts: "content_filter" gives Stop, and the second
  // choice's "length" is ignored. Unknown usage details do no harm.
  for (const auto& c : std::vector<Case>{
           {R"({"choices": []})", "", 0, FinishReason::Error, false},
           {R"({"choices": [], "usage": {"prompt_tokens": 3, "completion_tokens": 0}})", "", 0, FinishReason::Error,
            true},
           {R"({"choices": [{"message": {"content": null, "tool_calls": [{"id": "c", "type": "function",
                "function": {"name": "t", "arguments": "{\"x\": 1}"}}]}, "finish_reason": "tool_calls"}]})",
            "", 1, FinishReason::ToolUse, false},
           {R"({"choices": [{"message": {"content": "cut"}, "finish_reason": "length"}]})", "cut", 0,
            FinishReason::MaxTokens, false},
           {R"({"choices": [{"message": {"content": "x"}, "finish_reason": "content_filter"},
                            {"message": {"content": "second"}, "finish_reason": "length"}],
                "usage": {"prompt_tokens": 1, "completion_tokens": 2, "completion_tokens_details": {}}})",
            "x", 0, FinishReason::Stop, true},
       }) {
    auto reply = openai::read_chat_completions_reply(Json::parse(c.reply));
    ASSERT_TRUE(reply) << c.reply << ": " << reply.error();
    EXPECT_EQ(reply->content, c.content) << c.reply;
    EXPECT_EQ(reply->tool_calls.size(), c.calls) << c.reply;
    EXPECT_EQ(reply->finish_reason, c.finish) << c.reply;
    EXPECT_EQ(reply->usage.has_value(), c.usage) << c.reply;
    EXPECT_FALSE(reply->raw_content);
  }
  // This API sends arguments as JSON text, which the reader parses. Text that is not JSON gives
  // null arguments for that call instead of failing the whole reply, and a missing finish_reason
  // is accepted too.
  auto call = openai::read_chat_completions_reply(Json::parse(R"({"choices": [{"message": {"tool_calls": [
      {"id": "a", "function": {"name": "t", "arguments": "{\"x\": 1}"}},
      {"id": "b", "function": {"name": "t", "arguments": "not json"}}]}}]})"));
  EXPECT_EQ(call->tool_calls[0].arguments, Json({{"x", 1}}));
  EXPECT_TRUE(call->tool_calls[1].arguments.is_null());
  // These fail outright: no choices, content that is a number, a call without an id, arguments
  // given as an object instead of text, and a usage with only one of its counts.
  for (const char* bad :
       {R"({})", R"({"choices": [{"message": {"content": 5}}]})",
        R"({"choices": [{"message": {"tool_calls": [{"function": {"name": "t", "arguments": "{}"}}]}}]})",
        R"({"choices": [{"message": {"tool_calls": [{"id": "a", "function": {"name": "t",
                              "arguments": {"x": 1}}}]}}]})",
        R"({"choices": [], "usage": {"prompt_tokens": 1}})"}) {
    EXPECT_FALSE(openai::read_chat_completions_reply(Json::parse(bad))) << bad;
  }
}

TEST(OpenAIReplies, ResponsesRepliesAreReadWithoutEverFailing) {
  struct Case {
    const char* reply;
    std::string content;
    std::size_t calls;
    FinishReason finish;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> usage;
    std::size_t kept_items;
  };
  // This reader returns a reply for any of these documents, even a bare array. A null usage gives
  // counts of 0 and 0, while a missing one gives no usage at all, and the fractional 7.5 reads as
  // 0. Text parts are joined, "Hel" and "lo" giving "Hello", and refusal text is used as content.
  // A call turns an incomplete reply into ToolUse, but the status "failed" stays Error even with a
  // call present.
  for (const auto& c : std::vector<Case>{
           {"[]", "", 0, FinishReason::Stop, std::nullopt, 0},
           {R"({"output": [], "usage": null})", "", 0, FinishReason::Stop,
            std::pair<std::uint64_t, std::uint64_t>{0, 0}, 0},
           {R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hel"},
                {"type": "output_text", "text": "lo"}, {"type": "annotation"}]}],
                "usage": {"input_tokens": 12, "output_tokens": 7.5}})",
            "Hello", 0, FinishReason::Stop, std::pair<std::uint64_t, std::uint64_t>{12, 0}, 1},
           {R"({"output": [{"type": "message", "content": [{"type": "refusal", "refusal": "I can't."}]}]})", "I can't.",
            0, FinishReason::Stop, std::nullopt, 1},
           {R"({"status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
                "output": [{"type": "reasoning", "encrypted_content": "e"}]})",
            "", 0, FinishReason::MaxTokens, std::nullopt, 1},
           {R"({"status": "incomplete", "incomplete_details": {"reason": "content_filter"},
                "output": [{"type": "function_call", "call_id": "c", "name": "t", "arguments": "{\"x\":1}"}]})",
            "", 1, FinishReason::ToolUse, std::nullopt, 1},
           {R"({"status": "failed", "output": [{"type": "reasoning"}, {"type": "function_call", "name": "t"}, 5]})", "",
            1, FinishReason::Error, std::nullopt, 3},
       }) {
    const ChatResponse reply = openai::responses::read_reply(Json::parse(c.reply));
    EXPECT_EQ(reply.content, c.content) << c.reply;
    EXPECT_EQ(reply.tool_calls.size(), c.calls) << c.reply;
    EXPECT_EQ(reply.finish_reason, c.finish) << c.reply;
    // Usage is turned into an optional pair so that one comparison covers both its presence and
    // its counts.
    EXPECT_EQ(
        reply.usage ? std::optional(std::pair(reply.usage->input_tokens, reply.usage->output_tokens)) : std::nullopt,
        c.usage)
        << c.reply;
    // Counts the output items kept for later turns. Each item counts, including the bare 5 in the
    // last case, which yields no call. A missing raw_content is treated as zero items, so this
    // check does not tell it from an empty list.
    EXPECT_EQ(reply.raw_content ? reply.raw_content->at("openai_responses_output").size() : 0u, c.kept_items)
        << c.reply;
  }
  const ChatResponse call = openai::responses::read_reply(Json::parse(R"({"output": [
      {"type": "function_call", "id": "fc_1", "call_id": "call_1", "name": "t", "arguments": "{\"x\": 1}"},
      {"type": "function_call", "name": "t", "arguments": "nope"}]})"));
  // The call is identified by call_id, not by the item's own id "fc_1", because the matching
  // function_call_output refers to call_id. When it is missing the id is empty, and unreadable
  // arguments become null.
  EXPECT_EQ(call.tool_calls[0].id, "call_1");
  EXPECT_EQ(call.tool_calls[0].arguments, Json({{"x", 1}}));
  EXPECT_EQ(call.tool_calls[1].id, "");
  EXPECT_TRUE(call.tool_calls[1].arguments.is_null());
}

// Gives each whole-call test its own server and points the client at it. Tests that need further
// servers set the variable again in an inner scope, and the calls there go to the newer server.
class OpenAIExchange : public ::testing::Test {
 protected:
  ProviderServer server;
  // Must stay declared after server: members are initialised in declaration order, and this one
  // reads server.origin().
  ScopedEnv origin{"MORVANTIX_OPENAI_URL", server.origin()};
  static constexpr const char* kChat = "/v1/chat/completions";
  static constexpr const char* kResponses = "/v1/responses";
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.target);
    return out;
  }
};

TEST_F(OpenAIExchange, ARefusedTokenLimitKeyIsSwappedAndTheSwapIsRememberedForTheModel) {
  // The refusal is plain text, not JSON, so the key has to be recognised in the raw body. Two
  // calls make three requests: 77 under max_completion_tokens, the same 77 under max_tokens, and
  // then the second call, which uses max_tokens at once.
  server.reply("POST", kChat,
               ScriptedReply::text("Unrecognized request argument supplied: max_completion_tokens (max_tokens?)", 400));
  server.reply_json("POST", kChat, completion("one"));
  server.reply_json("POST", kChat, completion("two"));
  const auto client = client_for("fb-swap");
  EXPECT_EQ(openai::chat_with_tools(client, question("q", 77))->content, "one");
  EXPECT_EQ(openai::chat_with_tools(client, question("q", 77))->content, "two");
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0].at("max_completion_tokens"), 77);
  EXPECT_EQ(bodies[1].at("max_tokens"), 77);
  EXPECT_FALSE(bodies[1].contains("max_completion_tokens"));
  EXPECT_EQ(bodies[2].at("max_tokens"), 77);
  EXPECT_TRUE(openai::model_quirks_for("fb-swap").swap_token_limit);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("authorization"), "Bearer sk-oai-test");
    EXPECT_EQ(request.header("content-type"), "application/json");
  }
}

TEST_F(OpenAIExchange, AModelThatWantsTheResponsesApiMovesThereAndItsEffortIsLearned) {
  // With param and code null, the message naming /v1/responses is what has to move the model to
  // the other API.
  server.reply_json(
      "POST", kChat,
      refusal("Function tools with reasoning_effort are only supported in /v1/responses.", nullptr, nullptr), 400);
  // The new effort is taken from the listed supported values, and the first one wins, so "medium"
  // is sent and not "high". The 'low' quoted earlier in the message is the refused value and must
  // not be picked up.
  server.reply_json("POST", kResponses,
                    refusal("Unsupported value: 'reasoning.effort' does not support 'low' with this model. Supported "
                            "values are: 'medium' and 'high'.",
                            "reasoning.effort", "unsupported_value"),
                    400);
  // As the last reply scripted for this path, it also has to answer the second turn at the end of
  // the test.
  server.reply_json("POST", kResponses, Json::parse(R"({"output": [{"type": "message", "content": [
      {"type": "output_text", "text": "moved"}]}], "usage": {"input_tokens": 4, "output_tokens": 2}})"));
  ChatTurnRequest turn = question("q", 100);
  turn.tools.push_back(gate_tool());
  const auto client = client_for("fb-responses");
  auto reply = openai::chat_with_tools(client, turn);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "moved");
  EXPECT_EQ(reply->usage->output_tokens, 2u);
  ASSERT_TRUE(reply->raw_content);
  EXPECT_EQ(paths(), (std::vector<std::string>{kChat, kResponses, kResponses}));
  const auto bodies = server.request_bodies();
  EXPECT_EQ(bodies[1].at("reasoning"), Json({{"effort", "low"}}));
  EXPECT_EQ(bodies[1].at("max_output_tokens"), 100);
  EXPECT_EQ(bodies[2].at("reasoning"), Json({{"effort", "medium"}}));
  const auto learned = openai::model_quirks_for("fb-responses");
  EXPECT_TRUE(learned.use_responses_api);
  EXPECT_EQ(learned.reasoning_effort, std::optional<std::optional<std::string>>(std::optional<std::string>("medium")));
  // The next turn goes to the Responses API at once, with the learned effort.
  ASSERT_TRUE(openai::chat_with_tools(client, turn));
  EXPECT_EQ(paths().back(), kResponses);
  EXPECT_EQ(server.request_bodies().back().at("reasoning"), Json({{"effort", "medium"}}));
}

TEST_F(OpenAIExchange, RefusalsThatCannotBeMendedEndTheCallWithTheirText) {
  // Both models start on the Responses API, because only that body carries the reasoning member
  // these refusals are about.
  openai::record_model_quirks("fb-responses-low", [](auto& q) { q.use_responses_api = true; });
  openai::record_model_quirks("fb-chat-effort", [](auto& q) { q.use_responses_api = true; });
  struct Case {
    const char* model;
    std::vector<Json> refusals;  // in order; the last is the one quoted
    std::size_t requests;
    std::optional<std::optional<std::string>> learned_effort;
  };
  const Json low_only = refusal("Unsupported value: 'reasoning.effort'. Supported values are: 'low'.",
                                "reasoning.effort", "unsupported_value");
  const Json no_values = refusal("Unsupported value: 'reasoning.effort' is not supported with this model.",
                                 "reasoning.effort", "unsupported_value");
  const Json temperature = refusal("Unsupported parameter: 'temperature'.", "temperature", "unsupported_parameter");
  const Json seed = refusal("Unsupported parameter: 'seed'.", "seed", "unsupported_parameter");
  const Json limit = refusal("Unsupported parameter: 'max_output_tokens'.", nullptr, "unsupported_parameter");
  const Json reasoning = refusal("Unsupported parameter: 'reasoning'.", nullptr, nullptr);
  // A refusal ends the call when no adjustment would change the body. For "fb-limit" the request
  // is a chat body, which names its limit max_completion_tokens and so has no max_output_tokens to
  // act on. "fb-chat-effort" gets one retry without reasoning, after which the second refusal has
  // nothing left to remove.
  for (const auto& c : std::vector<Case>{
           {"fb-responses-low", {low_only}, 1, std::nullopt},   // the effort is already "low"
           {"fb-temperature", {temperature}, 1, std::nullopt},  // no such key in the body
           {"fb-seed", {seed}, 1, std::nullopt},                // not one of the adjustable parameters
           {"fb-limit", {limit}, 1, std::nullopt},
           {"fb-chat-effort", {no_values, reasoning}, 2, std::nullopt},  // removed once, refused again
       }) {
    SCOPED_TRACE(c.model);
    ProviderServer one;
    ScopedEnv here("MORVANTIX_OPENAI_URL", one.origin());
    // Each refusal is scripted on both paths, since some of these models start on chat completions
    // and others on Responses. The request count then depends on the retries alone.
    for (const auto& r : c.refusals) {
      one.reply_json("POST", kChat, r, 400);
      one.reply_json("POST", kResponses, r, 400);
    }
    const std::string failure = openai::chat_with_tools(client_for(c.model), question("q")).error().text;
    // The error quotes the body of the last refusal in full, not that of the first.
    EXPECT_EQ(failure, "OpenAI API error (400 Bad Request): " + c.refusals.back().dump());
    EXPECT_EQ(one.requests().size(), c.requests);
  }
  EXPECT_FALSE(openai::model_quirks_for("fb-chat-effort").reasoning_effort);  // nothing learned without a success

  // Four adjustments, then a fifth refusal: it ends the call whatever it names.
  ProviderServer four;
  ScopedEnv here("MORVANTIX_OPENAI_URL", four.origin());
  // The five requests in order: the chat body swaps its token-limit key, the call moves to
  // Responses, the effort changes from "low" to "high", the reasoning member is dropped, and the
  // refusal naming top_p is reported as the error.
  four.reply("POST", kChat, ScriptedReply::text("unsupported_parameter: max_completion_tokens", 400));
  four.reply_json("POST", kChat, refusal("Function tools are only supported in /v1/responses", nullptr, nullptr), 400);
  four.reply_json(
      "POST", kResponses,
      refusal("Unsupported value: x. Supported values are: 'high'.", "reasoning.effort", "unsupported_value"), 400);
  four.reply_json("POST", kResponses, refusal("Unsupported parameter: 'reasoning'.", "reasoning", nullptr), 400);
  four.reply_json("POST", kResponses, refusal("Unsupported parameter: 'top_p'.", "top_p", nullptr), 400);
  EXPECT_TRUE(
      openai::chat_with_tools(client_for("fb-four"), question("q"))
          .error()
          .text.starts_with("OpenAI API error (400 Bad Request): {\"error\":{\"code\":null,\"message\":\"Unsupported "
                            "parameter: 'top_p'."));
  EXPECT_EQ(four.requests().size(), 5u);

  ProviderServer empty;
  ScopedEnv empty_here("MORVANTIX_OPENAI_URL", empty.origin());
  // An empty 400 body names nothing to adjust, and the error text simply ends after the colon.
  empty.reply("POST", kChat, ScriptedReply::text("", 400));
  EXPECT_EQ(openai::chat_with_tools(client_for("fb-empty"), question("q")).error().text,
            "OpenAI API error (400 Bad Request): ");
}

TEST_F(OpenAIExchange, AReasoningRemovalIsLearnedOnlyOnTheResponsesApi) {
  openai::record_model_quirks("fb-remove", [](auto& q) { q.use_responses_api = true; });
  // This refusal lists no supported values, so the retry drops the reasoning member instead of
  // choosing another effort.
  server.reply_json("POST", kResponses,
                    refusal("Unsupported value: 'reasoning.effort' is not supported with this model.",
                            "reasoning.effort", "unsupported_value"),
                    400);
  // An empty output without a status reads as a normal stop, so the call succeeds, and that
  // success is what allows the removal to be stored.
  server.reply_json("POST", kResponses, Json::parse(R"({"output": []})"));
  ASSERT_TRUE(openai::chat_with_tools(client_for("fb-remove"), question("q")));
  EXPECT_FALSE(server.request_bodies()[1].contains("reasoning"));
  // The outer optional is set and the inner one empty: it was learned that no effort may be sent.
  // After the failed "fb-chat-effort" call above, the outer one stayed empty.
  EXPECT_EQ(openai::model_quirks_for("fb-remove").reasoning_effort,
            std::optional<std::optional<std::string>>(std::optional<std::string>()));
}

TEST_F(OpenAIExchange, AModelThatSpentItsBudgetThinkingIsAskedOnceMoreWithTheLargerLimit) {
  // Holds only a reasoning item and stopped at its token limit, so it has neither text nor calls.
  // That combination is what triggers the larger second request.
  const Json thinking_only = Json::parse(
      R"({"status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
      "output": [{"type": "reasoning", "encrypted_content": "e"}], "usage": {"input_tokens": 9, "output_tokens": 4096}})");
  const Json answered = Json::parse(R"({"status": "completed", "output": [{"type": "message", "content": [
      {"type": "output_text", "text": "42"}]}], "usage": {"input_tokens": 9, "output_tokens": 9000}})");
  openai::record_model_quirks("budget-a", [](auto& q) { q.use_responses_api = true; });
  server.reply_json("POST", kResponses, thinking_only);
  server.reply_json("POST", kResponses, answered);
  // The first request sends the asked 4096 and the second sends 25000. The caller sees only the
  // second reply, so the usage is 9000 output tokens and not a sum with the first 4096. The model
  // is remembered, and later bodies for it start at 25000 or more.
  auto reply = openai::chat_with_tools(client_for("budget-a"), question("q", 4096));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "42");
  EXPECT_EQ(reply->usage->output_tokens, 9000u);
  ASSERT_EQ(server.request_bodies().size(), 2u);
  EXPECT_EQ(server.request_bodies()[0].at("max_output_tokens"), 4096);
  EXPECT_EQ(server.request_bodies()[1].at("max_output_tokens"), 25000);
  EXPECT_TRUE(openai::reasoning_budget_model_known("budget-a"));

  // Known already: the empty reply comes back as it is, without a second try.
  ProviderServer known;
  ScopedEnv known_here("MORVANTIX_OPENAI_URL", known.origin());
  known.reply_json("POST", kResponses, thinking_only);
  // The body for a remembered model already asks for at least 25000 tokens, so a second request
  // would gain nothing.
  auto again = openai::chat_with_tools(client_for("budget-a"), question("q"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->finish_reason, FinishReason::MaxTokens);
  EXPECT_EQ(known.requests().size(), 1u);

  // Empty twice: the budget text. A chat-completions "length" without content counts alike.
  ProviderServer twice;
  ScopedEnv twice_here("MORVANTIX_OPENAI_URL", twice.origin());
  // The second reply ends with "stop" and still leads to the budget error: after the retry, empty
  // output is enough. The retry happens only while the model is not yet remembered, so no other
  // test in this process may teach the client this model name first.
  twice.reply_json("POST", kChat, completion("", "length"));
  twice.reply_json("POST", kChat, completion("", "stop"));
  EXPECT_EQ(
      openai::chat_with_tools(client_for("gpt-5.5"), question("q", 30000)).error().text,
      "gpt-5.5 produced no output: it used its entire 25000-token budget on internal reasoning without answering. "
      "Raise the response-length limit in AI settings, or choose a non-reasoning model.");
  EXPECT_EQ(twice.request_bodies()[1].at("max_completion_tokens"), 30000);

  // An empty reply that stopped is no budget problem.
  ProviderServer stopped;
  ScopedEnv stopped_here("MORVANTIX_OPENAI_URL", stopped.origin());
  stopped.reply_json("POST", kChat, completion("", "stop"));
  // Empty content with "stop" is returned as a success after a single request, and the model must
  // not be remembered as one that needs the larger limit.
  EXPECT_EQ(openai::chat_with_tools(client_for("budget-stop"), question("q"))->content, "");
  EXPECT_EQ(stopped.requests().size(), 1u);
  EXPECT_FALSE(openai::reasoning_budget_model_known("budget-stop"));
}

TEST_F(OpenAIExchange, OtherStatusesAndUnreadableRepliesAreReported) {
  struct Case {
    ScriptedReply reply;
    std::string failure;
  };
  // With stall set, the scripted "partial" does not appear in the expected error: the status is
  // still reported, with nothing after the colon.
  ScriptedReply cut = ScriptedReply::text("partial", 503);
  cut.stall = true;
  // The 429 text reads much like a token-limit refusal, but the fallback belongs to status 400, so
  // it is reported as it stands. The two 200 replies fail while being decoded, one for not being
  // JSON and the other for lacking choices.
  for (const auto& c : std::vector<Case>{
           {ScriptedReply::text("denied", 401), "OpenAI API error (401 Unauthorized): denied"},
           {ScriptedReply::text("max_tokens Unrecognized request argument", 429),
            "OpenAI API error (429 Too Many Requests): max_tokens Unrecognized request argument"},
           {cut, "OpenAI API error (503 Service Unavailable): "},
           {ScriptedReply::text("<html/>", 200, "text/html"),
            "Failed to parse OpenAI response: error decoding response body"},
           {ScriptedReply::json(Json::parse(R"({"object": "chat.completion"})")),
            "Failed to parse OpenAI response: error decoding response body: missing field `choices`"},
       }) {
    ProviderServer one;
    ScopedEnv here("MORVANTIX_OPENAI_URL", one.origin());
    one.reply("POST", kChat, c.reply);
    const std::string failure = openai::chat_with_tools(client_for("status-model"), question("q")).error().text;
    // An expected text that ends in ": " must match completely, because a prefix check would also
    // pass if part of the body followed. The others are prefixes, as a decoding error may carry
    // more detail.
    if (c.failure.ends_with(": ")) {
      EXPECT_EQ(failure, c.failure);
    } else {
      EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
    }
  }
  // When no HTTP reply arrives at all, the text has its own opening and carries no status.
  ScopedEnv nowhere("MORVANTIX_OPENAI_URL", closed_origin());
  EXPECT_TRUE(openai::chat_with_tools(client_for("status-model"), question("q"))
                  .error()
                  .text.starts_with("OpenAI API request failed: error sending request"));
}

TEST_F(OpenAIExchange, AStreamedRequestGoesThroughTheSameFallbackAndOnlyTheAcceptedReplyReachesTheSink) {
  server.reply("POST", kChat, ScriptedReply::text("unsupported_parameter: max_completion_tokens", 400));
  server.reply("POST", kChat, ScriptedReply::events({"data: {\"a\":1}\n\n", "data: [DONE]\n\n"}));
  std::string streamed;
  // The status check inside the sink is what shows that the refused attempt stays out: if the body
  // of the 400 were passed on, this expectation would fail and its text would end up in streamed.
  const platform::HttpBodySink sink = [&](const platform::HttpResponse& head, std::string_view piece) {
    EXPECT_EQ(head.status, 200);
    streamed.append(piece);
    return true;
  };
  // The result carries the final response head and tells which API answered, which a caller needs
  // to know because the two stream different events.
  auto sent = openai::send_with_parameter_fallback(client_for("stream-model"), question("q"), true, &sink);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response.status, 200);
  EXPECT_FALSE(sent->used_responses_api);
  // The pieces arrive unparsed, with their "data: " prefixes, blank lines and the closing [DONE]
  // intact.
  EXPECT_EQ(streamed, "data: {\"a\":1}\n\ndata: [DONE]\n\n");
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].at("stream"), true);
  // The retry carries the limit under the swapped key. 1024 is what question() asks for when the
  // test names no limit.
  EXPECT_EQ(bodies[1].at("max_tokens"), 1024);
}

}  // namespace
}  // namespace morvantix::ai::testing
