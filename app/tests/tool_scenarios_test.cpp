// Every scenario of app/tests/tool_scenarios through the tool executor, one test per file.

#include <gtest/gtest.h>

#include "app/tests/tool_scenarios.hpp"

namespace morvantix::app::testing {
namespace {

class ToolScenario : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ToolScenario, AnswersEveryCallAsScripted) { run_tool_scenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, ToolScenario, ::testing::ValuesIn(scenario_files(tool_scenario_folder())),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return scenario_test_name(info.param);
                         });

}  // namespace
}  // namespace morvantix::app::testing
