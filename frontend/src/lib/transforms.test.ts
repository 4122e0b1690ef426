import { describe, expect, it } from "vitest";
import { densifyPolygonForScale, type PolygonGate } from "./gates/densify";
import { denormalizeOnScale, denormalizeWithParams, normalizeOnScale, normalizeWithParams, type AxisScale } from "./transforms";
import referenceText from "../../../test_support/transform_reference.json?raw";
const on = (type: string, min: number, max: number): AxisScale => ({ type, min, max });

describe("linear", () => {
  it("maps the range onto 0..1 without clamping, and equal bounds to the middle", () => {
    const s = on("linear", 100, 300);
    expect([50, 100, 200, 300, 500].map((v) => normalizeOnScale(v, s))).toEqual([-0.25, 0, 0.5, 1, 2]);
    expect(denormalizeOnScale(0.25, s)).toBe(150);
    expect([-1, 5, 1e9].map((v) => normalizeOnScale(v, on("linear", 5, 5)))).toEqual([0.5, 0.5, 0.5]);
  });

  it("is used for unknown kinds", () => {
    expect(normalizeOnScale(5, on("probit", 0, 10))).toBe(0.5);
    expect(normalizeWithParams(5, { type: "probit", min: 0, max: 10 })).toBe(0.5);
  });
});

describe("log", () => {
  it("with 4 decades and offset 1", () => {
    const spec = { type: "log", min: 0, max: 10000, decades: 4, offset: 1 };
    const cases: [number, number][] = [
      [0, 0],
      [-5, 0],
      [1, 0],
      [10, 0.25],
      [10000, 1],
      [100000, 1.25],
    ];
    for (const [v, c] of cases) expect(normalizeWithParams(v, spec)).toBeCloseTo(c, 12);
    expect(denormalizeWithParams(0.5, spec)).toBeCloseTo(100, 9);
  });

  it("on a plot axis takes its decades from the top of the range", () => {
    expect(normalizeOnScale(1000, on("log", 0, 1000))).toBeCloseTo(1, 12);
    expect(normalizeOnScale(10, on("log", 0, 262144))).toBeCloseTo(1 / 6, 12);
    // At least one decade, also for a range below 10.
    expect(normalizeOnScale(10, on("log", 0, 5))).toBeCloseTo(1, 12);
  });
});

describe("asinh", () => {
  it("with cofactor 150 and top 262144", () => {
    const s = on("asinh", -2000, 262144);
    expect(normalizeOnScale(-1500, s)).toBeCloseTo(0, 12);
    expect(normalizeOnScale(262144, s)).toBeCloseTo(1, 12);
    expect(denormalizeOnScale(normalizeOnScale(1234, s), s)).toBeCloseTo(1234, 8);
  });
});

// The reference values of the standard logicle and hyperlog (test_support/transform_reference.json,
// from tools/reference/transform_reference.py), which the core's tests read too.
interface ReferenceRow {
  T: number;
  W: number;
  M: number;
  A: number;
  bottom: number;
  forward: [number, number][];
  inverse: [number, number][];
}
const reference = JSON.parse(referenceText) as Record<"logicle" | "hyperlog", ReferenceRow[]>;
const KINDS = ["logicle", "hyperlog"] as const;

