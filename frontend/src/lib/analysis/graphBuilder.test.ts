import { describe, expect, it } from "vitest";
import { englishText as t } from "../gates/texts";
import {
  allBrackets,
  applyOptionRules,
  chartModelOf,
  chooseChartType,
  choosePostHoc,
  compactValue,
  defaultOptions,
  effectiveControl,
  exportChartSize,
  postHocDisplayName,
  shownBrackets,
  testDisplayName,
  testMethodNote,
  togglePair,
  upgradedTest,
  type GraphOptions,
  type GraphResults,
  type PairwiseComparison,
  type TestResult,
} from "./graphBuilder";
import { emptyResults, singleValueSummary } from "./graphGenerate";

const options = (over: Partial<GraphOptions> = {}): GraphOptions => ({ ...defaultOptions(), ...over });

function testResult(over: Partial<TestResult> = {}): TestResult {
  return {
    test_name: "Welch's t-test",
    statistic: 2.5,
    p_value: 0.21,
    p_value_formatted: "0.210",
    significance: "ns",
    significant: false,
    degrees_of_freedom: 8.4,
    denominator_degrees_of_freedom: null,
    method: null,
    group_labels: ["A", "B"],
    difference: null,
    normality: [],
    ...over,
  };
}

function comparison(a: number, b: number, significant: boolean, labels = ["A", "B", "C"]): PairwiseComparison {
  return {
    group_a: labels[a],
    group_b: labels[b],
    group_a_index: a,
    group_b_index: b,
    p_adjusted: significant ? 0.003 : 0.4,
    p_value_formatted: significant ? "0.003" : "0.400",
    significance: significant ? "**" : "ns",
    significant,
  };
}

function results(labels: string[], over: Partial<GraphResults> = {}): GraphResults {
  return {
    ...emptyResults(),
    summaries: labels.map((l, i) => singleValueSummary(l, i + 1, 10)),
    values: labels.map(() => undefined),
    groupIds: labels.map((l) => `id-${l}`),
    ...over,
  };
}

describe("option rules", () => {
  it("keeps the choices each mode offers", () => {
    const cases: [Partial<GraphOptions>, Partial<GraphOptions>][] = [
      // A frequency chart over files is a bar chart without error bars.
      [
        { measure: "count", chartType: "violin", errorBars: "sd" },
        { chartType: "bar", errorBars: "none" },
      ],
      // Condition mode offers bar and scatter, and always an error bar.
      [
        { measure: "percent_of_total", compareBy: "groups", chartType: "box", errorBars: "none" },
        { chartType: "bar", errorBars: "sem" },
      ],
      [
        { measure: "percent_of_total", compareBy: "groups", chartType: "scatter", errorBars: "sd" },
        { chartType: "scatter", errorBars: "sd" },
      ],
      // The centre decides between the 95% CI and the interquartile range.
      [{ center: "median", errorBars: "ci95" }, { errorBars: "iqr" }],
      [{ center: "mean", errorBars: "iqr" }, { errorBars: "sd" }],
      // Paired tests exist only in condition mode.
      [{ test: "paired-t" }, { test: "t-test" }],
      [{ test: "wilcoxon" }, { test: "mann-whitney" }],
      [{ measure: "count", compareBy: "groups", test: "wilcoxon" }, { test: "wilcoxon" }],
    ];
    for (const [input, expected] of cases) {
      expect(applyOptionRules(options(input)), JSON.stringify(input)).toMatchObject(expected);
    }
    const settled = options();
    expect(applyOptionRules(settled)).toBe(settled);
  });

  it("starts a scatter chart from the mean with SD bars, and keeps a post hoc in its test's family", () => {
    expect(chooseChartType(options({ center: "median", errorBars: "iqr" }), "scatter")).toMatchObject({
      chartType: "scatter",
      center: "mean",
      errorBars: "sd",
    });
    expect(chooseChartType(options({ chartType: "scatter", errorBars: "sem" }), "scatter")).toMatchObject({ errorBars: "sem" });
    expect(choosePostHoc(options({ test: "anova" }), "dunnett")).toMatchObject({ parametricPostHoc: "dunnett", rankPostHoc: "dunn-bonferroni" });
    expect(choosePostHoc(options({ test: "kruskal-wallis" }), "dunn-holm")).toMatchObject({ rankPostHoc: "dunn-holm", parametricPostHoc: "tukey" });
    const o = options({ test: "kruskal-wallis" });
    expect(choosePostHoc(o, "tukey")).toBe(o);
  });

  it("upgrades the two-group tests for more groups and picks a control among the candidates", () => {
    expect([upgradedTest("t-test", 2), upgradedTest("t-test", 3), upgradedTest("mann-whitney", 4), upgradedTest("paired-t", 3)]).toEqual([
      "t-test",
      "anova",
      "kruskal-wallis",
      "paired-t",
    ]);
    const groups = [
      { id: "a", label: "A", fileIndex: 0, gateId: null },
      { id: "b", label: "B", fileIndex: 0, gateId: null },
    ];
    expect(effectiveControl(options({ groups, control: "b" }), [])).toEqual({ id: "b", name: "B" });
    expect(effectiveControl(options({ groups, control: "gone" }), [])).toEqual({ id: "a", name: "A" });
    const sample = [
      { id: "s0", name: "Empty", filePaths: [] },
      { id: "s1", name: "Ctrl", filePaths: ["/a.fcs"] },
    ];
    expect(effectiveControl(options({ measure: "count", compareBy: "groups" }), sample)).toEqual({ id: "s1", name: "Ctrl" });
  });
});

