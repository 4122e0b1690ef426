/*
 * Sends captured calls through a dispatcher with a few small handlers and checks who answers, how
 * often and with what text. The return value of invoke_handler tells only whether the name was
 * matched; the answer comes through the captured call's future, so the tests check the two apart.
 * Async answers are awaited with a time limit, as they may come after the return. The last two
 * tests compare the list of known commands with the program's own table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/platform/dispatcher.hpp"
#include "app/shell/command_list.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app {
namespace {

using testing::make_call;
using testing::parse;

// One handler for each outcome the tests need: an echoed argument, a null answer from a sync
// command, an exception, and an answer given after the message is released.
Dispatcher echo_dispatcher() {
  CommandTable table;
  table.add_async("open_fcs_file", [](Call& call) -> CommandResult { return call.arg<std::string>("path"); });
  table.add_sync("save_language_state", [](Call&) -> CommandResult { return nullptr; });
  table.add_async("evict_fcs_file", [](Call&) -> CommandResult { throw std::runtime_error("boom"); });
  table.add_async("snapshot_label_sets", [](Call& call) -> CommandResult {
    call.release_message();
    return nullptr;
  });
  return Dispatcher(std::move(table));
}

// EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning void.
Answer await(testing::CapturedCall& c) {
  EXPECT_EQ(c.future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  return c.future.get();
}

// A false return also means that the call is still unanswered, so the caller has to reject it.
TEST(Dispatch, MatchesOnlyTheExactName) {
  const Dispatcher dispatcher = echo_dispatcher();
  for (const char* name : {"Open_fcs_file", "open_fcs_file ", "xopen_fcs_file", "open_fcs_fil", "", "OPEN_FCS_FILE"}) {
    auto c = make_call(name, parse(R"({"path": "/a.fcs"})"));
    EXPECT_FALSE(dispatcher.invoke_handler(c.call)) << name;
    EXPECT_FALSE(c.call.answered()) << "an unknown name is left for the shell to reject";
  }
  EXPECT_EQ(not_found_message("Open_fcs_file"), "Command Open_fcs_file not found");
}

TEST(Dispatch, AsyncCommandIsHandledAndAnsweredOnce) {
  const Dispatcher dispatcher = echo_dispatcher();
  auto c = make_call("open_fcs_file", parse(R"({"path": "/a.fcs", "extra": 1})"));
  EXPECT_TRUE(dispatcher.invoke_handler(c.call));
  EXPECT_EQ(await(c), Answer(OrderedJson("/a.fcs")));
  EXPECT_EQ(*c.answers, 1);
}

// The wait of zero seconds passes only if the handler has already answered inside invoke_handler.
TEST(Dispatch, SyncCommandHasAnsweredWhenDispatchReturns) {
  const Dispatcher dispatcher = echo_dispatcher();
  auto c = make_call("save_language_state", app::Bytes{1, 2, 3});
  EXPECT_TRUE(dispatcher.invoke_handler(c.call));
  EXPECT_EQ(c.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(c.future.get(), Answer(OrderedJson()));
}

// A bad argument still counts as handled: invoke_handler returns true and the rejection comes
// through the future.
TEST(Dispatch, ArgumentFailuresArriveAsTheCallsRejection) {
  const Dispatcher dispatcher = echo_dispatcher();
  struct Case {
    Payload payload;
    std::string message;
  };
  const std::string wrap = "invalid args `path` for command `open_fcs_file`: ";
  // An array or null payload is reported like an object without the key. A key that is present but
  // null is a type error instead.
  const std::vector<Case> cases = {
      {Bytes{0x7b}, wrap + "command open_fcs_file expected a value for key path but the IPC call used a bytes payload"},
      {parse("{}"), wrap + "command open_fcs_file missing required key path"},
      {parse("[\"/a.fcs\"]"), wrap + "command open_fcs_file missing required key path"},
      {parse("null"), wrap + "command open_fcs_file missing required key path"},
      {parse(R"({"Path": "/a.fcs"})"), wrap + "command open_fcs_file missing required key path"},
      {parse(R"({"path": null})"), wrap + "invalid type: null, expected a string"},
      {parse(R"({"path": 5})"), wrap + "invalid type: integer `5`, expected a string"},
  };
  for (const auto& tc : cases) {
    auto c = make_call("open_fcs_file", tc.payload);
    EXPECT_TRUE(dispatcher.invoke_handler(c.call));
    EXPECT_EQ(await(c), Answer(std::unexpected(tc.message)));
  }
}

// The thrown text gets the command's name in front, so the caller still gets an answer.
TEST(Dispatch, AnExceptionInATaskBecomesItsFailure) {
  const Dispatcher dispatcher = echo_dispatcher();
  auto c = make_call("evict_fcs_file");
  EXPECT_TRUE(dispatcher.invoke_handler(c.call));
  EXPECT_EQ(await(c), Answer(std::unexpected(std::string("Command evict_fcs_file failed: boom"))));
}

TEST(Dispatch, ACommandThatReadsNoArgumentTakesAnyPayload) {
  const Dispatcher dispatcher = echo_dispatcher();
  auto c = make_call("snapshot_label_sets", Bytes{1});
  EXPECT_TRUE(dispatcher.invoke_handler(c.call));
  EXPECT_EQ(await(c), Answer(OrderedJson()));
}

// The first call blocks until the second is answered, so this passes only if calls of one command
// can overlap. Run one after another, the second would not be reached and its await would time
// out.
TEST(Dispatch, ConcurrentCallsOfOneCommandEachGetTheirOwnAnswer) {
  CommandTable table;
  std::promise<void> second_done;
  // Shared, because the handler captures a copy and a plain future cannot be copied.
  auto second_future = second_done.get_future().share();
  table.add_async("get_fcs_info", [second_future](Call& call) -> CommandResult {
    const auto n = call.arg<int>("n");
    if (n == 1) second_future.wait();  // the first call finishes after the second
    return n;
  });
  const Dispatcher dispatcher(std::move(table));
  auto first = make_call("get_fcs_info", parse(R"({"n": 1})"));
  auto second = make_call("get_fcs_info", parse(R"({"n": 2})"));
  ASSERT_TRUE(dispatcher.invoke_handler(first.call));
  ASSERT_TRUE(dispatcher.invoke_handler(second.call));
  EXPECT_EQ(await(second), Answer(OrderedJson(2)));
  second_done.set_value();
  EXPECT_EQ(await(first), Answer(OrderedJson(1)));
}

// The second registration uses the other mode and is still refused: the name alone must be unique.
TEST(Dispatch, ADuplicateRegistrationIsRefused) {
  CommandTable table;
  table.add_async("get_fcs_info", [](Call&) -> CommandResult { return nullptr; });
  EXPECT_THROW(table.add_sync("get_fcs_info", [](Call&) -> CommandResult { return nullptr; }), std::logic_error);
}

TEST(CommandList, HoldsTheProgramsCommandsWithTheirModes) {
  const auto known = known_commands();
  // Adding or removing a command means changing this count; a new sync command must also join the
  // set below.
  EXPECT_EQ(known.size(), 108u);
  std::set<std::string_view> names;
  std::set<std::string_view> sync;
  for (const auto& command : known) {
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    EXPECT_GE(command.name.size(), 7u) << command.name;
    EXPECT_LE(command.name.size(), 30u) << command.name;
    for (char c : command.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << command.name;
    if (command.mode == CommandMode::Sync) sync.insert(command.name);
  }
  EXPECT_EQ(sync, (std::set<std::string_view>{"save_language_state", "ai_figure_reply"}));
}

TEST(CommandList, EveryRegisteredCommandIsAKnownOneInItsMode) {
  const CommandTable table = build_command_table();
  // Two fixed names, so that an empty table cannot pass by giving the loop nothing to check.
  EXPECT_NE(table.find("save_language_state"), nullptr);
  EXPECT_NE(table.find("prepare_for_update"), nullptr);
  for (const auto& name : table.names()) {
    if (name.starts_with("e2e_")) continue;  // test probes (MORVANTIX_TEST=1)
    const auto known = known_commands();
    auto it = std::find_if(known.begin(), known.end(), [&](const KnownCommand& k) { return k.name == name; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(it, known.end()) << name << " is not one of the program's commands";
    EXPECT_EQ(it->mode, table.find(name)->mode) << name;
  }
}

}  // namespace
}  // namespace morvantix::app
