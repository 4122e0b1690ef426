/*
 * Finds what the latest user message asks for by trying cheap sources before costly ones and
 * stopping at the first that answers. classify_intent drives it: it works out the word rules, then
 * lets read-only mode, a recognised hint, the rules' answer and the cache each return before it
 * pays for a model call on a separate thread. The rules weigh the message against the assistant
 * text it replies to, so a bare "yes" is an action for them only after an offer. Only a parsed and
 * confident model answer enters the cache. The cache and the local back-off are process-wide, each
 * behind its own lock.
 */
#include "app/ai/request/intent.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/platform/http_client.hpp"
#include "core/common/poison_lock.hpp"
#include "core/common/siphash.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

// Indexed by the enum's numeric value, and parse_intent_label casts an index back to the enum, so
// the order here must stay that of Intent.
constexpr std::array<std::string_view, 4> kIntentNames = {"chat", "question", "data_question", "action"};
// Same order as IntentSource; a value added there needs its name at the same position here, or
// json_name reads the wrong entry or past the end.
constexpr std::array<std::string_view, 7> kSourceNames = {"hint",      "fast_path", "model", "fallback",
                                                          "timed_out", "skipped",   "cached"};

}  // namespace

std::string_view json_name(Intent intent) { return kIntentNames[static_cast<std::size_t>(intent)]; }
std::string_view json_name(IntentSource source) { return kSourceNames[static_cast<std::size_t>(source)]; }

json::OrderedJson intent_result_json(const IntentResult& result) {
  json::OrderedJson out = json::OrderedJson::object();
  out["intent"] = json_name(result.intent);
  out["source"] = json_name(result.source);
  out["latency_ms"] = result.latency_ms;
  return out;
}

