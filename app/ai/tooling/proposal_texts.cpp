/*
 * Turns the arguments of a gate proposal into the note the model reads back. Each text field goes
 * through one reader that yields nothing for a missing or non-string value, then through a filter
 * that drops control characters and line separators, and only then into the format strings.
 * Whether an id was given decides the wording in two places: the opening sentence and the advice
 * on naming a parent.
 */
#include "app/ai/tooling/proposal_texts.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

std::string quoted_text(std::string_view text) {
  std::string out;
  for (const char32_t c : unicode::to_code_points(text)) {
    // Characters are dropped, not replaced, so "CD4", a newline and "CD8" become "CD4CD8". The
    // last two values are the Unicode line and paragraph separators, which lie outside the control
    // ranges.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) continue;
    out += unicode::from_code_points(std::u32string_view(&c, 1));
  }
  return out;
}

namespace {

std::optional<std::string> text_member(const json::Json& arguments, const char* key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string proposed_gate_note(const json::Json& arguments) {
  const auto clean = [](std::optional<std::string> text) -> std::optional<std::string> {
    if (text) return quoted_text(*text);
    return std::nullopt;
  };
  // With just "name" = "CD4" and "gate_id" = "g7", the note opens "Gate 'CD4' (rectangle) proposed
  // with id g7."
  const std::string name = clean(text_member(arguments, "name")).value_or("Unnamed Gate");
  const std::string gate_type = clean(text_member(arguments, "gate_type")).value_or("rectangle");
  const auto id = clean(text_member(arguments, "gate_id"));
  const auto requested = clean(text_member(arguments, "requested_name"));
  std::string note = id ? fmt::format("Gate '{}' ({}) proposed with id {}.", name, gate_type, *id)
                        : fmt::format("Gate '{}' ({}) proposed.", name, gate_type);
  if (requested) {
    note += fmt::format(
        " A gate named '{}' already exists, so this one is named '{}'; refer to it by that name or its id.", *requested,
        name);
  }
  note +=
      " It is PENDING the analyst's approval and is not in the hierarchy yet, so list_gates and evaluate_gate will "
      "not show it — that is expected.";
  note += id ? fmt::format(" A child gate may use parent_gate_id '{}' (or parent_gate_name '{}').", *id, name)
             : fmt::format(" A child gate may use parent_gate_name '{}'.", name);
  note += " Do not propose it again: continue with the next distinct gate requested, or finish your reply.";
  return note;
}

}  // namespace morvantix::ai::pending_proposals
