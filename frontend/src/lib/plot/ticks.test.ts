import { describe, expect, it } from "vitest";
import { histogramTicks, histogramTransform, robustRange, usableRange } from "./ranges";
import { axisTicks, countTicks, formatTickLabel, labelPriority, niceAxisRange, niceRangeStep, niceStep, thinLabels } from "./ticks";

describe("tick labels and steps", () => {
  it("formats tick labels", () => {
    const cases: [number, string][] = [
      [0, "0"],
      [0.5, "0.50"],
      [-0.25, "-0.25"],
      [12, "12"],
      [-1000, "-1K"],
      [25000, "25K"],
      [2_000_000, "2M"],
    ];
    for (const [v, label] of cases) expect(formatTickLabel(v)).toBe(label);
  });

  it("chooses nice steps, inclusive for axes and strict for charts", () => {
    const cases: [number, number][] = [
      [1.5, 1],
      [1.6, 2],
      [3, 2],
      [7, 5],
      [7.1, 10],
      [0.03, 0.02],
      [240, 200],
    ];
    for (const [r, step] of cases) expect(niceStep(r)).toBeCloseTo(step, 12);
    expect(niceRangeStep(1.5)).toBe(2);
    expect(niceRangeStep(3)).toBe(5);
  });

  it("ticks a linear axis on nice steps", () => {
    const ticks = axisTicks("linear", 0, 1000);
    expect(ticks.map((t) => t.value)).toEqual([0, 200, 400, 600, 800, 1000]);
    expect(ticks.map((t) => t.label)).toEqual(["0", "200", "400", "600", "800", "1K"]);
    expect(axisTicks("linear", -37, 63).map((t) => t.value)).toEqual([-20, 0, 20, 40, 60]);
    // An empty range has no step to tick with.
    expect(axisTicks("linear", 5, 5)).toEqual([]);
  });

  it("labels ticks of narrow linear ranges distinctly, with the decimals of the step", () => {
    const cases: [number, number, string[]][] = [
      [1000, 1500, ["1K", "1.1K", "1.2K", "1.3K", "1.4K", "1.5K"]],
      [800, 1800, ["800", "1K", "1.2K", "1.4K", "1.6K", "1.8K"]],
      [-1450, -950, ["-1.4K", "-1.3K", "-1.2K", "-1.1K", "-1K"]],
      [20000, 20100, ["20K", "20.02K", "20.04K", "20.06K", "20.08K", "20.1K"]],
      [2_000_000, 3_000_000, ["2M", "2.2M", "2.4M", "2.6M", "2.8M", "3M"]],
      [0, 2.5, ["0", "0.50", "1", "1.5", "2", "2.5"]],
      [0, 0.05, ["0", "0.01", "0.02", "0.03", "0.04", "0.05"]],
      [0.1, 0.1101, ["0.10", "0.102", "0.104", "0.106", "0.108", "0.11"]],
      [-0.5, 0.5, ["-0.40", "-0.20", "0", "0.20", "0.40"]],
    ];
    for (const [min, max, labels] of cases) {
      const ticks = axisTicks("linear", min, max);
      expect(
        ticks.map((t) => t.label),
        `${min}..${max}`,
      ).toEqual(labels);
      expect(new Set(labels).size).toBe(labels.length);
    }
    // Steps in tenths reach zero by repeated addition; that tick is exactly 0.
    expect(axisTicks("linear", -0.35, 0.35).map((t) => t.value)).toContain(0);
  });

  it("ticks log and biexponential axes from their tables", () => {
    expect(axisTicks("log", 5, 20000).map((t) => t.value)).toEqual([10, 100, 1000, 10000]);
    expect(axisTicks("logicle", -500, 200000).map((t) => t.label)).toEqual(["-100", "-10", "0", "10", "100", "1K", "10K", "100K"]);
    expect(axisTicks("asinh", 0, 50).map((t) => t.value)).toEqual([0, 10]);
    expect(axisTicks("probit", 0, 1)).toEqual([]);
  });

  it("rounds chart value axes to whole steps", () => {
    expect(niceAxisRange(3, 3)).toEqual({ min: 1.5, max: 4.5, step: 0.5, ticks: [1.5, 2, 2.5, 3, 3.5, 4, 4.5] });
    expect(niceAxisRange(0, 0)).toMatchObject({ min: 0, max: 1 });
    expect(niceAxisRange(10, -3)).toMatchObject({ min: -4, max: 10, step: 2 });
    expect(niceAxisRange(NaN, 4)).toMatchObject({ min: 0, max: 1 });
    const tenths = niceAxisRange(0.1, 0.7);
    expect(tenths.ticks).toEqual([0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]);
  });
});

