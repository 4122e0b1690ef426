// The gate a create_gate action proposes: the record keeps every key a definition gave (typed when
// the value has the field's type, as it came otherwise), and the page's list of its fields is
// written from the record.
//
// To write the page's file from the record after changing it:
//   MORVANTIX_WRITE_PAGE_RECORDS=1 build/app/app_tests --gtest_filter='ProposedGate.*'

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ai/tooling/assistant_action.hpp"
#include "app/ai/tooling/proposed_gate.hpp"
#include "test_support/generated_page_file.hpp"

namespace morvantix::ai {
namespace {

using json::Json;

const std::filesystem::path kPageFile = std::filesystem::path(MORVANTIX_SOURCE_DIR) / "frontend" / "src" / "lib" /
                                        "bridge" / "wire" / "proposedGateFields.ts";

std::string_view page_kind(ProposedGateValue value) {
  switch (value) {
    case ProposedGateValue::Text: return "text";
    case ProposedGateValue::Index: return "index";
    case ProposedGateValue::Texts: return "texts";
    case ProposedGateValue::Object: return "object";
  }
  return "text";
}

std::string page_text() {
  std::string out =
      "// The fields of the gate a create_gate action proposes, as the core's record gives them\n"
      "// (app/ai/tooling/proposed_gate): written from that record by the core's tests, which fail while\n"
      "// this file differs. Do not edit it by hand.\n"
      "\n"
      "export const PROPOSED_GATE_FIELDS = {\n";
  std::apply(
      [&](const auto&... field) {
        ((out += "  " + std::string(field.key) + ": \"" + std::string(page_kind(field.value)) + "\",\n"), ...);
      },
      kProposedGateFields);
  return out + "} as const;\n";
}

TEST(ProposedGate, PageFieldsAreWrittenFromTheRecord) {
  morvantix::testing::expect_page_file_written_from(kPageFile, page_text(), "the proposed gate's record gives",
                                                    "ProposedGate.*");
}

TEST(ProposedGate, EveryDefinitionIsSentAsItCame) {
  // Typed fields, values of another type under a field's key, keys no field names, and definitions
  // that are not objects at all.
  const char* const cases[] = {
      R"({"name": "CD3+", "gate_type": "rectangle", "x_parameter_index": 3, "y_parameter_index": 4,
          "coordinates": {"x_min": 100, "x_max": 2.5e3, "y_min": -1.5, "y_max": 1e9},
          "parent_gate_id": "g-1", "parent_gate_name": "Lymphocytes", "computed_by": "find_threshold",
          "confidence": "low", "provenance": {"source": "data-driven", "cuts": [{"parameter": 3, "value": 1.25}]}})",
      R"({"name": "Q", "gate_type": "quadrant", "names": ["a", "b", "c", "d"], "gate_ids": ["1", "2", "3", "4"],
          "quadrant_group_id": "u", "source": "gx-4", "replaces": "Old", "requested_name": "Q", "rationale": "r"})",
      R"({"name": "A AND B", "gate_type": "boolean", "operation": "and", "operand_gate_ids": ["g-1", "g-2"],
          "operand_names": ["A", "B"], "gate_id": "g-3"})",
      R"({"name": 5, "gate_type": null, "x_parameter_index": -1, "y_parameter_index": 2.0,
          "coordinates": [1, 2], "names": ["a", 5], "gate_ids": "g-1", "provenance": "none", "from_proposal": "p-1",
          "note": {"deep": [null, true]}})",
      R"({})",
      R"([1, "two", null])",
      R"(null)",
      R"("a text")",
  };
  for (const char* text : cases) {
    const Json given = Json::parse(text);
    const ProposedGate gate = proposed_gate_from_json(given);
    EXPECT_EQ(to_json(gate).dump(), given.dump()) << text;
    EXPECT_EQ(gate.is_object(), given.is_object()) << text;
  }
}

TEST(ProposedGate, FieldsHoldOnlyValuesOfTheirType) {
  const ProposedGate typed = proposed_gate_from_json(Json::parse(
      R"({"name": "CD4+", "x_parameter_index": 7, "names": ["a", "b"], "coordinates": {"min": 1}, "extra": 1})"));
  EXPECT_EQ(typed.name, "CD4+");
  EXPECT_EQ(typed.x_parameter_index, 7u);
  EXPECT_EQ(typed.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(typed.coordinates, Json::parse(R"({"min": 1})"));
  EXPECT_EQ(typed.others, Json::parse(R"({"extra": 1})"));

  const ProposedGate mistyped = proposed_gate_from_json(
      Json::parse(R"({"name": null, "x_parameter_index": 1.5, "names": ["a", 5], "coordinates": "none"})"));
  EXPECT_FALSE(mistyped.name);
  EXPECT_FALSE(mistyped.x_parameter_index);
  EXPECT_FALSE(mistyped.names);
  EXPECT_FALSE(mistyped.coordinates);
  EXPECT_EQ(mistyped.others.size(), 4u);
  EXPECT_EQ(proposed_gate_name(mistyped), "Unnamed Gate");
  EXPECT_EQ(proposed_gate_name(proposed_gate_from_json(Json::parse(R"({"name": "  B cells "})"))), "B cells");
}

TEST(ProposedGate, AFieldSetByTheProgramWinsOverAValueOfAnotherTypeUnderItsKey) {
  ProposedGate gate = proposed_gate_from_json(Json::parse(R"({"name": "CD8+", "parent_gate_name": null})"));
  gate.parent_gate_name = "T cells";
  gate.parent_gate_id = "g-9";
  EXPECT_EQ(to_json(gate), Json::parse(R"({"name": "CD8+", "parent_gate_name": "T cells", "parent_gate_id": "g-9"})"));
}

TEST(ProposedGate, TheActionSendsTheDefinitionWithItsKeysInOrder) {
  ProposedGate gate;
  gate.source = "gx-4";
  gate.name = "Lymphocytes";
  gate.gate_type = "polygon";
  gate.x_parameter_index = 0;
  gate.y_parameter_index = 1;
  gate.coordinates = Json{{"vertices", Json::array({Json::array({1.5, 2}), Json::array({3, nullptr})})}};
  gate.others["zeta"] = "kept";
  gate.others["alpha"] = 1;
  EXPECT_EQ(to_json(AssistantAction{CreateGateAction{gate}}).dump(),
            R"({"type":"create_gate","definition":{"alpha":1,"coordinates":{"vertices":[[1.5,2],[3,null]]},)"
            R"("gate_type":"polygon","name":"Lymphocytes","source":"gx-4","x_parameter_index":0,)"
            R"("y_parameter_index":1,"zeta":"kept"}})");
}

}  // namespace
}  // namespace morvantix::ai
