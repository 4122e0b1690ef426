// Tick values and labels of plot axes, the "nice" step rules, the count axis of histograms, and
// the thinning that keeps tick labels from overlapping.

import { pageDecimalSeparator } from "../format";
import type { TransformKind } from "../transforms";

export interface Tick {
  value: number;
  label: string;
}

/** A tick at its pixel along the axis. */
export interface PlacedPixelTick extends Tick {
  pixel: number;
}

const LOG_TICKS = [1, 10, 100, 1000, 1e4, 1e5, 1e6];
/** Logicle, asinh and hyperlog axes: the decades each way from 0, down to the -10^5 a compensated axis can reach. */
const BIEX_TICKS = [-1e5, -1e4, -1000, -100, -10, 0, 10, 100, 1000, 1e4, 1e5];
/** A linear axis never gets more ticks than this, whatever its range. */
const MAX_LINEAR_TICKS = 1000;

/**
 * A value divided by `divisor` with at least `baseDecimals` decimals, and as many more as a tick
 * `step` needs to tell neighbouring ticks apart (1200 on a step of 200 is "1.2", not "1"); the
 * added decimals lose their trailing zeros, so 1000 on that step stays "1".
 */
function scaledLabel(v: number, divisor: number, suffix: string, baseDecimals: number, step: number): string {
  const needed = step > 0 && Number.isFinite(step) ? -Math.floor(Math.log10(step / divisor) + 1e-9) : 0;
  const decimals = Math.max(baseDecimals, Math.min(10, needed));
  let text = (v / divisor).toFixed(decimals);
  if (decimals > baseDecimals) {
    const point = text.indexOf(".");
    let end = text.length;
    while (end > point + baseDecimals + 1 && text[end - 1] === "0") end--;
    if (end === point + 1) end = point;
    text = text.slice(0, end);
  }
  return text.replace(".", pageDecimalSeparator()) + suffix;
}

/**
 * 0 → "0", 2,000,000 → "2M", −1000 → "-1K", 12 → "12", 0.5 → "0.50"; with the axis's `step`,
 * enough decimals that ticks one step apart differ (1200 → "1.2K" on a step of 200).
 */
export function formatTickLabel(v: number, step = 0): string {
  if (v === 0) return "0";
  const abs = Math.abs(v);
  if (abs >= 1e6) return scaledLabel(v, 1e6, "M", 0, step);
  if (abs >= 1000) return scaledLabel(v, 1000, "K", 0, step);
  if (abs >= 1) return scaledLabel(v, 1, "", 0, step);
  return scaledLabel(v, 1, "", 2, step);
}

function mantissaStep(r: number, pick: (f: number) => number): number {
  const p = Math.pow(10, Math.floor(Math.log10(r)));
  return pick(r / p) * p;
}

/** The step of a linear axis: 1, 2, 5 or 10 times a power of ten (thresholds inclusive). */
export function niceStep(r: number): number {
  return mantissaStep(r, (f) => (f <= 1.5 ? 1 : f <= 3 ? 2 : f <= 7 ? 5 : 10));
}

/** As `niceStep`, with strict thresholds (the value axes of statistical charts). */
export function niceRangeStep(r: number): number {
  return mantissaStep(r, (f) => (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10));
}

export function axisTicks(kind: TransformKind | string, min: number, max: number): Tick[] {
  let values: number[];
  let step = 0;
  switch (kind) {
    case "linear": {
      values = [];
      step = niceStep((max - min) / 5);
      if (!(step > 0) || !Number.isFinite(step) || !Number.isFinite(min)) break;
      for (let v = Math.ceil(min / step) * step; v <= max && values.length < MAX_LINEAR_TICKS; v += step) {
        // Repeated addition can miss zero by a rounding error; that tick is zero.
        values.push(Math.abs(v) < step * 1e-9 ? 0 : v);
      }
      break;
    }
    case "log":
      values = LOG_TICKS.filter((v) => v >= min && v <= max);
      break;
    case "logicle":
    case "asinh":
    case "hyperlog":
      values = BIEX_TICKS.filter((v) => v >= min && v <= max);
      break;
    default:
      values = [];
  }
  return values.map((value) => ({ value, label: formatTickLabel(value, step) }));
}

