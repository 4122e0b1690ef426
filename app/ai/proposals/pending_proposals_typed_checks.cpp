// Boundaries the model typed by hand: a singlet gate on area against height must follow the file's
// singlet diagonal on axes the request examined; a boundary on a marker axis must be a cut measured
// on that channel in the request, a number the analyst wrote, or the end of the axis.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/proposers/singlet_corridor.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::pending_proposals {

using json::Json;

// A thin name for format_magnitude, so the refusal texts here print a value the same way as the
// tools whose output the model copied it from.
std::string format_data_value(double value) { return format_magnitude(value); }

namespace {

// What the acceptance tests need to know about one axis, filled by check_boundaries for each
// channel. If no data range is found, min and max stay infinite and width stays 0. This switches
// off the axis-end test and leaves the tolerance to the value alone.
struct ChannelFacts {
  std::uint64_t index = 0;
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  double width = 0;
  std::optional<std::string> marker;
  std::string lower_name;
  std::string base_name;
  // True when this is the one marker channel of the gate that carries no single marker. A number
  // the user tied to some marker may then count for it, as no other unlabelled channel competes.
  bool sole_channel = false;
};

// These words end up in the sources set, and check_boundaries compares that set with "gx4", so the
// spelling there and here must stay the same.
std::string_view source_word(MeasuredKind kind) {
  switch (kind) {
    case MeasuredKind::Proposal: return "proposal";
    case MeasuredKind::GatingModel: return "gx4";
    case MeasuredKind::Analysis: break;
  }
  return "analysis";
}

// The largest of 1% of the known value, 0.2% of the data width and a tiny floor. With width
// 262144, a cut at 500 may be missed by 524.288 (the width part wins), a cut at 100000 by 1000
// (the value part wins). The floor covers a cut at 0 on a channel of unknown width.
double tolerance(double v, double width) { return std::max({0.01 * std::fabs(v), 0.002 * width, 1e-9}); }

// Decides whether a number the user wrote may speak for this channel. A number without a marker
// fits every channel. Otherwise the markers must agree or the user's words must hold the channel's
// name, with or without its pulse suffix. The comparison is exact against lower-cased names.
bool qualifies(const UserNumber& u, const ChannelFacts& c) {
  if (!u.marker) return true;
  const bool named = std::ranges::any_of(u.words,
                                         [&](const std::string& w) { return w == c.lower_name || w == c.base_name; });
  if (!c.marker) return named || c.sole_channel;
  return *u.marker == *c.marker || named;
}

// Half a unit of the last digit the tools print a data value with (format_magnitude), so that an
// extreme copied from a tool's text still counts as that extreme.
double printed_half_unit(double v) {
  const double a = std::fabs(v);
  return a >= 1000 ? 0.5 : a >= 10 ? 0.05 : a >= 1 ? 0.005 : 0.00005;
}

// The end of the axis is the data's own extreme or beyond it; a value just inside the data is a cut.
bool at_axis_end(double x, const ChannelFacts& c) {
  // Width 0 means an unknown range or a constant channel; no value counts as an axis end there.
  if (!(c.width > 0)) return false;
  // With a minimum of -120 the half unit is 0.05, so -119.96 still counts as the end while -119.9
  // has to be traced as a cut.
  return x <= c.min + printed_half_unit(c.min) || x >= c.max - printed_half_unit(c.max);
}

// The order matters for what is recorded: an axis end adds no source, a measured value is tried
// before the user's numbers, and the first match ends the search. A value near both a measured cut
// and a user's number is therefore recorded under the measured one.
bool accept_typed_boundary(double x, const ChannelFacts& c, const RequestProposalState& state,
                           std::set<std::string>& sources) {
  if (at_axis_end(x, c)) return true;
  if (const auto it = state.measured_values.find(c.index); it != state.measured_values.end()) {
    for (const MeasuredValue& v : it->second) {
      if (std::fabs(x - v.value) <= tolerance(v.value, c.width)) {
        sources.emplace(source_word(v.kind));
        return true;
      }
    }
  }
  for (const UserNumber& u : state.user_numbers) {
    if (qualifies(u, c) && std::fabs(x - u.value) <= tolerance(u.value, c.width)) {
      sources.emplace("user");
      return true;
    }
  }
  return false;
}

// A number sent as a string, such as "100", is treated as missing.
std::optional<double> number_at(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

using gating::GateKind;

// Collects the numbers the arguments place on channel c, reading the x or y keys according to the
// axis it sits on. An empty result means no usable coordinate, which check_boundaries turns into a
// reason for refusal.
std::vector<double> typed_values(const Json& arguments, std::optional<GateKind> kind, std::uint64_t c) {
  const bool on_x = index_argument(arguments, "x_parameter_index") == c;
  const bool on_y = index_argument(arguments, "y_parameter_index") == c;
  const Json empty;
  const auto it = arguments.is_object() ? arguments.find("coordinates") : arguments.end();
  const Json& coordinates = (arguments.is_object() && it != arguments.end()) ? *it : empty;
  std::vector<double> values;
  if (!coordinates.is_object()) return values;
  const auto take = [&](const char* key) {
    if (auto v = number_at(coordinates, key)) values.push_back(*v);
  };
  const auto vertices = [&](std::size_t element) {
    const auto list = coordinates.find("vertices");
    if (list == coordinates.end() || !list->is_array()) return;
    for (const Json& vertex : *list) {
      // An unreadable vertex is passed over and the rest are kept. A vertex [5] gives a value for
      // x (element 0) but none for y (element 1).
      if (!vertex.is_array() || vertex.size() <= element || !vertex[element].is_number()) continue;
      values.push_back(vertex[element].get<double>());
    }
  };
  // The centre must go in first, because check_boundaries judges an ellipse by values.front(). A
  // missing radius is taken from the other axis, as for a circle: centre 100 and radius 20 give
  // 100, 80, 120. Without any radius the centre stands alone.
  const auto ellipse = [&](const char* center, const char* own, const char* other) {
    const auto c0 = number_at(coordinates, center);
    if (!c0) return;
    values.push_back(*c0);
    auto r = number_at(coordinates, own);
    if (!r) r = number_at(coordinates, other);
    if (r) {
      values.push_back(*c0 - *r);
      values.push_back(*c0 + *r);
    }
  };
  // An unknown gate type yields no values, and that is what lets check_boundaries dereference kind
  // once it has values.
  if (!kind) return values;
  switch (*kind) {
    case GateKind::Rectangle:
      if (on_x) take("x_min"), take("x_max");
      if (on_y) take("y_min"), take("y_max");
      break;
    case GateKind::Range:
      if (on_x) take("min"), take("max");
      break;
    case GateKind::Polygon:
      if (on_x) vertices(0);
      if (on_y) vertices(1);
      break;
    case GateKind::Ellipse:
      if (on_x) ellipse("center_x", "radius_x", "radius_y");
      if (on_y) ellipse("center_y", "radius_y", "radius_x");
      break;
    case GateKind::Quadrant:
    case GateKind::Boolean:
    case GateKind::Label: break;  // not typed as create_gate coordinates
  }
  return values;
}

// Whether a gate of this kind can follow the singlet diagonal: a polygon or an ellipse can, a shape
// with edges along the axes cannot.
bool follows_diagonal(std::optional<GateKind> kind) {
  if (!kind) return false;
  switch (*kind) {
    case GateKind::Polygon:
    case GateKind::Ellipse: return true;
    case GateKind::Rectangle:
    case GateKind::Range:
    case GateKind::Quadrant:
    case GateKind::Boolean:
    case GateKind::Label: return false;
  }
  return false;
}

// Drops a one-letter pulse suffix: "fitc-a" becomes "fitc", while "apc-cy7" stays whole because
// more than one character follows its last dash. The name must already be lower-case.
std::string base_of(const std::string& lower) {
  const std::size_t dash = lower.rfind('-');
  if (dash != std::string::npos && dash + 2 == lower.size()) {
    const char last = lower.back();
    if (last == 'a' || last == 'h' || last == 'w') return lower.substr(0, dash);
  }
  return lower;
}

// Tests the typed values of each listed channel and gathers one reason per failing channel, so the
// model hears of all of them at once. The sources set is shared by all channels, since the verdict
// on where the cuts came from concerns the whole gate. The entries of list are used as subscripts
// and must be valid channel indices.
TypedGateVerdict check_boundaries(std::span<const std::uint64_t> list, const Json& arguments,
                                  std::optional<GateKind> kind, const RequestProposalState& state,
                                  const TurnDataset& dataset, gate_validation::ChannelRanges& ranges) {
  const auto& channels = dataset.channels;
  std::set<std::string> sources;
  std::vector<std::string> reasons;
  // Counted over the whole list before any channel is judged. With two unlabelled marker channels
  // a user's marker number could belong to either, so neither gets it by default.
  std::size_t unmarked_markers = 0;
  for (const std::uint64_t c : list) {
    if (proposers::is_marker_channel(channels[c].name) && !proposers::single_marker_of_channel(channels[c])) {
      ++unmarked_markers;
    }
  }
  for (const std::uint64_t c : list) {
    const auto values = typed_values(arguments, kind, c);
    const std::string name = quoted_text(channels[c].name);
    // This must come before the shape tests: an empty list would pass the every-boundary test, and
    // front() needs an element.
    if (values.empty()) {
      reasons.push_back(fmt::format("channel [{}] {}: no coordinates were given and no proposal was named", c, name));
      continue;
    }
    ChannelFacts facts;
    facts.index = c;
    if (const auto range = gate_validation::channel_data_range(dataset.path, ranges, c)) {
      facts.min = range->first;
      facts.max = range->second;
    }
    const double w = facts.max - facts.min;
    // The infinite defaults give an infinite difference, which becomes 0 here so that the
    // tolerance does not accept every number.
    facts.width = std::isfinite(w) ? w : 0;
    facts.marker = proposers::single_marker_of_channel(channels[c]);
    facts.lower_name = unicode::to_lower(channels[c].name);
    facts.base_name = base_of(facts.lower_name);
    facts.sole_channel = !facts.marker && unmarked_markers == 1;
    // A polygon passes with four fifths of its vertices traced, an ellipse by its centre, the
    // interval shapes with every boundary.
    const auto every_boundary = [&] {
      return std::ranges::all_of(values, [&](double v) { return accept_typed_boundary(v, facts, state, sources); });
    };
    bool passes = true;
    switch (*kind) {  // values were found: the kind is one create_gate draws
      case GateKind::Polygon: {
        std::size_t accepted = 0;
        for (const double v : values) accepted += accept_typed_boundary(v, facts, state, sources) ? 1 : 0;
        // The four fifths in whole numbers, counted per axis: 4 of 5 gives 20 >= 20 and passes, 3
        // of 4 gives 15 < 16 and fails, so a polygon with four values needs them all.
        passes = 5 * accepted >= 4 * values.size();
        break;
      }
      case GateKind::Ellipse: passes = accept_typed_boundary(values.front(), facts, state, sources); break;
      case GateKind::Rectangle:
      case GateKind::Range:
      case GateKind::Quadrant:
      case GateKind::Boolean:
      case GateKind::Label: passes = every_boundary(); break;
    }
    if (passes) continue;
    const std::string_view label = unicode::trim(channels[c].label);
    std::vector<std::string> shown;
    // At most four values are quoted, which keeps the reason short for a polygon with many
    // vertices.
    for (std::size_t i = 0; i < values.size() && i < 4; ++i) shown.push_back(format_data_value(values[i]));
    reasons.push_back(fmt::format(
        "channel [{}] {}{}: its boundaries ({}) are not all a cut measured on that channel in this conversation, a "
        "number the user gave, or the end of the axis",
        c, name, label.empty() ? std::string() : fmt::format(" ({})", quoted_text(label)), fmt::join(shown, ", ")));
  }
  if (!reasons.empty()) return {false, false, std::move(reasons)};
  // The second value is true when the model's cuts are the sole source recorded. One user number
  // or analysis value makes it false, and so does a gate made of axis ends alone, which leaves the
  // set empty.
  return {true, sources == std::set<std::string>{"gx4"}, {}};
}

}  // namespace

// Reasons must come without a final full stop, as it is added here.
std::string untraced_boundaries_text(const TypedGateVerdict& verdict, std::string_view closing) {
  std::string text = "The gate was NOT created: its coordinates were not computed by a tool in this conversation.";
  for (const auto& reason : verdict.reasons) text += fmt::format("\n  - {}.", reason);
  text += '\n';
  text += closing;
  return text;
}

// Chooses the check by the axes. A pulse pair with a width channel goes through check_boundaries
// on both axes; any other pulse pair must be a diagonal shape, on an analysed pair, that fits the
// singlet corridor. For other axes only the marker channels are checked. The tests that need just
// the arguments and the request's state run before the corridor is measured.
TypedGateVerdict check_typed_singlet_gate(const RequestProposalState& state, const Json& arguments,
                                          const TurnDataset& dataset, const WorkspaceContext& workspace) {
  const auto& channels = dataset.channels;
  const std::string* type_text = text_argument(arguments, "gate_type");
  const std::string type = type_text ? *type_text : std::string();
  const auto kind = gating::gate_kind_named(type);
  const auto axes = gate_validation::read_axis_indices(arguments, channels.size());
  gate_validation::ChannelRanges ranges;
  const auto compensation = check_compensation_context(workspace);
  if (compensation) gate_validation::load_channel_ranges(dataset.path, axes, *compensation, ranges);

  if (axes.size() == 2 && proposers::is_pulse_pair(axes[0], axes[1], channels)) {
    const auto [x, y] = std::pair{axes[0], axes[1]};
    const std::string label = fmt::format("[{}] {} vs [{}] {}", x, quoted_text(channels[x].name), y,
                                          quoted_text(channels[y].name));
    if (type.empty() || !arguments.contains("coordinates")) {
      return {false,
              false,
              {fmt::format("no coordinates were given and no proposal was named for this singlet gate on {}", label)}};
    }
    if (proposers::is_width_channel(channels, x) || proposers::is_width_channel(channels, y)) {
      auto verdict = check_boundaries(axes, arguments, kind, state, dataset, ranges);
      // The flag is cleared whatever the sources were: a width singlet gate does not count as
      // built from the model's cuts alone.
      verdict.model_cuts_only = false;
      return verdict;
    }
    if (!follows_diagonal(kind)) {
      return {false,
              false,
              {fmt::format("a singlet gate on area vs height is a narrow diagonal band along {}; a {} cannot follow it",
                           label, quoted_text(type))}};
    }
    // The pair is looked up with the x axis first, in the order the axes were read.
    if (!state.analysed_pairs.contains({x, y})) {
      return {false,
              false,
              {fmt::format("its vertices were not built from analyze_bivariate_distribution of {} in this conversation",
                           label)}};
    }
    const auto shape = gate_validation::gate_coordinates_from_args(arguments);
    if (!shape) return {};
    std::optional<gating::GateSpec> population;
    const auto parent = parent_population_label(state.proposals, arguments, workspace.gates);
    if (const auto* resolved = std::get_if<ResolvedParent>(&parent)) population = resolved->population;
    singlet_corridor::CorridorCache cache;
    const auto codes = singlet_corridor::singlet_shape_issues(*shape, x, y, channels, dataset.path, population, cache,
                                                              check_compensation_context(workspace));
    // Only a non-empty list of issue codes refuses the gate.
    if (!codes || codes->empty()) return {};
    return {
        false,
        false,
        {fmt::format("it does not follow this file's singlet diagonal on {} ({})", label, fmt::join(*codes, ", "))}};
  }

  // On CD3 against side scatter, for example, only the CD3 boundaries have to be traced.
  std::vector<std::uint64_t> markers;
  for (const std::uint64_t a : axes) {
    if (proposers::is_marker_channel(channels[a].name)) markers.push_back(a);
  }
  if (markers.empty()) return {};
  return check_boundaries(markers, arguments, kind, state, dataset, ranges);
}

}  // namespace morvantix::ai::pending_proposals
