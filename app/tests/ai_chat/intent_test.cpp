// Intent of the latest Copilot message: the word rules in several languages, the classifier's
// reply reading, and the order of the sources (hint, rules, cache, call, fall-backs).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/ai/request/intent.hpp"
#include "app/ai/tools/tool_registry.hpp"

namespace morvantix::ai {
namespace {

ChatMessage message(ChatRole role, std::string content) {
  return {role, std::move(content), std::nullopt, std::nullopt, std::nullopt};
}

// With no assistant text the result is two user messages in a row, which stands for a Copilot that
// has said nothing yet. The latest user message is always last, where the classifier looks for it.
std::vector<ChatMessage> conversation(std::optional<std::string> assistant, std::string user) {
  std::vector<ChatMessage> messages;
  messages.push_back(message(ChatRole::User, "Load my file"));
  if (assistant) messages.push_back(message(ChatRole::Assistant, *assistant));
  messages.push_back(message(ChatRole::User, std::move(user)));
  return messages;
}

// Turns a missing intent into "none", so the tables can hold plain strings. It means that no
// decision was reached and is not a label of its own.
std::string rule(std::optional<Intent> intent) { return intent ? std::string(json_name(*intent)) : "none"; }

// The same words can mean different things depending on what the Copilot said last, so many
// messages appear twice, with and without an offer before them.
TEST(IntentWordRules, TableOfMessagesAfterTheCopilotsLastText) {
  const std::string offer = "I can add a CD4 gate. Shall I create it?";
  struct Case {
    std::optional<std::string> assistant;
    std::string user;
    std::string expected;
  };
  // "yes" is an action after an offer but chat when nothing was offered, while "thanks" after an
  // offer stays undecided. The offer must close the text: "Do you want me to continue? Let me
  // know." doesn't count, though trailing asterisks are ignored. The notice about stopping after
  // 10 steps counts as an offer without a question mark. Nine times "yes" is left undecided
  // although a single one is not.
  const Case cases[] = {
      {std::nullopt, "no thanks", "chat"},
      {offer, "nope", "chat"},
      {offer, "never mind", "chat"},
      {std::nullopt, "nein danke", "chat"},
      {offer, "thanks", "none"},
      {offer, "yes please", "action"},
      {offer, "Yes, please!", "action"},
      {"Should I gate the B cells next?**", "go ahead", "action"},
      {"Here is the count. Do you want me to continue? Let me know.", "yes", "none"},
      {"I stopped after 10 steps without finishing that request.\n\nAsk me to continue, or try a narrower request.",
       "continue", "action"},
      {std::nullopt, "yes", "chat"},
      {std::nullopt, "go ahead", "none"},
      {offer, "はい", "action"},
      {offer, "不用了，谢谢", "chat"},
      {std::nullopt, "谢谢", "chat"},
      {offer, "谢谢", "none"},
      {std::nullopt, "👍🎉!", "chat"},
      {offer, "👍", "none"},
      {std::nullopt, "   ", "chat"},
      {std::nullopt, "yes yes yes yes yes yes yes yes yes", "none"},
      {std::nullopt, "I\u2019m fine, no", "chat"},
      {std::nullopt, "Gate the CD4 T cells please", "none"},
      {offer, "hello there", "none"},
      {"Here are the counts.", "hello there", "chat"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule(intent::classify_intent_rules(conversation(c.assistant, c.user))), c.expected)
        << "after " << c.assistant.value_or("(nothing)") << " -> " << c.user;
  }
  // An empty conversation has no latest message to judge, so the rules must return no intent.
  EXPECT_EQ(rule(intent::classify_intent_rules({})), "none");
}

// The offer lies behind a tool result and an assistant message of blanks. The search has to go
// back past both, or "sure" would have no offer to accept.
TEST(IntentWordRules, PreviousTextSkipsBlankAssistantMessagesAndToolResults) {
  std::vector<ChatMessage> messages = {message(ChatRole::Assistant, "Shall I create the gate?"),
                                       message(ChatRole::Tool, "42 events"), message(ChatRole::Assistant, "  "),
                                       message(ChatRole::User, "sure")};
  EXPECT_EQ(rule(intent::classify_intent_rules(messages)), "action");
}

TEST(IntentReply, ReadsTheFirstObjectOrScansLoosely) {
  struct Case {
    std::string reply;
    std::string intent;
    double confidence;
  };
  // Labels must match exactly, so "Action" gives no intent, and its confidence of 1 is dropped to
  // 0 with it. A missing confidence also reads as 0, while one sent as a string is trimmed and
  // converted. In the last entry the braces hold no valid JSON because the key is unquoted, so the
  // quoted fields after them are found by the loose scan.
  const Case cases[] = {
      {"```json\n{\"intent\": \"question\", \"confidence\": 0.82}\n```", "question", 0.82},
      {"{\"intent\": \"action\"}", "action", 0},
      {"{\"intent\": \"Action\", \"confidence\": 1}", "none", 0},
      {"{\"intent\": \"chat\", \"confidence\": \" 0.7 \"}", "chat", 0.7},
      {"The intent is chat, I am sure.", "none", 0},
      {"{intent: \"data_question\"} \"intent\": \"data_question\", \"confidence\": 0.9", "data_question", 0.9},
  };
  for (const auto& c : cases) {
    const auto parsed = intent::parse_intent_reply(c.reply);
    EXPECT_EQ(rule(parsed.intent), c.intent) << c.reply;
    EXPECT_DOUBLE_EQ(parsed.confidence, c.confidence) << c.reply;
  }
}

TEST(IntentPrompt, FixedInstructionAndTheLastSixHundredCharacters) {
  // This is 701 characters but 702 bytes in UTF-8, since the accented letter takes two. Keeping
  // 600 characters leaves 599 letters before it; counting bytes would leave 598 and fail the
  // comparison below.
  const std::string long_text = std::string(700, 'a') + "é";
  const auto request = intent::build_intent_prompt(conversation(long_text, "  make it tighter  "));
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->system_prompt);
  // Pins the length of the fixed instruction, so any change of its wording that alters the size
  // must be matched here.
  EXPECT_EQ(request->system_prompt->size(), 1181u);
  EXPECT_EQ(request->max_tokens, 512u);
  EXPECT_TRUE(request->tools.empty());
  ASSERT_EQ(request->messages.size(), 1u);
  // The user's text is sent without the blanks around it, and both texts stand between triple
  // quotes so the model can tell them apart.
  EXPECT_EQ(request->messages[0].content,
            "The assistant's previous message ended:\n\"\"\"\n" + std::string(599, 'a') +
                "é\n\"\"\"\n\nThe user's latest message:\n\"\"\"\nmake it tighter\n\"\"\"");
  // Without any message there is nothing to classify, and no request is built.
  EXPECT_FALSE(intent::build_intent_prompt({}));
}

ChatResponse text_reply(std::string content, std::optional<TokenUsage> usage = std::nullopt) {
  ChatResponse reply;
  reply.content = std::move(content);
  reply.usage = usage;
  return reply;
}

// Settings that let the classifier call a model. The third value, false here, marks a read-only
// request when true, as SourcesInOrder uses it.
intent::IntentClassifierConfig calling(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  return {true, limit, false, false};
}

// Walks through the sources from cheapest to dearest, with a counter in the fake call to show
// which steps reached the model. The steps depend on each other: the cached answer exists only
// because the step before it made the call.
TEST(IntentClassification, SourcesInOrder) {
  std::atomic<int> calls = 0;
  const intent::ClassifierCall call = [&](const ChatTurnRequest&, auto) -> ChatResult {
    ++calls;
    return text_reply("{\"intent\": \"data_question\", \"confidence\": 0.6}", TokenUsage{7, 3});
  };
  // Worded so that the word rules can't decide; otherwise the model would not be asked and the
  // cache would stay empty for these texts.
  const auto unclassified = conversation("Here are your gates.", "How many CD4 cells are in gate 3 of tube 17?");
  // A hint names a label exactly (blanks around it ignored); other values are ignored.
  auto hinted = intent::classify_intent(conversation(std::nullopt, "no thanks"), " question ", calling(), call);
  EXPECT_EQ(hinted.result.intent, Intent::Question);
  EXPECT_EQ(hinted.result.source, IntentSource::Hint);
  // The capital letter makes this hint no exact label, so it is passed over and "no thanks" is
  // settled by the rules.
  auto rules = intent::classify_intent(conversation(std::nullopt, "no thanks"), "Question", calling(), call);
  EXPECT_EQ(rules.result.source, IntentSource::FastPath);
  EXPECT_EQ(rules.result.latency_ms, 0u);
  EXPECT_EQ(calls, 0);
  // The model's answer (confidence 0.6 is enough) is cached for the same two texts.
  auto first = intent::classify_intent(unclassified, std::nullopt, calling(), call);
  EXPECT_EQ(first.result.intent, Intent::DataQuestion);
  EXPECT_EQ(first.result.source, IntentSource::Model);
  ASSERT_TRUE(first.usage);
  EXPECT_EQ(first.usage->input_tokens, 7u);
  auto second = intent::classify_intent(unclassified, std::nullopt, calling(), call);
  EXPECT_EQ(second.result.source, IntentSource::Cached);
  // A cached answer carries no usage, so the tokens of the first call are not counted a second
  // time.
  EXPECT_FALSE(second.usage);
  EXPECT_EQ(calls, 1);
  // Read-only requests take the rules only.
  auto read_only = intent::classify_intent(conversation("Shall I create it?", "yes"), "action", {true, {}, true, false},
                                           call);
  EXPECT_EQ(read_only.result.intent, Intent::Action);
  EXPECT_EQ(read_only.result.source, IntentSource::Skipped);
  auto hi = intent::classify_intent(conversation(std::nullopt, "hi"), std::nullopt, {true, {}, true, false}, call);
  EXPECT_EQ(hi.result.intent, Intent::Chat);
  EXPECT_EQ(hi.result.source, IntentSource::FastPath);
  // A provider that may not classify: skipped.
  auto no_call = intent::classify_intent(conversation(std::nullopt, "What is a singlet gate, in detail?"), std::nullopt,
                                         intent::intent_classifier_config(ProviderType::OpenAI, false), call);
  EXPECT_EQ(no_call.result.source, IntentSource::Skipped);
  // Still the single call made for the unclassified text; neither the read-only requests nor the
  // provider without permission added one.
  EXPECT_EQ(calls, 1);
}

// When the model gives nothing usable, the intent is Action, and the tokens it spent are still
// reported if the provider named them.
TEST(IntentClassification, EveryFailureFallsBackToAction) {
  struct Case {
    ChatResult reply;
    IntentSource source;
    bool usage;
  };
  // A tool call with empty text holds no label to read, so it counts as a failure even though the
  // provider answered.
  ChatResponse with_tool = text_reply("", TokenUsage{1, 1});
  with_tool.tool_calls.push_back({"c1", "list_gates", json::Json::object()});
  // A confidence of 0.59 lies just under the 0.6 accepted in SourcesInOrder, so its chat label is
  // discarded. Usage follows the reply: it is present for the two entries that carry a count and
  // absent for the refused call and the plain text.
  const Case cases[] = {
      {provider_failure(ProviderErrorKind::Refused, "Claude API error (500 Internal Server Error): boom"),
       IntentSource::Fallback, false},
      {with_tool, IntentSource::Fallback, true},
      {text_reply("{\"intent\": \"chat\", \"confidence\": 0.59}", TokenUsage{2, 2}), IntentSource::Fallback, true},
      {text_reply("no idea"), IntentSource::Fallback, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The number makes each text different, so an entry can't be answered from the cache on behalf
    // of an earlier one.
    const auto messages = conversation(std::nullopt, "Please describe gate number " + std::to_string(++n) + " to me");
    const intent::ClassifierCall call = [&](const ChatTurnRequest&, auto) { return c.reply; };
    const auto result = intent::classify_intent(messages, std::nullopt, calling(), call);
    EXPECT_EQ(result.result.intent, Intent::Action) << n;
    EXPECT_EQ(result.result.source, c.source) << n;
    EXPECT_EQ(result.usage.has_value(), c.usage) << n;
  }
}

// A local model that takes too long is given up on, and the configurations built afterwards forbid
// the call for a while. This back-off is kept outside the configuration object, so the first check
// of `call_allowed` needs it to be unarmed when the test starts.
TEST(IntentClassification, LocalTimeOutArmsTheBackOff) {
  // Shared ownership, copied into the lambda, keeps the flag alive for a call that is still
  // running when the test returns.
  auto released = std::make_shared<std::atomic<bool>>(false);
  // Waits until it is cancelled or released, so it can't answer within the limit. The label it
  // returns at last is chat, which would show at once if a late reply were used.
  const intent::ClassifierCall slow = [released](const ChatTurnRequest&,
                                                 std::shared_ptr<std::atomic<bool>> cancel) -> ChatResult {
    while (!cancel->load() && !released->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return text_reply("{\"intent\": \"chat\", \"confidence\": 1}");
  };
  auto config = intent::intent_classifier_config(ProviderType::Local, false);
  ASSERT_TRUE(config.call_allowed);
  EXPECT_EQ(config.time_limit, std::chrono::seconds(8));
  // Replaces the default of 8 s in this copy alone, so the time-out comes after 150 ms.
  config.time_limit = std::chrono::milliseconds(150);
  const auto result = intent::classify_intent(conversation(std::nullopt, "Describe the lymphocyte gate, please"),
                                              std::nullopt, config, slow);
  EXPECT_EQ(result.result.source, IntentSource::TimedOut);
  EXPECT_EQ(result.result.intent, Intent::Action);
  EXPECT_GE(result.result.latency_ms, 150u);
  EXPECT_FALSE(result.usage);
  // Has to be built anew after the time-out: `config` still says that calls are allowed, because
  // the back-off is consulted when a configuration is made.
  const auto next = intent::intent_classifier_config(ProviderType::Local, false);
  EXPECT_FALSE(next.call_allowed);
  const auto skipped = intent::classify_intent(conversation(std::nullopt, "Describe the singlet gate, please"),
                                               std::nullopt, next, slow);
  // Skipped with a latency of 0 shows that the slow call was not even started.
  EXPECT_EQ(skipped.result.source, IntentSource::Skipped);
  EXPECT_EQ(skipped.result.latency_ms, 0u);
  // The back-off concerns the local provider; a time-out there does not stop calls to Claude.
  EXPECT_TRUE(intent::intent_classifier_config(ProviderType::Claude, false).call_allowed);
  // Lets a call that is still waiting leave its loop, whether or not it has seen the cancel flag.
  released->store(true);
}

TEST(IntentCache, KeepsTheNewest256) {
  // With 300 keys and room for 256, the oldest 300 - 256 = 44 are pushed out: key 44 is the last
  // one gone and 45 the first one kept. Entries left by earlier tests are older still and go
  // before them.
  for (std::uint64_t key = 1; key <= 300; ++key) intent::intent_cache_put(key, Intent::Question);
  EXPECT_FALSE(intent::intent_cache_get(44));
  EXPECT_EQ(intent::intent_cache_get(45), Intent::Question);
  EXPECT_EQ(intent::intent_cache_get(300), Intent::Question);
  const auto a = intent::intent_cache_key(conversation("Shall I?", "x"));
  // One trailing blank in the assistant's text is enough for a different key, so texts are not
  // trimmed before they are hashed together. Having no assistant text gives yet another key, while
  // equal conversations give equal keys.
  const auto b = intent::intent_cache_key(conversation("Shall I? ", "x"));
  const auto c = intent::intent_cache_key(conversation(std::nullopt, "x"));
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, intent::intent_cache_key(conversation("Shall I?", "x")));
}

TEST(ToolFilter, KeepsReadOnlyToolsAndTheExtraNames) {
  auto tools = build_tool_definitions();
  static constexpr std::string_view kExtra[] = {"predict_populations"};
  // Filters the list in place: a tool stays if it is read-only or named among the extras.
  filter_tool_definitions(tools, kExtra);
  std::vector<std::string> names;
  for (const auto& tool : tools) names.push_back(tool.name);
  std::vector<std::string> expected;
  for (const auto& tool : read_only_tool_definitions()) expected.push_back(tool.name);
  expected.push_back("predict_populations");
  // Compares the order too, so the extra tool must come after all the read-only ones in the
  // filtered list.
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace morvantix::ai
