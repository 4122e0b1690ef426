#pragma once
// Writing gates as a Gating-ML 2.0 document.
//
// Rectangles, ranges and quadrants become rectangle gates, ellipses ellipsoid gates with a
// covariance matrix, boolean gates reference their operands written as gates of their own.
// Label populations have no Gating-ML form and are left out with a reason.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/error.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/gate_definition.hpp"
#include "core/gatingml/space.hpp"

namespace morvantix::gatingml {

// The text for XML element content and attribute values: & < > " ' as entity references,
// characters that XML 1.0 forbids (and bytes that are not UTF-8) dropped, everything else as is.
std::string xml_escape(std::string_view text);
// xml_escape, and tabs and line breaks as character references, so that they survive the
// attribute-value normalisation of XML readers.
std::string xml_escape_attribute(std::string_view text);

namespace write {

struct GateForExport {
  std::string id;
  std::string name;  // may be empty
  gating::GateSpec gate;
  std::optional<std::string> parent_id;
};

struct GatingMlExport {
  std::string document;
  std::uint64_t written = 0;
  std::vector<std::string> omitted;  // "{name}: {reason}", in input order
};

// The id of the spectrum matrix written for a matrix space.
inline constexpr std::string_view kMatrixId = "Morvantix";

// The whole document. Fails (InvalidGate) for a matrix space without channels or with a value
// count other than n x n, for a parameter index beyond the channel names (InvalidParameterIndex),
// and for a quadrant gate whose index is not 0 to 3 (InvalidGate naming the gate).
// Gating-ML intervals exclude their maximum: the maximum of a rectangle or range, which the gate
// includes, is written as the next number above it.
// `gains` holds, per channel, the $PnG of linearly amplified parameters: coordinates are divided
// by it to write Gating-ML scale values. Missing entries, and gains that are not finite positive
// numbers, count as 1.
Result<GatingMlExport> write_gating_ml(std::span<const GateForExport> gates, std::span<const std::string> channel_names,
                                       const ExportSpace& space, std::span<const double> gains = {});

// The gains of a file's parameters for write_gating_ml: $PnG for linear parameters, else 1.
std::vector<double> channel_gains(const fcs::FcsText& text);

struct GateWriteOutcome {
  bool written = false;
  std::string reason;  // why the gate was left out
};

// Appends one gate element (after the elements of its operands, for a boolean gate). `counter`
// numbers operand elements across the document. A boolean gate that is left out removes the
// operand elements it had already written.
Result<GateWriteOutcome> write_gate(std::string& out, std::string_view id, const std::string* name,
                                    const std::optional<std::string>& parent_id, const gating::GateSpec& gate,
                                    std::span<const std::string> channel_names, const CompensationSpace& space,
                                    std::uint64_t& counter, std::span<const double> gains = {});

// `<gating:{element} gating:id="{id}"[ gating:parent_id="{parent}"]>` on one line.
void write_element_head(std::string& out, std::string_view element, std::string_view id,
                        const std::optional<std::string>& parent_id);

// One dimension element; a bound that is absent or not finite is not written.
Result<void> write_dimension(std::string& out, std::span<const std::string> channel_names, std::size_t index,
                             std::optional<double> min, std::optional<double> max, const CompensationSpace& space);

}  // namespace write
}  // namespace morvantix::gatingml
