#pragma once
// Importing the gates of a Gating-ML document over the channels of an open file, in the one
// compensation space in which most of them can be used, with a report of those left out.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/gate_definition.hpp"
#include "core/gatingml/issue.hpp"
#include "core/gatingml/read_context.hpp"
#include "core/gatingml/space.hpp"

namespace morvantix::gatingml {

struct ImportedGate {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  gating::GateSpec gate;
  friend bool operator==(const ImportedGate&, const ImportedGate&) = default;
};

struct SkippedGate {
  GatingMlIssueKind reason;
  std::string id;
  std::string name;
  friend bool operator==(const SkippedGate&, const SkippedGate&) = default;
};

struct MarkerBinding {
  std::string gate;     // the imported gate's name
  std::string marker;   // the channel name as the document writes it
  std::string channel;  // the $PnN it was bound to
  friend bool operator==(const MarkerBinding&, const MarkerBinding&) = default;
};

struct GatingMlImport {
  std::vector<ImportedGate> gates;
  std::vector<SkippedGate> skipped;
  std::vector<MarkerBinding> marker_bindings;
  std::optional<CompensationSpace> switch_to;  // the space the file should switch to, when needed
  std::optional<MatrixJson> switch_matrix;     // the matrix to apply with a switch to a matrix space

  // {"gates", "skipped", "markerBindings", "switchTo", "switchMatrix"}
  json::OrderedJson to_json() const;
};

namespace read {

// One gate element of the document, read once per import.
struct GateRecord {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::optional<GatingMlIssueKind> issue;  // when set, the fields below are empty
  std::optional<std::size_t> own_matrix;   // the matrix of its first compensated dimension
  std::vector<DimensionBinding> bindings;
  std::vector<BoundMarker> markers;
  gating::GateSpec gate;
};

// Every gate element directly below the root, in document order.
std::vector<GateRecord> read_gate_records(const pugi::xml_node& root, const ImportContext& context);

// Whether the bindings fit the space of matrix `matrix` (none: uncompensated): every compensated
// binding uses it, and it covers none of the channels declared uncompensated.
bool fits_space(const MatrixRegistry& registry, std::span<const DimensionBinding> bindings,
                std::optional<std::size_t> matrix);

// Importable (monostate), or the reason a gate is not, for each record in order, when the gates
// are taken over in the space of `candidate`. An OtherSpace reason leaves `chosen` to the report.
using Outcome = std::variant<std::monostate, GatingMlIssueKind>;
std::vector<Outcome> resolve_outcomes(std::span<const GateRecord> records, const MatrixRegistry& registry,
                                      std::optional<std::size_t> candidate);

// The whole import. Fails only when the document is refused (InvalidGate).
Result<GatingMlImport> import_gating_ml(std::string_view document, std::span<const ImportChannel> channels,
                                        const std::optional<fcs::Spillover>& acquisition,
                                        const std::optional<MatrixJson>& current);

}  // namespace read
}  // namespace morvantix::gatingml
