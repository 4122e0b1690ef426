import { describe, expect, test, vi } from "vitest";
import { ViewportTransform } from "../viewport";
import { PLOT_THEMES } from "../../theme.svelte";
import { GateOverlay, type OverlayGate } from "./gateOverlay";

// The lines of every label pill drawn, in order; shapes drawn into nothing.
const pills: string[][] = [];
vi.mock("./labelPill", () => ({ drawLabelPill: (_g: unknown, _t: unknown, lines: readonly string[]) => pills.push([...lines]) }));
vi.mock("pixi.js", () => {
  class Container {
    addChild() {}
  }
  // Every drawing call answers the shape, as the real one does for chaining.
  const Graphics = function () {
    const shape: object = new Proxy({}, { get: () => () => shape });
    return shape;
  };
  return { Container, Graphics, Text: class {} };
});

describe("the gate overlay", () => {
  test("each quadrant region carries the name and share the gates panel shows", () => {
    const transform = new ViewportTransform();
    transform.setDataBounds(0, 1000, 0, 1000);
    transform.setViewport({ x: 60, y: 20, width: 400, height: 300 });
    const names = ["CD4+ CD8+", "CD4- CD8+", "CD4- CD8-", "CD4+ CD8-"];
    const gates: OverlayGate[] = names.map((name, i) => ({
      id: `q${i}`,
      gate: { type: "quadrant", x_param_index: 8, y_param_index: 7, center_x: 400, center_y: 600, quadrant_index: i },
      color: "#4fc3f7",
      selected: false,
      // The last one is not counted on this file: its name alone.
      label: i === 3 ? [name] : [name, `${10 * (i + 1)}.0%`],
      quadrantGroup: "g",
    }));
    pills.length = 0;
    new GateOverlay(1).draw(transform, gates, null, PLOT_THEMES.dark);
    expect(pills).toEqual([["CD4+ CD8+", "10.0%"], ["CD4- CD8+", "20.0%"], ["CD4- CD8-", "30.0%"], ["CD4+ CD8-"]]);
  });
});
