#pragma once
// The local engine's and local models' tests: each test process runs in a home and data folder of
// its own (test_session.sh), so the engine folder and the models folder are the test's. Helpers
// put a stand-in engine in place, write files, and run a command with a progress channel.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ai/engine/llama_server.hpp"
#include "app/platform/app_paths.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/archives.hpp"
#include "test_support/gguf_writer.hpp"
#include "test_support/provider_server.hpp"

namespace morvantix::app::testing {

namespace fs = std::filesystem;
using morvantix::testing::ArchiveEntry;
using morvantix::testing::GgufWriter;
using morvantix::testing::ProviderServer;
using morvantix::testing::ScriptedReply;
namespace engine = ai::llama_server;

inline void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline fs::path engine_folder() { return *engine::engine_dir_for_changes(); }

// A port nobody listens on now (the system's choice of a free one).
inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The stand-in engine as the managed engine of `variant`. Only in a home folder of the test's own:
// run anywhere else, it would replace the engine of whoever runs the tests.
inline void install_fake_engine(std::string_view variant = "linux-cpu") {
  if (std::getenv("MORVANTIX_TEST_SESSION") == nullptr) {
    throw std::runtime_error(
        "these tests replace the engine in the data folder: run them through ctest, "
        "whose test_session.sh gives each one a home folder of its own");
  }
  const fs::path folder = engine_folder();
  fs::create_directories(folder);
  fs::copy_file(MORVANTIX_FAKE_ENGINE, folder / "llama-server", fs::copy_options::overwrite_existing);
  ::chmod((folder / "llama-server").c_str(), 0755);
  write_bytes(folder / ".variant", variant);
}

// The Linux build as the project's release workflow packs its CMake build folder: the server (the
// stand-in linked against libfakeggml.so.0, which it finds only beside it), each library as its
// file with its version chain of symbolic links, the links before the file (libfakeggml.so ->
// libfakeggml.so.0 -> libfakeggml.so.0.0.7), a second library whose version name is a hard link
// (GNU tar's form of a second name of one file), and tools the engine does not need.
inline std::vector<ArchiveEntry> release_build_entries() {
  using Kind = ArchiveEntry::Kind;
  const std::string library = read_file(MORVANTIX_FAKE_ENGINE_LIBRARY);
  return {{"build/", "", Kind::Folder},
          {"build/bin/", "", Kind::Folder},
          {"build/bin/libfakeggml.so", "libfakeggml.so.0", Kind::Link},
          {"build/bin/libfakeggml.so.0", "libfakeggml.so.0.0.7", Kind::Link},
          {"build/bin/libfakeggml.so.0.0.7", library},
          {"build/bin/libggml-base.so.0.0.7", library},
          {"build/bin/libggml-base.so.0", "build/bin/libggml-base.so.0.0.7", Kind::HardLink},
          {"build/bin/llama-server", read_file(MORVANTIX_FAKE_LINKED_ENGINE)},
          {"build/bin/llama-cli", "cli"},
          {"build/bin/LICENSE", "MIT"}};
}
// The same build with its links left out: what an extraction of plain files only would give.
inline std::vector<ArchiveEntry> plain_files_of(std::vector<ArchiveEntry> entries) {
  std::erase_if(entries, [](const ArchiveEntry& e) {
    return e.kind == ArchiveEntry::Kind::Link || e.kind == ArchiveEntry::Kind::HardLink;
  });
  return entries;
}

// A command called with a progress channel under `channel_key`: its answer and the messages the
// channel carried (the end marker left out).
struct ChannelRun {
  Answer answer;
  std::vector<OrderedJson> messages;
};
inline ChannelRun run_with_channel(const std::string& command, Json args,
                                   const std::string& channel_key = "onProgress") {
  auto page = std::make_shared<RecordingPage>();
  args[channel_key] = "__CHANNEL__:1";
  auto call = make_call(command, std::move(args), page);
  if (!program_dispatcher().invoke_handler(call.call)) return {std::unexpected("no command " + command), {}};
  if (call.future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    return {std::unexpected("no answer from " + command), {}};
  }
  ChannelRun run{call.future.get(), {}};
  std::lock_guard lock(page->mutex);
  for (const auto& envelope : page->envelopes) {
    if (envelope.contains("message")) run.messages.push_back(envelope["message"]);
  }
  return run;
}

// A field of every message, in order ("stage", "type").
inline std::vector<std::string> field_of(const std::vector<OrderedJson>& messages, const char* key) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.value(key, std::string()));
  return out;
}

// ---- the publishers' metadata, as the release API and the model hub state it ----

inline const std::string kReleaseList = "/repos/ggml-org/llama.cpp/releases/tags/b8233";
inline const std::string kReleaseFolder = "/ggml-org/llama.cpp/releases/download/b8233/";

// One file of the release's list: its name, length and digest as stated.
struct ListedAsset {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> digest;  // "sha256:<hex>"; none: the entry has no digest
};
inline ListedAsset listed(const std::string& name, std::string_view bytes) {
  return {name, bytes.size(), "sha256:" + morvantix::testing::sha256_hex(bytes)};
}
inline Json release_listing(const std::vector<ListedAsset>& assets) {
  Json list = Json::array();
  for (const auto& asset : assets) {
    Json item{{"name", asset.name}, {"size", asset.size}, {"state", "uploaded"}};
    item["digest"] = asset.digest ? Json(*asset.digest) : Json(nullptr);
    list.push_back(std::move(item));
  }
  return Json{{"tag_name", "b8233"}, {"assets", std::move(list)}};
}

// A model repository on the hub: its main branch at `commit`, its files listed with their lengths
// and content digests beside a small file kept in git, and the files themselves at that commit.
inline void publish_model(ProviderServer& hub, const std::string& repository,
                          const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& commit = std::string(40, 'c')) {
  hub.always("GET", "/api/models/" + repository + "/revision/main",
             ScriptedReply::json({{"id", repository}, {"sha", commit}}));
  Json tree = Json::array({{{"type", "file"}, {"path", ".gitattributes"}, {"size", 1519}}});
  for (const auto& [file, bytes] : files) {
    tree.push_back(
        {{"type", "file"},
         {"path", file},
         {"size", bytes.size()},
         {"lfs", {{"oid", morvantix::testing::sha256_hex(bytes)}, {"size", bytes.size()}, {"pointerSize", 135}}}});
    hub.always("GET", "/" + repository + "/resolve/" + commit + "/" + file, ScriptedReply::file(bytes));
  }
  hub.always("GET", "/api/models/" + repository + "/tree/" + commit, ScriptedReply::json(tree));
}

}  // namespace morvantix::app::testing
