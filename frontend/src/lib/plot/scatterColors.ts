// Colours of scatter points: by the value of a third parameter on a blue-green-yellow-red ramp,
// or by the gates that contain them, tested in the page against the displayed points.

import type { EllipseSpec, LabelSpec, QuadrantSpec, RangeSpec, RectangleSpec } from "../gates/types";
import { otherGateKind } from "../gates/types";
import { densifyPolygonForScale, type PolygonGate } from "../gates/densify";
import type { ColoredScatterAnswer } from "../bridge/wire/plot";
export type { ColoredScatterAnswer } from "../bridge/wire/plot";

export const UNGATED_COLOR = 0x888888;

/** The ramp colour of t in [0, 1]: blue, cyan, green, yellow, red. */
export function rampColor(t: number): number {
  const c = Math.min(1, Math.max(0, t));
  let r: number, g: number, b: number;
  if (c < 0.25) [r, g, b] = [0, Math.round((255 * c) / 0.25), 255];
  else if (c < 0.5) [r, g, b] = [0, 255, Math.round(255 * (1 - (c - 0.25) / 0.25))];
  else if (c < 0.75) [r, g, b] = [Math.round((255 * (c - 0.5)) / 0.25), 255, 0];
  else [r, g, b] = [255, Math.round(255 * (1 - (c - 0.75) / 0.25)), 0];
  return (r << 16) | (g << 8) | b;
}

/** One colour per value, from the value's place between min and max (the middle when the span is not positive). */
export function parameterColors(values: ArrayLike<number>, min: number, max: number): Uint32Array {
  const span = max - min;
  const out = new Uint32Array(values.length);
  for (let i = 0; i < values.length; i++) {
    const t = span > 0 ? (values[i] - min) / span : 0.5;
    out[i] = rampColor(Number.isNaN(t) ? 0.5 : t);
  }
  return out;
}

/** Gate definitions as the page keeps them (the fields the point tests read). */
export type MaskGate =
  RectangleSpec | PolygonGate | EllipseSpec | QuadrantSpec | RangeSpec | { type: "boolean"; operation: string; gate_ids?: string[] } | LabelSpec;

export interface PlotPoints {
  xIndex: number;
  yIndex: number;
  xs: ArrayLike<number>;
  ys: ArrayLike<number>;
}

/** The displayed values of a gate parameter, or null when neither plot axis carries it. */
function axisValues(points: PlotPoints, index: number): ArrayLike<number> | null {
  if (index === points.xIndex) return points.xs;
  if (index === points.yIndex) return points.ys;
  return null;
}

function insidePolygon(x: number, y: number, vx: Float64Array, vy: Float64Array): boolean {
  let inside = false;
  for (let i = 0, j = vx.length - 1; i < vx.length; j = i++) {
    if (vy[i] > y !== vy[j] > y && x < ((vx[j] - vx[i]) * (y - vy[i])) / (vy[j] - vy[i]) + vx[i]) inside = !inside;
  }
  return inside;
}

/**
 * Which displayed points a gate contains. Boolean gates combine the masks of their operands,
 * looked up by id; label gates match nothing here (their codes are matched separately).
 */
