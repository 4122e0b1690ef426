#pragma once
// Driving the statistics commands through the dispatcher with JSON arguments, and the FCS
// fixtures their tests share.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/stats_commands.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/tests/fcs_files.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app::testing {

inline const Dispatcher& stats_dispatcher() {
  static const Dispatcher dispatcher = [] {
    CommandTable table;
    register_stats_commands(table);
    return Dispatcher(std::move(table));
  }();
  return dispatcher;
}

inline Answer stats_invoke(const std::string& command, Json args) {
  return invoke_on(stats_dispatcher(), command, std::move(args), std::chrono::seconds(300));
}

// The answer of a command that must succeed (null, and a test failure, otherwise).
inline OrderedJson stats_answer(const std::string& command, Json args) {
  return expect_answer(stats_invoke(command, std::move(args)), command);
}

// The failure message of a command that must fail.
inline std::string stats_failure(const std::string& command, Json args) {
  return expect_failure(stats_invoke(command, std::move(args)), command);
}

// Gate definitions as the page sends them.
inline Json range_gate(std::size_t index, double min, double max) {
  return Json{{"type", "range"}, {"param_index", index}, {"min", min}, {"max", max}};
}
inline Json rectangle_gate(std::size_t x, std::size_t y, double x_min, double x_max, double y_min, double y_max) {
  return Json{{"type", "rectangle"}, {"x_param_index", x}, {"y_param_index", y}, {"x_min", x_min},
              {"x_max", x_max},      {"y_min", y_min},     {"y_max", y_max}};
}
inline Json label_gate(std::string set_id, std::uint32_t code) {
  return Json{{"type", "label"}, {"set_id", std::move(set_id)}, {"code", code}};
}
inline Json and_gate(std::vector<Json> operands) {
  return Json{{"type", "boolean"}, {"operation", "and"}, {"operands", std::move(operands)}};
}

// |a - b| within a relative tolerance (both null counts as equal).
inline void expect_close(const OrderedJson& a, const OrderedJson& b, double tolerance = 1e-12) {
  if (a.is_null() || b.is_null()) {
    EXPECT_EQ(a.is_null(), b.is_null()) << a.dump() << " vs " << b.dump();
    return;
  }
  const double x = a.get<double>();
  const double y = b.get<double>();
  EXPECT_LE(std::abs(x - y), tolerance * std::max({1.0, std::abs(x), std::abs(y)})) << x << " vs " << y;
}

}  // namespace morvantix::app::testing
