// The columns of the statistics table: population columns (count and percentages) and
// per-parameter statistics, their identities, canonical orders and short labels, and the channel
// each parameter column means on every file.

import { makeChannelRef, refLabel, resolveChannel } from "../gates/channels";
import type { ChannelParameter, ChannelRef } from "../gates/types";
import type { GateStatistics } from "./batch";
import { POPULATION_LABELS, STAT_LABELS, type ParameterStat, type PopulationKey } from "./statLabels";

export { POPULATION_LABELS, STAT_LABELS, type ParameterStat, type PopulationKey } from "./statLabels";

/**
 * A parameter column names its parameter by the index on the file it was chosen on and by the
 * channel there (`channel`, as gates do), which finds the same channel on every other file.
 */
export type StatsColumn =
  { id: string; kind: "population"; key: PopulationKey } | { id: string; kind: "parameter"; stat: ParameterStat; paramIndex: number; channel?: ChannelRef };

export type ParameterColumn = Extract<StatsColumn, { kind: "parameter" }>;

export const POPULATION_KEYS: readonly PopulationKey[] = ["count", "percent_of_total", "percent_of_parent"];
export const PARAMETER_STATS: readonly ParameterStat[] = ["median", "mean", "geometric_mean", "cv", "robust_cv", "std_dev", "min", "max"];

export function populationColumn(key: PopulationKey): StatsColumn {
  return { id: `pop:${key}`, kind: "population", key };
}

/** The column of a statistic of a parameter; with `parameters`, it records the channel at that index. */
export function parameterColumn(paramIndex: number, stat: ParameterStat, parameters?: readonly ChannelParameter[]): ParameterColumn {
  const column: ParameterColumn = { id: `par:${paramIndex}:${stat}`, kind: "parameter", stat, paramIndex };
  const channel = parameters ? makeChannelRef(parameters, paramIndex) : undefined;
  if (channel) column.channel = channel;
  return column;
}

export function defaultColumns(): StatsColumn[] {
  return POPULATION_KEYS.map(populationColumn);
}

export const isPopulationKey = (v: unknown): v is PopulationKey => typeof v === "string" && (POPULATION_KEYS as readonly string[]).includes(v);
export const isParameterStat = (v: unknown): v is ParameterStat => typeof v === "string" && (PARAMETER_STATS as readonly string[]).includes(v);

/** Percentages: every population column but the count, and the two coefficients of variation. */
export function isPercentColumn(column: StatsColumn): boolean {
  if (column.kind === "population") return column.key !== "count";
  return column.stat === "cv" || column.stat === "robust_cv";
}

/**
 * The label used in copied text and CSV headers. With the parameters `displayName` belongs to,
 * the name is that of the column's channel there (its own name when that file lacks it).
 */
export function shortLabel(column: StatsColumn, displayName: (index: number) => string, parameters?: readonly ChannelParameter[]): string {
  if (column.kind === "population") return POPULATION_LABELS[column.key];
  return `${parameterName(column, displayName, parameters)} ${STAT_LABELS[column.stat]}`;
}

/** The display name of a parameter column's channel on the file of `displayName` (see `shortLabel`). */
export function parameterName(column: ParameterColumn, displayName: (index: number) => string, parameters?: readonly ChannelParameter[]): string {
  if (!parameters || !column.channel) return displayName(column.paramIndex);
  const index = columnIndexOn(column, parameters);
  return index === null ? refLabel(column.channel) : displayName(index);
}

/** Population columns always come first, in canonical order; toggling one keeps the others. */
export function togglePopulationColumn(columns: readonly StatsColumn[], key: PopulationKey): StatsColumn[] {
  const id = `pop:${key}`;
  if (columns.some((c) => c.id === id)) return columns.filter((c) => c.id !== id);
  const present = new Set(columns.filter((c) => c.kind === "population").map((c) => c.id));
  present.add(id);
  return [...POPULATION_KEYS.filter((k) => present.has(`pop:${k}`)).map(populationColumn), ...columns.filter((c) => c.kind === "parameter")];
}

/**
 * Appends each ticked parameter (index order) with each chosen statistic (canonical order);
 * `parameters` are those of the file the indices belong to, whose channels the columns record.
 */
export function addParameterColumns(
  columns: readonly StatsColumn[],
  paramIndices: Iterable<number>,
  stats: Iterable<ParameterStat>,
  parameters?: readonly ChannelParameter[],
): StatsColumn[] {
  const chosen = new Set(stats);
  const out = [...columns];
  const ids = new Set(out.map((c) => c.id));
  for (const index of [...new Set(paramIndices)].sort((a, b) => a - b)) {
    for (const stat of PARAMETER_STATS) {
      if (!chosen.has(stat)) continue;
      const column = parameterColumn(index, stat, parameters);
      if (!ids.has(column.id)) {
        out.push(column);
        ids.add(column.id);
      }
    }
  }
  return out;
}

/** The sorted distinct parameter indices the parameter columns ask for. */
export function parameterIndicesOf(columns: readonly StatsColumn[]): number[] {
  const indices = new Set<number>();
  for (const c of columns) if (c.kind === "parameter") indices.add(c.paramIndex);
  return [...indices].sort((a, b) => a - b);
}

// ---- the same channel on every file ----

/**
 * The index of a parameter column's channel among a file's parameters, bound as gates are (by
 * channel name, then marker); null when the file has no such channel or several. A column
 * without a channel reference means its index.
 */
export function columnIndexOn(column: ParameterColumn, parameters: readonly ChannelParameter[]): number | null {
  if (!column.channel) return column.paramIndex;
  try {
    return resolveChannel(column.channel, column.paramIndex, parameters);
  } catch {
    return null;
  }
}

/** The sorted distinct indices a file is asked for: those of the parameter columns' channels it has. */
export function parameterIndicesOn(columns: readonly StatsColumn[], parameters: readonly ChannelParameter[]): number[] {
  const indices = new Set<number>();
  for (const c of columns) {
    if (c.kind !== "parameter") continue;
    const index = columnIndexOn(c, parameters);
    if (index !== null) indices.add(index);
  }
  return [...indices].sort((a, b) => a - b);
}

/**
 * One file's records as the columns read them: each column's statistics under the column's own
 * index (`param_index` = the column's `paramIndex`), taken from the file's index of the column's
 * channel; a column whose channel the file lacks has none, so its cells stay empty. Records of
 * gates that were not counted stay as they are.
 */
export function recordsInColumnTerms(
  records: ReadonlyMap<string, GateStatistics>,
  columns: readonly StatsColumn[],
  parameters: readonly ChannelParameter[],
): Map<string, GateStatistics> {
  const wanted = new Map<number, number | null>();
  for (const c of columns) if (c.kind === "parameter" && !wanted.has(c.paramIndex)) wanted.set(c.paramIndex, columnIndexOn(c, parameters));
  const out = new Map<string, GateStatistics>();
  for (const [id, record] of records) {
    if (record.error || !record.parameter_stats) {
      out.set(id, record);
      continue;
    }
    const byIndex = new Map(record.parameter_stats.map((p) => [p.param_index, p]));
    const parameterStats = [];
    for (const [columnIndex, fileIndex] of wanted) {
      const found = fileIndex === null ? undefined : byIndex.get(fileIndex);
      if (found) parameterStats.push({ ...found, param_index: columnIndex });
    }
    out.set(id, { ...record, parameter_stats: parameterStats });
  }
  return out;
}
