#pragma once
// The command table and the dispatcher that serves every command of the page.
//
// A command is a name, a mode and a body. An asynchronous command's call is moved, its arguments
// unread, into one detached task on the runtime's worker pool; a synchronous command runs inside
// the dispatch. The body reads its arguments (Call::arg, Call::optional_arg), does its work and
// returns its result or its failure message; the dispatcher answers the call with it. An argument
// failure or any exception escaping the body becomes the call's failure message; neither ever
// ends the process. An exchange command is an asynchronous one that waits on a remote service
// (an AI provider): its task runs on the runtime's exchange pool, so that however long the
// service takes, the worker pool stays free for every other command. While a body runs, the
// call's "caller has gone" flag is the thread's current one (platform::current_cancel_flag).

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/call.hpp"

namespace morvantix::app {

using CommandResult = std::expected<OrderedJson, std::string>;
using CommandBody = std::function<CommandResult(Call&)>;

// A body's answer from an outcome: null (or the value) on success, else its message.
inline CommandResult command_result(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return nullptr;
}
template <class T>
CommandResult command_result(std::expected<T, std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return OrderedJson(std::move(*outcome));
}

enum class CommandMode { Async, Sync, Exchange };

class CommandTable {
 public:
  struct Entry {
    CommandMode mode;
    CommandBody body;
  };

  // Adds a command; a name that is already in the table is a programming error (std::logic_error).
  void add(std::string_view name, CommandMode mode, CommandBody body);
  void add_async(std::string_view name, CommandBody body) { add(name, CommandMode::Async, std::move(body)); }
  void add_sync(std::string_view name, CommandBody body) { add(name, CommandMode::Sync, std::move(body)); }
  void add_exchange(std::string_view name, CommandBody body) { add(name, CommandMode::Exchange, std::move(body)); }

  // Exact, case-sensitive match of the whole name.
  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// Runs a body on `call` and answers the call with its outcome (see the header comment).
void run_command(const CommandBody& body, Call& call);

class Dispatcher {
 public:
  explicit Dispatcher(CommandTable table) : table_(std::move(table)) {}

  // Returns true when the name is in the table; the call then belongs to its command. For any
  // other name it returns false and leaves the call untouched and unanswered, for the host to
  // reject with not_found_message().
  bool invoke_handler(Call& call) const;

  const CommandTable& table() const { return table_; }

 private:
  CommandTable table_;
};

std::string not_found_message(std::string_view command);  // "Command {} not found"

}  // namespace morvantix::app
