/*
 * Ends engine processes whose starting program is gone, working only from what /proc says about
 * each process. The sweep runs in two passes: the first collects candidates by executable path,
 * owner mark and start time, and the second pins each one with a pidfd, checks it again and kills
 * it. A process is identified by its id together with its start time, because ids are reused.
 * Whatever cannot be read or parsed about a candidate leaves that process alone.
 */
#include "app/ai/engine/process_guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"

namespace morvantix::ai::process_guard {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEnvironBytes = std::size_t{1} << 20;
// The kernel adds this to the target of /proc/{pid}/exe once the executable's file has been
// unlinked.
constexpr std::string_view kDeletedSuffix = " (deleted)";

// The whole text must be digits: empty text, a sign, a trailing character as in "12x" or a value
// beyond 64 bits gives none.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<fs::path> image_of(pid_t pid) {
  std::error_code ec;
  fs::path image = fs::read_symlink(fmt::format("/proc/{}/exe", pid), ec);
  if (ec) return std::nullopt;
  std::string text = image.string();
  // An engine whose file was replaced since it started still counts by the path it ran from.
  if (text.ends_with(kDeletedSuffix)) text.resize(text.size() - kDeletedSuffix.size());
  return fs::path(text);
}

// The owner mark in the process's environment, when it has one.
std::optional<std::pair<pid_t, std::uint64_t>> owner_of(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/environ", pid), std::ios::binary);
  if (!in) return std::nullopt;
  // The size of a /proc file is not known beforehand, so a full buffer is offered and then cut to
  // what arrived. A mark beyond the first 1 MiB is not seen.
  std::string environ(kMaxEnvironBytes, '\0');
  in.read(environ.data(), static_cast<std::streamsize>(environ.size()));
  environ.resize(static_cast<std::size_t>(in.gcount()));
  const std::string key = std::string(kOwnerVariable) + "=";
  std::size_t start = 0;
  while (start < environ.size()) {
    // Entries are separated by NUL bytes; a last one without its NUL runs to the end of what was
    // read.
    const auto end = environ.find('\0', start);
    const std::string_view entry(environ.data() + start, (end == std::string::npos ? environ.size() : end) - start);
    if (entry.starts_with(key)) {
      const std::string_view mark = entry.substr(key.size());
      const auto colon = mark.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto owner = parse_u64(mark.substr(0, colon));
      const auto started = parse_u64(mark.substr(colon + 1));
      // The upper bound is the largest value a 32-bit pid_t holds, so the cast below keeps the
      // number.
      if (!owner || !started || *owner == 0 || *owner > 0x7fffffff) return std::nullopt;
      return std::make_pair(static_cast<pid_t>(*owner), *started);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

bool inside(const fs::path& image, const std::vector<fs::path>& roots) {
  const std::string text = image.string();
  for (const auto& root : roots) {
    std::string prefix = root.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty()) continue;
    // The slash check stops a sibling from matching: for "/a/engine" (9 characters), "/a/engine/x"
    // passes with its 11, while "/a/engine2/x" has '2' at index 9.
    if (text.size() >= prefix.size() + 2 && text.compare(0, prefix.size(), prefix) == 0 && text[prefix.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or ")", so counting fields
  // starts after the last ")".
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(close + 1);
  // Fields from the state (3rd) on; the start time is the 22nd.
  for (int field = 3; field < 22; ++field) {
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
  return parse_u64(rest.substr(0, rest.find_first_of(" \n")));
}

std::string owner_mark() {
  const pid_t self = ::getpid();
  return fmt::format("{}:{}", self, process_start_time(self).value_or(0));
}

std::uint64_t sweep_orphans(const fs::path& engine_dir) {
  if (!engine_dir.is_absolute()) return 0;
  std::vector<fs::path> roots{engine_dir};
  std::error_code ec;
  // /proc/{pid}/exe gives a resolved path, so a folder reached through a symlink is matched by its
  // real path as well.
  const fs::path canonical = fs::canonical(engine_dir, ec);
  if (!ec && canonical != engine_dir) roots.push_back(canonical);
  const pid_t self = ::getpid();

  struct Candidate {
    pid_t pid;
    std::uint64_t start;
    fs::path image;
  };
  std::vector<Candidate> orphans;
  fs::directory_iterator it("/proc", ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const auto id = parse_u64(it->path().filename().string());
    if (!id || *id == static_cast<std::uint64_t>(self) || *id > 0x7fffffff) continue;
    const auto pid = static_cast<pid_t>(*id);
    const auto image = image_of(pid);
    if (!image || image->filename() != llama_server::kEngineBinary || !inside(*image, roots)) continue;
    const auto owner = owner_of(pid);
    if (!owner || owner->first == self) continue;                     // not ours, or this program's own engine
    // With the mark "500:9000", process 500 counts as the owner only if it started at 9000. A
    // later process 500 that started at 12000, or none at all, makes the engine an orphan.
    if (process_start_time(owner->first) == owner->second) continue;  // its program still runs
    const auto start = process_start_time(pid);
    if (!start) continue;
    orphans.push_back({pid, *start, *image});
  }

  std::uint64_t ended = 0;
  for (const auto& orphan : orphans) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, orphan.pid, 0));
    if (pidfd < 0) continue;
    // The pidfd names one process for good: check that it is still the one found above.
    if (process_start_time(orphan.pid) == orphan.start && image_of(orphan.pid) == orphan.image &&
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) {
      // A pidfd turns readable when its process ends, so this waits for the exit, at most 5 s.
      pollfd entry{pidfd, POLLIN, 0};
      ::poll(&entry, 1, 5000);
      ++ended;
    }
    ::close(pidfd);
  }
  return ended;
}

void orphan_sweep_thread() {
  if (auto folder = llama_server::engine_dir_for_changes()) sweep_orphans(*folder);
}

}  // namespace morvantix::ai::process_guard
