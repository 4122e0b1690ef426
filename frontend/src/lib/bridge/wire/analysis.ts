// The group statistics, tests and fits of the analysis dialogs, as the core reads and answers them.

type Num = number | null | undefined;

/** A group's summary as the core answers it (non-finite numbers arrive as null). */
export interface ChartSummary {
  label: string;
  count: number;
  mean: Num;
  median: Num;
  std_dev: Num;
  sem: Num;
  min: Num;
  max: Num;
  q1: Num;
  q3: Num;
  whisker_low: Num;
  whisker_high: Num;
  outliers?: readonly Num[];
  ci95_half_width: Num;
  cv?: Num;
}

/** One population group as the statistics commands read it. */
export interface StatTestGroup {
  label: string;
  file_path: string;
  gate: unknown;
  parent_gate: unknown;
  param_index: number;
  spillover_channels: string[] | null;
  spillover_values: number[] | null;
}

/** A labelled list of values sent with the request. */
export interface ValueGroup {
  label: string;
  values: number[];
}

export interface NormalityEntry {
  label: string;
  n: number;
  w: number | null;
  p_value: number | null;
  p_value_formatted?: string | null;
  refusal: "too_few" | "too_many" | "identical" | null;
}

export interface TestResult {
  test_name: string;
  statistic: number | null;
  p_value: number | null;
  p_value_formatted: string;
  significance: string;
  significant: boolean;
  degrees_of_freedom: number | null;
  denominator_degrees_of_freedom: number | null;
  method: string | null;
  group_labels: string[];
  difference: number | null;
  normality: NormalityEntry[];
}

export interface PairwiseComparison {
  group_a: string;
  group_b: string;
  group_a_index: number;
  group_b_index: number;
  p_adjusted: number | null;
  p_value_formatted: string;
  significance: string;
  significant: boolean;
}

export interface PairwiseResult {
  method: string;
  method_name: string;
  comparisons: PairwiseComparison[];
}

export interface ParameterInterval {
  value?: number;
  std_error: number | null;
  ci_lower: number | null;
  ci_upper: number | null;
}

export interface DoseResponseFit {
  bottom: number | null;
  top: number | null;
  ec50: number | null;
  log_ec50: number | null;
  hill_slope: number | null;
  r_squared: number | null;
  fitted_y: (number | null)[];
  residuals: (number | null)[];
  n_points: number;
  iterations: number;
  converged: boolean;
  slope_constraint_contradicted: boolean;
  confidence_intervals: {
    degrees_of_freedom: number;
    bottom: ParameterInterval;
    top: ParameterInterval;
    log_ec50: ParameterInterval;
    hill_slope: ParameterInterval;
    ec50: { lower: number | null; upper: number | null };
  } | null;
  ci_unavailable: "too_few_points" | "singular" | "not_converged" | null;
  excluded: { index?: number; concentration: number | null; reason: string }[];
  curve_x: (number | null)[];
  curve_y: (number | null)[];
}

export interface Generation {
  number: number;
  event_count: number;
  fraction: number;
  peak_intensity: number | null;
  mean_intensity: number | null;
  std_dev: number | null;
  precursors: number | null;
}

export interface ProliferationResult {
  division_index: number | null;
  proliferation_index: number | null;
  percent_divided: number | null;
  expansion_index: number | null;
  replication_index: number | null;
  precursor_count: number | null;
  peak_ratio: number | null;
  total_events: number;
  unassigned_events: number;
  generations_modelled: number;
  generations: Generation[];
}
