// What a plot shows: drill-down stacks of views (population, parameters, axis transforms), the
// settings of a plot panel, the grid cells, and the operations on stacks. Every operation
// answers the same list when nothing changes, so that no change is counted.

import { makeChannelRef, resolveChannel } from "../gates/channels";
import { ancestorsOf } from "../gates/hierarchy";
import type { ChannelParameter } from "../gates/types";
import { newId } from "../ids";
import type { PaletteName } from "./palettes";
import type { TransformKind } from "../transforms";

export type TransformParamMap = Record<string, number>;

export interface PlotView {
  id: string;
  populationGateId: string | null;
  xParamIndex: number;
  yParamIndex: number;
  xTransform: TransformKind;
  yTransform: TransformKind;
  xScaleChosen?: true;
  yScaleChosen?: true;
  xTransformParams?: TransformParamMap;
  yTransformParams?: TransformParamMap;
}

export type ViewStack = readonly PlotView[];

export type PlotType = "scatter" | "density" | "zebra" | "contour" | "histogram" | "overlay";
export const PLOT_TYPES: readonly PlotType[] = ["scatter", "density", "zebra", "contour", "histogram", "overlay"];
export type ColorMode = "none" | "parameter" | "gate";
export const COLOR_MODES: readonly ColorMode[] = ["none", "parameter", "gate"];

export interface PlotSettings {
  plotType: PlotType;
  colorMode: ColorMode;
  colorParamIndex: number;
  compareFiles: boolean;
  showBackgate: boolean;
  densityPalette: PaletteName;
  contourPalette: PaletteName;
  zebraPalette: PaletteName;
  zebraBands: number;
}

export interface GridCell extends PlotSettings {
  filePath: string | null;
  viewStack: ViewStack;
}

export type Layout = "1x1" | "1x2" | "2x1" | "2x2";
export const LAYOUTS: readonly Layout[] = ["1x1", "1x2", "2x1", "2x2"];
export const GRID_CELLS = 4;

export function defaultSettings(): PlotSettings {
  return {
    plotType: "scatter",
    colorMode: "none",
    colorParamIndex: 0,
    compareFiles: false,
    showBackgate: false,
    densityPalette: "jet",
    contourPalette: "viridis",
    zebraPalette: "jet",
    zebraBands: 16,
  };
}

export function newRootView(x = 0, y = 1): PlotView {
  return {
    id: newId(),
    populationGateId: null,
    xParamIndex: x,
    yParamIndex: y,
    xTransform: "linear",
    yTransform: "linear",
  };
}

/** The two parameters a file is first shown on: FSC-A against SSC-A when it has both, else its first two. */
export function defaultAxes(parameters: readonly ChannelParameter[]): [number, number] {
  const named = (name: string) => parameters.find((p) => p.short_name.trim().toUpperCase() === name)?.index;
  const x = named("FSC-A");
  const y = named("SSC-A");
  return x !== undefined && y !== undefined ? [x, y] : [0, 1];
}

/**
 * The stack shown on another file: each level's parameters re-bound from the channels they are
 * on the first file to the same channels on the second (by name, then marker, as gates are); a
 * parameter the second file does not have keeps its index. The same list when nothing moves.
 */
export function stackOnFile(stack: ViewStack, from: readonly ChannelParameter[], to: readonly ChannelParameter[]): ViewStack {
  return rebindStack(stack, from, to).stack;
}

/**
 * `stackOnFile`, with one exception: a level on a computed axis (an embedding's coordinate) that
 * the second file lacks would otherwise land on whatever column has its position there, so that
 * level shows the second file's first plot instead. `computedMissing` names those axes.
 */
export function rebindStack(
  stack: ViewStack,
  from: readonly (ChannelParameter & { derived?: boolean })[],
  to: readonly ChannelParameter[],
): { stack: ViewStack; computedMissing: string[] } {
  const missing: string[] = [];
  const rebind = (index: number): number | null => {
    const ref = makeChannelRef(from, index);
    if (!ref) return index;
    try {
      return resolveChannel(ref, index, to);
    } catch {
      if (!from.find((p) => p.index === index)?.derived) return index;
      if (!missing.includes(ref.name)) missing.push(ref.name);
      return null;
    }
  };
  let changed = false;
  const next = stack.map((view) => {
    let x = rebind(view.xParamIndex);
    let y = rebind(view.yParamIndex);
    if (x === null || y === null) [x, y] = defaultAxes(to);
    if (x === view.xParamIndex && y === view.yParamIndex) return view;
    changed = true;
    return { ...view, xParamIndex: x, yParamIndex: y };
  });
  return { stack: changed ? next : stack, computedMissing: missing };
}

