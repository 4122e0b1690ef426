import { describe, expect, it } from "vitest";
import { CHART_THEMES, EXPORT_CHART_THEME } from "../theme.svelte";
import {
  bracketLevels,
  buildChartScene,
  chartValueRange,
  errorBarRange,
  formatBracketLabel,
  formatChartTick,
  jitterOffsets,
  kernelDensity,
  levelCount,
  paintScene,
  requiredChartHeight,
  sceneToSvg,
  shortGroupLabel,
  violinBandwidth,
  type ChartBracket,
  type ChartItem,
  type ChartModel,
  type ChartScene,
  type ChartSummary,
} from "./chartRenderer";
import reference from "./kdeReference.json";

const theme = EXPORT_CHART_THEME;

function summary(label: string, over: Partial<ChartSummary> = {}): ChartSummary {
  return {
    label,
    count: 10,
    mean: 5,
    median: 4,
    std_dev: 2,
    sem: 0.5,
    min: 1,
    max: 9,
    q1: 3,
    q3: 6,
    whisker_low: 1,
    whisker_high: 9,
    outliers: [],
    ci95_half_width: 1.2,
    ...over,
  };
}

function model(over: Partial<ChartModel> = {}): ChartModel {
  const summaries = over.summaries ?? [summary("A"), summary("B")];
  return {
    summaries,
    values: summaries.map(() => undefined),
    chartType: "bar",
    centerType: "mean",
    errorBarType: "sem",
    showPoints: false,
    showN: true,
    brackets: [],
    labelStyle: "stars-p",
    yLabel: "CD4",
    ...over,
  };
}

function bracket(a: number, b: number, over: Partial<ChartBracket> = {}): ChartBracket {
  return { key: `${a}-${b}`, a, b, labelA: `G${a}`, labelB: `G${b}`, significance: "**", pFormatted: "0.004", significant: true, always: false, ...over };
}

const of = <K extends ChartItem["kind"]>(scene: ChartScene, kind: K) => scene.items.filter((i): i is Extract<ChartItem, { kind: K }> => i.kind === kind);
const texts = (scene: ChartScene) => of(scene, "text").map((t) => t.text);

/** The y of a value on the scene's axis, read back from two tick labels and their grid lines. */
function yScale(scene: ChartScene) {
  const labels = of(scene, "text").filter((t) => t.anchor === "end" && t.size === 11);
  const [a, b] = [labels[0], labels[labels.length - 1]];
  const va = Number(a.text);
  const vb = Number(b.text);
  return (v: number) => a.y - 4 + ((v - va) / (vb - va)) * (b.y - a.y);
}

describe("bracket levels", () => {
  it("stacks brackets that share or cross groups and keeps disjoint ones on one level", () => {
    const cases: { pairs: [number, number][]; levels: number[] }[] = [
      {
        pairs: [
          [0, 1],
          [1, 2],
        ],
        levels: [0, 1],
      },
      {
        pairs: [
          [0, 1],
          [2, 3],
        ],
        levels: [0, 0],
      },
      {
        pairs: [
          [0, 2],
          [0, 1],
          [1, 2],
        ],
        levels: [2, 0, 1],
      },
      {
        pairs: [
          [0, 3],
          [1, 2],
        ],
        levels: [1, 0],
      },
      { pairs: [[2, 0]], levels: [0] },
      { pairs: [], levels: [] },
    ];
    for (const { pairs, levels } of cases) {
      expect(bracketLevels(pairs.map(([a, b]) => ({ a, b }))), JSON.stringify(pairs)).toEqual(levels);
    }
  });

  it("puts four brackets on two levels under a top margin of 100", () => {
    const brackets = [bracket(0, 1), bracket(2, 3), bracket(1, 2), bracket(3, 4)];
    expect(levelCount(brackets)).toBe(2);
    const scene = buildChartScene(model({ summaries: ["A", "B", "C", "D", "E"].map((l) => summary(l)), brackets }), 600, 400, theme);
    const yAxis = of(scene, "line").find((l) => l.x1 === 70 && l.x2 === 70)!;
    expect(yAxis.y1).toBe(100);
    expect(yAxis.y2).toBe(340);
    expect(requiredChartHeight(2, 0, 80, false)).toBe(100 + 80 + 60);
    expect(requiredChartHeight(2, 400, 220, true)).toBe(124 + 220 + 60);
    expect(requiredChartHeight(0, 280, 160, false)).toBe(280);
  });
});

