#include "app/ai/pending_proposals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/ai/gate_validation.hpp"
#include "app/ai/gating_plan.hpp"
#include "app/ai/tool_executor.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

namespace {

std::optional<std::string> text_member(const json::Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string proposed_gate_note(const json::Json& arguments) {
  const std::string name = text_member(arguments, "name").value_or("Unnamed Gate");
  const std::string gate_type = text_member(arguments, "gate_type").value_or("rectangle");
  const auto id = text_member(arguments, "gate_id");
  const auto requested = text_member(arguments, "requested_name");
  std::string note = id ? fmt::format("Gate '{}' ({}) proposed with id {}.", name, gate_type, *id)
                        : fmt::format("Gate '{}' ({}) proposed.", name, gate_type);
  if (requested) {
    note += fmt::format(" A gate named '{}' already exists, so this one is named '{}'; refer to it by that name or its id.",
                        *requested, name);
  }
  note +=
      " It is PENDING the analyst's approval and is not in the hierarchy yet, so list_gates and evaluate_gate will "
      "not show it — that is expected.";
  note += id ? fmt::format(" A child gate may use parent_gate_id '{}' (or parent_gate_name '{}').", *id, name)
             : fmt::format(" A child gate may use parent_gate_name '{}'.", name);
  note += " Do not propose it again: continue with the next distinct gate requested, or finish your reply.";
  return note;
}

// ---- numbers in a text ----

namespace {

bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool number_word_char(char32_t c) {
  if (ascii_digit(c) || ascii_letter(c)) return true;
  if (c >= 0xAA && unicode::is_alphabetic(c)) return true;
  return c >= 0xB2 && unicode::is_alphanumeric(c) && !unicode::is_alphabetic(c);
}
bool glue_char(char32_t c) { return number_word_char(c) || c == U',' || c == U'.' || c == U'_'; }

std::u32string normalised_number_text(std::string_view text) {
  std::u32string chars = unicode::to_code_points(text);
  for (auto& c : chars) {
    if (c >= 0xFF10 && c <= 0xFF19) c = U'0' + (c - 0xFF10);
    else if (c == 0x2212) c = U'-';
    else if (c == 0xFF0C) c = U',';
    else if (c == 0xFF0E) c = U'.';
  }
  return chars;
}

// An exponent after "e" or "^" at `at`: its value and the index past its digits.
std::optional<std::pair<int, std::size_t>> read_exponent(std::u32string_view chars, std::size_t at) {
  std::size_t i = at;
  bool negative = false;
  if (i < chars.size() && chars[i] == U'-') {
    negative = true;
    ++i;
  }
  const std::size_t digits_start = i;
  while (i < chars.size() && ascii_digit(chars[i])) ++i;
  if (i == digits_start) return std::nullopt;
  std::string digits;
  for (std::size_t k = digits_start; k < i; ++k) digits.push_back(static_cast<char>(chars[k]));
  errno = 0;
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  int exponent = (errno != 0 || value > 2147483647LL) ? 0 : static_cast<int>(value);
  if (negative) exponent = -exponent;
  return std::pair{exponent, i};
}

double parse_digits(const std::string& digits) { return std::strtod(digits.c_str(), nullptr); }

std::vector<double> mantissa_candidates(const std::string& m) {
  const auto points = std::ranges::count(m, '.');
  const auto commas = std::ranges::count(m, ',');
  const auto without = [&](char sep) {
    std::string out;
    for (char c : m) {
      if (c != sep) out.push_back(c);
    }
    return out;
  };
  const auto last_separator = [&] {
    const auto at = m.find_last_of(".,");
    std::string whole;
    for (std::size_t i = 0; i < at; ++i) {
      if (m[i] != '.' && m[i] != ',') whole.push_back(m[i]);
    }
    return std::vector<double>{parse_digits(whole + "." + m.substr(at + 1))};
  };
  if (points == 0 && commas == 0) return {parse_digits(m)};
  if (commas == 0) {
    if (points == 1) {
      std::vector<double> out{parse_digits(m)};
      if (m.size() - m.find('.') - 1 == 3) out.push_back(parse_digits(without('.')));
      return out;
    }
    bool groups = true;
    std::size_t start = m.find('.') + 1;
    while (start <= m.size()) {
      const auto next = m.find('.', start);
      const std::size_t len = (next == std::string::npos ? m.size() : next) - start;
      if (len != 3) groups = false;
      if (next == std::string::npos) break;
      start = next + 1;
    }
    if (groups) return {parse_digits(without('.'))};
    return last_separator();
  }
  if (points == 0) {
    if (commas == 1) {
      const auto at = m.find(',');
      std::string decimal = m;
      decimal[at] = '.';
      if (m.size() - at - 1 == 3) return {parse_digits(without(',')), parse_digits(decimal)};
      return {parse_digits(decimal)};
    }
    return {parse_digits(without(','))};
  }
  return last_separator();
}

}  // namespace

std::vector<NumberMention> extract_numbers(std::string_view text) {
  const std::u32string chars = normalised_number_text(text);
  std::vector<NumberMention> mentions;
  std::size_t i = 0;
  while (i < chars.size()) {
    const bool free_before = i == 0 || !glue_char(chars[i - 1]);
    const bool negative = chars[i] == U'-' && i + 1 < chars.size() && ascii_digit(chars[i + 1]);
    if (!free_before || !(ascii_digit(chars[i]) || negative)) {
      if (number_word_char(chars[i])) {
        while (i < chars.size() && (number_word_char(chars[i]) || chars[i] == U'_')) ++i;
      } else {
        ++i;
      }
      continue;
    }
    const std::size_t start = i;
    std::size_t j = negative ? i + 1 : i;
    std::string mantissa;
    while (j < chars.size()) {
      if (ascii_digit(chars[j])) {
        mantissa.push_back(static_cast<char>(chars[j]));
        ++j;
      } else if ((chars[j] == U'.' || chars[j] == U',') && j + 1 < chars.size() && ascii_digit(chars[j + 1])) {
        mantissa.push_back(static_cast<char>(chars[j]));
        ++j;
      } else {
        break;
      }
    }
    std::optional<int> exponent;
    std::optional<int> power;
    bool thousands = false;
    if (j < chars.size()) {
      if (chars[j] == U'e' || chars[j] == U'E' || chars[j] == U'^') {
        if (auto read = read_exponent(chars, j + 1)) {
          (chars[j] == U'^' ? power : exponent) = read->first;
          j = read->second;
        }
      } else if ((chars[j] == U'k' || chars[j] == U'K') && (j + 1 >= chars.size() || !number_word_char(chars[j + 1]))) {
        thousands = true;
        ++j;
      }
    }
    if (j < chars.size()) {
      const char32_t next = chars[j];
      if ((ascii_letter(next) && next != U'x' && next != U'X') || (next >= 0xAA && !ascii_letter(next) && unicode::is_alphabetic(next))) {
        i = j;
        while (i < chars.size() && number_word_char(chars[i])) ++i;
        continue;
      }
    }
    NumberMention mention{start, j, {}};
    for (double value : mantissa_candidates(mantissa)) {
      if (exponent) value *= std::pow(10.0, *exponent);
      if (power) value = std::pow(value, *power);
      if (negative) value = -value;
      if (thousands) value *= 1000;
      mention.values.push_back(value);
    }
    if (!mention.values.empty()) mentions.push_back(std::move(mention));
    i = j;
  }
  return mentions;
}

// ---- the request's state ----

std::vector<std::string> message_clauses(std::string_view text) {
  const std::u32string chars = unicode::to_code_points(text);
  std::vector<std::string> clauses;
  std::size_t start = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    bool ends = c == U'\n' || c == U'!' || c == U';' || c == U'?' || c == U'\u3002';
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
    "redo",     "re-do",   "replace",  "tighter",   "looser",      "tighten",   "loosen",   "narrower",
    "wider",    "regate",  "re-gate",  "redraw",    "erneut",      "nochmal",   "ersetze",  "ersetzen",
    "enger",    "refais",  "refaire",  "remplace",  "remplacer",   "resserre",  "rifai",    "rifare",
    "sostituisci", "rehaz", "rehacer", "reemplaza", "refaz",       "refazer",   "substitui", "substituir",
    "opnieuw",  "vervang", "strakker", "erstat",    "strammere",   "ersätt",    "snävare",  "ponownie",
    "zastąp",   "ciaśniej", "znovu",   "nahraď",    "ponovo",      "zameni"};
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
      if (word == listed || (listed.size() >= 5 && word.starts_with(listed))) return true;
    }
  }
  std::string packed;
  for (char c : lower) {
    if (c != ' ') packed.push_back(c);
  }
  return std::ranges::any_of(kRedoPhrases, [&](std::string_view p) { return packed.find(p) != std::string::npos; });
}

