// Built into every test program: under CTest each test runs in a session of its own
// (test_support/test_session.sh), whose home, XDG folders and temporary folder lie in the build tree
// under test-homes/<program>/<test>, are emptied before the test and are never the user's own.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

void check_the_test_session() {
  const fs::path session = env("MORVANTIX_TEST_SESSION");
  if (session.empty()) {
    if (env("MORVANTIX_TEST").empty()) GTEST_SKIP() << "run outside CTest, in the caller's own session";
    FAIL() << "CTest ran this program outside test_session.sh, so its tests see the user's home";
  }
  // <build>/test-homes/<this program>/<this test>, the program being built in <build>.
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  const fs::path homes = session.parent_path();
  EXPECT_EQ(homes.filename(), program.filename()) << session;
  EXPECT_EQ(homes.parent_path().filename(), "test-homes") << session;
  EXPECT_TRUE(inside(program, homes.parent_path().parent_path())) << program << " is not built beside " << session;

  // A file the previous run of this test left in each folder must be gone: the folders are emptied
  // before every test, not only made when missing.
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"};
  for (const char* name : names) {
    const fs::path folder = env(name);
    EXPECT_TRUE(folder.is_absolute() && inside(folder, session)) << name << "=" << folder;
    EXPECT_TRUE(fs::is_directory(folder, ec)) << name << "=" << folder;
    EXPECT_FALSE(fs::exists(folder / "left-by-the-last-run", ec)) << name << "=" << folder;
  }
  EXPECT_EQ(fs::temp_directory_path(ec), fs::path(env("TMPDIR")));
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    EXPECT_NE(fs::path(user->pw_dir).lexically_normal(), fs::path(env("HOME")).lexically_normal());
  }
  EXPECT_EQ(env("DISPLAY"), "");
  EXPECT_EQ(env("WAYLAND_DISPLAY"), "");
  for (const char* name : names) std::ofstream(fs::path(env(name)) / "left-by-the-last-run") << "x\n";
}

class TestSessionCheck : public ::testing::Test {
 public:
  void TestBody() override { check_the_test_session(); }
};

// Named after the program (TestSession_<program>), so that each program's check has a name of its
// own in the suite.
const bool registered = [] {
  std::error_code ec;
  const std::string program = fs::read_symlink("/proc/self/exe", ec).filename().string();
  ::testing::RegisterTest(("TestSession_" + (program.empty() ? std::string("unknown") : program)).c_str(),
                          "TheUsersFoldersAreTheTestsOwnAndEmptyAtItsStart", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new TestSessionCheck; });
  return true;
}();

}  // namespace
