import { describe, expect, it } from "vitest";
import { EXPORT_CHART_THEME } from "../theme.svelte";
import type { ChartItem } from "../charts/chartRenderer";
import {
  decadeLabel,
  doseCsv,
  doseScene,
  fitNotes,
  gatedDataText,
  initialDataText,
  measureTitration,
  mixedCompensation,
  parseDoseText,
  readoutOf,
  responseText,
  rSquaredTone,
  type DoseResponseFit,
} from "./doseResponse";

const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? JSON.stringify(params) : ""}`;

function fit(over: Partial<DoseResponseFit> = {}): DoseResponseFit {
  return {
    bottom: 4,
    top: 95,
    ec50: 3.2,
    log_ec50: 0.505,
    hill_slope: -1.1,
    r_squared: 0.99,
    fitted_y: [94.8, 91.9, null],
    residuals: [0.2, 0.1, null],
    n_points: 2,
    iterations: 17,
    converged: true,
    slope_constraint_contradicted: false,
    confidence_intervals: null,
    ci_unavailable: "too_few_points",
    excluded: [{ index: 2, concentration: 0, reason: "non_positive_concentration" }],
    curve_x: [0.01, 1, 100],
    curve_y: [95, 60, 5],
    ...over,
  };
}

describe("the data text", () => {
  it("starts from the example pairs under two comment lines", () => {
    const text = initialDataText(t);
    expect(text.split("\n").slice(0, 3)).toEqual(["# analysis.dose.dataColumnsComment", "# analysis.dose.dataEntryComment", "0.01, 95"]);
    expect(parseDoseText(text)).toMatchObject({ enough: true });
    expect(parseDoseText(text).pairs).toHaveLength(8);
  });

  it("reads pairs split by commas and tabs, skipping comments, blanks and unreadable lines", () => {
    const { pairs } = parseDoseText("# c, r\n\n 1, 10 \n2\t20\n3,,30\nx, 4\n5\n 0, 7 \n-1,8,extra\r\n1e2,\t9");
    expect(pairs).toEqual([
      [1, 10],
      [2, 20],
      [3, 30],
      [0, 7],
      [-1, 8],
      [100, 9],
    ]);
  });

  it("needs four pairs with a positive concentration, whatever the number of zeros", () => {
    expect(parseDoseText("1,1\n2,2\n3,3\n0,4\n0,5\n-2,6").enough).toBe(false);
    expect(parseDoseText("1,1\n2,2\n3,3\n4,4").enough).toBe(true);
  });

  it("writes computed points by concentration under the group's comment", () => {
    const text = gatedDataText(
      [
        { concentration: 10, response: 33.333333333333336, compensated: false },
        { concentration: 0.1, response: 90, compensated: false },
      ],
      'Titration - % of Parent of "CD3+"',
      t,
    );
    expect(text.split("\n")).toEqual(['# Titration - % of Parent of "CD3+"', "# analysis.dose.dataColumnsComment", "0.1, 90", "10, 33.3333333333"]);
    expect(responseText(1.5e-7)).toBe("1.5e-7");
  });
});

describe("gated readouts", () => {
  const stats = {
    percent_of_total: 12,
    percent_of_parent: 48,
    parent_count: 250,
    parameter_stats: [{ param_index: 3, mean: 900, median: 800, geometric_mean: null }],
  };

  it("reads the chosen readout, the total share for a gate without a parent", () => {
    expect(readoutOf("percent_total", "median", null, stats)).toBe(12);
    expect(readoutOf("percent_parent", "median", null, stats)).toBe(48);
    expect(readoutOf("percent_parent", "median", null, { ...stats, parent_count: null })).toBe(12);
    expect(readoutOf("mfi", "mean", 3, stats)).toBe(900);
    expect(readoutOf("mfi", "geometric_mean", 3, stats)).toBeNull();
    expect(readoutOf("mfi", "median", 7, stats)).toBeNull();
  });

  it("skips files without a concentration or a readout, and flags a mixed compensation state", async () => {
    const files = ["a", "b", "c", "d"].map((name, i) => ({ path: `/${name}.fcs`, name, concentration: ["1", "", "x", "4"][i] }));
    const { points, skipped } = await measureTitration(files, {
      readout: "mfi",
      statistic: "median",
      parameterOf: (path) => {
        if (path === "/d.fcs") throw new Error("no channel");
        return 3;
      },
      statistics: async () => stats,
      compensated: (path) => path === "/a.fcs",
    });
    expect(points).toEqual([{ concentration: 1, response: 800, compensated: true }]);
    expect(skipped).toBe(3);
    expect(mixedCompensation([...points, { concentration: 2, response: 1, compensated: false }])).toBe(true);
    expect(mixedCompensation(points)).toBe(false);
  });
});

describe("the fit's notes and CSV", () => {
  it("explains missing intervals, excluded concentrations, a contradicted constraint and a poor fit", () => {
    expect(fitNotes(fit(), t)).toEqual(["analysis.dose.ciUnavailable.too_few_points", 'analysis.dose.excludedNonPositive{"count":1,"total":3,"values":"0"}']);
    const contradicted = fitNotes(fit({ ci_unavailable: null, excluded: [], slope_constraint_contradicted: true, hill_slope: 1.2, r_squared: 0.5 }), t);
    expect(contradicted).toEqual(["analysis.dose.constraintContradictedRising", 'analysis.dose.poorFit{"r2":"0.50"}']);
    expect(fitNotes(fit({ ci_unavailable: null, excluded: [], slope_constraint_contradicted: true, hill_slope: -1 }), t)).toEqual([
      "analysis.dose.constraintContradictedFalling",
    ]);
    expect([0.96, 0.9, 0.8, null].map(rSquaredTone)).toEqual(["success", "warning", "error", "error"]);
  });

  it("writes the points with their fits, an excluded pair as such, and the parameters", () => {
    const lines = doseCsv(
      [
        [0.01, 95],
        [0.1, 92],
        [0, 99],
      ],
      fit(),
    ).split("\n");
    expect(lines).toEqual([
      "Concentration,Response,Fitted,Residual",
      "0.01,95,94.8,0.2",
      "0.1,92,91.9,0.1",
      "0,99,excluded (concentration <= 0),",
      "",
      "Parameter,Value,Std. Error,95% CI lower,95% CI upper",
      "Bottom,4,,",
      "Top,95,,",
      "EC50,3.2,,,",
      "LogEC50,0.505,,",
      "Hill Slope,-1.1,,",
      "R²,0.99",
      "Points fitted,2",
      "95% CI,unavailable (too_few_points)",
      "",
    ]);
    const interval = (v: number) => ({ std_error: v / 10, ci_lower: v - 1, ci_upper: v + 1 });
    const withCi = fit({
      ci_unavailable: null,
      confidence_intervals: {
        degrees_of_freedom: 4,
        bottom: interval(4),
        top: interval(95),
        log_ec50: interval(0.5),
        hill_slope: interval(-1),
        ec50: { lower: 2.5, upper: 4 },
      },
    });
    const ci = doseCsv([[1, 2]], withCi).split("\n");
    expect(ci.slice(4, 9)).toEqual(["Bottom,4,0.4,3,5", "Top,95,9.5,94,96", "EC50,3.2,,2.5,4", "LogEC50,0.505,0.05,-0.5,1.5", "Hill Slope,-1.1,-0.1,-2,0"]);
    expect(ci[11]).toBe("Degrees of freedom,4");
  });
});

describe("the plot", () => {
  it("labels whole decades, and leaves concentrations of 0 off the log axis", () => {
    expect([-2, -1, 0, 1, 3].map(decadeLabel)).toEqual(["0.010", "0.10", "1", "10", "1000"]);
    const scene = doseScene(
      [
        [0.01, 95],
        [1, 60],
        [100, 5],
        [0, 99],
      ],
      fit(),
      500,
      300,
      EXPORT_CHART_THEME,
      t,
    );
    const of = <K extends ChartItem["kind"]>(kind: K) => scene.items.filter((i): i is Extract<ChartItem, { kind: K }> => i.kind === kind);
    expect(of("circle")).toHaveLength(3);
    // From log10(0.005) to log10(200): decades 0.01 to 100.
    expect(
      of("text")
        .filter((x) => x.anchor === "middle" && x.size === 10)
        .map((x) => x.text),
    ).toEqual(["0.010", "0.10", "1", "10", "100"]);
    const ec50 = of("line").find((l) => l.dash)!;
    expect(ec50).toMatchObject({ dash: [4, 4], stroke: EXPORT_CHART_THEME.accentAlt });
    const left = 55;
    const span = Math.log10(200) - Math.log10(0.005);
    expect(ec50.x1).toBeCloseTo(left + ((Math.log10(3.2) - Math.log10(0.005)) / span) * (500 - 75), 9);
    expect(of("text").find((x) => x.text.startsWith("EC50="))?.text).toBe("EC50=3.2");
    // The value axis holds the drawn points and the curve (5 to 95), padded by 10 % of the span.
    expect(
      of("text")
        .filter((x) => x.anchor === "end")
        .map((x) => x.text),
    ).toEqual(["104.0", "77.0", "50.0", "23.0", "-4.0"]);
  });
});
