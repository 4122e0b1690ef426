#pragma once
// Driving the data commands (files, plots, gates, automatic gates) through the dispatcher with
// JSON arguments, and the FCS fixtures their tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "app/commands/command_groups.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/tests/fcs_files.hpp"
#include "app/tests/test_calls.hpp"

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

inline Answer invoke(const std::string& command, Json args) {
  return invoke_on(data_dispatcher(), command, std::move(args), std::chrono::seconds(120));
}

// The answer of a command that must succeed (an empty object, and a test failure, otherwise).
inline OrderedJson answer(const std::string& command, Json args) {
  return expect_answer(invoke(command, std::move(args)), command, OrderedJson::object());
}

// The failure message of a command that must fail.
inline std::string failure(const std::string& command, Json args) {
  return expect_failure(invoke(command, std::move(args)), command);
}

}  // namespace morvantix::app::testing
