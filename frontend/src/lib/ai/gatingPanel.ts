// Rules of the AI-guided gating panel: the gating model's running text, which of its proposed
// gates are created under which parent, and the gate definition of a language-model suggestion.

import type { GateSpec } from "../gates/types";
import type { SuggestedModelGate } from "./prediction";
import type { GateSuggestion } from "./types";

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** The time shown while the gating model runs: elapsed against the estimate when there is one. */
export function elapsedText(elapsed: number, estimate: number, t: Translate): string {
  if (estimate > 0 && elapsed > estimate) return t("aiPanels.gating.model.elapsedLong", { elapsed });
  if (estimate > 0) return t("aiPanels.gating.model.elapsedOf", { elapsed, estimate: Math.round(estimate) });
  return t("aiPanels.gating.model.elapsed", { elapsed });
}

/**
 * The model's usable gates in creation order, each with the position of its parent in the list
 * (null at top level). A gate whose parent population gets no gate in this run is left out, and so
 * are the gates below it.
 */
export function modelGatePlan(gates: readonly SuggestedModelGate[]): { gate: SuggestedModelGate; parent: number | null }[] {
  const made = new Map<string, number>();
  const plan: { gate: SuggestedModelGate; parent: number | null }[] = [];
  for (const gate of gates) {
    let parent: number | null = null;
    if (gate.parent_population) {
      const p = made.get(gate.parent_population);
      if (p === undefined) continue;
      parent = p;
    }
    made.set(gate.population, plan.length);
    plan.push({ gate, parent });
  }
  return plan;
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

/**
 * The gate a suggestion describes, or the reason it cannot be made. Nothing is filled in: a
 * suggestion without its coordinates is refused rather than drawn at made-up ones.
 */
export function suggestionGate(s: GateSuggestion, t: Translate): GateSpec | string {
  const c = (s.coordinates && typeof s.coordinates === "object" ? s.coordinates : {}) as Record<string, unknown>;
  const x = num(s.x_parameter_index);
  const y = num(s.y_parameter_index);
  const need = (names: string[]): string | null => {
    const missing = names.filter((n) => (n === "x_parameter_index" ? x : n === "y_parameter_index" ? y : num(c[n])) === null);
    return missing.length ? t("aiPanels.gating.errors.missingCoordinates", { name: s.name, fields: missing.join(", ") }) : null;
  };
  switch (s.gate_type) {
    case "rectangle": {
      const missing = need(["x_parameter_index", "y_parameter_index", "x_min", "x_max", "y_min", "y_max"]);
      if (missing) return missing;
      return {
        type: "rectangle",
        x_param_index: x!,
        y_param_index: y!,
        x_min: num(c.x_min)!,
        x_max: num(c.x_max)!,
        y_min: num(c.y_min)!,
        y_max: num(c.y_max)!,
      };
    }
    case "ellipse": {
      const missing = need(["x_parameter_index", "y_parameter_index", "center_x", "center_y", "radius_x", "radius_y"]);
      if (missing) return missing;
      return {
        type: "ellipse",
        x_param_index: x!,
        y_param_index: y!,
        center_x: num(c.center_x)!,
        center_y: num(c.center_y)!,
        radius_x: num(c.radius_x)!,
        radius_y: num(c.radius_y)!,
        rotation: num(c.rotation) ?? 0,
      };
    }
    case "range": {
      const missing = need(["x_parameter_index", "min", "max"]);
      if (missing) return missing;
      return { type: "range", param_index: x!, min: num(c.min)!, max: num(c.max)! };
    }
    case "polygon": {
      const missing = need(["x_parameter_index", "y_parameter_index"]);
      if (missing) return missing;
      const raw = Array.isArray(c.vertices) ? c.vertices : [];
      const vertices: [number, number][] = [];
      for (const v of raw) {
        const px = Array.isArray(v) ? num(v[0]) : num((v as { x?: unknown })?.x);
        const py = Array.isArray(v) ? num(v[1]) : num((v as { y?: unknown })?.y);
        if (px === null || py === null) return t("aiPanels.gating.errors.missingCoordinates", { name: s.name, fields: "vertices" });
        vertices.push([px, py]);
      }
      if (vertices.length < 3) return t("aiPanels.gating.errors.missingCoordinates", { name: s.name, fields: "vertices" });
      return { type: "polygon", x_param_index: x!, y_param_index: y!, vertices };
    }
    default:
      return t("aiPanels.gating.errors.unsupportedType", { type: s.gate_type });
  }
}

/** A model name as the origin records it: its last path segment, without a ".gguf" ending. */
export function shortModelName(model: string | null | undefined): string {
  const last = (model ?? "").split(/[/\\]/).pop() ?? "";
  return last.replace(/\.gguf$/i, "");
}
