import { describe, expect, it, vi } from "vitest";
import { PlotInteraction, type PointerSurface } from "./interaction";
import { buildPointBatch, visiblePoints } from "./pointBatch";
import { scaleMapping, type AxisMapping } from "../transforms";
import { viewportOf, ViewportTransform } from "./viewport";

function transformOf(width = 1000, height = 700): ViewportTransform {
  const t = new ViewportTransform();
  t.setViewport(viewportOf(width, height));
  t.setDataBounds(0, 1000, 0, 1000);
  return t;
}

describe("viewport transform", () => {
  it("keeps the plot margins", () => {
    expect(viewportOf(1000, 700)).toEqual({ x: 60, y: 20, width: 920, height: 630 });
    expect(viewportOf(50, 40)).toEqual({ x: 60, y: 20, width: 0, height: 0 });
  });

  it("maps data to pixels with Y growing upwards, and back", () => {
    const t = transformOf();
    expect(t.dataToPixel(0, 0)).toEqual({ x: 60, y: 650 });
    expect(t.dataToPixel(1000, 1000)).toEqual({ x: 980, y: 20 });
    const back = t.pixelToData(520, 335);
    expect(back.x).toBeCloseTo(500, 9);
    expect(back.y).toBeCloseTo(500, 9);
    t.setYTransform("log");
    expect(t.dataToPixel(0, 10).y).toBeCloseTo(650 - 630 / 3, 9);
  });

  it("puts every value at the middle of an axis with equal bounds", () => {
    const t = transformOf();
    t.setDataBounds(5, 5, 0, 1000);
    expect(t.dataToPixel(-100, 0).x).toBe(520);
    expect(t.dataToPixel(1e6, 0).x).toBe(520);
  });

  it("zooms about the pointer, 1.1 per step, up to 100", () => {
    const t = transformOf();
    const under = t.pixelToData(300, 200);
    for (let i = 0; i < 30; i++) {
      t.zoom(1.1, 300, 200);
      const now = t.pixelToData(300, 200);
      expect(now.x).toBeCloseTo(under.x, 6);
      expect(now.y).toBeCloseTo(under.y, 6);
    }
    expect(t.getScale().x).toBeCloseTo(Math.pow(1.1, 30), 9);
    for (let i = 0; i < 30; i++) t.zoom(1.1, 300, 200);
    expect(t.getScale()).toEqual({ x: 100, y: 100 });
    for (let i = 0; i < 100; i++) t.zoom(0.9, 300, 200);
    expect(t.getScale()).toEqual({ x: 0.1, y: 0.1 });
  });

  it("pans with Y upwards, resets, and carries zoom to another size", () => {
    const t = transformOf();
    t.pan(10, 20);
    expect(t.getOffset()).toEqual({ x: 10, y: -20 });
    expect(t.dataToPixel(0, 0)).toEqual({ x: 70, y: 670 });
    t.reset();
    expect(t.getOffset()).toEqual({ x: 0, y: 0 });
    const exported = transformOf(1920, 1330);
    exported.matchZoom({ x: 2, y: 3 }, { x: 10, y: 20 }, viewportOf(1000, 700));
    expect(exported.getScale()).toEqual({ x: 2, y: 3 });
    expect(exported.getOffset()).toEqual({ x: 20, y: 40 });
  });

  it("maps many points through one reused object", () => {
    const t = transformOf();
    const map = t.createBatchTransformer();
    const a = map(0, 0);
    expect(map(1000, 1000)).toBe(a);
    expect(a).toEqual({ x: 980, y: 20 });
  });
});

