/*
 * Checks gates against a file's parameters and turns them into per-event membership flags. The
 * refusal walks the gate tree for parameter indices and looks for derived columns; evaluation is a
 * separate call that does not repeat this check, so a caller wanting the refusal has to ask for
 * it. Evaluation first gathers the label sets the gate names, then hands gate, events and codes to
 * the gating core. The resulting mask can be counted or used to pick values.
 */
#include "app/data/gate_masks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "core/common/overloaded.hpp"

namespace morvantix::app {

namespace {

// The parameter indices a gate uses, depth first: x then y of a shape, the index of a range,
// the operands of a boolean gate in order; label gates use none.
void collect_parameters(const gating::GateSpec& gate, std::vector<std::size_t>& out) {
  // Generic because the shape types are unrelated structs that merely share these two field names.
  const auto two_axes = [&out](const auto& g) {
    out.push_back(g.x_param_index);
    out.push_back(g.y_param_index);
  };
  std::visit(common::Overloaded{
                 [&](const gating::RectangleSpec& g) { two_axes(g); },
                 [&](const gating::PolygonSpec& g) { two_axes(g); },
                 [&](const gating::EllipseSpec& g) { two_axes(g); },
                 [&](const gating::RangeSpec& g) { out.push_back(g.param_index); },
                 [&](const gating::QuadrantSpec& g) { two_axes(g); },
                 [&](const gating::BooleanSpec& g) {
                   // Recursion keeps the operands' order and does not remove repeats, so an index
                   // used by two operands appears twice in `out`.
                   for (const auto& operand : g.operands) collect_parameters(operand, out);
                 },
                 [](const gating::LabelSpec&) {},
             },
             gate.value);
}

// Needs at least one name, since back() on an empty vector is undefined; the caller returns before
// that case. Three names A, B, C become "A, B and C", two become "A and B".
std::string join_names(const std::vector<std::string_view>& names) {
  if (names.size() == 1) return std::string(names[0]);
  std::string text;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return fmt::format("{} and {}", text, names.back());
}

}  // namespace

std::vector<std::size_t> gate_parameters(const gating::GateSpec& gate) {
  std::vector<std::size_t> used;
  collect_parameters(gate, used);
  return used;
}

std::expected<void, std::string> reject_gate_on_subsample_channels(std::span<const fcs::FcsParameter> parameters,
                                                                   const gating::GateSpec& gate) {
  const std::vector<std::size_t> used = gate_parameters(gate);
  std::vector<std::string_view> names;
  for (std::size_t index : used) {
    // The bounds test has to come first, as it guards the element access after it.
    if (index >= parameters.size() || !parameters[index].derived) continue;
    const std::string_view name = parameters[index].name;
    // Names are listed once however often the gate uses them: a boolean gate with two rectangles
    // over the same derived pair names two columns, not four. The singular or plural wording below
    // follows this reduced count.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.empty()) return {};
  return std::unexpected(fmt::format(
      "Gating on {} is not available yet. {} computed from a subsample of this file, so a gate drawn there would "
      "report a percentage of the whole file and read far lower than what you see. Use the embedding to explore, "
      "and gate on measured parameters.",
      join_names(names), names.size() == 1 ? "It is" : "They are"));
}

// There are two levels to check: the expected may hold an error, and a successful result may still
// be a null pointer. Testing only the first and then dereferencing would crash on an unknown id.
std::expected<SharedLabelSet, std::string> resolve_label_set(std::string_view set_id, const fcs::FcsFile& file) {
  return label_store::lookup(set_id, file);
}

std::expected<Mask, std::string> evaluate_gate_mask(const fcs::FcsFile& file, const fcs::EventMatrix& events,
                                                    const gating::GateSpec& gate) {
  std::vector<std::string_view> ids;
  gating::collect_label_set_ids(gate, ids);
  std::vector<SharedLabelSet> held;  // keeps the codes alive while the core reads them
  gating::LabelSets label_sets;
  for (std::string_view id : ids) {
    auto set = resolve_label_set(id, file);
    if (!set) return std::unexpected(set.error());
    if (!*set) continue;  // reported by the evaluation as not loaded
    // The span points into the codes owned by the label set, not into the pointer `set`, so moving
    // that pointer into `held` on the next line leaves the span valid. `held` must outlive the
    // evaluation call.
    label_sets.emplace(std::string(id), std::span<const std::uint32_t>((*set)->codes));
    held.push_back(std::move(*set));
  }
  auto mask = gating::evaluate_gate_mask(gate, events, label_sets);
  // The core's error is an object, flattened to its display text here to fit this function's
  // string error.
  if (!mask) return std::unexpected(mask.error().display());
  return std::move(*mask);
}

std::vector<double> select_masked_values(std::span<const double> values, std::span<const std::uint8_t> mask) {
  // Flags or values beyond the shorter length are ignored: 5 values with 3 flags consider only the
  // first 3 values.
  const std::size_t n = std::min(values.size(), mask.size());
  std::vector<double> out;
  // Counting the members first lets the output be allocated once at its final size.
  out.reserve(static_cast<std::size_t>(count_members(mask.first(n))));
  for (std::size_t i = 0; i < n; ++i) {
    if (mask[i]) out.push_back(values[i]);
  }
  return out;
}

// Adds the flags up instead of testing them, so the result is a count only while each flag is 0 or
// 1. The 64-bit sum keeps the 8-bit flags from wrapping.
std::uint64_t count_members(std::span<const std::uint8_t> mask) {
  std::uint64_t count = 0;
  for (std::uint8_t flag : mask) count += flag;
  return count;
}

}  // namespace morvantix::app
