// What the gates panel writes beside each gate: the count line over the open files, the
// per-file lines, and the badge that tells a gate proposed by the model or cut from the data.

import { pageNumber, percentText as languagePercent } from "../format";
import type { GateCount, GateRecord, Translate } from "./types";

/** One decimal and the language's percent sign; a missing value shows "—". */
export function percentText(value: number | null | undefined): string {
  return value === null || value === undefined || !Number.isFinite(value) ? "—" : languagePercent(pageNumber, value, 1);
}

/** The short name of a file in the count line: the start of its name. */
export function shortFileName(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? name;
  return last.slice(0, 8);
}

/** One file's part of the count line; `name` is the file's whole name (the label's tooltip). */
export type CountEntry =
  | { kind: "count"; path: string; label: string; name: string; text: string; active: boolean; ofParent: boolean }
  | { kind: "error"; path: string; label: string; name: string; error: string; active: boolean };

export interface CountSource {
  getGateResult(gateId: string, path: string): GateCount | undefined;
  getGateError(gateId: string, path: string): string | undefined;
}

export interface PanelFile {
  path: string;
  name: string;
}

/**
 * The count line: with one file its percentage (of the parent when there is one); with several,
 * one entry per file that has a count or a failure, in file order.
 */
export function countLine(gateId: string, files: readonly PanelFile[], activePath: string | null, store: CountSource, t: Translate): CountEntry[] {
  const single = files.length === 1;
  return files.flatMap((f): CountEntry[] => {
    const result = store.getGateResult(gateId, f.path);
    const error = store.getGateError(gateId, f.path);
    const active = f.path === activePath;
    const label = single ? "" : shortFileName(f.name);
    if (result) {
      const ofParent = result.percentOfParent !== null && result.percentOfParent !== undefined;
      const text = single
        ? ofParent
          ? t("gating.list.ofParent", { percent: percentText(result.percentOfParent) })
          : percentText(result.percent)
        : ofParent
          ? `${percentText(result.percentOfParent)}${t("gating.list.parentSuffix")}`
          : percentText(result.percent);
      return [{ kind: "count", path: f.path, label, name: f.name, text, active, ofParent }];
    }
    if (error !== undefined) return [{ kind: "error", path: f.path, label, name: f.name, error, active }];
    return [];
  });
}

/** The gate kind word shown when no file is open. */
export function gateKindText(record: GateRecord, t: Translate): string {
  return record.gate.type === "boolean" ? t("gating.list.booleanBadge", { operation: record.gate.operation }) : t(`gating.gateTypes.${record.gate.type}`);
}

export type BadgeTone = "low" | "data" | "gx4" | "edited";
export interface Badge {
  label: string;
  tone: BadgeTone;
  tooltip: string;
}

const METHOD_KEYS: Record<string, string> = {
  valley: "copilot.actions.dataDrivenMethodValley",
  mixture: "copilot.actions.dataDrivenMethodMixture",
  lower_tail: "copilot.actions.dataDrivenMethodLowerTail",
  upper_tail: "copilot.actions.dataDrivenMethodUpperTail",
  quadrants: "copilot.actions.dataDrivenMethodQuadrants",
};
const CONFIDENCE_KEYS: Record<string, string> = {
  high: "copilot.actions.dataDrivenConfidenceHigh",
  moderate: "copilot.actions.dataDrivenConfidenceModerate",
  low: "copilot.actions.dataDrivenConfidenceLow",
};

/** The badge of a data-driven or model-proposed gate; other gates have none. */
export function originBadge(record: GateRecord, t: Translate): Badge | null {
  const data = record.dataProvenance;
  if (data) {
    const params = {
      method: METHOD_KEYS[data.method] ? t(METHOD_KEYS[data.method]) : data.method,
      confidence: CONFIDENCE_KEYS[data.confidence] ? t(CONFIDENCE_KEYS[data.confidence]) : data.confidence,
      parent: data.measuredIn ?? t("copilot.actions.dataDrivenWholeFile"),
    };
    if (data.editedByUser) {
      return { label: t("gating.list.editedBadge"), tone: "edited", tooltip: t("gating.list.editedFromDataDriven", params) };
    }
    return {
      label: t("gating.list.dataDrivenBadge"),
      tone: data.confidence === "low" ? "low" : "data",
      tooltip: t("copilot.actions.dataDrivenTooltip", params),
    };
  }
  const model = record.provenance;
  if (model?.source === "gx-4") {
    const params = { population: model.population };
    return model.editedByUser
      ? { label: t("gating.list.editedBadge"), tone: "edited", tooltip: t("gating.list.editedFromGx4", params) }
      : { label: t("copilot.actions.gx4Badge"), tone: "gx4", tooltip: t("gating.list.gx4Tooltip", params) };
  }
  return null;
}

/** Whether the boolean builder may create its gate. */
export function booleanReady(operation: "and" | "or" | "not", chosen: number): boolean {
  return operation === "not" ? chosen === 1 : chosen >= 2;
}
