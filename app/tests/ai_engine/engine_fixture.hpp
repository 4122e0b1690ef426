#pragma once
// The local engine's and local models' tests: each test process runs in a home and data folder of
// its own (test_session.sh), so the engine folder and the models folder are the test's. Helpers
// put a stand-in engine in place, write files, and run a command with a progress channel.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The stand-in engine as the managed engine of `variant`. Only in a home folder of the test's own:
// run anywhere else, it would replace the engine of whoever runs the tests.
inline void install_fake_engine(std::string_view variant = "linux-cpu") {
  if (std::getenv("MORVANTIX_TEST_SESSION") == nullptr) {
    throw std::runtime_error("these tests replace the engine in the data folder: run them through ctest, "
                             "whose test_session.sh gives each one a home folder of its own");
  }
  const fs::path folder = engine_folder();
  fs::create_directories(folder);
  fs::copy_file(MORVANTIX_FAKE_ENGINE, folder / "llama-server", fs::copy_options::overwrite_existing);
  ::chmod((folder / "llama-server").c_str(), 0755);
  write_bytes(folder / ".variant", variant);
}

// A command called with a progress channel under `channel_key`: its answer and the messages the
// channel carried (the end marker left out).
struct ChannelRun {
  Answer answer;
  std::vector<OrderedJson> messages;
};
inline ChannelRun run_with_channel(const std::string& command, Json args, const std::string& channel_key = "onProgress") {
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

}  // namespace morvantix::app::testing
