// Documents are read only from regular files below their size limit: a named pipe, a device or a
// folder as the path, or a file far larger than any real document, gets a message at once.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app/data/file_io.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::app {
namespace {

using testing::failure_of;

std::string make_fifo(const morvantix::testing::TempDir& dir, std::string_view name) {
  const std::string path = dir.file(name).string();
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// A file of `size` bytes that takes no room on disk.
std::string make_sparse(const morvantix::testing::TempDir& dir, std::string_view name, std::uint64_t size) {
  const std::string path = dir.file(name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}

// Runs `read` on a thread; a read that blocks on a named pipe is released by opening the pipe for
// writing, so that a failing test ends instead of hanging.
template <class Read>
auto within_seconds(const std::string& fifo, Read read) {
  auto future = std::async(std::launch::async, read);
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the read of " << fifo << " blocked";
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return future.get();
}

TEST(BoundedReads, OnlyRegularFilesWithinTheLimitAreRead) {
  morvantix::testing::TempDir dir;
  const FileLimit limit{1024, "a test document"};
  const std::string fifo = make_fifo(dir, "pipe");
  const std::string exact = dir.write("exact", std::string(1024, 'a')).string();
  const std::string over = dir.write("over", std::string(1025, 'a')).string();
  const std::string link = dir.file("link").string();
  std::filesystem::create_symlink(exact, link);

  struct Case {
    std::string path;
    std::string outcome;  // the content's size, or the failure text
    FileReadFailure::Kind kind;
  };
  const Case cases[] = {
      {exact, "1024", FileReadFailure::Kind::System},
      {link, "1024", FileReadFailure::Kind::System},
      {over, "the file is 1025 bytes (0.0 MiB), more than the 1024 bytes (0 MiB) that a test document can be",
       FileReadFailure::Kind::TooLarge},
      {fifo, "not a regular file but a named pipe (FIFO)", FileReadFailure::Kind::NotRegular},
      {"/dev/zero", "not a regular file but a device", FileReadFailure::Kind::NotRegular},
      {dir.path().string(), "not a regular file but a folder", FileReadFailure::Kind::NotRegular},
      {dir.file("missing").string(), "No such file or directory (os error 2)", FileReadFailure::Kind::System},
  };
  for (const auto& c : cases) {
    const auto read = within_seconds(fifo, [&] { return read_regular_file(c.path, limit); });
    EXPECT_EQ(read ? std::to_string(read->size()) : read.error().text, c.outcome) << c.path;
    if (!read) {
      EXPECT_EQ(read.error().kind, c.kind) << c.path;
      EXPECT_EQ(read.error().naming(c.path),
                c.kind == FileReadFailure::Kind::System ? c.outcome : c.path + ": " + c.outcome);
    }
  }
}

TEST(BoundedReads, EveryDocumentCommandRefusesPipesDevicesFoldersAndHugeFiles) {
  morvantix::testing::TempDir dir;
  const std::string fcs = testing::write_fcs(dir, "a.fcs", {"FSC-A", "SSC-A"}, {1, 2, 3, 4});
  const std::string fifo = make_fifo(dir, "pipe");
  const std::string folder = dir.path().string();
  // Sparse: 300 MiB (above the 256 MiB of a document) and 1.5 GiB (above the 1 GiB of a label file).
  const std::string document = make_sparse(dir, "huge", (std::uint64_t{300} << 20));
  const std::string table = make_sparse(dir, "huge-table", (std::uint64_t{3} << 29));

  struct Command {
    std::string name;
    std::function<Json(const std::string&)> args;
    std::string prefix;  // the message before the reason; {path} is the path read
    std::string huge;
    std::string huge_reason;
  };
  const std::string document_size =
      "the file is 314572800 bytes (300.0 MiB), more than the 268435456 bytes (256 MiB) that ";
  const std::vector<Command> commands = {
      {"load_workspace",
       [](const std::string& p) {
         return Json{{"path", p}};
       },
       "Failed to load workspace: {path}: ", document, document_size + "a workspace can be"},
      {"import_compensation_matrix",
       [](const std::string& p) {
         return Json{{"path", p}};
       },
       "Failed to read compensation file: {path}: ", document, document_size + "a compensation matrix file can be"},
      {"import_gating_ml",
       [&](const std::string& p) {
         return Json{{"fcsPath", fcs}, {"xmlPath", p}};
       },
       "Could not read {path}: ", document, document_size + "a Gating-ML document can be"},
      {"preview_label_file",
       [&](const std::string& p) {
         return Json{{"request", {{"fcsPath", fcs}, {"labelPath", p}, {"hasHeader", false}}}};
       },
       "Could not read {path}: ", table,
       "the file is 1610612736 bytes (1536.0 MiB), more than the 1073741824 bytes (1024 MiB) that a label file can be"},
      {"import_label_column",
       [&](const std::string& p) {
         return Json{{"request", {{"fcsPath", fcs}, {"labelPath", p}, {"hasHeader", false}, {"column", 0}}}};
       },
       "Could not read {path}: ", table,
       "the file is 1610612736 bytes (1536.0 MiB), more than the 1073741824 bytes (1024 MiB) that a label file can be"},
  };
  for (const auto& command : commands) {
    const auto expected = [&](const std::string& path, const std::string& reason) {
      std::string prefix = command.prefix;
      prefix.replace(prefix.find("{path}"), 6, path);
      return prefix + reason;
    };
    const auto message = [&](const std::string& path) {
      return within_seconds(fifo, [&] { return failure_of(command.name, command.args(path)); });
    };
    EXPECT_EQ(message(fifo), expected(fifo, "not a regular file but a named pipe (FIFO)")) << command.name;
    // /dev/null rather than /dev/zero: should the check ever go, the test reads nothing instead of
    // memory without end.
    EXPECT_EQ(message("/dev/null"), expected("/dev/null", "not a regular file but a device")) << command.name;
    EXPECT_EQ(message(folder), expected(folder, "not a regular file but a folder")) << command.name;
    EXPECT_EQ(message(command.huge), expected(command.huge, command.huge_reason)) << command.name;
  }

  // Gate templates keep their own limit and message.
  const std::string template_fifo = make_fifo(dir, "pipe.mgt");
  EXPECT_EQ(within_seconds(template_fifo,
                           [&] {
                             return failure_of("read_gate_template", {{"path", template_fifo}});
                           }),
            "Could not read " + template_fifo + ": not a regular file but a named pipe (FIFO)");
  const std::string huge_template = make_sparse(dir, "huge.mgt", std::uint64_t{1} << 30);
  EXPECT_EQ(failure_of("read_gate_template", {{"path", huge_template}}),
            huge_template + " is too large to be a gate template.");
}

}  // namespace
}  // namespace morvantix::app