export function gateMask(gate: MaskGate, points: PlotPoints, operand: (id: string) => MaskGate | undefined, depth = 0): Uint8Array {
  const n = Math.min(points.xs.length, points.ys.length);
  const mask = new Uint8Array(n);
  if (gate.type === "boolean") {
    // A hierarchy read from a file may loop; a chain this deep cannot be a real gate.
    if (depth > 64) return mask;
    const operands = (gate.gate_ids ?? []).map((id) => operand(id));
    if (operands.length === 0) return mask;
    const masks = operands.map((g) => (g ? gateMask(g, points, operand, depth + 1) : new Uint8Array(n)));
    for (let i = 0; i < n; i++) {
      if (gate.operation === "not") mask[i] = masks[0][i] ? 0 : 1;
      else if (gate.operation === "and") mask[i] = masks.every((m) => m[i]) ? 1 : 0;
      else mask[i] = masks.some((m) => m[i]) ? 1 : 0;
    }
    return mask;
  }
  if (gate.type === "label") return mask;
  if (gate.type === "range") {
    const values = axisValues(points, gate.param_index);
    if (values) for (let i = 0; i < n; i++) mask[i] = values[i] >= gate.min && values[i] <= gate.max ? 1 : 0;
    return mask;
  }
  const xs = axisValues(points, gate.x_param_index);
  const ys = axisValues(points, gate.y_param_index);
  if (!xs || !ys) return mask;
  switch (gate.type) {
    case "rectangle":
      for (let i = 0; i < n; i++) {
        mask[i] = xs[i] >= gate.x_min && xs[i] <= gate.x_max && ys[i] >= gate.y_min && ys[i] <= gate.y_max ? 1 : 0;
      }
      break;
    case "polygon": {
      const vertices = densifyPolygonForScale(gate).vertices;
      if (vertices.length < 3) break;
      const vx = Float64Array.from(vertices, (v) => v[0]);
      const vy = Float64Array.from(vertices, (v) => v[1]);
      for (let i = 0; i < n; i++) mask[i] = insidePolygon(xs[i], ys[i], vx, vy) ? 1 : 0;
      break;
    }
    case "ellipse": {
      const r = -gate.rotation;
      const cos = Math.cos(r);
      const sin = Math.sin(r);
      const rx2 = gate.radius_x * gate.radius_x;
      const ry2 = gate.radius_y * gate.radius_y;
      for (let i = 0; i < n; i++) {
        const dx = xs[i] - gate.center_x;
        const dy = ys[i] - gate.center_y;
        const a = dx * cos - dy * sin;
        const b = dx * sin + dy * cos;
        mask[i] = (a * a) / rx2 + (b * b) / ry2 <= 1 ? 1 : 0;
      }
      break;
    }
    case "quadrant": {
      const { center_x: cx, center_y: cy, quadrant_index: q } = gate;
      for (let i = 0; i < n; i++) {
        const right = xs[i] >= cx;
        const up = ys[i] >= cy;
        mask[i] = (q === 0 && right && up) || (q === 1 && !right && up) || (q === 2 && !right && !up) || (q === 3 && right && !up) ? 1 : 0;
      }
      break;
    }
    default:
      otherGateKind(gate, undefined);
  }
  return mask;
}

/** Points whose label code equals `code`. */
export function labelMask(codes: ArrayLike<number>, code: number): Uint8Array {
  const mask = new Uint8Array(codes.length);
  for (let i = 0; i < codes.length; i++) mask[i] = codes[i] === code ? 1 : 0;
  return mask;
}

/** Each point takes the colour of the last mask containing it, else grey; null when there are no masks. */
export function colorsFromMasks(n: number, masks: { mask: Uint8Array; color: number }[]): Uint32Array | null {
  if (masks.length === 0) return null;
  const out = new Uint32Array(n).fill(UNGATED_COLOR);
  for (const { mask, color } of masks) {
    const m = Math.min(n, mask.length);
    for (let i = 0; i < m; i++) if (mask[i]) out[i] = color;
  }
  return out;
}

/** A 24-bit colour as CSS "#rrggbb". */
export function numberToCssColor(color: number): string {
  return `#${(color & 0xffffff).toString(16).padStart(6, "0")}`;
}

export function cssColorToNumber(css: string): number {
  const hex = /^#([0-9a-f]{6})$/i.exec(css.trim());
  return hex ? parseInt(hex[1], 16) : UNGATED_COLOR;
}

/**
 * Colours for the displayed points from a coloured-scatter answer, or null when that answer
 * holds other events than the ones shown (its X and Y values must be the displayed ones, point
 * by point): colours of other events would be a wrong picture.
 */
export function alignedParameterColors(xs: ArrayLike<number>, ys: ArrayLike<number>, answer: ColoredScatterAnswer): Uint32Array | null {
  const n = xs.length;
  if (answer.x_values.length !== n || answer.y_values.length !== n || answer.color_values.length < n) return null;
  for (let i = 0; i < n; i++) if (answer.x_values[i] !== xs[i] || answer.y_values[i] !== ys[i]) return null;
  const values = Float64Array.from({ length: n }, (_, i) => answer.color_values[i] ?? NaN);
  return parameterColors(values, answer.color_min ?? NaN, answer.color_max ?? NaN);
}
