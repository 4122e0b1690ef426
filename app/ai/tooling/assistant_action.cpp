#include "app/ai/tooling/assistant_action.hpp"

#include <type_traits>

namespace morvantix::ai {

json::OrderedJson to_json(const AssistantAction& action) {
  json::OrderedJson out = json::OrderedJson::object();
  std::visit(
      [&out](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, CreateGateAction>) {
          out["type"] = "create_gate";
          out["definition"] = json::OrderedJson::parse(
              to_json(a.definition).dump(-1, ' ', false, json::Json::error_handler_t::replace));
        } else if constexpr (std::is_same_v<T, SetPlotParametersAction>) {
          out["type"] = "set_plot_parameters";
          out["x_parameter"] = a.x_parameter;
          out["y_parameter"] = a.y_parameter;
        } else if constexpr (std::is_same_v<T, SetTransformAction>) {
          out["type"] = "set_transform";
          out["axis"] = a.axis;
          out["transform_type"] = a.transform_type;
        } else if constexpr (std::is_same_v<T, ToggleCompensationAction>) {
          out["type"] = "toggle_compensation";
          out["enable"] = a.enable ? json::OrderedJson(*a.enable) : json::OrderedJson(nullptr);
        } else if constexpr (std::is_same_v<T, DeleteGateAction>) {
          out["type"] = "delete_gate";
          out["gate_id"] = a.gate_id;
          if (a.destructive) out["destructive"] = true;
        } else {
          out["type"] = "rename_gate";
          out["gate_id"] = a.gate_id;
          out["new_name"] = a.new_name;
        }
      },
      action);
  return out;
}

}  // namespace morvantix::ai
