import { describe, expect, test } from "vitest";
import { scaleMapping } from "../../transforms";
import { ViewportTransform, type Point } from "../viewport";
import { GateDrawingTool, type DrawnShape } from "./drawingTool";
import { dragShape, GateEditor } from "./gateEditor";
import {
  containsPoint,
  ellipseOutline,
  gatesShownOnPlot,
  handleAt,
  hitTest,
  insideEllipse,
  outlinePixels,
  quadrantCrosshair,
  quadrantRegion,
  toStoredOrientation,
  transposeGate,
} from "./geometry";
import type { EllipseSpec, GateRecord, PolygonSpec, QuadrantSpec, RectangleSpec, TwoAxisSpec } from "../../gates/types";

/** 400 × 400 pixels over 0..400 on both axes: one pixel is one data unit. */
function plot(): ViewportTransform {
  const t = new ViewportTransform();
  t.setViewport({ x: 60, y: 20, width: 400, height: 400 });
  t.setDataBounds(0, 400, 0, 400);
  return t;
}
const px = (x: number, y: number): Point => ({ x: 60 + x, y: 420 - y });

const rect: RectangleSpec = { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 10, x_max: 50, y_min: 20, y_max: 30 };
const tilted: EllipseSpec = {
  type: "ellipse",
  x_param_index: 0,
  y_param_index: 1,
  center_x: 100,
  center_y: 100,
  radius_x: 60,
  radius_y: 10,
  rotation: Math.PI / 4,
};
const quadrant = (q: number): QuadrantSpec => ({
  type: "quadrant",
  x_param_index: 3,
  y_param_index: 5,
  center_x: 100,
  center_y: 200,
  quadrant_index: q,
});
const record = (id: string, gate: TwoAxisSpec, parentId: string | null = null): GateRecord => ({
  id,
  name: id,
  gate,
  color: "#3b82f6",
  parentId,
});

describe("gates on transposed axes", () => {
  const shapes: TwoAxisSpec[] = [
    { ...rect, x_channel: { name: "X" }, y_channel: { name: "Y" } },
    {
      type: "polygon",
      x_param_index: 0,
      y_param_index: 1,
      vertices: [
        [0, 0],
        [90, 10],
        [40, 80],
      ],
    },
    tilted,
    quadrant(1),
  ];

  test.each(shapes.map((s) => [s.type, s] as const))("a %s swapped twice is itself and holds the swapped points", (_type, gate) => {
    const swapped = transposeGate(gate);
    expect(transposeGate(swapped)).toEqual(gate);
    for (let x = -50; x <= 250; x += 7) {
      for (let y = -50; y <= 250; y += 11) expect(containsPoint(swapped, y, x)).toBe(containsPoint(gate, x, y));
    }
  });

  test("a quadrant set on CD4 × CD8 shown on CD8 × CD4 shows region 1 (CD4 low, CD8 high) lower right", () => {
    const shown = gatesShownOnPlot([record("q1", quadrant(1))], null, 5, 3);
    expect(shown[0].transposed).toBe(true);
    expect(shown[0].gate).toMatchObject({ x_param_index: 5, y_param_index: 3, center_x: 200, center_y: 100, quadrant_index: 3 });
  });

  test("dragging the right edge of a transposed rectangle moves the gate's own Y maximum", () => {
    const shown = transposeGate(rect);
    const dragged = dragShape(shown, "edge", 1, { x: 30, y: 30 }, { x: 70, y: 30 });
    expect(toStoredOrientation(dragged, true)).toEqual({ ...rect, y_max: 70 });
  });

  test("only visible children of the shown population on these axes are shown", () => {
    const records = [
      record("a", rect),
      record("child", rect, "a"),
      { ...record("hidden", rect), visible: false },
      record("other", { ...rect, y_param_index: 2 }),
    ];
    expect(gatesShownOnPlot(records, null, 0, 1).map((s) => s.record.id)).toEqual(["a"]);
    expect(gatesShownOnPlot(records, "a", 1, 0).map((s) => s.record.id)).toEqual(["child"]);
  });
});

