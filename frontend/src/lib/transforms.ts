// Display transforms of plot axes: each maps a data value to a normalised coordinate (0 at the
// low end of the axis, 1 at the high end) and back. Logicle and hyperlog have no closed-form
// inverse of the value direction, so their coordinates are found by Newton's method.

import type { AxisScale, TransformKind } from "./bridge/wire/plot";
export type { AxisScale, TransformKind } from "./bridge/wire/plot";

/** The five kinds, in the order the scale buttons show them. */
export const TRANSFORM_KINDS: readonly TransformKind[] = ["linear", "log", "logicle", "asinh", "hyperlog"];

export function isTransformKind(value: unknown): value is TransformKind {
  return typeof value === "string" && (TRANSFORM_KINDS as readonly string[]).includes(value);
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
const STEP_TOLERANCE = 1e-14;
const LN10 = Math.LN10;

/** T: top of scale; W: decades of the near-linear region around zero; M: decades of the whole axis; A: further negative decades. */
export interface BiexParams {
  t: number;
  w: number;
  m: number;
  a: number;
}

// Logicle (Parks, Roederer and Moore 2006; Moore and Parks 2012) and hyperlog (Bagwell 2005) in
// the T, W, M, A parameters of Gating-ML 2.0. Both map a value to a position y of the axis (0 at
// its bottom, 1 at T), and are symmetric about the position x1 = (A + W) / (M + A) of zero: the
// value at x1 - t is minus the value at x1 + t. Above x1, with b = (M + A) ln 10:
//   logicle   B(y) = a e^(b y) - c e^(-d y) - f, d the root of 2 (ln d - ln b) + w (b + d) = 0
//   hyperlog  H(y) = a e^(b y) + c y - f,        c / a = e^(b x0) / w
// for w = W / (M + A) and x0 = (A + 2W) / (M + A), with a, c, f chosen so that the value is 0 at
// x1 and T at 1 (and, for logicle, B has its inflection at x1). The same definitions, with the
// same steps, are the core's (core/transforms); both are checked against one table of reference values.

interface BiexScale extends AxisMapping {
  readonly params: BiexParams;
}

/**
 * Newton's method for f(y) = v on a function that rises and curves upwards, from a start above
 * the solution, from which every step descends onto it; `step`(y) answers (f(y) - v) / f'(y).
 */
function descend(y: number, step: (y: number) => number): number {
  for (let i = 0; i < MAX_NEWTON_STEPS; i++) {
    const s = step(y);
    y -= s;
    if (!(Math.abs(s) >= STEP_TOLERANCE)) break;
  }
  return y;
}

/** The root d in (0, b] of 2 (ln d - ln b) + w (b + d) = 0, by Newton's method in u = ln d (it descends onto the root). */
function solveD(b: number, w: number): number {
  if (!(w > 0)) return b;
  const logB = Math.log(b);
  return Math.exp(descend(logB, (u) => (2 * (u - logB) + w * (b + Math.exp(u))) / (2 + w * Math.exp(u))));
}

/** b = (M + A) ln 10, w = W / (M + A), x1 = (A + W) / (M + A) where zero lies, and x0 = (A + 2W) / (M + A). */
function geometry({ w: W, m, a: A }: BiexParams): { b: number; w: number; x0: number; x1: number } {
  const decades = m + A;
  const w = W / decades;
  const x2 = A / decades;
  return { b: decades * LN10, w, x0: x2 + 2 * w, x1: x2 + w };
}

const clampUnit = (x: number) => Math.min(1, Math.max(0, x));

/**
 * The scale from its value above x1 and the position solving it for v >= 0: `forward` mirrors
 * negative values, clamps to [0, 1] and sends NaN to the top; `inverse` is not clamped.
 */
function symmetricScale(params: BiexParams, x1: number, above: (y: number) => number, solve: (v: number) => number): BiexScale {
  const inverse = (y: number): number => (y < x1 ? -above(2 * x1 - y) : above(y));
  return {
    params,
    forward(v) {
      if (Number.isNaN(v)) return 1;
      const y = v < 0 ? 2 * x1 - solve(-v) : solve(v);
      if (!Number.isFinite(y)) return v < 0 ? 0 : 1;
      return clampUnit(y);
    },
    inverse,
  };
}

function buildLogicle(params: BiexParams): BiexScale {
  const { t } = params;
  const { b, w, x0, x1 } = geometry(params);
  const d = solveD(b, w);
  const ca = Math.exp(x0 * (b + d));
  const fa = Math.exp(b * x1) - ca * Math.exp(-d * x1);
  const a = t / (Math.exp(b) - fa - ca * Math.exp(-d));
  const c = ca * a;
  const f = fa * a;
  const below = c * Math.exp(-d * x1);
  return symmetricScale(
    params,
    x1,
    (y) => a * Math.exp(b * y) - c * Math.exp(-d * y) - f,
    // B rises and curves upwards above x1; from this point above the solution, where
    // B(y) >= a e^(b y) - c e^(-d x1) - f = v, Newton's method descends onto it.
    (v) =>
      descend(Math.max(x1, Math.log((v + f + below) / a) / b), (y) => {
        const up = a * Math.exp(b * y);
        const down = c * Math.exp(-d * y);
        return (up - down - f - v) / (b * up + d * down);
      }),
  );
}

function buildHyperlog(params: BiexParams): BiexScale {
  const { t } = params;
  const { b, w, x0, x1 } = geometry(params);
  const ca = Math.exp(b * x0) / w;
  const fa = Math.exp(b * x1) + ca * x1;
  const a = t / (Math.exp(b) + ca - fa);
  const c = ca * a;
  const f = fa * a;
  return symmetricScale(
    params,
    x1,
    (y) => a * Math.exp(b * y) + c * y - f,
    // H rises and curves upwards above x1; from this point above the solution, where
    // H(y) >= a e^(b y) + c x1 - f = v, Newton's method descends onto it.
    (v) =>
      descend(Math.max(x1, Math.log((v + f - c * x1) / a) / b), (y) => {
        const up = a * Math.exp(b * y);
        return (up + c * y - f - v) / (b * up + c);
      }),
  );
}

/** A few recent entries of a cache: plots ask for the same few axes over and over. */
function memo<V>(limit = 128): (key: string, make: () => V) => V {
  const entries = new Map<string, V>();
  return (key, make) => {
    let value = entries.get(key);
    if (value === undefined) {
      if (entries.size >= limit) entries.clear();
      value = make();
      entries.set(key, value);
    }
    return value;
  };
}

const scales = memo<BiexScale>();

export function logicleScale(params: BiexParams): BiexScale {
  return scales(`logicle|${params.t}|${params.w}|${params.m}|${params.a}`, () => buildLogicle(params));
}

export function hyperlogScale(params: BiexParams): BiexScale {
  return scales(`hyperlog|${params.t}|${params.w}|${params.m}|${params.a}`, () => buildHyperlog(params));
}

/** The value at position x of the logicle scale. */
export function logicleValue(x: number, params: BiexParams): number {
  return logicleScale(params).inverse(x);
}

/** The value at position x of the hyperlog scale. */
export function hyperlogValue(x: number, params: BiexParams): number {
  return hyperlogScale(params).inverse(x);
}

export function logicleCoordinate(v: number, params: BiexParams): number {
  return logicleScale(params).forward(v);
}

export function hyperlogCoordinate(v: number, params: BiexParams): number {
  return hyperlogScale(params).forward(v);
}

const axisParamsMemo = memo<BiexParams>();

/**
 * The parameters of a plot axis whose top is `top` and whose data reach down to `min`: T = top
 * (262144 when it is not a positive number), the default M and A, and the default W, or the
 * smallest W up to (M - A) / 2 (where the axis reaches -T) that puts the bottom of the axis at or
 * below `min`, so that the axis shows the negative values the data have, in a near-linear region
 * around zero wide enough to keep a compensated negative population in one piece.
 */
export function axisBiexParams(kind: "logicle" | "hyperlog", min: number, top: number): BiexParams {
  return axisParamsMemo(`${kind}|${min}|${top}`, () => {
    const p: BiexParams = { t: topOf(top), w: DEFAULT_W, m: DEFAULT_M, a: DEFAULT_A };
    const build = kind === "logicle" ? buildLogicle : buildHyperlog;
    const bottom = (w: number) => build({ ...p, w }).inverse(0);
    if (!(min < 0) || !Number.isFinite(min) || bottom(p.w) <= min) return p;
    const widest = (p.m - p.a) / 2;
    if (!(bottom(widest) <= min)) return { ...p, w: widest };
    // The bottom falls steadily as W grows: halve the interval of W that holds the one wanted,
    // always keeping a W whose bottom lies at or below `min`.
    let lo = p.w;
    let hi = widest;
    for (let i = 0; i < 60; i++) {
      const mid = 0.5 * (lo + hi);
      if (bottom(mid) <= min) hi = mid;
      else lo = mid;
    }
    return { ...p, w: hi };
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
  /** Set on a linear axis: forward(v) is (v − min) / span, or 0.5 when span is 0 (loops over many values inline it). */
  linear?: { min: number; span: number };
}

function linearMapping(min: number, max: number): AxisMapping {
  const span = max - min;
  return {
    forward: (v) => (span === 0 ? 0.5 : (v - min) / span),
    inverse: (c) => c * span + min,
    linear: { min, span },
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

/** The mapping of a plot axis: its constants come from the axis's data range (logicle and hyperlog: see `axisBiexParams`). */
export function scaleMapping(scale: AxisScale): AxisMapping {
  switch (scale.type) {
    case "log":
      return logMapping(logDecades(scale.max), 1);
    case "logicle":
      return logicleScale(axisBiexParams("logicle", scale.min, scale.max));
    case "hyperlog":
      return hyperlogScale(axisBiexParams("hyperlog", scale.min, scale.max));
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
    case "hyperlog": {
      const params = { t: topOf(spec.t), w: finite(spec.w, DEFAULT_W), m: positive(spec.m, DEFAULT_M), a: finite(spec.a, DEFAULT_A) };
      return spec.type === "logicle" ? logicleScale(params) : hyperlogScale(params);
    }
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
