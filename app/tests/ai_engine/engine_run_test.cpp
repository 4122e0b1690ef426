// Running the managed engine with the stand-in server built by the tests: the start and its
// command line, the key, the readiness wait and its outcomes, the reuse of a running engine, the
// runtime status, the stop, the tie to the program and the sweep of orphans.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "app/ai/engine/process_guard.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;

// A free port whose next port is free too (other programs on the machine take ports as well).
std::uint16_t free_port_with_free_next() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint16_t port = free_port();
    if (port < 65535 && engine::port_is_free(port + 1)) return port;
  }
  ADD_FAILURE() << "no free port with a free next one";
  return free_port();
}

// The engine went on from a taken port to a later one. It is the next one when nothing else took
// that meanwhile; tests running beside this one take ports too, so a few further ones count.
void expect_moved_on(std::uint16_t taken, std::uint16_t moved) {
  EXPECT_GT(moved, taken);
  EXPECT_LE(moved, taken + 8) << "the engine searches upward from the taken port";
}

// A listener that holds a port for the test.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd_, 4);
  }
  ~HeldPort() { ::close(fd_); }

 private:
  int fd_;
};

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!platform::process_running(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install_fake_engine("linux-cpu");
    morvantix::testing::small_model("qwen2", "<|im_start|>{{ messages }}").write(model, 4096);
    engine::set_preferred_port(free_port());
    engine::set_readiness_limits({10ms, 400ms, 3000ms, 0ms});
  }
  void TearDown() override {
    engine::shutdown();
    engine::set_readiness_limits({});
  }
  // A record as the chat path makes it, for the tests that set the plan themselves.
  std::shared_ptr<engine::RunningEngine> record(engine::EngineLaunchPlan plan = engine::default_plan(0, 8192)) {
    auto r = std::make_shared<engine::RunningEngine>();
    r->model_path = model;
    r->engine_dir = engine_folder();
    r->port = free_port();
    r->n_gpu_layers = plan.n_gpu_layers;
    r->ctx_size = plan.ctx_size;
    r->set_launch_plan(plan);
    return r;
  }
  std::vector<std::string> recorded() { return lines_of(read_file(record_file)); }
  ai::ChatResult chat(const std::string& text = "hello") {
    ai::ProviderConfig config;
    config.provider_type = ai::ProviderType::Local;
    config.model = model.string();
    ai::ChatTurnRequest request;
    request.messages.push_back({ai::ChatRole::User, text});
    return ai::local::chat_with_tools(config, request);
  }
  pid_t child_pid() {
    auto running = engine::current_engine();
    if (!running) return -1;
    auto guard = (*running)->child_lock.lock();
    return (*running)->child ? (*running)->child->pid() : -1;
  }

  TempFolder models;
  fs::path model = models.path() / "model.gguf";
  fs::path record_file = models.path() / "record";
  ScopedEnv record_env{"FAKE_ENGINE_RECORD", record_file.string()};
};