describe("a rotated ellipse is shown and hit as it is counted", () => {
  test("membership follows the rotation of the long axis", () => {
    expect(insideEllipse(140, 140, tilted)).toBe(true);
    expect(insideEllipse(140, 60, tilted)).toBe(false);
    for (const [x, y] of ellipseOutline(tilted, 16)) {
      const c = Math.cos(tilted.rotation);
      const s = Math.sin(tilted.rotation);
      const u = (c * (x - 100) + s * (y - 100)) / 60;
      const v = (c * (y - 100) - s * (x - 100)) / 10;
      expect(u * u + v * v).toBeCloseTo(1, 9);
    }
  });

  test("its outline on a log axis is the counted border, point by point", () => {
    const t = plot();
    t.setDataBounds(1, 10000, 0, 400);
    t.setXTransform("log");
    const wide: EllipseSpec = { ...tilted, center_x: 1000, radius_x: 600 };
    const c = Math.cos(wide.rotation);
    const s = Math.sin(wide.rotation);
    for (const p of outlinePixels(wide, t)) {
      const { x, y } = t.pixelToData(p.x, p.y);
      const u = (c * (x - 1000) + s * (y - 100)) / 600;
      const v = (c * (y - 100) - s * (x - 1000)) / 10;
      expect(u * u + v * v).toBeCloseTo(1, 6);
    }
  });

  test("the hit test and the handles lie on the rotated axes", () => {
    const t = plot();
    const shown = gatesShownOnPlot([record("e", tilted)], null, 0, 1);
    expect(hitTest(shown, px(140, 140), { x: 140, y: 140 }, t)?.record.id).toBe("e");
    expect(hitTest(shown, px(140, 60), { x: 140, y: 60 }, t)).toBeNull();
    const right = 100 + 60 * Math.SQRT1_2;
    expect(handleAt(tilted, px(right, right), t)).toMatchObject({ kind: "radius", index: 1 });
    expect(handleAt(tilted, px(160, 100), t)).toBeNull();
  });

  test("a radius handle sets the radius along its rotated axis", () => {
    const d = 80 * Math.SQRT1_2;
    const stretched = dragShape(tilted, "radius", 1, { x: 0, y: 0 }, { x: 100 + d, y: 100 + d }) as EllipseSpec;
    expect(stretched.radius_x).toBeCloseTo(80, 9);
    expect(stretched.radius_y).toBe(10);
  });
});

describe("editing by handles", () => {
  test("a corner dragged past the opposite edge pins there instead of swapping edges", () => {
    expect(dragShape(rect, "corner", 0, { x: 10, y: 30 }, { x: 90, y: 25 })).toEqual({ ...rect, x_min: 50, y_max: 25 });
    expect(dragShape(rect, "corner", 2, { x: 50, y: 20 }, { x: 60, y: 5 })).toEqual({ ...rect, x_max: 60, y_min: 5 });
  });

  test("a body moved on a log axis keeps its size on screen", () => {
    const log = scaleMapping({ type: "log", min: 1, max: 1e4 });
    const lin = scaleMapping({ type: "linear", min: 0, max: 400 });
    const start: RectangleSpec = { ...rect, x_min: 10, x_max: 100 };
    const moved = dragShape(start, "body", 0, { x: 100, y: 0 }, { x: 1000, y: 0 }, { x: log, y: lin }) as RectangleSpec;
    expect(moved.x_min).toBeCloseTo(100, 6);
    expect(moved.x_max).toBeCloseTo(1000, 6);
    expect([moved.y_min, moved.y_max]).toEqual([20, 30]);
  });

  test("a plain click on a gate changes nothing", () => {
    const updates: string[] = [];
    const editor = new GateEditor((id) => updates.push(id));
    editor.startDrag("g", rect, { x: 20, y: 25 }, "body");
    editor.drag({ x: 20, y: 25 });
    expect(editor.endDrag()).toEqual({ id: "g", gate: rect, changed: false });
    expect(editor.isDragging()).toBe(false);
  });
});