namespace intent {

namespace {

using List = std::span<const std::string_view>;

// ---- word lists ----

constexpr std::string_view kDeclineWords[] = {
    "no",      "nope",     "nah",      "not",    "now",    "yet", "thanks", "thank", "you", "cancel", "never",
    "mind",    "i'm",      "good",     "fine",   "that's", "all", "nein",   "danke", "non", "merci",  "pas",
    "gracias", "obrigado", "obrigada", "grazie", "nee",    "nej", "tack",   "nie",   "ne",  "díky"};
// A decline needs at least one of these beside the filler words above: "no thanks" qualifies
// through "no", while "thanks" or "good" alone declines nothing and goes on to the later rules.
constexpr std::string_view kDeclineKeys[] = {"no",   "nope", "nah", "not", "cancel", "never",
                                             "nein", "non",  "nee", "nej", "nie",    "ne"};
// Courtesies such as "谢谢" are listed so that "不用，谢谢" can be consumed whole. They do not decline by
// themselves; that takes one of the openers below at the start.
constexpr std::string_view kDeclinePhrases[] = {"いいえ", "結構です", "大丈夫です", "不用了", "不用",
                                                "不需要", "算了",     "谢谢",       "아니요", "괜찮아요"};
constexpr std::string_view kNegativeOpeners[] = {"いいえ", "結構です", "不用", "不需要", "算了", "아니요"};
// Searched for anywhere in the lower-cased text, not just in its last sentence, and no question
// mark is needed. Entries must be lower case to match.
constexpr std::string_view kStopPhrases[] = {
    "i stopped after",    "i stopped rather than",          "i stopped because",
    "ask me to continue", "ask me for the next population", "the morvantix gating model (gx-4) has run"};
// Looked for only in a closing question, as lower-case substrings. The trailing blank in entries
// such as "devo " keeps them from matching the start of a longer word.
constexpr std::string_view kOfferPhrases[] = {"shall i",
                                              "should i",
                                              "want me to",
                                              "would you like me to",
                                              "do you want me to",
                                              "may i",
                                              "shall we",
                                              "should we",
                                              "soll ich",
                                              "sollen wir",
                                              "dass ich",
                                              "dois-je",
                                              "que je",
                                              "quieres que",
                                              "quiere que",
                                              "desea que",
                                              "debo ",
                                              "vuoi che",
                                              "vuole che",
                                              "devo ",
                                              "quer que eu",
                                              "deseja que eu",
                                              "zal ik",
                                              "dat ik",
                                              "ska jag",
                                              "att jag",
                                              "skal jeg",
                                              "at jeg",
                                              "czy mam",
                                              "żebym",
                                              "abym",
                                              "mám ",
                                              "abych",
                                              "da li da",
                                              "želite li da",
                                              "しましょうか",
                                              "しますか",
                                              "要我",
                                              "需要我",
                                              "要不要我",
                                              "까요"};
// Passed both as the allowed words and as the keys, so each of them is enough alone and nothing
// outside the list may stand beside them.
constexpr std::string_view kYesWords[] = {"yes",  "yeah",    "yep",    "yup", "sure", "ok", "okay",
                                          "fine", "alright", "please", "y",   "sí",   "si", "oui",
                                          "ja",   "sim",     "ano",    "da",  "graag"};
constexpr std::string_view kGoAheadWords[] = {
    "go", "ahead", "proceed", "continue", "next", "do",   "it",     "carry", "on",   "keep", "going", "please", "yes",
    "ok", "okay",  "sure",    "let's",    "lets", "that", "sounds", "good",  "yeah", "yep",  "fine",  "alright"};
// "yes" and "ok" are allowed in a go-ahead but are not keys: "ok, continue" passes through
// "continue", whereas "ok" alone is left to the yes words.
constexpr std::string_view kGoAheadKeys[] = {"go",    "ahead", "proceed", "continue", "next",
                                             "carry", "keep",  "let's",   "lets",     "sounds"};
constexpr std::string_view kGoAheadPhrases[] = {
    "お願いします", "お願い", "はい", "どうぞ", "進めてください", "進めて", "続けてください",
    "続けて",       "好的",   "好",   "是的",   "可以",           "请继续", "继续",
    "开始吧",       "네",     "예",   "좋아요", "계속해주세요",   "계속",   "진행해주세요"};
constexpr std::string_view kSmallTalkWords[] = {
    "hi",        "hello",    "hey",         "hiya",    "there",   "good",        "morning",    "afternoon",
    "evening",   "thanks",   "thank",       "you",     "so",      "much",        "a",          "lot",
    "very",      "great",    "nice",        "cool",    "awesome", "perfect",     "excellent",  "ok",
    "okay",      "got",      "it",          "i",       "see",     "interesting", "understood", "makes",
    "sense",     "noted",    "bye",         "goodbye", "how",     "are",         "doing",      "what's",
    "up",        "wow",      "haha",        "cheers",  "thx",     "ty",          "again",      "all",
    "right",     "alright",  "hola",        "gracias", "muchas",  "buenos",      "buenas",     "días",
    "dias",      "tardes",   "olá",         "ola",     "oi",      "obrigado",    "obrigada",   "muito",
    "bom",       "dia",      "boa",         "tarde",   "bonjour", "bonsoir",     "salut",      "merci",
    "beaucoup",  "parfait",  "hallo",       "danke",   "schön",   "vielen",      "dank",       "guten",
    "morgen",    "tag",      "abend",       "super",   "ciao",    "grazie",      "mille",      "buongiorno",
    "buonasera", "perfetto", "hej",         "tack",    "så",      "mycket",      "hoi",        "bedankt",
    "je",        "wel",      "goedemorgen", "cześć",   "dzięki",  "dziękuję",    "bardzo",     "dzień",
    "dobry",     "ahoj",     "díky",        "děkuji",  "moc",     "dobrý",       "den",        "zdravo",
    "hvala",     "puno",     "dobar",       "mange",   "tusind"};
// Words too vague to settle the matter alone are missing here: "good morning" is small talk
// through "morning", but "good" or "ok" by itself is not.
constexpr std::string_view kSmallTalkKeys[] = {
    "hi",         "hello",    "hey",      "hiya",     "morning", "afternoon", "evening", "thanks",      "thank",
    "great",      "nice",     "cool",     "awesome",  "perfect", "excellent", "got",     "see",         "interesting",
    "understood", "sense",    "noted",    "bye",      "goodbye", "how",       "what's",  "wow",         "haha",
    "cheers",     "thx",      "ty",       "alright",  "hola",    "gracias",   "buenos",  "buenas",      "olá",
    "ola",        "oi",       "obrigado", "obrigada", "bom",     "boa",       "bonjour", "bonsoir",     "salut",
    "merci",      "parfait",  "hallo",    "danke",    "guten",   "super",     "ciao",    "grazie",      "buongiorno",
    "buonasera",  "perfetto", "hej",      "tack",     "hoi",     "bedankt",   "dank",    "goedemorgen", "cześć",
    "dzięki",     "dziękuję", "dzień",    "ahoj",     "díky",    "děkuji",    "dobrý",   "zdravo",      "hvala",
    "dobar"};
constexpr std::string_view kSmallTalkPhrases[] = {"おはようございます",
                                                  "ありがとうございます",
                                                  "ありがとうございました",
                                                  "こんにちは",
                                                  "こんばんは",
                                                  "おはよう",
                                                  "ありがとう",
                                                  "どうも",
                                                  "了解です",
                                                  "了解",
                                                  "わかりました",
                                                  "分かりました",
                                                  "なるほど",
                                                  "いいですね",
                                                  "いいね",
                                                  "すごい",
                                                  "您好",
                                                  "你好",
                                                  "谢谢你",
                                                  "谢谢",
                                                  "多谢",
                                                  "明白了",
                                                  "知道了",
                                                  "收到",
                                                  "不错",
                                                  "太好了",
                                                  "안녕하세요",
                                                  "안녕",
                                                  "감사합니다",
                                                  "고맙습니다",
                                                  "고마워요",
                                                  "고마워",
                                                  "알겠습니다",
                                                  "알겠어요",
                                                  "좋네요"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The letters and digits of a text, concatenated.
std::u32string letters_and_digits(std::string_view text) {
  std::u32string out;
  for (char32_t c : unicode::to_code_points(text)) {
    if (unicode::is_alphanumeric(c)) out.push_back(c);
  }
  return out;
}

// Testing bytes is enough, since the bytes of multi-byte UTF-8 characters are 0x80 or above and
// stay above 'z' after the OR, which folds upper case to lower.
bool has_ascii_alphanumeric(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
  });
}

// Compares without punctuation or blanks, so an opener still counts behind a quotation mark or a
// dash.
bool begins_with_negative_opener(std::string_view text) {
  const std::u32string letters = letters_and_digits(text);
  return std::ranges::any_of(
      kNegativeOpeners, [&](std::string_view opener) { return letters.starts_with(unicode::to_code_points(opener)); });
}

// Whether the Copilot's previous text offered to do something or stopped and asked to be told.
bool is_offer(std::string_view previous) {
  std::string_view text = unicode::trim(previous);
  for (;;) {
    const auto before = text.size();
    text = unicode::trim_end(text);
    while (!text.empty() && std::string_view("*_`)]\"").find(text.back()) != std::string_view::npos) {
      text.remove_suffix(1);
    }
    if (text.size() == before) break;
  }
  const std::string lower = unicode::to_lower(text);
  if (std::ranges::any_of(kStopPhrases, [&](std::string_view phrase) { return contains(lower, phrase); })) return true;
  std::u32string chars = unicode::to_code_points(lower);
  // Past the stop phrases, only a text that ends in a question, with an ASCII or full-width mark,
  // can be an offer.
  if (chars.empty() || (chars.back() != U'?' && chars.back() != U'？')) return false;
  chars.pop_back();
  const auto end = chars.find_last_of(U".!?\n。！？");
  const std::u32string sentence = end == std::u32string::npos ? chars : chars.substr(end + 1);
  const std::string last = unicode::from_code_points(sentence);
  return std::ranges::any_of(kOfferPhrases, [&](std::string_view phrase) { return contains(last, phrase); });
}

bool go_ahead(std::string_view message) {
  return is_short_answer(message, kGoAheadWords, kGoAheadKeys) || is_phrase_sequence(message, kGoAheadPhrases);
}

bool small_talk(std::string_view message) {
  const auto chars = unicode::to_code_points(message);
  // A message of punctuation or symbols alone, such as "!!!", has no words to match and is taken
  // as small talk.
  if (std::ranges::none_of(chars, [](char32_t c) { return unicode::is_alphanumeric(c); })) return true;
  return is_short_answer(message, kSmallTalkWords, kSmallTalkKeys) || is_phrase_sequence(message, kSmallTalkPhrases);
}

// ---- the classification call ----

constexpr std::string_view kIntentInstruction =
    "You classify the latest user message sent to the assistant of a flow cytometry analysis app. Reply with ONLY "
    "one JSON object and no other text, for example: {\"intent\": \"action\", \"confidence\": 0.9}\n"
    "\"intent\" is exactly one of these four labels:\n"
    "- chat: greeting, thanks, acknowledgement, praise, small talk, or declining an offer.\n"
    "- question: a general question that does not need the user's own data.\n"
    "- data_question: asks for information about the user's loaded file, gates, populations or statistics, "
    "without asking for anything to be created or changed.\n"
    "- action: asks the assistant to create, change, redo, fix, apply or delete gates, plots, axes, transforms or "
    "compensation, to make, change or save a figure, graph or chart, to run auto-gating or the gating model, or to "
    "continue; or agrees to an action the assistant offered. A question asking the assistant to do something "
    "(\"can you gate …?\") is an action. A message that also asks for more work or a change (\"thanks, now the B "
    "cells\", \"looks good, but tighten it\") is an action.\n"
    "\"confidence\" is a number from 0.0 to 1.0. The message may be in any language. Do not explain or translate: "
    "your whole reply is the JSON object.";

// The bound is inclusive: a reply with confidence 0.6 is accepted, one with 0.59 ends in the
// fallback to action.
constexpr double kMinConfidence = 0.6;
constexpr std::chrono::seconds kLocalBackoff{600};

// The whole trimmed text must be a number, so "0.9 high" or "1.2.3" gives none rather than its
// leading part. The copy is there because strtod needs a terminated string, which a view does not
// promise.
std::optional<double> read_float(std::string_view text) {
  const std::string copy(unicode::trim(text));
  if (copy.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// Entries stand in order of insertion, oldest in front, which is what lets intent_cache_put evict
// from the front.
struct IntentCacheStore {
  common::PoisonLock lock;
  std::deque<std::pair<std::uint64_t, Intent>> entries;
};
IntentCacheStore& intent_cache() {
  static IntentCacheStore store;
  return store;
}

// An empty `until` means never armed. A time that has passed is left in place, as the reader
// compares it with the current time.
struct BackoffStore {
  common::PoisonLock lock;
  std::optional<std::chrono::steady_clock::time_point> until;
};
BackoffStore& backoff_store() {
  static BackoffStore store;
  return store;
}

// Runs the call on a thread of its own and waits at most `limit`; when the limit passes first the
// call is told to stop and left to end by itself.
std::optional<ChatResult> call_within(const ClassifierCall& call, const ChatTurnRequest& request,
                                      std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<ChatResult> result;
  };
  // Owned jointly by the waiter and the thread: after a timeout this function returns while the
  // call may still run, and the late result then needs somewhere valid to go.
  auto shared = std::make_shared<Shared>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The call and the request are captured by copy because the thread can outlive the caller's
  // arguments. Anything the call itself holds by reference must therefore last until the call
  // ends, not just until classify_intent returns.
  std::thread([shared, cancel, call, request] {
    ChatResult result = provider_failure(ProviderErrorKind::Refused, "classification call failed");  // it threw
    try {
      // An exception leaving a thread's function would terminate the process; caught here, it
      // leaves the failure prepared above as the result.
      result = call(request, cancel);
    } catch (...) {
    }
    std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  // The predicate covers a call that finished before the wait began, whose notification nobody
  // heard, as well as spurious wake-ups.
  if (!shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); })) {
    // Stopping is cooperative: the flag does nothing unless the call looks at it.
    cancel->store(true);
    return std::nullopt;
  }
  return std::move(shared->result);
}

}  // namespace

