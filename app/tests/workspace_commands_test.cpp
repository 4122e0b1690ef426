#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;
using testing::read_file;

TEST(Workspace, SavesTheTextUnchangedAndLoadsItBack) {
  testing::TempFolder dir;
  const std::string path = (dir.path() / "run1.mgws").string();
  for (const std::string text : {std::string("{\"version\":2,\"labelSets\":[]}\n"), std::string("not json at all"),
                                 std::string("\xEF\xBB\xBF{}\r\n"), std::string()}) {
    EXPECT_EQ(answer_of("save_workspace", {{"path", path}, {"data", text}}), nullptr);
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(answer_of("load_workspace", {{"path", path}}), text);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  // No extension or absolute-path rule applies.
  const std::string relative = std::filesystem::relative(dir.path() / "plain.txt").string();
  EXPECT_EQ(answer_of("save_workspace", {{"path", relative}, {"data", "x"}}), nullptr);
  EXPECT_EQ(answer_of("load_workspace", {{"path", relative}}), "x");
}

TEST(Workspace, AFailedSaveLeavesTheTargetAsItWas) {
  testing::TempFolder dir;
  const auto missing = dir.path() / "missing" / "w.mgws";
  EXPECT_EQ(failure_of("save_workspace", {{"path", missing.string()}, {"data", "x"}}),
            "Failed to write temporary workspace file: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

  // A target that is a folder: the temporary file is written, the rename fails, and the temporary
  // file is gone again.
  const auto folder = dir.path() / "folder.mgws";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(failure_of("save_workspace", {{"path", folder.string()}, {"data", "x"}}),
            "Failed to finalize workspace save: Is a directory (os error 21)");
  EXPECT_FALSE(std::filesystem::exists(folder.string() + ".tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A temporary name that cannot be written: the old workspace stays intact.
  const std::string target = (dir.path() / "kept.mgws").string();
  ASSERT_EQ(answer_of("save_workspace", {{"path", target}, {"data", "old"}}), nullptr);
  std::filesystem::create_directory(target + ".tmp");
  EXPECT_EQ(failure_of("save_workspace", {{"path", target}, {"data", "new"}}),
            "Failed to write temporary workspace file: Is a directory (os error 21)");
  EXPECT_EQ(answer_of("load_workspace", {{"path", target}}), "old");
  // A NUL would end the name early: the save would write the target itself in place.
  EXPECT_EQ(failure_of("save_workspace", {{"path", target + std::string("\0x", 2)}, {"data", "new"}}),
            "Failed to write temporary workspace file: the path contains a NUL character, which no file name can hold");
  EXPECT_EQ(answer_of("load_workspace", {{"path", target}}), "old");

  // An existing file under the temporary name is overwritten and gone after the save.
  std::filesystem::remove(target + ".tmp");
  { std::ofstream(target + ".tmp") << "leftover from a crash"; }
  EXPECT_EQ(answer_of("save_workspace", {{"path", target}, {"data", "new"}}), nullptr);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}

TEST(Workspace, ConcurrentSavesOfOneTargetEachLeaveAWholeDocument) {
  testing::TempFolder dir;
  const std::string path = (dir.path() / "busy.mgws").string();
  std::vector<testing::CapturedCall> calls;
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) texts.push_back(std::string(200000, static_cast<char>('a' + i)));
  for (int i = 0; i < 8; ++i) {
    calls.push_back(testing::make_call("save_workspace", Json{{"path", path}, {"data", texts[i]}}));
    ASSERT_TRUE(testing::program_dispatcher().invoke_handler(calls.back().call));
  }
  for (auto& c : calls) EXPECT_TRUE(c.future.get().has_value());
  const std::string saved = read_file(path);
  EXPECT_NE(std::find(texts.begin(), texts.end(), saved), texts.end());
}

TEST(Workspace, LoadReportsMissingAndNonTextFiles) {
  testing::TempFolder dir;
  EXPECT_EQ(failure_of("load_workspace", {{"path", (dir.path() / "none.mgws").string()}}),
            "Failed to load workspace: No such file or directory (os error 2)");
  const auto binary = dir.path() / "binary.mgws";
  { std::ofstream(binary, std::ios::binary) << "{\"a\":\"\xFF\xFE\"}"; }
  EXPECT_EQ(failure_of("load_workspace", {{"path", binary.string()}}),
            "Failed to load workspace: stream did not contain valid UTF-8");
  EXPECT_EQ(failure_of("save_workspace", {{"path", "x"}}),
            "invalid args `data` for command `save_workspace`: command save_workspace missing required key data");
}

}  // namespace
}  // namespace morvantix::app
