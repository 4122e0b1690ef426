// Gate shapes on a plot: which gates a plot shows, a gate turned to a plot whose axes are its
// own swapped, membership and hit tests in data coordinates (the same tests the core counts
// with, a rotated ellipse included), outlines sampled in data space so that what is drawn is
// what is counted on any axis transform, and the handles of a selected gate.

import { densifyPolygonForScale } from "../../gates/densify";
import type { Point, Rect, ViewportTransform } from "../viewport";
import { swapChannelRefs } from "../../gates/channels";
import type { EllipseSpec, GateRecord, GateSpec, PolygonSpec, QuadrantSpec, RangeSpec, TwoAxisSpec } from "../../gates/types";
import { isTwoAxis, otherGateKind } from "../../gates/types";

export const HANDLE_SIZE = 8;
const QUADRANT_HIT_RADIUS = 12;

/** Quadrant 1 (upper left) and 3 (lower right) trade places when X and Y are swapped. */
const SWAPPED_QUADRANT = [0, 3, 2, 1];

/** The gate with X and Y exchanged; applying it twice gives the gate back. */
export function transposeGate<G extends TwoAxisSpec>(gate: G): G {
  const swapped = swapChannelRefs({ ...gate, x_param_index: gate.y_param_index, y_param_index: gate.x_param_index });
  switch (swapped.type) {
    case "rectangle":
      return { ...swapped, x_min: swapped.y_min, x_max: swapped.y_max, y_min: swapped.x_min, y_max: swapped.x_max } as G;
    case "polygon": {
      const out: PolygonSpec = { ...swapped, vertices: swapped.vertices.map(([x, y]) => [y, x]) };
      if (swapped.scale) out.scale = { x: swapped.scale.y, y: swapped.scale.x };
      return out as G;
    }
    case "ellipse":
      return {
        ...swapped,
        center_x: swapped.center_y,
        center_y: swapped.center_x,
        radius_x: swapped.radius_y,
        radius_y: swapped.radius_x,
        rotation: swapped.rotation === 0 ? 0 : -swapped.rotation,
      } as G;
    case "quadrant":
      return {
        ...swapped,
        center_x: swapped.center_y,
        center_y: swapped.center_x,
        quadrant_index: SWAPPED_QUADRANT[swapped.quadrant_index] ?? swapped.quadrant_index,
      } as G;
  }
}

/** A gate as one plot shows it: in the plot's orientation, and whether that is its own swapped. */
export interface ShownGate {
  record: GateRecord;
  gate: TwoAxisSpec;
  transposed: boolean;
}

const parentOf = (r: GateRecord) => r.parentId ?? null;

/** Visible two-axis gates of the shown population on these parameters, in either order. */
export function gatesShownOnPlot(records: readonly GateRecord[], populationGateId: string | null, xIndex: number, yIndex: number): ShownGate[] {
  const out: ShownGate[] = [];
  for (const record of records) {
    const gate = record.gate;
    if (record.visible === false || parentOf(record) !== populationGateId || !isTwoAxis(gate)) continue;
    if (gate.x_param_index === xIndex && gate.y_param_index === yIndex) out.push({ record, gate, transposed: false });
    else if (gate.x_param_index === yIndex && gate.y_param_index === xIndex) {
      out.push({ record, gate: transposeGate(gate), transposed: true });
    }
  }
  return out;
}

/** Visible range gates of the shown population on this parameter. */
export function rangeGatesShown(records: readonly GateRecord[], populationGateId: string | null, parameterIndex: number) {
  return records.filter(
    (r): r is GateRecord & { gate: RangeSpec } =>
      r.visible !== false && parentOf(r) === populationGateId && r.gate.type === "range" && r.gate.param_index === parameterIndex,
  );
}

/** A shape edited in the plot's orientation, back in the gate's own. */
export function toStoredOrientation<G extends TwoAxisSpec>(gate: G, transposed: boolean): G {
  return transposed ? transposeGate(gate) : gate;
}

// ---- membership, in data coordinates ----

/** The polygon's vertices as the core sees them (densified when drawn on non-linear axes). */
export function countedVertices(gate: PolygonSpec): [number, number][] {
  return densifyPolygonForScale(gate).vertices;
}