describe("bracket labels", () => {
  it("writes the mark and the p value in each style", () => {
    const cases: [string, string, ChartModel["labelStyle"], string][] = [
      ["****", "< 0.0001", "stars-p", "**** (p < 0.0001)"],
      ["**", "0.0042", "stars-p", "** (p = 0.0042)"],
      ["ns", "0.412", "stars-p", "ns"],
      ["*", " ≥0.05 ", "p", "p ≥ 0.05"],
      ["*", "0.031", "stars", "*"],
      ["ns", "0.412", "p", "p = 0.412"],
    ];
    for (const [mark, p, style, text] of cases) expect(formatBracketLabel(mark, p, style)).toBe(text);
  });

  it("draws brackets from the highest level down, with the label over a background patch", () => {
    const brackets = [bracket(0, 1), bracket(1, 2, { significant: false, significance: "ns" })];
    const scene = buildChartScene(model({ summaries: ["A", "B", "C"].map((l) => summary(l)), brackets }), 400, 300, theme);
    const paths = of(scene, "path").filter((p) => p.stroke === theme.bracket);
    // Top margin 50 + 2·20 + 10 = 100: level 1 at 100 − 15 − 20, level 0 at 85.
    expect(paths.map((p) => p.points[1][1])).toEqual([65, 85]);
    const slot = 300 / 3;
    expect(paths[1].points).toEqual([
      [70 + slot / 2, 95],
      [70 + slot / 2, 85],
      [70 + 1.5 * slot, 85],
      [70 + 1.5 * slot, 95],
    ]);
    const labels = of(scene, "text").filter((t) => t.bold);
    expect(labels.map((t) => [t.text, t.fill, t.y])).toEqual([
      ["ns", theme.bracket, 62],
      ["** (p = 0.004)", theme.accent, 82],
    ]);
    const patch = scene.items[scene.items.indexOf(labels[1]) - 1];
    expect(patch).toMatchObject({ kind: "rect", y: 71, h: 12, w: 14 * 11 * 0.62 + 4, fill: theme.background });
  });

  it("leaves out brackets that name a group the chart does not have", () => {
    const scene = buildChartScene(model({ brackets: [bracket(0, 5), bracket(1, 1), bracket(0, 1)] }), 400, 300, theme);
    expect(of(scene, "path").filter((p) => p.stroke === theme.bracket)).toHaveLength(1);
  });
});