void read_request_context(ProposalContext& context, std::span<const ChatMessage> messages) {
  std::vector<const ChatMessage*> users;
  for (std::size_t i = messages.size(); i-- > 0 && users.size() < 2;) {
    if (messages[i].role == ChatRole::User) users.push_back(&messages[i]);
  }
  for (const ChatMessage* message : users) {
    for (const auto& clause : message_clauses(message->content)) {
      const auto markers = claimed_marker_names(clause);
      std::optional<std::string> marker;
      if (markers.size() == 1) marker = markers.front();
      const auto words = clause_words(unicode::to_lower(clause));
      for (const auto& number : extract_numbers(clause)) {
        for (double value : number.values) context.stated_values.push_back({words, marker, value});
      }
    }
    const std::string lower = unicode::to_lower(message->content);
    if (std::ranges::any_of(kTopLevelPhrases, [&](std::string_view p) { return lower.find(p) != std::string::npos; })) {
      context.top_level_requested = true;
    }
  }
  if (users.empty()) return;
  const std::string& latest = users.front()->content;
  if (!gating_plan::read_user_method(latest).empty()) context.user_method_described = true;
  if (asks_redo(latest)) context.redo_requested = true;
}

// ---- tool calls ----

ProposalOutcome execute_tool_with_proposals(ProposalContext& context, const ToolCall& call,
                                            const WorkspaceContext& workspace) {
  const bool proposer = call.name == "find_threshold" || call.name == "propose_scatter_gate" ||
                        call.name == "propose_singlet_gate";
  context.proposer.cd3_default_off = context.user_method_described;
  ToolResult result = proposer ? proposers::run_proposer_tool(context.proposer, call, workspace)
                               : execute_tool_call(call, workspace);
  return {std::move(result.tool_call_id), std::move(result.content), result.is_error, std::move(result.actions), false};
}

