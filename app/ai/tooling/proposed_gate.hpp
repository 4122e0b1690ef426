#pragma once
// The gate a create_gate action proposes, as the core sends it to the page: one record of typed
// fields, read from and written to the JSON object the tool call and the program build.
//
// A field holds its key's value when that value has the field's type. Every other key, and a
// known key whose value has another type, stays in `others` exactly as it came, so that nothing a
// call gave is lost or changed on the way to the page. The JSON is an object whose keys are in
// sorted order; a definition that is not an object at all is carried in `others` as it came.
//
// The page reads the same fields: frontend/src/lib/bridge/wire/proposedGateFields.ts is written
// from kProposedGateFields by the core's tests, which fail while it differs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::ai {

struct ProposedGate {
  std::optional<std::string> name;
  std::optional<std::string> requested_name;  // the name asked for, when one in use gave a suffix
  std::optional<std::string> gate_type;       // any text: the page names the kinds it does not know
  std::optional<std::uint64_t> x_parameter_index;
  std::optional<std::uint64_t> y_parameter_index;
  std::optional<json::Json> coordinates;  // an object, in the parameter's data units, as given
  std::optional<std::string> parent_gate_id;
  std::optional<std::string> parent_gate_name;
  std::optional<std::string> gate_id;
  std::optional<std::vector<std::string>> gate_ids;  // a quadrant set: its four ids and names
  std::optional<std::vector<std::string>> names;
  std::optional<std::string> quadrant_group_id;
  std::optional<std::string> operation;  // a boolean gate: and, or, not, over its operands
  std::optional<std::vector<std::string>> operand_gate_ids;
  std::optional<std::vector<std::string>> operand_names;
  std::optional<std::string> source;       // "gx-4" for the gating model's own gates
  std::optional<std::string> replaces;     // the name of the gate a replacement stands for
  std::optional<std::string> computed_by;  // the tool that measured the boundaries
  std::optional<std::string> confidence;
  std::optional<std::string> rationale;  // the model's reason, shown under the step
  std::optional<json::Json> provenance;  // an object: the measurement's evidence
  json::Json others = json::Json::object();

  // False only for a definition that was not a JSON object: it is sent as it came.
  bool is_object() const { return others.is_object(); }

  friend bool operator==(const ProposedGate&, const ProposedGate&) = default;
};

// What a field holds, on both sides of the wire.
enum class ProposedGateValue { Text, Index, Texts, Object };

template <class T>
struct ProposedGateField {
  std::string_view key;
  std::optional<T> ProposedGate::*member;
  ProposedGateValue value;
};

inline constexpr auto kProposedGateFields = std::tuple{
    ProposedGateField<std::string>{"name", &ProposedGate::name, ProposedGateValue::Text},
    ProposedGateField<std::string>{"requested_name", &ProposedGate::requested_name, ProposedGateValue::Text},
    ProposedGateField<std::string>{"gate_type", &ProposedGate::gate_type, ProposedGateValue::Text},
    ProposedGateField<std::uint64_t>{"x_parameter_index", &ProposedGate::x_parameter_index, ProposedGateValue::Index},
    ProposedGateField<std::uint64_t>{"y_parameter_index", &ProposedGate::y_parameter_index, ProposedGateValue::Index},
    ProposedGateField<json::Json>{"coordinates", &ProposedGate::coordinates, ProposedGateValue::Object},
    ProposedGateField<std::string>{"parent_gate_id", &ProposedGate::parent_gate_id, ProposedGateValue::Text},
    ProposedGateField<std::string>{"parent_gate_name", &ProposedGate::parent_gate_name, ProposedGateValue::Text},
    ProposedGateField<std::string>{"gate_id", &ProposedGate::gate_id, ProposedGateValue::Text},
    ProposedGateField<std::vector<std::string>>{"gate_ids", &ProposedGate::gate_ids, ProposedGateValue::Texts},
    ProposedGateField<std::vector<std::string>>{"names", &ProposedGate::names, ProposedGateValue::Texts},
    ProposedGateField<std::string>{"quadrant_group_id", &ProposedGate::quadrant_group_id, ProposedGateValue::Text},
    ProposedGateField<std::string>{"operation", &ProposedGate::operation, ProposedGateValue::Text},
    ProposedGateField<std::vector<std::string>>{"operand_gate_ids", &ProposedGate::operand_gate_ids,
                                                ProposedGateValue::Texts},
    ProposedGateField<std::vector<std::string>>{"operand_names", &ProposedGate::operand_names,
                                                ProposedGateValue::Texts},
    ProposedGateField<std::string>{"source", &ProposedGate::source, ProposedGateValue::Text},
    ProposedGateField<std::string>{"replaces", &ProposedGate::replaces, ProposedGateValue::Text},
    ProposedGateField<std::string>{"computed_by", &ProposedGate::computed_by, ProposedGateValue::Text},
    ProposedGateField<std::string>{"confidence", &ProposedGate::confidence, ProposedGateValue::Text},
    ProposedGateField<std::string>{"rationale", &ProposedGate::rationale, ProposedGateValue::Text},
    ProposedGateField<json::Json>{"provenance", &ProposedGate::provenance, ProposedGateValue::Object},
};

// The record of a definition: each key to its field when the value has the field's type, the rest
// to `others`.
ProposedGate proposed_gate_from_json(const json::Json& definition);

// The definition again: `others` with the fields that are set written over it (a field set by the
// program wins over a value of another type that the call gave under its key).
json::Json to_json(const ProposedGate& gate);

// The name trimmed, or "Unnamed Gate" when it is missing or blank.
std::string proposed_gate_name(const ProposedGate& gate);

}  // namespace morvantix::ai