export function insidePolygon(x: number, y: number, vertices: readonly (readonly [number, number])[]): boolean {
  let inside = false;
  for (let i = 0, j = vertices.length - 1; i < vertices.length; j = i++) {
    const [xi, yi] = vertices[i];
    const [xj, yj] = vertices[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** The rotated ellipse test of the core: u = (c·dx + s·dy)/rx, v = (c·dy − s·dx)/ry, inside when u² + v² ≤ 1. */
export function insideEllipse(x: number, y: number, g: EllipseSpec): boolean {
  const c = Math.cos(g.rotation);
  const s = Math.sin(g.rotation);
  const dx = x - g.center_x;
  const dy = y - g.center_y;
  const u = (c * dx + s * dy) / g.radius_x;
  const v = (c * dy - s * dx) / g.radius_y;
  return u * u + v * v <= 1;
}

export function inQuadrant(x: number, y: number, cx: number, cy: number, q: number): boolean {
  const right = x >= cx;
  const up = y >= cy;
  return (q === 0 && right && up) || (q === 1 && !right && up) || (q === 2 && !right && !up) || (q === 3 && right && !up);
}

/** Whether the data point belongs to the gate's own region (boolean and label gates: never here). */
export function containsPoint(gate: GateSpec, x: number, y: number): boolean {
  switch (gate.type) {
    case "rectangle":
      return x >= gate.x_min && x <= gate.x_max && y >= gate.y_min && y <= gate.y_max;
    case "polygon":
      return gate.vertices.length >= 3 && insidePolygon(x, y, countedVertices(gate));
    case "ellipse":
      return insideEllipse(x, y, gate);
    case "quadrant":
      return inQuadrant(x, y, gate.center_x, gate.center_y, gate.quadrant_index);
    case "range":
      return x >= gate.min && x <= gate.max;
    case "boolean":
    case "label":
      return false;
    default:
      return otherGateKind(gate, false);
  }
}

/** The topmost shown gate under the pointer: inside its shape, or near a quadrant's centre. */
export function hitTest(shown: readonly ShownGate[], pixel: Point, data: Point, transform: ViewportTransform): ShownGate | null {
  for (let i = shown.length - 1; i >= 0; i--) {
    const g = shown[i].gate;
    if (g.type === "quadrant") {
      const c = transform.dataToPixel(g.center_x, g.center_y);
      if (Math.hypot(c.x - pixel.x, c.y - pixel.y) <= QUADRANT_HIT_RADIUS) return shown[i];
    } else if (containsPoint(g, data.x, data.y)) return shown[i];
  }
  return null;
}

/** The first shown gate, in display order, whose membership holds the point (quadrants by region). */
export function firstContaining(shown: readonly ShownGate[], data: Point): ShownGate | null {
  return shown.find((s) => containsPoint(s.gate, data.x, data.y)) ?? null;
}

// ---- outlines ----

const ELLIPSE_STEPS = 96;
const EDGE_STEPS = 24;

/** Points on the ellipse's border in data units, rotated as it is counted. */
export function ellipseOutline(g: EllipseSpec, steps = ELLIPSE_STEPS): [number, number][] {
  const c = Math.cos(g.rotation);
  const s = Math.sin(g.rotation);
  const out: [number, number][] = [];
  for (let k = 0; k < steps; k++) {
    const a = (2 * Math.PI * k) / steps;
    const u = g.radius_x * Math.cos(a);
    const v = g.radius_y * Math.sin(a);
    out.push([g.center_x + c * u - s * v, g.center_y + s * u + c * v]);
  }
  return out;
}

/**
 * The counted border of a polygon: straight data-space edges are subdivided when the plot's axes
 * are not linear, where those edges are curves on screen. A polygon drawn on non-linear axes is
 * counted densified already, finely enough to be drawn as it is.
 */
export function polygonOutline(g: PolygonSpec, curvedAxes: boolean): [number, number][] {
  const vertices = countedVertices(g);
  if (!curvedAxes || vertices.length < 2 || vertices !== g.vertices) return vertices;
  const out: [number, number][] = [];
  for (let i = 0; i < vertices.length; i++) {
    const [x0, y0] = vertices[i];
    const [x1, y1] = vertices[(i + 1) % vertices.length];
    for (let k = 0; k < EDGE_STEPS; k++) {
      const f = k / EDGE_STEPS;
      out.push([x0 + (x1 - x0) * f, y0 + (y1 - y0) * f]);
    }
  }
  return out;
}

/** The pixel path of a rectangle, polygon or ellipse border on this plot. */
export function outlinePixels(gate: TwoAxisSpec, transform: ViewportTransform): Point[] {
  const kinds = transform.getTransformTypes();
  const curved = kinds.x !== "linear" || kinds.y !== "linear";
  let points: [number, number][];
  switch (gate.type) {
    case "rectangle": {
      const b = transform.getBounds();
      const x0 = Math.max(gate.x_min, Math.min(b.xMin, b.xMax));
      const x1 = Math.min(gate.x_max, Math.max(b.xMin, b.xMax));
      const y0 = Math.max(gate.y_min, Math.min(b.yMin, b.yMax));
      const y1 = Math.min(gate.y_max, Math.max(b.yMin, b.yMax));
      if (x0 > x1 || y0 > y1) return [];
      points = [
        [x0, y1],
        [x1, y1],
        [x1, y0],
        [x0, y0],
      ];
      break;
    }
    case "polygon":
      points = polygonOutline(gate, curved);
      break;
    case "ellipse":
      points = ellipseOutline(gate);
      break;
    case "quadrant":
      return [];
    default:
      return otherGateKind(gate, []);
  }
  return points.map(([x, y]) => transform.dataToPixel(x, y));
}

// ---- quadrants ----

/**
 * A quadrant's region as a plot shows it: from the centre to the plot's edges on its open sides.
 * The region has no far end (every event beyond the centre belongs to it, those outside the axis
 * ranges too), so it is shaded as far as the plot shows anything; null when none of it is shown.
 */
export function quadrantRegion(g: QuadrantSpec, transform: ViewportTransform): Rect | null {
  const v = transform.getViewport();
  const c = transform.dataToPixel(g.center_x, g.center_y);
  const right = g.quadrant_index === 0 || g.quadrant_index === 3;
  const up = g.quadrant_index === 0 || g.quadrant_index === 1;
  const x0 = right ? Math.max(c.x, v.x) : v.x;
  const x1 = right ? v.x + v.width : Math.min(c.x, v.x + v.width);
  const y0 = up ? v.y : Math.max(c.y, v.y);
  const y1 = up ? Math.min(c.y, v.y + v.height) : v.y + v.height;
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

/** The crosshair of a quadrant set: a vertical and a horizontal line through its centre, across the plot. */
export function quadrantCrosshair(g: QuadrantSpec, transform: ViewportTransform): { centre: Point; left: number; right: number; top: number; bottom: number } {
  const v = transform.getViewport();
  return { centre: transform.dataToPixel(g.center_x, g.center_y), left: v.x, right: v.x + v.width, top: v.y, bottom: v.y + v.height };
}

/**
 * Where a gate's label sits: the middle of a rectangle's visible part; an ellipse's centre or a
 * polygon's vertex mean, kept inside the visible part of its outline's box.
 */
export function labelAnchor(gate: TwoAxisSpec, visible: Rect, transform: ViewportTransform): Point {
  let anchor: Point;
  switch (gate.type) {
    case "rectangle":
    case "quadrant":
      return { x: visible.x + visible.width / 2, y: visible.y + visible.height / 2 };
    case "ellipse":
      anchor = transform.dataToPixel(gate.center_x, gate.center_y);
      break;
    case "polygon":
      anchor = transform.dataToPixel(
        gate.vertices.reduce((s, p) => s + p[0], 0) / gate.vertices.length,
        gate.vertices.reduce((s, p) => s + p[1], 0) / gate.vertices.length,
      );
      break;
    default:
      return otherGateKind(gate, { x: visible.x + visible.width / 2, y: visible.y + visible.height / 2 });
  }
  return {
    x: Math.min(visible.x + visible.width, Math.max(visible.x, anchor.x)),
    y: Math.min(visible.y + visible.height, Math.max(visible.y, anchor.y)),
  };
}

// ---- handles ----

export type HandleKind = "body" | "corner" | "edge" | "vertex" | "center" | "radius";

export interface Handle {
  kind: HandleKind;
  index: number;
  data: Point;
}

/** The end of the ellipse's rotated radius axis: 0 top, 1 right, 2 bottom, 3 left. */
export function ellipseRadiusPoint(g: EllipseSpec, index: number): Point {
  const c = Math.cos(g.rotation);
  const s = Math.sin(g.rotation);
  const sign = index < 2 ? 1 : -1;
  return index % 2 === 1
    ? { x: g.center_x + sign * g.radius_x * c, y: g.center_y + sign * g.radius_x * s }
    : { x: g.center_x - sign * g.radius_y * s, y: g.center_y + sign * g.radius_y * c };
}

/** The handles of a selected gate, in data coordinates. */
export function handlesOf(gate: TwoAxisSpec): Handle[] {
  switch (gate.type) {
    case "rectangle": {
      const { x_min: x0, x_max: x1, y_min: y0, y_max: y1 } = gate;
      const xm = (x0 + x1) / 2;
      const ym = (y0 + y1) / 2;
      const corners: [number, number][] = [
        [x0, y1],
        [x1, y1],
        [x1, y0],
        [x0, y0],
      ];
      const edges: [number, number][] = [
        [xm, y1],
        [x1, ym],
        [xm, y0],
        [x0, ym],
      ];
      return [
        ...corners.map(([x, y], index) => ({ kind: "corner" as const, index, data: { x, y } })),
        ...edges.map(([x, y], index) => ({ kind: "edge" as const, index, data: { x, y } })),
      ];
    }
    case "polygon":
      return gate.vertices.map(([x, y], index) => ({ kind: "vertex" as const, index, data: { x, y } }));
    case "ellipse":
      return [
        { kind: "center", index: 0, data: { x: gate.center_x, y: gate.center_y } },
        ...[0, 1, 2, 3].map((index) => ({ kind: "radius" as const, index, data: ellipseRadiusPoint(gate, index) })),
      ];
    case "quadrant":
      return [{ kind: "center", index: 0, data: { x: gate.center_x, y: gate.center_y } }];
  }
}

/** The selected gate's handle within the handle size of the pointer, the nearest first. */
export function handleAt(gate: TwoAxisSpec, pixel: Point, transform: ViewportTransform): Handle | null {
  let best: Handle | null = null;
  let bestDistance = HANDLE_SIZE;
  for (const handle of handlesOf(gate)) {
    const p = transform.dataToPixel(handle.data.x, handle.data.y);
    const d = Math.hypot(p.x - pixel.x, p.y - pixel.y);
    if (d <= bestDistance) {
      best = handle;
      bestDistance = d;
    }
  }
  return best;
}
