#include "core/gating/evaluate.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/common/overloaded.hpp"
#include "core/common/parallel.hpp"
#include "core/gating/ellipse.hpp"
#include "core/gating/polygon.hpp"
#include "core/gating/rectangle.hpp"

namespace morvantix::gating {

namespace {

// Events per block handed to a thread.
constexpr std::size_t kMinEventsPerBlock = 65536;

using EvalResult = std::expected<Mask, GateEvalError>;

std::expected<void, GateEvalError> check_index(std::size_t index, const fcs::EventMatrix& events) {
  if (index >= events.columns()) return std::unexpected(GateEvalError::parameter_out_of_range(index));
  return {};
}

// Runs batch(xs, ys, count, out) over the events in batches: the two columns are gathered into
// contiguous arrays first, so that the test itself runs over plain arrays the compiler can vectorise.
template <class Batch>
Mask mark_batches(const fcs::EventMatrix& events, std::size_t x_column, std::size_t y_column, const Batch& batch) {
  constexpr std::size_t kBatch = 1024;
  Mask mask(events.rows());
  const std::size_t width = events.columns();
  const double* data = events.data();
  std::uint8_t* out = mask.data();
  parallel::for_blocks(events.rows(), kMinEventsPerBlock, [&](std::size_t begin, std::size_t end) {
    double xs[kBatch], ys[kBatch];
    for (std::size_t first = begin; first < end; first += kBatch) {
      const std::size_t count = std::min(kBatch, end - first);
      for (std::size_t i = 0; i < count; ++i) {
        const double* row = data + (first + i) * width;
        xs[i] = row[x_column];
        ys[i] = row[y_column];
      }
      batch(xs, ys, count, out + first);
    }
  });
  return mask;
}

// Marks every event whose (x, y) the test accepts.
template <class Test>
Mask mark_xy(const fcs::EventMatrix& events, std::size_t x_column, std::size_t y_column, const Test& test) {
  return mark_batches(events, x_column, y_column,
                      [&test](const double* xs, const double* ys, std::size_t count, std::uint8_t* out) {
                        for (std::size_t i = 0; i < count; ++i) out[i] = test(xs[i], ys[i]) ? 1 : 0;
                      });
}

EvalResult evaluate(const GateSpec& gate, const fcs::EventMatrix& events, const LabelSets& label_sets);

// x before y, before any event is read.
std::expected<void, GateEvalError> check_indices(std::size_t x, std::size_t y, const fcs::EventMatrix& events) {
  if (auto r = check_index(x, events); !r) return r;
  return check_index(y, events);
}

EvalResult evaluate_boolean(const GateSpec::Boolean& g, const fcs::EventMatrix& events, const LabelSets& label_sets) {
  if (g.operands.empty()) return std::unexpected(GateEvalError::no_operands());
  auto result = evaluate(g.operands.front(), events, label_sets);
  if (!result) return result;
  Mask& mask = *result;
  if (g.operation == BooleanOp::Not) {
    for (auto& flag : mask) flag ^= 1;
    return result;
  }
  for (std::size_t k = 1; k < g.operands.size(); ++k) {
    auto operand = evaluate(g.operands[k], events, label_sets);
    if (!operand) return operand;
    const std::uint8_t* other = operand->data();
    if (g.operation == BooleanOp::Or) {
      for (std::size_t i = 0; i < mask.size(); ++i) mask[i] |= other[i];
    } else {
      for (std::size_t i = 0; i < mask.size(); ++i) mask[i] &= other[i];
    }
  }
  return result;
}

EvalResult evaluate(const GateSpec& gate, const fcs::EventMatrix& events, const LabelSets& label_sets) {
  return std::visit(
      common::Overloaded{
          [&](const GateSpec::Rectangle& g) -> EvalResult {
            if (auto r = check_indices(g.x_param_index, g.y_param_index, events); !r) return std::unexpected(r.error());
            const RectangleRegion region{g.x_min, g.x_max, g.y_min, g.y_max};
            return mark_xy(events, g.x_param_index, g.y_param_index,
                           [&region](double x, double y) { return region.contains(x, y); });
          },
          [&](const GateSpec::Polygon& g) -> EvalResult {
            if (auto r = check_indices(g.x_param_index, g.y_param_index, events); !r) return std::unexpected(r.error());
            // The region reads the two columns in place: one pass over the events, the mask written once.
            const PolygonRegion region(g.vertices, events.rows());
            Mask mask(events.rows());
            const std::size_t width = events.columns();
            const double* data = events.data();
            parallel::for_blocks(events.rows(), kMinEventsPerBlock, [&](std::size_t begin, std::size_t end) {
              const double* first = data + begin * width;
              region.contains_strided(first + g.x_param_index, first + g.y_param_index, width, end - begin,
                                      mask.data() + begin);
            });
            return mask;
          },
          [&](const GateSpec::Ellipse& g) -> EvalResult {
            if (auto r = check_indices(g.x_param_index, g.y_param_index, events); !r) return std::unexpected(r.error());
            const EllipseRegion region(g.center_x, g.center_y, g.radius_x, g.radius_y, g.rotation);
            return mark_xy(events, g.x_param_index, g.y_param_index,
                           [&region](double x, double y) { return region.contains(x, y); });
          },
          [&](const GateSpec::Range& g) -> EvalResult {
            if (auto r = check_index(g.param_index, events); !r) return std::unexpected(r.error());
            const double min = g.min, max = g.max;
            return mark_xy(events, g.param_index, g.param_index,
                           [min, max](double v, double) { return min <= v && v <= max; });
          },
          [&](const GateSpec::Quadrant& g) -> EvalResult {
            if (auto r = check_indices(g.x_param_index, g.y_param_index, events); !r) return std::unexpected(r.error());
            const double cx = g.center_x, cy = g.center_y;
            switch (g.quadrant_index) {
              case 0:
                return mark_xy(events, g.x_param_index, g.y_param_index,
                               [=](double x, double y) { return x >= cx && y >= cy; });
              case 1:
                return mark_xy(events, g.x_param_index, g.y_param_index,
                               [=](double x, double y) { return x < cx && y >= cy; });
              case 2:
                return mark_xy(events, g.x_param_index, g.y_param_index,
                               [=](double x, double y) { return x < cx && y < cy; });
              case 3:
                return mark_xy(events, g.x_param_index, g.y_param_index,
                               [=](double x, double y) { return x >= cx && y < cy; });
              default: return Mask(events.rows(), 0);  // no such quadrant: nothing is inside
            }
          },
          [&](const GateSpec::Boolean& g) -> EvalResult { return evaluate_boolean(g, events, label_sets); },
          [&](const GateSpec::Label& label) -> EvalResult {
            const auto found = label_sets.find(label.set_id);
            if (found == label_sets.end()) return std::unexpected(GateEvalError::label_set_not_loaded(label.set_id));
            const std::span<const std::uint32_t> codes = found->second;
            if (codes.size() != events.rows()) {
              return std::unexpected(GateEvalError::label_count_mismatch(codes.size(), events.rows()));
            }
            Mask mask(codes.size());
            const std::uint32_t code = label.code;
            for (std::size_t i = 0; i < codes.size(); ++i) mask[i] = codes[i] == code ? 1 : 0;
            return mask;
          },
      },
      gate.value);
}

}  // namespace

std::string GateEvalError::display() const {
  switch (kind_) {
    case Kind::ParameterOutOfRange: return fmt::format("Parameter index {} out of range", first_);
    case Kind::NoOperands: return "Boolean gate has no operands";
    case Kind::LabelSetNotLoaded:
      return fmt::format(
          "Label set '{}' is not loaded, so the population it defines cannot be evaluated. Re-import the labels for "
          "this file.",
          set_id_);
    case Kind::LabelCountMismatch:
      return fmt::format(
          "these labels describe {} events and this has {} -- they were computed for a different file, so they cannot "
          "be counted here",
          first_, second_);
  }
  return {};
}

std::expected<Mask, GateEvalError> evaluate_gate_mask(const GateSpec& gate, const fcs::EventMatrix& events,
                                                      const LabelSets& label_sets) {
  return evaluate(gate, events, label_sets);
}

void collect_label_set_ids(const GateSpec& gate, std::vector<std::string_view>& ids) {
  std::visit(common::Overloaded{
                 [&](const GateSpec::Label& label) {
                   if (std::find(ids.begin(), ids.end(), std::string_view(label.set_id)) == ids.end()) {
                     ids.push_back(label.set_id);
                   }
                 },
                 [&](const GateSpec::Boolean& boolean) {
                   for (const auto& operand : boolean.operands) collect_label_set_ids(operand, ids);
                 },
                 [](const GateSpec::Rectangle&) {},
                 [](const GateSpec::Polygon&) {},
                 [](const GateSpec::Ellipse&) {},
                 [](const GateSpec::Range&) {},
                 [](const GateSpec::Quadrant&) {},
             },
             gate.value);
}

}  // namespace morvantix::gating
