// The statistics table as CSV text: "This table" (the table's columns) and "All parameters" (one
// row per parameter of each gate). Text cells that a spreadsheet would take for a formula are
// written with a leading apostrophe, so that names from files and imports stay plain text.

import { recordsInColumnTerms, shortLabel, type StatsColumn } from "./columns";
import type { ChannelParameter, GateType } from "../gates/types";
import type { GateStatistics, StatsGate } from "./batch";
import { ancestorIdsOf } from "./batch";
import { cellValue } from "./rows";

/** Text a spreadsheet would take for a formula, with a leading apostrophe. */
function defused(text: string): string {
  return /^[=+\-@]/.test(text) && !Number.isFinite(Number(text)) ? `'${text}` : text;
}

/** One text cell: formula-like text is defused, and the cell is quoted when it must be. */
export function csvText(text: string): string {
  const safe = defused(text);
  return /["\n\r,]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

/** One text cell always in double quotes (inner quotes doubled), formula-like text defused. */
export function quotedCsvText(text: string): string {
  return `"${defused(text).replace(/"/g, '""')}"`;
}

/** One number cell: two decimals; a missing value is empty. */
export function csvNumber(value: number | null | undefined): string {
  return typeof value === "number" && Number.isFinite(value) ? value.toFixed(2) : "";
}

export interface CsvFile {
  name: string;
  /** The file's compensation as the exports name it ("on", "off", ...). */
  compensation: string;
  records: Map<string, GateStatistics>;
  /** The file's display name of a parameter. */
  displayName: (index: number) => string;
  /** The file's parameters, on which the table's parameter columns find their channels. */
  parameters?: readonly ChannelParameter[];
}

export interface CsvContext {
  gates: readonly StatsGate[];
  /** The active file's display name of a parameter (the axis columns use it). */
  axisName: (index: number) => string;
  /** The active file's parameters, which `axisName` names. */
  axisParameters?: readonly ChannelParameter[];
}

const LEADING = ["File Name", "Path", "Gate Name", "Type", "X axis", "Y axis", "Count", "% of Total", "% of Parent"];
const ALL_PARAMETERS = ["Marker", "Detector", "Mean", "Median", "Geo Mean", "Std Dev", "CV", "rCV", "Min", "Max"];

const TWO_AXES = ["x_param_index", "y_param_index"] as const;

/** The keys of each kind's X and Y parameters; a kind added to GateSpec fails to compile here until it is listed. */
const AXIS_KEYS: Record<GateType, readonly [string | null, string | null]> = {
  rectangle: TWO_AXES,
  polygon: TWO_AXES,
  ellipse: TWO_AXES,
  quadrant: TWO_AXES,
  range: ["param_index", null],
  boolean: [null, null],
  // A label population names no parameter: read as the two-axis kinds are, its cells stay empty.
  label: TWO_AXES,
};

function axes(gate: StatsGate["gate"], axisName: (index: number) => string): [string, string] {
  const definition = gate ?? {};
  const index = (key: string | null) => (key !== null && typeof definition[key] === "number" ? axisName(definition[key] as number) : "");
  // A definition of no known kind is read as a two-axis one.
  const [x, y] = typeof definition.type === "string" && Object.hasOwn(AXIS_KEYS, definition.type) ? AXIS_KEYS[definition.type as GateType] : TWO_AXES;
  return [index(x), index(y)];
}

function leadingCells(file: CsvFile, gateId: string, record: GateStatistics, context: CsvContext): string[] {
  const byId = new Map(context.gates.map((g) => [g.id, g]));
  const gate = byId.get(gateId);
  const name = gate?.name ?? gateId;
  const path = [
    ...ancestorIdsOf(context.gates, gateId)
      .reverse()
      .map((id) => byId.get(id)?.name ?? id),
    name,
  ].join("/");
  const counted = !record.error;
  const [x, y] = axes(gate?.gate, context.axisName);
  return [
    csvText(file.name),
    csvText(path),
    csvText(name),
    csvText(String(gate?.gate?.type ?? "")),
    csvText(x),
    csvText(y),
    counted ? String(Math.round(record.count)) : "",
    counted ? csvNumber(record.percent_of_total) : "",
    // The core's own value: a top-level gate has no parent population, so its cell stays empty.
    counted ? csvNumber(record.percent_of_parent) : "",
  ];
}

/** "This table": the leading cells, each parameter column's statistic, the compensation. */
export function tableCsv(files: readonly CsvFile[], columns: readonly StatsColumn[], context: CsvContext): string {
  const parameterColumns = columns.filter((c) => c.kind === "parameter");
  const header = [...LEADING, ...parameterColumns.map((c) => csvText(shortLabel(c, context.axisName, context.axisParameters))), "Compensation"];
  const lines = [header.join(",")];
  for (const file of files) {
    // Each column's statistic of the channel it names, on this file (empty where the file lacks it).
    const records = file.parameters ? recordsInColumnTerms(file.records, parameterColumns, file.parameters) : file.records;
    for (const [gateId, record] of records) {
      const stats = parameterColumns.map((c) => csvNumber(cellValue(record, c)));
      lines.push([...leadingCells(file, gateId, record, context), ...stats, csvText(file.compensation)].join(","));
    }
  }
  return `${lines.join("\n")}\n`;
}

/** "All parameters": one row per parameter statistics entry; a gate not counted gives one empty row. */
export function allParametersCsv(files: readonly CsvFile[], context: CsvContext): string {
  const lines = [[...LEADING, ...ALL_PARAMETERS, "Compensation"].join(",")];
  for (const file of files) {
    for (const [gateId, record] of file.records) {
      const leading = leadingCells(file, gateId, record, context);
      const compensation = csvText(file.compensation);
      if (record.error) {
        lines.push([...leading, ...ALL_PARAMETERS.map(() => ""), compensation].join(","));
        continue;
      }
      for (const p of record.parameter_stats ?? []) {
        const values = [p.mean, p.median, p.geometric_mean, p.std_dev, p.cv, p.robust_cv, p.min, p.max].map(csvNumber);
        lines.push([...leading, csvText(file.displayName(p.param_index)), csvText(p.param_name ?? ""), ...values, compensation].join(","));
      }
    }
  }
  return `${lines.join("\n")}\n`;
}
