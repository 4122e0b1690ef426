/*
 * Keeps the subscribed sinks under a mutex and calls copies of them outside it, so a sink may
 * itself subscribe or unsubscribe without deadlock.
 */
#include "app/platform/events.hpp"

#include <vector>

namespace morvantix::platform {

EventHub& EventHub::get() {
  // The hub is never destroyed, so threads still emitting at exit find it.
  static EventHub* hub = new EventHub();
  return *hub;
}

int EventHub::subscribe(Sink sink) {
  std::lock_guard lock(mutex_);
  const int id = next_id_++;
  sinks_.emplace(id, std::move(sink));
  return id;
}

void EventHub::unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  sinks_.erase(id);
}

std::size_t EventHub::emit(std::string_view event, const json::OrderedJson& payload) {
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [_, sink] : sinks_) sinks.push_back(sink);
  }
  for (const auto& sink : sinks) sink(event, payload);
  return sinks.size();
}

}  // namespace morvantix::platform