namespace {

std::string trimmed_text(const json::Json& definition, const char* key) {
  if (!definition.is_object()) return {};
  const auto it = definition.find(key);
  if (it == definition.end() || !it->is_string()) return {};
  return std::string(unicode::trim(it->get_ref<const std::string&>()));
}

void append_texts(const json::Json& definition, const char* key, std::vector<std::string>& out) {
  if (!definition.is_object()) return;
  const auto it = definition.find(key);
  if (it == definition.end() || !it->is_array()) return;
  for (const auto& element : *it) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
}

}  // namespace

std::vector<MovedGate> finalize_reply_actions(const ProposalContext& /*context*/, std::vector<AssistantAction>& actions) {
  struct Entry {
    AssistantAction action;
    std::vector<std::string> references;
    std::vector<std::string> identifiers;
    bool gate = false;
  };
  std::vector<Entry> remaining;
  for (auto& action : actions) {
    Entry entry{std::move(action), {}, {}, false};
    if (const auto* create = std::get_if<CreateGateAction>(&entry.action)) {
      entry.gate = true;
      const json::Json& d = create->definition;
      const bool has_id = d.is_object() && d.contains("parent_gate_id") && d.at("parent_gate_id").is_string();
      std::string parent = has_id ? d.at("parent_gate_id").get<std::string>() : trimmed_text(d, "parent_gate_name");
      if (!parent.empty()) entry.references.push_back(std::move(parent));
      append_texts(d, "operand_gate_ids", entry.references);
      std::string name = trimmed_text(d, "name");
      entry.identifiers.push_back(name.empty() ? std::string("Unnamed Gate") : std::move(name));
      if (d.is_object() && d.contains("gate_id") && d.at("gate_id").is_string()) {
        entry.identifiers.push_back(d.at("gate_id").get<std::string>());
      }
      append_texts(d, "gate_ids", entry.identifiers);
      append_texts(d, "names", entry.identifiers);
    }
    remaining.push_back(std::move(entry));
  }
  actions.clear();
  while (!remaining.empty()) {
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      bool waits = false;
      for (const auto& reference : remaining[i].references) {
        for (std::size_t k = 0; k < remaining.size() && !waits; ++k) {
          if (k == i || !remaining[k].gate) continue;
          waits = std::ranges::find(remaining[k].identifiers, reference) != remaining[k].identifiers.end();
        }
      }
      if (!waits) {
        chosen = i;
        break;
      }
    }
    actions.push_back(std::move(remaining[chosen].action));
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  return {};
}

}  // namespace morvantix::ai::pending_proposals
