#pragma once
// Events to every page of the application. Hosts (the window, the browser-mode server) subscribe
// a sink; `emit` may be called from any thread, and each host delivers on its own thread.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/common/json_reader.hpp"

namespace morvantix::platform {

class EventHub {
 public:
  using Sink = std::function<void(std::string_view event, const json::OrderedJson& payload)>;

  static EventHub& get();

  int subscribe(Sink sink);
  void unsubscribe(int id);
  // Sends the event to every page; a host that cannot deliver it drops it. Answers the number of
  // hosts it was handed to (none when no window or browser page is open).
  std::size_t emit(std::string_view event, const json::OrderedJson& payload);

 private:
  std::mutex mutex_;
  std::map<int, Sink> sinks_;
  int next_id_ = 1;
};

inline void emit_event(std::string_view event, const json::OrderedJson& payload = nullptr) {
  EventHub::get().emit(event, payload);
}

}  // namespace morvantix::platform