// Scans back twice, first for the latest user message and then from there for assistant text. Both
// results point into `messages`, which must outlive them. Without a user message both stay empty,
// even if there is assistant text.
RuleMessages rule_messages(std::span<const ChatMessage> messages) {
  RuleMessages out;
  std::size_t latest = messages.size();
  for (std::size_t i = messages.size(); i-- > 0;) {
    if (messages[i].role == ChatRole::User) {
      latest = i;
      break;
    }
  }
  if (latest == messages.size()) return out;
  out.latest_user = &messages[latest];
  for (std::size_t i = latest; i-- > 0;) {
    // Blank assistant messages are passed over, so a "yes" is still read against the last text the
    // assistant actually wrote.
    if (messages[i].role == ChatRole::Assistant && !unicode::trim(messages[i].content).empty()) {
      out.previous_assistant = messages[i].content;
      break;
    }
  }
  return out;
}

std::vector<std::string> next_message_words(std::string_view text) {
  std::u32string chars = unicode::to_code_points(unicode::to_lower(text));
  // Typographic apostrophes become plain ones because the word lists spell "i'm" and "let's" with
  // the plain form.
  std::ranges::replace(chars, U'\u2019', U'\'');
  return unicode::split_runs(
      unicode::from_code_points(chars), [](char32_t c) { return c == U'\'' || unicode::is_alphanumeric(c); }, U'\'');
}

