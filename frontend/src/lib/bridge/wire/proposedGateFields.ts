// The fields of the gate a create_gate action proposes, as the core's record gives them
// (app/ai/tooling/proposed_gate): written from that record by the core's tests, which fail while
// this file differs. Do not edit it by hand.

export const PROPOSED_GATE_FIELDS = {
  name: "text",
  requested_name: "text",
  gate_type: "text",
  x_parameter_index: "index",
  y_parameter_index: "index",
  coordinates: "object",
  parent_gate_id: "text",
  parent_gate_name: "text",
  gate_id: "text",
  gate_ids: "texts",
  names: "texts",
  quadrant_group_id: "text",
  operation: "text",
  operand_gate_ids: "texts",
  operand_names: "texts",
  source: "text",
  replaces: "text",
  computed_by: "text",
  confidence: "text",
  rationale: "text",
  provenance: "object",
} as const;
