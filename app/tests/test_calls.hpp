#pragma once
// Helpers for driving commands in tests: a call whose answer is captured, a page that records
// channel messages, and a command run through a dispatcher with its answer or failure expected.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/call.hpp"
#include "app/platform/dispatcher.hpp"

namespace morvantix::app::testing {

class RecordingPage : public Page {
 public:
  void deliver_channel(const OrderedJson& envelope) override {
    std::lock_guard lock(mutex);
    envelopes.push_back(envelope);
  }
  std::mutex mutex;
  std::vector<OrderedJson> envelopes;
};

struct CapturedCall {
  Call call;
  std::shared_ptr<std::promise<Answer>> answer = std::make_shared<std::promise<Answer>>();
  std::shared_ptr<int> answers = std::make_shared<int>(0);
  std::future<Answer> future = answer->get_future();
};

inline CapturedCall make_call(std::string command, Payload payload = Json::object(),
                              std::shared_ptr<Page> page = std::make_shared<RecordingPage>()) {
  CapturedCall captured;
  auto promise = captured.answer;
  auto count = captured.answers;
  captured.call = Call(std::move(command), std::move(payload), std::move(page), Reply([promise, count](Answer a) {
                         ++*count;
                         promise->set_value(std::move(a));
                       }));
  return captured;
}

inline Json parse(const char* text) { return Json::parse(text); }

// The answer of `command` called with `args` (a JSON object) through `dispatcher`, waiting for it
// at most `patience`.
inline Answer invoke_on(const Dispatcher& dispatcher, const std::string& command, Json args,
                        std::chrono::seconds patience) {
  auto c = make_call(command, std::move(args));
  if (!dispatcher.invoke_handler(c.call)) return std::unexpected("no command " + command);
  if (c.future.wait_for(patience) != std::future_status::ready) return std::unexpected("no answer from " + command);
  return c.future.get();
}

// The value of an answer expected to succeed (`otherwise` after a failure, which is reported).
inline OrderedJson expect_answer(Answer answer, const std::string& command, OrderedJson otherwise = OrderedJson()) {
  EXPECT_TRUE(answer.has_value()) << command << ": " << answer.error();
  return answer ? std::move(*answer) : std::move(otherwise);
}

// The message of an answer expected to be a failure (empty after a success, which is reported).
inline std::string expect_failure(Answer answer, const std::string& command) {
  EXPECT_FALSE(answer.has_value()) << command << " answered " << (answer ? answer->dump() : "");
  return answer ? std::string() : std::move(answer.error());
}

// The keys of an object in their order.
inline std::vector<std::string> keys(const OrderedJson& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace morvantix::app::testing
