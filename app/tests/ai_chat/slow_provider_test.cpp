// The chat commands while a provider is slow, and when their caller goes away: other commands
// answer while turns wait for the provider, and a turn whose caller has gone ends at once, runs
// no tool and counts no token.
#include <condition_variable>
#include <cstdio>
#include <future>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/tests/ai_chat/chat_fixture.hpp"
#include "app/tests/fcs_files.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;

// An Anthropic endpoint that holds every request until the test lets them go (two minutes at
// most), counting those that wait.
class HeldProvider {
 public:
  ~HeldProvider() { release(); }
  std::string origin() const { return server_.origin(); }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  // Whether `count` requests wait within `limit`.
  bool wait_for_waiting(int count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
  }
  Json reply = claude_text("late", 3, 2);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int arrived_ = 0;
  bool released_ = false;
  morvantix::testing::LocalHttpServer server_{[this](httplib::Server& server) {
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.Post("/v1/messages", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      ++arrived_;
      ++waiting_;
      changed_.notify_all();
      changed_.wait_for(lock, 120s, [this] { return released_; });
      --waiting_;
      response.set_content(reply.dump(), "application/json");
    });
  }};
};

class SlowProviderTest : public ChatCommandTest {
 protected:
  HeldProvider held;
  ScopedEnv held_origin{"MORVANTIX_ANTHROPIC_URL", held.origin()};
};

Json chat_args(const char* text) {
  return {{"request", {{"messages", Json::array({{{"role", "user"}, {"content", text}}})}, {"include_tools", false}}}};
}

Json copilot_args(const char* text) {
  return {{"request",
           {{"messages", Json::array({{{"role", "user"}, {"content", text}}})},
            {"workspace_context", {{"active_file_path", shared_fcs("100715.fcs")}, {"gates", Json::array()}}},
            {"intent_hint", "action"}}}};
}

// A call whose caller may leave: `gone` is the flag a host sets then.
struct LeavingCall {
  platform::CancelFlag gone = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::promise<Answer>> answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  Call call;
  LeavingCall(std::string command, Json args) {
    call = Call(std::move(command), std::move(args), std::make_shared<RecordingPage>(),
                Reply([promise = answer](Answer a) { promise->set_value(std::move(a)); }, gone));
  }
};

TEST_F(SlowProviderTest, AFileCommandAnswersWhileThirtyTurnsWaitOnTheProvider) {
  activate(ai::ProviderType::Claude, held.origin());
  std::vector<CapturedCall> turns;
  for (int i = 0; i < 30; ++i) {
    turns.push_back(make_call("ai_chat", chat_args("hello")));
    ASSERT_TRUE(program_dispatcher().invoke_handler(turns.back().call));
  }
  ASSERT_TRUE(held.wait_for_waiting(30, 60s)) << held.waiting() << " of 30 turns reached the provider";

  const auto start = std::chrono::steady_clock::now();
  const Answer info = invoke_on(program_dispatcher(), "get_fcs_info", {{"path", shared_fcs("100715.fcs")}}, 60s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "get_fcs_info answered in %lld ms with 30 turns waiting\n",
               static_cast<long long>(took.count()));
  ASSERT_TRUE(info) << info.error();
  EXPECT_TRUE(info->contains("event_count") || info->is_object());
  // It was answered while every turn still waited: none had its reply yet.
  EXPECT_EQ(held.waiting(), 30);
  for (auto& turn : turns) EXPECT_NE(turn.future.wait_for(0s), std::future_status::ready);

  held.release();
  for (auto& turn : turns) {
    ASSERT_EQ(turn.future.wait_for(60s), std::future_status::ready);
    const Answer answer = turn.future.get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["content"], "late");
  }
  EXPECT_EQ(held.arrived(), 30);
}

TEST_F(SlowProviderTest, ATurnWhoseCallerLeavesEndsAndCountsNothing) {
  activate(ai::ProviderType::Claude, held.origin());
  held.reply = claude_tools({{"t1", "list_gates", Json::object()}});
  const auto before = token_totals();

  // The caller leaves while the provider is answering: the exchange is abandoned, no tool runs.
  LeavingCall leaving("ai_chat_with_tools", copilot_args("gate the lymphocytes"));
  ASSERT_TRUE(program_dispatcher().invoke_handler(leaving.call));
  ASSERT_TRUE(held.wait_for_waiting(1, 60s));
  leaving.gone->store(true);
  ASSERT_EQ(leaving.future.wait_for(60s), std::future_status::ready) << "the turn ends without its reply";
  const Answer ended = leaving.future.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), ai::kTurnCallerGoneText);
  held.release();

  // A caller gone before the turn starts: no request at all.
  LeavingCall gone_first("ai_chat_with_tools", copilot_args("gate the lymphocytes"));
  gone_first.gone->store(true);
  ASSERT_TRUE(program_dispatcher().invoke_handler(gone_first.call));
  ASSERT_EQ(gone_first.future.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(gone_first.future.get().error(), ai::kTurnCallerGoneText);

  EXPECT_EQ(held.arrived(), 1) << "no provider request after the caller left";
  EXPECT_EQ(token_totals(), before);
}

}  // namespace
}  // namespace morvantix::app::testing
