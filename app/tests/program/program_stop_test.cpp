// The program stopped as a user stops it (SIGTERM as closing it does, or SIGINT) while the gating
// model reads a file of a million events: the prediction returns at the stop, the program ends at
// once with status 0, no work is left running to the stop's limit, and neither sanitizer reports
// anything (a stop once freed what the still-running scoring read, and crashed).

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "app/platform/process.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using namespace std::chrono_literals;

struct StopCase {
  const char* name;
  int signal;
  // How long after the prediction was asked for the stop comes: at once (the file's channels are
  // being prepared) or once the model's pass over the cells is under way.
  std::chrono::milliseconds after;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class ProgramStopTest : public ::testing::TestWithParam<StopCase> {};

// The program's first line on its standard output, read within a minute.
std::optional<std::string> first_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_P(ProgramStopTest, AStopDuringAPredictionEndsTheProgramAtOnceAndCleanly) {
  const StopCase& stop = GetParam();
  const testing::TempDir dir;
  const auto file = testing::write_panel(
      dir, "large.fcs", testing::resampled(testing::heldout_panel(MORVANTIX_SOURCE_DIR), 1'000'000, 17));

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  platform::LaunchOptions options;
  options.environment = {{"MORVANTIX_BROWSER", "1"}, {"MORVANTIX_PORT", "0"}};
  options.stdout_fd = out[1];
  options.stderr_file = dir.file("stderr.txt");
  auto program = platform::launch_process(MORVANTIX_PROGRAM, {}, options);
  ::close(out[1]);
  ASSERT_TRUE(program.has_value()) << program.error();
  const auto line = first_line(out[0]);
  ::close(out[0]);
  ASSERT_TRUE(line.has_value()) << text_of(dir.file("stderr.txt"));
  std::smatch address;
  ASSERT_TRUE(std::regex_search(*line, address, std::regex(R"(http://127\.0\.0\.1:(\d+)/#token=(\w+))"))) << *line;
  const int port = std::stoi(address[1].str());
  const httplib::Headers token = {{"Authorization", "Bearer " + address[2].str()}};
  const std::string body = R"({"path":")" + file.string() + R"(","filePath":")" + file.string() + R"("})";

  // The file is opened first, so that the stop comes while the model reads it.
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(120s);
  const auto opened = client.Post("/ipc/open_fcs_file", token, body, "application/json");
  ASSERT_TRUE(opened && opened->status == 200) << (opened ? opened->body : "no answer");

  // The prediction's call is left open: the program ends before it answers.
  std::thread asking([port, token, body] {
    httplib::Client asker("127.0.0.1", port);
    asker.set_read_timeout(120s);
    (void)asker.Post("/ipc/ai_predict_populations", token, body, "application/json");
  });
  std::this_thread::sleep_for(stop.after);
  ASSERT_TRUE(program->terminate(stop.signal));
  const auto ended = program->wait_status_for(60s);
  asking.join();
  if (!ended) program->kill();
  ASSERT_TRUE(ended.has_value()) << "the program did not end within a minute of the stop";
  const std::string errors = text_of(dir.file("stderr.txt"));
  EXPECT_EQ(ended->text(), "exit code: 0") << errors;
  // The prediction returned at the stop: nothing was left to run past the stop's limit.
  EXPECT_EQ(errors.find("still running"), std::string::npos) << errors;
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    EXPECT_EQ(errors.find(report), std::string::npos) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, ProgramStopTest,
                         ::testing::Values(StopCase{"TermAtOnce", SIGTERM, 200ms},
                                           StopCase{"TermWhileScoring", SIGTERM, 1500ms},
                                           StopCase{"IntWhileScoring", SIGINT, 1500ms}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvantix::app