bool is_short_answer(std::string_view text, List allowed, List keys) {
  const auto words = next_message_words(unicode::trim(text));
  // The cap applies even if each word is allowed: a message of nine listed words is no short
  // answer. A text without words fails too, so punctuation never passes as a yes or a no.
  if (words.empty() || words.size() > 8) return false;
  const auto in = [](List list, const std::string& word) { return std::ranges::find(list, word) != list.end(); };
  if (!std::ranges::all_of(words, [&](const std::string& word) { return in(allowed, word); })) return false;
  return std::ranges::any_of(words, [&](const std::string& word) { return in(keys, word); });
}

// Serves scripts written without blanks between words, where splitting into words would not help.
// Blanks and punctuation are dropped first, so "好的，继续！" is matched as "好的" followed by "继续".
bool is_phrase_sequence(std::string_view text, List phrases) {
  const std::string_view trimmed = unicode::trim(text);
  // One ASCII letter or digit rules the text out, so "继续 CD4" is not a bare go-ahead even though
  // it opens with a listed phrase.
  if (has_ascii_alphanumeric(trimmed)) return false;
  std::u32string rest = letters_and_digits(trimmed);
  if (rest.empty()) return false;
  std::vector<std::u32string> ordered;
  for (auto phrase : phrases) ordered.push_back(unicode::to_code_points(phrase));
  // Longest first, because the match is greedy and never goes back: if "好" were taken from "好的"
  // first, the leftover "的" would match nothing and the whole text would fail.
  std::ranges::stable_sort(ordered, std::greater<>(), &std::u32string::size);
  std::u32string_view remaining = rest;
  while (!remaining.empty()) {
    const auto found = std::ranges::find_if(
        ordered, [&](const std::u32string& p) { return !p.empty() && remaining.starts_with(p); });
    if (found == ordered.end()) return false;
    remaining.remove_prefix(found->size());
  }
  return true;
}

