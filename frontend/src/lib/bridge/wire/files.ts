// What the core answers about an opened FCS file (the fields the page reads).

export interface FcsParameter {
  index: number;
  short_name: string;
  long_name: string | null;
  bit_width?: number;
  range?: number;
  derived?: boolean;
}

export interface SpilloverMatrix {
  channels: string[];
  values: number[];
  size: number;
  is_valid: boolean;
}

export type SpilloverProblem =
  | { kind: "bad_channel_count"; value: string }
  | { kind: "wrong_entry_count"; n: number; expected: number; actual: number }
  | { kind: "non_numeric"; value: string }
  | { kind: "unknown_channel"; channel: string }
  | { kind: "duplicate_channel"; channel: string }
  | { kind: string; [detail: string]: unknown };

export interface FileWarning {
  kind: string;
  message?: string;
  keyword?: string;
  problem?: SpilloverProblem;
  used_instead?: string | null;
}

export interface FcsInfo {
  total_events: number;
  parameter_count: number;
  sample_name: string | null;
  parameters: FcsParameter[];
  has_compensation: boolean;
  spillover?: SpilloverMatrix | null;
  warnings: FileWarning[];
}
