// The proposer answers that the gating plan reads back (a proposal id after "Proposal ", labelled
// pairs after "Proposals: ", the create_gate hint on its own line), through the proposal-aware
// dispatch the plan calls them with: every scenario of app/tests/plan_scenarios is one request.

#include <gtest/gtest.h>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/tests/tool_scenarios.hpp"

namespace morvantix::app::testing {
namespace {

class PlanScenario : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(PlanScenario, AnswersEveryCallAsScripted) {
  ai::pending_proposals::RequestProposalState request;
  run_tool_scenario(GetParam(), [&request](const ai::ToolCall& call, const ai::WorkspaceContext& workspace) {
    auto outcome = ai::pending_proposals::execute_tool_with_proposals(request, call, workspace);
    return ai::ToolResult{std::move(outcome.tool_call_id), std::move(outcome.content), outcome.is_error,
                          std::move(outcome.actions)};
  });
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PlanScenario,
                         ::testing::ValuesIn(scenario_files(tool_scenario_folder().parent_path() / "plan_scenarios")),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return scenario_test_name(info.param);
                         });

}  // namespace
}  // namespace morvantix::app::testing
