// What a file's compensation is called: its badge status, the word written in exports, the space
// its gates are exported in, and the check made before the gating model's gates are created.

import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import { sameMatrix, type FileCompensation } from "./matrix";

export type CompensationStatus = "on" | "on*" | "mismatch" | "unreadable" | null;

/** A matrix fits a file when each of its channels names one of the file's parameters. */
export function matrixFits(matrix: { channels: string[] }, info: FcsInfo): boolean {
  const names = new Set(info.parameters.flatMap((p) => [p.short_name, p.long_name ?? ""]).map((n) => n.toLowerCase()));
  return matrix.channels.every((c) => names.has(c.toLowerCase()));
}

export function compensationStatus(state: FileCompensation | undefined, embedded: SpilloverMatrix | null | undefined, info: FcsInfo): CompensationStatus {
  if (state?.isApplied && state.matrix) {
    if (!matrixFits(state.matrix, info)) return "mismatch";
    return embedded && !sameMatrix(embedded, state.matrix) ? "on*" : "on";
  }
  const unreadable = info.warnings?.some((w) => (w.kind === "spillover_unreadable" && !w.used_instead) || w.kind === "legacy_comp_unsupported");
  return unreadable ? "unreadable" : null;
}

/** The word the statistics and batch exports write for a file's compensation. */
export function compensationWord(status: CompensationStatus): string {
  if (status === "unreadable") return "off (file matrix unreadable)";
  return status ?? "off";
}

export type ExportSpace = { kind: "uncompensated" } | { kind: "acquisition" } | { kind: "matrix"; channels: string[]; values: number[] } | { kind: "mismatch" };

/** The compensation space gates of a file are exported in. */
export function gateExportSpace(state: FileCompensation | undefined, embedded: SpilloverMatrix | null | undefined, info: FcsInfo): ExportSpace {
  if (!state?.isApplied || !state.matrix) return { kind: "uncompensated" };
  if (embedded && sameMatrix(embedded, state.matrix)) return { kind: "acquisition" };
  if (matrixFits(state.matrix, info)) return { kind: "matrix", channels: state.matrix.channels, values: state.matrix.values };
  return { kind: "mismatch" };
}

export type Gx4Check = "ok" | "use-acquisition" | "use-raw";

/**
 * The gating model fits its gates on the file's acquisition compensation when it has a usable one
 * that fits, else on uncompensated data; the file must be in the same space before they are made.
 */
export function gx4CompensationCheck(state: FileCompensation | undefined, embedded: SpilloverMatrix | null, info: FcsInfo): Gx4Check {
  const on = state?.isApplied === true && !!state.matrix;
  if (embedded?.is_valid && matrixFits(embedded, info)) {
    return on && sameMatrix(state?.matrix, embedded) ? "ok" : "use-acquisition";
  }
  return on ? "use-raw" : "ok";
}
