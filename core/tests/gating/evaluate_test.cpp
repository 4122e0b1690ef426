/*
 * Checks which events a gate selects by running evaluate_gate_mask on small event matrices and
 * comparing the result as text. points builds a matrix, members turns the mask into 1s and 0s or
 * the error into its message, and the tables pair a gate with the string it must give. Character i
 * of a mask string stands for event i, so a mismatch shows which event changed sides. The
 * threading test compares whole masks instead, switching the shared parallel::thread_limit between
 * two runs of the same gate.
 */
#include "core/gating/evaluate.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/common/parallel.hpp"

namespace morvantix::gating {
namespace {

// NaN compares false with every number, so a coordinate holding it meets neither bound of a range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Events given as (x, y) rows in columns 0 and 1.
fcs::EventMatrix points(const std::vector<std::pair<double, double>>& xy) {
  // The matrix starts without set values, so both columns of each row have to be written before it
  // is returned.
  auto m = *fcs::EventMatrix::uninitialized(xy.size(), 2);
  for (std::size_t i = 0; i < xy.size(); ++i) m.at(i, 0) = xy[i].first, m.at(i, 1) = xy[i].second;
  return m;
}

// Puts masks and errors into one string, so a single expected column serves for both. Flags 1, 0,
// 1 become "101", and a mask without events becomes "". Without the last argument no label set is
// loaded.
std::string members(const GateSpec& gate, const fcs::EventMatrix& events, const LabelSets& sets = {}) {
  auto mask = evaluate_gate_mask(gate, events, sets);
  if (!mask) return mask.error().display();
  std::string out;
  for (auto flag : *mask) out += flag ? '1' : '0';
  return out;
}

GateSpec range(std::size_t p, double min, double max) { return GateSpec::Range{p, min, max}; }
GateSpec boolean(BooleanOp op, std::vector<GateSpec> operands) { return GateSpec::Boolean{op, std::move(operands)}; }

TEST(EvaluateGateTest, GeometricKinds) {
  // Events: on the square's left edge, on its right edge, inside, NaN x, NaN y, far away, origin.
  const auto events = points({{0, 0.5}, {1, 0.5}, {0.5, 0.5}, {kNaN, 0.5}, {0.5, kNaN}, {5, 5}, {0, 0}});
  struct Case {
    GateSpec gate;
    std::string expected;
  };
  // The event (1, 0.5) tells the kinds apart: the rectangle includes its right edge, the polygon
  // only its left one. For the circle of radius 0.5 about (0.5, 0.5) that event gives 1 + 0 = 1
  // and is in, while the origin gives 1 + 1 = 2 and is out. A range reads a single column, so
  // range(0, 0, 1) accepts the event whose y is NaN. Quadrant 1 about (0.5, 0.5) takes (0, 0.5),
  // because a y equal to the centre counts as upper.
  const Case cases[] = {
      {GateSpec::Rectangle{0, 1, 0, 1, 0, 1}, "1110001"},
      {GateSpec::Rectangle{0, 1, 1, 0, 0, 1}, "0000000"},  // bounds are not reordered
      {GateSpec::Rectangle{0, 1, 0.5, 0.5, 0, 1}, "0010000"},
      {GateSpec::Polygon{0, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, "1010001"},
      {GateSpec::Polygon{0,
                         1,
                         {{0, 0},
                          {0.25, 0},
                          {0.5, 0},
                          {0.75, 0},
                          {1, 0},
                          {1, 0.5},
                          {1, 1},
                          {0.5, 1},
                          {0, 1},
                          {0, 0.75},
                          {0, 0.5},
                          {0, 0.25}}},
       "1010001"},  // the same square with more vertices along its sides
      {GateSpec::Polygon{0, 1, {{0, 0}, {1, 1}}}, "0000000"},
      {GateSpec::Polygon{0, 1, {}}, "0000000"},
      {GateSpec::Ellipse{0, 1, 0.5, 0.5, 0.5, 0.5, 0}, "1110000"},
      {GateSpec::Ellipse{0, 1, 0.5, 0.5, -0.5, -0.5, 0}, "1110000"},  // the sign of a radius does not matter
      {GateSpec::Ellipse{0, 1, 0.5, 0.5, 0, 0.5, 0}, "0000000"},
      {range(0, 0, 1), "1110101"},
      {range(1, 0.5, 0.5), "1111000"},
      {GateSpec::Quadrant{0, 1, 0, 0, 0}, "1110011"},  // the centre itself is upper right
      {GateSpec::Quadrant{0, 1, 0.5, 0.5, 1}, "1000000"},
      {GateSpec::Quadrant{0, 1, 0.5, 0.5, 2}, "0000001"},
      {GateSpec::Quadrant{0, 1, 0.5, 0.5, 3}, "0000000"},
      {GateSpec::Quadrant{0, 1, 0, 0, 4}, "0000000"},
      {boolean(BooleanOp::Not, {range(0, 0, 1)}), "0001010"},  // NaN is inside a negation
  };
  // Table rows have no names, so the gate's JSON identifies the one that failed.
  for (const auto& c : cases) EXPECT_EQ(members(c.gate, events), c.expected) << to_json(c.gate).dump();
}

TEST(EvaluateGateTest, BooleanOperands) {
  const auto events = points({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  // Over the four events low gives 1100, mid 0110 and any 1111, so And of all three leaves 0100
  // and Or of low and mid gives 1110.
  const GateSpec low = range(0, 1, 2), mid = range(0, 2, 3), any = range(1, 0, 9);
  struct Case {
    GateSpec gate;
    std::string expected;
  };
  // An error in a nested operand becomes the result of the whole gate, even beside a valid
  // operand. In the last row two operands are bad, and the message is that of the earlier one, the
  // index 7.
  const Case cases[] = {
      {boolean(BooleanOp::And, {low}), "1100"},
      {boolean(BooleanOp::And, {low, mid, any}), "0100"},
      {boolean(BooleanOp::Or, {low, mid}), "1110"},
      {boolean(BooleanOp::Not, {low, mid, any}), "0011"},                       // further operands are ignored
      {boolean(BooleanOp::Not, {low, GateSpec::Label{"missing", 0}}), "0011"},  // ... and not evaluated
      {boolean(BooleanOp::Or, {}), "Boolean gate has no operands"},
      {boolean(BooleanOp::And, {low, boolean(BooleanOp::Not, {})}), "Boolean gate has no operands"},
      {boolean(BooleanOp::Or, {low, range(7, 0, 1), GateSpec::Label{"x", 0}}), "Parameter index 7 out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(members(c.gate, events), c.expected) << to_json(c.gate).dump();
}

TEST(EvaluateGateTest, IndexChecksComeFirst) {
  // Twelve columns make 11 the highest valid index, so 12 is the first one refused.
  auto twelve = *fcs::EventMatrix::zeros(3, 12);
  const auto empty = *fcs::EventMatrix::zeros(0, 12);
  struct Case {
    GateSpec gate;
    std::string expected;
  };
  // Several gates here are doubtful in another way too: a polygon without vertices, a quadrant
  // number of 7. Either would otherwise yield an all-zero mask, so the message shows that the
  // index is checked regardless. With two bad indices, 12 and 13, the x index is reported.
  const Case cases[] = {
      {GateSpec::Rectangle{12, 13, 0, 1, 0, 1}, "Parameter index 12 out of range"},
      {GateSpec::Polygon{0, 12, {}}, "Parameter index 12 out of range"},
      {GateSpec::Ellipse{13, 0, 0, 0, 1, 1, 0}, "Parameter index 13 out of range"},
      {GateSpec::Quadrant{11, 12, 0, 0, 7}, "Parameter index 12 out of range"},
      {range(12, 0, 1), "Parameter index 12 out of range"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(members(c.gate, twelve), c.expected);
    EXPECT_EQ(members(c.gate, empty), c.expected);  // also without events
  }
  // A valid index with no events is a success with an empty mask, not an error.
  EXPECT_EQ(members(range(11, 0, 1), empty), "");
  EXPECT_EQ(members(GateSpec::Label{"a", 1}, empty),
            "Label set 'a' is not loaded, so the population it defines "
            "cannot be evaluated. Re-import the labels for this file.");
}

TEST(EvaluateGateTest, LabelSets) {
  const auto events = points({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  // One code per event, in event order: code 3 at positions 0 and 2 gives 1010.
  const std::vector<std::uint32_t> codes = {3, 1, 3, 0};
  // One code fewer than there are events, which must be an error and not a partial mask.
  const std::vector<std::uint32_t> short_codes = {3, 1, 3};
  const LabelSets sets = {{"km", codes}, {"old", short_codes}};
  EXPECT_EQ(members(GateSpec::Label{"km", 3}, events, sets), "1010");
  EXPECT_EQ(members(GateSpec::Label{"other", 3}, events, sets),
            "Label set 'other' is not loaded, so the population it defines cannot be evaluated. Re-import the labels "
            "for this file.");
  EXPECT_EQ(members(GateSpec::Label{"old", 3}, events, sets),
            "these labels describe 3 events and this has 4 -- they were computed for a different file, so they "
            "cannot be counted here");

  // A occurs twice at different depths, so the ids collected below show that nested operands are
  // visited, that a repeated id is listed once, and that ids keep the order of first appearance.
  const GateSpec gate = boolean(
      BooleanOp::And, {GateSpec::Label{"A", 1},
                       boolean(BooleanOp::Or, {GateSpec::Label{"B", 2}, GateSpec::Label{"A", 3}}), range(0, 0, 1)});
  std::vector<std::string_view> ids;
  collect_label_set_ids(gate, ids);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"A", "B"}));
}

TEST(EvaluateGateTest, SameMaskOnOneThreadAndMany) {
  // An odd count, so the rows cannot be split into equal halves.
  const std::size_t rows = 300007;
  auto events = *fcs::EventMatrix::uninitialized(rows, 3);
  // Repeatable values from 0 to 9.99 in steps of 0.01, for example 7.61 at k = 1. They spread
  // across the gates below, whose outlines lie within the same span.
  for (std::size_t k = 0; k < events.size(); ++k)
    events.data()[k] = static_cast<double>((k * 2654435761u) % 1000) * 0.01;
  const GateSpec gates[] = {
      GateSpec::Rectangle{0, 2, 1, 7, 2, 8},
      GateSpec::Polygon{1, 0, {{1, 1}, {9, 2}, {8, 8}, {5, 9.5}, {2, 6}}},
      GateSpec::Polygon{2, 1, {{1, 1}, {5, 0.5}, {9, 2}, {8, 4}, {9, 6}, {8, 8}, {5, 9.5}, {3, 8}, {2, 6}, {3, 4}}},
      GateSpec::Ellipse{0, 1, 5, 5, 4, 2, 0.7},
  };
  for (const auto& gate : gates) {
    parallel::thread_limit = 1;
    auto single = evaluate_gate_mask(gate, events, {});
    // Set back before the assertions, so a failing one cannot leave the limit of one thread to
    // later tests.
    parallel::thread_limit = 0;
    auto many = evaluate_gate_mask(gate, events, {});
    ASSERT_TRUE(single && many);
    EXPECT_EQ(*single, *many);
  }
}

}  // namespace
}  // namespace morvantix::gating