describe("point batches", () => {
  const linear = scaleMapping({ type: "linear", min: 0, max: 1 });
  const values = (n: number) => Float64Array.from({ length: n }, (_, i) => i / n);

  it("draw at most 100,000 points, small squares above 30,000", () => {
    const cases: [number, number, number][] = [
      [250_000, 83_334, 1],
      [25_000, 25_000, 2],
      [40_000, 40_000, 1],
      [100_000, 100_000, 1],
    ];
    for (const [n, count, size] of cases) {
      const batch = buildPointBatch(values(n), values(n), null, linear, linear);
      expect([batch.count, batch.size]).toEqual([count, size]);
    }
  });

  it("groups coloured points in the order colours first occur", () => {
    const xs = [0.1, 0.2, 0.3, 0.4];
    const batch = buildPointBatch(xs, xs, [0xff0000, 0x00ff00, 0xff0000, 0x0000ff], linear, linear);
    expect(batch.groups).toEqual([
      { color: 0xff0000, count: 2 },
      { color: 0x00ff00, count: 1 },
      { color: 0x0000ff, count: 1 },
    ]);
    expect([...batch.positions.filter((_, i) => i % 2 === 0)]).toEqual([0.1, 0.3, 0.2, 0.4].map(Math.fround));
    expect([...batch.colors!.slice(0, 8)]).toEqual([255, 0, 0, 255, 255, 0, 0, 255]);
  });

  it("ignores a colour list shorter than the points, and leaves out points that map to no number", () => {
    const batch = buildPointBatch([0.1, 0.2, NaN], [0.1, 0.2, 0.3], [0xff0000], linear, linear);
    expect(batch.colors).toBeNull();
    expect(batch.count).toBe(2);
  });

  it("place points on two linear axes where the axes' own mappings put them", () => {
    // Linear axes are mapped inline; every other pair through the mappings: the same positions.
    const xs = [-250, 0, 1e-9, 65_535.5, NaN, 262_144, 3e5];
    const ys = [12, NaN, 7, -3, 1, 9e4, 0.5];
    const cases: [AxisMapping, AxisMapping][] = [
      [scaleMapping({ type: "linear", min: -1000, max: 262_144 }), scaleMapping({ type: "linear", min: 2, max: 9e4 })],
      [scaleMapping({ type: "linear", min: 5, max: 5 }), scaleMapping({ type: "linear", min: 0, max: 10 })],
      [scaleMapping({ type: "logicle", min: -1000, max: 262_144 }), scaleMapping({ type: "linear", min: 2, max: 9e4 })],
    ];
    for (const [mx, my] of cases) {
      const called = { forward: (v: number) => mx.forward(v), inverse: mx.inverse };
      const expected = buildPointBatch(xs, ys, null, called, my);
      expect(buildPointBatch(xs, ys, null, mx, my)).toEqual(expected);
      expect(expected.count).toBe(xs.filter((x, i) => !Number.isNaN(mx.forward(x)) && !Number.isNaN(my.forward(ys[i]))).length);
    }
  });

  it("count the points inside the grown viewport", () => {
    const t = transformOf();
    const batch = buildPointBatch([-0.001, 0.5, 1.5], [0.5, 0.5, 0.5], null, linear, linear);
    const viewport = t.getViewport();
    // -0.001 lies 0.92 px left of the viewport: within the 2 px grown edge.
    expect(visiblePoints(batch, t.pixelAffine(), viewport)).toBe(2);
  });
});

class FakeSurface implements PointerSurface {
  style = { cursor: "" };
  handlers = new Map<string, (event: Event) => void>();
  addEventListener(type: string, listener: (event: Event) => void) {
    this.handlers.set(type, listener);
  }
  removeEventListener(type: string) {
    this.handlers.delete(type);
  }
  getBoundingClientRect() {
    return { left: 0, top: 0 };
  }
  fire(type: string, x: number, y: number, extra: object = {}) {
    (this.handlers.get(type) as (e: unknown) => void)({ clientX: x, clientY: y, pointerId: 1, button: 0, ...extra });
  }
  click(x: number, y: number, dx = 0) {
    this.fire("pointerdown", x, y);
    this.fire("pointerup", x + dx, y);
  }
}

