/*
 * Converts compensation spaces to their reference text, JSON and debug text, and reads the space
 * for an export from JSON. read_value picks the case by the "kind" string and takes the matrix
 * from the same object. A "matrix" object written by CompensationSpace holds an id, while the one
 * read here needs channels and values, so the two forms are not interchangeable.
 */
#include "core/gatingml/space.hpp"

namespace morvantix::gatingml {

// For a matrix the view points into id, so it is valid as long as this object lives and id is
// unchanged.
std::string_view CompensationSpace::reference() const {
  switch (kind) {
    case Kind::Uncompensated: return "uncompensated";
    case Kind::Acquisition: return "FCS";
    case Kind::Matrix: return id;
  }
  return "uncompensated";
}

json::OrderedJson CompensationSpace::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  switch (kind) {
    case Kind::Uncompensated: out["kind"] = "uncompensated"; break;
    case Kind::Acquisition: out["kind"] = "acquisition"; break;
    case Kind::Matrix:
      out["kind"] = "matrix";
      out["id"] = id;
      break;
  }
  return out;
}

std::string CompensationSpace::debug_text() const {
  switch (kind) {
    case Kind::Uncompensated: return "Uncompensated";
    case Kind::Acquisition: return "Acquisition";
    case Kind::Matrix: return "Matrix { id: " + json::debug_quote(id) + " }";
  }
  return "Uncompensated";
}

json::OrderedJson MatrixJson::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  out["channels"] = channels;
  out["values"] = values;
  return out;
}

json::ReadStatus read_value(const json::Json& value, ExportSpace& out) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "internally tagged enum ExportSpace"));
  const auto tag = value.find("kind");
  if (tag == value.end()) return std::unexpected(json::missing_field("kind"));
  if (!tag->is_string()) return std::unexpected(json::invalid_type(*tag, "variant identifier"));
  const auto& kind = tag->get_ref<const std::string&>();
  // Clears a matrix left from earlier use. Failures above leave out untouched; an unknown kind
  // leaves it at its default.
  out = ExportSpace{};
  if (kind == "uncompensated") return {};
  if (kind == "acquisition") {
    out.kind = CompensationSpace::Kind::Acquisition;
    return {};
  }
  if (kind == "matrix") {
    out.kind = CompensationSpace::Kind::Matrix;
    // The number of values is not compared with the channels here; write_gating_ml does that.
    return json::read_record(value, "ExportSpace::Matrix", json::field("channels", out.matrix.channels),
                             json::field("values", out.matrix.values));
  }
  return std::unexpected(json::unknown_variant(kind, {"uncompensated", "acquisition", "matrix"}));
}

}  // namespace morvantix::gatingml
