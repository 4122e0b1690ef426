// ai_chat, ai_chat_with_tools and ai_name_populations against scripted providers: what is sent,
// what comes back, the tool runs of a Copilot turn on a real FCS file, its stop rules and budgets,
// and the running token totals.
#include "app/tests/ai_chat/chat_fixture.hpp"

#include <map>
#include "app/ai/copilot/copilot_turn.hpp"

#include "app/tests/fcs_files.hpp"

namespace morvantix::app::testing {
namespace {

// One user-role message per text, in the order given; an empty list gives an empty array. {"hi"}
// becomes [{"role":"user","content":"hi"}].
Json user_messages(std::vector<std::string> texts) {
  Json messages = Json::array();
  for (auto& text : texts) messages.push_back({{"role", "user"}, {"content", text}});
  return messages;
}

// The "request" wrapper is the argument name the command looks up. include_tools is written even
// when false, because ai_chat rejects a request that leaves the field out.
Json chat_args(const char* text, bool tools = false) {
  return {{"request", {{"messages", user_messages({text})}, {"system_prompt", "Be brief."}, {"include_tools", tools}}}};
}

// The steps share one settings object and one server, so their order matters: the call without a
// provider must come before activate, and the two settings edits at the end build on the provider
// that activate set.
TEST_F(ChatCommandTest, PlainChatSendsOneTurnAndCountsItsTokens) {
  EXPECT_EQ(failure_of("ai_chat", chat_args("hi")),
            "No AI provider configured. Open AI Settings to set up a provider.");
  // For Claude, activate ignores the origin it is given. The requests reach the server because the
  // fixture has set MORVANTIX_ANTHROPIC_URL to it.
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_text("Hello!", 120, 30));
  // The totals are running counts kept in the settings, so the checks below compare differences
  // and hold whatever the starting value is.
  const auto before = token_totals();
  const auto answer = answer_of("ai_chat", chat_args("hi", true));
  // Comparing the dumped text checks the order of the fields as well as their values, so adding or
  // moving a reply field fails here.
  EXPECT_EQ(
      answer.dump(),
      R"({"content":"Hello!","tool_calls":[],"finish_reason":"stop","usage":{"input_tokens":120,"output_tokens":30},"raw_content":[{"text":"Hello!","type":"text"}]})");
  EXPECT_EQ(token_totals().first - before.first, 120u);
  EXPECT_EQ(token_totals().second - before.second, 30u);
  const auto bodies = server.request_bodies();
  // The call made before a provider was active left no request behind, so the single body belongs
  // to the successful call.
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].at("max_tokens"), 4096);
  // The tools are sent because this call passed true for include_tools; 27 is also the count an
  // action turn offers, so a new tool changes both tests.
  EXPECT_EQ(bodies[0].at("tools").size(), 27u);
  EXPECT_EQ(bodies[0].at("system"), "Be brief.");
  // Two different failures share the same opening: here the request is present but lacks a field,
  // while in the next call the whole "request" key is absent.
  EXPECT_EQ(failure_of("ai_chat", {{"request", {{"messages", Json::array()}, {"system_prompt", "x"}}}}),
            "invalid args `request` for command `ai_chat`: missing field `include_tools`");
  EXPECT_EQ(failure_of("ai_chat", Json::object()),
            "invalid args `request` for command `ai_chat`: command ai_chat missing required key request");
  // The mode is changed while Claude stays active and configured, so the refusal can only come
  // from the privacy rule.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) { s.privacy_mode = ai::PrivacyMode::Enhanced; }));
  EXPECT_EQ(
      failure_of("ai_chat", chat_args("hi")),
      "Privacy mode is set to Enhanced, which does not permit Anthropic Claude. Choose a local model, or change the "
      "privacy mode in AI settings.");
  // Going back to Standard keeps the privacy refusal from answering the next call. The provider
  // stays active and only its entry changes, so the error is about its configuration and not about
  // having no provider.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) {
    s.privacy_mode = ai::PrivacyMode::Standard;
    s.first_of(ai::ProviderType::Claude)->api_key = ai::SecretString("");
  }));
  EXPECT_EQ(failure_of("ai_chat", chat_args("hi")), "Active provider is not properly configured");
}

