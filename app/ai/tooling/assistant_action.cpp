#include "app/ai/tooling/assistant_action.hpp"

#include "core/common/overloaded.hpp"

namespace morvantix::ai {

json::OrderedJson to_json(const AssistantAction& action) {
  json::OrderedJson out = json::OrderedJson::object();
  std::visit(common::Overloaded{
                 [&out](const CreateGateAction& a) {
                   out["type"] = "create_gate";
                   out["definition"] = json::OrderedJson::parse(
                       to_json(a.definition).dump(-1, ' ', false, json::Json::error_handler_t::replace));
                 },
                 [&out](const SetPlotParametersAction& a) {
                   out["type"] = "set_plot_parameters";
                   out["x_parameter"] = a.x_parameter;
                   out["y_parameter"] = a.y_parameter;
                 },
                 [&out](const SetTransformAction& a) {
                   out["type"] = "set_transform";
                   out["axis"] = a.axis;
                   out["transform_type"] = a.transform_type;
                 },
                 [&out](const ToggleCompensationAction& a) {
                   out["type"] = "toggle_compensation";
                   out["enable"] = a.enable ? json::OrderedJson(*a.enable) : json::OrderedJson(nullptr);
                 },
                 [&out](const DeleteGateAction& a) {
                   out["type"] = "delete_gate";
                   out["gate_id"] = a.gate_id;
                   if (a.destructive) out["destructive"] = true;
                 },
                 [&out](const RenameGateAction& a) {
                   out["type"] = "rename_gate";
                   out["gate_id"] = a.gate_id;
                   out["new_name"] = a.new_name;
                 },
             },
             action);
  return out;
}

}  // namespace morvantix::ai
