#pragma once
// Driving the data commands (files, plots, gates, automatic gates) through the dispatcher with
// JSON arguments, and the FCS fixtures their tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/command_groups.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/tests/test_calls.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app::testing {

inline const Dispatcher& data_dispatcher() {
  static const Dispatcher dispatcher = [] {
    CommandTable table;
    register_file_commands(table);
    register_plot_commands(table);
    register_gate_commands(table);
    register_autogate_commands(table);
    return Dispatcher(std::move(table));
  }();
  return dispatcher;
}

inline Answer invoke(std::string command, Json args) {
  auto c = make_call(std::move(command), std::move(args));
  if (!data_dispatcher().invoke_handler(c.call)) return std::unexpected("not a data command: " + c.call.command());
  if (c.future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return std::unexpected("no answer");
  return c.future.get();
}

// The answer of a command that must succeed (an empty object, and a test failure, otherwise).
inline OrderedJson answer(std::string command, Json args) {
  Answer a = invoke(command, std::move(args));
  EXPECT_TRUE(a.has_value()) << command << " failed: " << (a ? "" : a.error());
  return a ? *a : OrderedJson::object();
}

// The failure message of a command that must fail.
inline std::string failure(std::string command, Json args) {
  Answer a = invoke(command, std::move(args));
  EXPECT_FALSE(a.has_value()) << command << " answered " << (a ? a->dump() : "");
  return a ? std::string() : a.error();
}

inline std::vector<std::string> keys(const OrderedJson& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

inline std::string shared_fcs(std::string_view name) { return std::string(MORVANTIX_SHARED_DATA) + "/fcs/" + std::string(name); }

// A file of exact doubles, FCS3.1.
inline std::string write_fcs(const morvantix::testing::TempDir& dir, std::string_view name,
                             std::vector<std::string> names, std::vector<double> events,
                             const std::vector<std::pair<std::string, std::string>>& keywords = {}) {
  morvantix::testing::FcsWriter writer(std::move(names), std::move(events));
  writer.data_type('D');
  for (const auto& [key, value] : keywords) writer.keyword(key, value);
  return writer.write(dir, name).string();
}

}  // namespace morvantix::app::testing