TEST_F(ChatCommandTest, UsageAboveTheLargestCountIsHeldThereInTheReplyTheTotalsAndTheStatus) {
  activate(ai::ProviderType::Claude, server.origin());
  // The table below holds absolute totals, so both counts must start at zero.
  ASSERT_TRUE(ai::with_ai_settings([](ai::AiSettings& s) { s.total_input_tokens = s.total_output_tokens = 0; }));
  // The cases need this limit to be below UINT64_MAX: max + 1 would otherwise wrap to 0 and no
  // longer stand for a count just above the limit.
  constexpr std::uint64_t max = ai::kMaxTokenCount;
  struct Case {
    std::uint64_t input, output;              // as the provider reports them
    std::uint64_t shown_input, shown_output;  // as the page gets them
    // Running totals after this case and all those before it, not this case's own share.
    std::uint64_t total_input, total_output;
  };
  // The rows must run in this order because they add to the same totals. The output total goes 2,
  // then 2 + max + 1 held at max, then max + 1 held at max, then max + 0.
  const Case cases[] = {
      {40, 2, 40, 2, 40, 2},
      {UINT64_MAX, max + 1, max, max, max, max},
      {max, 1, max, 1, max, max},  // the totals stay at the largest count: no wrap, no fall back
      {5, 0, 5, 0, max, max},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // claude_text takes int counts, which cannot hold these values, so the usage object is
    // replaced after the reply is built.
    Json reply = claude_text("Hello!");
    reply["usage"] = {{"input_tokens", c.input}, {"output_tokens", c.output}};
    server.reply_json("POST", "/v1/messages", reply);
    const auto answer = answer_of("ai_chat", chat_args("hi"));
    EXPECT_EQ(answer.at("usage").at("input_tokens").get<std::uint64_t>(), c.shown_input);
    EXPECT_EQ(answer.at("usage").at("output_tokens").get<std::uint64_t>(), c.shown_output);
    EXPECT_EQ(token_totals(), std::pair(c.total_input, c.total_output));
  }
  // The last case left both totals at the largest count, and the status command must report them
  // unchanged.
  const auto status = answer_of("ai_get_status", Json::object());
  EXPECT_EQ(status.at("total_input_tokens").get<std::uint64_t>(), max);
  EXPECT_EQ(status.at("total_output_tokens").get<std::uint64_t>(), max);
}

// The extra fields are written last, so they can add optional ones such as intent_hint and
// max_iterations or replace the two set here.
Json copilot_request(Json messages, Json context, Json extra = Json::object()) {
  Json request{{"messages", std::move(messages)}, {"workspace_context", std::move(context)}};
  for (auto& [key, value] : extra.items()) request[key] = value;
  return {{"request", request}};
}

// The path names a real file, so tools that read events have data to work on. The gate's 41250 and
// 62.5 are the figures the number check finds again in an answer, and its id g1 is the only one a
// tool can name from this context.
Json active_file_context() {
  return {{"active_file_path", shared_fcs("100715.fcs")},
          {"gates", Json::array({{{"id", "g1"},
                                  {"name", "Lymphocytes"},
                                  {"gate_type", "rectangle"},
                                  {"event_count", 41250},
                                  {"percent_of_parent", 62.5}}})}};
}

// Gives each run as "tool:status" in reply order, so one vector comparison checks count, order and
// outcome together. A null status becomes the word "null", since get<std::string>() would throw on
// it and hide the other runs.
std::vector<std::string> statuses(const OrderedJson& reply) {
  std::vector<std::string> out;
  for (const auto& run : reply.at("tool_executions")) {
    out.push_back(run.at("tool_name").get<std::string>() + ":" +
                  (run.at("status").is_null() ? "null" : run.at("status").get<std::string>()));
  }
  return out;
}