describe("count axis", () => {
  it("has about four intervals up to the largest count", () => {
    expect(countTicks(1000).map((t) => t.value)).toEqual([0, 500, 1000]);
    expect(countTicks(1000).map((t) => t.label)).toEqual(["0", "500", "1K"]);
    expect(countTicks(37).map((t) => t.value)).toEqual([0, 10, 20, 30]);
    expect(countTicks(2_600_000).map((t) => t.label)).toEqual(["0", "1.0M", "2.0M"]);
    expect(countTicks(0).map((t) => t.value)).toEqual([0]);
    const cases: [number, string[]][] = [
      [1500, ["0", "500", "1K", "1.5K"]],
      [3200, ["0", "1K", "2K", "3K"]],
      [1_600_000, ["0", "500K", "1.0M", "1.5M"]],
    ];
    for (const [maxCount, labels] of cases)
      expect(
        countTicks(maxCount).map((t) => t.label),
        `${maxCount}`,
      ).toEqual(labels);
  });
});

describe("label thinning", () => {
  it("ranks 0, then powers of ten by magnitude, then the rest", () => {
    const values = [-100, -10, 0, 10, 100, 1000, 10000, 100000];
    expect(labelPriority(values).map((i) => values[i])).toEqual([0, 100000, 10000, 1000, 100, -100, 10, -10]);
    const mixed = [200, 400, 0, 600, 1000];
    expect(labelPriority(mixed).map((i) => mixed[i])).toEqual([0, 1000, 200, 400, 600]);
  });

  it("keeps a label only when its grown box overlaps none kept", () => {
    const values = [0, 10, 100];
    const box = (x: number) => ({ x, y: 0, width: 20, height: 10 });
    // 10 sits 22 px right of 0: within the 4 px gap, so it gives way; 100 is clear of both.
    expect(thinLabels(values, [box(0), box(22), box(60)])).toEqual([true, false, true]);
    expect(thinLabels(values, [box(0), box(30), box(60)])).toEqual([true, true, true]);
  });
});

describe("robust range", () => {
  it("uses the quantiles when outliers stretch the span", () => {
    const values = Array.from({ length: 1000 }, (_, i) => i + 1);
    values.push(1e6);
    const sorted = [...values].sort((a, b) => a - b);
    const q = (p: number) => {
      const pos = p * (sorted.length - 1);
      const lo = Math.floor(pos);
      return sorted[lo] + (sorted[lo + 1] - sorted[lo]) * (pos - lo);
    };
    const lo = q(0.001);
    const hi = q(0.999);
    const range = robustRange(values);
    expect(range.min).toBeCloseTo(lo - 0.02 * (hi - lo), 9);
    expect(range.max).toBeCloseTo(hi + 0.02 * (hi - lo), 9);
  });

  it("pads the full span otherwise, and single values by 5 % or 0.5", () => {
    expect(robustRange([0, 50, 100])).toEqual({ min: -2, max: 102 });
    expect(robustRange([0])).toEqual({ min: -0.5, max: 0.5 });
    expect(robustRange([200, 200, NaN])).toEqual({ min: 190, max: 210 });
    expect(robustRange([NaN, Infinity])).toEqual({ min: 0, max: 1 });
  });

  it("stands in for a core range that is empty or not finite", () => {
    expect(usableRange({ min: 5, max: 5 }, [0, 10])).toEqual({ min: -0.2, max: 10.2 });
    expect(usableRange({ min: 0, max: 7 }, [100])).toEqual({ min: 0, max: 7 });
  });
});

describe("histogram axes", () => {
  it("take log decades and the biexponential top from the axis", () => {
    expect(histogramTransform("log", { min: 0, max: 5 })).toMatchObject({ decades: 1 });
    expect(histogramTransform("log", { min: 0, max: 262144 })).toMatchObject({ decades: 6 });
    expect(histogramTransform("logicle", { min: -10, max: 5000 })).toMatchObject({ t: 5000 });
    expect(histogramTransform("hyperlog", { min: -10, max: -1 })).toMatchObject({ t: 262144 });
  });

  it("place ticks over the shown range, one per position", () => {
    const linear = histogramTicks(histogramTransform("linear", { min: 0, max: 1000 }));
    expect(linear.map((t) => [t.value, t.position])).toEqual([
      [0, 0],
      [200, 0.2],
      [400, 0.4],
      [600, 0.6],
      [800, 0.8],
      [1000, 1],
    ]);
    // Log of values up to 5: one decade, 1 and 10 at the ends, everything below 1 at 0.
    const log = histogramTicks(histogramTransform("log", { min: 0, max: 5 }));
    expect(log.map((t) => [t.value, t.position])).toEqual([
      [1, 0],
      [10, 1],
    ]);
    const logicle = histogramTicks(histogramTransform("logicle", { min: -100, max: 262144 }));
    expect(logicle.map((t) => t.value)).toEqual([-1000, -100, -10, 0, 10, 100, 1000, 10000, 100000]);
    expect(logicle[3].position).toBeCloseTo(1 / 3, 9);
  });
});
