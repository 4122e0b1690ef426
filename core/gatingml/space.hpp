#pragma once
// Compensation spaces of Gating-ML documents: the space a gate's coordinates were drawn in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::gatingml {

// How a document names the compensation of a dimension (its compensation-ref).
struct CompensationSpace {
  enum class Kind : std::uint8_t { Uncompensated, Acquisition, Matrix };
  Kind kind = Kind::Uncompensated;
  std::string id;  // Matrix only

  static CompensationSpace uncompensated() { return {Kind::Uncompensated, {}}; }
  static CompensationSpace acquisition() { return {Kind::Acquisition, {}}; }
  static CompensationSpace matrix(std::string id) { return {Kind::Matrix, std::move(id)}; }

  // The compensation-ref text: "uncompensated", "FCS" (the file's own spillover) or the matrix id.
  std::string_view reference() const;
  // {"kind": "uncompensated"}, {"kind": "acquisition"} or {"kind": "matrix", "id": ...}
  json::OrderedJson to_json() const;
  std::string debug_text() const;  // Uncompensated, Acquisition, Matrix { id: "..." }

  friend bool operator==(const CompensationSpace&, const CompensationSpace&) = default;
};

// A matrix as the application holds it: channel names and row-major values.
struct MatrixJson {
  std::vector<std::string> channels;
  std::vector<double> values;

  json::OrderedJson to_json() const;  // {"channels": [...], "values": [...]}
  friend bool operator==(const MatrixJson&, const MatrixJson&) = default;
};

// The space handed to the export: a JSON object tagged by "kind" ("uncompensated",
// "acquisition", or "matrix" with "channels" and row-major "values").
struct ExportSpace {
  CompensationSpace::Kind kind = CompensationSpace::Kind::Uncompensated;
  MatrixJson matrix;  // Matrix only: the file's channel names and the coefficients

  friend bool operator==(const ExportSpace&, const ExportSpace&) = default;
};

json::ReadStatus read_value(const json::Json& value, ExportSpace& out);

}  // namespace morvantix::gatingml