// Two scripted replies drive the turn: the first asks for three tools, the second is the final
// text. The server hands them out in order, so the second request is the one that carries the tool
// results.
TEST_F(ChatCommandTest, ActionTurnRunsTheToolsThenChecksTheAnswer) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages",
                    claude_tools({{"t1", "list_parameters", Json::object()},
                                  {"t2", "set_transform", {{"axis", "x"}, {"transform_type", "logicle"}}},
                                  {"t3", "delete_gate", {{"gate_id", "nope"}}}}));
  // The text tests two clean-up steps. The sentence that names a tool is dropped from the content,
  // and of the three figures 41,250 and 62.5% occur in the context while 99,999 occurs nowhere, so
  // only that one is reported.
  server.reply_json("POST", "/v1/messages",
                    claude_text("I called `list_parameters` first. The Lymphocytes gate holds 41,250 events (62.5%) "
                                "of 99,999 cells."));
  const auto before = token_totals();
  const auto reply = answer_of("ai_chat_with_tools",
                               copilot_request(user_messages({"Set the x axis to logicle"}), active_file_context(),
                                               {{"intent_hint", "action"}}));
  EXPECT_EQ(reply.at("content"), "The Lymphocytes gate holds 41,250 events (62.5%) of 99,999 cells.");
  EXPECT_EQ(reply.at("unmatched_numbers"), Json::array({"99,999"}));
  // delete_gate asks for "nope", an id the context does not have. Its refusal does not stop the
  // turn or undo the runs before it.
  EXPECT_EQ(statuses(reply),
            (std::vector<std::string>{"list_parameters:ran", "set_transform:ran", "delete_gate:refused"}));
  // Only set_transform leaves an action: a lookup proposes nothing, and neither does a refused
  // call.
  EXPECT_EQ(reply.at("actions").dump(), R"([{"type":"set_transform","axis":"x","transform_type":"logicle"}])");
  // Sum over both provider calls: input 20 + 10 = 30, output 8 + 5 = 13, from the defaults of
  // claude_tools and claude_text.
  EXPECT_EQ(reply.at("usage").dump(), R"({"input_tokens":30,"output_tokens":13})");
  // A hint settles the intent without asking the model, hence the zero latency and just two
  // requests below.
  EXPECT_EQ(reply.at("intent").dump(), R"({"intent":"action","source":"hint","latency_ms":0})");
  EXPECT_EQ(reply.at("moved_gates"), Json::array());
  EXPECT_EQ(token_totals().first - before.first, 30u);
  // The time varies from run to run, so only its type is checked.
  EXPECT_TRUE(reply.at("tool_executions")[0].at("duration_ms").is_number_unsigned());
  EXPECT_NE(reply.at("tool_executions")[0].at("result").get<std::string>().find("FSC"), std::string::npos);

  // The second provider call carried the assistant's calls and one tool result per call.
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].at("tools").size(), 27u);
  EXPECT_NE(bodies[0].at("system").get<std::string>().find("Active file: 100715.fcs"), std::string::npos);
  const auto& history = bodies[1].at("messages");
  // The five are the user's message, the assistant message with its three calls, and one message
  // for each result, so index 4 answers the last call, t3.
  ASSERT_EQ(history.size(), 5u);
  EXPECT_EQ(history[1].at("role"), "assistant");
  EXPECT_EQ(history[4].at("content")[0].at("tool_use_id"), "t3");
}

// "hi" carries no hint and is settled by the fast path, with no classifier request. The model asks
// for tools twice although none were offered; after the second time the turn makes one closing
// request, which gives the three requests counted below.
TEST_F(ChatCommandTest, ChatTurnsRefuseToolsAndEndWithoutThem) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_tools({{"t1", "list_gates", Json::object()}}));
  server.reply_json("POST", "/v1/messages", claude_tools({{"t2", "create_gate", {{"name", "CD4"}}}}));
  server.reply_json("POST", "/v1/messages", claude_text("Hello there!", 4, 2));
  const auto reply = answer_of("ai_chat_with_tools", copilot_request(user_messages({"hi"}), active_file_context()));
  EXPECT_EQ(reply.at("intent").at("source"), "fast_path");
  EXPECT_EQ(reply.at("intent").at("intent"), "chat");
  EXPECT_EQ(reply.at("content"), "Hello there!");
  EXPECT_EQ(statuses(reply), (std::vector<std::string>{"list_gates:not_run", "create_gate:not_run"}));
  // A tool that was held back is reported as not run and not as an error, and its result text
  // tells the model why.
  EXPECT_EQ(reply.at("tool_executions")[0].at("is_error"), false);
  EXPECT_TRUE(starts(reply.at("tool_executions")[0].at("result"), "Not run: this tool is not available for"));
  EXPECT_EQ(reply.at("actions"), Json::array());
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 3u);
  // With no tools on offer the key is left out altogether; an empty array would fail this check.
  EXPECT_FALSE(bodies[0].contains("tools"));
  EXPECT_NE(bodies[0].at("system").get<std::string>().find("The user's message is conversational."), std::string::npos);
  // The last call has no tools, the request's own messages and the data looked up (none here).
  EXPECT_FALSE(bodies[2].contains("tools"));
  // The earlier assistant calls and their results are not replayed. The closing request folds what
  // was looked up into the user's own message, and as both calls were held back that part is
  // empty.
  ASSERT_EQ(bodies[2].at("messages").size(), 1u);
  EXPECT_EQ(bodies[2].at("messages")[0].at("content").dump(),
            Json("hi\n\n(Data already looked up for this message:\n\nAnswer now from this data, briefly. No tools are "
                 "available.)")
                .dump());
}