describe("value range and ticks", () => {
  it("keeps zero inside the range when every group is negative", () => {
    const negative = summary("N", { mean: -40, median: -40, sem: 5, min: -60, max: -20, q1: -50, q3: -30, whisker_low: -60, whisker_high: -20 });
    for (const chartType of ["bar", "box"] as const) {
      const scene = buildChartScene(model({ summaries: [negative], chartType }), 400, 300, theme);
      const ticks = of(scene, "text")
        .filter((t) => t.anchor === "end")
        .map((t) => t.text);
      expect(ticks[ticks.length - 1], chartType).toBe("0");
      expect(Number(ticks[0])).toBeLessThanOrEqual(chartType === "box" ? -60 : -45);
    }
  });

  it("takes the marks each chart kind draws", () => {
    const s = summary("A", { mean: 10, median: 8, std_dev: 3, sem: 1, min: -2, max: 30, whisker_low: 0, whisker_high: 25 });
    const cases: [Partial<ChartModel>, { low: number; high: number }][] = [
      [
        { chartType: "bar", errorBarType: "sd" },
        { low: 0, high: 13 },
      ],
      [
        { chartType: "bar", errorBarType: "sd", centerType: "median" },
        { low: 0, high: 11 },
      ],
      [{ chartType: "box" }, { low: -2, high: 30 }],
      [
        { chartType: "bar", showPoints: true, values: [[4, Number.NaN, 40]] },
        { low: 0, high: 40 },
      ],
      [
        { chartType: "scatter", errorBarType: "none", values: [[-5, 12]] },
        { low: -5, high: 12 },
      ],
    ];
    for (const [over, range] of cases) {
      expect(chartValueRange(model({ summaries: [s], values: [undefined], ...over })), JSON.stringify(over)).toEqual(range);
    }
  });

  it("finds each kind of error bar, and none without a spread", () => {
    const s = summary("A", { mean: 10, median: 8, std_dev: 3, sem: 1, ci95_half_width: 2, q1: 6, q3: 12 });
    const cases: [ChartModel["errorBarType"], ChartModel["centerType"], [number, number] | null][] = [
      ["sem", "mean", [9, 11]],
      ["sem", "median", [7, 9]],
      ["sd", "median", [5, 11]],
      ["ci95", "median", [8, 12]],
      ["iqr", "median", [6, 12]],
      ["none", "mean", null],
    ];
    for (const [type, center, range] of cases) expect(errorBarRange(s, type, center), `${type} ${center}`).toEqual(range);
    expect(errorBarRange(summary("one", { sem: null, std_dev: 0 }), "sd", "mean")).toBeNull();
    expect(errorBarRange(summary("one", { sem: null }), "sem", "mean")).toBeNull();
    expect(errorBarRange(summary("flat", { q1: 4, q3: 4 }), "iqr", "median")).toBeNull();
  });

  it("labels ticks with the decimals of the step and K or M for large values", () => {
    const cases: [number, number, string][] = [
      [0, 0.2, "0.0"],
      [0, 5, "0"],
      [0.6, 0.2, "0.6"],
      [1.5, 0.5, "1.5"],
      [2500, 500, "2.5K"],
      [-3000, 1000, "-3K"],
      [12_000_000, 2_000_000, "12M"],
      [0.3, 0.1, "0.3"],
      [0.07, 0.01, "0.07"],
      [40, 10, "40"],
    ];
    for (const [v, step, text] of cases) expect(formatChartTick(v, step), `${v}/${step}`).toBe(text);
  });
});

