#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/ai/engine/engine_hooks.hpp"
#include "app/platform/atomic_write.hpp"
#include "app/shell/updater_cleanup.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file in `folder` last written `age` before `now`.
fs::path aged_file(const fs::path& folder, const std::string& name, fs::file_time_type now,
                   fs::file_time_type::duration age) {
  const fs::path p = folder / name;
  std::ofstream(p) << "x";
  fs::last_write_time(p, now - age);
  return p;
}

// A folder in `folder` holding one file, last written `age` before `now`.
fs::path aged_folder(const fs::path& folder, const std::string& name, fs::file_time_type now,
                     fs::file_time_type::duration age) {
  const fs::path p = folder / name;
  fs::create_directories(p / "inner");
  std::ofstream(p / "inner" / "file") << "x";
  fs::last_write_time(p, now - age);
  return p;
}

TEST(SetupHook, UpdateFolderNames) {
  EXPECT_TRUE(is_update_folder_name("Morvantix FCS-0.5.0-updater-abc"));
  EXPECT_TRUE(is_update_folder_name("Morvantix FCS-x-updater-"));
  EXPECT_FALSE(is_update_folder_name("Morvantix FCS-updater-abc")) << "the prefix's hyphen does not count";
  EXPECT_FALSE(is_update_folder_name("morvantix fcs-0.5.0-updater-abc"));
  EXPECT_FALSE(is_update_folder_name("Morvantix FCS"));
  EXPECT_TRUE(is_partial_download_name("model.gguf.downloading"));
  EXPECT_FALSE(is_partial_download_name("model.downloading"));
  EXPECT_FALSE(is_partial_download_name("model.gguf"));
}

TEST(SetupHook, RemovesOnlyOldRealUpdateFolders) {
  testing::TempFolder tmp;
  const auto now = fs::file_time_type::clock::now();
  const auto make = [&](const std::string& name, fs::file_time_type::duration age) {
    return aged_folder(tmp.path(), name, now, age);
  };
  const auto day_old = make("Morvantix FCS-1-updater-a", 24h);
  const auto younger = make("Morvantix FCS-1-updater-b", 24h - 1s);
  const auto future = make("Morvantix FCS-1-updater-c", -1h);
  const auto other = make("Morvantix FCS-updater-d", 48h);
  const fs::path file = tmp.path() / "Morvantix FCS-1-updater-file";
  std::ofstream(file) << "x";
  fs::last_write_time(file, now - 48h);
  const fs::path link = tmp.path() / "Morvantix FCS-1-updater-link";
  fs::create_directory_symlink(other, link);

  remove_stale_update_folders(tmp.path(), now);
  EXPECT_FALSE(fs::exists(day_old));
  EXPECT_TRUE(fs::exists(younger));
  EXPECT_TRUE(fs::exists(future));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(other / "inner" / "file")) << "a link is not followed";
}

TEST(SetupHook, RemovesWhatAKilledInstallLeftBesideTheProgramFolder) {
  testing::TempFolder root;
  const auto now = fs::file_time_type::clock::now();
  const fs::path program = root.path() / "Morvantix FCS";
  fs::create_directories(program);
  std::ofstream(program / "morvantix-fcs") << "program";
  fs::last_write_time(program, now - 48h);
  struct Case {
    std::string name;
    fs::file_time_type::duration age;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".Morvantix FCS.update-a1B2c3", 10min, true},     // a staging folder of a killed install
      {".Morvantix FCS.update-Zz9Yy8", 30 * 24h, true},  // the old folder, swapped out, then killed
      {".Morvantix FCS.update-q1w2e3", 9min, false},     // an install under way now
      {".Morvantix FCS.update-toolong1", 1h, false},    {".Morvantix FCS.update-short", 1h, false},
      {".Other App.update-a1b2c3", 1h, false},          {"Morvantix FCS.update-a1b2c3", 1h, false},
  };
  for (const auto& c : cases) aged_folder(root.path(), c.name, now, c.age);
  const fs::path file = root.path() / ".Morvantix FCS.update-file01";
  std::ofstream(file) << "x";
  fs::last_write_time(file, now - 1h);
  const fs::path link = root.path() / ".Morvantix FCS.update-link01";
  fs::create_directory_symlink(program, link);

  remove_stale_install_folders(program / "", now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(root.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(program / "morvantix-fcs")) << "the program folder itself stays";
}

TEST(SetupHook, RemovesPartialDownloadsAnHourOld) {
  testing::TempFolder models;
  const auto now = fs::file_time_type::clock::now();
  const auto make = [&](const std::string& name, fs::file_time_type::duration age) {
    return aged_file(models.path(), name, now, age);
  };
  const auto hour = make("a.gguf.downloading", 60min);
  const auto fresh = make("b.gguf.downloading", 59min);
  const auto not_model = make("c.downloading", 5h);
  const auto done = make("d.gguf", 5h);
  remove_stale_partial_downloads(models.path(), now);
  EXPECT_FALSE(fs::exists(hour));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(not_model));
  EXPECT_TRUE(fs::exists(done));
  remove_stale_partial_downloads(models.path() / "missing", now);  // no folder: nothing happens
}

