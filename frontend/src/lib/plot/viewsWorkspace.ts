// The plot sections of the workspace file: `plotView` (the main plot's current view, read by
// older versions) and `views` (layout, main settings and stack, grid cells). Reading never
// fails: every invalid value falls back to its default.

import type { FcsParameter } from "../files/fcsInfo";
import { isPaletteName } from "./palettes";
import { isTransformKind } from "../transforms";
import {
  applyFocusPath,
  COLOR_MODES,
  defaultSettings,
  focusIds,
  GRID_CELLS,
  LAYOUTS,
  newCell,
  newRootView,
  PLOT_TYPES,
  type ColorMode,
  type GateNode,
  type GridCell,
  type Layout,
  type PlotSettings,
  type PlotType,
  type PlotView,
  type TransformParamMap,
  type ViewStack,
} from "./viewState";

export interface ParameterReference {
  paramIndex: number;
  channel?: string;
  marker?: string;
}

export function parameterReference(index: number, parameters: readonly FcsParameter[] | undefined): ParameterReference {
  const p = parameters?.find((q) => q.index === index);
  const ref: ParameterReference = { paramIndex: index };
  if (p) {
    ref.channel = p.short_name;
    if (p.long_name && p.long_name.trim() !== "") ref.marker = p.long_name;
  }
  return ref;
}

type ParameterList = readonly FcsParameter[] | undefined;

function writeAxis(view: PlotView, axis: "x" | "y", parameters: ParameterList) {
  const index = axis === "x" ? view.xParamIndex : view.yParamIndex;
  const params = axis === "x" ? view.xTransformParams : view.yTransformParams;
  const out: Record<string, unknown> = {
    ...parameterReference(index, parameters),
    transform: axis === "x" ? view.xTransform : view.yTransform,
  };
  if (params && Object.keys(params).length > 0) out.transformParams = { ...params };
  if ((axis === "x" ? view.xScaleChosen : view.yScaleChosen) === true) out.scaleChosen = true;
  return out;
}

function writeStack(stack: ViewStack, parameters: ParameterList) {
  return stack.map((view) => ({
    populationGateId: view.populationGateId,
    x: writeAxis(view, "x", parameters),
    y: writeAxis(view, "y", parameters),
  }));
}

function writeSettings(s: PlotSettings, parameters: ParameterList) {
  const out: Record<string, unknown> = {
    plotType: s.plotType,
    colorMode: s.colorMode,
    compareFiles: s.compareFiles,
    showBackgate: s.showBackgate,
    densityPalette: s.densityPalette,
    contourPalette: s.contourPalette,
    zebraPalette: s.zebraPalette,
    zebraBands: s.zebraBands,
  };
  if (s.colorMode === "parameter") out.colorParam = parameterReference(s.colorParamIndex, parameters);
  return out;
}

export interface ViewSectionsInput {
  stack: ViewStack;
  layout: Layout;
  main: PlotSettings;
  grid: readonly GridCell[];
  /** The parameters of a file (the active file for null). */
  parametersOf: (path: string | null) => ParameterList;
}

export function writeViewSections(input: ViewSectionsInput): { plotView: object; views: object } {
  const current = input.stack[input.stack.length - 1];
  const active = input.parametersOf(null);
  return {
    plotView: {
      populationGateId: current.populationGateId,
      xParamIndex: current.xParamIndex,
      yParamIndex: current.yParamIndex,
    },
    views: {
      layout: input.layout,
      main: { ...writeSettings(input.main, active), viewStack: writeStack(input.stack, active) },
      grid: input.grid.map((cell) => {
        const parameters = input.parametersOf(cell.filePath);
        return {
          ...writeSettings(cell, parameters),
          filePath: cell.filePath,
          viewStack: writeStack(cell.viewStack, parameters),
        };
      }),
    },
  };
}

// ---- reading ----

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isIndex = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0;

function member<T extends string>(value: unknown, list: readonly T[], fallback: T): T {
  return typeof value === "string" && (list as readonly string[]).includes(value) ? (value as T) : fallback;
}

function readTransformParams(value: unknown): TransformParamMap | undefined {
  if (!isObject(value)) return undefined;
  const out: TransformParamMap = {};
  for (const [k, v] of Object.entries(value)) if (typeof v === "number" && Number.isFinite(v)) out[k] = v;
  return Object.keys(out).length > 0 ? out : undefined;
}

