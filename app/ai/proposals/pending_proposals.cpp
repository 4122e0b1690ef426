/*
 * Turns the analyst's newest two user messages into facts that later tool calls consult: typed
 * numbers tagged with their clause's words and marker, and flags for top-level placement, an own
 * method and a replacement. read_request_context drives the work, cutting each message with
 * message_clauses and testing the newest with asks_redo. Numbers and the top-level wish come from
 * both messages, the other two flags from the newest alone. It only appends numbers and raises
 * flags, so a second run on the same state would store the numbers twice and lower no flag.
 */
#include "app/ai/proposals/pending_proposals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/ai/request/user_method.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

// ---- the request's state ----

std::vector<std::string> message_clauses(std::string_view text) {
  const std::u32string chars = unicode::to_code_points(text);
  std::vector<std::string> clauses;
  std::size_t start = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    bool ends = c == U'\n' || c == U'!' || c == U';' || c == U'?' || c == U'\u3002';
    // A stop or comma inside a number does not split: "1.5" and "1,234" reach extract_numbers
    // whole, while "CD3, CD4" becomes "CD3" and " CD4", the space kept.
    if (c == U'.' || c == U',') ends = i + 1 == chars.size() || unicode::is_white_space(chars[i + 1]);
    if (!ends) continue;
    if (i > start) clauses.push_back(unicode::from_code_points(std::u32string_view(chars).substr(start, i - start)));
    start = i + 1;
  }
  if (start < chars.size()) clauses.push_back(unicode::from_code_points(std::u32string_view(chars).substr(start)));
  return clauses;
}

namespace {

constexpr std::string_view kRedoWords[] = {
    "redo",        "re-do",    "replace",  "tighter",   "looser",    "tighten",  "loosen",    "narrower",
    "wider",       "regate",   "re-gate",  "redraw",    "erneut",    "nochmal",  "ersetze",   "ersetzen",
    "enger",       "refais",   "refaire",  "remplace",  "remplacer", "resserre", "rifai",     "rifare",
    "sostituisci", "rehaz",    "rehacer",  "reemplaza", "refaz",     "refazer",  "substitui", "substituir",
    "opnieuw",     "vervang",  "strakker", "erstat",    "strammere", "ersätt",   "snävare",   "ponownie",
    "zastąp",      "ciaśniej", "znovu",    "nahraď",    "ponovo",    "zameni"};
constexpr std::string_view kRedoPhrases[] = {"やり直", "置き換", "重新", "替换", "다시", "교체"};
constexpr std::string_view kTopLevelPhrases[] = {"top level", "top-level", "at the root", "root level", "ungated"};

// Words of a clause: runs of ASCII letters and digits, Unicode letters and numbers, and "-".
std::vector<std::string> clause_words(std::string_view lower) {
  return unicode::split_runs(lower, [](char32_t c) { return c == U'-' || unicode::is_alphanumeric(c); });
}

}  // namespace

bool asks_redo(std::string_view text) {
  const std::string lower = unicode::to_lower(gating_plan::space_script_boundaries(text));
  for (const auto& word : gate_validation::split_message_words(lower)) {
    for (auto listed : kRedoWords) {
      // Words of five bytes or more also match as prefixes, so "replaced" counts through
      // "replace"; shorter ones such as "redo" must match exactly.
      if (word == listed || (listed.size() >= 5 && word.starts_with(listed))) return true;
    }
  }
  // The phrases are searched with spaces removed, so one is found even when a space stands between
  // its characters. The word test above needs those spaces and runs first.
  std::string packed;
  for (char c : lower) {
    if (c != ' ') packed.push_back(c);
  }
  return std::ranges::any_of(kRedoPhrases, [&](std::string_view p) { return packed.find(p) != std::string::npos; });
}

void read_request_context(RequestProposalState& context, std::span<const ChatMessage> messages) {
  std::vector<const ChatMessage*> users;
  // Walks backwards, so users.front() is the newest message; the flags below rely on that.
  for (std::size_t i = messages.size(); i-- > 0 && users.size() < 2;) {
    if (messages[i].role == ChatRole::User) users.push_back(&messages[i]);
  }
  for (const ChatMessage* message : users) {
    for (const auto& clause : message_clauses(message->content)) {
      const auto markers = claimed_marker_names(clause);
      std::optional<std::string> marker;
      // A clause naming both CD4 and CD8 leaves its numbers without a marker rather than picking
      // one.
      if (markers.size() == 1) marker = markers.front();
      const auto words = clause_words(unicode::to_lower(clause));
      for (const auto& number : extract_numbers(clause)) {
        // Each reading of an ambiguous number gets its own entry with the same words and marker.
        for (double value : number.values) context.user_numbers.push_back({value, words, marker});
      }
    }
    const std::string lower = unicode::to_lower(message->content);
    if (std::ranges::any_of(kTopLevelPhrases, [&](std::string_view p) { return lower.find(p) != std::string::npos; })) {
      context.root_requested = true;
    }
  }
  // Without a user message front() would be undefined, and the flags keep their defaults.
  if (users.empty()) return;
  const std::string& latest = users.front()->content;
  if (!gating_plan::read_user_method(latest).empty()) context.own_method = true;
  if (asks_redo(latest)) context.replacement = true;
}

}  // namespace morvantix::ai::pending_proposals
