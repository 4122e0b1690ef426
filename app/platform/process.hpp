#pragma once
// The one process launcher of the program: a program and its argument list, started directly
// (never through a shell), with optional extra environment, working folder and output files.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvantix::platform {

struct LaunchOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced in the child
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::filesystem::path> stdout_file;  // appended to; /dev/null when not given
  std::optional<std::filesystem::path> stderr_file;  // appended to; /dev/null when not given
  bool new_process_group = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();  // a child still running is left running and reaped in the background

  pid_t pid() const { return pid_; }
  // Exit status (0-255), or 128 + signal number for a child ended by a signal.
  std::optional<int> try_wait();
  int wait();
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Sends `signal` (SIGTERM by default); false when the child is already gone.
  bool terminate(int signal = 15);
  // Lets the child run on alone; it is reaped in the background when it ends.
  void detach();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Starts `program` (a path, or a name looked up in PATH) with `arguments` (not including the
// program itself). The failure text names the program and the system's reason.
std::expected<ChildProcess, std::string> launch_process(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const LaunchOptions& options = {});

}  // namespace morvantix::platform
