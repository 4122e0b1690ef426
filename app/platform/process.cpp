/*
 * Starts child processes with posix_spawn and then waits for, signals and reaps them.
 * launch_process hands the work to spawn(), which builds the environment, arguments and descriptor
 * actions and returns a ChildProcess holding the process id and a pidfd. A child tied to the
 * program takes a longer path: one lasting thread starts this same executable as a guard, which
 * execs the real program and reports a failed exec through a pipe. A ChildProcess reaps its child
 * at most once and keeps the status, so later questions are answered from memory. Where no pidfd
 * could be opened, the methods fall back to the plain process id.
 */
#include "app/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/common/error.hpp"

extern char** environ;

namespace morvantix::platform {

namespace {

// A tied child is started through the program itself: /proc/self/exe with these arguments first
// sets its parent-death signal, checks that its parent still lives, and then replaces itself with
// the real program. posix_spawn has no way to set the signal in the child directly.
constexpr const char* kGuardFlag = "--morvantix-spawn-guard";
constexpr int kGuardErrorFd = 3;  // the guard reports a failed exec here (errno, 4 bytes)

// Runs before the program's own start-up in a guard child (see launch_process). Only
// async-signal-safe calls: the guard never returns into the program.
__attribute__((constructor(101))) void spawn_guard_entry(int argc, char** argv, char** envp) {
  // An ordinary start of the program returns here and goes on to main(). A guard's arguments are:
  // 0 the executable, 1 the flag, 2 the parent's process id, 3 the real program, then that
  // program's own arguments.
  if (argc < 4 || !argv || !argv[1] || std::strcmp(argv[1], kGuardFlag) != 0) return;
  const pid_t parent = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
  int failure = 0;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failure = errno;
  // A parent that died before prctl took effect would never trigger the signal, so the parent's id
  // is compared after it is set. The order of these two steps matters.
  if (failure == 0 && ::getppid() != parent) failure = ESRCH;  // the program ended meanwhile
  if (failure == 0) {
    // Whatever the libraries loaded before this point opened stays out of the program.
    if (::syscall(SYS_close_range, kGuardErrorFd + 1, ~0U, 0) != 0) {
      // Used where the kernel has no close_range; it reaches descriptors 4 to 4095 only.
      for (int fd = kGuardErrorFd + 1; fd < 4096; ++fd) ::close(fd);
    }
    ::fcntl(kGuardErrorFd, F_SETFD, FD_CLOEXEC);
    ::execve(argv[3], argv + 3, envp);
    failure = errno;
  }
  // Reached only on failure. After a successful execve the close-on-exec flag has shut descriptor
  // 3, and the waiting parent reads end of file instead of an error number.
  [[maybe_unused]] auto written = ::write(kGuardErrorFd, &failure, sizeof failure);
  ::_exit(127);
}

// For example, a child that calls exit(1) gives {false, 1}, and one ended by SIGKILL gives {true,
// 9}, which code() turns into 137.
ExitStatus decode_status(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  if (WIFEXITED(status)) return {false, WEXITSTATUS(status)};
  return {false, status};
}

// Waits for the child on a detached thread, so the caller never blocks. The destructor and the
// noexcept move assignment call this, so a failure to create the thread must not escape as an
// exception: it would end the program.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // no thread: the child stays a zombie until the program ends
  }
}

