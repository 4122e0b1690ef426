// Reshaping a gate on a plot by its body or its handles. The arithmetic is in data coordinates
// from the data point of the press; a body (or centre) moves by the pointer's travel along each
// axis as the plot shows it, so that on a log or logicle axis the shape keeps its size on screen
// instead of being stretched by a move of equal data units.

import type { AxisMapping } from "../../transforms";
import type { Point } from "../viewport";
import type { HandleKind } from "./geometry";
import type { EllipseSpec, TwoAxisSpec } from "../../gates/types";

export interface AxisMappings {
  x: AxisMapping;
  y: AxisMapping;
}

const IDENTITY: AxisMapping = { forward: (v) => v, inverse: (c) => c };
const LINEAR: AxisMappings = { x: IDENTITY, y: IDENTITY };

/** A value moved by a travel measured on the axis's display coordinate. */
function shift(mapping: AxisMapping, value: number, travel: number): number {
  return travel === 0 ? value : mapping.inverse(mapping.forward(value) + travel);
}

function ellipseRadius(g: EllipseSpec, index: number, p: Point): Partial<EllipseSpec> {
  const c = Math.cos(g.rotation);
  const s = Math.sin(g.rotation);
  const dx = p.x - g.center_x;
  const dy = p.y - g.center_y;
  return index % 2 === 1 ? { radius_x: Math.abs(c * dx + s * dy) } : { radius_y: Math.abs(c * dy - s * dx) };
}

type Side = "left" | "right" | "top" | "bottom";
/** Corners 0 top left, 1 top right, 2 bottom right, 3 bottom left; edges 0 top, 1 right, 2 bottom, 3 left. */
const CORNER_SIDES: Side[][] = [
  ["left", "top"],
  ["right", "top"],
  ["right", "bottom"],
  ["left", "bottom"],
];
const EDGE_SIDES: Side[][] = [["top"], ["right"], ["bottom"], ["left"]];

/** The shape after dragging handle (kind, index) from `from` to `to`. */
export function dragShape(start: TwoAxisSpec, kind: HandleKind, index: number, from: Point, to: Point, axes: AxisMappings = LINEAR): TwoAxisSpec {
  const du = axes.x.forward(to.x) - axes.x.forward(from.x);
  const dv = axes.y.forward(to.y) - axes.y.forward(from.y);
  const mx = (v: number) => shift(axes.x, v, du);
  const my = (v: number) => shift(axes.y, v, dv);
  switch (start.type) {
    case "rectangle": {
      const { x_min, x_max, y_min, y_max } = start;
      if (kind === "corner" || kind === "edge") {
        const next = { ...start };
        for (const side of (kind === "corner" ? CORNER_SIDES : EDGE_SIDES)[index] ?? []) {
          if (side === "left") next.x_min = Math.min(to.x, x_max);
          if (side === "right") next.x_max = Math.max(to.x, x_min);
          if (side === "top") next.y_max = Math.max(to.y, y_min);
          if (side === "bottom") next.y_min = Math.min(to.y, y_max);
        }
        return next;
      }
      return { ...start, x_min: mx(x_min), x_max: mx(x_max), y_min: my(y_min), y_max: my(y_max) };
    }
    case "polygon":
      if (kind === "vertex") return { ...start, vertices: start.vertices.map((v, i) => (i === index ? [to.x, to.y] : v)) };
      return { ...start, vertices: start.vertices.map(([x, y]) => [mx(x), my(y)]) };
    case "ellipse":
      if (kind === "radius") return { ...start, ...ellipseRadius(start, index, to) };
      return { ...start, center_x: mx(start.center_x), center_y: my(start.center_y) };
    case "quadrant":
      return { ...start, center_x: mx(start.center_x), center_y: my(start.center_y) };
  }
}

interface Drag {
  id: string;
  start: TwoAxisSpec;
  kind: HandleKind;
  index: number;
  from: Point;
  current: TwoAxisSpec;
}

/** One drag of a gate on a plot, from press to release. */
export class GateEditor {
  #drag: Drag | null = null;
  #axes: AxisMappings = LINEAR;
  readonly #onGateUpdate: (id: string, shape: TwoAxisSpec) => void;

  constructor(onGateUpdate: (id: string, shape: TwoAxisSpec) => void) {
    this.#onGateUpdate = onGateUpdate;
  }

  setAxes(axes: AxisMappings): void {
    this.#axes = axes;
  }

  startDrag(id: string, gate: TwoAxisSpec, data: Point, kind: HandleKind, index = 0): void {
    this.#drag = { id, start: gate, kind, index, from: data, current: gate };
  }

  drag(data: Point): TwoAxisSpec | null {
    const d = this.#drag;
    if (!d) return null;
    d.current = dragShape(d.start, d.kind, d.index, d.from, data, this.#axes);
    this.#onGateUpdate(d.id, d.current);
    return d.current;
  }

  /** The drag's result, and whether the shape changed at all. */
  endDrag(): { id: string; gate: TwoAxisSpec; changed: boolean } | null {
    const d = this.#drag;
    this.#drag = null;
    if (!d) return null;
    return { id: d.id, gate: d.current, changed: JSON.stringify(d.current) !== JSON.stringify(d.start) };
  }

  cancel(): void {
    this.#drag = null;
  }

  isDragging(): boolean {
    return this.#drag !== null;
  }

  /** The gate being dragged and its shape now, for the plot to show instead of the stored one. */
  get preview(): { id: string; gate: TwoAxisSpec } | null {
    return this.#drag ? { id: this.#drag.id, gate: this.#drag.current } : null;
  }
}