describe("logicle and hyperlog", () => {
  const spec = (kind: string, r: { T: number; W: number; M: number; A: number }) => ({ type: kind, min: 0, max: 0, t: r.T, w: r.W, m: r.M, a: r.A });

  it.each(KINDS)("%s gives the reference positions and values", (kind) => {
    for (const row of reference[kind]) {
      const s = spec(kind, row);
      expect(denormalizeWithParams(0, s)).toBeCloseTo(row.bottom, 9);
      for (const [v, y] of row.forward) expect(normalizeWithParams(v, s), `${kind} T=${row.T} A=${row.A} value ${v}`).toBeCloseTo(y, 12);
      for (const [y, v] of row.inverse) {
        expect(Math.abs(denormalizeWithParams(y, s) - v), `${kind} T=${row.T} A=${row.A} position ${y}`).toBeLessThan(1e-12 * row.T);
      }
    }
  });

  it.each(KINDS)("%s puts 0 at (A + W) / (M + A), mirrors negative values and inverts within the tolerance", (kind) => {
    const s = on(kind, 0, 262144);
    expect(normalizeOnScale(0, s)).toBeCloseTo(1 / 3, 14);
    for (const v of [5, 100, 2500]) expect(normalizeOnScale(-v, s)).toBeCloseTo(2 / 3 - normalizeOnScale(v, s), 14);
    for (const v of [-2000, -30, -5, -0.01, 0.5, 1, 3, 250, 1e4, 2e5, 262144]) {
      expect(denormalizeOnScale(normalizeOnScale(v, s), s)).toBeCloseTo(v, 6);
    }
    let last = -Infinity;
    for (let i = 0; i <= 50; i++) {
      const value = denormalizeOnScale(i / 50, s);
      expect(value).toBeGreaterThan(last);
      expect(normalizeOnScale(value, s)).toBeCloseTo(i / 50, 12);
      last = value;
    }
  });

  it.each(KINDS)("%s axis reaches the negative data down to -10^5 and keeps the ends", (kind) => {
    const mins = [-10, -1000, -2500, -5000, -2e4, -1e5];
    for (const min of mins) {
      const s = on(kind, min, 262144);
      // The lowest value is inside the axis, and a tenth of it well above its bottom.
      expect(normalizeOnScale(min, s), `${kind} ${min}`).toBeGreaterThanOrEqual(0);
      expect(normalizeOnScale(min / 10, s), `${kind} ${min}`).toBeGreaterThan(0.1);
      expect(denormalizeOnScale(normalizeOnScale(min, s), s)).toBeCloseTo(min, 6);
      // The axis reaches no lower than the data need: its default bottom, or exactly the lowest value.
      expect(denormalizeOnScale(0, s)).toBeCloseTo(Math.min(min, denormalizeOnScale(0, on(kind, 0, 262144))), 6);
    }
    // The deepest axis reaches -T; further values, and values above the top, stay at the ends.
    const deep = on(kind, -1e7, 262144);
    expect(denormalizeOnScale(0, deep)).toBeCloseTo(-262144, 6);
    for (const v of [-3e5, -1e9, -Infinity]) expect(normalizeOnScale(v, deep)).toBe(0);
    for (const v of [3e5, 1e300, Infinity, NaN]) expect(normalizeOnScale(v, deep)).toBe(1);
  });

  it("take their top of scale from the axis, with parameters overriding the defaults", () => {
    const small = on("logicle", 0, 1000);
    expect(normalizeOnScale(1000, small)).toBe(1);
    expect(normalizeWithParams(1000, { type: "logicle", min: 0, max: 0, t: 1000 })).toBe(1);
    const wide = { type: "logicle", min: 0, max: 0, w: 1 };
    const c = normalizeWithParams(-5, wide);
    expect(c).not.toBeCloseTo(normalizeOnScale(-5, on("logicle", 0, 262144)), 3);
    expect(denormalizeWithParams(c, wide)).toBeCloseTo(-5, 6);
    // An axis without a positive top has the default one.
    expect(denormalizeOnScale(1, on("hyperlog", -50, -1))).toBeCloseTo(262144, 6);
  });
});

describe("densifyPolygonForScale", () => {
  const triangle = (x: string, y: string): PolygonGate => ({
    type: "polygon",
    x_param_index: 2,
    y_param_index: 3,
    vertices: [
      [10, 10],
      [1000, 10],
      [100, 5000],
    ],
    scale: { x: on(x, 1, 10000), y: on(y, 1, 10000) },
    x_channel: { name: "FL1" },
  });

  it("replaces each edge on non-linear axes by 24 points straight on screen", () => {
    const dense = densifyPolygonForScale(triangle("log", "linear"));
    expect(dense.vertices).toHaveLength(72);
    expect(dense).toEqual({ type: "polygon", x_param_index: 2, y_param_index: 3, vertices: dense.vertices });
    // Halfway along the first edge on a log axis is the geometric mean, 100.
    expect(dense.vertices[12][0]).toBeCloseTo(100, 9);
    expect(dense.vertices[12][1]).toBeCloseTo(10, 9);
    expect(dense.vertices[24]).toEqual([expect.closeTo(1000, 9), expect.closeTo(10, 9)]);
  });

  it("leaves linear polygons, polygons without a scale and degenerate ones unchanged", () => {
    const linear = triangle("linear", "linear");
    expect(densifyPolygonForScale(linear)).toBe(linear);
    const bare = { ...triangle("log", "log"), scale: undefined };
    expect(densifyPolygonForScale(bare)).toBe(bare);
    const line = {
      ...triangle("log", "log"),
      vertices: [
        [1, 1],
        [2, 2],
      ] as [number, number][],
    };
    expect(densifyPolygonForScale(line)).toBe(line);
  });
});
