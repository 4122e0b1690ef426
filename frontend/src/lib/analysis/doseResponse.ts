// Dose-response analysis: the concentration-response text the analyst types or the page computes
// from a titration series, its reading, the notes on a four-parameter logistic fit, its CSV and
// the plot of points, curve and EC50 on a log concentration axis.

import { fixedText, pageDecimalSeparator, pageNumber } from "../format";
import type { ChartItem, ChartScene } from "../charts/chartRenderer";
import type { ChartTheme } from "../theme.svelte";
import { roundTrip } from "./describe";
import type { DoseResponseFit, ParameterInterval } from "../bridge/wire/analysis";
export type { DoseResponseFit, ParameterInterval } from "../bridge/wire/analysis";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type SlopeConstraint = "auto" | "positive" | "negative";
export type Readout = "percent_parent" | "percent_total" | "mfi";
export type MfiStatistic = "median" | "mean" | "geometric_mean";

const EXAMPLE: [number, number][] = [
  [0.01, 95],
  [0.1, 92],
  [1, 78],
  [3, 55],
  [10, 30],
  [30, 12],
  [100, 6],
  [1000, 4],
];

export function initialDataText(t: Translate): string {
  const lines = [`# ${t("analysis.dose.dataColumnsComment")}`, `# ${t("analysis.dose.dataEntryComment")}`];
  for (const [c, r] of EXAMPLE) lines.push(`${c}, ${r}`);
  return lines.join("\n");
}