std::optional<Intent> classify_intent_rules(std::span<const ChatMessage> messages) {
  const RuleMessages found = rule_messages(messages);
  if (!found.latest_user) return std::nullopt;
  const std::string_view message = unicode::trim(found.latest_user->content);
  if (message.empty()) return Intent::Chat;
  if (is_short_answer(message, kDeclineWords, kDeclineKeys) ||
      (is_phrase_sequence(message, kDeclinePhrases) && begins_with_negative_opener(message))) {
    return Intent::Chat;
  }
  if (found.previous_assistant) {
    // After an offer only a clear yes or go-ahead is settled here. Anything else returns undecided
    // without reaching the small-talk rule, since "great" or "thanks" may well be a way of
    // accepting.
    if (is_offer(*found.previous_assistant)) {
      if (is_short_answer(message, kYesWords, kYesWords) || go_ahead(message)) return Intent::Action;
      return std::nullopt;
    }
  } else if (is_short_answer(message, kYesWords, kYesWords) && !go_ahead(message)) {
    // With no earlier assistant text there is nothing a yes could agree to, so it is chat. If
    // there was text but no offer, a bare "yes" stays undecided.
    return Intent::Chat;
  }
  if (small_talk(message)) return Intent::Chat;
  return std::nullopt;
}

// Reads both the page's hint and the model's label. Outer blanks are ignored, but the match is
// case-sensitive: " action " is accepted and "Action" is not.
std::optional<Intent> parse_intent_label(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  for (std::size_t i = 0; i < kIntentNames.size(); ++i) {
    if (trimmed == kIntentNames[i]) return static_cast<Intent>(i);
  }
  return std::nullopt;
}

