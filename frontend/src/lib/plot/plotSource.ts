// What every plot kind is given by its panel: the file, the population with its definition for
// the core, and the compensation in force.

import { usableRange } from "./ranges";
import { histogramRequest, type SpilloverArgs } from "./requests";
import type { TransformKind } from "../transforms";
import type { ScatterAnswer } from "../bridge/wire/plot";
export type { DensityAnswer, HistogramAnswer, ScatterAnswer } from "../bridge/wire/plot";

export interface PlotSource {
  path: string;
  /** The gate store's definition of the shown population; null for all events. */
  gate: unknown;
  /** Why the population cannot be defined for this file, or null. */
  populationError: string | null;
  populationGateId: string | null;
  spillover: SpilloverArgs;
  /** Raised by every change of this file's compensation: the same request then asks again. */
  compensationVersion: number;
}

/** The histogram request of the shown population of a source. */
export function sourceHistogram(source: PlotSource, parameterIndex: number, scale: TransformKind, bins: number) {
  return histogramRequest({ path: source.path, parameterIndex, gate: source.gate, scale, bins, spillover: source.spillover });
}

/** Another open file whose histogram an overlay compares. */
export interface ComparedFile {
  path: string;
  name: string;
  spillover: SpilloverArgs;
  /** The file's place in the open files, which picks its colour. */
  position: number;
}

export function toFloat64(values: ArrayLike<number | null>): Float64Array {
  // A plain loop: a mapping callback per value cost a first plot's 100,000 values 15 ms and more.
  const out = new Float64Array(values.length);
  for (let i = 0; i < out.length; i++) out[i] = values[i] ?? NaN;
  return out;
}

/** A scatter answer as the plot keeps it: the values as numbers (NaN for null) and usable axis ranges. */
export interface ScatterShown {
  xs: Float64Array;
  ys: Float64Array;
  xRange: { min: number; max: number };
  yRange: { min: number; max: number };
  /** The population's extremes, beyond the ranges' ends (a gate drawn to an axis's end reaches them). */
  extent: { x: { min: number; max: number } | null; y: { min: number; max: number } | null };
  /** The label codes of the shown points, with the set they belong to (colour by gate). */
  labels: { setId: string; codes: number[] } | null;
  population: number;
  displayed: number;
  /** Raised by every answer, so that what depends on the shown points asks again. */
  serial: number;
}

/** An extent of the core's answer when both of its ends are numbers. */
export function finiteExtent(extent: { min: number | null; max: number | null } | null | undefined): { min: number; max: number } | null {
  if (!extent || typeof extent.min !== "number" || typeof extent.max !== "number") return null;
  return Number.isFinite(extent.min) && Number.isFinite(extent.max) ? { min: extent.min, max: extent.max } : null;
}

export function scatterShown(answer: ScatterAnswer, labelSetId: string | null | undefined, serial: number): ScatterShown {
  const xs = toFloat64(answer.x_values);
  const ys = toFloat64(answer.y_values);
  return {
    xs,
    ys,
    xRange: usableRange(answer.x_range, xs),
    yRange: usableRange(answer.y_range, ys),
    extent: { x: finiteExtent(answer.x_extent), y: finiteExtent(answer.y_extent) },
    labels: labelSetId && answer.label_codes ? { setId: String(labelSetId), codes: answer.label_codes } : null,
    population: answer.population_events,
    displayed: answer.displayed_events,
    serial,
  };
}
