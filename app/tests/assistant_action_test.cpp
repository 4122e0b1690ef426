// The actions a Copilot turn proposes: each variant's JSON is written from its kind in the table,
// and the page's list of the kinds and their fields is written from the same table.
//
// To write the page's file from the table after changing it:
//   MORVANTIX_WRITE_PAGE_RECORDS=1 build/app/app_tests --gtest_filter='AssistantAction.*'

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ai/tooling/assistant_action.hpp"
#include "test_support/generated_page_file.hpp"

namespace morvantix::ai {
namespace {

const std::filesystem::path kPageFile = std::filesystem::path(MORVANTIX_SOURCE_DIR) / "frontend" / "src" / "lib" /
                                        "bridge" / "wire" / "assistantActionFields.ts";

std::string_view page_kind(ActionValue value) {
  switch (value) {
    case ActionValue::Definition: return "definition";
    case ActionValue::Index: return "index";
    case ActionValue::Text: return "text";
    case ActionValue::Flag: return "flag";
    case ActionValue::FlagOrAbsent: return "flag_or_absent";
  }
  return "text";
}

std::string page_text() {
  std::string out =
      "// The actions a Copilot turn proposes, each kind with its fields, as the core's record gives them\n"
      "// (app/ai/tooling/assistant_action): written from that record by the core's tests, which fail while\n"
      "// this file differs. Do not edit it by hand.\n"
      "\n"
      "export const ASSISTANT_ACTION_FIELDS = {\n";
  std::apply(
      [&](const auto&... kind) {
        const auto line = [&](const auto& k) {
          out += "  " + std::string(k.type) + ": {";
          std::apply(
              [&](const auto&... field) {
                std::string sep = " ";
                ((out += sep + std::string(field.key) + ": \"" + std::string(page_kind(field.value)) + "\"",
                  sep = ", "),
                 ...);
              },
              k.fields);
          out += " },\n";
        };
        (line(kind), ...);
      },
      kAssistantActionKinds);
  return out + "} as const;\n";
}

TEST(AssistantAction, PageFieldsAreWrittenFromTheRecord) {
  morvantix::testing::expect_page_file_written_from(kPageFile, page_text(), "the assistant action's record gives",
                                                    "AssistantAction.*");
}

TEST(AssistantAction, EachKindIsWrittenWithItsTagAndFields) {
  ProposedGate gate;
  gate.name = "CD3+";
  gate.others["zeta"] = "kept";
  const std::pair<AssistantAction, const char*> cases[] = {
      {CreateGateAction{gate}, R"({"type":"create_gate","definition":{"name":"CD3+","zeta":"kept"}})"},
      {SetPlotParametersAction{3, 7}, R"({"type":"set_plot_parameters","x_parameter":3,"y_parameter":7})"},
      {SetTransformAction{"x", "logicle"}, R"({"type":"set_transform","axis":"x","transform_type":"logicle"})"},
      {ToggleCompensationAction{true}, R"({"type":"toggle_compensation","enable":true})"},
      {ToggleCompensationAction{false}, R"({"type":"toggle_compensation","enable":false})"},
      {ToggleCompensationAction{}, R"({"type":"toggle_compensation"})"},
      {DeleteGateAction{"g-1", false}, R"({"type":"delete_gate","gate_id":"g-1","destructive":false})"},
      {DeleteGateAction{"g-2", true}, R"({"type":"delete_gate","gate_id":"g-2","destructive":true})"},
      {RenameGateAction{"g-3", "T cells"}, R"({"type":"rename_gate","gate_id":"g-3","new_name":"T cells"})"},
  };
  for (const auto& [action, expected] : cases) EXPECT_EQ(to_json(action).dump(), expected);
}

}  // namespace
}  // namespace morvantix::ai
