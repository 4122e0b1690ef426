#pragma once
// The setup hook: run once when the shell is ready. It tidies what earlier runs and versions left
// behind, starts the sweep for orphaned engine processes and fills ENGINE_STATE_NOTIFIER. Nothing
// in it fails: a failing step is skipped and the hook goes on.

#include <filesystem>
#include <string_view>

namespace morvantix::app {

// Self-update working folders in the system temporary folder: names that begin with
// "Morvantix FCS-" and contain "-updater-" after that prefix.
bool is_update_folder_name(std::string_view name);
// Partial model downloads: names ending in ".gguf.downloading".
bool is_partial_download_name(std::string_view name);

// Removes update folders (real folders, not links) modified at least 24 hours before `now`.
void remove_stale_update_folders(const std::filesystem::path& temp_dir, std::filesystem::file_time_type now);
// The folders an update install makes beside the program's folder: ".{folder name}.update-" and
// six characters (the staging folder, and after the swap the old program folder).
bool is_install_folder_name(std::string_view name, std::string_view program_folder_name);
// Removes such folders (real folders, not links) beside `program_folder` modified at least ten
// minutes before `now`: an install that was killed left them; one under way is younger.
void remove_stale_install_folders(const std::filesystem::path& program_folder, std::filesystem::file_time_type now);
// Moves the engine folder of earlier versions to `current` when only the old one exists.
void move_legacy_engine_folder(const std::filesystem::path& legacy, const std::filesystem::path& current);
// Deletes partial downloads (regular files, not links) modified at least one hour before `now`.
void remove_stale_partial_downloads(const std::filesystem::path& models_dir, std::filesystem::file_time_type now);

// Removes our uniquely named temporary files (platform::is_unique_temp_name; regular files, not
// links) modified at least one hour before `now` from the application-data folder `data_dir` and
// every folder its list (platform::kTempFoldersFileName) names, then keeps in the list only the
// folders that still hold younger ones. A list that ends empty is removed.
void remove_stale_temp_files(const std::filesystem::path& data_dir, std::filesystem::file_time_type now);

void setup_hook();

}  // namespace morvantix::app
