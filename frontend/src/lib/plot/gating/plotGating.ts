// Gating on a two-parameter plot: which gates it shows, the order in which a press goes to the
// drawing tool, a handle of the selected gate, the gate under the pointer or the pan, drags that
// reshape a gate, double-clicks that drill into one, and new shapes handed to the gate store.

import type { SceneGate } from "../figureScene";
import type { InteractionCallbacks, InteractionMode } from "../interaction";
import type { CanvasContent } from "../render/twoParameterCanvas";
import type { Point, ViewportTransform } from "../viewport";
import type { PlotTheme } from "../../theme.svelte";
import { GateDrawingTool, type DrawnShape, type PopulationExtent, type TempShape } from "./drawingTool";
import { GateEditor } from "./gateEditor";
import { firstContaining, gatesShownOnPlot, handleAt, hitTest, toStoredOrientation, type ShownGate } from "./geometry";
import { markerOfLabel } from "../../gates/names";
import { drawnOrigin } from "../../gates/origin";
import { percentText } from "../../gates/panelText";
import { GateOverlay, type OverlayGate } from "./gateOverlay";
import type { DrawingTool, GateCount, GateOrigin, GateRecord, GateSpec, NewGate, TwoAxisSpec } from "../../gates/types";

/** What a plot asks of the gate store. */
export interface PlotGateStore {
  addGate(added: Pick<NewGate, "gate" | "parentId" | "origin">): string;
  addQuadrantGates(
    x: number,
    y: number,
    cx: number,
    cy: number,
    parentId: string | null,
    axisNames: { x: string; y: string } | undefined,
    options: { origin?: GateOrigin; path?: string },
  ): string[];
  withChannels<G extends GateSpec>(gate: G, path?: string | null): G;
  evaluateGate(id: string, path: string): Promise<unknown>;
  commitGateDrag(id: string, gate: GateSpec, path: string): Promise<void>;
  selectGate(id: string | null): void;
  getGateResult(id: string, path: string): GateCount | undefined;
}

/** The colour of a proposed step's boundary on the plot. */
const PROPOSED_COLOR = "#f0a030";

export interface PlotGatingState {
  path: string;
  populationGateId: string | null;
  xIndex: number;
  yIndex: number;
  /** Display names of the axes, then their channel names: quadrant names come from their markers. */
  axisLabels: { x: readonly string[]; y: readonly string[] };
  gates: readonly GateRecord[];
  selectedGateId: string | null;
  drawingMode: DrawingTool | null;
  theme: PlotTheme;
  /** A proposed step's boundary shown on these axes: drawn only, never selected or edited. */
  proposed?: { gate: TwoAxisSpec; label: string } | null;
}

export interface PlotCanvasLike {
  transform: ViewportTransform;
  interaction: { setMode(mode: InteractionMode): void; resetView(): void };
  redraw(): void;
}

/** The percentage line of a gate's label: of the parent when known, else of all events. */
export function labelLines(name: string, count: GateCount | undefined): string[] {
  if (!count) return [name];
  return [name, percentText(count.percentOfParent ?? count.percent)];
}

/** The quadrant axes' markers, given only when both axes name one. */
export function quadrantAxes(labels: PlotGatingState["axisLabels"]): { x: string; y: string } | undefined {
  const pick = (list: readonly string[]) => list.map(markerOfLabel).find((m) => m !== null) ?? null;
  const x = pick(labels.x);
  const y = pick(labels.y);
  return x && y ? { x, y } : undefined;
}

export class TwoParameterGating {
  readonly #overlay: GateOverlay;
  readonly #store: PlotGateStore;
  readonly #kind: "scatter" | "map";
  readonly #ondrill: (gateId: string) => void;
  #canvas: PlotCanvasLike | null = null;
  #state: PlotGatingState | null = null;
  #shown: ShownGate[] = [];
  #temp: TempShape | null = null;
  #preview: { id: string; gate: TwoAxisSpec; transposed: boolean; group?: string } | null = null;
  readonly #tool: GateDrawingTool;
  readonly #editor: GateEditor;

