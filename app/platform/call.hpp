#pragma once
// One call of a command from the page: its name, its payload (a JSON value, normally an object
// keyed by camelCase argument names, or raw bytes), the calling page, and the reply channel that
// answers it exactly once: with a JSON value, or with one message string.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/platform/call_cancel.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::app {

using json::Json;
using json::OrderedJson;
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;
// Arguments refused before they are read (argument key -> the reader's message): a key repeated
// inside the value, which the parsed value no longer shows.
using RefusedArguments = std::map<std::string, std::string, std::less<>>;
// The answer of a command: its JSON result, or the message it failed with.
using Answer = std::expected<OrderedJson, std::string>;

// The page a call came from; channel messages go back to it.
class Page {
 public:
  virtual ~Page() = default;
  // `envelope` is {"id", "index", "message"} or, for the last one, {"id", "index", "end": true}.
  virtual void deliver_channel(const OrderedJson& envelope) = 0;
  // The page subscribed to (on) or dropped (off) an event; hosts that act on it override this.
  virtual void listen(std::string_view /*event*/, bool /*on*/) {}
};

// Answers one call. Only the first answer is sent; a reply released unanswered sends nothing.
// The host that made it may pass a flag that it sets when the caller has gone away.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;
  Reply() = default;
  explicit Reply(Sink sink, platform::CancelFlag caller_gone = nullptr)
      : sink_(std::move(sink)), caller_gone_(std::move(caller_gone)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void send(Answer answer) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(answer));
  }
  bool answered() const { return !sink_; }
  const platform::CancelFlag& caller_gone() const { return caller_gone_; }

 private:
  Sink sink_;
  platform::CancelFlag caller_gone_;
};

// A failed argument: what() is the whole message the call is rejected with.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Channel;

class Call {
 public:
  Call() = default;
  Call(std::string command, Payload payload, std::shared_ptr<Page> page, Reply reply)
      : command_(std::move(command)), payload_(std::move(payload)), page_(std::move(page)), reply_(std::move(reply)) {}

  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const std::shared_ptr<Page>& page() const { return page_; }

  void answer(Answer answer) { reply_.send(std::move(answer)); }
  void resolve(OrderedJson value) { reply_.send(std::move(value)); }
  void reject(std::string message) { reply_.send(std::unexpected(std::move(message))); }
  bool answered() const { return reply_.answered(); }
  // Set once the caller has gone away (null when the host cannot tell).
  const platform::CancelFlag& cancel_flag() const { return reply_.caller_gone(); }

  // Arguments whose readers fail with the given message whatever their value.
  void refuse_arguments(RefusedArguments refused) { refused_ = std::move(refused); }

  // Drops the payload (for commands that read no argument).
  void release_message() { payload_ = Json(); }

  // Overwrites the text of a string argument in the payload with zero bytes (a secret, once it
  // has been read into wiped memory of its own).
  void wipe_string_arg(std::string_view key);

  // ---- argument readers: the first failing argument throws ArgumentError ----

  // A required argument. Missing (or a payload that is not an object): "command {} missing required
  // key {}"; a bytes payload: "command {} expected a value for key {} but the IPC call used a bytes
  // payload"; a value of another type: the JSON reader's message. All wrapped in
  // "invalid args `{key}` for command `{command}`: {message}".
  template <class T>
  T arg(std::string_view key) const {
    const Json* value = lookup(key, true);
    T out{};
    using json::read_value;  // and the overloads of the argument's own type, found by its namespace
    if (auto read = read_value(*value, out); !read) throw argument_error(key, read.error());
    return out;
  }

  // An optional argument: none when the key is absent or its value is null.
  template <class T>
  std::optional<T> optional_arg(std::string_view key) const {
    const Json* value = lookup(key, false);
    if (!value || value->is_null()) return std::nullopt;
    T out{};
    using json::read_value;
    if (auto read = read_value(*value, out); !read) throw argument_error(key, read.error());
    return out;
  }

  // A per-call channel passed under `key` (the page's channel reference).
  Channel channel(std::string_view key) const;

  ArgumentError argument_error(std::string_view key, std::string_view message) const;

 private:
  const Json* lookup(std::string_view key, bool required) const;

  std::string command_;
  Payload payload_;
  RefusedArguments refused_;
  std::shared_ptr<Page> page_;
  Reply reply_;
};

}  // namespace morvantix::app
