// Populations from event-level labels: the preview of a label file and its default column, the
// parameters offered for clustering, and one label gate per population of a label set.

import type { GateStore } from "./gateStore.svelte";
import type { GateOrigin } from "./types";
import type { LabelColumn, LabelSetSummary } from "../bridge/wire/gates";
export type { LabelColumn, LabelFilePreview, LabelSetSummary } from "../bridge/wire/gates";

/**
 * The column that most looks like labels: the fewest distinct values among columns that repeat
 * (more than one value, fewer than the sample's length); else the last column; none without columns.
 */
export function defaultLabelColumn(columns: readonly LabelColumn[]): number | null {
  let best: LabelColumn | null = null;
  for (const column of columns) {
    if (column.distinctInSample > 1 && column.distinctInSample < column.sample.length) {
      if (best === null || column.distinctInSample < best.distinctInSample) best = column;
    }
  }
  if (best) return best.index;
  return columns.length > 0 ? columns[columns.length - 1].index : null;
}

/** Scatter and time channels: a short name beginning FSC or SSC, or the name TIME. */
export function isScatterOrTime(shortName: string): boolean {
  const name = shortName.trim().toUpperCase();
  return name.startsWith("FSC") || name.startsWith("SSC") || name === "TIME";
}

export interface OfferedParameter {
  index: number;
  short_name: string;
  long_name?: string | null;
  derived?: boolean;
}

/** The measured parameters (computed columns such as embedding axes are left out). */
export function measuredParameters<P extends OfferedParameter>(parameters: readonly P[]): P[] {
  return parameters.filter((p) => !p.derived);
}

/** The "Markers only" choice: every measured parameter that is not scatter or time. */
export function markerParameters(parameters: readonly OfferedParameter[]): number[] {
  return measuredParameters(parameters)
    .filter((p) => !isScatterOrTime(p.short_name))
    .map((p) => p.index);
}

export type LabelGateStore = Pick<GateStore, "gates" | "removeGate" | "importedNames" | "addGate" | "asOneStep">;

/**
 * One label gate per population at the root, in the summary's order; the label gates of the same
 * set go first, so that importing a set again replaces its populations. One undo step.
 */
export function addLabelPopulations(store: LabelGateStore, summary: LabelSetSummary, origin: GateOrigin): string[] {
  return store.asOneStep(() => {
    for (const record of store.gates.filter((g) => g.gate.type === "label" && g.gate.set_id === summary.setId)) {
      store.removeGate(record.id);
    }
    const names = store.importedNames(summary.populations.map((p) => p.name));
    return summary.populations.map((p, i) => store.addGate({ gate: { type: "label", set_id: summary.setId, code: p.code }, name: names[i], origin }));
  });
}
