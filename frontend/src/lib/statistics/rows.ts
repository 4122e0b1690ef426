// The rows of the statistics table: each file's gate hierarchy, depth first, with siblings sorted
// within their parent; the value and text of each cell; and the rows as tab-separated text.

import { isPercentColumn, shortLabel, type StatsColumn } from "./columns";
import type { ChannelParameter } from "../gates/types";
import type { GateStatistics, ParameterStatistics, StatsGate } from "./batch";

export interface StatsFile {
  path: string;
  name: string;
}

export interface StatsRow {
  key: string;
  file: StatsFile;
  gate: StatsGate;
  depth: number;
}

export type ResultsByFile = Map<string, Map<string, GateStatistics>>;

const collator = new Intl.Collator(undefined, { numeric: true });

export function cellValue(record: GateStatistics | undefined, column: StatsColumn): number | undefined {
  if (!record || record.error) return undefined;
  let value: unknown;
  if (column.kind === "population") value = record[column.key];
  else value = record.parameter_stats?.find((p) => p.param_index === column.paramIndex)?.[column.stat];
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** Orders two gates of one file; a missing value sorts after a present one in both directions. */
function compareGates(
  a: StatsGate,
  b: StatsGate,
  sortColumn: string | null,
  descending: boolean,
  columns: readonly StatsColumn[],
  records: Map<string, GateStatistics> | undefined,
): number {
  if (sortColumn === null || sortColumn === "file_name") return 0;
  if (sortColumn === "gate_name") {
    const order = collator.compare(a.name, b.name);
    return descending ? -order : order;
  }
  const column = columns.find((c) => c.id === sortColumn);
  if (!column) return 0;
  const va = cellValue(records?.get(a.id), column);
  const vb = cellValue(records?.get(b.id), column);
  if (va === undefined && vb === undefined) return 0;
  if (va === undefined) return 1;
  if (vb === undefined) return -1;
  return descending ? vb - va : va - vb;
}

export function buildRows(
  files: readonly StatsFile[],
  gates: readonly StatsGate[],
  results: ResultsByFile,
  columns: readonly StatsColumn[],
  sortColumn: string | null,
  descending: boolean,
): StatsRow[] {
  const ordered = [...files];
  if (sortColumn === "file_name") {
    ordered.sort((a, b) => (descending ? -1 : 1) * collator.compare(a.name, b.name));
  }
  const ids = new Set(gates.map((g) => g.id));
  const childrenOf = new Map<string | null, StatsGate[]>();
  for (const g of gates) {
    const parent = g.parentId != null && ids.has(g.parentId) && g.parentId !== g.id ? g.parentId : null;
    childrenOf.set(parent, [...(childrenOf.get(parent) ?? []), g]);
  }
  const rows: StatsRow[] = [];
  for (const file of ordered) {
    const records = results.get(file.path);
    const sorted = (list: StatsGate[]) => (sortColumn === null ? list : [...list].sort((a, b) => compareGates(a, b, sortColumn, descending, columns, records)));
    const seen = new Set<string>();
    const walk = (parent: string | null, depth: number) => {
      for (const gate of sorted(childrenOf.get(parent) ?? [])) {
        if (seen.has(gate.id)) continue;
        seen.add(gate.id);
        rows.push({ key: `${file.path}\u0000${gate.id}`, file, gate, depth });
        walk(gate.id, depth + 1);
      }
    };
    walk(null, 0);
  }
  return rows;
}

export interface CellFormats {
  integer: (n: number) => string;
  decimal: (n: number) => string;
  /** A percentage (0 to 100) with its sign; two decimals and "%" when not given. */
  percent?: (n: number) => string;
}

export function cellText(value: number | undefined, column: StatsColumn, formats: CellFormats): string {
  if (value === undefined) return "-";
  if (column.kind === "population" && column.key === "count") return formats.integer(value);
  if (isPercentColumn(column)) return formats.percent ? formats.percent(value) : `${value.toFixed(2)}%`;
  return formats.decimal(value);
}

export interface GeoCoverage {
  used: number;
  total: number;
  excludedShare: number;
  flagged: boolean;
}

/** How many of a population's values its geometric mean covers (only positive values have a logarithm). */
export function geoCoverage(stats: ParameterStatistics | undefined): GeoCoverage | null {
  if (!stats || typeof stats.geometric_mean_n !== "number" || typeof stats.count !== "number" || stats.count <= 0) {
    return null;
  }
  const used = stats.geometric_mean_n;
  const total = stats.count;
  const excludedShare = (total - used) / total;
  return { used, total, excludedShare, flagged: excludedShare > 0.1 };
}

/** The rows as tab-separated text: a header line, then one line per row, values unformatted. */
export function copyText(
  rows: readonly StatsRow[],
  columns: readonly StatsColumn[],
  results: ResultsByFile,
  showFile: boolean,
  displayName: (index: number) => string,
  /** The parameters `displayName` belongs to (see `shortLabel`). */
  parameters?: readonly ChannelParameter[],
): string {
  const header = [...(showFile ? ["File"] : []), "Population", ...columns.map((c) => shortLabel(c, displayName, parameters))];
  const lines = rows.map((row) => {
    const record = results.get(row.file.path)?.get(row.gate.id);
    const values = columns.map((c) => {
      const v = cellValue(record, c);
      return v === undefined ? "" : String(v);
    });
    return [...(showFile ? [row.file.name] : []), `${"  ".repeat(row.depth)}${row.gate.name}`, ...values].join("\t");
  });
  return [header.join("\t"), ...lines].join("\n");
}

/** Shift + click: the rows from the anchor to the clicked one, both included. */
export function rangeBetween(rows: readonly StatsRow[], anchor: string, clicked: string): string[] | null {
  const from = rows.findIndex((r) => r.key === anchor);
  const to = rows.findIndex((r) => r.key === clicked);
  if (from < 0 || to < 0) return null;
  const [lo, hi] = from <= to ? [from, to] : [to, from];
  return rows.slice(lo, hi + 1).map((r) => r.key);
}
