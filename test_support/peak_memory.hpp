#pragma once
// The peak memory of a piece of work, measured in a child process: the rise of the child's peak
// resident set over the resident set it had before the work, once the allocator has given back
// what it kept free. The child's address space is held to `headroom_kib` more than it starts
// with (when given), so that a piece of work that would take far more fails instead of taking the
// machine's memory.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvantix::testing {

// Under the address sanitizer the allocator is the sanitizer's own: a peak measures it more than
// the work, and a child forked beside running threads may wait for ever on its locks.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr bool kSanitizerAllocator = false;
#endif
#else
inline constexpr bool kSanitizerAllocator = false;
#endif

// kB of a field of /proc/self/status ("VmHWM", "VmRSS"); -1 when it is not there.
inline long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

template <class Result>
struct PeakRise {
  long rise_kib = -1;
  Result result{};  // what the work answered
};

// Runs `work` (which answers a value that can be copied byte by byte) in a child process; none
// when the child could not tell.
template <class Work, class Result = std::invoke_result_t<Work&>>
std::optional<PeakRise<Result>> peak_rise_in_child(Work&& work, long headroom_kib = 0) {
  static_assert(std::is_trivially_copyable_v<Result>);
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(ends[0]);
    if (headroom_kib > 0) {
      const rlimit space{static_cast<rlim_t>(status_kib("VmSize") + headroom_kib) * 1024, RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &space);
    }
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the resident set
    const long before = status_kib("VmRSS");
    PeakRise<Result> measured;
    measured.result = work();
    measured.rise_kib = status_kib("VmHWM") - before;
    ::_exit(::write(ends[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
  }
  ::close(ends[1]);
  PeakRise<Result> measured;
  const bool got = ::read(ends[0], &measured, sizeof measured) == sizeof measured;
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  if (!got) return std::nullopt;
  return measured;
}

}  // namespace morvantix::testing
