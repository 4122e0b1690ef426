/*
 * Clears away what earlier runs left behind and does the last steps of start-up. The remove
 * functions share one pattern: for_each_entry walks a folder, a name test picks candidates, the
 * type is read without following links, and old_enough spares whatever may still be in use. Errors
 * are passed over, since a leftover that stays does no more than wait for the next start.
 * setup_hook runs them in order and puts the slower work on detached threads.
 */
#include "app/shell/updater_cleanup.hpp"

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/engine/engine_hooks.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/atomic_write.hpp"
#include "app/platform/events.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUpdatePrefix = "Morvantix FCS-";

// Modified no later than `now` and at least `age` before it.
bool old_enough(const fs::path& path, fs::file_time_type now, std::chrono::seconds age) {
  std::error_code ec;
  // Callers have refused links already, so the time read is the entry's own.
  const auto modified = fs::last_write_time(path, ec);
  // An entry dated later than now counts as young and is kept; one exactly as old as the limit
  // counts as old.
  return !ec && modified <= now && now - modified >= age;
}

// A folder that cannot be opened has no entries to visit, and an error on the way ends the walk.
// Names that are not valid UTF-8 are passed over.
template <class Visit>
void for_each_entry(const fs::path& folder, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!unicode::is_valid_utf8(name)) continue;
    visit(it->path(), name);
  }
}

}  // namespace

// The prefix's own dash does not count towards the second part: "Morvantix FCS-1.0-updater-x"
// matches, while "Morvantix FCS-updater-x" leaves "updater-x" and does not.
bool is_update_folder_name(std::string_view name) {
  return name.starts_with(kUpdatePrefix) &&
         name.substr(kUpdatePrefix.size()).find("-updater-") != std::string_view::npos;
}

bool is_partial_download_name(std::string_view name) { return name.ends_with(".gguf.downloading"); }

void remove_stale_update_folders(const fs::path& temp_dir, fs::file_time_type now) {
  for_each_entry(temp_dir, [&](const fs::path& path, const std::string& name) {
    if (!is_update_folder_name(name)) return;
    std::error_code ec;
    // symlink_status reports a link as a link, so a link to a folder is refused and its target is
    // never removed.
    const auto status = fs::symlink_status(path, ec);
    if (ec || status.type() != fs::file_type::directory) return;
    if (!old_enough(path, now, std::chrono::hours(24))) return;
    fs::remove_all(path, ec);
  });
}

// For the program folder "app", ".app.update-a1b2c3" matches: after the dot and "app", 14
// characters must remain, ".update-" and any six more. An empty program name is refused, as it
// would let ".update-a1b2c3" match.
bool is_install_folder_name(std::string_view name, std::string_view program_folder_name) {
  constexpr std::string_view kInfix = ".update-";
  if (program_folder_name.empty() || !name.starts_with('.')) return false;
  name.remove_prefix(1);
  if (!name.starts_with(program_folder_name)) return false;
  name.remove_prefix(program_folder_name.size());
  return name.starts_with(kInfix) && name.size() == kInfix.size() + 6;
}

// Looks beside the program's folder, not inside it, and takes only folders that carry this program
// folder's own name.
void remove_stale_install_folders(const fs::path& program_folder, fs::file_time_type now) {
  fs::path folder = program_folder.lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // written with a trailing "/"
  const std::string own_name = folder.filename().string();
  for_each_entry(folder.parent_path(), [&](const fs::path& path, const std::string& name) {
    if (!is_install_folder_name(name, own_name)) return;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || status.type() != fs::file_type::directory) return;
    if (!old_enough(path, now, std::chrono::minutes(10))) return;
    fs::remove_all(path, ec);
  });
}

void move_legacy_engine_folder(const fs::path& legacy, const fs::path& current) {
  std::error_code ec;
  if (!fs::is_directory(legacy, ec) || ec) return;
  (void)fs::symlink_status(current, ec);
  if (!ec) return;  // the current folder exists (or can be examined): leave the old one alone
  if (legacy.lexically_normal() == current.lexically_normal()) return;
  ec.clear();
  // rename does not create missing parents. If it fails, for instance across file systems, the old
  // folder stays where it was.
  fs::create_directories(current.parent_path(), ec);
  if (ec) return;
  fs::rename(legacy, current, ec);
  if (ec) return;
  fs::remove(legacy.parent_path(), ec);  // only when it is now empty
}