// Gives -1 on failure, which ChildProcess takes as "no pidfd".
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The parent-death signal follows the thread that started the child, not the process: children
// tied to the program are therefore started from one thread that lives as long as the program.
class SpawnThread {
 public:
  static SpawnThread& get() {
    static SpawnThread* thread = new SpawnThread();  // never destroyed, like its thread
    return *thread;
  }
  // Runs `job` on the lasting thread and returns its result; an exception thrown by the job is
  // rethrown here. A job must not call run() itself, as it would wait for the very thread it
  // occupies.
  template <class F>
  auto run(F job) -> std::invoke_result_t<F> {
    std::packaged_task<std::invoke_result_t<F>()> task(std::move(job));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      // The queue holds only a reference to the task on this stack; result.get() below keeps the
      // caller here until the job has delivered its result.
      jobs_.emplace_back([&task] { task(); });
    }
    ready_.notify_one();
    return result.get();
  }

 private:
  SpawnThread() {
    std::thread([this] {
      while (true) {
        std::function<void()> job;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [this] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Run outside the lock, so other callers can queue jobs while a start is in progress.
        job();
      }
    }).detach();
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

std::string start_failure(const std::string& program, int code) {
  return fmt::format("Could not start {}: {}", program, os_error_text({code, std::system_category()}));
}

// Does the start on the calling thread. With die_with_parent set it must run on SpawnThread, and
// it returns only once the guard has either become the real program or failed.
std::expected<ChildProcess, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments,
                                               const LaunchOptions& options) {
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // Whole names are compared: an option named PATH drops "PATH=/usr/bin" but keeps "PATHS=x".
    const auto name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, _] : options.environment) replaced = replaced || key == name;
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [key, value] : options.environment) env_strings.push_back(key + "=" + value);

  std::string resolved = program;
  // The guard uses execve, which does not search PATH, so a bare name is resolved here. A name
  // that is not found fails with ENOENT before any child exists.
  if (options.die_with_parent && program.find('/') == std::string::npos) {
    const auto found = find_on_path(program);
    if (!found) return std::unexpected(start_failure(program, ENOENT));
    resolved = found->string();
  }
  const std::string self = "/proc/self/exe";
  const std::string parent = std::to_string(::getpid());
  // These arrays point into `self`, `parent`, `resolved`, `arguments` and `env_strings`, none of
  // which may change or go away before posix_spawn has returned.
  std::vector<char*> argv;
  if (options.die_with_parent) {
    argv.push_back(const_cast<char*>(self.c_str()));
    argv.push_back(const_cast<char*>(kGuardFlag));
    argv.push_back(const_cast<char*>(parent.c_str()));
  }
  argv.push_back(const_cast<char*>(resolved.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int report[2] = {-1, -1};
  if (options.die_with_parent) {
    // Close-on-exec keeps a child started at the same moment by another thread from holding the
    // write end open, which would delay the end of file awaited below.
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(start_failure(program, errno));
    // If the caller runs with descriptors 0 and 1 closed, the pipe gets those numbers, and opening
    // the child's standard output on 1 would replace the write end before it is copied to 3.
    // Moving it to 4 or above avoids that.
    if (report[1] <= kGuardErrorFd) {  // keep it clear of the descriptors the child gets
      const int moved = ::fcntl(report[1], F_DUPFD_CLOEXEC, kGuardErrorFd + 1);
      ::close(report[1]);
      report[1] = moved;
      if (moved < 0) {
        ::close(report[0]);
        return std::unexpected(start_failure(program, errno));
      }
    }
  }
  // Can be called repeatedly: a closed end is marked -1 and skipped.
  const auto close_report = [&] {
    for (int& fd : report) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  };

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Blocked and ignored signals survive an exec, so the child would otherwise inherit this
  // program's settings; it starts with nothing blocked and default handling.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A new session already brings a new process group, so it takes precedence when both are asked
  // for.
  if (options.new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (options.new_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);

  // The child carries out these actions in the order they are added, and the steps below depend on
  // it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = options.stdout_file ? options.stdout_file->string() : "/dev/null";
  const std::string err = options.stderr_file ? options.stderr_file->string() : "/dev/null";
  if (options.stdout_fd) {
    posix_spawn_file_actions_adddup2(&actions, *options.stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  if (options.stderr_fd) {
    posix_spawn_file_actions_adddup2(&actions, *options.stderr_fd, 2);
  } else {
    // Both outputs may name the same file: it is then opened twice, and O_APPEND makes each write
    // go to the end instead of over the other stream's text.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  // Comes after the outputs are set, so a caller's descriptor 3 has been copied to 1 or 2 before
  // it is replaced. The copy made by dup2 is not close-on-exec and so reaches the guard.
  if (options.die_with_parent) posix_spawn_file_actions_adddup2(&actions, report[1], kGuardErrorFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, options.die_with_parent ? kGuardErrorFd + 1 : 3);
  // Changing folder last means relative output files are resolved in the caller's folder, but a
  // relative program path containing a slash in the new one.
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());

  pid_t pid = -1;
  int rc = 0;
  if (options.die_with_parent) {
    rc = ::posix_spawn(&pid, self.c_str(), &actions, &attributes, argv.data(), envp.data());
  } else if (program.find('/') == std::string::npos) {
    rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  } else {
    rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself and does not use errno. For a tied child this
  // covers only the start of the guard; the real program's failure comes through the pipe.
  if (rc != 0) {
    close_report();
    return std::unexpected(start_failure(program, rc));
  }
  // Not yet reaped, so the id is still this child's: the pidfd names it for good.
  ChildProcess child(pid, open_pidfd(pid));
  if (options.die_with_parent) {
    ::close(report[1]);
    report[1] = -1;
    int failure = 0;
    ssize_t got;
    // Blocks until the guard execs or exits. This process's own write end had to be closed first,
    // or end of file would never arrive.
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close_report();
    if (got == static_cast<ssize_t>(sizeof failure)) {
      // The guard exits right after its report, so this wait is short and leaves no zombie.
      child.wait();
      return std::unexpected(start_failure(program, failure));
    }
  }
  return child;
}

}  // namespace

std::string ExitStatus::text() const {
  return signaled ? fmt::format("signal {}", value) : fmt::format("exit code: {}", value);
}

// A child held before the assignment is not ended: it runs on and is reaped in the background.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !status_) reap_in_background(pid_);
    close_pidfd();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) reap_in_background(pid_);
  close_pidfd();
}

void ChildProcess::close_pidfd() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

// waitpid can yield a child's status only once, so it is stored and the pidfd closed. With WNOHANG
// a result of 0 means still running, and the answer stays empty; an object without a child also
// answers empty.
std::optional<ExitStatus> ChildProcess::try_wait_status() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == pid_) {
    status_ = decode_status(status);
  } else if (r < 0) {
    status_ = ExitStatus{false, -1};  // not ours to wait for (reaped elsewhere): ended
  }
  if (status_) close_pidfd();
  return status_;
}

