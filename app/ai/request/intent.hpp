#pragma once
// What the analyst's latest Copilot message asks for: chat, a general question, a question about
// the loaded data, or an action. The intent decides the tools a turn offers and its tool budget.
//
// It comes from the cheapest source that answers: the page's hint, the word rules over the message
// and the Copilot's previous message (several languages, no model call), the process-wide cache of
// accepted model answers, and last one short classification call to the active model under a time
// limit. Every failure falls back to action.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

enum class Intent : std::uint8_t { Chat, Question, DataQuestion, Action };
std::string_view json_name(Intent intent);  // "chat", "question", "data_question", "action"

enum class IntentSource : std::uint8_t { Hint, FastPath, Model, Fallback, TimedOut, Skipped, Cached };
std::string_view json_name(IntentSource source);  // "hint", "fast_path", "model", ...

struct IntentResult {
  Intent intent = Intent::Action;
  IntentSource source = IntentSource::Skipped;
  std::uint64_t latency_ms = 0;
};

// {"intent", "source", "latency_ms"}.
json::OrderedJson intent_result_json(const IntentResult& result);

namespace intent {

// ---- the word rules ----

// The latest user message and the Copilot's text before it (the first non-blank assistant
// content scanning back from the latest user message), when there are any.
struct RuleMessages {
  const ChatMessage* latest_user = nullptr;
  std::optional<std::string_view> previous_assistant;
};
RuleMessages rule_messages(std::span<const ChatMessage> messages);

// The words of a text for the short-answer test: lower-cased, U+2019 read as an apostrophe, runs of
// letters, digits and apostrophes with apostrophes trimmed from both ends.
std::vector<std::string> next_message_words(std::string_view text);

// 1 to 8 words, each in `allowed`, one at least in `keys`.
bool is_short_answer(std::string_view text, std::span<const std::string_view> allowed,
                     std::span<const std::string_view> keys);

// A text without ASCII letters or digits whose letters and digits, concatenated, are a sequence of
// the phrases (longest phrases tried first).
bool is_phrase_sequence(std::string_view text, std::span<const std::string_view> phrases);

// chat, action or no answer.
std::optional<Intent> classify_intent_rules(std::span<const ChatMessage> messages);

// ---- the classification call ----

std::optional<Intent> parse_intent_label(std::string_view text);

struct IntentClassifierConfig {
  bool call_allowed = false;
  std::chrono::milliseconds time_limit{0};
  bool read_only = false;
  bool local = false;
};
// From the active provider's record: claude, bedrock and managed call within 3 s, local within 8 s
// unless its back-off lies ahead (a provider on this machine), openai never.
IntentClassifierConfig intent_classifier_config(ProviderType provider, bool read_only);

// The one-message request of the classification call (no tools, 512 output tokens), or none
// without a user message.
std::optional<ChatTurnRequest> build_intent_prompt(std::span<const ChatMessage> messages);

struct IntentReply {
  std::optional<Intent> intent;
  double confidence = 0;
};
IntentReply parse_intent_reply(std::string_view text);

// SipHash-1-3 of the latest user message and the previous assistant text; none without a user
// message.
std::optional<std::uint64_t> intent_cache_key(std::span<const ChatMessage> messages);
std::optional<Intent> intent_cache_get(std::uint64_t key);
void intent_cache_put(std::uint64_t key, Intent intent);
inline constexpr std::size_t kIntentCacheSize = 256;

// The local engine is spared classification calls for 600 s after one timed out.
void arm_local_classifier_backoff();
bool local_classifier_backoff_active();

// How a classification call is made: normally the provider turn of the active provider; tests
// may put another in its place.
using ClassifierCall = std::function<ChatResult(const ChatTurnRequest&, std::shared_ptr<std::atomic<bool>> cancel)>;

struct Classification {
  IntentResult result;
  std::optional<TokenUsage> usage;  // of a classification reply that arrived
};

// The intent of the latest message, from the hint, the rules, the cache or one call.
Classification classify_intent(std::span<const ChatMessage> messages, const std::optional<std::string>& hint,
                               const IntentClassifierConfig& config, const ClassifierCall& call);

}  // namespace intent

}  // namespace morvantix::ai
