/*
 * Looks commands up by exact name, runs their bodies and turns each outcome into the call's one
 * answer. The dispatcher runs a synchronous body in place and queues the others on the worker or
 * exchange pool, where run_command does the same work.
 */
#include "app/platform/dispatcher.hpp"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "app/platform/call_cancel.hpp"
#include "app/platform/runtime.hpp"

namespace morvantix::app {

void CommandTable::add(std::string_view name, CommandMode mode, CommandBody body) {
  // An existing entry stays as it was, because emplace does not overwrite.
  if (!entries_.emplace(std::string(name), Entry{mode, std::move(body)}).second) {
    throw std::logic_error(fmt::format("command {} is registered twice", name));
  }
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, _] : entries_) out.push_back(name);
  return out;
}

void run_command(const CommandBody& body, Call& call) {
  const platform::CancelScope scope(call.cancel_flag());
  try {
    call.answer(body(call));
  } catch (const ArgumentError& e) {
    // An argument error is already a whole message, so it goes out without the "Command ...
    // failed" prefix.
    call.reject(e.what());
  } catch (const std::exception& e) {
    call.reject(fmt::format("Command {} failed: {}", call.command(), e.what()));
  } catch (...) {
    call.reject(fmt::format("Command {} failed with an unexpected error", call.command()));
  }
}

bool Dispatcher::invoke_handler(Call& call) const {
  const CommandTable::Entry* entry = table_.find(call.command());
  if (!entry) return false;
  if (entry->mode == CommandMode::Sync) {
    run_command(entry->body, call);
    return true;
  }
  // A call can only be moved, while the queued function must be copyable, so a shared pointer
  // carries it. The caller's own call is empty from here on.
  auto task = std::make_shared<Call>(std::move(call));
  auto run = [body = entry->body, task] { run_command(body, *task); };
  if (entry->mode == CommandMode::Exchange) {
    platform::Runtime::get().spawn_exchange(std::move(run));
  } else {
    platform::Runtime::get().spawn(std::move(run));
  }
  return true;
}

std::string not_found_message(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace morvantix::app
