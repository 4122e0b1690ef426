// Batch analysis: one statistic of every gate in every open file as a matrix, the cells' text,
// notes and shading, the mean and SD footer, and the two CSV exports (the matrix with a summary
// block, and every statistic of every file, gate and parameter).

import { fixedText, pageNumber, percentText } from "../format";
import { refLabel } from "../gates/channels";
import type { ChannelRef } from "../gates/types";
import type { GateStatistics } from "../statistics/batch";
import { quotedCsvText } from "../statistics/csv";
import { describeValues, roundTrip } from "./describe";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type BatchMetric = "count" | "percent_of_total" | "percent_of_parent" | "mean" | "median" | "geometric_mean" | "std_dev" | "cv";

export const BATCH_METRICS: { key: BatchMetric; label: string; csv: string; perParameter: boolean }[] = [
  { key: "count", label: "analysis.stat.count", csv: "Count", perParameter: false },
  { key: "percent_of_total", label: "analysis.stat.percentOfTotal", csv: "% of Total", perParameter: false },
  { key: "percent_of_parent", label: "analysis.stat.percentOfParent", csv: "% of Parent", perParameter: false },
  { key: "mean", label: "analysis.stat.mean", csv: "Mean", perParameter: true },
  { key: "median", label: "analysis.stat.median", csv: "Median", perParameter: true },
  { key: "geometric_mean", label: "analysis.stat.geoMean", csv: "Geo Mean", perParameter: true },
  { key: "std_dev", label: "analysis.stat.stdDev", csv: "Std Dev", perParameter: true },
  { key: "cv", label: "analysis.stat.cvPercent", csv: "CV%", perParameter: true },
];

export const metricInfo = (metric: BatchMetric) => BATCH_METRICS.find((m) => m.key === metric)!;

/** What one file contributes: its records by gate id, or the failure of its batch call. */
export interface BatchFile {
  path: string;
  name: string;
  /** The file's compensation word for the exports. */
  compensation: string;
  records?: Map<string, GateStatistics>;
  error?: string;
  /** The chosen parameter bound to this file, or null where it has no such channel. */
  parameter: number | null;
}

