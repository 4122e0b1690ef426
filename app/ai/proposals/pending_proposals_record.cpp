// The record of one gate proposed in a request: its id, names and keys, the signature of its
// arguments, its line in list_gates answers, its axes, lineage, population definition, marker
// population and role. Every proposal step appends its proposals through proposal_from_call.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"
#include "core/gating/uuid.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

// Keeps the first 12 of the 32 hex digits, so a UUID starting 3f2b8c1e-9a40 becomes
// g-3f2b8c1e9a40. In a version 4 UUID the fixed version digit is the thirteenth, so all 48 bits
// kept are random. The result is not compared with ids already in use.
std::string new_gate_id() {
  std::string hex = gating::Uuid::random_v4().to_string();
  std::erase(hex, '-');
  return "g-" + hex.substr(0, 12);
}

namespace {

// Writes equal values as equal text, recursing through arrays and objects. Every number goes
// through double, so 100 and 100.0 come out the same. Array order is kept and therefore counts as
// a difference.
void append_canonical(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: numbers::append_f64(out, value.get<double>()); break;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_canonical(out, item);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {  // the keys in byte order
        if (!first) out.push_back(',');
        first = false;
        // Dumping the key as a JSON string quotes and escapes it. The replace handler substitutes
        // invalid UTF-8, where the default handler would throw.
        out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out.push_back(':');
        append_canonical(out, it.value());
      }
      out.push_back('}');
      break;
    }
    default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); break;
  }
}

std::optional<std::string> text_of(const Json& arguments, const char* key) {
  if (const std::string* text = text_argument(arguments, key)) return *text;
  return std::nullopt;
}

// Leaves out untouched on failure, so callers must initialise it and test the result.
bool whole_index(const Json& arguments, const char* key, std::uint64_t& out) {
  const auto value = index_argument(arguments, key);
  if (!value) return false;
  out = *value;
  return true;
}

gate_validation::GateLineageStep step_of(const PendingProposal& proposal) {
  return {proposal.name, proposal.axis_indices, std::nullopt};
}

// Nearest first: the proposal itself, then its stored ancestors. A CD4+ gate under Lymphocytes
// under Singlets gives those three in that order.
gate_validation::Lineage pending_lineage(const PendingProposal& proposal) {
  gate_validation::Lineage lineage{step_of(proposal)};
  lineage.insert(lineage.end(), proposal.lineage.begin(), proposal.lineage.end());
  return lineage;
}

}  // namespace

std::string proposal_name(const Json& arguments) {
  const std::string* text = text_argument(arguments, "name");
  const std::string_view trimmed = text ? unicode::trim(*text) : std::string_view();
  return trimmed.empty() ? std::string("Unnamed Gate") : std::string(trimmed);
}

// Folding ASCII case keeps the byte length, so ids of different sizes can be rejected before any
// text is converted.
bool same_id_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && unicode::ascii_to_lower(a) == unicode::ascii_to_lower(b);
}

// Drops the keys that label a gate without changing its shape, working on a copy. Since
// parent_gate_id is dropped too, anyone comparing signatures must compare the parent id as well,
// as create_quadrant_gates does.
std::string argument_signature(const Json& arguments) {
  Json copy = arguments;
  if (copy.is_object()) {
    for (const char* key : {"name", "computed_by", "source", "gate_id", "requested_name", "parent_gate_id"}) {
      copy.erase(key);
    }
  }
  std::string out;
  append_canonical(out, copy);
  return out;
}

gate_validation::ParentResolution proposal_parent_lineage(std::span<const PendingProposal> proposals,
                                                          const Json& arguments,
                                                          std::span<const GateContextEntry> gates) {
  const auto reference = gate_validation::read_parent_reference(arguments);
  // No reference means the whole file: a lineage that is empty but still counts as resolved.
  if (!reference.id && !reference.name) return {gate_validation::Lineage{}, {}};
  // An id is looked up among existing gates first, then among pending proposals. If neither has
  // it, the search goes on by text instead of failing here.
  if (reference.id) {
    if (auto gate = std::ranges::find(gates, *reference.id, &GateContextEntry::id); gate != gates.end()) {
      return {gate_validation::gate_lineage(*gate, gates), {}};
    }
    if (auto p = std::ranges::find(proposals, *reference.id, &PendingProposal::id); p != proposals.end()) {
      return {pending_lineage(*p), {}};
    }
  }
  // An unmatched id is tried as a name when no name was given, so a parent_gate_id of "Singlets"
  // finds a pending gate called Singlets.
  const std::string& text = reference.name ? *reference.name : *reference.id;
  // Searched from the newest back, so the latest of several pending gates with one name is taken.
  // Pending names are also tried before the existing gates below.
  for (auto it = proposals.rbegin(); it != proposals.rend(); ++it) {
    if (it->name == text) return {pending_lineage(*it), {}};
  }
  return gate_validation::resolve_parent_gate(arguments, gates);
}

