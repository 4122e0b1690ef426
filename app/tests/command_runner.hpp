#pragma once
// The shared fixture of the command tests: commands of the program's command table run through
// the dispatcher as the page calls them, the gate definitions the page sends, the FCS files of the
// tests, and a comparison of answer numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/dispatcher.hpp"
#include "app/shell/command_list.hpp"
#include "app/tests/fcs_files.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app::testing {

inline const Dispatcher& program_dispatcher() {
  static const Dispatcher dispatcher(build_command_table());
  return dispatcher;
}

// The answer of `command` called with `args` (a JSON object).
inline Answer run_command(const std::string& command, Json args) {
  return invoke_on(program_dispatcher(), command, std::move(args), std::chrono::seconds(300));
}

// A call that was expected to succeed failed: the test stops there, with the command's message.
struct CommandFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer of a call expected to succeed. A failure ends the test at once with the command's
// message (CommandFailed), so that nothing goes on to read an answer that is not there.
inline OrderedJson answer_of(const std::string& command, Json args) {
  auto answer = run_command(command, std::move(args));
  if (!answer) throw CommandFailed(command + " failed: " + answer.error());
  return std::move(*answer);
}

// The message of a call expected to fail (empty after a success, which is reported).
inline std::string failure_of(const std::string& command, Json args) {
  return expect_failure(run_command(command, std::move(args)), command);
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