IntentClassifierConfig intent_classifier_config(ProviderType provider, bool read_only) {
  IntentClassifierConfig config;
  config.read_only = read_only;
  const ProviderRecord& record = provider_record(provider);
  // A model on this machine that ran out of time is left alone for the back-off.
  config.local = !record.leaves_machine;
  // Zero seconds in the record means this provider makes no classification calls; the defaults, no
  // call and no time limit, stand.
  if (record.classifier_secs == 0) return config;
  // The back-off is read once, here, and classify_intent sees only the resulting flag, so a
  // configuration should be built for each turn rather than kept.
  config.call_allowed = !config.local || !local_classifier_backoff_active();
  if (config.call_allowed) config.time_limit = std::chrono::seconds(record.classifier_secs);
  return config;
}

std::optional<ChatTurnRequest> build_intent_prompt(std::span<const ChatMessage> messages) {
  const RuleMessages found = rule_messages(messages);
  if (!found.latest_user) return std::nullopt;
  std::string text;
  if (found.previous_assistant) {
    const std::u32string chars = unicode::to_code_points(*found.previous_assistant);
    // Keeps the end of the earlier text, where an offer or question usually stands: of 1000
    // characters the last 600 are sent, from index 400. Counting code points instead of bytes
    // keeps the cut from splitting a character.
    const std::size_t keep = std::min<std::size_t>(chars.size(), 600);
    text += "The assistant's previous message ended:\n\"\"\"\n";
    text += unicode::from_code_points(std::u32string_view(chars).substr(chars.size() - keep));
    text += "\n\"\"\"\n\n";
  }
  text += "The user's latest message:\n\"\"\"\n";
  text += unicode::trim(found.latest_user->content);
  text += "\n\"\"\"";
  ChatTurnRequest request;
  request.messages.push_back({ChatRole::User, std::move(text), std::nullopt, std::nullopt, std::nullopt});
  request.system_prompt = std::string(kIntentInstruction);
  request.max_tokens = 512;
  return request;
}

