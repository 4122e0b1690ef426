import { describe, expect, it } from "vitest";
import { densifyPolygonForScale, type PolygonGate } from "./densify";
import {
  denormalizeOnScale,
  denormalizeWithParams,
  hyperlogValue,
  logicleValue,
  normalizeOnScale,
  normalizeWithParams,
  type AxisScale,
} from "./transforms";

const defaults = { t: 262144, w: 0.5, m: 4.5, a: 1.5 };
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

describe("logicle and hyperlog", () => {
  const logicle = on("logicle", -100, 262144);
  const hyperlog = on("hyperlog", -100, 262144);

  it("put 0 at A / (M + A)", () => {
    expect(normalizeOnScale(0, logicle)).toBeCloseTo(0.25, 12);
    expect(normalizeOnScale(0, hyperlog)).toBeCloseTo(0.25, 12);
  });

  it("at the top of scale: logicle clamps to 1, hyperlog stays just below", () => {
    expect(logicleValue(1, defaults)).toBeLessThan(262144);
    expect(normalizeOnScale(262144, logicle)).toBe(1);
    expect(normalizeOnScale(262144, hyperlog)).toBeCloseTo(0.999999, 6);
  });

  it("give 0 below the bottom of the scale, also where the iteration overflows", () => {
    expect(logicleValue(0, defaults)).toBeCloseTo(-33.4, 1);
    expect(hyperlogValue(0, defaults)).toBeCloseTo(-12.0, 1);
    for (const v of [-40, -1e9]) expect(normalizeOnScale(v, logicle)).toBe(0);
    for (const v of [-20, -1e9]) expect(normalizeOnScale(v, hyperlog)).toBe(0);
  });

  it("invert to the value within the iteration's tolerance", () => {
    for (const v of [-30, -5, 0.5, 1, 3, 250, 1e4, 2e5]) {
      const c = normalizeOnScale(v, logicle);
      expect(denormalizeOnScale(c, logicle)).toBeCloseTo(v, 6);
    }
    for (const v of [-10, 0.5, 2, 1e3, 2e5]) {
      const c = normalizeOnScale(v, hyperlog);
      expect(denormalizeOnScale(c, hyperlog)).toBeCloseTo(v, 6);
    }
  });

  it("take their top of scale from the axis, with parameters overriding the defaults", () => {
    const small = on("logicle", 0, 1000);
    expect(normalizeOnScale(1000, small)).toBe(1);
    expect(normalizeWithParams(1000, { type: "logicle", min: 0, max: 0, t: 1000 })).toBe(1);
    const wide = { type: "logicle", min: 0, max: 0, w: 1 };
    const c = normalizeWithParams(-5, wide);
    expect(c).not.toBeCloseTo(normalizeOnScale(-5, logicle), 3);
    expect(denormalizeWithParams(c, wide)).toBeCloseTo(-5, 6);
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
    const line = { ...triangle("log", "log"), vertices: [[1, 1], [2, 2]] as [number, number][] };
    expect(densifyPolygonForScale(line)).toBe(line);
  });
});