  constructor(resolution: number, store: PlotGateStore, kind: "scatter" | "map", ondrill: (gateId: string) => void) {
    this.#overlay = new GateOverlay(resolution);
    this.#store = store;
    this.#kind = kind;
    this.#ondrill = ondrill;
    this.#tool = new GateDrawingTool({
      onGateComplete: (shape) => void this.#completed(shape),
      onTempGateUpdate: (shape) => {
        this.#temp = shape;
        this.#canvas?.redraw();
      },
    });
    this.#editor = new GateEditor((_id, gate) => {
      if (this.#preview) this.#preview = { ...this.#preview, gate };
      this.#canvas?.redraw();
    });
  }

  get container() {
    return this.#overlay.container;
  }

  /** The plot's own content, followed by the gates on every frame. */
  content(...inner: CanvasContent[]): CanvasContent {
    return {
      update: (transform) => {
        for (const c of inner) c.update(transform);
        this.#draw(transform);
      },
    };
  }

  readonly callbacks: InteractionCallbacks = {
    onPointerDown: (pixel, data) => this.#down(pixel, data),
    onPointerMove: (pixel, data) => this.#move(pixel, data),
    onPointerUp: (pixel, data) => this.#up(pixel, data),
    onDoubleClick: (pixel, data) => this.#doubleClick(pixel, data),
  };

  attach(canvas: PlotCanvasLike): void {
    this.#canvas = canvas;
    this.#tool.setTransform(canvas.transform);
  }

  /** The population's extremes, which a rectangle drawn to the end of an axis reaches. */
  setExtent(extent: PopulationExtent | null): void {
    this.#tool.setExtent(extent);
  }

  setState(state: PlotGatingState): void {
    const before = this.#state;
    this.#state = state;
    this.#shown = gatesShownOnPlot(state.gates, state.populationGateId, state.xIndex, state.yIndex);
    this.#tool.setParamIndices(state.xIndex, state.yIndex);
    if (!before || before.drawingMode !== state.drawingMode || before.xIndex !== state.xIndex || before.yIndex !== state.yIndex) {
      this.#applyMode(state.drawingMode);
    }
    this.#canvas?.redraw();
  }

  #applyMode(mode: DrawingTool | null): void {
    const drawsHere = mode !== null && !(this.#kind === "scatter" && mode === "range");
    if (drawsHere) this.#tool.startDrawing(mode);
    else this.#tool.cancel();
    this.#canvas?.interaction.setMode(mode === null ? "pan" : "draw");
  }

  /** The gates shown on the plot with their labels, for a figure: none selected, no edit in progress. */
  exportGates(): SceneGate[] {
    const state = this.#state;
    if (!state) return [];
    return this.#shown.map((s) => ({
      gate: s.gate,
      color: s.record.color,
      label: labelLines(s.record.name, this.#store.getGateResult(s.record.id, state.path)),
      quadrantGroup: s.record.quadrant_group_id,
    }));
  }

  #draw(transform: ViewportTransform): void {
    const state = this.#state;
    if (!state) return;
    const preview = this.#preview;
    const items: OverlayGate[] = this.#shown.map((s) => {
      let gate = s.gate;
      if (preview?.id === s.record.id) gate = preview.gate;
      else if (preview?.group && s.record.quadrant_group_id === preview.group && gate.type === "quadrant" && preview.gate.type === "quadrant") {
        gate = { ...gate, center_x: preview.gate.center_x, center_y: preview.gate.center_y };
      }
      return {
        id: s.record.id,
        gate,
        color: s.record.color,
        selected: s.record.id === state.selectedGateId,
        label: labelLines(s.record.name, this.#store.getGateResult(s.record.id, state.path)),
        quadrantGroup: s.record.quadrant_group_id,
      };
    });
    if (state.proposed) {
      items.push({ id: "proposed-step", gate: state.proposed.gate, color: PROPOSED_COLOR, selected: false, label: [state.proposed.label] });
    }
    this.#overlay.draw(transform, items, this.#temp, state.theme);
  }

  #down(pixel: Point, data: Point): boolean {
    const state = this.#state;
    const canvas = this.#canvas;
    if (!state || !canvas) return false;
    if (this.#tool.tool !== null) return this.#tool.handleDrawStart(pixel, data);
    const t = canvas.transform;
    const selected = this.#shown.find((s) => s.record.id === state.selectedGateId);
    const handle = selected ? handleAt(selected.gate, pixel, t) : null;
    if (selected && handle) {
      this.#startDrag(selected, data, handle.kind, handle.index);
      return true;
    }
    const hit = hitTest(this.#shown, pixel, data, t);
    if (hit) {
      this.#store.selectGate(hit.record.id);
      this.#startDrag(hit, data, "body", 0);
      return true;
    }
    this.#store.selectGate(null);
    return false;
  }

  #startDrag(shown: ShownGate, data: Point, kind: Parameters<GateEditor["startDrag"]>[3], index: number): void {
    const t = this.#canvas!.transform;
    this.#editor.setAxes({ x: t.xMapping, y: t.yMapping });
    this.#editor.startDrag(shown.record.id, shown.gate, data, kind, index);
    this.#preview = { id: shown.record.id, gate: shown.gate, transposed: shown.transposed, group: shown.record.quadrant_group_id };
  }

  #move(pixel: Point, data: Point): void {
    if (this.#tool.tool !== null) this.#tool.handleDrawMove(pixel, data);
    else if (this.#editor.isDragging()) this.#editor.drag(data);
  }

  #up(pixel: Point, data: Point): void {
    if (this.#tool.tool !== null) {
      this.#tool.handleDrawEnd(pixel, data);
      return;
    }
    const preview = this.#preview;
    const done = this.#editor.endDrag();
    this.#preview = null;
    const state = this.#state;
    if (!done || !preview || !state) return;
    if (done.changed || this.#kind === "map") {
      void this.#store.commitGateDrag(done.id, toStoredOrientation(done.gate, preview.transposed), state.path).catch((error) => {
        console.warn("Saving the moved gate failed:", error);
      });
    }
    this.#canvas?.redraw();
  }

  #doubleClick(pixel: Point, data: Point): void {
    if (this.#tool.tool === "polygon" && this.#tool.handleDoubleClick(pixel, data)) return;
    const canvas = this.#canvas;
    if (!canvas) return;
    const found = (this.#kind === "scatter" ? firstContaining(this.#shown, data) : null) ?? hitTest(this.#shown, pixel, data, canvas.transform);
    if (found) this.#ondrill(found.record.id);
    else canvas.interaction.resetView();
    if (this.#kind === "scatter" && this.#tool.tool === "polygon") this.#tool.restart();
  }

  async #completed(shape: DrawnShape): Promise<void> {
    const state = this.#state;
    if (!state) return;
    const store = this.#store;
    let ids: string[];
    if (shape.type === "quadrant") {
      ids = store.addQuadrantGates(
        shape.x_param_index,
        shape.y_param_index,
        shape.center_x,
        shape.center_y,
        state.populationGateId,
        quadrantAxes(state.axisLabels),
        { origin: drawnOrigin("quadrant"), path: state.path },
      );
    } else {
      const tool = shape.type;
      ids = [store.addGate({ gate: store.withChannels(shape, state.path), parentId: state.populationGateId, origin: drawnOrigin(tool) })];
    }
    for (const id of ids) {
      await store.evaluateGate(id, state.path).catch((error) => console.warn("Counting the new gate failed:", error));
    }
  }

  destroy(): void {
    this.#tool.cancel();
    this.#overlay.destroy();
  }
}
