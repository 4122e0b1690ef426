// The long commands at the program's stop: each fails with the stop's failure and leaves nothing
// behind that a later start would read (no label set, no computed columns, no exported file).
// The stop is never lowered, so each test raises it in a process of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data/dataset_cache.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"
#include "core/common/program_stop.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

// Two groups of 200 events on three channels.
std::vector<double> two_groups() {
  std::vector<double> events;
  for (int i = 0; i < 400; ++i) {
    const double g = i % 2 ? 1000 : 100;
    events.insert(events.end(), {g + i % 17, g + (i * 7) % 13, 50.0 + i % 5});
  }
  return events;
}

// What went wrong with a call that should have failed with the stop, or nothing.
std::string not_stopped(const std::string& command, const Json& args) {
  const Answer answer = run_command(command, args);
  if (answer) return command + " answered; ";
  if (answer.error().find(kStoppedText) == std::string::npos)
    return command + " failed otherwise: " + answer.error() + "; ";
  return {};
}

// Each function below raises the stop and answers 0 when everything went as it should, writing
// what did not to stderr.

int long_commands_at_the_stop(const morvantix::testing::TempDir& dir) {
  const std::string path = testing::write_fcs(dir, "groups.fcs", {"FSC-A", "CD3", "CD4"}, two_groups());
  const std::string exported = (dir.path() / "events.csv").string();
  const std::string kept = (dir.path() / "earlier.csv").string();
  const std::string unopened = testing::write_fcs(dir, "unopened.fcs", {"FSC-A", "CD3", "CD4"}, two_groups());
  std::ofstream(kept) << "an earlier export\n";
  if (!run_command("open_fcs_file", {{"path", path}})) return 3;
  const Json xy = {{"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1}};
  auto with = [&](Json extra) {
    Json args = xy;
    args.update(extra);
    return args;
  };
  const Json gate = testing::rectangle_gate(0, 1, 0, 2000, 0, 2000);
  const std::vector<std::pair<std::string, Json>> calls = {
      {"auto_gate", with({{"nClusters", 2}})},
      {"auto_gate_gmm", with({{"nComponents", 2}})},
      {"auto_gate_dbscan", with({{"eps", 0.05}, {"minSamples", 5}})},
      {"auto_gate_elbow", with({{"maxK", 4}})},
      {"auto_gate_gmm_bic", with({{"maxK", 4}})},
      {"cluster_into_populations",
       {{"request", {{"fcsPath", path}, {"parameters", {0, 1}}, {"algorithm", "kmeans"}, {"k", 2}}}}},
      {"cluster_into_populations",
       {{"request", {{"fcsPath", path}, {"parameters", {0, 1}}, {"algorithm", "gmm"}, {"k", 2}}}}},
      {"compute_embedding",
       {{"request",
         {{"path", path},
          {"parameters", {0, 1, 2}},
          {"maxPoints", 400},
          {"nNeighbors", 10},
          {"seed", 1},
          {"token", "t"}}}}},
      {"get_gate_statistics", {{"path", path}, {"gate", gate}}},
      {"get_batch_gate_statistics",
       {{"path", path},
        {"requests",
         {{{"id", "g"}, {"gate", gate}, {"ancestor_ids", Json::array()}, {"parameter_indices", nullptr}}}}}},
      {"get_correlation_matrix", {{"path", path}, {"parameterIndices", {0, 1, 2}}}},
      {"export_events_csv", {{"path", path}, {"outputPath", exported}}},
      {"export_events_csv", {{"path", path}, {"outputPath", kept}, {"gate", gate}}},
      {"open_fcs_file", {{"path", unopened}}},
      {"calculate_fmo_thresholds",
       {{"controls", {{{"missing_channel", "CD3"}, {"path", path}}}}, {"detectorChannels", {"CD3", "CD4"}}}},
      {"auto_compensate", {{"controls", {{{"channel", "CD3"}, {"path", path}}}}, {"detectorChannels", {"CD3", "CD4"}}}},
  };
  raise_program_stop();
  std::string wrong;
  for (const auto& [command, args] : calls) wrong += not_stopped(command, args);

  const auto labels = label_store::list();
  if (!labels || !labels->empty()) wrong += "a label set was stored; ";
  const auto file = dataset_cache::get_or_open(path);
  if (!file || (*file)->text.parameters.size() != 3 || (*file)->events.columns() != 3)
    wrong += "the file does not hold its own three columns alone; ";
  if (fs::exists(exported)) wrong += "an export file was left; ";
  std::string earlier;
  std::getline(std::ifstream(kept), earlier);
  if (earlier != "an earlier export") wrong += "the earlier export was replaced: '" + earlier + "'; ";
  std::fputs(wrong.c_str(), stderr);
  return wrong.empty() ? 0 : 1;
}

// The export is read through a pipe, so that the stop is raised while its first rows are still
// being written: the rest is never formatted, and the half-written file is removed.
int export_stopped_while_writing(const morvantix::testing::TempDir& dir) {
  constexpr std::size_t kRows = 20 * 65536;  // twenty of the export's batches
  std::vector<double> events(kRows);
  for (std::size_t i = 0; i < kRows; ++i) events[i] = static_cast<double>(i % 1000);
  const std::string path = morvantix::testing::FcsWriter({"CD3"}, std::move(events)).write(dir, "big.fcs").string();
  const std::string pipe = (dir.path() / "events.csv").string();
  if (::mkfifo(pipe.c_str(), 0600) != 0) return 3;
  Answer answer = nullptr;
  std::thread exporting([&] { answer = run_command("export_events_csv", {{"path", path}, {"outputPath", pipe}}); });
  const int fd = ::open(pipe.c_str(), O_RDONLY);  // waits for the export to open it
  if (fd < 0) return 4;
  char buffer[1 << 16];
  ssize_t got = ::read(fd, buffer, 1);  // the header has begun: the export is writing
  raise_program_stop();
  std::size_t lines = 0;
  while (got > 0) {
    for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
    got = ::read(fd, buffer, sizeof buffer);
  }
  ::close(fd);
  exporting.join();
  std::string wrong;
  if (answer) {
    wrong += "the export answered; ";
  } else if (answer.error().find(kStoppedText) == std::string::npos) {
    wrong += "the export failed otherwise: " + answer.error() + "; ";
  }
  // The header and at most the batches already begun: never the whole table.
  if (lines > kRows / 4) wrong += std::to_string(lines) + " lines were written after the stop; ";
  if (fs::exists(fs::symlink_status(pipe))) wrong += "the export's file was left; ";
  std::fputs(wrong.c_str(), stderr);
  return wrong.empty() ? 0 : 1;
}

class ProgramStopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  morvantix::testing::TempDir dir;
};

TEST_F(ProgramStopDeathTest, LongCommandsFailWithTheStopAndLeaveNothingBehind) {
  EXPECT_EXIT(std::_Exit(long_commands_at_the_stop(dir)), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramStopDeathTest, AnExportStoppedWhileWritingRemovesItsFile) {
  EXPECT_EXIT(std::_Exit(export_stopped_while_writing(dir)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvantix::app