describe("group marks", () => {
  it("draws a bar from zero to its centre with its error bar and value label", () => {
    const m = model({ summaries: [summary("A", { mean: 8, sem: 2 })], valueLabel: (v) => `${v.toFixed(1)}%` });
    const scene = buildChartScene(m, 400, 300, theme);
    const y = yScale(scene);
    const bar = of(scene, "rect").find((r) => r.fillOpacity === 0.6)!;
    expect(bar.y).toBeCloseTo(y(8), 9);
    expect(bar.y + bar.h).toBeCloseTo(y(0), 9);
    expect(bar.w).toBe(60);
    expect(bar.x).toBe(70 + 150 - 30);
    const caps = of(scene, "line").filter((l) => l.stroke === theme.markOutline);
    expect(caps).toHaveLength(3);
    expect(caps[0].y1).toBeCloseTo(y(10), 9);
    expect(caps[0].y2).toBeCloseTo(y(6), 9);
    expect(caps[1].x2 - caps[1].x1).toBeCloseTo(2 * 0.3 * 60, 9);
    expect(texts(scene)).toContain("8.0%");
  });

  it("draws a box with whiskers, halo median, outliers and the mean diamond", () => {
    const scene = buildChartScene(model({ chartType: "box", summaries: [summary("A", { outliers: [12, null] })] }), 400, 300, theme);
    const y = yScale(scene);
    const box = of(scene, "rect").find((r) => r.fillOpacity === 0.4)!;
    expect(box.y).toBeCloseTo(y(6), 9);
    expect(box.h).toBeCloseTo(y(3) - y(6), 9);
    const medians = of(scene, "line").filter((l) => Math.abs(l.y1 - y(4)) < 1e-9 && l.stroke !== theme.grid);
    expect(medians.map((l) => [l.stroke, l.strokeWidth])).toEqual([
      [theme.markHalo, 4],
      [theme.markContrast, 2],
    ]);
    expect(of(scene, "circle")).toHaveLength(1);
    const diamond = of(scene, "path");
    expect(diamond.map((p) => [p.stroke ?? null, p.fill ?? null])).toEqual([
      [theme.markHalo, null],
      [null, theme.markContrast],
    ]);
    expect(diamond[0].points[0][1]).toBeCloseTo(y(5) - 3, 9);
  });

  it("draws a violin of the kernel density, a box for one value, and nothing for equal values", () => {
    const values = [1, 2, 2.5, 3, 3.2, 4, 6, 9];
    const s = summary("A", { min: 1, max: 9, q1: 2.4, q3: 4.5, median: 3.1 });
    const violin = buildChartScene(model({ chartType: "violin", summaries: [s], values: [values] }), 400, 300, theme);
    const outline = of(violin, "path")[0];
    expect(outline.points).toHaveLength(102);
    const samples = Array.from({ length: 51 }, (_, i) => 1 + (i * 8) / 50);
    const density = kernelDensity(values, samples, violinBandwidth(values));
    const dmax = Math.max(...density);
    const cx = 70 + 150;
    outline.points.slice(0, 51).forEach(([px], i) => expect(px - cx).toBeCloseTo((density[i] / dmax) * 0.45 * 60, 9));
    expect(outline.points[101][0] - cx).toBeCloseTo(-(density[0] / dmax) * 0.45 * 60, 9);
    expect(of(violin, "rect").filter((r) => r.w === 6)).toHaveLength(1);
    expect(of(violin, "circle")).toHaveLength(2);

    const one = buildChartScene(model({ chartType: "violin", summaries: [s], values: [[3]] }), 400, 300, theme);
    expect(of(one, "rect").some((r) => r.fillOpacity === 0.4)).toBe(true);

    const flat = summary("Flat", { min: 5, max: 5, q1: 5, q3: 5, median: 5, mean: 5, whisker_low: 5, whisker_high: 5 });
    const equal = buildChartScene(model({ chartType: "violin", summaries: [flat], values: [[5, 5, 5]], showN: false }), 400, 300, theme);
    const marks = equal.items.filter((i) => i.kind !== "line" && !(i.kind === "text" && i.anchor === "end") && !(i.kind === "rect" && i.w === 400));
    expect(marks).toEqual([expect.objectContaining({ kind: "text", text: "Flat" }), expect.objectContaining({ text: "CD4", rotate: -90 })]);
  });

  it("scatters points with the same jitter every time, on top of them the centre line", () => {
    const values = [[1, 2, 3, Number.NaN, 5]];
    const scatter = model({ chartType: "scatter", summaries: [summary("A", { mean: 3, std_dev: 1 })], values, errorBarType: "sd" });
    const first = buildChartScene(scatter, 400, 300, theme);
    expect(buildChartScene(scatter, 400, 300, theme)).toEqual(first);
    const dots = of(first, "circle");
    expect(dots).toHaveLength(4);
    const offsets = jitterOffsets("0:A", 5);
    [0, 1, 2, 4].forEach((i, k) => expect(dots[k].cx).toBeCloseTo(220 + offsets[i] * 0.8 * 60, 9));
    expect(dots[0]).toMatchObject({ r: 3.5, fillOpacity: 0.9, stroke: theme.markOutline, strokeWidth: 0.5 });
    const center = of(first, "line").find((l) => l.strokeWidth === 2)!;
    expect(first.items.indexOf(center)).toBeGreaterThan(first.items.indexOf(dots[3]));
    expect(center.x2 - center.x1).toBeCloseTo(0.9 * 60, 9);

    const many = Array.from({ length: 61 }, (_, i) => i);
    const crowd = of(buildChartScene({ ...scatter, values: [many] }, 400, 300, theme), "circle");
    expect(crowd[0]).toMatchObject({ r: 2, fillOpacity: 0.6 });
    expect(crowd[0].stroke).toBeUndefined();
    const onBars = of(buildChartScene(model({ showPoints: true, summaries: [summary("A")], values: [[1, 2]] }), 400, 300, theme), "circle");
    expect(onBars.map((c) => c.r)).toEqual([1.5, 1.5]);
  });

  it("gives every seed its own offsets in [−0.5, 0.5)", () => {
    const a = jitterOffsets("0:Control", 200);
    const b = jitterOffsets("1:Control", 200);
    expect(a).not.toEqual(b);
    expect(a.every((o) => o >= -0.5 && o < 0.5)).toBe(true);
    // FNV-1a of the empty text is its offset basis.
    expect(jitterOffsets("", 1)[0]).toBeCloseTo(((2166136261 / 2 ** 32 + 0.6180339887498949) % 1) - 0.5, 15);
  });

  it("cuts group labels after 12 characters and prints n under them", () => {
    expect(shortGroupLabel("ABCDEFGHIJKL")).toBe("ABCDEFGHIJKL");
    expect(shortGroupLabel("ABCDEFGHIJKLM")).toBe("ABCDEFGHIJK...");
    const scene = buildChartScene(model({ summaries: [summary("Stimulated-24h", { count: 1234 })] }), 400, 300, theme);
    const label = of(scene, "text").find((t) => t.text === "Stimulated-...")!;
    expect(label).toMatchObject({ y: 300 - 60 + 17, size: 11, fill: theme.textSecondary });
    expect(of(scene, "text").find((t) => t.text === "n=1234")).toMatchObject({ y: 300 - 60 + 29, size: 9, fill: theme.textMuted });
  });

  it("frames the chart: background first, title, caption and the rotated axis title", () => {
    const scene = buildChartScene(model({ title: "  CD4 by donor ", caption: "Welch's t-test" }), 500, 320, CHART_THEMES.dark);
    expect(scene.items[0]).toEqual({ kind: "rect", x: 0, y: 0, w: 500, h: 320, fill: CHART_THEMES.dark.background });
    expect(scene.items[1]).toMatchObject({ kind: "text", text: "CD4 by donor", x: 250, y: 26, size: 14 });
    expect(of(scene, "text").find((t) => t.text === "Welch's t-test")).toMatchObject({ x: 70, y: 314, anchor: "start", size: 9 });
    // With a title the plot starts 24 lower: 50 + 10 + 24.
    expect(of(scene, "text").find((t) => t.rotate === -90)).toMatchObject({ x: 18, y: 84 + (320 - 84 - 60) / 2 });
    expect(buildChartScene(model({ summaries: [], title: "Empty" }), 300, 200, theme).items).toHaveLength(2);
  });
});