// Appends exactly one record and never refuses. An unresolved parent only leaves the lineage and
// definition empty, so callers that need a valid parent must check it first. The parent is looked
// up before the append, so a gate cannot become its own parent.
void proposal_from_call(std::vector<PendingProposal>& proposals, const Json& arguments,
                        std::span<const GateContextEntry> gates,
                        std::optional<std::span<const gate_validation::PanelChannel>> channels) {
  PendingProposal p;
  p.name = proposal_name(arguments);
  p.requested_name = text_of(arguments, "requested_name");
  const auto given_id = text_of(arguments, "gate_id");
  p.id = given_id ? *given_id : new_gate_id();

  auto lineage = proposal_parent_lineage(proposals, arguments, gates);
  if (lineage.lineage) p.lineage = std::move(*lineage.lineage);

  p.name_key = unicode::to_lower(unicode::trim(p.name));
  p.requested_key = p.requested_name ? unicode::to_lower(unicode::trim(*p.requested_name)) : p.name_key;
  p.signature = argument_signature(arguments);
  p.parent_gate_id = text_of(arguments, "parent_gate_id");

  if (auto own = arguments.is_object() ? gate_validation::gate_coordinates_from_args(arguments) : std::nullopt) {
    const auto reference = gate_validation::read_parent_reference(arguments);
    if (!reference.id && !reference.name) {
      p.definition = std::move(own);
    } else {
      // A gate inside a parent is defined as the parent's population And its own shape, so a range
      // from 200 to 900 under Singlets holds only singlets in that range. When the parent's
      // population is unknown, the definition stays empty rather than describing the gate as if it
      // covered the whole file.
      const auto parent = parent_population_label(proposals, arguments, gates);
      if (const auto* resolved = std::get_if<ResolvedParent>(&parent); resolved && resolved->population) {
        gating::BooleanSpec both{gating::BooleanOp::And, {*resolved->population, std::move(*own)}};
        p.definition = gating::GateSpec(std::move(both));
      }
    }
  }

  std::uint64_t x = 0;
  std::uint64_t y = 0;
  const bool has_x = whole_index(arguments, "x_parameter_index", x);
  const bool has_y = whole_index(arguments, "y_parameter_index", y);
  if (has_x) p.axis_indices.push_back(x);
  if (has_y) p.axis_indices.push_back(y);

  if (arguments.is_object() && channels) p.role = proposers::qc_kind_of_args(arguments, *channels);

  p.marker_population = name_claim_set(p.name);
  // Claims from the ancestors' names are added to those of the gate's own name, so the marker
  // population covers the whole path down to this gate.
  for (const auto& step : p.lineage) p.marker_population.merge(name_claim_set(step.name));

  const auto gate_type = text_of(arguments, "gate_type");
  std::string axes;
  if (has_x) {
    // A range shows only its x axis even if a y index was sent: " on [3]" rather than " on [3] vs
    // [5]".
    axes = (!has_y || gate_type == "range") ? fmt::format(" on [{}]", x) : fmt::format(" on [{}] vs [{}]", x, y);
  }
  const auto parent_name = text_of(arguments, "parent_gate_name");
  const std::string parent = parent_name && !unicode::trim(*parent_name).empty()
                                 ? fmt::format(", parent: {}", quoted_text(*parent_name))
                                 : std::string();
  // Reads like "CD4+ [g-3f2b8c1e9a40] (rectangle on [3] vs [5], parent: Lymphocytes)". The id
  // appears only when the arguments carried one; an id generated above is left out.
  p.description = fmt::format("{}{} ({}{}{})", quoted_text(p.name),
                              given_id ? fmt::format(" [{}]", quoted_text(*given_id)) : std::string(),
                              gate_type ? quoted_text(*gate_type) : std::string("gate"), axes, parent);
  proposals.push_back(std::move(p));
}

}  // namespace morvantix::ai::pending_proposals
