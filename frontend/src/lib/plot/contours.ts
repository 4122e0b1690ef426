// Contour lines of a count grid: log-normalised counts, smoothed with a Gaussian, traced per level
// by marching squares, joined into polylines, simplified, and placed in data coordinates.

import { intensity, largestCount, type DensityGrid } from "./densityImage";
import { paletteColor, type PaletteName } from "./palettes";
import { scaleMapping, type TransformKind } from "../transforms";

export interface ContourLevel {
  level: number;
  width: number;
}

const LEVEL_WIDTHS: [number[], number][] = [
  [[0.05, 0.08, 0.12, 0.16, 0.2], 1],
  [[0.25, 0.3, 0.35], 1.25],
  [[0.4, 0.45, 0.5, 0.55], 1.5],
  [[0.6, 0.65, 0.7], 1.75],
  [[0.75, 0.8, 0.85], 2],
  [[0.9, 0.95], 2.25],
];

export const CONTOUR_LEVELS: readonly number[] = LEVEL_WIDTHS.flatMap(([levels]) => levels);

/** Line width of a level: that of a table entry within 0.02 of it, else 1. */
export function levelWidth(level: number): number {
  for (const [levels, width] of LEVEL_WIDTHS) if (levels.some((l) => Math.abs(l - level) <= 0.02)) return width;
  return 1;
}

/** A polyline as points [x0, y0, x1, y1, …]. */
export type Polyline = number[];

/** Log-normalised counts smoothed by a separable Gaussian; positions past the border take the border cell. */
export function smoothedIntensities(grid: DensityGrid): Float64Array {
  const { x_bins: w, y_bins: h, counts } = grid;
  const m = largestCount(counts);
  const values = new Float64Array(w * h);
  for (let i = 0; i < w * h; i++) values[i] = intensity(counts[i], m, true);
  const radius = Math.max(3, Math.floor(Math.min(w, h) / 20));
  const sigma = radius / 2;
  const weights = new Float64Array(2 * radius + 1);
  let sum = 0;
  for (let k = -radius; k <= radius; k++) sum += weights[k + radius] = Math.exp(-(k * k) / (2 * sigma * sigma));
  for (let k = 0; k < weights.length; k++) weights[k] /= sum;

  const rows = new Float64Array(w * h);
  for (let q = 0; q < h; q++) {
    for (let p = 0; p < w; p++) {
      let acc = 0;
      for (let k = -radius; k <= radius; k++) {
        const pp = Math.min(w - 1, Math.max(0, p + k));
        acc += weights[k + radius] * values[q * w + pp];
      }
      rows[q * w + p] = acc;
    }
  }
  const out = new Float64Array(w * h);
  for (let q = 0; q < h; q++) {
    for (let p = 0; p < w; p++) {
      let acc = 0;
      for (let k = -radius; k <= radius; k++) {
        const qq = Math.min(h - 1, Math.max(0, q + k));
        acc += weights[k + radius] * rows[qq * w + p];
      }
      out[q * w + p] = acc;
    }
  }
  return out;
}

/** Edge pairs of each marching-squares case (saddles 5 and 10 are decided by the corner mean). */
const CASE_SEGMENTS: (readonly (readonly [number, number])[])[] = [
  [],
  [[0, 3]],
  [[0, 1]],
  [[3, 1]],
  [[1, 2]],
  [],
  [[0, 2]],
  [[3, 2]],
  [[3, 2]],
  [[0, 2]],
  [],
  [[1, 2]],
  [[3, 1]],
  [[0, 1]],
  [[0, 3]],
  [],
];

/** Saddles: segments that cut off corners b and d (a and c joined), or corners a and c. */
const SADDLE_CUTS_B_AND_D: readonly [number, number][] = [
  [0, 3],
  [1, 2],
];
const SADDLE_CUTS_A_AND_C: readonly [number, number][] = [
  [0, 1],
  [3, 2],
];

/** Segments [x0, y0, x1, y1] in grid coordinates where the field crosses `level`. */
export function marchingSquares(field: ArrayLike<number>, w: number, h: number, level: number): number[][] {
  const segments: number[][] = [];
  const point = (edge: number, p: number, q: number, a: number, b: number, c: number, d: number): [number, number] => {
    const at = (f: number, g: number) => (g === f ? 0.5 : (level - f) / (g - f));
    switch (edge) {
      case 0:
        return [p + at(a, b), q];
      case 1:
        return [p + 1, q + at(b, c)];
      case 2:
        return [p + at(d, c), q + 1];
      default:
        return [p, q + at(a, d)];
    }
  };
  for (let q = 0; q < h - 1; q++) {
    for (let p = 0; p < w - 1; p++) {
      const a = field[q * w + p];
      const b = field[q * w + p + 1];
      const c = field[(q + 1) * w + p + 1];
      const d = field[(q + 1) * w + p];
      const index = (a >= level ? 1 : 0) | (b >= level ? 2 : 0) | (c >= level ? 4 : 0) | (d >= level ? 8 : 0);
      let pairs = CASE_SEGMENTS[index];
      if (index === 5 || index === 10) {
        const high = (a + b + c + d) / 4 >= level;
        pairs = (index === 5) === high ? SADDLE_CUTS_B_AND_D : SADDLE_CUTS_A_AND_C;
      }
      for (const [e0, e1] of pairs) {
        segments.push([...point(e0, p, q, a, b, c, d), ...point(e1, p, q, a, b, c, d)]);
      }
    }
  }
  return segments;
}

const keyOf = (x: number, y: number) => `${x.toFixed(4)},${y.toFixed(4)}`;