describe("plot interaction", () => {
  function setup(owns = false) {
    let time = 0;
    const surface = new FakeSurface();
    const transform = transformOf();
    const callbacks = {
      onClick: vi.fn(),
      onDoubleClick: vi.fn(),
      onPan: vi.fn(),
      onPanEnd: vi.fn(),
      onZoom: vi.fn(),
      onPointerDown: vi.fn(() => owns),
      onPointerMove: vi.fn(),
      onPointerUp: vi.fn(),
    };
    const interaction = new PlotInteraction(surface, transform, callbacks, () => time);
    return { surface, transform, callbacks, interaction, advance: (ms: number) => (time += ms) };
  }

  it("turns short presses into clicks, and two quick ones into a double-click", () => {
    const { surface, callbacks, advance } = setup();
    surface.click(100, 100, 2);
    expect(callbacks.onClick).toHaveBeenCalledTimes(1);
    advance(300);
    surface.click(101, 100, 2);
    expect(callbacks.onDoubleClick).toHaveBeenCalledTimes(1);
    advance(400);
    surface.click(100, 100);
    advance(400);
    surface.click(100, 100);
    expect(callbacks.onDoubleClick).toHaveBeenCalledTimes(1);
    expect(callbacks.onClick).toHaveBeenCalledTimes(4);
    // Presses that never moved end no pan.
    expect(callbacks.onPanEnd).not.toHaveBeenCalled();
  });

  it("pans while dragging in pan mode, with the cursor showing the grab", () => {
    const { surface, transform, callbacks } = setup();
    expect(surface.style.cursor).toBe("grab");
    surface.fire("pointerdown", 100, 100);
    expect(surface.style.cursor).toBe("grabbing");
    surface.fire("pointermove", 130, 90);
    surface.fire("pointerup", 130, 90);
    expect(transform.getOffset()).toEqual({ x: 30, y: 10 });
    expect(callbacks.onPan).toHaveBeenCalledTimes(1);
    expect(callbacks.onPanEnd).toHaveBeenCalledTimes(1);
    // The release came where the last pan step ended, so it is also a click.
    expect(callbacks.onClick).toHaveBeenCalledTimes(1);
    expect(surface.style.cursor).toBe("grab");
  });

  it("hands a claimed gesture to its owner and never pans", () => {
    const { surface, transform, callbacks } = setup(true);
    surface.fire("pointerdown", 100, 100);
    expect(surface.style.cursor).toBe("move");
    surface.fire("pointermove", 150, 100);
    surface.fire("pointerup", 150, 100);
    expect(callbacks.onPointerMove).toHaveBeenCalledTimes(1);
    expect(callbacks.onPointerUp).toHaveBeenCalledTimes(1);
    expect(callbacks.onClick).not.toHaveBeenCalled();
    expect(callbacks.onPanEnd).not.toHaveBeenCalled();
    expect(transform.getOffset()).toEqual({ x: 0, y: 0 });
  });

  it("zooms by the wheel without scrolling the page", () => {
    const { surface, transform, callbacks } = setup();
    const preventDefault = vi.fn();
    surface.fire("wheel", 300, 300, { deltaY: -1, preventDefault });
    expect(transform.getScale().x).toBeCloseTo(1.1, 12);
    surface.fire("wheel", 300, 300, { deltaY: 1, preventDefault });
    expect(transform.getScale().x).toBeCloseTo(0.99, 12);
    expect(preventDefault).toHaveBeenCalledTimes(2);
    expect(callbacks.onZoom).toHaveBeenCalledTimes(2);
  });

  it("sends drags to the drawing tool in draw mode, and stops listening when destroyed", () => {
    const { surface, interaction, callbacks } = setup();
    interaction.setMode("draw");
    expect(surface.style.cursor).toBe("crosshair");
    surface.fire("pointerdown", 10, 10);
    surface.fire("pointermove", 40, 40);
    surface.fire("pointerup", 40, 40);
    expect(callbacks.onPointerMove).toHaveBeenCalledTimes(1);
    expect(callbacks.onPointerUp).toHaveBeenCalledTimes(1);
    interaction.destroy();
    expect(surface.handlers.size).toBe(0);
  });
});