describe("drawing", () => {
  function tool(kind: Parameters<GateDrawingTool["startDrawing"]>[0]) {
    const done: DrawnShape[] = [];
    const drawing = new GateDrawingTool({ onGateComplete: (s) => done.push(s), onTempGateUpdate: () => {} });
    drawing.setTransform(plot());
    drawing.setParamIndices(2, 4);
    drawing.startDrawing(kind);
    const press = (x: number, y: number) => drawing.handleDrawStart(px(x, y), { x, y });
    const release = (x: number, y: number, data = { x, y }) => drawing.handleDrawEnd(px(x, y), data);
    return { drawing, done, press, release };
  }

  test("a rectangle dragged 3 pixels is a click; 40 pixels over half a data unit is too small", () => {
    const { done, press, release } = tool("rectangle");
    press(10, 10);
    release(12, 12);
    press(10, 10);
    release(50, 10, { x: 10.5, y: 10.5 });
    expect(done).toEqual([]);
    press(10, 10);
    release(50, 40);
    expect(done).toEqual([{ type: "rectangle", x_param_index: 2, y_param_index: 4, x_min: 10, x_max: 50, y_min: 10, y_max: 40 }]);
  });

  test("two presses and a double-click close a polygon of four vertices with its drawing scale", () => {
    const { drawing, done, press } = tool("polygon");
    press(10, 10);
    press(100, 10);
    press(100, 100);
    press(100.5, 100);
    expect(drawing.handleDoubleClick(px(100, 100), { x: 100, y: 100 })).toBe(true);
    expect(done[0]).toMatchObject({
      type: "polygon",
      vertices: [
        [10, 10],
        [100, 10],
        [100, 100],
        [100.5, 100],
      ],
      scale: { x: { type: "linear", min: 0, max: 400 }, y: { type: "linear", min: 0, max: 400 } },
    });
    expect(drawing.pendingVertexCount).toBe(0);
  });

  test("two presses and a single click leave the polygon open with three vertices", () => {
    const { drawing, done, press, release } = tool("polygon");
    press(10, 10);
    press(100, 10);
    press(100, 100);
    release(100, 100);
    expect([done.length, drawing.pendingVertexCount]).toEqual([0, 3]);
  });

  test("an ellipse takes its radii from the drag; a click without drag discards the centre", () => {
    const { done, press, release } = tool("ellipse");
    press(100, 100);
    release(101, 101);
    press(100, 100);
    release(130, 80);
    expect(done).toEqual([{ type: "ellipse", x_param_index: 2, y_param_index: 4, center_x: 100, center_y: 100, radius_x: 30, radius_y: 20, rotation: 0 }]);
  });

  test("an ellipse dragged on logicle axes is the polygon of the outline drawn on screen", () => {
    const done: DrawnShape[] = [];
    const drawing = new GateDrawingTool({ onGateComplete: (s) => done.push(s), onTempGateUpdate: () => {} });
    const t = new ViewportTransform();
    t.setViewport({ x: 60, y: 20, width: 400, height: 400 });
    t.setDataBounds(-2000, 262144, -800, 100000);
    t.setXTransform("logicle");
    t.setYTransform("logicle");
    drawing.setTransform(t);
    drawing.setParamIndices(7, 8);
    drawing.startDrawing("ellipse");
    // A drag of 115 x 58 pixels from a centre near zero.
    const centre = { x: 230, y: 260 };
    const corner = { x: centre.x + 115, y: centre.y - 58 };
    drawing.handleDrawStart(centre, t.pixelToData(centre.x, centre.y));
    drawing.handleDrawEnd(corner, t.pixelToData(corner.x, corner.y));
    expect(done).toHaveLength(1);
    const polygon = done[0] as PolygonSpec;
    expect(polygon).toMatchObject({
      type: "polygon",
      x_param_index: 7,
      y_param_index: 8,
      scale: { x: { type: "logicle", min: -2000, max: 262144 }, y: { type: "logicle", min: -800, max: 100000 } },
    });
    expect(polygon.vertices).toHaveLength(32);
    // Every vertex lies on the ellipse of the drag on screen.
    for (const [x, y] of polygon.vertices) {
      const p = t.dataToPixel(x, y);
      expect(((p.x - centre.x) / 115) ** 2 + ((p.y - centre.y) / 58) ** 2).toBeCloseTo(1, 6);
    }
  });

  test("a quadrant completes at the press and the tool stays ready", () => {
    const { drawing, done, press } = tool("quadrant");
    press(100, 200);
    press(50, 60);
    expect(done.map((s) => [s.type, (s as QuadrantSpec).center_x])).toEqual([
      ["quadrant", 100],
      ["quadrant", 50],
    ]);
    expect(drawing.tool).toBe("quadrant");
  });
});

describe("quadrant regions", () => {
  // The centre (100, 200) is at pixel (160, 220); the plot spans x 60..460 and y 20..420.
  test.each([
    [0, { x: 160, y: 20, width: 300, height: 200 }],
    [1, { x: 60, y: 20, width: 100, height: 200 }],
    [2, { x: 60, y: 220, width: 100, height: 200 }],
    [3, { x: 160, y: 220, width: 300, height: 200 }],
  ])("quadrant %i is shaded from the centre to the plot's edges", (q, region) => {
    expect(quadrantRegion(quadrant(q), plot())).toEqual(region);
  });

  test("a log axis reaching past the data bounds is shaded to its end, as the crosshair runs", () => {
    // Bounds up to 28,000 on a log axis of five decades: 28,000 sits short of the plot's right edge.
    const t = new ViewportTransform();
    t.setViewport({ x: 60, y: 20, width: 400, height: 400 });
    t.setDataBounds(1, 28000, 0, 400);
    t.setXTransform("log");
    const q: QuadrantSpec = { ...quadrant(0), center_x: 100 };
    expect(t.dataToPixel(28000, 0).x).toBeLessThan(450);
    expect(quadrantRegion(q, t)).toMatchObject({ x: t.dataToPixel(100, 0).x, width: 460 - t.dataToPixel(100, 0).x });
    expect(quadrantCrosshair(q, t)).toMatchObject({ left: 60, right: 460, top: 20, bottom: 420 });
  });

  test("a region panned out of the plot is not shaded, and the plot clips the others", () => {
    const t = plot();
    t.pan(-200, 0); // the centre moves to pixel x = -40, left of the plot
    expect([0, 1, 2, 3].map((q) => quadrantRegion(quadrant(q), t))).toEqual([
      { x: 60, y: 20, width: 400, height: 200 },
      null,
      null,
      { x: 60, y: 220, width: 400, height: 200 },
    ]);
  });
});
