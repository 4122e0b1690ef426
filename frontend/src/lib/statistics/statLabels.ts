// The statistics a table column can show, and their short English labels (the English catalogue's
// column names).

import englishStats from "../i18n/en/stats";

export type PopulationKey = "count" | "percent_of_total" | "percent_of_parent";
export type ParameterStat = "median" | "mean" | "geometric_mean" | "cv" | "robust_cv" | "std_dev" | "min" | "max";

export const POPULATION_LABELS: Readonly<Record<PopulationKey, string>> = englishStats.populationStat;
export const STAT_LABELS: Readonly<Record<ParameterStat, string>> = englishStats.parameterStat;
