// The data requests of each plot kind: which command, with which arguments, and the key that
// decides whether a redraw needs a new answer or can keep the one it has.

import type { CommandCall, CommandName, SpilloverArgs } from "../bridge/commands";
import type { TransformKind } from "../transforms";

export type { SpilloverArgs } from "../bridge/commands";

/** A plot's data request: the command call and the key that tells whether it must be asked again. */
export type Request<C extends CommandName = CommandName> = CommandCall<C> & { key: string };

export const DENSITY_BINS = 256;
export const CONTOUR_BINS = 128;

type Matrix = Required<SpilloverArgs>;

/** The matrix of a compensated file; null when both keys are not there. */
function matrixOf(s: SpilloverArgs): Matrix | null {
  return s.spilloverValues !== undefined && s.spilloverChannels !== undefined
    ? { spilloverChannels: s.spilloverChannels, spilloverValues: s.spilloverValues }
    : null;
}

function spilloverPart(s: SpilloverArgs): SpilloverArgs {
  return matrixOf(s) ?? {};
}

/** The population as part of a request key: the definition the core is sent. */
export function populationKey(gate: unknown): string {
  return gate === null || gate === undefined ? "" : JSON.stringify(gate);
}

function keyOf(parts: unknown[]): string {
  return JSON.stringify(parts);
}

export interface ScatterInputs {
  path: string;
  xIndex: number;
  yIndex: number;
  gate: unknown;
  maxEvents: number;
  labelSetId: string | null;
  spillover: SpilloverArgs;
}

export function scatterRequest(i: ScatterInputs): Request<"get_gated_scatter_data" | "get_compensated_scatter_data"> {
  const args = {
    path: i.path,
    xIndex: i.xIndex,
    yIndex: i.yIndex,
    gate: i.gate,
    maxEvents: i.maxEvents,
    labelSetId: i.labelSetId,
  };
  const key = keyOf(["scatter", i.path, i.xIndex, i.yIndex, populationKey(i.gate), (i.spillover.spilloverValues ?? []).join(","), i.labelSetId, i.maxEvents]);
  const matrix = matrixOf(i.spillover);
  return matrix ? { command: "get_compensated_scatter_data", args: { ...args, ...matrix }, key } : { command: "get_gated_scatter_data", args, key };
}

/**
 * Colours of the displayed points by a third parameter. The population and the matrix are sent
 * along so that the colours can come from the same events as the points.
 */
export function coloredScatterRequest(i: ScatterInputs, colorIndex: number): Request<"get_colored_scatter_data"> {
  return {
    command: "get_colored_scatter_data",
    args: {
      path: i.path,
      xIndex: i.xIndex,
      yIndex: i.yIndex,
      colorIndex,
      maxEvents: i.maxEvents,
      gate: i.gate,
      ...spilloverPart(i.spillover),
    },
    key: keyOf([scatterRequest(i).key, colorIndex]),
  };
}

export interface DensityInputs {
  path: string;
  xIndex: number;
  yIndex: number;
  gate: unknown;
  bins: number;
  xScale: TransformKind;
  yScale: TransformKind;
  spillover: SpilloverArgs;
}

export function densityRequest(i: DensityInputs): Request<"get_density_data" | "get_compensated_density_data"> {
  const args = {
    path: i.path,
    xIndex: i.xIndex,
    yIndex: i.yIndex,
    gate: i.gate,
    xBins: i.bins,
    yBins: i.bins,
    xScale: i.xScale,
    yScale: i.yScale,
  };
  const key = keyOf(["density", i.path, i.xIndex, i.yIndex, populationKey(i.gate), (i.spillover.spilloverValues ?? []).join(","), i.xScale, i.yScale, i.bins]);
  const matrix = matrixOf(i.spillover);
  return matrix ? { command: "get_compensated_density_data", args: { ...args, ...matrix }, key } : { command: "get_density_data", args, key };
}

export interface HistogramInputs {
  path: string;
  parameterIndex: number;
  gate: unknown;
  scale: TransformKind;
  bins: number;
  spillover: SpilloverArgs;
  axis?: { min: number; max: number };
}

export function histogramRequest(i: HistogramInputs): Request<"get_histogram_data"> {
  return {
    command: "get_histogram_data",
    args: {
      path: i.path,
      parameterIndex: i.parameterIndex,
      gate: i.gate,
      scale: i.scale,
      bins: i.bins,
      ...(i.axis ? { axisMin: i.axis.min, axisMax: i.axis.max } : {}),
      ...spilloverPart(i.spillover),
    },
    key: keyOf([
      "histogram",
      i.path,
      i.parameterIndex,
      (i.spillover.spilloverValues ?? []).join(","),
      i.scale,
      i.bins,
      populationKey(i.gate),
      i.axis ? [i.axis.min, i.axis.max] : null,
    ]),
  };
}

/** Keeps only the answer of the latest request: a slow answer to an older one is dropped. */
export class LatestRequest {
  #generation = 0;
  #key: string | null = null;

  get key(): string | null {
    return this.#key;
  }

  /** Forgets the last key, so that the same request asks again (after a compensation change). */
  clear(): void {
    this.#key = null;
  }

  /** Null when the key is unchanged; else a check that answers whether the call is still current. */
  begin(key: string): (() => boolean) | null {
    if (key === this.#key) return null;
    this.#key = key;
    const generation = ++this.#generation;
    return () => generation === this.#generation;
  }

  /** Starts a round that is not keyed (every call asks). */
  next(): () => boolean {
    const generation = ++this.#generation;
    return () => generation === this.#generation;
  }
}