describe("kernel density", () => {
  it("matches SciPy's gaussian_kde at the violin's sample points", () => {
    expect(reference.cases.length).toBeGreaterThan(0);
    for (const c of reference.cases) {
      const h = violinBandwidth(c.values);
      expect(h, c.name).toBeCloseTo(c.bandwidth, 10);
      const density = kernelDensity(c.values, c.points, h);
      density.forEach((d, i) => expect(Math.abs(d - c.density[i]), `${c.name} at ${c.points[i]}`).toBeLessThan(1e-12 + 1e-9 * c.density[i]));
    }
  });

  it("uses a bandwidth of 1 below two values", () => {
    expect(violinBandwidth([4])).toBe(1);
    expect(kernelDensity([4], [4], 1)[0]).toBeCloseTo(1 / Math.sqrt(2 * Math.PI), 15);
  });
});

describe("SVG text", () => {
  it("writes the root, one element per line with rounded numbers, and the closing tag", () => {
    const scene: ChartScene = {
      width: 600.004,
      height: 400,
      items: [
        { kind: "rect", x: 0, y: -0.001, w: 10.126, h: 5, fill: "#fff" },
        { kind: "rect", x: 1, y: 2, w: 3, h: 4, fill: "#123", fillOpacity: 0.4, stroke: "#456", strokeWidth: 1.5 },
        { kind: "rect", x: 1, y: 2, w: 3, h: 4, fill: "#123", fillOpacity: 1 },
        { kind: "line", x1: 1, y1: 2, x2: Number.NaN, y2: 4, stroke: "#000", strokeWidth: 0.5 },
        {
          kind: "path",
          points: [
            [0, 0],
            [1.555, 2],
            [3, 4],
          ],
          closed: true,
          stroke: "#aaa",
        },
        {
          kind: "path",
          points: [
            [0, 0],
            [1, 1],
          ],
          closed: false,
          fill: "#bbb",
          fillOpacity: 0.33,
        },
        { kind: "circle", cx: 5, cy: 6, r: 2.5, stroke: "#ccc", strokeWidth: 1 },
        { kind: "text", x: 18, y: 150, text: 'CD4 <"A&B"> \u0001\uffff', size: 12, fill: "#111", anchor: "middle", bold: true, rotate: -90 },
      ],
    };
    expect(sceneToSvg(scene).split("\n")).toEqual([
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 400" font-family="Arial, Helvetica, 'Liberation Sans', 'DejaVu Sans', sans-serif">`,
      `<rect x="0" y="0" width="10.13" height="5" fill="#fff"/>`,
      `<rect x="1" y="2" width="3" height="4" fill="#123" fill-opacity="0.4" stroke="#456" stroke-width="1.5"/>`,
      `<rect x="1" y="2" width="3" height="4" fill="#123"/>`,
      `<line x1="1" y1="2" x2="0" y2="4" stroke="#000" stroke-width="0.5"/>`,
      `<path d="M0,0 L1.56,2 L3,4 Z" fill="none" stroke="#aaa" stroke-width="1"/>`,
      `<path d="M0,0 L1,1" fill="#bbb" fill-opacity="0.33"/>`,
      `<circle cx="5" cy="6" r="2.5" fill="none" stroke="#ccc" stroke-width="1"/>`,
      `<text x="18" y="150" text-anchor="middle" font-size="12" font-weight="bold" fill="#111" transform="rotate(-90, 18, 150)">CD4 &lt;&quot;A&amp;B&quot;&gt; </text>`,
      `</svg>`,
    ]);
  });

  it("writes a whole chart with every item as one element", () => {
    const m = model({ chartType: "box", brackets: [bracket(0, 1)], title: "T", caption: "C" });
    const scene = buildChartScene(m, 600, 400, theme);
    const svg = sceneToSvg(scene);
    expect(svg.startsWith("<svg ")).toBe(true);
    expect(svg.endsWith("</svg>")).toBe(true);
    expect(svg.split("\n")).toHaveLength(scene.items.length + 2);
  });
});