/** The pairs of the text in order: blank and "#" lines skipped, fields split at commas and tabs. */
export function parseDoseText(text: string): { pairs: [number, number][]; enough: boolean } {
  const pairs: [number, number][] = [];
  for (const raw of text.split(/\r?\n|\r/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const fields = line.split(/[,\t]+/).map((f) => f.trim());
    if (fields.length < 2 || fields[0] === "" || fields[1] === "") continue;
    const c = Number(fields[0]);
    const r = Number(fields[1]);
    if (Number.isFinite(c) && Number.isFinite(r)) pairs.push([c, r]);
  }
  return { pairs, enough: pairs.filter(([c]) => c > 0).length >= 4 };
}

/** A response in the data text: at most 12 significant digits, without trailing zeros. */
export function responseText(v: number): string {
  return String(Number(v.toPrecision(12)));
}

export interface GatedPoint {
  concentration: number;
  response: number;
  compensated: boolean;
}

/** The readout of one file's gate statistics, or null when it has none. */
export function readoutOf(
  readout: Readout,
  statistic: MfiStatistic,
  index: number | null,
  stats: {
    percent_of_total: number | null;
    percent_of_parent: number | null;
    parent_count: number | null;
    parameter_stats?: { param_index: number; mean?: number | null; median?: number | null; geometric_mean?: number | null }[];
  },
): number | null {
  let v: number | null | undefined;
  if (readout === "percent_total") v = stats.percent_of_total;
  else if (readout === "percent_parent") v = stats.parent_count === null || stats.parent_count === undefined ? stats.percent_of_total : stats.percent_of_parent;
  else v = stats.parameter_stats?.find((p) => p.param_index === index)?.[statistic];
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/** The computed points as the data text: two comment lines, then the pairs by concentration. */
export function gatedDataText(points: readonly GatedPoint[], comment: string, t: Translate): string {
  const sorted = [...points].sort((a, b) => a.concentration - b.concentration);
  return [`# ${comment}`, `# ${t("analysis.dose.dataColumnsComment")}`, ...sorted.map((p) => `${p.concentration}, ${responseText(p.response)}`)].join("\n");
}

export function mixedCompensation(points: readonly GatedPoint[]): boolean {
  return points.some((p) => p.compensated) && points.some((p) => !p.compensated);
}

// ---- the fit's numbers and notes ----

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const fixed = (v: number | null | undefined, digits: number) => (finite(v) ? fixedText(pageNumber, v, digits) : "-");
export const significant = (v: number | null | undefined, digits: number) =>
  finite(v) ? String(Number(v.toPrecision(digits))).replace(".", pageDecimalSeparator()) : "-";

export function fitNotes(fit: DoseResponseFit, t: Translate): string[] {
  const notes: string[] = [];
  if (!fit.confidence_intervals && fit.ci_unavailable) notes.push(t(`analysis.dose.ciUnavailable.${fit.ci_unavailable}`));
  const excluded = fit.excluded.filter((e) => e.reason === "non_positive_concentration");
  if (excluded.length > 0) {
    notes.push(
      t("analysis.dose.excludedNonPositive", {
        count: excluded.length,
        total: fit.n_points + fit.excluded.length,
        values: excluded.map((e) => roundTrip(e.concentration)).join(", "),
      }),
    );
  }
  if (fit.slope_constraint_contradicted) {
    notes.push(t((fit.hill_slope ?? 0) > 0 ? "analysis.dose.constraintContradictedRising" : "analysis.dose.constraintContradictedFalling"));
  }
  if (finite(fit.r_squared) && fit.r_squared < 0.8) notes.push(t("analysis.dose.poorFit", { r2: fixedText(pageNumber, fit.r_squared, 2) }));
  return notes;
}

/** Success above 0.95, warning above 0.8, error otherwise. */
export function rSquaredTone(r2: number | null): "success" | "warning" | "error" {
  if (!finite(r2)) return "error";
  return r2 > 0.95 ? "success" : r2 > 0.8 ? "warning" : "error";
}

export function doseCsv(pairs: readonly [number, number][], fit: DoseResponseFit): string {
  const n = roundTrip;
  const lines = ["Concentration,Response,Fitted,Residual"];
  pairs.forEach(([c, r], i) => {
    const fitted = fit.fitted_y[i];
    const residual = fit.residuals[i];
    lines.push(finite(fitted) && finite(residual) ? `${n(c)},${n(r)},${n(fitted)},${n(residual)}` : `${n(c)},${n(r)},excluded (concentration <= 0),`);
  });
  lines.push("", "Parameter,Value,Std. Error,95% CI lower,95% CI upper");
  const ci = fit.confidence_intervals;
  const row = (name: string, value: number | null, interval: ParameterInterval | undefined) =>
    `${name},${n(value)},${interval ? `${n(interval.std_error)},${n(interval.ci_lower)},${n(interval.ci_upper)}` : ","}`;
  lines.push(row("Bottom", fit.bottom, ci?.bottom));
  lines.push(row("Top", fit.top, ci?.top));
  lines.push(`EC50,${n(fit.ec50)},,${ci ? `${n(ci.ec50.lower)},${n(ci.ec50.upper)}` : ","}`);
  lines.push(row("LogEC50", fit.log_ec50, ci?.log_ec50));
  lines.push(row("Hill Slope", fit.hill_slope, ci?.hill_slope));
  lines.push(`R²,${n(fit.r_squared)}`, `Points fitted,${fit.n_points}`);
  if (ci) lines.push(`Degrees of freedom,${ci.degrees_of_freedom}`);
  else if (fit.ci_unavailable) lines.push(`95% CI,unavailable (${fit.ci_unavailable})`);
  return lines.map((l) => `${l}\n`).join("");
}

// ---- the plot ----

/** An x tick label at a whole decade: 10^k for k ≥ 0, else with 1 − k decimals. */
export function decadeLabel(k: number): string {
  return k >= 0 ? String(10 ** k) : (10 ** k).toFixed(1 - k).replace(".", pageDecimalSeparator());
}

export function doseScene(
  points: readonly [number, number][],
  fit: DoseResponseFit,
  width: number,
  height: number,
  theme: ChartTheme,
  t: Translate,
): ChartScene {
  const M = { top: 25, right: 20, bottom: 40, left: 55 };
  const items: ChartItem[] = [{ kind: "rect", x: 0, y: 0, w: width, h: height, fill: theme.background }];
  const shown = points.filter(([c]) => c > 0);
  const curve = fit.curve_x.map((x, i) => [x, fit.curve_y[i]] as const).filter((p): p is readonly [number, number] => finite(p[0]) && p[0] > 0 && finite(p[1]));
  const xs = [...shown.map(([c]) => c), ...curve.map(([c]) => c)];
  const ys = [...shown.map(([, r]) => r), ...curve.map(([, r]) => r)];
  const pw = width - M.left - M.right;
  const ph = height - M.top - M.bottom;
  const title = {
    kind: "text",
    x: width / 2,
    y: 16,
    text: t("analysis.dose.chartTitle"),
    size: 12,
    fill: theme.textPrimary,
    anchor: "middle",
    bold: true,
  } as const;
  if (xs.length === 0) return { width, height, items: [...items, title] };

  const xMin = Math.log10(0.5 * Math.min(...xs));
  const xMax = Math.log10(2 * Math.max(...xs));
  const yLow = Math.min(...ys);
  const yHigh = Math.max(...ys);
  const pad = (yHigh - yLow) * 0.1;
  const yMin = yLow - pad;
  const yMax = yHigh + pad;
  const xSpan = xMax - xMin || 1;
  const ySpan = yMax - yMin || 1;
  const px = (c: number) => M.left + ((Math.log10(c) - xMin) / xSpan) * pw;
  const py = (r: number) => M.top + ph - ((r - yMin) / ySpan) * ph;

  for (let i = 0; i <= 4; i++) {
    const y = M.top + (i / 4) * ph;
    items.push({ kind: "line", x1: M.left, y1: y, x2: width - M.right, y2: y, stroke: theme.grid, strokeWidth: 0.5 });
    items.push({
      kind: "text",
      x: M.left - 8,
      y: y + 3,
      text: fixedText(pageNumber, yMax - (i / 4) * ySpan, 1),
      size: 10,
      fill: theme.textSecondary,
      anchor: "end",
    });
  }
  items.push({ kind: "line", x1: M.left, y1: M.top, x2: M.left, y2: M.top + ph, stroke: theme.axis, strokeWidth: 1 });
  items.push({ kind: "line", x1: M.left, y1: M.top + ph, x2: width - M.right, y2: M.top + ph, stroke: theme.axis, strokeWidth: 1 });
  for (let k = Math.ceil(xMin - 1e-9); k <= Math.floor(xMax + 1e-9); k++) {
    items.push({ kind: "text", x: px(10 ** k), y: M.top + ph + 14, text: decadeLabel(k), size: 10, fill: theme.textSecondary, anchor: "middle" });
  }
  items.push({
    kind: "text",
    x: M.left + pw / 2,
    y: height - 5,
    text: t("analysis.dose.axisConcentration"),
    size: 11,
    fill: theme.textPrimary,
    anchor: "middle",
  });
  items.push({
    kind: "text",
    x: 12,
    y: M.top + ph / 2,
    text: t("analysis.dose.axisResponse"),
    size: 11,
    fill: theme.textPrimary,
    anchor: "middle",
    rotate: -90,
  });

  const series = theme.series[0];
  if (curve.length > 1) items.push({ kind: "path", points: curve.map(([c, r]) => [px(c), py(r)]), closed: false, stroke: series, strokeWidth: 2 });
  if (finite(fit.ec50) && fit.ec50 > 0) {
    const x = px(fit.ec50);
    items.push({ kind: "line", x1: x, y1: M.top, x2: x, y2: M.top + ph, stroke: theme.accentAlt, strokeWidth: 1, dash: [4, 4] });
    items.push({ kind: "text", x: x + 4, y: M.top + 12, text: `EC50=${significant(fit.ec50, 3)}`, size: 10, fill: theme.accentAlt, anchor: "start" });
  }
  for (const [c, r] of shown) items.push({ kind: "circle", cx: px(c), cy: py(r), r: 4, fill: series, stroke: theme.background, strokeWidth: 2 });
  items.push(title);
  return { width, height, items };
}

// ---- the titration series ----

export interface TitrationFile {
  path: string;
  name: string;
  /** The concentration typed for the file. */
  concentration: string;
}

export interface TitrationDeps {
  readout: Readout;
  statistic: MfiStatistic;
  /** The MFI parameter bound to the file (throws when it cannot be); unused for percentages. */
  parameterOf: (path: string) => number;
  /** The gate's statistics on the file, with the MFI parameter's entry when asked for one. */
  statistics: (path: string, parameter: number | null) => Promise<Parameters<typeof readoutOf>[3]>;
  /** Whether the file's compensation is applied and fits its channels. */
  compensated: (path: string) => boolean;
}

/** One point per file with a concentration and a readout; the others are counted as skipped. */
export async function measureTitration(files: readonly TitrationFile[], deps: TitrationDeps): Promise<{ points: GatedPoint[]; skipped: number }> {
  const points: GatedPoint[] = [];
  let skipped = 0;
  for (const file of files) {
    const concentration = file.concentration.trim() === "" ? Number.NaN : Number(file.concentration);
    if (!Number.isFinite(concentration)) {
      skipped += 1;
      continue;
    }
    try {
      const parameter = deps.readout === "mfi" ? deps.parameterOf(file.path) : null;
      const response = readoutOf(deps.readout, deps.statistic, parameter, await deps.statistics(file.path, parameter));
      if (response === null) skipped += 1;
      else points.push({ concentration, response, compensated: deps.compensated(file.path) });
    } catch (failure) {
      console.error("[dose] could not measure", file.name, failure);
      skipped += 1;
    }
  }
  return { points, skipped };
}
