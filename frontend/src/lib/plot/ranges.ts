// Ranges of plot axes: the robust display range of a list of values (used when the core's range
// is unusable), the transform of a histogram axis, and the X ticks of histograms.

import { axisTicks, type Tick } from "./ticks";
import { axisBiexParams, logDecades, paramsMapping, type TransformKind, type TransformSpec } from "../transforms";

export interface Range {
  min: number;
  max: number;
}

const LOWER_QUANTILE = 0.001;
const UPPER_QUANTILE = 0.999;
const MARGIN = 0.02;
const OUTLIER_FACTOR = 3;

function quantile(sorted: Float64Array, q: number): number {
  const pos = q * (sorted.length - 1);
  const lo = Math.floor(pos);
  const hi = Math.min(lo + 1, sorted.length - 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

function padded(lo: number, hi: number): Range {
  const span = hi - lo;
  if (span > 0) return { min: lo - span * MARGIN, max: hi + span * MARGIN };
  const pad = Math.max(0.05 * Math.abs(lo), 0.5);
  return { min: lo - pad, max: hi + pad };
}

/**
 * The range that shows a list of values: min to max, or the 0.1 % and 99.9 % quantiles when
 * outliers stretch the full span past three times theirs; padded by 2 % on each side.
 */
export function robustRange(values: ArrayLike<number>): Range {
  const finite = new Float64Array(values.length);
  let n = 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i];
    if (Number.isFinite(v)) finite[n++] = v;
  }
  if (n === 0) return { min: 0, max: 1 };
  const sorted = finite.subarray(0, n).sort();
  const lo = sorted[0];
  const hi = sorted[n - 1];
  const qlo = quantile(sorted, LOWER_QUANTILE);
  const qhi = quantile(sorted, UPPER_QUANTILE);
  const p = qhi - qlo;
  if (p > 0 && hi - lo > OUTLIER_FACTOR * p) return padded(qlo, qhi);
  return padded(lo, hi);
}

/** An axis range from the core when both ends are finite and increasing, else the robust range of the values. */
export function usableRange(range: Range | null | undefined, values: ArrayLike<number>): Range {
  if (range && Number.isFinite(range.min) && Number.isFinite(range.max) && range.max > range.min) {
    return { min: range.min, max: range.max };
  }
  return robustRange(values);
}

/**
 * The transform of a histogram axis spanning `axis`: log decades follow its max; the logicle and
 * hyperlog top is its max and their bottom reaches its min (as the core bins them).
 */
export function histogramTransform(kind: TransformKind, axis: Range): TransformSpec {
  const spec: TransformSpec = { type: kind, min: axis.min, max: axis.max };
  if (kind === "log") spec.decades = logDecades(Math.max(10, axis.max));
  if (kind === "logicle" || kind === "hyperlog") {
    const p = axisBiexParams(kind, axis.min, axis.max > 0 ? axis.max : 262144);
    Object.assign(spec, { t: p.t, w: p.w, m: p.m, a: p.a });
  }
  return spec;
}

export interface PlacedTick extends Tick {
  /** Normalised position along the axis, in [0, 1]. */
  position: number;
}

/** X ticks of a histogram: the tick table over the range the axis shows, at their clamped positions. */
export function histogramTicks(spec: TransformSpec): PlacedTick[] {
  const mapping = paramsMapping(spec);
  let lo = mapping.inverse(0);
  let hi = mapping.inverse(1);
  if (!Number.isFinite(lo) || !Number.isFinite(hi) || !(hi > lo)) {
    lo = spec.min;
    hi = spec.max;
  }
  const placed: PlacedTick[] = [];
  for (const tick of axisTicks(spec.type, lo, hi)) {
    const position = Math.min(1, Math.max(0, mapping.forward(tick.value)));
    const same = placed.findIndex((p) => Math.abs(p.position - position) <= 1e-9);
    if (same < 0) placed.push({ ...tick, position });
    else if (Math.abs(tick.value) < Math.abs(placed[same].value)) placed[same] = { ...tick, position };
  }
  return placed;
}