// All four calls arrive in one reply. The first two use up the budget, so the other two are held
// back in the middle of the iteration; the unknown tool name also gets not_run, because the budget
// is checked for it too.
TEST_F(ChatCommandTest, QuestionBudgetCountsEveryCallOfTheIteration) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages",
                    claude_tools({{"a", "list_gates", Json::object()},
                                  {"b", "list_parameters", Json::object()},
                                  {"c", "get_sample_metadata", Json::object()},
                                  {"d", "not_a_tool", Json::object()}}));
  server.reply_json("POST", "/v1/messages", claude_text("A singlet gate removes doublets."));
  const auto reply = answer_of("ai_chat_with_tools",
                               copilot_request(user_messages({"What is a singlet gate?"}), active_file_context(),
                                               {{"intent_hint", "question"}}));
  EXPECT_EQ(statuses(reply), (std::vector<std::string>{"list_gates:ran", "list_parameters:ran",
                                                       "get_sample_metadata:not_run", "not_a_tool:not_run"}));
  EXPECT_TRUE(starts(reply.at("tool_executions")[2].at("result"), "Not run: this question's tool budget is spent"));
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // A question is offered a smaller set than the 27 tools of an action turn.
  EXPECT_EQ(bodies[0].at("tools").size(), 10u);
  // Without an active file a question is offered no tools.
  server.reply_json("POST", "/v1/messages", claude_text("Answer."));
  // This context has no active_file_path. The server keeps every request it has seen, so back() is
  // the one made by this call.
  answer_of("ai_chat_with_tools", copilot_request(user_messages({"What is a singlet gate?"}),
                                                  {{"gates", Json::array()}}, {{"intent_hint", "question"}}));
  EXPECT_FALSE(server.request_bodies().back().contains("tools"));
}

// The three parts go from no request at all, through a turn cut off by its limit, to turns ended
// by the provider.
TEST_F(ChatCommandTest, StepLimitAndProviderFailures) {
  activate(ai::ProviderType::Claude, server.origin());
  // With a limit of zero the turn ends before its first provider call, so no reply is scripted and
  // the server must have seen nothing.
  const auto zero = answer_of("ai_chat_with_tools",
                              copilot_request(user_messages({"Put the y axis on asinh"}), active_file_context(),
                                              {{"intent_hint", "action"}, {"max_iterations", 0}}));
  EXPECT_TRUE(starts(zero.at("content"), "I stopped after 0 steps without finishing that request.\n\nAsk me"));
  EXPECT_TRUE(server.requests().empty());

  // Step one proposes a transform and step two only looks something up, so the stop message must
  // say 2 steps and 1 action.
  server.reply_json("POST", "/v1/messages",
                    claude_tools({{"t1", "set_transform", {{"axis", "y"}, {"transform_type", "asinh"}}}}));
  server.reply_json("POST", "/v1/messages", claude_tools({{"t2", "list_gates", Json::object()}}));
  const auto limited = answer_of("ai_chat_with_tools",
                                 copilot_request(user_messages({"Put the y axis on asinh"}), active_file_context(),
                                                 {{"intent_hint", "action"}, {"max_iterations", 2}}));
  EXPECT_TRUE(starts(limited.at("content"),
                     "I stopped after 2 steps without finishing that request. The 1 action(s) I proposed along the way "
                     "are unaffected"));
  // The stop message contains the figures 2 and 1 itself, and these must not be reported as
  // unmatched numbers.
  EXPECT_EQ(limited.at("unmatched_numbers"), Json::array());

  // A fresh server keeps this part apart from the replies and requests above. Pointing the
  // variable at it is enough, since the active provider and its key stay in the settings.
  ProviderServer failing;
  ScopedEnv to_failing{"MORVANTIX_ANTHROPIC_URL", failing.origin()};
  failing.reply_json("POST", "/v1/messages",
                     claude_tools({{"t1", "set_transform", {{"axis", "y"}, {"transform_type", "asinh"}}}}));
  // The failure comes after one good step, so the error also counts the lost work: one tool run
  // and one proposed action. 529 has no standard reason phrase, hence the "<unknown status code>"
  // in the message.
  failing.reply("POST", "/v1/messages", ScriptedReply::text("overloaded", 529));
  const auto before = token_totals();
  EXPECT_EQ(failure_of("ai_chat_with_tools", copilot_request(user_messages({"Put the y axis on asinh"}),
                                                             active_file_context(), {{"intent_hint", "action"}})),
            "Claude API error (529 <unknown status code>): overloaded (1 tool run(s) and 1 proposed action(s) of this "
            "turn were lost.)");
  // The first step reported 20 input and 8 output tokens, yet a turn that fails adds nothing to
  // the totals.
  EXPECT_EQ(token_totals(), before);
  ProviderServer refusing;
  ScopedEnv to_refusing{"MORVANTIX_ANTHROPIC_URL", refusing.origin()};
  // Here the very first call fails, so nothing is lost and the message has no closing remark.
  refusing.reply("POST", "/v1/messages", ScriptedReply::text("bad key", 401));
  EXPECT_EQ(failure_of("ai_chat_with_tools", copilot_request(user_messages({"Put the y axis on asinh"}),
                                                             active_file_context(), {{"intent_hint", "action"}})),
            "Claude API error (401 Unauthorized): bad key");
}