export interface BatchGate {
  id: string;
  name: string;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function cellValue(metric: BatchMetric, file: BatchFile, gateId: string): number | null {
  if (file.error) return null;
  const record = file.records?.get(gateId);
  if (!record || record.error) return null;
  if (metric === "count") return finite(record.count) ? record.count : null;
  if (metric === "percent_of_total") return finite(record.percent_of_total) ? record.percent_of_total : null;
  if (metric === "percent_of_parent") return finite(record.percent_of_parent) ? record.percent_of_parent : null;
  if (file.parameter === null) return null;
  const entry = record.parameter_stats?.find((p) => p.param_index === file.parameter);
  const value = entry?.[metric];
  return finite(value) ? value : null;
}

/** Mean, median, geometric mean and SD on screen: "1.2M", "3.4K" or two decimals. */
export function compactStatistic(value: number | null): string {
  if (value === null) return "-";
  const abs = Math.abs(value);
  if (abs >= 1_000_000) return `${fixedText(pageNumber, value / 1_000_000, 1)}M`;
  if (abs >= 1_000) return `${fixedText(pageNumber, value / 1_000, 1)}K`;
  return fixedText(pageNumber, value, 2);
}

export function cellText(metric: BatchMetric, file: BatchFile, gateId: string, t: Translate, group: (n: number) => string): string {
  const record = file.records?.get(gateId);
  if (file.error || record?.error) return t("analysis.batch.notCounted");
  if (!record) return "-";
  const value = cellValue(metric, file, gateId);
  if (metric === "count") return value === null ? "-" : group(value);
  if (metric === "percent_of_total" || metric === "percent_of_parent") return value === null ? "-" : percentText(pageNumber, value, 2);
  if (metric === "cv") return value === null ? "-" : percentText(pageNumber, value, 1);
  return compactStatistic(value);
}

/** The name of the chosen channel in a note: "FL2-A (CD4)", or its 1-based position. */
export function parameterNoteName(ref: ChannelRef | undefined, index: number): string {
  return ref ? refLabel(ref) : String(index + 1);
}

/** Why a cell has no value, when there is a reason to tell. */
export function cellNote(metric: BatchMetric, file: BatchFile, gateId: string, paramName: string, t: Translate): string | null {
  if (file.error) return file.error;
  const record = file.records?.get(gateId);
  if (record?.error) return record.error;
  if (record && metricInfo(metric).perParameter && file.parameter === null) return t("analysis.batch.noParameter", { param: paramName });
  return null;
}

/** Each value's shade in its gate's column: an alpha from 0.05 to 0.45, or null. */
export function columnShades(values: readonly (number | null)[]): (number | null)[] {
  const present = values.filter(finite);
  if (present.length === 0) return values.map(() => null);
  const min = Math.min(...present);
  const max = Math.max(...present);
  if (min === max) return values.map(() => null);
  return values.map((v) => (finite(v) ? Math.round(((v - min) / (max - min)) * 40 + 5) / 100 : null));
}

export const shadeColor = (alpha: number) => `rgba(79, 195, 247, ${alpha})`;

// ---- CSV ----

const fixedOrEmpty = (v: number | null | undefined, digits: number) => (finite(v) ? v.toFixed(digits) : "");

export interface MatrixCsvInput {
  metric: BatchMetric;
  /** The active file's display name of the chosen parameter. */
  parameterName: string;
  files: readonly BatchFile[];
  gates: readonly BatchGate[];
}

export function matrixCsv({ metric, parameterName, files, gates }: MatrixCsvInput): string {
  const info = metricInfo(metric);
  const names = gates.map((g) => `,${quotedCsvText(g.name)}`).join("");
  const lines = [`Batch Analysis - ${info.csv}${info.perParameter ? ` (${parameterName})` : ""}`, `File${names},Compensation`];
  for (const file of files) {
    const cells = gates.map((g) => `,${roundTrip(cellValue(metric, file, g.id))}`).join("");
    lines.push(`${quotedCsvText(file.name)}${cells},${file.compensation}`);
  }
  lines.push("", "Summary", `Statistic${names}`);
  const stats = gates.map((g) => describeValues(files.map((f) => cellValue(metric, f, g.id))));
  lines.push(`Mean${stats.map((d) => `,${fixedOrEmpty(d.mean, 4)}`).join("")}`);
  lines.push(`SD${stats.map((d) => `,${fixedOrEmpty(d.sd, 4)}`).join("")}`);
  lines.push(`SEM${stats.map((d) => `,${fixedOrEmpty(d.sem, 4)}`).join("")}`);
  lines.push(`CV%${stats.map((d) => `,${fixedOrEmpty(d.cv, 1)}`).join("")}`);
  return lines.map((l) => `${l}\n`).join("");
}

export const FULL_CSV_HEADER = "File,Gate,Count,% Total,% Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,Min,Max,Compensation";

/** The lines of one file for "Export Full": one per parameter of each counted gate. */
export function fullCsvLines(file: BatchFile, gates: readonly BatchGate[]): string[] {
  if (file.error || !file.records) return [];
  const lines: string[] = [];
  for (const gate of gates) {
    const record = file.records.get(gate.id);
    if (!record || record.error) continue;
    for (const p of record.parameter_stats ?? []) {
      lines.push(
        [
          quotedCsvText(file.name),
          quotedCsvText(gate.name),
          roundTrip(record.count),
          fixedOrEmpty(record.percent_of_total, 2),
          fixedOrEmpty(record.percent_of_parent, 2),
          quotedCsvText(p.param_name ?? ""),
          fixedOrEmpty(p.mean, 4),
          fixedOrEmpty(p.median, 4),
          fixedOrEmpty(p.geometric_mean, 4),
          fixedOrEmpty(p.std_dev, 4),
          fixedOrEmpty(p.cv, 2),
          fixedOrEmpty(p.min, 4),
          fixedOrEmpty(p.max, 4),
          file.compensation,
        ].join(","),
      );
    }
  }
  return lines;
}

/**
 * "Export Full" over the last refresh's results, file by file with progress; answers the text, or
 * null when cancel was asked before the next file (nothing is written then).
 */
export async function fullCsv(
  files: readonly BatchFile[],
  gates: readonly BatchGate[],
  progress: (current: number, total: number, name: string) => void,
  cancelled: () => boolean,
  pause: () => Promise<void> = () => new Promise((r) => setTimeout(r, 0)),
): Promise<string | null> {
  const lines = [FULL_CSV_HEADER];
  for (let i = 0; i < files.length; i++) {
    if (cancelled()) return null;
    progress(i + 1, files.length, files[i].name);
    await pause();
    if (cancelled()) return null;
    lines.push(...fullCsvLines(files[i], gates));
  }
  return lines.map((l) => `${l}\n`).join("");
}
