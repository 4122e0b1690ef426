// Gate definitions as the page keeps them: the core's definition of a population plus the keys
// only the page reads (which channel an index meant, a polygon's drawing scale, the ids of a
// boolean gate's operands), and the records of the one gate hierarchy.

import type { GateSpec, TwoAxisSpec } from "../bridge/wire/gates";
export { otherGateKind } from "../bridge/wire/gates";
export type {
  BooleanOperation,
  BooleanSpec,
  ChannelRef,
  EllipseSpec,
  GateCount,
  GateSpec,
  LabelSpec,
  PolygonSpec,
  QuadrantSpec,
  RangeSpec,
  RectangleSpec,
  TwoAxisSpec,
} from "../bridge/wire/gates";

/** The parameters a gate is bound to: the fields of a file's parameter list that binding reads. */
export type ChannelParameter = {
  index: number;
  short_name: string;
  long_name?: string | null;
};

export type GateType = GateSpec["type"];
export type DrawingTool = "rectangle" | "polygon" | "ellipse" | "quadrant" | "range";

/** Whether each kind is drawn on two axes; a kind added to GateSpec fails to compile here until it is listed. */
const TWO_AXIS_KINDS: { [K in GateType]: K extends TwoAxisSpec["type"] ? true : false } = {
  rectangle: true,
  polygon: true,
  ellipse: true,
  quadrant: true,
  range: false,
  boolean: false,
  label: false,
};

export function isTwoAxis(gate: GateSpec): gate is TwoAxisSpec {
  return Object.hasOwn(TWO_AXIS_KINDS, gate.type) && TWO_AXIS_KINDS[gate.type];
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

/** A gate to add: its definition, and what is known of it. A missing name gets the next default name, a
 * missing id a new one, a missing parent the top level. */
export type NewGate = Pick<GateRecord, "gate" | "provenance" | "dataProvenance" | "origin"> & {
  name?: string | null;
  parentId?: string | null;
  id?: string | null;
};

export type HierarchyNode = { gate: GateRecord; children: HierarchyNode[]; depth: number };

export type Translate = (key: string, params?: Record<string, unknown>) => string;
