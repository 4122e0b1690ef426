// The statistics table's settings: its columns, the files it covers and its sort. They are saved
// in the workspace file; every change made through the operations below raises `revision`.

import type { FcsParameter } from "../files/fcsInfo";
import { parameterReference } from "../plot/viewsWorkspace";
import { defaultColumns, isParameterStat, isPopulationKey, parameterColumn, populationColumn, type ParameterColumn, type StatsColumn } from "./columns";

export type StatsScope = "active" | "all";
/** A column id, or the Population ("gate_name") and File ("file_name") columns. */
export type SortKey = string;

export interface StatsTableSettings {
  columns: StatsColumn[];
  scope: StatsScope;
  sortColumn: SortKey | null;
  sortDescending: boolean;
}

export class StatsTableState {
  columns = $state<StatsColumn[]>(defaultColumns());
  scope = $state<StatsScope>("active");
  sortColumn = $state<SortKey | null>(null);
  sortDescending = $state(true);
  revision = $state(0);

  setColumns(columns: StatsColumn[]): void {
    this.columns = columns;
    this.revision += 1;
  }

  setScope(scope: StatsScope): void {
    if (scope === this.scope) return;
    this.scope = scope;
    this.revision += 1;
  }

  setSort(column: SortKey | null, descending: boolean): void {
    if (column === this.sortColumn && descending === this.sortDescending) return;
    this.sortColumn = column;
    this.sortDescending = descending;
    this.revision += 1;
  }

  /** A header click: descending first, then ascending, then no sort (the direction stays). */
  cycleSort(key: SortKey): void {
    if (this.sortColumn !== key) this.setSort(key, true);
    else if (this.sortDescending) this.setSort(key, false);
    else this.setSort(null, this.sortDescending);
  }

  /** Removes a column; removing the sort column clears the sort. */
  removeColumn(id: string): void {
    this.setColumns(this.columns.filter((c) => c.id !== id));
    if (this.sortColumn === id) this.setSort(null, this.sortDescending);
  }

  reset(): void {
    this.columns = defaultColumns();
    this.scope = "active";
    this.sortColumn = null;
    this.sortDescending = true;
  }

  restore(settings: StatsTableSettings): void {
    this.columns = settings.columns;
    this.scope = settings.scope;
    this.sortColumn = settings.sortColumn;
    this.sortDescending = settings.sortDescending;
  }
}

// ---- the workspace section ----

/** A parameter column's channel as saved: the one it records, else the one at its index. */
function columnReference(column: ParameterColumn, parameters: readonly FcsParameter[] | undefined) {
  if (!column.channel) return parameterReference(column.paramIndex, parameters);
  const ref: { paramIndex: number; channel: string; marker?: string } = { paramIndex: column.paramIndex, channel: column.channel.name };
  if (column.channel.marker) ref.marker = column.channel.marker;
  return ref;
}

export function writeStatsSection(state: StatsTableSettings, parameters: readonly FcsParameter[] | undefined) {
  return {
    columns: state.columns.map((c) =>
      c.kind === "population" ? { kind: "population", key: c.key } : { kind: "parameter", stat: c.stat, param: columnReference(c, parameters) },
    ),
    scope: state.scope,
    sortColumn: state.sortColumn,
    sortDescending: state.sortDescending,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * The index a saved parameter column means on these parameters: the single parameter carrying its
 * marker, else the single one with its channel name, else the saved index.
 */
function rebind(param: Record<string, unknown>, saved: number, parameters: readonly FcsParameter[]): number {
  const single = (list: FcsParameter[]) => (list.length === 1 ? list[0].index : null);
  if (typeof param.marker === "string") {
    const found = single(parameters.filter((p) => (p.long_name ?? "").trim() === param.marker));
    if (found !== null) return found;
  }
  if (typeof param.channel === "string") {
    const found = single(parameters.filter((p) => p.short_name === param.channel));
    if (found !== null) return found;
  }
  return saved;
}

/** The saved section against the given parameters; null when it cannot be read. */
export function readStatsSection(section: unknown, parameters: readonly FcsParameter[]): StatsTableSettings | null {
  if (!isObject(section) || !Array.isArray(section.columns)) return null;
  const columns: StatsColumn[] = [];
  const renamed = new Map<string, string>();
  for (const entry of section.columns) {
    if (!isObject(entry)) continue;
    let column: StatsColumn;
    let oldKey: string;
    if (entry.kind === "population" && isPopulationKey(entry.key)) {
      column = populationColumn(entry.key);
      oldKey = column.id;
    } else if (entry.kind === "parameter" && isParameterStat(entry.stat) && isObject(entry.param)) {
      const saved = entry.param.paramIndex;
      if (typeof saved !== "number" || !Number.isInteger(saved) || saved < 0) continue;
      const parameter = parameterColumn(rebind(entry.param, saved, parameters), entry.stat, parameters);
      // The channel saved with the column stays its channel, also when this file lacks it.
      if (typeof entry.param.channel === "string" && entry.param.channel.trim() !== "") {
        parameter.channel = { name: entry.param.channel };
        if (typeof entry.param.marker === "string" && entry.param.marker.trim() !== "") parameter.channel.marker = entry.param.marker.trim();
      }
      column = parameter;
      oldKey = `par:${saved}:${entry.stat}`;
    } else {
      continue;
    }
    if (!renamed.has(oldKey)) renamed.set(oldKey, column.id);
    if (!columns.some((c) => c.id === column.id)) columns.push(column);
  }
  let sortColumn: string | null = typeof section.sortColumn === "string" ? section.sortColumn : null;
  if (sortColumn !== null && (sortColumn.startsWith("pop:") || /^par:\d+:.+$/.test(sortColumn))) {
    sortColumn = renamed.get(sortColumn) ?? null;
  }
  return {
    columns,
    scope: section.scope === "all" ? "all" : "active",
    sortColumn,
    sortDescending: typeof section.sortDescending === "boolean" ? section.sortDescending : true,
  };
}