export function newCell(): GridCell {
  return { ...defaultSettings(), filePath: null, viewStack: [newRootView()] };
}

/** The gates the stacks refer to: their names and parents. */
export interface GateNode {
  id: string;
  name: string;
  parentId?: string | null;
}

/** Ancestors from the outermost, then the gate itself. */
export function focusIds(gates: readonly GateNode[], id: string): string[] {
  return [
    ...ancestorsOf(gates, id)
      .map((g) => g.id)
      .reverse(),
    id,
  ];
}

function copyAxes(view: PlotView, populationGateId: string | null): PlotView {
  const copy: PlotView = { ...view, id: newId(), populationGateId };
  if (view.xTransformParams) copy.xTransformParams = { ...view.xTransformParams };
  if (view.yTransformParams) copy.yTransformParams = { ...view.yTransformParams };
  return copy;
}

/** Root (all events), then one level per id, each with the axes of the current view. */
export function applyFocusPath(stack: ViewStack, ids: readonly string[]): ViewStack {
  const current = stack[stack.length - 1];
  const first = stack[0];
  if (!current || !first || ids.length === 0 || current.populationGateId === ids[ids.length - 1]) return stack;
  const root: PlotView = first.populationGateId === null ? first : { ...first, populationGateId: null };
  return [root, ...ids.map((id) => copyAxes(current, id))];
}

export function goUpStack(stack: ViewStack): ViewStack {
  if (stack.length > 1) return stack.slice(0, -1);
  if (stack.length === 1 && stack[0].populationGateId !== null) return [{ ...stack[0], populationGateId: null }];
  return stack;
}

export function navigateStack(stack: ViewStack, level: number): ViewStack {
  if (level < 0 || stack.length === 0) return stack;
  if (level === 0) {
    if (stack.length === 1 && stack[0].populationGateId === null) return stack;
    return [{ ...stack[0], populationGateId: null }];
  }
  if (level < stack.length - 1) return stack.slice(0, level + 1);
  return stack;
}

export function setStackParams(stack: ViewStack, x: number, y: number): ViewStack {
  const current = stack[stack.length - 1];
  if (!current || (current.xParamIndex === x && current.yParamIndex === y)) return stack;
  const next: PlotView = { ...current, xParamIndex: x, yParamIndex: y };
  if (x !== current.xParamIndex) delete next.xScaleChosen;
  if (y !== current.yParamIndex) delete next.yScaleChosen;
  return [...stack.slice(0, -1), next];
}

/** `chosen` true marks the scale as the analyst's choice, false clears the mark, absent keeps it. */
export function setStackTransform(stack: ViewStack, axis: "x" | "y", kind: TransformKind, chosen?: boolean): ViewStack {
  const current = stack[stack.length - 1];
  if (!current) return stack;
  const kindKey = axis === "x" ? "xTransform" : "yTransform";
  const markKey = axis === "x" ? "xScaleChosen" : "yScaleChosen";
  const paramsKey = axis === "x" ? "xTransformParams" : "yTransformParams";
  const kindChanges = current[kindKey] !== kind;
  const marked = current[markKey] === true;
  const markChanges = chosen !== undefined && chosen !== marked;
  if (!kindChanges && !markChanges) return stack;
  const next: PlotView = { ...current, [kindKey]: kind };
  if (kindChanges) delete next[paramsKey];
  if (chosen === true) next[markKey] = true;
  else if (chosen === false) delete next[markKey];
  return [...stack.slice(0, -1), next];
}

/** The stack after a gate was deleted: up to the level before the first that showed it. */
export function stackWithoutGate(stack: ViewStack, gateId: string): ViewStack {
  const at = stack.findIndex((v) => v.populationGateId === gateId);
  if (at < 0) return stack;
  return at === 0 ? navigateStack(stack, 0) : stack.slice(0, at);
}

export interface Breadcrumb {
  id: string | null;
  name: string;
  /** The stack level the crumb leads to. */
  level: number;
}

/** "All Events", then the gate of each level that shows one that still exists. */
export function breadcrumbsOf(stack: ViewStack, gates: readonly GateNode[], allEvents: string): Breadcrumb[] {
  const byId = new Map(gates.map((g) => [g.id, g]));
  const crumbs: Breadcrumb[] = [{ id: null, name: allEvents, level: 0 }];
  stack.forEach((view, level) => {
    const gate = view.populationGateId === null ? undefined : byId.get(view.populationGateId);
    if (gate) crumbs.push({ id: gate.id, name: gate.name, level });
  });
  return crumbs;
}