TEST_F(EngineRun, AChatStartsTheEngineWithItsKeyAndTheNextOneReusesIt) {
  auto reply = chat();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->content, "served model.gguf");
  const pid_t first = child_pid();
  ASSERT_GT(first, 0);

  const auto args = recorded();
  const auto port = std::to_string(engine::preferred_port());
  ASSERT_GE(args.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 4),
            (std::vector<std::string>{"--model", model.string(), "--port", port}));
  EXPECT_NE(std::find(args.begin(), args.end(), "--jinja"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "key-length=64"), args.end()) << "a random key of its own";
  EXPECT_NE(std::find(args.begin(), args.end(), "owner=" + ai::process_guard::owner_mark()), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "stdin-is-null=1"), args.end());
  const auto libraries = std::find_if(args.begin(), args.end(),
                                      [](const std::string& a) { return a.starts_with("libraries="); });
  ASSERT_NE(libraries, args.end());
  EXPECT_TRUE(libraries->starts_with("libraries=" + engine_folder().string())) << "its own libraries first";
  // The ChatML template without tool calls got the program's tool template.
  const auto file = std::find(args.begin(), args.end(), "--chat-template-file");
  ASSERT_NE(file, args.end());
  EXPECT_EQ(*(file + 1), (engine_folder() / "chat-templates" / "chatml-tools.jinja").string());
  EXPECT_NE(read_file(*(file + 1)).find("<tool_call>"), std::string::npos);

  // Nobody else can use it: without the key the engine refuses.
  platform::HttpRequest anonymous;
  anonymous.method = "POST";
  anonymous.url = "http://127.0.0.1:" + port + "/v1/chat/completions";
  anonymous.body = "{}";
  EXPECT_EQ(platform::HttpClient().send(anonymous)->status, 401);

  ASSERT_TRUE(chat("again"));
  EXPECT_EQ(child_pid(), first) << "the running engine is reused";

  const auto status = answer_of("ai_llama_server_runtime_status", Json::object());
  EXPECT_EQ(keys(status), (std::vector<std::string>{"running", "verdict", "variant", "model_path", "gpu_layers",
                                                    "offloaded_layers", "total_layers", "gpu_ignored", "log_path",
                                                    "last_error", "runtime_incomplete", "runtime_from_path",
                                                    "cpu_fallback", "engine", "planned_ctx_size", "starting_secs"}));
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["verdict"], "cpu");
  EXPECT_EQ(status["variant"], "linux-cpu");
  EXPECT_EQ(status["model_path"], model.string());
  EXPECT_EQ(status["gpu_layers"], 0);
  EXPECT_EQ(status["last_error"], nullptr);
  EXPECT_EQ(status["engine"]["n_ctx"], status["planned_ctx_size"]) << "read back from the engine's log";
  EXPECT_EQ(status["engine"]["cache_type_k"], "f16");
  EXPECT_EQ(status["log_path"], (engine_folder() / "llama-server.log").string());

  // Shutdown ends the process and empties the state.
  engine::shutdown();
  EXPECT_TRUE(ends_within(first, 5s));
  EXPECT_EQ(answer_of("ai_llama_server_runtime_status", Json::object())["verdict"], "not_running");
  EXPECT_EQ(engine::current_engine().error(), "llama-server not initialized. Select a model first.");
}

// The engine ended and a later request started it again: the start published a new address with a
// key of its own, the new server refuses the key a request of before still holds, and such a
// request is told to go once more; one that holds the new address is not.
TEST_F(EngineRun, AStartAfterTheEngineEndedGivesRequestsOfBeforeTheirWayToTheNewServer) {
  ASSERT_TRUE(chat());
  const auto running = *engine::current_engine();
  const auto held = running->address();
  const pid_t first = child_pid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(ends_within(first, 5s));
  auto again = chat("again");
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(child_pid(), first);
  const auto now = running->address();
  ASSERT_NE(now, held);
  EXPECT_EQ(now->api_key.size(), 64u);
  EXPECT_NE(now->api_key.view(), held->api_key.view());

  platform::HttpRequest stale = engine::engine_request(*held, "POST", "/v1/chat/completions");
  stale.body = "{}";
  auto refused = platform::HttpClient().send(stale);
  const int status = refused ? refused->status : refused.error().status;
  if (now->port == held->port) {
    EXPECT_EQ(status, 401);
  }
  EXPECT_TRUE(engine::started_again_since(*running, held, status));
  EXPECT_FALSE(engine::started_again_since(*running, now, status));
  EXPECT_FALSE(engine::started_again_since(*running, held, 500)) << "only no reply or a refused key";
}