/** Joins segments into polylines by their end points (rounded to 4 decimals). */
export function joinSegments(segments: number[][]): { points: Polyline; closed: boolean }[] {
  const starts = new Map<string, number[]>();
  const ends = new Map<string, number[]>();
  const add = (map: Map<string, number[]>, key: string, i: number) => {
    const list = map.get(key);
    if (list) list.push(i);
    else map.set(key, [i]);
  };
  segments.forEach((s, i) => {
    add(starts, keyOf(s[0], s[1]), i);
    add(ends, keyOf(s[2], s[3]), i);
  });
  const used = new Uint8Array(segments.length);
  const take = (map: Map<string, number[]>, key: string): number => {
    const list = map.get(key);
    if (!list) return -1;
    while (list.length > 0 && used[list[list.length - 1]]) list.pop();
    const i = list.length > 0 ? list.pop()! : -1;
    if (i >= 0) used[i] = 1;
    return i;
  };

  const lines: { points: Polyline; closed: boolean }[] = [];
  for (let i = 0; i < segments.length; i++) {
    if (used[i]) continue;
    used[i] = 1;
    const s = segments[i];
    const tail: number[] = [s[0], s[1], s[2], s[3]];
    for (;;) {
      const key = keyOf(tail[tail.length - 2], tail[tail.length - 1]);
      let next = take(starts, key);
      if (next >= 0) {
        tail.push(segments[next][2], segments[next][3]);
        continue;
      }
      next = take(ends, key);
      if (next < 0) break;
      tail.push(segments[next][0], segments[next][1]);
    }
    // Points found before the head, nearest first.
    const head: [number, number][] = [];
    let [hx, hy] = [tail[0], tail[1]];
    for (;;) {
      const key = keyOf(hx, hy);
      let next = take(ends, key);
      if (next >= 0) {
        [hx, hy] = [segments[next][0], segments[next][1]];
      } else {
        next = take(starts, key);
        if (next < 0) break;
        [hx, hy] = [segments[next][2], segments[next][3]];
      }
      head.push([hx, hy]);
    }
    const points = head.reverse().flat().concat(tail);
    const n = points.length / 2;
    const closed = n > 2 && keyOf(points[0], points[1]) === keyOf(points[2 * n - 2], points[2 * n - 1]);
    lines.push({ points, closed });
  }
  return lines;
}

function distanceToChord(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const length = Math.hypot(dx, dy);
  if (length === 0) return Math.hypot(px - ax, py - ay);
  return Math.abs(dy * px - dx * py + bx * ay - by * ax) / length;
}

/** Douglas–Peucker simplification at `tolerance`. */
export function simplify(points: Polyline, tolerance: number): Polyline {
  const n = points.length / 2;
  if (n < 3) return points.slice();
  const keep = new Uint8Array(n);
  keep[0] = keep[n - 1] = 1;
  const stack: [number, number][] = [[0, n - 1]];
  while (stack.length > 0) {
    const [first, last] = stack.pop()!;
    let worst = -1;
    let worstDistance = 0;
    for (let i = first + 1; i < last; i++) {
      const d = distanceToChord(points[2 * i], points[2 * i + 1], points[2 * first], points[2 * first + 1], points[2 * last], points[2 * last + 1]);
      if (d > worstDistance) {
        worstDistance = d;
        worst = i;
      }
    }
    if (worst >= 0 && worstDistance > tolerance) {
      keep[worst] = 1;
      stack.push([first, worst], [worst, last]);
    }
  }
  const out: Polyline = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(points[2 * i], points[2 * i + 1]);
  return out;
}

export interface ContourPath {
  /** Points in data coordinates, [x0, y0, x1, y1, …]. */
  points: Polyline;
  closed: boolean;
  color: number;
  width: number;
  level: number;
}

export interface ContourOptions {
  levels?: readonly number[];
  palette: PaletteName;
  /** One colour for every line instead of the palette's. */
  color?: number;
  xTransform: TransformKind;
  yTransform: TransformKind;
}

const SIMPLIFY_TOLERANCE = 0.3;

/** The contour lines of a count grid, in data coordinates of the grid's bounds. */
export function contourPaths(grid: DensityGrid, options: ContourOptions): ContourPath[] {
  const { x_bins: w, y_bins: h } = grid;
  if (w < 2 || h < 2 || largestCount(grid.counts) <= 0) return [];
  const field = smoothedIntensities(grid);
  const mx = scaleMapping({ type: options.xTransform, min: grid.x_min, max: grid.x_max });
  const my = scaleMapping({ type: options.yTransform, min: grid.y_min, max: grid.y_max });
  const x0 = mx.forward(grid.x_min);
  const x1 = mx.forward(grid.x_max);
  const y0 = my.forward(grid.y_min);
  const y1 = my.forward(grid.y_max);
  // Grid position g is the centre of bin g, which spans [g, g + 1) of the binned axis.
  const toDataX = (g: number) => mx.inverse(x0 + ((g + 0.5) / w) * (x1 - x0));
  const toDataY = (g: number) => my.inverse(y0 + ((g + 0.5) / h) * (y1 - y0));

  const paths: ContourPath[] = [];
  for (const level of options.levels ?? CONTOUR_LEVELS) {
    const color = options.color ?? paletteColor(options.palette, level);
    const width = levelWidth(level);
    for (const line of joinSegments(marchingSquares(field, w, h, level))) {
      const simple = simplify(line.points, SIMPLIFY_TOLERANCE);
      if (simple.length < 6) continue;
      const points: Polyline = new Array(simple.length);
      for (let i = 0; i < simple.length; i += 2) {
        points[i] = toDataX(simple[i]);
        points[i + 1] = toDataY(simple[i + 1]);
      }
      paths.push({ points, closed: line.closed, color, width, level });
    }
  }
  return paths;
}
