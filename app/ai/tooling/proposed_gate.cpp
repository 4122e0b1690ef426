/*
 * Converts a gate proposal between JSON and a typed record, driven in both directions by the one
 * field table. Reading starts with the entire definition in `others` and moves out each known key
 * whose value the reader for that type accepts; writing starts from `others` and lays the set
 * fields over it. Reading and then writing therefore gives back an equal object.
 */
#include "app/ai/tooling/proposed_gate.hpp"

#include <algorithm>

#include "core/common/unicode.hpp"

namespace morvantix::ai {

using json::Json;

namespace {

bool read_value(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// Integers from 0 only: a negative or fractional index stays as it came.
bool read_value(const Json& value, std::uint64_t& out) {
  // The unsigned test comes first because a value above the int64 maximum would turn negative in
  // the signed read and be refused.
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<std::int64_t>() < 0)) return false;
  out = value.get<std::uint64_t>();
  return true;
}

bool read_value(const Json& value, std::vector<std::string>& out) {
  // An empty array passes and gives a field that is set but empty; a single non-string item leaves
  // the entire array in `others`.
  if (!value.is_array() || !std::ranges::all_of(value, [](const Json& v) { return v.is_string(); })) return false;
  out = value.get<std::vector<std::string>>();
  return true;
}

bool read_value(const Json& value, Json& out) {
  if (!value.is_object()) return false;
  out = value;
  return true;
}

}  // namespace

ProposedGate proposed_gate_from_json(const Json& definition) {
  ProposedGate gate;
  if (!definition.is_object()) {
    gate.others = definition;
    return gate;
  }
  gate.others = definition;
  std::apply(
      [&](const auto&... field) {
        const auto take = [&](const auto& f) {
          const auto it = definition.find(std::string(f.key));
          if (it == definition.end()) return;
          typename std::remove_cvref_t<decltype(gate.*f.member)>::value_type value;
          if (!read_value(*it, value)) return;
          gate.*f.member = std::move(value);
          // Erased only after a successful read: {"name": "CD4", "x_parameter_index": -1} fills
          // `name` and leaves the -1 in `others`.
          gate.others.erase(std::string(f.key));
        };
        (take(field), ...);
      },
      kProposedGateFields);
  return gate;
}

Json to_json(const ProposedGate& gate) {
  Json out = gate.others;
  // A non-object cannot take keys, so it goes back as it is.
  if (!out.is_object()) return out;
  std::apply(
      [&](const auto&... field) {
        const auto put = [&](const auto& f) {
          if (const auto& value = gate.*f.member) out[std::string(f.key)] = *value;
        };
        (put(field), ...);
      },
      kProposedGateFields);
  return out;
}

std::string proposed_gate_name(const ProposedGate& gate) {
  const std::string_view trimmed = gate.name ? unicode::trim(*gate.name) : std::string_view();
  return trimmed.empty() ? std::string("Unnamed Gate") : std::string(trimmed);
}

}  // namespace morvantix::ai
