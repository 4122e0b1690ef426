// Range gates on a histogram: bands over the full height between each gate's bounds, drawn with
// the range tool, selected by a press inside, and resized by dragging an edge.

import { Container, Graphics } from "pixi.js";
import { TextPool } from "../render/textPool";
import { cssColorToNumber } from "../scatterColors";
import { paramsMapping, type AxisMapping, type TransformSpec } from "../../transforms";
import type { Rect } from "../viewport";
import type { PlotTheme } from "../../theme.svelte";
import { EDGE_PX } from "./drawingTool";
import { rangeGatesShown } from "./geometry";
import { drawnOrigin } from "../../gates/origin";
import { labelLines } from "./plotGating";
import { drawLabelPill } from "./labelPill";
import type { DrawingTool, GateCount, GateOrigin, GateRecord, GateSpec, NewGate, RangeSpec } from "../../gates/types";

const EDGE_GRAB_PX = 10;
const MIN_RANGE_DRAG_PX = 5;
const DRAWN_COLOR = 0x4fc3f7;

export interface HistogramGateStore {
  addGate(added: Pick<NewGate, "gate" | "parentId" | "origin">): string;
  withChannels<G extends GateSpec>(gate: G, path?: string | null): G;
  updateGate(id: string, gate: GateSpec, path?: string | null, options?: { snapshot?: boolean }): void;
  evaluateGate(id: string, path: string): Promise<unknown>;
  selectGate(id: string | null): void;
  getGateResult(id: string, path: string): GateCount | undefined;
}

export interface HistogramGatingState {
  path: string;
  populationGateId: string | null;
  parameterIndex: number;
  /** The X axis: its transform and range. */
  axis: TransformSpec | null;
  gates: readonly GateRecord[];
  selectedGateId: string | null;
  drawingMode: DrawingTool | null;
  theme: PlotTheme;
  /**
   * The population's smallest and largest value: a range drawn to the end of the axis reaches them
   * (the axis stops short of the outermost events, the gate counts them all).
   */
  extent?: { min: number; max: number } | null;
}

export interface HistogramHostLike {
  getCanvas(): HTMLCanvasElement;
  getViewport(): Rect;
  render(): void;
}

type Press = { kind: "band"; from: number; to: number } | { kind: "edge"; id: string; edge: "min" | "max"; moved: boolean };

export class HistogramGating {
  readonly container = new Container({ label: "range-gates" });
  #g = new Graphics();
  #pills = new Graphics();
  #texts: TextPool;
  #host: HistogramHostLike;
  #store: HistogramGateStore;
  #state: HistogramGatingState | null = null;
  #press: Press | null = null;
  #listeners: [string, (e: PointerEvent) => void][] = [];
  /** Told when an edge starts or stops being dragged, for the plot's hint. */
  onResizing: (resizing: boolean) => void = () => {};