// With no hint and a message the fast path does not settle, the turn first asks the model for the
// intent. That extra request is part of the turn's cost: 50 + 10 = 60 input and 6 + 5 = 11 output
// tokens.
TEST_F(ChatCommandTest, ClassifierReplyCountsInTheTurnsUsage) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_text("{\"intent\": \"data_question\", \"confidence\": 0.9}", 50, 6));
  server.reply_json("POST", "/v1/messages", claude_text("You have one gate.", 10, 5));
  const auto reply = answer_of(
      "ai_chat_with_tools",
      copilot_request(user_messages({"How many gates are in my workspace right now?"}), active_file_context()));
  EXPECT_EQ(reply.at("intent").at("intent"), "data_question");
  EXPECT_EQ(reply.at("intent").at("source"), "model");
  EXPECT_EQ(reply.at("usage").dump(), R"({"input_tokens":60,"output_tokens":11})");
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The first body is the classifier's, told apart by its small token limit and the absence of
  // tools; the second is the turn itself, with the tool set of a data question.
  EXPECT_EQ(bodies[0].at("max_tokens"), 512);
  EXPECT_FALSE(bodies[0].contains("tools"));
  EXPECT_EQ(bodies[1].at("tools").size(), 11u);
}

TEST_F(ChatCommandTest, PopulationNamesFromTheReplysArray) {
  // This command words the missing provider more briefly than ai_chat does, and it must be called
  // before activate.
  EXPECT_EQ(
      failure_of(
          "ai_name_populations",
          {{"request", {{"file_path", "x"}, {"gate_ids", {"g1"}}, {"workspace_context", {{"gates", Json::array()}}}}}}),
      "No AI provider configured.");
  activate(ai::ProviderType::Claude, server.origin());
  // The second id matches no gate in the context; it must neither fail the command nor add a line
  // to the prompt.
  const Json request{{"request",
                      {{"file_path", "x.fcs"},
                       {"gate_ids", {"g1", "missing"}},
                       {"workspace_context",
                        {{"gates", Json::array({{{"id", "g1"},
                                                 {"name", "P1"},
                                                 {"gate_type", "polygon"},
                                                 {"event_count", 500},
                                                 {"percent_of_parent", 12.34}}})}}}}}};
  struct Case {
    std::string reply;
    std::string answer;
  };
  // In order: an array inside a code fence and prose is found, and its extra confidence field is
  // dropped; an earlier bracket in the prose spoils the search; an entry without a rationale is
  // left out; a closing bracket before the opening one yields nothing; and a bare triple is read
  // by position. Unusable replies give an empty list, not an error. The last row also shows that
  // ids are not checked against the request, as g9 was never asked for.
  const Case cases[] = {
      {"Here:\n```json\n[{\"gate_id\": \"g1\", \"suggested_name\": \"CD4+ T cells\", \"rationale\": \"high CD4\", "
       "\"confidence\": 0.9}]\n```\nDone.",
       R"([{"gate_id":"g1","suggested_name":"CD4+ T cells","rationale":"high CD4"}])"},
      {"Gate [g1] is:\n[{\"gate_id\": \"g1\", \"suggested_name\": \"B\", \"rationale\": \"r\"}]", "[]"},
      {"[{\"gate_id\": \"g1\", \"suggested_name\": \"B\"}]", "[]"},
      {"] and then [", "[]"},
      {"[[\"g9\", \"NK cells\", \"CD56\"]]", R"([{"gate_id":"g9","suggested_name":"NK cells","rationale":"CD56"}])"},
  };
  // All replies are queued first and used up one per call, so both loops must walk the cases in
  // the same order.
  for (const auto& c : cases) server.reply_json("POST", "/v1/messages", claude_text(c.reply));
  for (const auto& c : cases) EXPECT_EQ(answer_of("ai_name_populations", request).dump(), c.answer) << c.reply;
  const auto body = server.request_bodies().front();
  EXPECT_EQ(body.at("max_tokens"), 2048);
  // Dumping the content escapes its line breaks, which is why the text searched for has \\n. The
  // share 12.34 is shown as 12.3%, and the prompt follows the P1 line directly, with no line for
  // the unknown id.
  const std::string message = body.at("messages")[0].at("content").dump();
  EXPECT_NE(
      message.find("- Gate 'P1' [g1]: type=polygon, events=500, 12.3% of parent\\n\\nYou are the Morvantix AI Copilot"),
      std::string::npos)
      << message;
  // Pins the length of the system prompt, so an edit that changes its size must change this number
  // as well.
  EXPECT_EQ(body.at("system").get<std::string>().size(), 209u);
}

}  // namespace
}  // namespace morvantix::app::testing

