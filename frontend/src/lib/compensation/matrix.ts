// Spillover matrices in the page: copies, exact equality and the identity.

import type { SpilloverMatrix } from "../files/fcsInfo";

/** One file's compensation: its matrix and whether it is in force. */
export interface FileCompensation {
  matrix: SpilloverMatrix | null;
  isApplied: boolean;
}

export function copyMatrix(m: SpilloverMatrix): SpilloverMatrix {
  return { channels: [...m.channels], values: [...m.values], size: m.size, is_valid: m.is_valid };
}

/** Same channel names in the same order and the same values, compared exactly. */
export function sameMatrix(a: SpilloverMatrix | null | undefined, b: SpilloverMatrix | null | undefined): boolean {
  if (!a || !b) return a === b;
  return (
    a.channels.length === b.channels.length &&
    a.channels.every((c, i) => c === b.channels[i]) &&
    a.values.length === b.values.length &&
    a.values.every((v, i) => v === b.values[i])
  );
}

export function identityValues(n: number): number[] {
  return Array.from({ length: n * n }, (_, i) => (i % (n + 1) === 0 ? 1 : 0));
}
