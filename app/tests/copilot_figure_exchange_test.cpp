// The round trip with Graph Builder: a scripted page listens for "copilot-figure-request" and
// answers through the command ai_figure_reply, in time, late, twice, or not at all.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/figures/figures.hpp"
#include "app/platform/call_cancel.hpp"
#include "app/platform/events.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::ai::figures {
namespace {

using app::testing::failure_of;
using app::testing::run_command;
using json::OrderedJson;

// One page of the program, subscribed for the life of the test. `answer` sees each figure request
// as it arrives, on the thread that sent it.
class ScriptedPage {
 public:
  using Answer = std::function<void(const OrderedJson& event)>;
  // The callback captures this, so the page must stay where it was built until the destructor
  // unsubscribes it.
  explicit ScriptedPage(Answer answer) : answer_(std::move(answer)) {
    subscription_ = platform::EventHub::get().subscribe([this](std::string_view name, const OrderedJson& payload) {
      if (name != kFigureRequestEvent) return;
      {
        // The lock covers just the recording and is released before answer_ runs, so an answer may
        // call events() without deadlocking and two requests can be answered at the same time.
        std::lock_guard lock(mutex_);
        events_.push_back(payload);
      }
      answer_(payload);
    });
  }
  // Unsubscribing comes first so that later requests cannot start more threads here. The joins are
  // required: destroying a std::thread that is still joinable ends the program.
  ~ScriptedPage() {
    platform::EventHub::get().unsubscribe(subscription_);
    for (auto& thread : threads_) thread.join();
  }
  // Answers later, from a thread of its own.
  void later(std::function<void()> job) { threads_.emplace_back(std::move(job)); }
  // Returns a copy taken under the lock, so the caller can go through it while more events arrive.
  std::vector<OrderedJson> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  Answer answer_;
  int subscription_ = 0;
  std::mutex mutex_;
  std::vector<OrderedJson> events_;
  // Not guarded by mutex_, so later() must not be called from two threads at once.
  std::vector<std::thread> threads_;
};

// The page's answer through the command, as the page sends it.
OrderedJson reply(const std::string& request_id, Json value) {
  // The event spells the key request_id, while the command's argument is requestId.
  return app::testing::answer_of("ai_figure_reply", Json{{"requestId", request_id}, {"reply", std::move(value)}});
}

std::string id_of(const OrderedJson& event) { return event.at("request_id").get<std::string>(); }

// Both groups use the same file, one with a gate and one without, which shows up as a null
// gate_id. The note must not appear in the payload sent to the page.
FigureRequest two_gate_request() {
  FigureRequest request;
  request.measure = "parameter";
  request.parameter_index = 0;
  request.parameter_label = "FSC-A";
  request.freq_group_by = "files";
  request.groups = {{"CD4", "/data/a.fcs", "g2"}, {"All", "/data/a.fcs", std::nullopt}};
  request.test = "t-test";
  request.notes = {"kept in the core"};
  return request;
}

TEST(FigureExchange, AnAnswerInTimeIsReturnedUnchanged) {
  // The reply is sent from inside the event callback, before the request begins to wait, so this
  // passes only if the id is registered before the event goes out.
  ScriptedPage page([](const OrderedJson& event) { reply(id_of(event), Json{{"value", 1}}); });
  const auto answer = request_graph_builder("build", Json{{"b", 1}, {"a", Json{{"z", 1}, {"y", 2}}}},
                                            std::chrono::seconds(5));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*answer, (Json{{"value", 1}}));

  const auto events = page.events();
  ASSERT_EQ(events.size(), 1u);
  const std::string id = id_of(events[0]);
  // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  // Keys in byte order at every level.
  EXPECT_EQ(events[0].dump(), R"({"kind":"build","payload":{"a":{"y":2,"z":1},"b":1},"request_id":")" + id + "\"}");
  // The request has ended: a second answer with its id finds nothing and still succeeds.
  EXPECT_TRUE(reply(id, "again").is_null());
}

TEST(FigureExchange, AnswersFromAnotherThreadAndNullAreDelivered) {
  ScriptedPage page([&](const OrderedJson& event) {
    const std::string id = id_of(event);
    // The id is captured by value because the thread can outlive this callback. A null reply is a
    // real answer: the request must succeed with a null value, not fail.
    page.later([id] { reply(id, nullptr); });
  });
  const auto answer = request_graph_builder("export", Json::object(), std::chrono::seconds(60));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->is_null());
}

TEST(FigureExchange, ATimedOutRequestDropsItsLateAnswer) {
  // Declared before the page so that it outlives the subscription whose callback writes to it.
  std::vector<std::string> ids;
  std::string late_id;
  ScriptedPage page([&](const OrderedJson& event) {
    ids.push_back(id_of(event));
    if (ids.size() == 1) return;  // the first request is never answered in time
    // The first request's answer arrives now, then this request's own.
    EXPECT_TRUE(reply(ids[0], "late answer").is_null());
    // If the late answer had been matched to whichever request is waiting, the second request
    // would return "late answer" instead of this.
    reply(ids[1], "second answer");
  });
  const auto first = request_graph_builder("build", Json::object(), std::chrono::seconds(1));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "Graph Builder did not answer within 1 s");
  EXPECT_TRUE(reply(ids[0], "too late").is_null());

  const auto second = request_graph_builder("build", Json::object(), std::chrono::seconds(60));
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, "second answer");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
}

