// Gate definitions as the page keeps them: the core's definition of a population plus the keys
// only the page reads (which channel an index meant, a polygon's drawing scale, the ids of a
// boolean gate's operands), and the records of the one gate hierarchy.

import type { AxisScale } from "../plot/transforms";

/** Which channel a parameter index meant when the gate was drawn. */
export type ChannelRef = {
  name: string;
  marker?: string;
  /** Filled in afterwards for a gate saved without references. */
  inferred?: boolean;
};

/** The parameters a gate is bound to: the fields of a file's parameter list that binding reads. */
export type ChannelParameter = {
  index: number;
  short_name: string;
  long_name?: string | null;
};

type TwoAxis = {
  x_param_index: number;
  y_param_index: number;
  x_channel?: ChannelRef;
  y_channel?: ChannelRef;
};

export type RectangleSpec = TwoAxis & { type: "rectangle"; x_min: number; x_max: number; y_min: number; y_max: number };
export type PolygonSpec = TwoAxis & {
  type: "polygon";
  vertices: [number, number][];
  /** The axes the polygon was drawn on: its edges are straight on them. */
  scale?: { x: AxisScale; y: AxisScale };
};
export type EllipseSpec = TwoAxis & {
  type: "ellipse";
  center_x: number;
  center_y: number;
  radius_x: number;
  radius_y: number;
  /** Radians, counter-clockwise, of the radius_x axis from the X axis, in data units. */
  rotation: number;
};
export type QuadrantSpec = TwoAxis & {
  type: "quadrant";
  center_x: number;
  center_y: number;
  /** 0 upper right, 1 upper left, 2 lower left, 3 lower right. */
  quadrant_index: number;
};
export type RangeSpec = { type: "range"; param_index: number; min: number; max: number; channel?: ChannelRef };
export type BooleanOperation = "and" | "or" | "not";
export type BooleanSpec = {
  type: "boolean";
  operation: BooleanOperation;
  gate_ids: string[];
  /** Present only in definitions resolved for the core. */
  operands?: GateSpec[];
};
export type LabelSpec = { type: "label"; set_id: string; code: number };

export type TwoAxisSpec = RectangleSpec | PolygonSpec | EllipseSpec | QuadrantSpec;
export type GateSpec = TwoAxisSpec | RangeSpec | BooleanSpec | LabelSpec;
export type GateType = GateSpec["type"];
export type DrawingTool = "rectangle" | "polygon" | "ellipse" | "quadrant" | "range";

export function isTwoAxis(gate: GateSpec): gate is TwoAxisSpec {
  return gate.type === "rectangle" || gate.type === "polygon" || gate.type === "ellipse" || gate.type === "quadrant";
}

export type GateModelProvenance = {
  source: "gx-4";
  population: string;
  modelProvenance: string;
  proposedVertices: [number, number][];
  proposedAt: string;
  editedByUser?: boolean;
};

export type DataDrivenProvenance = {
  source: "data-driven";
  tool: string;
  method: string;
  confidence: string;
  measuredIn: string | null;
  cuts: { parameter: number; value: number }[];
  transform?: string;
  editedByUser?: boolean;
};

export type OriginKind = "drawn" | "gx-4" | "copilot" | "imported" | "clustering" | "copy";

export type GateOrigin = {
  kind: OriginKind;
  at: string;
  tool?: string;
  format?: string;
  from?: string;
  provider?: string;
  model?: string;
  conversationId?: string;
};

export type GateRecord = {
  id: string;
  name: string;
  gate: GateSpec;
  color: string;
  parentId: string | null;
  /** Absent means visible; only false is ever stored. */
  visible?: boolean;
  quadrant_group_id?: string;
  provenance?: GateModelProvenance;
  dataProvenance?: DataDrivenProvenance;
  origin?: GateOrigin;
};

/** The answer of `evaluate_gate_with_parent`. */
export type GateCount = {
  count: number;
  total: number;
  percent: number;
  parentCount: number | null;
  percentOfParent: number | null;
};

export type HierarchyNode = { gate: GateRecord; children: HierarchyNode[]; depth: number };

export type Translate = (key: string, params?: Record<string, unknown>) => string;
