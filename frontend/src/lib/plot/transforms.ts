// Display transforms of plot axes: each maps a data value to a normalised coordinate (0 at the
// low end of the axis, 1 at the high end) and back. Logicle and hyperlog have no closed-form
// inverse of the value direction, so their coordinates are found by Newton iteration.

export type TransformKind = "linear" | "log" | "logicle" | "asinh" | "hyperlog";

/** The five kinds, in the order the scale buttons show them. */
export const TRANSFORM_KINDS: readonly TransformKind[] = ["linear", "log", "logicle", "asinh", "hyperlog"];

export function isTransformKind(value: unknown): value is TransformKind {
  return typeof value === "string" && (TRANSFORM_KINDS as readonly string[]).includes(value);
}

/** An axis as a plot uses it: its kind and the data range mapped onto it. */
export interface AxisScale {
  type: TransformKind | string;
  min: number;
  max: number;
}

/** Parameters a transform may carry; each missing one takes its default. */
export interface TransformParams {
  decades?: number;
  offset?: number;
  t?: number;
  w?: number;
  m?: number;
  a?: number;
  cofactor?: number;
}

export type TransformSpec = AxisScale & TransformParams;

export const DEFAULT_T = 262144;
export const DEFAULT_W = 0.5;
export const DEFAULT_M = 4.5;
export const DEFAULT_A = 1.5;
export const ASINH_COFACTOR = 150;
const ASINH_LOW = Math.asinh(-10);
const MAX_NEWTON_STEPS = 200;
const DERIVATIVE_FLOOR = 1e-30;
const STEP_TOLERANCE = 1e-14;
const LN10 = Math.LN10;

export interface BiexParams {
  t: number;
  w: number;
  m: number;
  a: number;
}

/** The value at coordinate x of the logicle biexponential. */
export function logicleValue(x: number, { t, w, m, a }: BiexParams): number {
  const y = x * (m + a) - a;
  const p = Math.pow(10, -2 * w);
  return t * Math.pow(10, -m) * (Math.pow(10, y) - p * Math.pow(10, -y) + p - 1);
}

/** The value at coordinate x of the hyperlog function. */
export function hyperlogValue(x: number, { t, w, m, a }: BiexParams): number {
  const y = x * (m + a) - a;
  const q = Math.pow(10, -w);
  return t * Math.pow(10, -m) * (Math.pow(10, y) - 1 + q * y);
}

const clampUnit = (x: number) => Math.min(1, Math.max(0, x));

/**
 * Newton's method from `start` for f(x) = v, where `step(x)` answers (f(x) − v) / f′(x), or null
 * when |f′(x)| is below the derivative floor; a non-finite result ends at 0 for negative values, else 1.
 */
function solve(v: number, start: number, step: (x: number) => number | null): number {
  let x = clampUnit(start);
  for (let i = 0; i < MAX_NEWTON_STEPS; i++) {
    const s = step(x);
    if (s === null) break;
    x -= s;
    if (Math.abs(s) < STEP_TOLERANCE) break;
  }
  if (!Number.isFinite(x)) return v < 0 ? 0 : 1;
  return clampUnit(x);
}

export function logicleCoordinate(v: number, params: BiexParams): number {
  const { t, w, m, a } = params;
  const p = Math.pow(10, -2 * w);
  const k = t * Math.pow(10, -m);
  const slope = k * (m + a) * LN10;
  let start: number;
  if (v > 1) start = (Math.log10(v / t) + m + a) / (m + a);
  else if (v > 0) start = (w + 2 * a) / (m + a);
  else if (v === 0) start = (w + a) / (m + a);
  else start = 0;
  return solve(v, start, (x) => {
    // 10^y once per step: B(x) and B′(x) share it and its reciprocal.
    const e = Math.pow(10, x * (m + a) - a);
    const d = slope * (e + p / e);
    if (Math.abs(d) < DERIVATIVE_FLOOR) return null;
    return (k * (e - p / e + p - 1) - v) / d;
  });
}

export function hyperlogCoordinate(v: number, params: BiexParams): number {
  const { t, w, m, a } = params;
  const q = Math.pow(10, -w);
  const k = t * Math.pow(10, -m);
  const start = v > 0 ? (Math.log10(Math.max(v, 1) / t) + m + a) / (m + a) : a / (m + a);
  return solve(v, start, (x) => {
    const y = x * (m + a) - a;
    const e = Math.pow(10, y);
    const d = k * (m + a) * (e * LN10 + q);
    if (Math.abs(d) < DERIVATIVE_FLOOR) return null;
    return (k * (e - 1 + q * y) - v) / d;
  });
}

