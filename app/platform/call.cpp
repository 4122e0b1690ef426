#include "app/platform/call.hpp"

#include <string.h>

#include <fmt/format.h>

#include "app/platform/channel.hpp"
#include "core/common/numbers.hpp"

namespace morvantix::app {

ArgumentError Call::argument_error(std::string_view key, std::string_view message) const {
  return ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message));
}

const Json* Call::lookup(std::string_view key, bool required) const {
  if (std::holds_alternative<Bytes>(payload_)) {
    throw argument_error(
        key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key));
  }
  const Json& value = std::get<Json>(payload_);
  if (value.is_object()) {
    if (auto it = value.find(key); it != value.end()) {
      if (auto refused = refused_.find(key); refused != refused_.end()) throw argument_error(key, refused->second);
      return &*it;
    }
  }
  if (required) throw argument_error(key, fmt::format("command {} missing required key {}", command_, key));
  return nullptr;
}

void Call::wipe_string_arg(std::string_view key) {
  auto* value = std::get_if<Json>(&payload_);
  if (!value || !value->is_object()) return;
  auto it = value->find(key);
  if (it == value->end() || !it->is_string()) return;
  auto& text = it->get_ref<std::string&>();
  text.resize(text.capacity());
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

Channel Call::channel(std::string_view key) const {
  const Json* value = lookup(key, true);
  if (value->is_string()) {
    std::string_view text = value->get_ref<const std::string&>();
    if (text.starts_with(kChannelPrefix)) {
      if (auto id = numbers::parse_u64(text.substr(kChannelPrefix.size())); id && page_) {
        return Channel(page_, *id);
      }
    }
  }
  throw argument_error(key, json::invalid_type(*value, "a channel reference"));
}

struct Channel::State {
  std::shared_ptr<Page> page;
  std::uint64_t id;
  std::atomic<std::uint64_t> next{0};
  ~State() {
    OrderedJson end;
    end["id"] = id;
    end["index"] = next.load();
    end["end"] = true;
    page->deliver_channel(end);
  }
};

Channel::Channel(std::shared_ptr<Page> page, std::uint64_t id) : state_(std::make_shared<State>()) {
  state_->page = std::move(page);
  state_->id = id;
}

void Channel::send(OrderedJson message) const {
  OrderedJson envelope;
  envelope["id"] = state_->id;
  envelope["index"] = state_->next.fetch_add(1);
  envelope["message"] = std::move(message);
  state_->page->deliver_channel(envelope);
}

std::uint64_t Channel::id() const { return state_->id; }

}  // namespace morvantix::app
