// What the plots need of the gate store: the gate list with names, parents, colours and shapes,
// the gates as they apply to one file, and each gate's population as one definition for the core.

import { colorsFromMasks, cssColorToNumber, gateMask, labelMask, type MaskGate, type PlotPoints } from "./scatterColors";
import type { GateNode } from "./viewState";

export interface PlotGate extends GateNode {
  gate?: MaskGate;
  color?: string;
  visible?: boolean;
}

export interface PlotGateSource {
  readonly gates: readonly PlotGate[];
  /** The gate combined with its ancestors for the core; may throw a message. */
  getPopulationGate?(id: string, path: string): unknown;
  /** The gates re-bound to one file's channels (gates that do not apply to it left out). */
  displayGates?(path: string): readonly PlotGate[];
}

export type Population = { ok: true; gate: unknown } | { ok: false; error: string };

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The `gate` argument of a data request: null for all events, else the gate store's definition. */
export function populationOf(source: PlotGateSource, gateId: string | null, path: string): Population {
  if (gateId === null || !source.getPopulationGate) return { ok: true, gate: null };
  try {
    return { ok: true, gate: source.getPopulationGate(gateId, path) ?? null };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

export function gatesOnFile(source: PlotGateSource, path: string): readonly PlotGate[] {
  return source.displayGates ? source.displayGates(path) : source.gates;
}

/** Gates below a population at any depth (every gate of the file when all events are shown), in list order. */
export function descendantGates(gates: readonly PlotGate[], populationGateId: string | null): PlotGate[] {
  if (populationGateId === null) return [...gates];
  const inside = new Set([populationGateId]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const g of gates) {
      if (!inside.has(g.id) && g.parentId != null && inside.has(g.parentId)) {
        inside.add(g.id);
        grew = true;
      }
    }
  }
  return gates.filter((g) => g.id !== populationGateId && inside.has(g.id));
}

const isVisible = (g: PlotGate) => g.visible !== false;

/** Gates drawn on a two-parameter plot: visible children of the shown population on these two parameters. */
export function gatesShownOn(gates: readonly PlotGate[], populationGateId: string | null, xIndex: number, yIndex: number): PlotGate[] {
  const parentOk = (g: PlotGate) => (g.parentId ?? null) === populationGateId;
  return gates.filter((g) => {
    const spec = g.gate;
    if (!spec || !isVisible(g) || !parentOk(g) || !("x_param_index" in spec)) return false;
    const { x_param_index: gx, y_param_index: gy } = spec;
    return (gx === xIndex && gy === yIndex) || (gx === yIndex && gy === xIndex);
  });
}

export function visibleLabelGates(gates: readonly PlotGate[]): (PlotGate & { gate: { type: "label"; set_id: string; code: number } })[] {
  return gates.filter((g): g is PlotGate & { gate: { type: "label"; set_id: string; code: number } } => isVisible(g) && g.gate?.type === "label");
}

/** The label set whose codes a scatter plot coloured by gate asks for: that of the first visible label gate. */
export function labelSetToRequest(gates: readonly PlotGate[]): string | null {
  return visibleLabelGates(gates)[0]?.gate.set_id ?? null;
}

/**
 * Point colours by gate: the gates shown on the plot and the visible label gates of the
 * requested label set, in list order; each point takes the colour of the last that contains it.
 */
export function colorsByGate(
  gates: readonly PlotGate[],
  populationGateId: string | null,
  points: PlotPoints,
  labels: { setId: string; codes: ArrayLike<number> } | null,
): Uint32Array | null {
  const shown = new Set(gatesShownOn(gates, populationGateId, points.xIndex, points.yIndex).map((g) => g.id));
  const byId = new Map(gates.map((g) => [g.id, g.gate]));
  const masks: { mask: Uint8Array; color: number }[] = [];
  for (const g of gates) {
    const color = cssColorToNumber(g.color ?? "");
    if (shown.has(g.id) && g.gate) {
      masks.push({ mask: gateMask(g.gate, points, (id) => byId.get(id)), color });
    } else if (labels && isVisible(g) && g.gate?.type === "label" && g.gate.set_id === labels.setId) {
      masks.push({ mask: labelMask(labels.codes, g.gate.code), color });
    }
  }
  return colorsFromMasks(Math.min(points.xs.length, points.ys.length), masks);
}