/** Value axis of a statistical chart: rounded bounds on whole steps and the ticks between them. */
export function niceAxisRange(min: number, max: number, count = 5): { min: number; max: number; step: number; ticks: number[] } {
  let lo = min;
  let hi = max;
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) {
    lo = 0;
    hi = 1;
  }
  if (hi < lo) [lo, hi] = [hi, lo];
  if (lo === hi) {
    if (lo === 0) {
      hi = 1;
    } else {
      const half = Math.abs(lo) / 2;
      lo -= half;
      hi += half;
    }
  }
  const step = niceRangeStep((hi - lo) / Math.max(1, count));
  const eps = 1e-9;
  const first = Math.floor(lo / step + eps);
  const last = Math.ceil(hi / step - eps);
  const ticks: number[] = [];
  for (let i = first; i <= last; i++) {
    const v = Number((i * step).toPrecision(12));
    ticks.push(v === 0 ? 0 : v);
  }
  return { min: ticks[0], max: ticks[ticks.length - 1], step, ticks };
}

/**
 * "{n}M" with one decimal from a million, "{n}K" without decimals from a thousand, else the
 * integer; with the axis's `step`, the decimals that tell ticks apart (1500 → "1.5K" on a step of 500).
 */
export function formatCountLabel(n: number, step = 0): string {
  if (n >= 1e6) return scaledLabel(n, 1e6, "M", 1, step);
  if (n >= 1000) return scaledLabel(n, 1000, "K", 0, step);
  return String(Math.round(n));
}

/** Ticks of a histogram's count axis: about four intervals from 0 up to `maxCount`. */
export function countTicks(maxCount: number): Tick[] {
  if (!(maxCount > 0) || !Number.isFinite(maxCount)) return [{ value: 0, label: "0" }];
  const step = mantissaStep(maxCount / 4, (f) => (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10));
  const ticks: Tick[] = [];
  for (let i = 0; i * step <= maxCount; i++) ticks.push({ value: i * step, label: formatCountLabel(i * step, step) });
  return ticks;
}

function isPowerOfTen(v: number): boolean {
  const abs = Math.abs(v);
  if (abs === 0 || !Number.isFinite(abs)) return false;
  const power = Math.pow(10, Math.round(Math.log10(abs)));
  return Math.abs(abs - power) <= 1e-9 * power;
}

/**
 * The order in which tick labels claim their room: 0 first, then exact powers of ten (larger
 * magnitude first, positive before negative), then the others in their original order.
 */
export function labelPriority(values: readonly number[]): number[] {
  const rank = (v: number) => (v === 0 ? 0 : isPowerOfTen(v) ? 1 : 2);
  return values
    .map((_, i) => i)
    .sort((i, j) => {
      const a = values[i];
      const b = values[j];
      const ra = rank(a);
      const rb = rank(b);
      if (ra !== rb) return ra - rb;
      if (ra === 1) {
        const byMagnitude = Math.abs(b) - Math.abs(a);
        if (byMagnitude !== 0) return byMagnitude;
        if (a !== b) return b - a;
      }
      return i - j;
    });
}

export interface LabelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Which labels are drawn: going down the priority, a label is kept when its box, grown by `gap` pixels, overlaps none kept. */
export function thinLabels(values: readonly number[], boxes: readonly LabelBox[], gap = 4): boolean[] {
  const kept: LabelBox[] = [];
  const keep = new Array<boolean>(values.length).fill(false);
  for (const i of labelPriority(values)) {
    const b = boxes[i];
    const grown = { x: b.x - gap, y: b.y - gap, width: b.width + 2 * gap, height: b.height + 2 * gap };
    const collides = kept.some((k) => grown.x < k.x + k.width && k.x < grown.x + grown.width && grown.y < k.y + k.height && k.y < grown.y + grown.height);
    if (!collides) {
      kept.push(b);
      keep[i] = true;
    }
  }
  return keep;
}