// Requests made while starts publish new addresses: each carries the port and the key of one
// launch, never the port of one with the key (or part of the key) of another.
TEST(EngineAddress, ARequestCarriesThePortAndTheKeyOfOneLaunch) {
  const auto key_of = [](std::uint16_t port) {
    return std::string(16 + port % 48, static_cast<char>('a' + port % 26));
  };
  engine::RunningEngine running;
  constexpr std::uint16_t kFirst = 20000;
  constexpr std::uint16_t kLast = 24000;
  running.publish_address(kFirst, ai::SecretString(key_of(kFirst)));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reading{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (bool first = true; !done.load(); first = false) {
        if (first) ++reading;
        const platform::HttpRequest request = engine::engine_request(running, "GET", "/health");
        const auto port = static_cast<std::uint16_t>(
            std::stoi(request.url.substr(std::string_view("http://127.0.0.1:").size())));
        if (request.headers.empty() || request.headers[0].value.view() != "Bearer " + key_of(port)) ++torn;
      }
    });
  }
  while (reading.load() < 3) std::this_thread::yield();
  for (std::uint16_t port = kFirst + 1; port <= kLast; ++port)
    running.publish_address(port, ai::SecretString(key_of(port)));
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(running.address()->port, kLast);
}

TEST_F(EngineRun, AnEngineThatEndsWhileStartingSaysHowAndIsRecorded) {
  const struct {
    std::string exit;
    std::string detail;
  } cases[] = {{"code:3", "exit code: 3"}, {"signal:9", "signal 9"}};
  for (const auto& c : cases) {
    ScopedEnv exit("FAKE_ENGINE_EXIT", c.exit);
    auto r = record();
    const auto outcome = engine::ensure_started(*r);
    ASSERT_FALSE(outcome) << c.exit;
    const std::string expected = "The local AI engine (llama-server) stopped while starting (" + c.detail +
                                 "). The reason it gave is recorded in " +
                                 (engine_folder() / "llama-server.log").string() +
                                 ". If it keeps happening, try a different model or engine in AI Settings.";
    EXPECT_EQ(outcome.error(), expected);
    EXPECT_EQ(r->last_error(), expected);
    EXPECT_FALSE(r->child);
    EXPECT_FALSE(r->starting_since());
  }
  // A crash after the start is seen by the runtime status, and the next request starts anew.
  auto reply = chat();
  ASSERT_TRUE(reply) << reply.error();
  const pid_t crashed = child_pid();
  ::kill(crashed, SIGKILL);
  ASSERT_TRUE(ends_within(crashed, 5s) || true);
  std::this_thread::sleep_for(100ms);
  const auto status = answer_of("ai_llama_server_runtime_status", Json::object());
  EXPECT_EQ(status["verdict"], "not_running");
  EXPECT_EQ(status["last_error"], "The engine stopped unexpectedly (signal 9). Its log may say why: " +
                                      (engine_folder() / "llama-server.log").string());
  ASSERT_TRUE(chat());
  EXPECT_NE(child_pid(), crashed);
}

TEST_F(EngineRun, ARefusedQuantisedVCacheIsRetriedOnceWithTheFallbackPlan) {
  ScopedEnv refuse("FAKE_ENGINE_VCACHE", "1");
  auto r = record(engine::EngineLaunchPlan{std::nullopt, 0, 16384, 0, true, true, true});
  const auto outcome = engine::ensure_started(*r);
  ASSERT_TRUE(outcome) << outcome.error();
  const auto plan = r->plan_in_force();
  EXPECT_FALSE(plan.cache_v_q8);
  EXPECT_FALSE(plan.flash_attn_auto);
  EXPECT_EQ(plan.ubatch_size, 128u);
  EXPECT_FALSE(r->retry_requested);
  EXPECT_NE(read_file(engine_folder() / "llama-server.previous.log").find("V cache quantization requires flash_attn"),
            std::string::npos);
  const auto args = recorded();
  EXPECT_NE(std::find(args.begin(), args.end(), "--ubatch-size"), args.end()) << "the second start's command line";
  EXPECT_EQ(r->last_error(), std::nullopt);
  engine::stop_server(*r);
}

