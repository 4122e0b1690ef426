#pragma once
// Running commands of the program's command table through the dispatcher, as the page does.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/shell/command_list.hpp"
#include "app/shell/dispatcher.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app::testing {

inline const Dispatcher& program_dispatcher() {
  static const Dispatcher dispatcher(build_command_table());
  return dispatcher;
}

// The answer of `command` called with `args` (a JSON object).
inline Answer run_command(const std::string& command, Json args) {
  return invoke_on(program_dispatcher(), command, std::move(args), std::chrono::seconds(60));
}

// The answer of a call expected to succeed (null after a failure, which is reported).
inline OrderedJson answer_of(const std::string& command, Json args) {
  return expect_answer(run_command(command, std::move(args)), command);
}

// The message of a call expected to fail (empty after a success, which is reported).
inline std::string failure_of(const std::string& command, Json args) {
  return expect_failure(run_command(command, std::move(args)), command);
}

}  // namespace morvantix::app::testing
