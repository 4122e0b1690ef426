// The gate list of a suggestion reply: the fenced block, its reading into suggestions, and the JSON
// forms of the checked suggestions.
#include <array>

#include "app/ai/suggestions/gate_suggestions.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
using json::OrderedJson;

// Indexed by the numeric value of WithheldReason, so the order and number of entries must follow
// the enum.
constexpr std::array<std::string_view, 5> kReasonNames = {"parent", "marker", "singlet", "geometry", "unverifiable"};

// Matched exactly, including case. It begins with kFence, which the search for the closing fence
// has to allow for.
constexpr std::string_view kOpeningFence = "```json";
constexpr std::string_view kFence = "```";

// One gate as the model wrote it.
struct RawGateSuggestion {
  // Kept apart from GateSuggestion because the written form still tells a missing rationale from
  // an empty one, and a parent written as "null" from none.
  std::string name;
  std::string gate_type;
  std::uint64_t x_parameter_index = 0;
  std::optional<std::uint64_t> y_parameter_index;
  Json coordinates;
  std::optional<std::string> parent_gate_name;
  std::optional<std::string> rationale;
};

json::ReadStatus read_value(const Json& value, RawGateSuggestion& out) {
  return json::read_record(
      value, "RawGateSuggestion", json::field("name", out.name), json::field("gate_type", out.gate_type),
      json::field("x_parameter_index", out.x_parameter_index), json::field("y_parameter_index", out.y_parameter_index),
      json::field("coordinates", out.coordinates), json::field("parent_gate_name", out.parent_gate_name),
      json::field("rationale", out.rationale));
}

struct GateSuggestionsWrapper {
  std::vector<RawGateSuggestion> gates;
};

json::ReadStatus read_value(const Json& value, GateSuggestionsWrapper& out) {
  return json::read_record(value, "GateSuggestionsWrapper", json::field("gates", out.gates));
}

// No parent: none given, null, the empty text or the word "null" that the instructions' template shows.
std::optional<std::string> parent_name_of(std::optional<std::string> written) {
  // The comparison is exact: "Null" or " null" stays a parent name and is then looked up like any
  // other.
  if (!written || written->empty() || *written == "null") return std::nullopt;
  return written;
}

}  // namespace

std::string_view json_name(WithheldReason reason) { return kReasonNames[static_cast<std::size_t>(reason)]; }

// The order of the codes in the list is irrelevant: a "singlet_" code followed by a "parent_" code
// still gives Parent. An empty list would give Geometry, so callers ask only when there is a code.
WithheldReason withheld_reason_of(const std::vector<std::string>& codes) {
  auto any = [&](std::string_view prefix) {
    return std::ranges::any_of(codes, [&](const std::string& code) { return code.starts_with(prefix); });
  };
  if (any("parent_")) return WithheldReason::Parent;
  if (any("marker_")) return WithheldReason::Marker;
  if (any("singlet_")) return WithheldReason::Singlet;
  return WithheldReason::Geometry;
}

OrderedJson gate_suggestion_json(const GateSuggestion& suggestion) {
  OrderedJson out = OrderedJson::object();
  out["name"] = suggestion.name;
  out["gate_type"] = suggestion.gate_type;
  out["x_parameter_index"] = suggestion.x_parameter_index;
  // The key is written even without a second axis, as null, and parent_gate_name is treated alike,
  // so every suggestion has the same set of keys.
  out["y_parameter_index"] = suggestion.y_parameter_index ? OrderedJson(*suggestion.y_parameter_index)
                                                          : OrderedJson(nullptr);
  out["coordinates"] = OrderedJson(suggestion.coordinates);
  out["parent_gate_name"] = suggestion.parent_gate_name ? OrderedJson(*suggestion.parent_gate_name)
                                                        : OrderedJson(nullptr);
  out["rationale"] = suggestion.rationale;
  return out;
}

OrderedJson withheld_suggestion_json(const WithheldSuggestion& withheld) {
  OrderedJson out = OrderedJson::object();
  out["name"] = withheld.name;
  out["reason"] = json_name(withheld.reason);
  return out;
}

std::optional<std::vector<GateSuggestion>> read_gate_suggestion_block(std::string_view reply) {
  std::string_view block = reply;
  if (const auto open = reply.find(kOpeningFence); open != std::string_view::npos) {
    const std::size_t start = open + kOpeningFence.size();
    // Searching from the end means that two fenced blocks are taken as one span with the fences
    // and prose between them, which does not parse and gives none.
    const auto close = reply.rfind(kFence);
    // Without a closing fence, rfind lands on the opening fence itself: for "```json{}" start is 7
    // and close is 0. In "```json```" both are 7, an empty block. Either way there is no list.
    if (close == std::string_view::npos || close <= start) return std::nullopt;
    block = reply.substr(start, close - start);
  }
  block = unicode::trim(block);
  auto parsed = platform::parse_reply(block);
  if (!parsed) return std::nullopt;
  GateSuggestionsWrapper wrapper;
  // The whole list is read before any suggestion is built, so a failure in one gate leaves no
  // partial result. An empty "gates" array is no failure and gives an empty list.
  if (!read_value(*parsed, wrapper)) return std::nullopt;
  std::vector<GateSuggestion> suggestions;
  suggestions.reserve(wrapper.gates.size());
  for (auto& raw : wrapper.gates) {
    suggestions.push_back({std::move(raw.name), std::move(raw.gate_type), raw.x_parameter_index, raw.y_parameter_index,
                           std::move(raw.coordinates), parent_name_of(std::move(raw.parent_gate_name)),
                           raw.rationale.value_or(std::string())});
  }
  return suggestions;
}

}  // namespace morvantix::ai