// Tries proper JSON first and falls back to scanning the text for the two keys. A confidence that
// is missing or unreadable stays 0, which classify_intent rejects, so a label without one is never
// accepted.
IntentReply parse_intent_reply(std::string_view text) {
  IntentReply reply;
  const auto open = text.find('{');
  // The object is taken to be flat, as the instruction asks, and ends at the first closing brace;
  // prose around it is ignored.
  const auto close = open == std::string_view::npos ? open : text.find('}', open);
  if (close != std::string_view::npos) {
    auto parsed = platform::parse_reply(text.substr(open, close - open + 1));
    if (parsed) {
      const json::Json& value = *parsed;
      const json::Json* label = value.is_object() && value.contains("intent") ? &value.at("intent") : nullptr;
      // Once the JSON has parsed, its content is final: a missing or unknown label returns no
      // intent, and the text scan below is not tried.
      if (!label || !label->is_string()) return reply;
      reply.intent = parse_intent_label(label->get_ref<const std::string&>());
      if (!reply.intent) return reply;
      if (value.contains("confidence")) {
        const auto& confidence = value.at("confidence");
        if (confidence.is_number()) {
          reply.confidence = confidence.get<double>();
        } else if (confidence.is_string()) {
          reply.confidence = read_float(confidence.get_ref<const std::string&>()).value_or(0.0);
        }
      }
      return reply;
    }
  }
  // Reached when there is no complete object or it does not parse, for instance a reply cut off
  // before its brace: {"intent": "action", "confidence": 0.9 still yields action with 0.9.
  constexpr std::string_view kIntentKey = "\"intent\"";
  auto at = text.find(kIntentKey);
  if (at == std::string_view::npos) return reply;
  at += kIntentKey.size();
  while (at < text.size() && (text[at] == ':' || unicode::is_white_space(static_cast<unsigned char>(text[at])))) ++at;
  if (at >= text.size() || text[at] != '"') return reply;
  ++at;
  const auto end = text.find('"', at);
  reply.intent = parse_intent_label(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  if (!reply.intent) return reply;
  constexpr std::string_view kConfidenceKey = "\"confidence\"";
  // Searched from the start of the text, so the two keys may come in either order.
  auto c = text.find(kConfidenceKey);
  if (c != std::string_view::npos) {
    c += kConfidenceKey.size();
    // Skipping quotes along with the colon and blanks lets a confidence written as "0.8" be read
    // like a plain 0.8. Only digits and dots follow, so a sign gives an empty number and thus 0.
    while (c < text.size() &&
           (text[c] == '"' || text[c] == ':' || unicode::is_white_space(static_cast<unsigned char>(text[c])))) {
      ++c;
    }
    std::size_t e = c;
    while (e < text.size() && ((text[e] >= '0' && text[e] <= '9') || text[e] == '.')) ++e;
    reply.confidence = read_float(text.substr(c, e - c)).value_or(0.0);
  }
  return reply;
}

// Hashes both texts raw and whole, unlike the prompt, which trims the message and shortens the
// earlier text, so a trailing blank makes a different key. The provider is not part of the key: an
// answer accepted from one model also serves after a switch to another.
std::optional<std::uint64_t> intent_cache_key(std::span<const ChatMessage> messages) {
  const RuleMessages found = rule_messages(messages);
  if (!found.latest_user) return std::nullopt;
  auto hasher = common::sip13();
  hasher.write(found.latest_user->content);
  // 0xFF never occurs in UTF-8, so it marks where the message ends, and text cannot move between
  // the two parts and give the same input. The flag that follows tells whether an earlier text
  // exists.
  hasher.write_u8(0xFF);
  hasher.write_u64_le(found.previous_assistant ? 1 : 0);
  if (found.previous_assistant) {
    hasher.write(*found.previous_assistant);
    hasher.write_u8(0xFF);
  }
  return hasher.finish();
}

std::optional<Intent> intent_cache_get(std::uint64_t key) {
  auto& store = intent_cache();
  auto guard = store.lock.lock();
  // A lock that cannot be had counts as a miss, which costs at most another model call.
  if (!guard) return std::nullopt;
  for (const auto& [k, intent] : store.entries) {
    if (k == key) return intent;
  }
  return std::nullopt;
}

void intent_cache_put(std::uint64_t key, Intent intent) {
  auto& store = intent_cache();
  auto guard = store.lock.lock();
  if (!guard) return;
  // Evicts before adding, so the store never exceeds the limit. A hit does not renew an entry: the
  // oldest goes first however often it was used.
  if (store.entries.size() >= kIntentCacheSize) store.entries.pop_front();
  store.entries.emplace_back(key, intent);
}

void arm_local_classifier_backoff() {
  auto& store = backoff_store();
  auto guard = store.lock.lock();
  if (!guard) return;
  // Arming again counts from the new time-out. The steady clock keeps changes to the system time
  // from stretching or shortening the wait.
  store.until = std::chrono::steady_clock::now() + kLocalBackoff;
}

bool local_classifier_backoff_active() {
  auto& store = backoff_store();
  auto guard = store.lock.lock();
  if (!guard) return false;
  return store.until && *store.until > std::chrono::steady_clock::now();
}

// Each early return sets both intent and source; latency stays 0 unless a call was made. The rules
// are computed first because read-only mode needs them as well, although a valid hint outranks
// them.
Classification classify_intent(std::span<const ChatMessage> messages, const std::optional<std::string>& hint,
                               const IntentClassifierConfig& config, const ClassifierCall& call) {
  Classification out;
  auto& result = out.result;
  const auto rules = classify_intent_rules(messages);
  if (config.read_only) {
    // Read-only mode keeps only the rules' verdict of chat; undecided messages become action. The
    // hint, the cache and the model are not consulted.
    result.intent = rules == Intent::Chat ? Intent::Chat : Intent::Action;
    result.source = rules == Intent::Chat ? IntentSource::FastPath : IntentSource::Skipped;
    return out;
  }
  if (hint) {
    // An unknown label is ignored and the search goes on, so a bad hint cannot fail the turn.
    if (auto label = parse_intent_label(*hint)) {
      result.intent = *label;
      result.source = IntentSource::Hint;
      return out;
    }
  }
  if (rules) {
    result.intent = *rules;
    result.source = IntentSource::FastPath;
    return out;
  }
  // Looked up before call_allowed is checked, so known answers still serve during the back-off or
  // with a provider that makes no classification calls.
  const auto key = intent_cache_key(messages);
  if (key) {
    if (auto cached = intent_cache_get(*key)) {
      result.intent = *cached;
      result.source = IntentSource::Cached;
      return out;
    }
  }
  auto request = config.call_allowed ? build_intent_prompt(messages) : std::nullopt;
  if (!request) {
    result.intent = Intent::Action;
    result.source = IntentSource::Skipped;
    return out;
  }
  const auto start = std::chrono::steady_clock::now();
  auto reply = call_within(call, *request, config.time_limit);
  result.latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  // Set before the reply is examined, so that each failure below can simply return: a provider
  // error, an unexpected tool call, an unreadable label or low confidence all end as action.
  result.intent = Intent::Action;
  result.source = IntentSource::Fallback;
  if (!reply) {
    result.source = IntentSource::TimedOut;
    // Only a time-out of a model on this machine arms the back-off; an error that comes back in
    // time does not.
    if (config.local) arm_local_classifier_backoff();
    return out;
  }
  if (!*reply) return out;
  // Recorded before the reply is judged, because the tokens were spent even if the answer is then
  // rejected.
  out.usage = (*reply)->usage;
  if (!(*reply)->tool_calls.empty()) return out;
  const IntentReply parsed = parse_intent_reply((*reply)->content);
  if (parsed.intent && parsed.confidence >= kMinConfidence) {
    result.intent = *parsed.intent;
    result.source = IntentSource::Model;
    // Fallbacks and time-outs are not stored, so the same message can be put to the model again
    // next time.
    if (key) intent_cache_put(*key, *parsed.intent);
  }
  return out;
}

}  // namespace intent

}  // namespace morvantix::ai
