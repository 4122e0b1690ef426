import { describe, expect, test } from "vitest";
import { ViewportTransform } from "../viewport";
import { GateDrawingTool, type DrawnShape } from "./drawingTool";
import type { RectangleSpec } from "../../gates/types";

// A 1000 x 700 canvas: the viewport 60, 20, 920 x 630; the axes show 0..1000 and 0..500, while the
// population reaches from -50 to 1400 on X and from -20 to 800 on Y.
function setUp(extent = true) {
  const t = new ViewportTransform();
  t.setViewport({ x: 60, y: 20, width: 920, height: 630 });
  t.setDataBounds(0, 1000, 0, 500);
  const done: DrawnShape[] = [];
  const tool = new GateDrawingTool({ onGateComplete: (s) => done.push(s), onTempGateUpdate: () => {} });
  tool.setTransform(t);
  tool.setParamIndices(3, 4);
  if (extent) tool.setExtent({ x: { min: -50, max: 1400 }, y: { min: -20, max: 800 } });
  tool.startDrawing("rectangle");
  const drag = (from: { x: number; y: number }, to: { x: number; y: number }) => {
    tool.handleDrawStart(from, t.pixelToData(from.x, from.y));
    tool.handleDrawEnd(to, t.pixelToData(to.x, to.y));
    return done.pop() as RectangleSpec;
  };
  return { t, drag };
}

describe("a rectangle drawn to the end of an axis", () => {
  test("reaches the population's extreme on every side drawn to the plot's border", () => {
    const { t, drag } = setUp();
    const inner = t.dataToPixel(300, 100);
    // To the top right corner of the viewport, and a box from the bottom left corner.
    const topRight = drag(inner, { x: 980, y: 20 });
    expect(topRight).toMatchObject({ x_max: 1400, y_max: 800 });
    expect(topRight.x_min).toBeCloseTo(300, 6);
    expect(topRight.y_min).toBeCloseTo(100, 6);
    const bottomLeft = drag({ x: 61, y: 649 }, inner);
    expect(bottomLeft).toMatchObject({ x_min: -50, y_min: -20 });
    expect(bottomLeft.x_max).toBeCloseTo(300, 6);
  });

  test("dragged past the border, keeps the farther of the two ends", () => {
    const { t, drag } = setUp();
    const rect = drag(t.dataToPixel(300, 100), t.dataToPixel(2000, 1000));
    expect(rect.x_max).toBeCloseTo(2000, 6);
    expect(rect.y_max).toBeCloseTo(1000, 6);
  });

  test("an edge inside the plot, or a plot without the population's extremes, stays where it was drawn", () => {
    const { t, drag } = setUp();
    const inside = drag(t.dataToPixel(300, 100), { x: 975, y: 25 });
    expect(inside.x_max).toBeLessThan(1000);
    expect(inside.y_max).toBeLessThan(500);
    const bare = setUp(false);
    const edge = bare.drag(bare.t.dataToPixel(300, 100), { x: 980, y: 20 });
    expect(edge.x_max).toBeCloseTo(1000, 6);
    expect(edge.y_max).toBeCloseTo(500, 6);
  });

  test("zoomed in, the viewport's border is not the axis's end", () => {
    const { t, drag } = setUp();
    t.zoom(2, 520, 335);
    const rect = drag(t.dataToPixel(400, 200), { x: 980, y: 20 });
    expect(rect.x_max).toBeLessThan(1000);
    expect(rect.y_max).toBeLessThan(500);
  });
});
