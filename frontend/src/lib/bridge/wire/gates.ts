// Gate definitions as the core reads them, and the answers of the gate commands: counts,
// automatic gates, Gating-ML imports, label files and the gating model's threshold chains.

import type { AxisScale } from "./plot";

type TwoAxis = {
  x_param_index: number;
  y_param_index: number;
  x_channel?: ChannelRef;
  y_channel?: ChannelRef;
};

/** Which channel a parameter index meant when the gate was drawn. */
export type ChannelRef = {
  name: string;
  marker?: string;
  /** Filled in afterwards for a gate saved without references. */
  inferred?: boolean;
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

/**
 * The last arm of a switch over the gate kinds, which names every kind before it: `gate` is then
 * `never`, so a kind added to `GateSpec` and not handled fails to compile here. A definition of no
 * known kind at run time (an old or damaged file) gets `fallback`, what the switch did before.
 */
export function otherGateKind<T>(gate: never, fallback: T): T {
  void gate;
  return fallback;
}

/** The answer of `evaluate_gate_with_parent`. */
export type GateCount = {
  count: number;
  total: number;
  percent: number;
  parentCount: number | null;
  percentOfParent: number | null;
};

export interface AutoGate {
  label: string;
  x_param_index: number;
  y_param_index: number;
  center_x: number;
  center_y: number;
  radius_x: number;
  radius_y: number;
  rotation: number;
  event_count?: number;
  /** On non-linear axes: the ellipse on the plot's axes, in data units, and those axes. */
  vertices?: [number, number][];
  scale?: { x: AxisScale; y: AxisScale };
}

export interface AutoAnswer {
  gates: AutoGate[];
  n_clusters: number;
  noise_count?: number;
  noise_percent?: number;
}

/** A space a Gating-ML gate was drawn in, as the import reports it. */
export type DrawnSpace = { kind: "uncompensated" } | { kind: "acquisition" } | { kind: "matrix"; id: string };

export interface SkipReason {
  code: string;
  [value: string]: unknown;
}

export interface ReportGate {
  id: string;
  name: string;
  parentId: string | null;
  gate: GateSpec;
}

export interface SkippedGate {
  id: string;
  name: string;
  reason: SkipReason;
}

export interface GatingMlReport {
  gates: ReportGate[];
  skipped: SkippedGate[];
  markerBindings: { marker: string; channel: string; gate: string }[];
  switchTo: DrawnSpace | null;
  switchMatrix: { channels: string[]; values: number[] } | null;
}

export interface LabelColumn {
  index: number;
  name: string;
  sample: string[];
  distinctInSample: number;
}

export interface LabelFilePreview {
  columns: LabelColumn[];
  rowCount: number;
  fileEvents: number;
  matchesFile: boolean;
  looksLikeHeader: boolean;
  delimiter: string;
  hasHeader?: boolean;
}

export interface LabelSetSummary {
  setId: string;
  populations: { code: number; name: string; count?: number }[];
}

export interface ChainStep {
  id: string;
  label: string;
  parentId: string | null;
  population: string;
  kind: string;
  marker: string;
  direction: string;
  threshold: number | null;
  xParamIndex: number | null;
  yParamIndex: number | null;
  plotX: string;
  plotY: string;
  capturedFraction: number;
  contaminationFraction: number;
  isDefining: boolean;
  skippedReason: string | null;
}

export interface ChainProposal {
  population: string;
  label: string;
  geometry: string;
  steps: ChainStep[];
  percentile: number;
  noStepsReason: string | null;
  derivedRule: { marker: string; direction: string; fromChainCut: boolean }[];
  ruleWarnings: { marker: string; message: string }[];
}
