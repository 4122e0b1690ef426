// The points of a scatter plot as they are drawn: at most 100,000 points (by stride), each a
// square of 1 or 2 pixels, positions normalised once per data or transform change so that zoom
// and pan only move them, grouped by colour in the order colours first occur.

import type { PixelAffine } from "./viewport";
import type { AxisMapping } from "../transforms";

export const MAX_DRAWN_POINTS = 100_000;
const SMALL_POINTS_ABOVE = 30_000;
export const DEFAULT_POINT_SIZE = 2;

export function pointStride(n: number): number {
  return n <= MAX_DRAWN_POINTS ? 1 : Math.ceil(n / MAX_DRAWN_POINTS);
}

export function squareSize(n: number, pointSize = DEFAULT_POINT_SIZE): number {
  return Math.min(n, MAX_DRAWN_POINTS) > SMALL_POINTS_ABOVE ? 1 : pointSize;
}

export interface PointBatch {
  /** Normalised positions u0, v0, u1, v1, … of the drawn points. */
  positions: Float32Array;
  /** RGBA per drawn point (alpha 255), or null when every point takes the one point colour. */
  colors: Uint8Array | null;
  count: number;
  size: number;
  /** Colour groups in drawing order: each colour and the number of points it holds (none when uncoloured). */
  groups: { color: number; count: number }[];
}

/**
 * Builds the drawn points. Colours apply only when there is one per value; points whose
 * position is not a number are left out.
 */
export function buildPointBatch(
  xs: ArrayLike<number>,
  ys: ArrayLike<number>,
  colors: ArrayLike<number> | null,
  mx: AxisMapping,
  my: AxisMapping,
  pointSize = DEFAULT_POINT_SIZE,
): PointBatch {
  const n = Math.min(xs.length, ys.length);
  const stride = pointStride(n);
  const size = squareSize(n, pointSize);
  const coloured = colors !== null && colors.length >= n;
  const capacity = Math.ceil(n / stride);
  const u = new Float32Array(capacity);
  const v = new Float32Array(capacity);
  const source = new Int32Array(capacity);
  let m = 0;
  const lx = mx.linear;
  const ly = my.linear;
  if (lx && ly && lx.span !== 0 && ly.span !== 0) {
    // Both axes linear (a first plot's scatter channels): the mapping written out, the same
    // arithmetic without a call per value, which the first plot would run before it is compiled.
    const { min: x0, span: sx } = lx;
    const { min: y0, span: sy } = ly;
    for (let i = 0; i < n; i += stride) {
      const a = (xs[i] - x0) / sx;
      const b = (ys[i] - y0) / sy;
      if (Number.isNaN(a) || Number.isNaN(b)) continue;
      u[m] = a;
      v[m] = b;
      source[m] = i;
      m++;
    }
  } else {
    for (let i = 0; i < n; i += stride) {
      const a = mx.forward(xs[i]);
      const b = my.forward(ys[i]);
      if (Number.isNaN(a) || Number.isNaN(b)) continue;
      u[m] = a;
      v[m] = b;
      source[m] = i;
      m++;
    }
  }
  const positions = new Float32Array(2 * m);
  if (!coloured) {
    for (let k = 0; k < m; k++) {
      positions[2 * k] = u[k];
      positions[2 * k + 1] = v[k];
    }
    return { positions, colors: null, count: m, size, groups: [] };
  }

  // Counting sort by colour, the groups in the order their colour first occurs.
  const groupOf = new Map<number, number>();
  const groups: { color: number; count: number }[] = [];
  const groupIndex = new Int32Array(m);
  for (let k = 0; k < m; k++) {
    const color = colors[source[k]] & 0xffffff;
    let g = groupOf.get(color);
    if (g === undefined) {
      g = groups.length;
      groupOf.set(color, g);
      groups.push({ color, count: 0 });
    }
    groups[g].count++;
    groupIndex[k] = g;
  }
  const next = new Int32Array(groups.length);
  for (let g = 1; g < groups.length; g++) next[g] = next[g - 1] + groups[g - 1].count;
  const rgba = new Uint8Array(4 * m);
  for (let k = 0; k < m; k++) {
    const at = next[groupIndex[k]]++;
    positions[2 * at] = u[k];
    positions[2 * at + 1] = v[k];
    const color = groups[groupIndex[k]].color;
    rgba[4 * at] = (color >> 16) & 255;
    rgba[4 * at + 1] = (color >> 8) & 255;
    rgba[4 * at + 2] = color & 255;
    rgba[4 * at + 3] = 255;
  }
  return { positions, colors: rgba, count: m, size, groups };
}

/** How many drawn points lie inside the viewport grown by the square size on each side. */
export function visiblePoints(batch: PointBatch, affine: PixelAffine, viewport: { x: number; y: number; width: number; height: number }): number {
  const { positions, count, size } = batch;
  const left = viewport.x - size;
  const right = viewport.x + viewport.width + size;
  const top = viewport.y - size;
  const bottom = viewport.y + viewport.height + size;
  let visible = 0;
  for (let k = 0; k < count; k++) {
    const px = affine.ax * positions[2 * k] + affine.bx;
    const py = affine.ay * positions[2 * k + 1] + affine.by;
    if (px >= left && px <= right && py >= top && py <= bottom) visible++;
  }
  return visible;
}