  constructor(host: HistogramHostLike, store: HistogramGateStore, resolution: number) {
    this.#host = host;
    this.#store = store;
    this.#texts = new TextPool(resolution);
    this.container.addChild(this.#g, this.#pills, this.#texts.container);
    const canvas = host.getCanvas();
    const on = (type: string, handler: (e: PointerEvent) => void) => {
      canvas.addEventListener(type, handler as EventListener);
      this.#listeners.push([type, handler]);
    };
    on("pointerdown", (e) => this.#down(e));
    on("pointermove", (e) => this.#move(e));
    on("pointerup", (e) => this.#up(e));
    on("pointercancel", () => this.#cancel());
  }

  setState(state: HistogramGatingState): void {
    this.#state = state;
    if (state.drawingMode !== "range" && this.#press?.kind === "band") this.#press = null;
    this.#host.getCanvas().style.cursor = state.drawingMode === "range" ? "crosshair" : "default";
    this.#host.render();
  }

  #mapping(): AxisMapping | null {
    const axis = this.#state?.axis;
    return axis ? paramsMapping(axis) : null;
  }

  #shown(): (GateRecord & { gate: RangeSpec })[] {
    const s = this.#state;
    return s ? rangeGatesShown(s.gates, s.populationGateId, s.parameterIndex) : [];
  }

  #pixelOf(value: number, m: AxisMapping, v: Rect): number {
    return v.x + m.forward(value) * v.width;
  }

  #valueAt(x: number, m: AxisMapping, v: Rect): number {
    const fraction = v.width > 0 ? Math.min(1, Math.max(0, (x - v.x) / v.width)) : 0;
    return m.inverse(fraction);
  }

  #x(e: PointerEvent): number {
    return e.clientX - this.#host.getCanvas().getBoundingClientRect().left;
  }

  /** The edge within grab distance of x: gates in display order, the min edge before the max edge. */
  #edgeAt(x: number, m: AxisMapping, v: Rect): { id: string; edge: "min" | "max" } | null {
    for (const r of this.#shown()) {
      for (const edge of ["min", "max"] as const) {
        if (Math.abs(this.#pixelOf(r.gate[edge], m, v) - x) <= EDGE_GRAB_PX) return { id: r.id, edge };
      }
    }
    return null;
  }

  #bandAt(x: number, m: AxisMapping, v: Rect): GateRecord | null {
    return this.#shown().find((r) => x >= this.#pixelOf(r.gate.min, m, v) && x <= this.#pixelOf(r.gate.max, m, v)) ?? null;
  }

  #down(e: PointerEvent): void {
    const state = this.#state;
    const m = this.#mapping();
    if (e.button !== 0 || !state || !m) return;
    const v = this.#host.getViewport();
    const x = this.#x(e);
    if (x < v.x || x > v.x + v.width) return;
    this.#host.getCanvas().setPointerCapture?.(e.pointerId);
    if (state.drawingMode === "range") {
      this.#press = { kind: "band", from: x, to: x };
      this.#host.render();
      return;
    }
    const edge = this.#edgeAt(x, m, v);
    if (edge) {
      this.#store.selectGate(edge.id);
      this.#press = { kind: "edge", ...edge, moved: false };
      this.onResizing(true);
      return;
    }
    this.#store.selectGate(this.#bandAt(x, m, v)?.id ?? null);
  }