namespace morvantix::app::testing {
namespace {

// The limits sit at the top level of the call, unlike the calls further down, which nest them
// under "coordinates". They are fixed numbers that no earlier tool result supplied.
Json gate_call(const char* name) {
  return {{"name", name},           {"gate_type", "rectangle"},
          {"x_parameter_index", 0}, {"y_parameter_index", 1},
          {"x_min", 100},           {"x_max", 200},
          {"y_min", 100},           {"y_max", 200}};
}

TEST_F(ChatCommandTest, RepeatedGateRefusalsStopTheTurn) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_tools({{"t1", "create_gate", gate_call("CD25+ Tregs")}}));
  const auto reply = answer_of(
      "ai_chat_with_tools",
      copilot_request(user_messages({"Gate the CD25+ cells"}), active_file_context(), {{"intent_hint", "action"}}));
  // However gate validation words its refusals, the turn stops over them within three attempts.
  const auto runs = statuses(reply);
  // all_of is also true for an empty list, so the check on the content below is what proves that
  // the turn stopped over refusals.
  EXPECT_LE(runs.size(), 3u);
  EXPECT_TRUE(std::ranges::all_of(runs, [](const std::string& run) { return run == "create_gate:refused"; }));
  const std::string content = reply.at("content");
  EXPECT_TRUE(starts(content, "I stopped after 3 attempts to place a gate.") ||
              starts(content, "This file has no separate"))
      << content;
  // Each attempt costs one request. Equal counts show that the stop message is written without
  // asking the model again.
  EXPECT_EQ(server.requests().size(), runs.size());
  EXPECT_EQ(reply.at("actions"), Json::array());
}

}  // namespace
}  // namespace morvantix::app::testing

