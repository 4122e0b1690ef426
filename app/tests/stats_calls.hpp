#pragma once
// Driving the statistics commands through the dispatcher with JSON arguments, and the FCS
// fixtures their tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/stats_commands.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/tests/test_calls.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app::testing {

inline const Dispatcher& stats_dispatcher() {
  static const Dispatcher dispatcher = [] {
    CommandTable table;
    register_stats_commands(table);
    return Dispatcher(std::move(table));
  }();
  return dispatcher;
}

inline Answer stats_invoke(std::string command, Json args) {
  auto c = make_call(std::move(command), std::move(args));
  if (!stats_dispatcher().invoke_handler(c.call)) return std::unexpected("not a statistics command: " + c.call.command());
  if (c.future.wait_for(std::chrono::seconds(300)) != std::future_status::ready) return std::unexpected("no answer");
  return c.future.get();
}

// The answer of a command that must succeed (null, and a test failure, otherwise).
inline OrderedJson stats_answer(std::string command, Json args) {
  Answer a = stats_invoke(command, std::move(args));
  EXPECT_TRUE(a.has_value()) << command << " failed: " << (a ? "" : a.error());
  return a ? *a : OrderedJson();
}

// The failure message of a command that must fail.
inline std::string stats_failure(std::string command, Json args) {
  Answer a = stats_invoke(command, std::move(args));
  EXPECT_FALSE(a.has_value()) << command << " answered " << (a ? a->dump() : "");
  return a ? std::string() : a.error();
}

inline std::vector<std::string> object_keys(const OrderedJson& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

inline std::string shared_fcs_path(std::string_view name) {
  return std::string(MORVANTIX_SHARED_DATA) + "/fcs/" + std::string(name);
}

// A file of exact doubles (FCS3.1), events row-major.
inline std::string write_double_fcs(const morvantix::testing::TempDir& dir, std::string_view name,
                                    std::vector<std::string> names, std::vector<double> events) {
  morvantix::testing::FcsWriter writer(std::move(names), std::move(events));
  writer.data_type('D');
  return writer.write(dir, name).string();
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
