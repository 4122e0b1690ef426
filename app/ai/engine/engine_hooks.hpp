#pragma once
// What the shell needs of the local inference engine, as slots the engine's code fills when it
// exists: the bounded stop at exit and before an update, the sweep of orphaned engine processes
// at start, and ENGINE_STATE_NOTIFIER, through which the engine tells the page that its state
// changed (event "llama-engine-state", payload null).

#include <chrono>
#include <filesystem>
#include <functional>

namespace morvantix::app {

inline constexpr auto kEngineStopLimit = std::chrono::seconds(5);

// Stops the running engine, if any; may block. Installed by the engine's code.
void set_engine_shutdown(std::function<void()> shutdown);
// Ends engine processes left by an earlier run; runs on a detached thread at start.
void set_orphan_sweep(std::function<void(const std::filesystem::path& engine_dir)> sweep);
void sweep_orphans(const std::filesystem::path& engine_dir);

// Runs the engine stop and waits for it at most `limit`; an unfinished stop is abandoned.
// Returns at once when no engine shutdown is installed.
void bounded_engine_stop(std::chrono::steady_clock::duration limit = kEngineStopLimit);

// ENGINE_STATE_NOTIFIER: filled once (a second fill is dropped and returns false).
bool install_engine_state_notifier(std::function<void()> notifier);
// Calls the notifier when the slot is filled; before that nothing is sent.
void notify_engine_state();

}  // namespace morvantix::app
