// The statistics the core answers: per-gate batches and the correlation matrix.

export interface ParameterStatistics {
  param_index: number;
  param_name?: string;
  count?: number;
  mean?: number | null;
  median?: number | null;
  geometric_mean?: number | null;
  geometric_mean_n?: number | null;
  std_dev?: number | null;
  cv?: number | null;
  robust_cv?: number | null;
  min?: number | null;
  max?: number | null;
}

export interface GateStatistics {
  gate_id: string;
  count: number;
  total_events: number;
  percent_of_total: number | null;
  parent_count: number | null;
  percent_of_parent: number | null;
  parameter_stats: ParameterStatistics[];
  error?: string;
}

export interface GateStatsRequest {
  id: string;
  gate: unknown;
  ancestor_ids: string[];
  parameter_indices: number[] | null;
}

export interface CorrelationAnswer {
  param_names: string[];
  param_indices: number[];
  values: (number | null)[];
  size: number;
  n_events?: number;
  population_events?: number;
}
