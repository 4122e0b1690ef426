// Backgating: behind the points of the shown population, the points of the population it was
// gated from (its ancestors joined, or all events for a top-level gate), drawn in grey.

import { scatterRequest, type SpilloverArgs } from "../requests";
import type { GateSpec } from "../../gates/types";

export const BACKGATE_COLORS = { dark: 0x555555, light: 0xbbbbbb } as const;
export const BACKGATE_ALPHA = 0.3;

export interface BackgateInputs {
  path: string;
  xIndex: number;
  yIndex: number;
  maxEvents: number;
  spillover: SpilloverArgs;
}

/** The request of the parent population's points, or null when nothing is shown behind. */
export function backgateRequest(
  chainOf: (gateId: string, path: string) => GateSpec | null,
  populationGateId: string | null,
  inputs: BackgateInputs,
): ReturnType<typeof scatterRequest> | null {
  if (populationGateId === null) return null;
  const gate = chainOf(populationGateId, inputs.path);
  return scatterRequest({ ...inputs, gate, labelSetId: null });
}