namespace morvantix::app::testing {
namespace {

// The stop rules over create_gate outcomes, whatever produced them: each scripted iteration makes one
// call, whose id names the outcome the tool runner gives.
TEST_F(ChatCommandTest, StopRulesCountCreateGateOutcomes) {
  // The text and flags decide how a call is counted. The u entries list markers without a channel,
  // the p entries are placement refusals told apart by their opening words, ok carries one action,
  // and r sets the last flag for a gate that is already pending.
  const std::map<std::string, ai::pending_proposals::ToolCallOutcome> outcomes = {
      {"u1", {"", "The gate was NOT created.\nNot measured on its own in this file: CD25, CD127.", true, {}, false}},
      {"u2", {"", "Refused.\nNot measured on its own in this file: CD127, FOXP3...", true, {}, false}},
      {"p0", {"", "The gate was NOT created. Its arguments could not describe a usable gate: x", true, {}, false}},
      {"p1", {"", "The gate was NOT created: its name or channels do not match this panel. y", true, {}, false}},
      {"p3",
       {"",
        "The gate was NOT created: its coordinates were not computed by a tool in this conversation. z",
        true,
        {},
        false}},
      {"ok",
       {"",
        "Gate proposed.",
        false,
        {ai::CreateGateAction{ai::proposed_gate_from_json(Json{{"name", "CD3+"}})}},
        false}},
      {"r", {"", "Already pending.", false, {}, true}},
  };
  struct Case {
    std::vector<std::string> calls;
    std::string content;
  };
  // Row one stops at the second marker refusal although a proposal came between; the markers are
  // merged without the repeated CD127 or the trailing dots. In row two, ok resets the placement
  // count, so p0 is forgotten and three p3 give a single kind. Row three mixes kinds. Row four
  // resets the pending repeats in the same way: two, then ok, then three. The last argument is the
  // number of proposals made.
  const Case cases[] = {
      {{"u1", "p0", "ok", "u2"}, ai::gate_stop_message(ai::MarkersWithoutChannel{{"CD25", "CD127", "FOXP3"}}, 1)},
      {{"p0", "ok", "p3", "p3", "p3"},
       ai::gate_stop_message(ai::RefusedPlacements{3, ai::PlacementRefusalKind::TypedBoundaries}, 1)},
      {{"p0", "p1", "p3"}, ai::gate_stop_message(ai::RefusedPlacements{3, ai::PlacementRefusalKind::MixedReasons}, 0)},
      {{"r", "r", "ok", "r", "r", "r"}, ai::gate_stop_message(ai::RepeatedPendingGates{3}, 1)},
  };
  ai::TurnHooks hooks;
  // Replaces the real tool runner, so the arguments of a call do not matter and only its id picks
  // the outcome. An id missing from the map throws.
  hooks.tools = [&](ai::pending_proposals::RequestProposalState&, const ai::ToolCall& call,
                    const ai::WorkspaceContext&) { return outcomes.at(call.id); };
  for (const auto& c : cases) {
    // A new server for each case keeps the unused last reply and the request count from carrying
    // over into the next one.
    ProviderServer provider;
    ScopedEnv to_provider{"MORVANTIX_ANTHROPIC_URL", provider.origin()};
    activate(ai::ProviderType::Claude, provider.origin());
    for (const auto& id : c.calls)
      provider.reply_json("POST", "/v1/messages", claude_tools({{id, "create_gate", Json::object()}}));
    // If a stop rule fails to fire, the turn gets this text and the content check fails with it.
    provider.reply_json("POST", "/v1/messages", claude_text("not reached"));
    ai::ChatWithToolsRequest request;
    request.messages.push_back({ai::ChatRole::User, "Gate the Tregs", {}, {}, {}});
    // Without the hint, a classifier request could use up the first scripted reply and shift all
    // the others.
    request.intent_hint = "action";
    const auto reply = ai::run_copilot_turn(request, hooks);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, c.content) << c.calls.size();
    ASSERT_EQ(reply->tool_executions.size(), c.calls.size());
    // One request per call proves that the turn stopped right after the last one, leaving the
    // extra reply unread.
    EXPECT_EQ(provider.requests().size(), c.calls.size());
    // Only a proposal that was made ran; a repeat of a pending gate proposed nothing, like a refusal.
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(reply->tool_executions[i].status, c.calls[i] == "ok" ? ai::ToolStatus::Ran : ai::ToolStatus::Refused)
          << c.calls[i];
    }
  }
}

}  // namespace
}  // namespace morvantix::app::testing

namespace morvantix::app::testing {
namespace {

// The only scripted reply is plain text, so the propose_scatter_gate run cannot have come from the
// model: the plan ran it before the first request.
TEST_F(ChatCommandTest, AGatingRequestRunsThePlanBeforeTheModel) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_text("The lymphocyte gate waits for your approval."));
  Json no_gates = active_file_context();
  no_gates["gates"] = Json::array();  // an existing Lymphocytes gate would make the plan's gate a repeat
  const auto reply = answer_of("ai_chat_with_tools", copilot_request(user_messages({"Gate the lymphocytes"}), no_gates,
                                                                     {{"intent_hint", "action"}}));
  const auto runs = statuses(reply);
  ASSERT_FALSE(runs.empty());
  // Only the first run is pinned, which leaves the plan free to run further tools.
  EXPECT_EQ(runs.front(), "propose_scatter_gate:ran");
  const auto bodies = server.request_bodies();
  ASSERT_EQ(bodies.size(), 1u);
  const std::string system = bodies[0].at("system").dump();
  EXPECT_NE(system.find("## Gating plan for this request"), std::string::npos) << system;
  // The outcome of the plan reaches the model through the system prompt, so the model can describe
  // the proposal without calling a tool.
  EXPECT_NE(system.find("Lymphocytes (top level): Proposal P1: "), std::string::npos) << system;
}