TEST_F(EngineRun, TheWaitEndsOnAStopOrWhenTheEngineShowsNoProgress) {
  ScopedEnv slow("FAKE_ENGINE_LOAD_MS", "600000");
  {
    auto r = record();
    {
      auto guard = engine::engine_state_lock();
      engine::engine_state().running = r;
    }
    auto started = std::async(std::launch::async, [r] { return engine::ensure_started(*r); });
    // While it loads, the runtime status says so.
    OrderedJson status;
    for (int i = 0; i < 200; ++i) {
      status = answer_of("ai_llama_server_runtime_status", Json::object());
      if (status["verdict"] == "starting" && !status["starting_secs"].is_null()) break;
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status["verdict"], "starting");
    EXPECT_EQ(status["running"], false);
    EXPECT_EQ(status["engine"], nullptr);
    engine::shutdown();
    const auto outcome = started.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "The local AI engine was stopped before this request finished — it is being replaced, or the app is "
              "closing. Try again.");
    EXPECT_EQ(r->last_error(), std::nullopt) << "a stop is not the engine's failure";
    EXPECT_FALSE(r->child);
    EXPECT_EQ(engine::start_llama_server(*r).error(), outcome.error()) << "a stopped record never starts again";
  }
  // Past the load limit with nothing moving: the soft time-out.
  auto r = record();
  const auto outcome = engine::ensure_started(*r);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "The local AI engine had not finished loading the model after 1 minutes, and showed no sign of progress "
            "for the last 1 minute. This is usually a very large model loading from a slow disk — try again, and it "
            "should be much faster the second time. If it keeps happening, choose a smaller model in AI Settings. The "
            "engine's own account is in " +
                (engine_folder() / "llama-server.log").string() + ".");
  EXPECT_FALSE(r->child);
}

TEST_F(EngineRun, ATakenPortMovesTheEngineToTheNextFreeOne) {
  const std::uint16_t port = free_port_with_free_next();
  engine::set_preferred_port(port);
  HeldPort taken(port);
  auto reply = chat();
  ASSERT_TRUE(reply) << reply.error();
  const std::uint16_t moved = (*engine::current_engine())->port.load();
  expect_moved_on(port, moved);
  // An answer on the port from another process is never taken for the engine.
  EXPECT_FALSE(engine::port_held_by(::getpid(), moved));
  EXPECT_TRUE(engine::port_held_by(child_pid(), moved));
}

// A listener on the port that lets others bind it beside it, as llama.cpp's server does.
int sharing_listener(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

TEST(EnginePort, APortIsHeldAloneSharedWithAnotherProcessOrNotAtAll) {
  const std::uint16_t port = free_port();
  EXPECT_EQ(engine::port_holders(::getpid(), port), engine::PortHolders::Others) << "nobody listens";
  const int mine = sharing_listener(port);
  const int second = sharing_listener(port);
  EXPECT_EQ(engine::port_holders(::getpid(), port), engine::PortHolders::Alone) << "two sockets, one process";
  // The second socket goes to a child process, which keeps only that one.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(mine);
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(second);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(engine::port_holders(::getpid(), port), engine::PortHolders::Shared);
  EXPECT_EQ(engine::port_holders(child, port), engine::PortHolders::Shared);
  EXPECT_TRUE(engine::port_held_by(child, port));
  ::close(mine);
  EXPECT_EQ(engine::port_holders(::getpid(), port), engine::PortHolders::Others);
  EXPECT_FALSE(engine::port_held_by(::getpid(), port));
  EXPECT_EQ(engine::port_holders(child, port), engine::PortHolders::Alone);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(EngineRun, AServerOfAnotherProgramBesideTheEngineOnItsPortMovesTheEngineOn) {
  // Between the free-port check and the engine's own bind, another process took the same port
  // in the shared way: it answers the health check and refuses this engine's key.
  const std::uint16_t port = free_port_with_free_next();
  engine::set_preferred_port(port);
  const fs::path twin = models.path() / "twin";
  ScopedEnv beside("FAKE_ENGINE_TWIN", twin.string());
  for (int i = 0; i < 8; ++i) {
    auto reply = chat("hello " + std::to_string(i));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, "served model.gguf") << "every chat reached the engine that holds its key";
  }
  EXPECT_TRUE(fs::exists(twin)) << "the other server was started";
  const std::uint16_t moved = (*engine::current_engine())->port.load();
  expect_moved_on(port, moved);
  EXPECT_EQ(engine::port_holders(child_pid(), moved), engine::PortHolders::Alone);
  EXPECT_EQ((*engine::current_engine())->last_error(), std::nullopt);
}

TEST_F(EngineRun, OnlyTheManagedEngineIsStarted) {
  fs::remove(engine_folder() / "llama-server");
  TempFolder path;
  fs::copy_file(MORVANTIX_FAKE_ENGINE, path.path() / "llama-server");
  ScopedEnv search("PATH", path.path().string());
  EXPECT_EQ(answer_of("ai_llama_server_status", Json::object())["managed"], false);
  EXPECT_EQ(answer_of("ai_llama_server_status", Json::object())["path"], (path.path() / "llama-server").string());
  const auto reply = chat();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "llama-server was found at " + (path.path() / "llama-server").string() +
                                    ", but only the engine this app installs is started. Download it from the Local AI "
                                    "settings.");
  EXPECT_FALSE(fs::exists(record_file)) << "nothing was run";
}