describe("canvas painting", () => {
  function recorder() {
    const calls: string[] = [];
    const state: Record<string, unknown> = {};
    const ctx = new Proxy(state, {
      get: (target, name: string) =>
        name in target
          ? target[name]
          : (...args: unknown[]) => calls.push(`${name}(${args.map((a) => (typeof a === "number" ? Math.round(a * 1000) / 1000 : a)).join(",")})`),
      set: (target, name: string, value) => {
        calls.push(`${name}=${value}`);
        target[name] = value;
        return true;
      },
    });
    return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
  }

  it("fills with the item's opacity before stroking, and turns text about its own point", () => {
    const { ctx, calls } = recorder();
    paintScene(ctx, {
      width: 10,
      height: 10,
      items: [
        { kind: "rect", x: 1, y: 2, w: 3, h: 4, fill: "#123", fillOpacity: 0.4, stroke: "#456", strokeWidth: 1.5 },
        { kind: "circle", cx: 5, cy: 6, r: 2, stroke: "#ccc" },
        { kind: "text", x: 18, y: 150, text: "CD4", size: 12, fill: "#111", anchor: "end", bold: true, rotate: -90 },
      ],
    });
    expect(calls).toEqual([
      "globalAlpha=0.4",
      "fillStyle=#123",
      "fillRect(1,2,3,4)",
      "globalAlpha=1",
      "lineWidth=1.5",
      "strokeStyle=#456",
      "strokeRect(1,2,3,4)",
      "beginPath()",
      `arc(5,6,2,0,${Math.round(2 * Math.PI * 1000) / 1000})`,
      "lineWidth=1",
      "strokeStyle=#ccc",
      "stroke()",
      "font=bold 12px Arial, Helvetica, 'Liberation Sans', 'DejaVu Sans', sans-serif",
      "textAlign=right",
      "textBaseline=alphabetic",
      "fillStyle=#111",
      "save()",
      "translate(18,150)",
      `rotate(${Math.round((-Math.PI / 2) * 1000) / 1000})`,
      "fillText(CD4,0,0)",
      "restore()",
    ]);
  });
});