// Without a child this returns at once with exit code -1.
ExitStatus ChildProcess::wait_status() {
  if (status_ || pid_ <= 0) return status_.value_or(ExitStatus{false, -1});
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  status_ = r == pid_ ? decode_status(status) : ExitStatus{false, -1};
  close_pidfd();
  return *status_;
}

// Checks the child before looking at the time, so a limit of zero still makes one check.
std::optional<ExitStatus> ChildProcess::wait_status_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (auto status = try_wait_status()) return status;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // A pidfd becomes readable when its process ends, which wakes the poll early. One poll lasts
    // at most 60 s, keeping the value within int: a limit of 150 s is waited out as 60, 60 and 30.
    // Without a pidfd the child is checked about every 10 ms.
    if (pidfd_ >= 0) {
      pollfd entry{pidfd_, POLLIN, 0};
      ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
}

std::optional<int> ChildProcess::try_wait() {
  auto status = try_wait_status();
  return status ? std::optional<int>(status->code()) : std::nullopt;
}

int ChildProcess::wait() { return wait_status().code(); }

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  auto status = wait_status_for(limit);
  return status ? std::optional<int>(status->code()) : std::nullopt;
}

// The check first reaps a child that has already ended. One not yet reaped keeps its process id,
// so the plain kill below still reaches the right process.
bool ChildProcess::terminate(int signal) {
  if (pid_ <= 0 || try_wait_status()) return false;
  if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
  return ::kill(pid_, signal) == 0;
}

// Does not wait for the end; the child still has to be reaped by a wait, the destructor or
// detach().
bool ChildProcess::kill() {
  if (pid_ <= 0 || try_wait_status()) return true;
  if (pidfd_ >= 0) {
    if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0) return true;
    return errno == ESRCH;
  }
  return ::kill(pid_, SIGKILL) == 0 || errno == ESRCH;
}

void ChildProcess::detach() {
  if (pid_ > 0 && !status_) reap_in_background(pid_);
  // Cleared so that the destructor does not start a second reaper for the same id.
  pid_ = -1;
  close_pidfd();
}

std::expected<ChildProcess, std::string> launch_process(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const LaunchOptions& options) {
  if (!options.die_with_parent) return spawn(program, arguments, options);
  // The caller is blocked until the job is done, so capturing its arguments by reference is
  // enough.
  return SpawnThread::get().run([&] { return spawn(program, arguments, options); });
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // PATH "/usr/bin::bin" splits into "/usr/bin", "" and "bin", of which only the first is
    // searched.
    if (!entry.empty() && entry.front() == '/') {
      const std::filesystem::path candidate = std::filesystem::path(entry) / name;
      struct stat info {};
      // The regular-file test is needed because access() with X_OK also succeeds for folders that
      // may be entered.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool process_running(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads like "42 (my (app)) S 1 ...". The name in parentheses may itself contain ")",
  // so the last one is sought; the state letter stands two characters after it. For a process that
  // does not exist the text is empty and the answer is false.
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace morvantix::platform
