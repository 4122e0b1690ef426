#pragma once
// The one process launcher of the program: a program and its argument list, started with
// posix_spawn (never through a shell), standard input from /dev/null, standard output and error
// to files or descriptors of the caller's choice (else /dev/null), and every other descriptor
// closed in the child. A child can be tied to the program so that it dies with it, however the
// program ends; children are watched and ended through a pidfd, so a signal never reaches a
// process that merely reuses a finished child's id.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvantix::platform {

struct LaunchOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced in the child
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::filesystem::path> stdout_file;  // appended to; /dev/null when not given
  std::optional<std::filesystem::path> stderr_file;  // appended to; /dev/null when not given
  // Descriptors of the caller given to the child as its standard output and error (they win over
  // the files above); the caller keeps them open and closes them itself.
  std::optional<int> stdout_fd;
  std::optional<int> stderr_fd;
  bool new_process_group = false;
  // A session of its own (no controlling terminal): for a service that outlives the program.
  bool new_session = false;
  // The child is killed (SIGKILL) when this program ends, also when it is killed itself.
  bool die_with_parent = false;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
  bool signaled = false;
  int value = 0;  // the exit code (0-255), or the signal number

  // The shell's number: the code, or 128 + the signal number.
  int code() const { return signaled ? 128 + value : value; }
  // "exit code: 1", "signal 9".
  std::string text() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)), status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();  // a child still running is left running and reaped in the background

  pid_t pid() const { return pid_; }
  // The shell's number of the exit (see ExitStatus::code), once the child has ended.
  std::optional<int> try_wait();
  int wait();
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // The same, with the signal told apart from the exit code.
  std::optional<ExitStatus> try_wait_status();
  std::optional<ExitStatus> wait_status_for(std::chrono::milliseconds limit);
  ExitStatus wait_status();
  // Sends `signal` (SIGTERM by default); false when the child is already gone.
  bool terminate(int signal = 15);
  // SIGKILL; true when the child is known to have ended or the signal was delivered.
  bool kill();
  // Lets the child run on alone; it is reaped in the background when it ends.
  void detach();

 private:
  void close_pidfd();
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

// Starts `program` (a path, or a name looked up in PATH) with `arguments` (not including the
// program itself). The failure text names the program and the system's reason.
std::expected<ChildProcess, std::string> launch_process(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const LaunchOptions& options = {});

// The first regular, executable file named `name` in the absolute folders of PATH, in order
// (relative and empty entries are never searched, so the current folder cannot supply a program).
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Whether the process `pid` is running (a zombie counts as ended).
bool process_running(pid_t pid);

}  // namespace morvantix::platform
