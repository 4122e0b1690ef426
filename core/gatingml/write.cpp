/*
 * Writes gates as a Gating-ML 2.0 document. write_gating_ml checks and writes the compensation
 * matrix, passes the gates in turn to write_gate, which appends XML to one shared string, and then
 * wraps that text in the root element. A gate ends in one of three ways: written, omitted with a
 * reason, or an error that stops the export. Boolean gates recurse through write_boolean, which
 * writes their operands as gates of their own, with ids numbered by a counter shared by the whole
 * export.
 */
#include "core/gatingml/write.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/common/number_text.hpp"
#include "core/common/overloaded.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::gatingml {

namespace {

// XML 1.0 Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
bool allowed_in_xml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Works code point by code point and copies the original bytes of what needs no escape, so "a<b"
// becomes "a&lt;b" and other text passes unchanged. The attribute flag matters for line feeds and
// tabs alone.
std::string escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_code_point(text, pos);
    // A replacement character that was not spelled EF BF BD in the text stands for bytes that
    // could not be decoded, and is dropped. A genuine U+FFFD is kept.
    if (c == unicode::kReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD") continue;
    // XML 1.0 cannot carry these characters even as numeric references, so they are left out: "a",
    // 0x01, "b" becomes "ab". pos has already moved past the character, so the loop still
    // advances.
    if (!allowed_in_xml(c)) continue;
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;  // a reader would turn a literal one into a line feed
      // An XML reader turns a literal line feed or tab in an attribute value into a space, so
      // there both go out as references. In element text they survive as they are.
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      default: out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) { return escape(text, false); }
std::string xml_escape_attribute(std::string_view text) { return escape(text, true); }

namespace write {

namespace {

using gating::GateSpec;

constexpr std::string_view kGatingNamespace = "http://www.isac-net.org/std/Gating-ML/v2.0/gating";
constexpr std::string_view kDataTypeNamespace = "http://www.isac-net.org/std/Gating-ML/v2.0/datatypes";
constexpr std::string_view kTransformsNamespace = "http://www.isac-net.org/std/Gating-ML/v2.0/transformations";

std::string number(double value) { return numbers::format_f64(value); }

// The matrix's own channels and values are left behind here. Dimensions refer to it by kMatrixId,
// the id write_spectrum_matrix puts on the element, and the two have to stay equal for the
// references to resolve.
CompensationSpace compensation_space(const ExportSpace& space) {
  switch (space.kind) {
    case CompensationSpace::Kind::Uncompensated: return CompensationSpace::uncompensated();
    case CompensationSpace::Kind::Acquisition: return CompensationSpace::acquisition();
    case CompensationSpace::Kind::Matrix: return CompensationSpace::matrix(std::string(kMatrixId));
  }
  return CompensationSpace::uncompensated();
}

// Needs n * n values, which write_gating_ml has checked before the call.
void write_spectrum_matrix(std::string& out, const MatrixJson& matrix) {
  const std::size_t n = matrix.channels.size();
  fmt::format_to(std::back_inserter(out), "  <transforms:spectrumMatrix transforms:id=\"{}\">\n",
                 xml_escape_attribute(kMatrixId));
  // The matrix is square over one channel list, so the same names serve as its fluorochromes and
  // its detectors, in the same order as the rows and columns below.
  for (const std::string_view group : {"fluorochromes", "detectors"}) {
    fmt::format_to(std::back_inserter(out), "    <transforms:{}>\n", group);
    for (const auto& channel : matrix.channels) {
      fmt::format_to(std::back_inserter(out), "      <data-type:fcs-dimension data-type:name=\"{}\"/>\n",
                     xml_escape_attribute(channel));
    }
    fmt::format_to(std::back_inserter(out), "    </transforms:{}>\n", group);
  }
  for (std::size_t i = 0; i < n; ++i) {
    out += "    <transforms:spectrum>\n";
    for (std::size_t j = 0; j < n; ++j) {
      // Row-major: with 3 channels, row 1 and column 2 are values[1 * 3 + 2], which is values[5].
      fmt::format_to(std::back_inserter(out), "      <transforms:coefficient transforms:value=\"{}\"/>\n",
                     number(matrix.values[i * n + j]));
    }
    out += "    </transforms:spectrum>\n";
  }
  out += "  </transforms:spectrumMatrix>\n";
}

// A null name writes nothing, which is how the operands of a Boolean gate stay unnamed. An empty
// name still gets its element.
void write_name_line(std::string& out, const std::string* name) {
  if (!name) return;
  fmt::format_to(std::back_inserter(out), "    <data-type:custom_info><name>{}</name></data-type:custom_info>\n",
                 xml_escape(*name));
}

void write_coordinate(std::string& out, double value) {
  fmt::format_to(std::back_inserter(out), "      <gating:coordinate data-type:value=\"{}\"/>\n", number(value));
}

// The bounds of one quadrant: which side of each centre line it keeps.
struct QuadrantSides {
  bool x_lower, y_lower;  // true: the centre is the lower bound (the upper or right side is kept)
};

Result<GateWriteOutcome> written() { return GateWriteOutcome{true, {}}; }

// The factor from channel values to scale values of one channel.
double gain_of(std::span<const double> gains, std::size_t index) {
  // The gains may be fewer than the channels, or none at all. A missing, zero, negative, infinite
  // or NaN gain counts as 1, so callers can divide by the result without a check.
  const double gain = index < gains.size() ? gains[index] : 1;
  return std::isfinite(gain) && gain > 0 ? gain : 1;
}

// Writes the operands first, as full gates beside the Boolean one, then the Boolean element that
// refers to them by id. Operands get the same parent as the gate itself, so they apply to the same
// population. An operand may be Boolean too, and then the same steps run one level deeper through
// write_gate.
Result<GateWriteOutcome> write_boolean(std::string& out, std::string_view id, const std::string* name,
                                       const std::optional<std::string>& parent_id, const GateSpec::Boolean& g,
                                       std::span<const std::string> channel_names, const CompensationSpace& space,
                                       std::uint64_t& counter, std::span<const double> gains) {
  if (g.operands.empty()) return GateWriteOutcome{false, "a boolean gate with no operands"};
  const std::size_t start = out.size();
  std::vector<std::string> operand_ids;
  operand_ids.reserve(g.operands.size());
  for (const auto& operand : g.operands) {
    ++counter;
    // The counter is raised before use and not reset between gates. If gate "A" comes first and
    // its first operand is a Boolean gate with one plain operand, the ids are A_op1, A_op1_op2 and
    // then A_op3 for the second operand.
    operand_ids.push_back(fmt::format("{}_op{}", id, counter));
    auto outcome = write_gate(out, operand_ids.back(), nullptr, parent_id, operand, channel_names, space, counter,
                              gains);
    if (!outcome) return outcome;
    // An operand that cannot be written takes the whole Boolean gate with it, because a reference
    // to it would have no target. Its reason is handed up unchanged, so the omitted top-level gate
    // is reported with the reason of the operand at fault. The counter is not set back, which
    // merely leaves a gap in the numbers.
    if (!outcome->written) {
      out.resize(start);  // no orphaned operand elements stay behind
      return outcome;
    }
  }
  // Opened after the operands are complete, so their elements stand next to this one and not
  // inside it.
  write_element_head(out, "BooleanGate", id, parent_id);
  write_name_line(out, name);
  const std::string_view operation = gating::operation_name(g.operation);
  fmt::format_to(std::back_inserter(out), "    <gating:{}>\n", operation);
  for (const auto& operand_id : operand_ids) {
    fmt::format_to(std::back_inserter(out), "      <gating:gateReference gating:ref=\"{}\"/>\n",
                   xml_escape_attribute(operand_id));
  }
  fmt::format_to(std::back_inserter(out), "    </gating:{}>\n", operation);
  out += "  </gating:BooleanGate>\n";
  return written();
}

}  // namespace

// Leaves the element open: the caller adds the content and the matching end tag. Without a parent
// the parent_id attribute is left out.
void write_element_head(std::string& out, std::string_view element, std::string_view id,
                        const std::optional<std::string>& parent_id) {
  fmt::format_to(std::back_inserter(out), "  <gating:{} gating:id=\"{}\"", element, xml_escape_attribute(id));
  if (parent_id) fmt::format_to(std::back_inserter(out), " gating:parent_id=\"{}\"", xml_escape_attribute(*parent_id));
  out += ">\n";
}

Result<void> write_dimension(std::string& out, std::span<const std::string> channel_names, std::size_t index,
                             std::optional<double> min, std::optional<double> max, const CompensationSpace& space) {
  // Checked before anything is appended, and it guards the channel_names access below.
  if (index >= channel_names.size()) return fail(CoreError::invalid_parameter_index(index));
  fmt::format_to(std::back_inserter(out), "    <gating:dimension gating:compensation-ref=\"{}\"",
                 xml_escape_attribute(space.reference()));
  // A bound that is absent, infinite or NaN gets no attribute, which leaves that side open. A
  // range from minus infinity to 5 is written with a maximum alone.
  if (min && std::isfinite(*min)) fmt::format_to(std::back_inserter(out), " gating:min=\"{}\"", number(*min));
  if (max && std::isfinite(*max)) fmt::format_to(std::back_inserter(out), " gating:max=\"{}\"", number(*max));
  out += ">\n";
  fmt::format_to(std::back_inserter(out), "      <data-type:fcs-dimension data-type:name=\"{}\"/>\n",
                 xml_escape_attribute(channel_names[index]));
  out += "    </gating:dimension>\n";
  return {};
}

// Appends the finished elements of one gate to out. When the outcome is "not written", out has its
// former length again: the omitted cases either append nothing or, in write_boolean, cut their
// text off. name may be null.
Result<GateWriteOutcome> write_gate(std::string& out, std::string_view id, const std::string* name,
                                    const std::optional<std::string>& parent_id, const GateSpec& gate,
                                    std::span<const std::string> channel_names, const CompensationSpace& space,
                                    std::uint64_t& counter, std::span<const double> gains) {
  // A failed dimension fails the whole export, so what was appended before it does not matter.
  // Bounds go out as scale values: channel values divided by the gain. A Gating-ML interval
  // excludes its maximum while rectangles and ranges include theirs, so their written maximum is
  // the smallest value above it; a quadrant's upper side already excludes its centre.
  enum class Max : bool { Excluded, Included };
  // The bounds are parameters taken by value, so changing them here leaves the gate alone. The
  // division comes before the step to the next double, as rounding in a later division could undo
  // that step. With gain 2, an included maximum of 200 becomes 100 and then the next double above
  // 100, so a scale value of exactly 100 is still inside.
  auto dimension = [&](std::size_t index, std::optional<double> min, std::optional<double> max, Max kind) {
    const double gain = gain_of(gains, index);
    if (min) *min /= gain;
    if (max) *max /= gain;
    if (max && kind == Max::Included) *max = std::nextafter(*max, std::numeric_limits<double>::infinity());
    return write_dimension(out, channel_names, index, min, max, space);
  };
  using Written = Result<GateWriteOutcome>;
  return std::visit(
      common::Overloaded{
          [&](const GateSpec::Boolean& g) -> Written {
            return write_boolean(out, id, name, parent_id, g, channel_names, space, counter, gains);
          },
          [](const GateSpec::Label&) -> Written {
            return GateWriteOutcome{false,
                                    "a population defined by per-cell labels has no equivalent in Gating-ML, which "
                                    "describes gates as geometry over channels"};
          },
          [&](const GateSpec::Rectangle& g) -> Written {
            write_element_head(out, "RectangleGate", id, parent_id);
            write_name_line(out, name);
            if (auto r = dimension(g.x_param_index, g.x_min, g.x_max, Max::Included); !r) return fail(r.error());
            if (auto r = dimension(g.y_param_index, g.y_min, g.y_max, Max::Included); !r) return fail(r.error());
            out += "  </gating:RectangleGate>\n";
            return written();
          },
          [&](const GateSpec::Range& g) -> Written {
            // A range is a rectangle gate with a single dimension.
            write_element_head(out, "RectangleGate", id, parent_id);
            write_name_line(out, name);
            if (auto r = dimension(g.param_index, g.min, g.max, Max::Included); !r) return fail(r.error());
            out += "  </gating:RectangleGate>\n";
            return written();
          },
          [&](const GateSpec::Quadrant& g) -> Written {
            if (g.quadrant_index > 3) {
              // Writing it as some other quadrant would select other events than the gate does.
              return fail(CoreError::invalid_gate(fmt::format(
                  "the quadrant gate '{}' has the quadrant index {}, but only 0 (upper right) to 3 (lower right) "
                  "exist; correct or delete the gate and export again",
                  name && !name->empty() ? *name : std::string(id), g.quadrant_index)));
            }
            // Indexed by quadrant_index, which the check above keeps within 0 to 3. The order runs
            // counter-clockwise: upper right, upper left, lower left, lower right.
            static constexpr QuadrantSides kSides[] = {{true, true}, {false, true}, {false, false}, {true, false}};
            const QuadrantSides sides = kSides[g.quadrant_index];
            // lower and upper get the same flag, so exactly one of them yields the centre and the
            // other side stays open. For quadrant 1 with its centre at (500, 300), x gets the
            // maximum 500 and y the minimum 300. A value equal to the centre belongs to the upper
            // or right side, so neighbouring quadrants do not overlap.
            auto lower = [](bool is_lower, double centre) {
              return is_lower ? std::optional<double>(centre) : std::nullopt;
            };
            auto upper = [](bool is_lower, double centre) {
              return is_lower ? std::nullopt : std::optional<double>(centre);
            };
            write_element_head(out, "RectangleGate", id, parent_id);
            write_name_line(out, name);
            if (auto r = dimension(g.x_param_index, lower(sides.x_lower, g.center_x), upper(sides.x_lower, g.center_x),
                                   Max::Excluded);
                !r) {
              return fail(r.error());
            }
            if (auto r = dimension(g.y_param_index, lower(sides.y_lower, g.center_y), upper(sides.y_lower, g.center_y),
                                   Max::Excluded);
                !r) {
              return fail(r.error());
            }
            out += "  </gating:RectangleGate>\n";
            return written();
          },
          [&](const GateSpec::Polygon& g) -> Written {
            write_element_head(out, "PolygonGate", id, parent_id);
            write_name_line(out, name);
            // These dimensions have no bounds and just name the channels. Their order, x then y,
            // is also the order of the two coordinates in each vertex.
            if (auto r = dimension(g.x_param_index, std::nullopt, std::nullopt, Max::Excluded); !r) {
              return fail(r.error());
            }
            if (auto r = dimension(g.y_param_index, std::nullopt, std::nullopt, Max::Excluded); !r) {
              return fail(r.error());
            }
            // The dimension helper scales bounds only, so the vertices are divided here: with gain
            // 4, a vertex at 100 goes out as 25.
            const double gx = gain_of(gains, g.x_param_index), gy = gain_of(gains, g.y_param_index);
            for (const auto& [x, y] : g.vertices) {
              out += "    <gating:vertex>\n";
              write_coordinate(out, x / gx);
              write_coordinate(out, y / gy);
              out += "    </gating:vertex>\n";
            }
            out += "  </gating:PolygonGate>\n";
            return written();
          },
          [&](const GateSpec::Ellipse& e) -> Written {
            write_element_head(out, "EllipsoidGate", id, parent_id);
            write_name_line(out, name);
            if (auto r = dimension(e.x_param_index, std::nullopt, std::nullopt, Max::Excluded); !r) {
              return fail(r.error());
            }
            if (auto r = dimension(e.y_param_index, std::nullopt, std::nullopt, Max::Excluded); !r) {
              return fail(r.error());
            }
            // The points p with (p - mean)' inverse(covariance) (p - mean) <= 1.
            const double c = std::cos(e.rotation), s = std::sin(e.rotation);
            const double a = e.radius_x * e.radius_x, b = e.radius_y * e.radius_y;
            const double gx = gain_of(gains, e.x_param_index), gy = gain_of(gains, e.y_param_index);
            // Dividing the axes by their gains divides a covariance entry by the gains of both its
            // axes. With gx = 2, an xx of 4 becomes 1, matching a radius that shrinks from 2 to 1.
            const double xx = ((s * s) * b + (c * c) * a) / (gx * gx);
            const double xy = ((a - b) * (c * s)) / (gx * gy);
            const double yy = (b * (c * c) + (s * s) * a) / (gy * gy);
            out += "    <gating:mean>\n";
            write_coordinate(out, e.center_x / gx);
            write_coordinate(out, e.center_y / gy);
            out += "    </gating:mean>\n";
            out += "    <gating:covarianceMatrix>\n";
            // The matrix is symmetric, so xy appears in both rows.
            for (const auto& [first, second] : {std::pair{xx, xy}, std::pair{xy, yy}}) {
              fmt::format_to(std::back_inserter(out),
                             "      <gating:row><gating:entry data-type:value=\"{}\"/><gating:entry "
                             "data-type:value=\"{}\"/></gating:row>\n",
                             number(first), number(second));
            }
            out += "    </gating:covarianceMatrix>\n";
            // The radii are already in the covariance, so the border of the ellipse lies at
            // squared distance 1. Another value here would resize the gate.
            out += "    <gating:distanceSquare data-type:value=\"1\"/>\n";
            out += "  </gating:EllipsoidGate>\n";
            return written();
          },
      },
      gate.value);
}

// One gain per parameter, in parameter order, so the result can be indexed like the channel names.
// A logarithmic parameter gets 1 whatever gain it states. Values that are not usable as a divisor
// pass through here and are replaced in gain_of.
std::vector<double> channel_gains(const fcs::FcsText& text) {
  std::vector<double> gains;
  gains.reserve(text.parameters.size());
  for (const auto& parameter : text.parameters) {
    gains.push_back(parameter.amplification.is_logarithmic() ? 1 : parameter.gain.value_or(1));
  }
  return gains;
}

// Builds the body first and the document around it at the end, so an error on the way returns no
// partial document. Gates are written in the order given, and an omitted one does not stop those
// after it.
Result<GatingMlExport> write_gating_ml(std::span<const GateForExport> gates, std::span<const std::string> channel_names,
                                       const ExportSpace& space, std::span<const double> gains) {
  if (space.kind == CompensationSpace::Kind::Matrix) {
    const std::size_t n = space.matrix.channels.size();
    // 3 channels need exactly 9 coefficients. write_spectrum_matrix relies on this when it indexes
    // the values, and an empty matrix is refused as well.
    if (n == 0 || space.matrix.values.size() != n * n) {
      return fail(CoreError::invalid_gate(
          fmt::format("the compensation matrix has {} channels and {} coefficients", n, space.matrix.values.size())));
    }
  }
  const CompensationSpace reference = compensation_space(space);
  std::string body;
  // For the other two kinds no matrix element is written, as "uncompensated" and "FCS" need no
  // definition in the document.
  if (space.kind == CompensationSpace::Kind::Matrix) write_spectrum_matrix(body, space.matrix);

  GatingMlExport result;
  // One counter for all gates, so operands of different gates get different numbers even if two
  // gates share an id.
  std::uint64_t counter = 0;
  for (const auto& gate : gates) {
    auto outcome = write_gate(body, gate.id, &gate.name, gate.parent_id, gate.gate, channel_names, reference, counter,
                              gains);
    if (!outcome) return fail(outcome.error());
    if (outcome->written) {
      ++result.written;
    } else {
      // The entry reads "name: reason", and the gate is not counted in written.
      result.omitted.push_back(fmt::format("{}: {}", gate.name, outcome->reason));
    }
  }

  std::string& doc = result.document;
  // Room for the body plus the declaration and root tags, to avoid copying while the text grows.
  doc.reserve(body.size() + 400);
  doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The prefixes gating, data-type and transforms are spelled out in the functions that write the
  // body, so the ones declared here have to match them.
  fmt::format_to(std::back_inserter(doc),
                 "<gating:Gating-ML xmlns:gating=\"{}\" xmlns:data-type=\"{}\" xmlns:transforms=\"{}\">\n",
                 kGatingNamespace, kDataTypeNamespace, kTransformsNamespace);
  doc += body;
  doc += "</gating:Gating-ML>\n";
  return result;
}

}  // namespace write
}  // namespace morvantix::gatingml
