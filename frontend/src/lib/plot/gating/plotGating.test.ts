import { describe, expect, test, vi } from "vitest";
import { ViewportTransform, type Point } from "../viewport";
import { PLOT_THEMES } from "../../theme.svelte";
import { TwoParameterGating, quadrantAxes, type PlotGateStore } from "./plotGating";
import type { DrawingTool, GateRecord, RectangleSpec, TwoAxisSpec } from "../../gates/types";

// The overlay draws with the graphics library; here only what it is asked to draw matters.
vi.mock("./gateOverlay", () => ({
  GateOverlay: class {
    container = {};
    draw() {}
    destroy() {}
  },
}));

const rect = (x0: number, x1: number, y0: number, y1: number): RectangleSpec => ({
  type: "rectangle",
  x_param_index: 0,
  y_param_index: 1,
  x_min: x0,
  x_max: x1,
  y_min: y0,
  y_max: y1,
});
const record = (id: string, gate: TwoAxisSpec, extra: Partial<GateRecord> = {}): GateRecord => ({
  id,
  name: id,
  gate,
  color: "#3b82f6",
  parentId: null,
  ...extra,
});

/** A 400 × 400 plot over 0..400: one pixel per data unit. */
function harness(kind: "scatter" | "map", gates: GateRecord[], mode: DrawingTool | null = null) {
  const transform = new ViewportTransform();
  transform.setViewport({ x: 60, y: 20, width: 400, height: 400 });
  transform.setDataBounds(0, 400, 0, 400);
  const calls: unknown[][] = [];
  let selected: string | null = null;
  const store: PlotGateStore = {
    addGate: (...args) => (calls.push(["addGate", ...args]), "new"),
    addQuadrantGates: (...args) => (calls.push(["addQuadrantGates", ...args]), ["q0", "q1", "q2", "q3"]),
    withChannels: (gate) => gate,
    evaluateGate: async (...args) => calls.push(["evaluateGate", ...args]),
    commitGateDrag: async (...args) => void calls.push(["commitGateDrag", ...args]),
    selectGate: (id) => (selected = id),
    getGateResult: () => undefined,
  };
  const drilled: string[] = [];
  const modes: string[] = [];
  let resets = 0;
  const gating = new TwoParameterGating(1, store, kind, (id) => drilled.push(id));
  gating.attach({
    transform,
    interaction: { setMode: (m) => modes.push(m), resetView: () => resets++ },
    redraw: () => {},
  });
  const setState = (drawingMode: DrawingTool | null) =>
    gating.setState({
      path: "/a.fcs",
      populationGateId: null,
      xIndex: 0,
      yIndex: 1,
      axisLabels: { x: ["CD4"], y: ["CD8"] },
      gates,
      selectedGateId: selected,
      drawingMode,
      theme: PLOT_THEMES.dark,
    });
  setState(mode);
  const at = (x: number, y: number): [Point, Point] => [
    { x: 60 + x, y: 420 - y },
    { x, y },
  ];
  const cb = gating.callbacks;
  return {
    calls,
    drilled,
    modes,
    resets: () => resets,
    selected: () => selected,
    refresh: () => setState(mode),
    press: (x: number, y: number) => cb.onPointerDown!(...at(x, y)),
    move: (x: number, y: number) => cb.onPointerMove!(...at(x, y)),
    release: (x: number, y: number) => cb.onPointerUp!(...at(x, y)),
    doubleClick: (x: number, y: number) => cb.onDoubleClick!(...at(x, y)),
  };
}

describe("a press on a two-parameter plot", () => {
  test("selects the topmost gate under it, else clears the selection and pans", () => {
    const h = harness("scatter", [record("low", rect(0, 200, 0, 200)), record("top", rect(100, 300, 100, 300))]);
    expect(h.press(150, 150)).toBe(true);
    expect(h.selected()).toBe("top");
    h.release(150, 150);
    expect(h.calls.filter((c) => c[0] === "commitGateDrag")).toEqual([]);
    expect(h.press(350, 350)).toBe(false);
    expect(h.selected()).toBeNull();
  });

  test("takes a handle of the selected gate before the gate above it, and commits the new edge", () => {
    const h = harness("scatter", [record("low", rect(0, 200, 0, 200)), record("top", rect(100, 300, 100, 300))]);
    h.press(50, 50);
    h.release(50, 50);
    h.refresh();
    // The right edge of "low" lies inside "top".
    expect(h.press(200, 100)).toBe(true);
    h.move(250, 100);
    h.release(250, 100);
    expect(h.selected()).toBe("low");
    expect(h.calls).toContainEqual(["commitGateDrag", "low", rect(0, 250, 0, 200), "/a.fcs"]);
  });

  test("a gate shown transposed is committed on its own axes", () => {
    const stored: RectangleSpec = { ...rect(10, 50, 100, 300), x_param_index: 1, y_param_index: 0 };
    const h = harness("scatter", [record("t", stored)]);
    h.press(200, 30);
    h.move(220, 40);
    h.release(220, 40);
    const near = (v: number) => expect.closeTo(v, 9);
    expect(h.calls).toContainEqual(["commitGateDrag", "t", { ...stored, x_min: near(20), x_max: near(60), y_min: near(120), y_max: near(320) }, "/a.fcs"]);
  });

  test("on density plots every release commits; on scatter plots the range tool only stops panning", () => {
    const map = harness("map", [record("g", rect(0, 100, 0, 100))]);
    map.press(50, 50);
    map.release(50, 50);
    expect(map.calls.some((c) => c[0] === "commitGateDrag")).toBe(true);
    const scatter = harness("scatter", [record("g", rect(0, 100, 0, 100))], "range");
    expect(scatter.modes.at(-1)).toBe("draw");
    expect(scatter.press(50, 50)).toBe(true);
    expect(scatter.selected()).toBe("g");
  });

  test("a finished shape becomes a gate under the shown population, counted on the plot's file", async () => {
    const h = harness("scatter", [], "rectangle");
    h.press(10, 10);
    h.move(100, 80);
    h.release(100, 80);
    await Promise.resolve();
    expect(h.calls[0]).toEqual([
      "addGate",
      { gate: rect(10, 100, 10, 80), parentId: null, origin: expect.objectContaining({ kind: "drawn", tool: "rectangle" }) },
    ]);
    expect(h.calls[1]).toEqual(["evaluateGate", "new", "/a.fcs"]);
  });

  test("a quadrant press makes the four gates named after the axes' markers", () => {
    const h = harness("scatter", [], "quadrant");
    h.press(100, 200);
    expect(h.calls[0].slice(0, 7)).toEqual(["addQuadrantGates", 0, 1, 100, 200, null, { x: "CD4", y: "CD8" }]);
    expect(quadrantAxes({ x: ["CD4 FITC", "FL1-A"], y: ["FSC-A", "FSC-A"] })).toBeUndefined();
  });
});

describe("a double-click", () => {
  test("drills into the gate under it, or puts zoom and pan back on empty space", () => {
    const h = harness("scatter", [record("g", rect(0, 100, 0, 100))]);
    h.doubleClick(50, 50);
    h.doubleClick(300, 300);
    expect(h.drilled).toEqual(["g"]);
    expect(h.resets()).toBe(1);
  });

  test("closes a polygon of three presses or more", () => {
    const h = harness("scatter", [record("g", rect(0, 100, 0, 100))], "polygon");
    h.press(10, 10);
    h.press(200, 10);
    h.press(200, 200);
    h.doubleClick(200, 200);
    expect(h.calls[0][0]).toBe("addGate");
    expect(h.drilled).toEqual([]);
  });
});