function readLevel(entry: unknown): PlotView {
  if (!isObject(entry)) return newRootView();
  const x = isObject(entry.x) ? entry.x : {};
  const y = isObject(entry.y) ? entry.y : {};
  const view = newRootView(isIndex(x.paramIndex) ? x.paramIndex : 0, isIndex(y.paramIndex) ? y.paramIndex : 1);
  view.populationGateId = typeof entry.populationGateId === "string" ? entry.populationGateId : null;
  view.xTransform = isTransformKind(x.transform) ? x.transform : "linear";
  view.yTransform = isTransformKind(y.transform) ? y.transform : "linear";
  if (x.scaleChosen === true) view.xScaleChosen = true;
  if (y.scaleChosen === true) view.yScaleChosen = true;
  const xp = readTransformParams(x.transformParams);
  const yp = readTransformParams(y.transformParams);
  if (xp) view.xTransformParams = xp;
  if (yp) view.yTransformParams = yp;
  return view;
}

function readStack(value: unknown): PlotView[] {
  if (!Array.isArray(value) || value.length === 0) return [newRootView()];
  return value.map(readLevel);
}

function readSettings(value: Record<string, unknown>): PlotSettings {
  const d = defaultSettings();
  const colorParam = isObject(value.colorParam) ? value.colorParam : undefined;
  const bands = value.zebraBands;
  return {
    plotType: member<PlotType>(value.plotType, PLOT_TYPES, d.plotType),
    colorMode: member<ColorMode>(value.colorMode, COLOR_MODES, d.colorMode),
    colorParamIndex: colorParam && isIndex(colorParam.paramIndex) ? colorParam.paramIndex : d.colorParamIndex,
    compareFiles: typeof value.compareFiles === "boolean" ? value.compareFiles : d.compareFiles,
    showBackgate: typeof value.showBackgate === "boolean" ? value.showBackgate : d.showBackgate,
    densityPalette: isPaletteName(value.densityPalette) ? value.densityPalette : d.densityPalette,
    contourPalette: isPaletteName(value.contourPalette) ? value.contourPalette : d.contourPalette,
    zebraPalette: isPaletteName(value.zebraPalette) ? value.zebraPalette : d.zebraPalette,
    zebraBands: typeof bands === "number" && Number.isFinite(bands) ? Math.min(32, Math.max(4, Math.round(bands))) : d.zebraBands,
  };
}

/**
 * A stack checked against the gates: the first level loses a gate that is gone; a later level
 * is dropped when its gate is gone, and ends the stack when it has no gate or its gate is not a
 * child of the last kept level's gate.
 */
export function checkStack(stack: readonly PlotView[], gates: readonly GateNode[]): PlotView[] {
  const byId = new Map(gates.map((g) => [g.id, g]));
  if (stack.length === 0) return [newRootView()];
  const first = stack[0];
  const kept: PlotView[] = [first.populationGateId !== null && !byId.has(first.populationGateId) ? { ...first, populationGateId: null } : first];
  for (const level of stack.slice(1)) {
    if (level.populationGateId === null) break;
    const gate = byId.get(level.populationGateId);
    if (!gate) continue;
    if ((gate.parentId ?? null) !== kept[kept.length - 1].populationGateId) break;
    kept.push(level);
  }
  return kept;
}

export interface RestoredViews {
  stack: PlotView[];
  layout: Layout;
  main: PlotSettings;
  grid: GridCell[];
  requestedParams: { xParamIndex: number; yParamIndex: number };
}

/** The plot state of a workspace document, checked against its restored gates. */
export function readViewSections(doc: { views?: unknown; plotView?: unknown }, gates: readonly GateNode[]): RestoredViews {
  let stack: PlotView[];
  let layout: Layout = "1x1";
  let main = defaultSettings();
  let grid: GridCell[] = Array.from({ length: GRID_CELLS }, newCell);
  if (isObject(doc.views)) {
    const views = doc.views;
    layout = member<Layout>(views.layout, LAYOUTS, "1x1");
    const mainValue = isObject(views.main) ? views.main : {};
    main = readSettings(mainValue);
    stack = checkStack(readStack(mainValue.viewStack), gates);
    const cells = Array.isArray(views.grid) ? views.grid.slice(0, GRID_CELLS) : [];
    grid = cells.map((entry) => {
      if (!isObject(entry)) return newCell();
      return {
        ...readSettings(entry),
        filePath: typeof entry.filePath === "string" ? entry.filePath : null,
        viewStack: checkStack(readStack(entry.viewStack), gates),
      };
    });
    while (grid.length < GRID_CELLS) grid.push(newCell());
  } else {
    const legacy = isObject(doc.plotView) ? doc.plotView : {};
    const root = newRootView(isIndex(legacy.xParamIndex) ? legacy.xParamIndex : 0, isIndex(legacy.yParamIndex) ? legacy.yParamIndex : 1);
    const gateId = legacy.populationGateId;
    stack = [root];
    if (typeof gateId === "string" && gates.some((g) => g.id === gateId)) {
      stack = [...applyFocusPath(stack, focusIds(gates, gateId))];
    }
  }
  const current = stack[stack.length - 1];
  return {
    stack,
    layout,
    main,
    grid,
    requestedParams: { xParamIndex: current.xParamIndex, yParamIndex: current.yParamIndex },
  };
}