describe("brackets", () => {
  it("draws the single test of two groups whether significant or not", () => {
    const r = results(["A", "B"], { test: testResult() });
    const brackets = allBrackets(r);
    expect(brackets).toEqual([
      {
        key: JSON.stringify(["id-A", "id-B"]),
        a: 0,
        b: 1,
        labelA: "A",
        labelB: "B",
        significance: "ns",
        pFormatted: "0.210",
        significant: false,
        always: true,
      },
    ]);
    expect(shownBrackets(brackets, "significant", null)).toHaveLength(1);
  });

  it("shows the significant comparisons by default, all on request, and the ticked pairs", () => {
    const r = results(["A", "B", "C"], {
      test: testResult({ test_name: "One-way ANOVA" }),
      comparisons: [comparison(0, 1, true), comparison(2, 0, false), comparison(1, 2, true)],
    });
    const brackets = allBrackets(r);
    // A comparison written the other way round is drawn from the lower position.
    expect(brackets[1]).toMatchObject({ a: 0, b: 2, labelA: "A", labelB: "C" });
    const keys = brackets.map((b) => b.key);
    expect(shownBrackets(brackets, "significant", null).map((b) => b.key)).toEqual([keys[0], keys[2]]);
    expect(shownBrackets(brackets, "all", null)).toHaveLength(3);
    expect(shownBrackets(brackets, "chosen", null).map((b) => b.key)).toEqual([keys[0], keys[2]]);
    const ticked = togglePair(brackets, null, keys[1]);
    expect(ticked).toEqual(keys);
    expect(togglePair(brackets, ticked, keys[0])).toEqual([keys[1], keys[2]]);
  });

  it("keys a group without an id by its position and label", () => {
    const r = results(["A", "B"], { groupIds: [], test: testResult() });
    expect(allBrackets(r)[0].key).toBe(JSON.stringify(["#0:A", "#1:B"]));
  });
});

describe("the chart handed to the renderer", () => {
  it("carries the axis title, value labels of frequency charts and the methods caption", () => {
    const three = results(["A", "B", "C"], {
      test: testResult({ test_name: "One-way ANOVA" }),
      comparisons: [comparison(0, 1, true)],
      postHocMethod: "tukey_hsd",
    });
    const model = chartModelOf({ options: options({ bracketMode: "all" }), results: three, parameterName: "CD4", t });
    expect(model).toMatchObject({ yLabel: "CD4", caption: "One-way ANOVA; post hoc: Tukey's HSD", valueLabel: undefined });
    expect(model.brackets).toHaveLength(1);

    const percent = chartModelOf({ options: options({ measure: "percent_of_parent" }), results: results(["A"]), parameterName: "CD4", t });
    expect(percent.yLabel).toBe("% of Parent");
    expect(percent.valueLabel?.(12.345)).toBe("12.3%");
    expect(percent.caption).toBe("");
    const counts = chartModelOf({ options: options({ measure: "count" }), results: results(["A"]), parameterName: "", t });
    expect([counts.yLabel, counts.valueLabel?.(1_234_567), counts.valueLabel?.(0.5)]).toEqual(["Event count", "1.2M", "0.500"]);
  });

  it("formats compact values", () => {
    const cases: [number | null, string][] = [
      [null, "-"],
      [Number.NaN, "-"],
      [0, "0.0"],
      [0.1234, "0.123"],
      [-0.5, "-0.500"],
      [12.34, "12.3"],
      [1500, "1.5K"],
      [-2_500_000, "-2.5M"],
    ];
    for (const [v, text] of cases) expect(compactValue(v)).toBe(text);
  });

  it("names tests, their methods and post hoc comparisons in the interface's words", () => {
    expect(testDisplayName("Wilcoxon signed-rank", t)).toBe("Wilcoxon matched-pairs signed-rank");
    expect(testDisplayName("Welch's t-test", t)).toBe("Welch's t-test");
    expect(testDisplayName("Some new test", t)).toBe("Some new test");
    expect(testMethodNote("exact", t)).toBe("(exact)");
    expect(testMethodNote("normal_approximation", t)).toBe("(normal approximation, continuity- and tie-corrected)");
    expect(testMethodNote(null, t)).toBe("");
    const vsControl = [comparison(1, 0, true, ["Ctrl", "Stim"]), comparison(2, 0, true, ["Ctrl", "Stim", "High"])];
    vsControl.forEach((c) => Object.assign(c, { group_a: "Ctrl" }));
    expect(postHocDisplayName("dunnett", vsControl, t)).toBe("Dunnett's test, two-sided, vs control Ctrl");
    expect(postHocDisplayName("dunn_control_bonferroni", vsControl, t)).toBe("Dunn's test vs control Ctrl, Bonferroni-adjusted");
    expect(postHocDisplayName("tukey_kramer", [], t)).toBe("Tukey's HSD (Tukey-Kramer)");
    expect(postHocDisplayName("new_method", [], t)).toBe("new_method");
  });

  it("sizes exports with room for the brackets above the requested height", () => {
    const r = results(["A", "B", "C"], { comparisons: [comparison(0, 1, true), comparison(1, 2, true), comparison(0, 2, true)] });
    const model = chartModelOf({ options: options(), results: r, parameterName: "", t });
    // Three stacked levels: a top margin of 50 + 60 + 10.
    expect(exportChartSize(model)).toEqual({ width: 600, height: 120 + 220 + 60 });
    expect(exportChartSize(model, 800, 100)).toEqual({ width: 800, height: 120 + 80 + 60 });
    expect(exportChartSize(model, 800, 900)).toEqual({ width: 800, height: 900 });
  });
});
