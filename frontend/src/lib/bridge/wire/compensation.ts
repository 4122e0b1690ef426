// The answers of automatic compensation and of FMO thresholds.

export interface AutoCompensationResult {
  channels: string[];
  values: number[];
  size: number;
  diagnostics: {
    channel: string;
    positive_count: number;
    negative_count: number;
    positive_median: number;
    negative_median: number;
    stain_index: number | null;
    spillover_values: number[];
  }[];
}

export interface FmoThreshold {
  channel: string;
  threshold: number;
  fmo_median: number;
  fmo_spread: number;
  gate_boundary: number;
}
