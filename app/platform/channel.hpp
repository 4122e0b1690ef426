#pragma once
// A per-call channel to the page: numbered messages that the page hands to its handler in index
// order. The end marker goes out when the last copy of the channel is released.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/platform/call.hpp"

namespace morvantix::app {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

class Channel {
 public:
  Channel(std::shared_ptr<Page> page, std::uint64_t id);

  void send(OrderedJson message) const;
  std::uint64_t id() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The channel as a function that sends each message it is given.
inline std::function<void(OrderedJson)> channel_sink(const Channel& channel) {
  return [channel](OrderedJson message) { channel.send(std::move(message)); };
}

}  // namespace morvantix::app