TEST(FigureExchange, AWaitForAPageThatNeverAnswersEndsWhenTheCallerGoes) {
  ScriptedPage page([](const OrderedJson&) {});  // subscribed, never answers
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // The flag is not passed to the request; it takes effect through this scope, which therefore has
  // to be alive during the call below.
  const platform::CancelScope scope(flag);
  page.later([flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flag->store(true);
  });
  // The 900 s limit is far beyond the 300 ms after which the flag is set, and a timeout would give
  // a different message, so the error text proves which of the two ended the wait.
  const auto answer = request_graph_builder("export", Json::object(), std::chrono::seconds(900));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "the request's caller has gone; Graph Builder was not waited for");
}

TEST(FigureExchange, NoPageClosedRequestsAndConcurrentRequests) {
  {
    // No page is alive at this point, as those of the other tests unsubscribe in their
    // destructors. The request fails for want of a listener, not by timing out.
    const auto unreachable = request_graph_builder("build", Json::object(), std::chrono::seconds(60));
    EXPECT_EQ(unreachable.error(), "could not reach Graph Builder: no window of the program is open to receive it");
  }
  {
    // Dropping the pending reply ends the request with its own error, distinct from a timeout.
    ScriptedPage page([](const OrderedJson& event) { drop_pending_reply(id_of(event)); });
    EXPECT_EQ(request_graph_builder("build", Json::object(), std::chrono::seconds(60)).error(),
              "Graph Builder closed before answering");
  }
  {
    // Each of two waiting requests gets only its own answer, answered in the opposite order.
    std::mutex mutex;
    std::vector<std::string> ids;
    ScriptedPage page([&](const OrderedJson& event) {
      // The two requests run on different threads, and so do their callbacks, hence the lock
      // around ids.
      std::lock_guard lock(mutex);
      ids.push_back(id_of(event));
      // The first callback leaves its request waiting; the second starts the thread that answers
      // both, so both are pending when the replies go out.
      if (ids.size() < 2) return;
      const auto both = ids;
      page.later([both] {
        // Each id is sent back as its own reply value, so the test can tell from the value which
        // request it was meant for.
        for (auto it = both.rbegin(); it != both.rend(); ++it) reply(*it, *it);
      });
    });
    // A default std::expected holds a value, not an error. Each variable is written by one thread
    // and read after that thread is joined, so neither needs a lock.
    std::expected<Json, std::string> a, b;
    std::thread other([&] { a = request_graph_builder("build", Json::object(), std::chrono::seconds(60)); });
    std::thread another([&] { b = request_graph_builder("export", Json::object(), std::chrono::seconds(60)); });
    other.join();
    another.join();
    ASSERT_TRUE(a.has_value() && b.has_value());
    const auto events = page.events();
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events) {
      // The order in which the two events arrive is not fixed, so the kind decides which result
      // belongs to the event.
      const auto& mine = event.at("kind") == "build" ? a : b;
      EXPECT_EQ(*mine, id_of(event));
    }
  }
}

TEST(FigureExchange, ReplyCommandArgumentsAndIdMatching) {
  std::string pending;
  ScriptedPage page([&](const OrderedJson& event) {
    pending = id_of(event);
    page.later([id = pending] {
      // A missing reply is refused and leaves the request waiting; another letter case is another id.
      EXPECT_EQ(
          failure_of("ai_figure_reply", Json{{"requestId", id}}),
          "invalid args `reply` for command `ai_figure_reply`: command ai_figure_reply missing required key reply");
      std::string upper = id;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(reply(upper, "wrong").is_null());
      EXPECT_EQ(failure_of("ai_figure_reply", Json{{"requestId", 7}, {"reply", 1}}),
                "invalid args `requestId` for command `ai_figure_reply`: invalid type: integer `7`, expected a string");
      // Sent last on purpose: the request returning "right" shows that none of the refused or
      // mismatched replies above used it up.
      reply(id, "right");
    });
  });
  const auto answer = request_graph_builder("build", Json::object(), std::chrono::seconds(60));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, "right");
  EXPECT_TRUE(reply("never-issued", Json::object()).is_null());
}