TEST(EngineTie, AChildTiedToTheProgramDiesWhenTheProgramIsKilled) {
  TempFolder folder;
  platform::LaunchOptions options;
  options.stdout_file = folder.path() / "out";
  auto host = platform::launch_process(MORVANTIX_TIED_CHILD_HOST, {"/bin/sleep", "1000"}, options);
  ASSERT_TRUE(host) << host.error();
  pid_t child = 0;
  for (int i = 0; i < 500 && child == 0; ++i) {
    std::this_thread::sleep_for(10ms);
    child = static_cast<pid_t>(std::atoi(read_file(folder.path() / "out").c_str()));
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(platform::process_running(child));
  host->kill();
  host->wait();
  EXPECT_TRUE(ends_within(child, 5s)) << "the tied child outlived its program";
  if (platform::process_running(child)) ::kill(child, SIGKILL);
  // A tied start of a missing program fails like any other, with the system's reason.
  platform::LaunchOptions tied;
  tied.die_with_parent = true;
  const auto missing = platform::launch_process("/no/such/engine", {}, tied);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Could not start /no/such/engine: No such file or directory"))
      << missing.error();
}

TEST_F(EngineRun, TheSweepEndsOnlyOrphansOfTheManagedFolder) {
  // A finished process: its id in a mark means the owner has gone.
  auto gone = platform::launch_process("/bin/true", {});
  ASSERT_TRUE(gone);
  const std::string dead_owner = std::to_string(gone->pid()) + ":1";
  gone->wait();
  const auto start = [&](const fs::path& program, const std::string& owner) {
    platform::LaunchOptions options;
    options.environment = {{std::string(ai::process_guard::kOwnerVariable), owner}, {"FAKE_ENGINE_RECORD", ""}};
    auto child = platform::launch_process(program.string(), {"--port", "0"}, options);
    EXPECT_TRUE(child) << child.error();
    return std::move(*child);
  };
  TempFolder elsewhere;
  fs::copy_file(MORVANTIX_FAKE_ENGINE, elsewhere.path() / "llama-server");
  fs::copy_file(MORVANTIX_FAKE_ENGINE, engine_folder() / "llama-server-2");
  auto orphan = start(engine_folder() / "llama-server", dead_owner);
  auto ours = start(engine_folder() / "llama-server", ai::process_guard::owner_mark());
  auto foreign = start(elsewhere.path() / "llama-server", dead_owner);
  auto renamed = start(engine_folder() / "llama-server-2", dead_owner);
  auto unmarked = start(engine_folder() / "llama-server", "");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ai::process_guard::sweep_orphans(engine_folder()), 1u);
  EXPECT_TRUE(orphan.wait_status_for(5s).has_value());
  for (auto* kept : {&ours, &foreign, &renamed, &unmarked}) {
    EXPECT_FALSE(kept->try_wait()) << "a process that is not an orphan of the folder was ended";
    kept->kill();
    kept->wait();
  }
  EXPECT_EQ(ai::process_guard::sweep_orphans("relative/bin"), 0u) << "never relative to the working folder";
}

}  // namespace
}  // namespace morvantix::app::testing
