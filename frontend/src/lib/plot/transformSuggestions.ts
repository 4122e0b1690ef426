// Transform suggestions of the core become the default scale of an axis, while the scales the
// analyst chose stay as they are.

import type { Invoke, SpilloverArgs } from "../bridge/commands";
import { isTransformKind, type TransformKind } from "../transforms";
import type { PlotView } from "./viewState";

export type Suggestions = ReadonlyMap<number, TransformKind>;

/**
 * The suggestion per parameter index, made on the values the plots show: compensated with the
 * matrix in force when there is one. A failure gives none.
 */
export async function loadSuggestions(path: string, call: Invoke, spillover: SpilloverArgs = {}): Promise<Suggestions> {
  try {
    const entries = await call("suggest_transforms", { path, ...spillover });
    const map = new Map<number, TransformKind>();
    for (const e of entries ?? []) if (isTransformKind(e.suggested_transform)) map.set(e.param_index, e.suggested_transform);
    return map;
  } catch (error) {
    console.warn("Transform suggestions failed:", error);
    return new Map();
  }
}

/** The axes of a view whose scale is not the analyst's and whose parameter has another suggestion. */
export function suggestedChanges(view: PlotView, suggestions: Suggestions): { axis: "x" | "y"; kind: TransformKind }[] {
  const changes: { axis: "x" | "y"; kind: TransformKind }[] = [];
  const x = suggestions.get(view.xParamIndex);
  if (!view.xScaleChosen && x && x !== view.xTransform) changes.push({ axis: "x", kind: x });
  const y = suggestions.get(view.yParamIndex);
  if (!view.yScaleChosen && y && y !== view.yTransform) changes.push({ axis: "y", kind: y });
  return changes;
}