void remove_stale_partial_downloads(const fs::path& models_dir, fs::file_time_type now) {
  for_each_entry(models_dir, [&](const fs::path& path, const std::string& name) {
    if (!is_partial_download_name(name)) return;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // Here folders and links are refused, so remove deletes a single file and not a tree.
    if (ec || status.type() == fs::file_type::directory || status.type() == fs::file_type::symlink) return;
    if (!old_enough(path, now, std::chrono::hours(1))) return;
    fs::remove(path, ec);
  });
}

// The list names one folder a line where temporary files may remain. Each is searched, and the
// list is then written again with just the folders that still hold files under an hour old, for a
// later start to finish.
void remove_stale_temp_files(const fs::path& data_dir, fs::file_time_type now) {
  // The list is ours, but a broken one must not hold the start up: the first lines only.
  constexpr std::size_t kMaxFolders = 4096;
  const fs::path list_file = data_dir / platform::kTempFoldersFileName;
  std::vector<fs::path> folders{data_dir};
  {
    // The block closes the stream before the list is replaced or removed below.
    std::ifstream in(list_file);
    std::set<fs::path> seen{data_dir};
    std::string line;
    while (folders.size() < kMaxFolders && std::getline(in, line)) {
      const fs::path folder(line);
      // Relative lines are dropped, as they would depend on the working folder, and a repeated
      // folder is searched once.
      if (folder.is_absolute() && seen.insert(folder).second) folders.push_back(folder);
    }
  }
  std::string kept;
  for (const auto& folder : folders) {
    bool holds_younger = false;
    for_each_entry(folder, [&](const fs::path& path, const std::string& name) {
      if (!platform::is_unique_temp_name(name)) return;
      std::error_code ec;
      const auto status = fs::symlink_status(path, ec);
      if (ec || status.type() != fs::file_type::regular) return;
      if (old_enough(path, now, std::chrono::hours(1))) {
        fs::remove(path, ec);
      } else {
        holds_younger = true;
      }
    });
    // The data folder is searched on each run without being listed, so it is not written.
    if (holds_younger && folder != data_dir) kept += folder.native() + "\n";
  }
  std::error_code ec;
  if (kept.empty()) {
    if (fs::exists(list_file, ec)) fs::remove(list_file, ec);
  } else {
    (void)platform::replace_file(list_file, kept);
  }
}

void setup_hook() {
  remove_stale_update_folders(platform::temp_dir(), fs::file_time_type::clock::now());
  if (const auto program = platform::program_path(); !program.empty()) {
    remove_stale_install_folders(program.parent_path(), fs::file_time_type::clock::now());
  }
  // The engine's folders are touched only where the data folder is known, never relative to the
  // working folder.
  if (platform::app_data_dir()) {
    // The move comes before the sweep starts, so that the sweep finds the engine folder in its
    // current place.
    move_legacy_engine_folder(platform::legacy_engine_dir(), platform::engine_dir());
    try {
      std::thread([] { sweep_orphans(platform::engine_dir()); }).detach();
    } catch (const std::system_error&) {
    }
  }
  // The folders are the user's, some perhaps on slow or gone network shares: off the start-up path.
  try {
    // The thread captures nothing and asks for the data folder itself, so it can outlive this
    // function. If no thread can be started, the clean-up is skipped and start-up goes on.
    std::thread([] {
      if (auto data = platform::app_data_dir()) remove_stale_temp_files(*data, fs::file_time_type::clock::now());
    }).detach();
  } catch (const std::system_error&) {
  }
  install_engine_state_notifier([] { platform::emit_event("llama-engine-state", nullptr); });
  if (auto data = platform::app_data_dir()) {
    remove_stale_partial_downloads(*data / "models", fs::file_time_type::clock::now());
  }
}

}  // namespace morvantix::app
