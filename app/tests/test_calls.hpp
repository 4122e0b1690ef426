#pragma once
// Helpers for driving commands in tests: a call whose answer is captured, and a page that records
// channel messages.

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/call.hpp"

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

}  // namespace morvantix::app::testing
