// A provider's reply that holds more values than any reply needs is refused before its tree grows
// large: a tool call whose input lists a million empty objects (3 MB), and one that fills the whole
// body a reply may have with them (their trees would take some 260 MB and gigabytes). The memory
// is measured in a child process, as the rise of its peak resident set over what it held before
// the turn.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/ai/providers/claude.hpp"
#include "app/platform/http_client.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

// kB of a field of /proc/self/status ("VmHWM", "VmRSS").
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = field + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

struct Measured {
  long rise_kb = -1;    // the peak resident set over the one before, in kB
  bool passed = false;  // what `work` answered
};

// Runs `work` in a child process, with what the allocator keeps free given back first and an
// address space held to a few GiB more than the child starts with, so that a regression fails
// instead of taking the machine's memory.
Measured in_child(const std::function<bool()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const rlimit space{static_cast<rlim_t>(status_kb("VmSize") + (4L << 20)) * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &space);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the resident set
    const long before = status_kb("VmRSS");
    Measured measured;
    measured.passed = work();
    measured.rise_kb = status_kb("VmHWM") - before;
    const bool sent = ::write(ends[1], &measured, sizeof measured) == sizeof measured;
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  Measured measured;
  if (::read(ends[0], &measured, sizeof measured) != sizeof measured) measured = {};
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return measured;
}

// A Claude reply of one tool call whose input lists `count` empty objects.
std::string empty_objects_reply(std::size_t count) {
  std::string body = R"({"content": [{"type": "tool_use", "id": "t1", "name": "create_gate", "input": {"gates": [)";
  body.reserve(body.size() + 3 * count + 100);
  for (std::size_t i = 0; i < count; ++i) body += i ? ",{}" : "{}";
  return body + R"(]}}], "stop_reason": "tool_use", "usage": {"input_tokens": 1, "output_tokens": 1}})";
}

TEST(ReplyMemory, AReplyOfEmptyObjectsIsRefusedBeforeItsTreeGrowsLarge) {
  struct Case {
    const char* what;
    std::size_t objects;
    long most_kb;
  };
  const Case cases[] = {
      {"a million empty objects (3 MB)", 1'000'000, 150'000},
      {"as many as the largest reply holds (32 MiB)", ((std::size_t{32} << 20) - 200) / 3, 250'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProviderServer server;
    ScopedEnv origin("MORVANTIX_ANTHROPIC_URL", server.origin());
    server.reply("POST", "/v1/messages", ScriptedReply::text(empty_objects_reply(c.objects), 200, "application/json"));
    const ClaudeClient client{SecretString("sk-ant-test"), "claude-test", platform::HttpClient(quick_options())};
    const Measured measured = in_child([&] {
      const auto reply = claude::chat_with_tools(client, question("Gate everything."));
      return !reply && reply.error().kind == ProviderErrorKind::Format &&
             reply.error().text.find(json::value_limit_message(platform::kMaxReplyValues)) != std::string::npos;
    });
    EXPECT_TRUE(measured.passed) << "the reply is refused for its values";
    EXPECT_GE(measured.rise_kb, 0);
    EXPECT_LT(measured.rise_kb, c.most_kb);
  }
}

}  // namespace
}  // namespace morvantix::ai::testing
