// The actions a Copilot turn proposes, each kind with its fields, as the core's record gives them
// (app/ai/tooling/assistant_action): written from that record by the core's tests, which fail while
// this file differs. Do not edit it by hand.

export const ASSISTANT_ACTION_FIELDS = {
  create_gate: { definition: "definition" },
  set_plot_parameters: { x_parameter: "index", y_parameter: "index" },
  set_transform: { axis: "text", transform_type: "text" },
  toggle_compensation: { enable: "flag_or_absent" },
  delete_gate: { gate_id: "text", destructive: "flag" },
  rename_gate: { gate_id: "text", new_name: "text" },
} as const;
