// The columns of the statistics table: population columns (count and percentages) and
// per-parameter statistics, their identities, canonical orders and short labels.

export type PopulationKey = "count" | "percent_of_total" | "percent_of_parent";
export type ParameterStat = "median" | "mean" | "geometric_mean" | "cv" | "robust_cv" | "std_dev" | "min" | "max";

export type StatsColumn =
  | { id: string; kind: "population"; key: PopulationKey }
  | { id: string; kind: "parameter"; stat: ParameterStat; paramIndex: number };

export const POPULATION_KEYS: readonly PopulationKey[] = ["count", "percent_of_total", "percent_of_parent"];
export const PARAMETER_STATS: readonly ParameterStat[] = [
  "median",
  "mean",
  "geometric_mean",
  "cv",
  "robust_cv",
  "std_dev",
  "min",
  "max",
];

export const POPULATION_LABELS: Record<PopulationKey, string> = {
  count: "Count",
  percent_of_total: "% Total",
  percent_of_parent: "% Parent",
};
export const STAT_LABELS: Record<ParameterStat, string> = {
  mean: "Mean",
  median: "Median",
  geometric_mean: "Geo Mean",
  std_dev: "SD",
  cv: "CV",
  robust_cv: "rCV",
  min: "Min",
  max: "Max",
};

export function populationColumn(key: PopulationKey): StatsColumn {
  return { id: `pop:${key}`, kind: "population", key };
}

export function parameterColumn(paramIndex: number, stat: ParameterStat): StatsColumn {
  return { id: `par:${paramIndex}:${stat}`, kind: "parameter", stat, paramIndex };
}

export function defaultColumns(): StatsColumn[] {
  return POPULATION_KEYS.map(populationColumn);
}

export const isPopulationKey = (v: unknown): v is PopulationKey =>
  typeof v === "string" && (POPULATION_KEYS as readonly string[]).includes(v);
export const isParameterStat = (v: unknown): v is ParameterStat =>
  typeof v === "string" && (PARAMETER_STATS as readonly string[]).includes(v);

/** Percentages: every population column but the count, and the two coefficients of variation. */
export function isPercentColumn(column: StatsColumn): boolean {
  if (column.kind === "population") return column.key !== "count";
  return column.stat === "cv" || column.stat === "robust_cv";
}

/** The label used in copied text and CSV headers. */
export function shortLabel(column: StatsColumn, displayName: (index: number) => string): string {
  if (column.kind === "population") return POPULATION_LABELS[column.key];
  return `${displayName(column.paramIndex)} ${STAT_LABELS[column.stat]}`;
}

/** Population columns always come first, in canonical order; toggling one keeps the others. */
export function togglePopulationColumn(columns: readonly StatsColumn[], key: PopulationKey): StatsColumn[] {
  const id = `pop:${key}`;
  if (columns.some((c) => c.id === id)) return columns.filter((c) => c.id !== id);
  const present = new Set(columns.filter((c) => c.kind === "population").map((c) => c.id));
  present.add(id);
  return [
    ...POPULATION_KEYS.filter((k) => present.has(`pop:${k}`)).map(populationColumn),
    ...columns.filter((c) => c.kind === "parameter"),
  ];
}

/** Appends each ticked parameter (index order) with each chosen statistic (canonical order). */
export function addParameterColumns(
  columns: readonly StatsColumn[],
  paramIndices: Iterable<number>,
  stats: Iterable<ParameterStat>,
): StatsColumn[] {
  const chosen = new Set(stats);
  const out = [...columns];
  const ids = new Set(out.map((c) => c.id));
  for (const index of [...new Set(paramIndices)].sort((a, b) => a - b)) {
    for (const stat of PARAMETER_STATS) {
      if (!chosen.has(stat)) continue;
      const column = parameterColumn(index, stat);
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
