// The statistics a table column can show, and their short English labels (the English catalogue's
// column names are these).

export type PopulationKey = "count" | "percent_of_total" | "percent_of_parent";
export type ParameterStat = "median" | "mean" | "geometric_mean" | "cv" | "robust_cv" | "std_dev" | "min" | "max";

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
