// Saving and loading the workspace document. The page builds and reads the document; the core
// stores its text unchanged and answers it unchanged.

#include <fmt/format.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/commands/command_groups.hpp"
#include "app/data/file_io.hpp"
#include "app/platform/atomic_write.hpp"
#include "core/common/error.hpp"

namespace morvantix::app {

namespace {

// One save at a time per target path text: two saves of one target would share its temporary file.
class TargetLocks {
 public:
  class Hold {
   public:
    Hold(TargetLocks& owner, std::string target) : owner_(owner), target_(std::move(target)) {}
    ~Hold() { owner_.release(target_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    TargetLocks& owner_;
    std::string target_;
  };

  Hold acquire(const std::string& target) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !busy_.contains(target); });
    busy_.insert(target);
    return Hold(*this, target);
  }

 private:
  void release(const std::string& target) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(target);
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string, std::less<>> busy_;
};

TargetLocks& target_locks() {
  static TargetLocks locks;
  return locks;
}

CommandResult save_workspace(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto data = call.arg<std::string>("data");
  if (has_nul(path))
    return std::unexpected(fmt::format("Failed to write temporary workspace file: {}", kNulInPathText));
  const auto hold = target_locks().acquire(path);
  // "{path}.tmp" is written and flushed, then renamed over the target; the folder is flushed
  // before and after the rename.
  if (auto saved = platform::replace_file(std::filesystem::path(path), data); !saved) {
    const std::string reason = os_error_text(saved.error().code);
    if (saved.error().during_rename)
      return std::unexpected(fmt::format("Failed to finalize workspace save: {}", reason));
    return std::unexpected(fmt::format("Failed to write temporary workspace file: {}", reason));
  }
  return nullptr;
}

CommandResult load_workspace(Call& call) {
  const auto path = call.arg<std::string>("path");
  auto text = read_regular_text_file(path, {kMaxDocumentBytes, "a workspace"});
  if (!text) return std::unexpected(fmt::format("Failed to load workspace: {}", text.error().naming(path)));
  return std::move(*text);
}

}  // namespace

void register_workspace_commands(CommandTable& table) {
  table.add_async("save_workspace", save_workspace);
  table.add_async("load_workspace", load_workspace);
}

}  // namespace morvantix::app