  #move(e: PointerEvent): void {
    const state = this.#state;
    const m = this.#mapping();
    if (!state || !m) return;
    const v = this.#host.getViewport();
    const x = this.#x(e);
    const press = this.#press;
    if (!press) {
      const canvas = this.#host.getCanvas();
      canvas.style.cursor = state.drawingMode === "range" ? "crosshair" : this.#edgeAt(x, m, v) ? "ew-resize" : this.#bandAt(x, m, v) ? "pointer" : "default";
      return;
    }
    if (press.kind === "band") {
      press.to = x;
      this.#host.render();
      return;
    }
    const record = this.#shown().find((r) => r.id === press.id);
    if (!record) return;
    const value = this.#valueAt(x, m, v);
    const g = record.gate;
    const next: RangeSpec = press.edge === "min" ? { ...g, min: Math.min(value, g.max) } : { ...g, max: Math.max(value, g.min) };
    // One undo step for the whole drag: the first move remembers the gate as it was.
    this.#store.updateGate(press.id, next, state.path, { snapshot: !press.moved });
    press.moved = true;
  }

  #up(e: PointerEvent): void {
    const press = this.#press;
    const state = this.#state;
    const m = this.#mapping();
    this.#press = null;
    this.#host.getCanvas().releasePointerCapture?.(e.pointerId);
    if (!press || !state || !m) return;
    if (press.kind === "edge") {
      this.onResizing(false);
      if (press.moved) void this.#store.evaluateGate(press.id, state.path).catch((error) => console.warn("Counting the gate failed:", error));
      return;
    }
    this.#host.render();
    const x = this.#x(e);
    if (Math.abs(x - press.from) < MIN_RANGE_DRAG_PX) return;
    const v = this.#host.getViewport();
    const a = this.#valueAt(press.from, m, v);
    const b = this.#valueAt(x, m, v);
    let min = Math.min(a, b);
    let max = Math.max(a, b);
    const extent = state.extent;
    if (extent) {
      if (Math.min(press.from, x) <= v.x + EDGE_PX) min = Math.min(min, extent.min);
      if (Math.max(press.from, x) >= v.x + v.width - EDGE_PX) max = Math.max(max, extent.max);
    }
    const gate: RangeSpec = { type: "range", param_index: state.parameterIndex, min, max };
    const id = this.#store.addGate({ gate: this.#store.withChannels(gate, state.path), parentId: state.populationGateId, origin: drawnOrigin("range") });
    void this.#store.evaluateGate(id, state.path).catch((error) => console.warn("Counting the new gate failed:", error));
  }

  #cancel(): void {
    if (this.#press?.kind === "edge") this.onResizing(false);
    this.#press = null;
    this.#host.render();
  }

  /** The range gates shown, with their labels, for a figure. */
  exportGates(): { min: number; max: number; color: string; label: string }[] {
    const state = this.#state;
    if (!state) return [];
    return this.#shown().map((r) => ({
      min: r.gate.min,
      max: r.gate.max,
      color: r.color,
      label: labelLines(r.name, this.#store.getGateResult(r.id, state.path)).join("\n"),
    }));
  }

  /** Draws the bands; called after every frame of the histogram. */
  draw(): void {
    const state = this.#state;
    const m = this.#mapping();
    const g = this.#g.clear();
    this.#pills.clear();
    this.#texts.begin();
    if (state && m) {
      const v = this.#host.getViewport();
      const clip = (x: number) => Math.min(v.x + v.width, Math.max(v.x, x));
      for (const r of this.#shown()) {
        const color = cssColorToNumber(r.color);
        const selected = r.id === state.selectedGateId;
        const x0 = clip(this.#pixelOf(r.gate.min, m, v));
        const x1 = clip(this.#pixelOf(r.gate.max, m, v));
        g.rect(x0, v.y, Math.max(0, x1 - x0), v.height).fill({ color, alpha: 0.2 });
        g.moveTo(x0, v.y)
          .lineTo(x0, v.y + v.height)
          .moveTo(x1, v.y)
          .lineTo(x1, v.y + v.height)
          .stroke({ width: selected ? 2 : 1.5, color });
        if (selected) {
          const mid = v.y + v.height / 2;
          for (const x of [x0, x1])
            g.rect(x - 4, mid - 4, 8, 8)
              .fill(0xffffff)
              .stroke({ width: 1, color });
        }
        this.#label(labelLines(r.name, this.#store.getGateResult(r.id, state.path)), (x0 + x1) / 2, v, color, state.theme);
      }
      const press = this.#press;
      if (press?.kind === "band") {
        const a = clip(Math.min(press.from, press.to));
        const b = clip(Math.max(press.from, press.to));
        g.rect(a, v.y, b - a, v.height)
          .fill({ color: DRAWN_COLOR, alpha: 0.2 })
          .stroke({ width: 1.5, color: DRAWN_COLOR });
      }
    }
    this.#texts.finish();
  }

  /** The label at the top centre of a band, 6 px below the top, held inside the viewport. */
  #label(lines: string[], cx: number, v: Rect, color: number, theme: PlotTheme): void {
    drawLabelPill(this.#pills, this.#texts, lines, color, theme, (w) => ({
      x: Math.min(Math.max(v.x, cx - w / 2), Math.max(v.x, v.x + v.width - w)),
      y: v.y + 6,
    }));
  }

  destroy(): void {
    const canvas = this.#host.getCanvas();
    for (const [type, handler] of this.#listeners) canvas.removeEventListener(type, handler as EventListener);
    try {
      this.container.destroy({ children: true });
    } catch {
      // The plot's renderer may have released it already.
    }
  }
}
