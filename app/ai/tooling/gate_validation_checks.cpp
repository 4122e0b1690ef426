// The checks of a gate that the assistant describes as flat tool arguments, against the active
// file: channel indices, coordinates and their overlap with the channels' data, the markers the
// gate's name claims, and the axes of a singlet gate. The data ranges come from a table that lives
// for one check. Also the readers of the same flat arguments and the word splitting of chat
// messages.

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/data/event_columns.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::gate_validation {

namespace {

using json::Json;

// The pointer borrows from `object` and is null both for a missing key and for a value that is no
// object. A key holding JSON null gives a valid pointer, so presence and usability are separate
// questions; check_singlet_axes relies on that.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// A finite JSON number; an infinite one (1e400) counts as no number, so it can never stand as a
// boundary.
std::optional<double> finite_number(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Negative numbers, fractions, strings and a missing value all give none, so callers cannot tell a
// bad index from an absent one. A number written as 3.0 is stored as floating point and gives none
// too.
std::optional<std::uint64_t> non_negative_integer(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // An integer stored as signed may still be zero or more, so the sign is tested before the cast;
  // without the test, -1 would turn into a huge index.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

// A missing key and a value of another type both read as the empty string.
std::string text_or_empty(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  return value && value->is_string() ? value->get<std::string>() : std::string{};
}

// The nearest integer (an exact tie to the even one), without a decimal point; never "-0".
std::string whole(double v) {
  // Infinities reach this from a channel without finite values and print as "inf" and "-inf".
  if (!std::isfinite(v)) return fmt::format("{}", v);
  double r = std::nearbyint(v);
  // Negative zero compares equal to 0, so this assignment drops its sign: -0.3 rounds to -0.0 and
  // prints as "0".
  if (r == 0) r = 0;
  return fmt::format("{:.0f}", r);
}

// The interval a gate covers along one axis, collected while the shape is read and compared with
// the channel's data afterwards. `axis` is empty when the arguments give no usable index; such an
// extent is skipped in the comparison.
struct Extent {
  std::optional<std::uint64_t> axis;
  std::string_view name;  // "x" or "y"
  double low = 0, high = 0;
};

// Gives "[0] FSC-A () vs [1] FSC-H ()" for two axes without labels, and an empty text when there
// are none.
std::string channels_text(std::span<const PanelChannel> channels, std::span<const std::uint64_t> axes) {
  std::vector<std::string> parts;
  for (const std::uint64_t axis : axes) parts.push_back(channel_text(channels, axis));
  return fmt::format("{}", fmt::join(parts, " vs "));
}

// Matches top-level keys by suffix, so x_parameter_index and y_parameter_index share one rule, and
// looks inside parameter_indices element by element. With n = 12, x_parameter_index = 12 gives
// "parameter_out_of_range:x_parameter_index=12:file_has_12", as 11 is the last index. `arguments`
// must be an object because it.key() is read; check_gate_args tests that first.
void check_indices(const Json& arguments, std::uint64_t n, std::vector<std::string>& codes) {
  constexpr std::string_view kSuffix = "parameter_index";
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string& key = it.key();
    if (key.size() >= kSuffix.size() && key.ends_with(kSuffix)) {
      if (auto i = non_negative_integer(&it.value()); i && *i >= n) {
        codes.push_back(fmt::format("parameter_out_of_range:{}={}:file_has_{}", key, *i, n));
      }
    } else if (key == "parameter_indices" && it.value().is_array()) {
      for (const Json& element : it.value()) {
        if (auto i = non_negative_integer(&element); i && *i >= n) {
          codes.push_back(fmt::format("parameter_out_of_range:parameter_indices={}:file_has_{}", *i, n));
        }
      }
    }
  }
}

// Works in two passes: the shape is read into codes and extents, then every extent with a usable
// axis is compared with its channel's data. An extent is added only when its numbers could be
// read, so a missing coordinate is not reported a second time as a mismatch with the data.
void check_coordinates(const GateCheckInput& input, std::vector<std::string>& codes) {
  const Json& arguments = input.arguments;
  const std::string gate_type = text_or_empty(arguments, "gate_type");
  const Json* coordinates = member(arguments, "coordinates");
  if (!coordinates || !coordinates->is_object()) {
    // Arguments with neither a gate_type nor a coordinates object describe no shape, and pass
    // without a code.
    if (!gate_type.empty()) codes.emplace_back("coordinates_not_an_object");
    return;
  }
  const auto x_axis = non_negative_integer(member(arguments, "x_parameter_index"));
  const auto y_axis = non_negative_integer(member(arguments, "y_parameter_index"));
  // A range gate lies on the x channel alone; every other type needs a second axis.
  if (gate_type != "range" && !y_axis) codes.push_back(fmt::format("missing_y_parameter_index:for_{}", gate_type));

  std::vector<Extent> extents;
  auto required = [&](std::string_view key) {
    auto v = finite_number(member(*coordinates, key));
    if (!v) codes.push_back(fmt::format("missing_coordinate:{}", key));
    return v;
  };
  auto interval = [&](std::string_view low_key, std::string_view high_key, std::string_view inverted,
                      std::optional<std::uint64_t> axis, std::string_view name) {
    // Both bounds are read before either is tested, so a gate lacking both gets two
    // missing_coordinate codes in one go.
    const auto low = required(low_key);
    const auto high = required(high_key);
    if (!low || !high) return;
    // Equal bounds count as inverted too: x_min = 5 with x_max = 5 gives "inverted_interval:x".
    // The extent is still recorded, so the comparison with the data runs as well.
    if (*low >= *high) codes.push_back(fmt::format("inverted_interval:{}", inverted));
    extents.push_back({axis, name, *low, *high});
  };
  const auto polygon = [&] {
    const Json* vertices = member(*coordinates, "vertices");
    if (!vertices || !vertices->is_array()) {
      codes.emplace_back("missing_coordinate:vertices");
      return;
    }
    if (vertices->size() < 3) {
      codes.push_back(fmt::format("polygon_needs_3_vertices:got_{}", vertices->size()));
      return;
    }
    // The bounds start reversed, so the first usable vertex sets all four. If no vertex is usable
    // they stay infinite, and `any` keeps them from becoming extents.
    double x_lo = std::numeric_limits<double>::infinity(), x_hi = -x_lo, y_lo = x_lo, y_hi = -x_lo;
    bool any = false;
    for (std::size_t p = 0; p < vertices->size(); ++p) {
      const Json& vertex = (*vertices)[p];
      // A bad vertex is reported by its position and skipped while the rest still count. Of four
      // vertices with a text in the one at position 2, the code is "vertex_not_numeric:2" and the
      // extents come from positions 0, 1 and 3.
      if (!vertex.is_array() || vertex.size() != 2) {
        codes.push_back(fmt::format("vertex_not_a_pair:{}", p));
        continue;
      }
      const auto x = finite_number(&vertex[0]);
      const auto y = finite_number(&vertex[1]);
      if (!x || !y) {
        codes.push_back(fmt::format("vertex_not_numeric:{}", p));
        continue;
      }
      any = true;
      x_lo = std::min(x_lo, *x), x_hi = std::max(x_hi, *x);
      y_lo = std::min(y_lo, *y), y_hi = std::max(y_hi, *y);
    }
    if (any) {
      extents.push_back({x_axis, "x", x_lo, x_hi});
      extents.push_back({y_axis, "y", y_lo, y_hi});
    }
  };
  // create_gate draws the four shapes; every other kind is made by a tool of its own.
  const auto unknown = [&] { codes.push_back(fmt::format("unknown_gate_type:{}", gate_type)); };
  if (const auto kind = gating::gate_kind_named(gate_type); !kind) {
    unknown();
  } else {
    switch (*kind) {
      case gating::GateKind::Rectangle:
        interval("x_min", "x_max", "x", x_axis, "x");
        interval("y_min", "y_max", "y", y_axis, "y");
        break;
      case gating::GateKind::Range: interval("min", "max", "range", x_axis, "x"); break;
      case gating::GateKind::Ellipse: {
        const auto cx = required("center_x");
        const auto cy = required("center_y");
        const auto rx = required("radius_x");
        const auto ry = required("radius_y");
        // Centre plus and minus radius: a centre of 500 with a radius of 200 covers 300 to 700.
        // Each axis stands by itself, so a missing radius_y still leaves x to be compared.
        if (cx && rx) extents.push_back({x_axis, "x", *cx - *rx, *cx + *rx});
        if (cy && ry) extents.push_back({y_axis, "y", *cy - *ry, *cy + *ry});
        break;
      }
      case gating::GateKind::Polygon: polygon(); break;
      // A quadrant is refused here although gate_coordinates_from_args can read one; the two
      // functions accept different sets of kinds.
      case gating::GateKind::Quadrant:
      case gating::GateKind::Boolean:
      case gating::GateKind::Label: unknown(); break;
    }
  }

  for (const Extent& extent : extents) {
    // An index beyond the file already has its code from check_indices, and must not reach the
    // column loader.
    if (!extent.axis || *extent.axis >= input.parameter_count) continue;
    // A compensated range placed in the table by load_channel_ranges takes precedence; otherwise
    // this may read the column from the file. A channel that cannot be read adds no code.
    const auto range = channel_data_range(input.path, input.ranges, *extent.axis);
    if (!range) continue;
    const auto [dmin, dmax] = *range;
    // Both comparisons are strict, so a gate that just touches the data's edge overlaps it. A
    // channel without finite values has the range (+inf, -inf), which makes any finite gate
    // disjoint.
    if (dmin > extent.high || extent.low > dmax) {
      codes.push_back(fmt::format("coords_disjoint_from_data:{}:gate[{},{}]_vs_data[{},{}]", extent.name,
                                  whole(extent.low), whole(extent.high), whole(dmin), whole(dmax)));
    } else if (dmax > 1000 && extent.high <= 100 && extent.low >= 0) {
      // Reached only when gate and data overlap. A gate from 0 to 100 on a channel that reaches
      // 262143 gives "coords_look_like_0_100_default:x:data_max_262143". check_gate_args
      // recognises the prefix and files the code as a warning.
      codes.push_back(fmt::format("coords_look_like_0_100_default:{}:data_max_{}", extent.name, whole(dmax)));
    }
  }
}

// Each claim in the name must have been selected by a parent gate or be shown on this gate's axes.
// What remains is sorted by where the marker sits: nowhere in the panel, on a channel off the
// axes, or on an axis that cannot show it alone. Each remaining claim yields exactly one code.
void check_markers(const GateCheckInput& input, std::vector<std::string>& codes) {
  const PanelMarkers panel = panel_marker_sets(input.channels);
  // Without any marker in the panel there is nothing to hold the name against, so no claim is
  // judged.
  if (panel.all.empty()) return;
  const std::string name = text_or_empty(input.arguments, "name");
  const std::vector<NameClaim> claims = claims_for_name(panel, name);
  MarkerSet claimed;
  // Collected from all claims before any is judged, because a combined channel is acceptable only
  // if the name claims its other markers too, wherever they stand in the name.
  for (const NameClaim& c : claims) claimed.insert(c.marker);
  // The limit keeps each axis inside the channel list; the indexing of per_channel below depends
  // on one set per channel.
  const std::vector<std::uint64_t> axes = read_axis_indices(input.arguments, input.channels.size());
  const auto& per_channel = panel.per_channel;
  for (const NameClaim& claim : claims) {
    // The level is part of the match: a parent that selected CD3 positive does not cover a claim
    // of CD3 negative.
    if (input.parent_claims && input.parent_claims->contains({claim.marker, claim.level})) continue;
    if (claim_shown_on_axes(per_channel, axes, claim.marker, claim.level, claimed)) continue;
    std::vector<std::size_t> carriers;
    for (std::size_t c = 0; c < per_channel.size(); ++c) {
      if (per_channel[c].contains(claim.marker)) carriers.push_back(c);
    }
    std::optional<std::uint64_t> axis_carrier;
    for (const std::uint64_t axis : axes) {
      if (per_channel[axis].contains(claim.marker)) {
        axis_carrier = axis;
        break;
      }
    }
    // True when some channel, on the axes or not, could show the marker. For a channel carrying
    // CD14 and CD19, a name claiming only CD14 is not served, while one claiming both is.
    const bool served = std::ranges::any_of(carriers, [&](std::size_t c) {
      return combined_channel_fully_claimed(per_channel, c, claim.marker, &claimed);
    });
    if (carriers.empty()) {
      codes.push_back(fmt::format("marker_not_in_panel:{}", claim.marker));
    } else if (!axis_carrier) {
      // A negative claim can be met on a combined channel, since absence of signal there rules out
      // each of its markers. Signal there does not tell which marker it came from, so a positive
      // or dim claim needs a channel that serves it.
      if (claim.level == ExpressionLevel::Negative || served) {
        codes.push_back(
            fmt::format("marker_not_on_gate_axes:{}:{}", claim.marker, channels_text(input.channels, axes)));
      } else {
        codes.push_back(fmt::format("marker_only_in_combined_channel:{}:{}", claim.marker,
                                    channel_text(input.channels, carriers.front())));
      }
    } else {
      // The marker is on an axis, yet the axis does not show the claim. `served` tells whether the
      // panel has a channel that could, and so picks between the two codes.
      codes.push_back(fmt::format("{}:{}:{}", served ? "marker_in_combined_channel" : "marker_only_in_combined_channel",
                                  claim.marker, channel_text(input.channels, *axis_carrier)));
    }
  }
}

// Applies to names containing "singlet" or "doublet" in any ASCII case. No axis may carry a
// marker; two axes must be different measures of the same signal, so FSC-A against FSC-H passes
// and FSC-A against SSC-A does not. Names that split_pulse_suffix does not recognise are let
// through.
void check_singlet_axes(const GateCheckInput& input, std::vector<std::string>& codes) {
  const std::string name = unicode::ascii_to_lower(text_or_empty(input.arguments, "name"));
  if (!name.contains("singlet") && !name.contains("doublet")) return;
  const std::vector<std::uint64_t> axes = read_axis_indices(input.arguments, input.channels.size());
  if (axes.empty()) return;
  // With the y key present, a single axis means that one of the two indices was unusable. Judging
  // the other as a one-axis gate would add a misleading code.
  if (axes.size() == 1 && member(input.arguments, "y_parameter_index")) return;
  bool acceptable = true;
  if (std::ranges::any_of(axes, [&](std::uint64_t a) { return !channel_marker_set(input.channels[a]).empty(); })) {
    acceptable = false;
  } else if (axes.size() == 1) {
    const auto split = split_pulse_suffix(input.channels[axes[0]].name);
    // Alone, only the width of a pulse passes; area or height needs a partner axis.
    acceptable = !split || split->second == PulseMeasure::Width;
  } else {
    const auto a = split_pulse_suffix(input.channels[axes[0]].name);
    const auto b = split_pulse_suffix(input.channels[axes[1]].name);
    acceptable = !a || !b || (a->first == b->first && a->second != b->second);
  }
  if (!acceptable)
    codes.push_back(fmt::format("singlet_axes_not_a_pulse_pair:{}", channels_text(input.channels, axes)));
}

// Minimum and maximum of the finite values; (+inf, -inf) when there is none.
std::pair<double, double> finite_min_max(std::span<const double> values) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const double v : values) {
    // NaN would make the result depend on the order of the values, and an infinity would stretch
    // the range until every gate overlaps it.
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

// Reads one column through the blocking pool. The job holds its own copy of the path and its own
// compensation rather than the caller's view.
std::expected<std::vector<double>, std::string> load_column(std::string_view path, std::uint64_t index,
                                                            std::optional<app::SpilloverInput> compensation) {
  return on_blocking_pool(
      [path = std::string(path), index,
       compensation = std::move(compensation)]() -> std::expected<std::vector<double>, std::string> {
        const std::size_t indices[] = {static_cast<std::size_t>(index)};
        auto columns = app::load_event_columns(path, indices, std::nullopt, compensation);
        if (!columns) return std::unexpected(columns.error());
        // A load without columns succeeds as an empty list, which finite_min_max turns into (+inf,
        // -inf); only a failed load is an error.
        if (columns->columns.empty()) return std::vector<double>{};
        return std::move(columns->columns.front());
      });
}

}  // namespace

std::string channel_text(std::span<const PanelChannel> channels, std::uint64_t index) {
  if (index >= channels.size()) return fmt::format("[{}]  ()", index);
  const PanelChannel& c = channels[index];
  return fmt::format("[{}] {} ({})", index, c.name, c.label);
}

void load_channel_ranges(std::string_view path, std::span<const std::uint64_t> indices,
                         const std::optional<app::SpilloverInput>& compensation, ChannelRanges& ranges) {
  // Without a compensation the table stays untouched, and channel_data_range reads raw columns on
  // demand.
  if (!compensation) return;
  for (const std::uint64_t index : indices) {
    if (ranges.contains(index)) continue;
    auto column = load_column(path, index, compensation);
    if (!column) continue;
    const auto range = finite_min_max(*column);
    // Reversed bounds mean no finite value. Leaving the entry out lets channel_data_range try the
    // uncompensated column later.
    if (range.first > range.second) continue;
    ranges.emplace(index, range);
  }
}

// Uses the table as a cache. A failed read is not recorded, so the next call for that channel
// tries again, while the range of a channel without finite values is recorded.
std::optional<std::pair<double, double>> channel_data_range(std::string_view path, ChannelRanges& ranges,
                                                            std::uint64_t index) {
  if (const auto it = ranges.find(index); it != ranges.end()) return it->second;
  auto column = load_column(path, index, std::nullopt);
  if (!column) return std::nullopt;
  const auto range = finite_min_max(*column);
  ranges.emplace(index, range);
  return range;
}

// Arguments that are not an object yield no issues at all. The codes are gathered in one list and
// then split, so each of the two lists keeps the order of the checks.
GateArgIssues check_gate_args(const GateCheckInput& input) {
  std::vector<std::string> codes;
  if (input.arguments.is_object()) {
    check_indices(input.arguments, input.parameter_count, codes);
    check_coordinates(input, codes);
    check_markers(input, codes);
    check_singlet_axes(input, codes);
  }
  GateArgIssues issues;
  // The prefix alone decides: a code that starts differently refuses the gate, so a new kind of
  // warning has to be added here.
  for (std::string& code : codes) {
    (code.starts_with("coords_look_like_0_100_default") ? issues.warnings : issues.blocking).push_back(std::move(code));
  }
  return issues;
}

// The result does not say which key an index came from: with x unusable, the first element is y.
// Equal indices are both kept.
std::vector<std::uint64_t> read_axis_indices(const Json& arguments, std::uint64_t limit) {
  std::vector<std::uint64_t> axes;
  for (const std::string_view key : {"x_parameter_index", "y_parameter_index"}) {
    if (auto i = non_negative_integer(member(arguments, key)); i && *i < limit) axes.push_back(*i);
  }
  return axes;
}

std::optional<gating::GateSpec> gate_coordinates_from_args(const Json& arguments) {
  const Json* coordinates = member(arguments, "coordinates");
  const Json* type = member(arguments, "gate_type");
  const auto x = non_negative_integer(member(arguments, "x_parameter_index"));
  if (!coordinates || !coordinates->is_object() || !x || !type || !type->is_string()) return std::nullopt;
  const auto y = non_negative_integer(member(arguments, "y_parameter_index"));
  const auto kind = gating::gate_kind_named(type->get_ref<const std::string&>());
  if (!kind) return std::nullopt;
  auto number = [&](std::string_view key) { return finite_number(member(*coordinates, key)); };
  const auto xi = static_cast<std::size_t>(*x);
  // The 0 is only a placeholder; each two-axis case below tests `y` before it uses `yi`.
  const auto yi = static_cast<std::size_t>(y.value_or(0));
  switch (*kind) {
    case gating::GateKind::Range: {
      const auto lo = number("min"), hi = number("max");
      if (!lo || !hi) return std::nullopt;
      return gating::GateSpec{gating::RangeSpec{xi, *lo, *hi}};
    }
    case gating::GateKind::Rectangle: {
      const auto x0 = number("x_min"), x1 = number("x_max"), y0 = number("y_min"), y1 = number("y_max");
      if (!y || !x0 || !x1 || !y0 || !y1) return std::nullopt;
      return gating::GateSpec{gating::RectangleSpec{xi, yi, *x0, *x1, *y0, *y1}};
    }
    case gating::GateKind::Ellipse: {
      const auto cx = number("center_x"), cy = number("center_y"), rx = number("radius_x"), ry = number("radius_y");
      if (!y || !cx || !cy || !rx || !ry) return std::nullopt;
      // Rotation is the one optional number: missing or not finite, it becomes 0 instead of
      // rejecting the ellipse.
      return gating::GateSpec{gating::EllipseSpec{xi, yi, *cx, *cy, *rx, *ry, number("rotation").value_or(0.0)}};
    }
    case gating::GateKind::Polygon: {
      const Json* vertices = member(*coordinates, "vertices");
      if (!y || !vertices || !vertices->is_array()) return std::nullopt;
      gating::PolygonSpec polygon{xi, yi, {}};
      for (const Json& vertex : *vertices) {
        // Extra elements of a vertex are ignored here, whereas check_coordinates demands exactly
        // two. One unusable vertex rejects the whole polygon, because dropping it would change the
        // shape.
        if (!vertex.is_array() || vertex.size() < 2) return std::nullopt;
        const auto vx = finite_number(&vertex[0]), vy = finite_number(&vertex[1]);
        if (!vx || !vy) return std::nullopt;
        polygon.vertices.emplace_back(*vx, *vy);
      }
      return gating::GateSpec{std::move(polygon)};
    }
    case gating::GateKind::Quadrant: {
      const auto cx = number("center_x"), cy = number("center_y");
      const auto q = non_negative_integer(member(arguments, "quadrant_index"));
      // quadrant_index stands beside the coordinates object, not inside it. The bound is tested
      // before the narrowing cast, which would otherwise turn 256 into 0.
      if (!y || !cx || !cy || !q || *q >= 4) return std::nullopt;
      return gating::GateSpec{gating::QuadrantSpec{xi, yi, *cx, *cy, static_cast<std::uint8_t>(*q)}};
    }
    case gating::GateKind::Boolean:
    case gating::GateKind::Label: return std::nullopt;  // made of other gates, or of a label set
  }
  return std::nullopt;
}

namespace {

// Letters and numbers of every script (Unicode Alphabetic or Number), and ' - /.
bool is_word_character(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '-' ||
           c == '/';
  }
  // U+00AA is the first letter or number beyond ASCII, so the code points from U+0080 to U+00A9
  // need no lookup.
  if (c < 0xAA) return false;
  return unicode::is_alphanumeric(c);
}

}  // namespace

// "CD3+ CD4-" gives "CD3" and "CD4": the plus sign ends a run and the trailing hyphen is trimmed,
// so neither sign survives in the words.
std::vector<std::string> split_message_words(std::string_view text) {
  return unicode::split_runs(text, is_word_character, U'-', true);
}

}  // namespace morvantix::ai::gate_validation