TEST(FigureBuild, PayloadReportAndTheModelsText) {
  Json answer = {{"ok", true}, {"groups", Json::array({Json{{"label", "CD4"}, {"n", 10}, {"mean", 2}}})}};
  // The answer is captured by reference, so assigning to it between calls scripts the page's next
  // reply.
  ScriptedPage page([&](const OrderedJson& event) { reply(id_of(event), answer); });

  auto request = two_gate_request();
  const auto report = run_build_figure(request);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_TRUE(report->ok);
  ASSERT_EQ(report->groups.size(), 1u);
  const auto events = page.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("kind"), "build");
  EXPECT_EQ(
      events[0].at("payload").dump(),
      R"({"bracket_pairs":[],"brackets":"significant","center":"mean","chart_type":"bar",)"
      R"("condition_gate_id":null,"control":null,"error_bars":"sem","freq_group_by":"files",)"
      R"("groups":[{"file_path":"/data/a.fcs","gate_id":"g2","label":"CD4"},)"
      R"({"file_path":"/data/a.fcs","gate_id":null,"label":"All"}],"label_style":"stars-p","measure":"parameter",)"
      R"("parameter_index":0,"post_hoc":null,"show_n":true,"show_points":false,"test":"t-test","title":null})");

  // Unset options are sent as null and not left out, so the payload still has all 17 keys below.
  request.parameter_index.reset();
  request.bracket_pairs = {{"CD4", "All"}};
  request.title = "T";
  const Json payload = build_payload(request);
  EXPECT_TRUE(payload.at("parameter_index").is_null());
  EXPECT_EQ(payload.at("bracket_pairs").dump(), R"([["CD4","All"]])");
  EXPECT_EQ(payload.at("title"), "T");
  EXPECT_EQ(payload.size(), 17u);

  answer = Json::object();
  EXPECT_EQ(run_build_figure(request).error(), "unreadable figure report: missing field `ok`");
  answer = "drawn";
  EXPECT_EQ(run_build_figure(request).error(),
            "unreadable figure report: invalid type: string \"drawn\", expected struct FigureReport");

  // The whole tool: checked arguments, the build, and the text or Graph Builder's reason.
  WorkspaceContext workspace;
  workspace.active_file_path = "/data/a.fcs";
  GateContextEntry cd4;
  cd4.id = "g2";
  cd4.name = "CD4";
  workspace.gates = {cd4};
  const std::vector<gate_validation::PanelChannel> channels = {{"FSC-A", ""}};
  // The gate is given by name, as a plain string; the workspace above holds CD4 under the id g2.
  const Json arguments = {{"measure", "count"}, {"compare_by", "gates"}, {"gates", "CD4"}};
  answer = {{"ok", true}, {"groups", Json::array({Json{{"label", "CD4"}, {"n", 10}, {"mean", 10}}})}};
  const auto drawn = build_figure_for_model(arguments, workspace, channels);
  ASSERT_TRUE(drawn.has_value()) << drawn.error();
  EXPECT_TRUE(drawn->drawn);
  // The mean is printed with two decimals, and n becomes the event count in brackets.
  EXPECT_NE(drawn->report_text.find("- CD4: 10.00 (10 events in the gate)\n"), std::string::npos) << drawn->report_text;
  answer = {{"ok", false}, {"error", "no events in CD4"}};
  // A refusal by Graph Builder is not a failed call: the result has a value with drawn set to
  // false, and its reason, if it sent one, is in error.
  const auto refused = build_figure_for_model(arguments, workspace, channels);
  EXPECT_FALSE(refused->drawn);
  EXPECT_EQ(refused->error, "no events in CD4");
  answer = {{"ok", false}};
  EXPECT_EQ(build_figure_for_model(arguments, workspace, channels)->error, std::nullopt);
  // Bad arguments do fail the call itself. The first 19 characters are exactly "measure is
  // required"; whatever follows is not checked.
  EXPECT_EQ(build_figure_for_model(Json::object(), workspace, channels).error().substr(0, 19), "measure is required");
  // Three calls to run_build_figure and three to build_figure_for_model with valid arguments make
  // six; build_payload alone sends nothing.
  EXPECT_EQ(page.events().size(), 6u);  // a refused request never reaches the page
}

TEST(FigureExport, PayloadAndReport) {
  // As in the build test, the callback reads this variable at the time of each request, so it can
  // be changed for the last case.
  Json answer = {{"outcome", "saved"}, {"file_name", "fig.svg"}, {"folder", "/home"}};
  ScriptedPage page([&](const OrderedJson& event) { reply(id_of(event), answer); });
  const auto saved = run_export_figure({"svg", std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved->outcome, "saved");
  EXPECT_EQ(saved->file_name, "fig.svg");
  const auto events = page.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("kind"), "export");
  EXPECT_EQ(events[0].at("payload").dump(), R"({"dpi":null,"format":"svg","height":null,"width":null})");
  // The fields are given in the order format, width, height, dpi. Whole numbers come out as 800.0
  // and 300.0 because the sizes are held as floating point.
  EXPECT_EQ(export_payload({"png", 800, 600.5, 300}).dump(),
            R"({"dpi":300.0,"format":"png","height":600.5,"width":800.0})");

  // A file name alone is not enough: without an outcome the report is refused as unreadable.
  answer = {{"file_name", "x"}};
  EXPECT_EQ(run_export_figure({"pdf", std::nullopt, std::nullopt, std::nullopt}).error(),
            "unreadable export report: missing field `outcome`");
}

}  // namespace
}  // namespace morvantix::ai::figures