TEST_F(ChatCommandTest, ProposalToolsMeasureTheActiveFile) {
  activate(ai::ProviderType::Claude, server.origin());
  server.reply_json("POST", "/v1/messages", claude_tools({{"t1", "propose_scatter_gate", Json::object()}}));
  server.reply_json("POST", "/v1/messages", claude_text("Proposed."));
  const auto reply = answer_of(
      "ai_chat_with_tools",
      copilot_request(user_messages({"Propose a gate for me"}), active_file_context(), {{"intent_hint", "action"}}));
  // Exactly one run also shows that this wording starts no plan, which would have added runs of
  // its own before the model's call.
  ASSERT_EQ(reply.at("tool_executions").size(), 1u);
  const std::string result = reply.at("tool_executions")[0].at("result");
  EXPECT_FALSE(starts(result, "Unknown tool")) << result;
  EXPECT_NE(result.find("P1"), std::string::npos) << result;
}

// A child gate that names a gate proposed earlier in the same turn lands under it: the parent is
// the pending proposal, and the reply orders the two actions parent first.
TEST_F(ChatCommandTest, AChildUnderAGateProposedInTheSameTurnIsProposedUnderIt) {
  activate(ai::ProviderType::Claude, server.origin());
  // No id is given here; the one compared below is assigned when the gate is proposed.
  const Json cells{{"name", "Cells"},
                   {"gate_type", "rectangle"},
                   {"x_parameter_index", 0},
                   {"y_parameter_index", 2},
                   {"coordinates", {{"x_min", 20000}, {"x_max", 200000}, {"y_min", 5000}, {"y_max", 200000}}}};
  // A range has a single axis, so there is no y parameter and the limits are min and max. The
  // parent is given by name, and the context holds no gate called Cells, so it can only resolve to
  // a proposal of this turn.
  const Json cd3{{"name", "CD3+"},
                 {"gate_type", "range"},
                 {"x_parameter_index", 4},
                 {"parent_gate_name", "Cells"},
                 {"coordinates", {{"min", 2000}, {"max", 1000000}}}};
  // The child comes before its parent on purpose. Calls of one reply run in order, so t1 finds no
  // Cells and fails, t2 proposes it, and the same child call succeeds as t3 in the next step.
  server.reply_json("POST", "/v1/messages", claude_tools({{"t1", "create_gate", cd3}, {"t2", "create_gate", cells}}));
  server.reply_json("POST", "/v1/messages", claude_tools({{"t3", "create_gate", cd3}}));
  server.reply_json("POST", "/v1/messages", claude_text("Proposed."));
  const auto reply = answer_of("ai_chat_with_tools",
                               copilot_request(user_messages({"Gate the cells, then CD3 above 2000 inside them"}),
                                               active_file_context(), {{"intent_hint", "action"}}));
  const auto& runs = reply.at("tool_executions");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_TRUE(runs[0].at("is_error").get<bool>()) << runs[0].at("result");  // the parent is not proposed yet
  EXPECT_FALSE(runs[1].at("is_error").get<bool>()) << runs[1].at("result");
  EXPECT_FALSE(runs[2].at("is_error").get<bool>()) << runs[2].at("result");
  const auto& actions = reply.at("actions");
  // The failed first attempt leaves no action behind, so the child appears once.
  ASSERT_EQ(actions.size(), 2u);
  const auto& parent = actions[0].at("definition");
  const auto& child = actions[1].at("definition");
  EXPECT_EQ(parent.at("name"), "Cells");
  EXPECT_EQ(child.at("name"), "CD3+");
  // The link must hold by id as well as by name, so that the child is tied to this very proposal.
  EXPECT_EQ(child.at("parent_gate_id"), parent.at("gate_id"));
  EXPECT_EQ(child.at("parent_gate_name"), "Cells");
  EXPECT_TRUE(reply.at("moved_gates").empty());
}

}  // namespace
}  // namespace morvantix::app::testing