/** A top of scale that the biexponential can work with: the given one when positive. */
function topOf(value: number | undefined): number {
  return value !== undefined && Number.isFinite(value) && value > 0 ? value : DEFAULT_T;
}

function positive(value: number | undefined, fallback: number): number {
  return value !== undefined && Number.isFinite(value) && value > 0 ? value : fallback;
}

function finite(value: number | undefined, fallback: number): number {
  return value !== undefined && Number.isFinite(value) ? value : fallback;
}

/** Decades of a log axis whose top is `max`: at least one. */
export function logDecades(max: number): number {
  const d = Math.ceil(Math.log10(max));
  return Number.isFinite(d) ? Math.max(1, d) : 1;
}

/**
 * The constants of one axis mapping, resolved once: the mapping itself and its inverse.
 * Plots that map many values build this once and call `forward` per value.
 */
export interface AxisMapping {
  forward(value: number): number;
  inverse(coordinate: number): number;
}

function linearMapping(min: number, max: number): AxisMapping {
  const span = max - min;
  return {
    forward: (v) => (span === 0 ? 0.5 : (v - min) / span),
    inverse: (c) => c * span + min,
  };
}

function logMapping(decades: number, offset: number): AxisMapping {
  const logOffset = Math.log10(offset);
  return {
    forward: (v) => (v <= offset ? 0 : (Math.log10(v) - logOffset) / decades),
    inverse: (c) => Math.pow(10, c * decades + logOffset),
  };
}

function asinhMapping(cofactor: number, top: number): AxisMapping {
  const span = Math.asinh(top / cofactor) - ASINH_LOW;
  return {
    forward: (v) => (span > 0 ? (Math.asinh(v / cofactor) - ASINH_LOW) / span : 0.5),
    inverse: (c) => cofactor * Math.sinh(c * span + ASINH_LOW),
  };
}

function biexMapping(kind: "logicle" | "hyperlog", p: BiexParams): AxisMapping {
  return kind === "logicle"
    ? { forward: (v) => logicleCoordinate(v, p), inverse: (c) => logicleValue(c, p) }
    : { forward: (v) => hyperlogCoordinate(v, p), inverse: (c) => hyperlogValue(c, p) };
}

/** The mapping of a plot axis: its constants come from the axis's data range. */
export function scaleMapping(scale: AxisScale): AxisMapping {
  switch (scale.type) {
    case "log":
      return logMapping(logDecades(scale.max), 1);
    case "logicle":
    case "hyperlog":
      return biexMapping(scale.type, { t: topOf(scale.max), w: DEFAULT_W, m: DEFAULT_M, a: DEFAULT_A });
    case "asinh":
      return asinhMapping(ASINH_COFACTOR, scale.max);
    default:
      return linearMapping(scale.min, scale.max);
  }
}

/** The mapping of an axis with explicit transform parameters; missing ones take their defaults. */
export function paramsMapping(spec: TransformSpec): AxisMapping {
  switch (spec.type) {
    case "log":
      return logMapping(positive(spec.decades, 4), positive(spec.offset, 1));
    case "logicle":
    case "hyperlog":
      return biexMapping(spec.type, {
        t: topOf(spec.t),
        w: finite(spec.w, DEFAULT_W),
        m: positive(spec.m, DEFAULT_M),
        a: finite(spec.a, DEFAULT_A),
      });
    case "asinh":
      return asinhMapping(positive(spec.cofactor, ASINH_COFACTOR), finite(spec.max, DEFAULT_T));
    default:
      return linearMapping(spec.min, spec.max);
  }
}

export function normalizeOnScale(value: number, scale: AxisScale): number {
  return scaleMapping(scale).forward(value);
}

export function denormalizeOnScale(coordinate: number, scale: AxisScale): number {
  return scaleMapping(scale).inverse(coordinate);
}

export function normalizeWithParams(value: number, spec: TransformSpec): number {
  return paramsMapping(spec).forward(value);
}

export function denormalizeWithParams(coordinate: number, spec: TransformSpec): number {
  return paramsMapping(spec).inverse(coordinate);
}
