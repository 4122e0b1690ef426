#pragma once
// The sweep of engine processes an earlier run of the program left running. Every engine the
// program starts carries an owner mark in its environment (the program's process id and start
// time); the sweep lists /proc, and ends (SIGKILL, through a pidfd) only a `llama-server` whose
// executable lies inside the managed engine folder and whose mark names a program that is no
// longer running. It never touches this program's own engine, nor any other program's process.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvantix::ai::process_guard {

inline constexpr std::string_view kOwnerVariable = "MORVANTIX_ENGINE_OWNER";

// "{pid}:{start time}" of this program, for the environment of the engines it starts.
std::string owner_mark();

// The start time of a process (clock ticks since boot, from /proc/{pid}/stat), none when unknown.
std::optional<std::uint64_t> process_start_time(pid_t pid);

// Ends the orphaned engines of `engine_dir` (an absolute path; a relative one is refused) and
// waits up to 5 s for each; the number ended.
std::uint64_t sweep_orphans(const std::filesystem::path& engine_dir);

// The start-up sweep: the managed folder, when the application-data folder is known.
void orphan_sweep_thread();

}  // namespace morvantix::ai::process_guard
