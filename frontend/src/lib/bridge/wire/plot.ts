// The plot data as the core answers it, and the axis transforms its requests name.

export type TransformKind = "linear" | "log" | "logicle" | "asinh" | "hyperlog";

/** An axis as a plot uses it: its kind and the data range mapped onto it. */
export interface AxisScale {
  type: TransformKind | string;
  min: number;
  max: number;
}

export interface ScatterAnswer {
  x_values: (number | null)[];
  y_values: (number | null)[];
  x_range: { min: number; max: number } | null;
  y_range: { min: number; max: number } | null;
  x_name: string;
  y_name: string;
  population_events: number;
  displayed_events: number;
  label_codes?: number[] | null;
  /** The smallest and largest finite value of the population (null without one). */
  x_extent?: { min: number; max: number } | null;
  y_extent?: { min: number; max: number } | null;
}

export interface DensityAnswer {
  x_bins: number;
  y_bins: number;
  counts: number[];
  max_count: number;
  x_min: number;
  x_max: number;
  y_min: number;
  y_max: number;
  x_name: string;
  y_name: string;
  displayed_events: number;
  /** As for the scatter answer. */
  x_extent?: { min: number; max: number } | null;
  y_extent?: { min: number; max: number } | null;
}

export interface HistogramAnswer {
  counts: number[];
  axis: { min: number; max: number } | null;
  name: string;
  population_events: number;
  /** The smallest and largest finite value of the population (null without one). */
  extent?: { min: number; max: number } | null;
}

export interface ColoredScatterAnswer {
  x_values: ArrayLike<number | null>;
  y_values: ArrayLike<number | null>;
  color_values: ArrayLike<number | null>;
  color_min: number | null;
  color_max: number | null;
}

export interface EmbeddingAnswer {
  xIndex: number;
  yIndex: number;
  xName?: string;
  yName?: string;
  embedded?: number;
  notEmbedded?: number;
}

export interface EmbeddingProgress {
  stage: string;
  overall: number;
  stageFraction?: number;
}

export interface TransformSuggestion {
  param_index: number;
  suggested_transform: string;
}
