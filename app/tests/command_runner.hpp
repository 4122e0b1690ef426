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
  auto c = make_call(command, std::move(args));
  if (!program_dispatcher().invoke_handler(c.call)) return std::unexpected("no command " + command);
  if (c.future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    return std::unexpected("no answer from " + command);
  }
  return c.future.get();
}

// The answer of a call expected to succeed (null after a failure, which is reported).
inline OrderedJson answer_of(const std::string& command, Json args) {
  auto answer = run_command(command, std::move(args));
  EXPECT_TRUE(answer.has_value()) << command << ": " << answer.error();
  return answer ? std::move(*answer) : OrderedJson();
}

// The message of a call expected to fail (empty after a success, which is reported).
inline std::string failure_of(const std::string& command, Json args) {
  auto answer = run_command(command, std::move(args));
  EXPECT_FALSE(answer.has_value()) << command << " answered " << (answer ? answer->dump() : "");
  return answer ? std::string() : answer.error();
}

}  // namespace morvantix::app::testing