TEST(SetupHook, RemovesOurTemporaryFilesLeftAnHourAgoInTheFoldersWeWroteTo) {
  testing::TempFolder data;
  testing::TempFolder exports;
  const testing::ScopedEnv home("XDG_DATA_HOME", data.path().string());
  const fs::path app_data = data.path() / "com.morvantix.fcs";
  const fs::path list = app_data / "temporary-folders";
  // A replace through a unique temporary file notes its folder first; the application-data
  // folder itself is not listed, being cleaned at every start.
  ASSERT_TRUE(platform::replace_file_via_unique_temp(exports.path() / "matrix.csv", "x"));
  ASSERT_TRUE(platform::replace_file_via_unique_temp(app_data / "settings.json", "x"));
  EXPECT_EQ(testing::read_file(list), exports.path().string() + "\n");
  const auto now = fs::file_time_type::clock::now();
  const fs::path own = aged_file(app_data, ".settings.json.0123456789abcdef.tmp", now, 2h);
  const auto make = [&](const std::string& name, fs::file_time_type::duration age) {
    return aged_file(exports.path(), name, now, age);
  };
  // What killed exports leave: ".{target}.{16 hex digits}.tmp".
  const auto stale = make(".matrix.csv.0123456789abcdef.tmp", 61min);
  const auto stale_template = make(".gates.mgt.fedcba9876543210.tmp", 5h);
  const auto in_progress = make(".matrix.csv.00000000000000aa.tmp", 10min);
  const auto users = make(".notes.tmp", 5h);
  const auto upper = make(".matrix.csv.0123456789ABCDEF.tmp", 5h);
  const auto no_name = make("..0123456789abcdef.tmp", 5h);
  const fs::path folder = exports.path() / ".x.0123456789abcdef.tmp";
  fs::create_directory(folder);
  fs::last_write_time(folder, now - 5h);
  const fs::path link = exports.path() / ".y.0123456789abcdef.tmp";
  fs::create_symlink(users, link);

  remove_stale_temp_files(app_data, now);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(stale_template));
  for (const auto& kept : {in_progress, users, upper, no_name, folder}) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(exports.path() / "matrix.csv"));
  EXPECT_EQ(testing::read_file(list), exports.path().string() + "\n") << "a folder with a younger one stays listed";

  fs::remove(in_progress);
  remove_stale_temp_files(app_data, now);
  EXPECT_FALSE(fs::exists(list)) << "no folder holds one any more";
  remove_stale_temp_files(app_data, now);  // no list: nothing happens
}

TEST(SetupHook, MovesTheLegacyEngineFolderOnlyWhenTheNewOneIsMissing) {
  testing::TempFolder home;
  const fs::path legacy = home.path() / "morvantix" / "bin";
  const fs::path current = home.path() / "com.morvantix.fcs" / "bin";
  fs::create_directories(legacy);
  std::ofstream(legacy / "llama-server") << "x";
  move_legacy_engine_folder(legacy, current);
  EXPECT_TRUE(fs::exists(current / "llama-server"));
  EXPECT_FALSE(fs::exists(legacy.parent_path())) << "the emptied parent is removed";

  fs::create_directories(legacy);
  std::ofstream(legacy / "llama-server") << "old";
  std::ofstream(legacy.parent_path() / "keep") << "x";
  move_legacy_engine_folder(legacy, current);
  EXPECT_TRUE(fs::exists(legacy / "llama-server")) << "an existing current folder leaves the old one alone";

  fs::remove_all(current);
  move_legacy_engine_folder(legacy, current);
  EXPECT_TRUE(fs::exists(current / "llama-server"));
  EXPECT_TRUE(fs::exists(legacy.parent_path() / "keep")) << "a parent that still holds entries stays";
}

TEST(EngineHooks, TheNotifierSlotIsFilledOnce) {
  int first = 0;
  int second = 0;
  EXPECT_TRUE(install_engine_state_notifier([&] { ++first; }));
  EXPECT_FALSE(install_engine_state_notifier([&] { ++second; }));
  notify_engine_state();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(EngineHooks, TheBoundedStopAbandonsASlowStop) {
  bounded_engine_stop(10ms);  // nothing installed: returns at once
  auto finished = std::make_shared<std::atomic<bool>>(false);
  set_engine_shutdown([finished] {
    std::this_thread::sleep_for(2s);
    *finished = true;
  });
  bounded_engine_stop(50ms);
  EXPECT_FALSE(*finished) << "the limit passed first and the stop was left behind";
  auto quick = std::make_shared<std::atomic<bool>>(false);
  set_engine_shutdown([quick] { *quick = true; });
  bounded_engine_stop(10s);
  EXPECT_TRUE(*quick);
  set_engine_shutdown(nullptr);
}

}  // namespace
}  // namespace morvantix::app
