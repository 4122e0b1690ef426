// The drawing tool of a two-parameter plot: presses, moves and releases (and double-clicks for
// polygons) become the definition of a new gate in the plot's data coordinates. After a shape
// is completed or discarded the tool is ready for another of the same kind. An ellipse is drawn
// on screen, from its centre to a corner of its box: on linear axes that is an ellipse in data
// units, on others a polygon of its outline whose edges are straight on the plot's axes.
// A rectangle edge drawn to the end of an axis (or past it) reaches the population's extreme
// value on that side: the axis ends at the display range, which stops short of the brightest and
// dimmest few events, while the gate counts them all.

import type { Point, ViewportTransform } from "../viewport";
import type { DrawingTool, EllipseSpec, PolygonSpec, QuadrantSpec, RangeSpec, RectangleSpec } from "../../gates/types";

const MIN_DRAG_PX = 5;
const MIN_DATA_SIZE = 1;
const MIN_POLYGON_VERTICES = 3;
/** How near the end of an axis, in pixels, an edge counts as drawn to it. */
export const EDGE_PX = 2;

/** The smallest and largest value of the plot's population on each axis, where the core gave them. */
export interface PopulationExtent {
  x: { min: number; max: number } | null;
  y: { min: number; max: number } | null;
}
/** Points of an ellipse drawn on non-linear axes; each edge is densified on the axes when counted. */
export const DRAWN_ELLIPSE_VERTICES = 32;

/** A finished shape; a quadrant is its crosshair, from which the store makes the four gates. */
export type DrawnShape = RectangleSpec | PolygonSpec | EllipseSpec | RangeSpec | QuadrantSpec;

/** What is being drawn: the data points so far and where the pointer is. */
export interface TempShape {
  tool: DrawingTool;
  points: Point[];
  pointer: Point | null;
}

export interface DrawingCallbacks {
  onGateComplete(shape: DrawnShape): void;
  onTempGateUpdate(shape: TempShape | null): void;
}

export class GateDrawingTool {
  #tool: DrawingTool | null = null;
  #points: Point[] = [];
  #pressPixel: Point | null = null;
  #pointer: Point | null = null;
  #transform: ViewportTransform | null = null;
  #extent: PopulationExtent | null = null;
  #x = 0;
  #y = 1;
  readonly #callbacks: DrawingCallbacks;

  constructor(callbacks: DrawingCallbacks) {
    this.#callbacks = callbacks;
  }

  get tool(): DrawingTool | null {
    return this.#tool;
  }

  get pendingVertexCount(): number {
    return this.#tool === "polygon" ? this.#points.length : 0;
  }

  startDrawing(tool: DrawingTool): void {
    this.#tool = tool;
    this.#clear();
  }

  cancel(): void {
    this.#tool = null;
    this.#clear();
  }

  /** Forgets what was drawn so far and waits for a new shape of the same kind. */
  restart(): void {
    this.#clear();
  }

  setTransform(transform: ViewportTransform): void {
    this.#transform = transform;
  }

  setExtent(extent: PopulationExtent | null): void {
    this.#extent = extent;
  }

  setParamIndices(x: number, y: number): void {
    this.#x = x;
    this.#y = y;
  }

  #clear(): void {
    this.#points = [];
    this.#pressPixel = null;
    this.#pointer = null;
    this.#callbacks.onTempGateUpdate(null);
  }

  #update(): void {
    if (this.#tool) this.#callbacks.onTempGateUpdate({ tool: this.#tool, points: [...this.#points], pointer: this.#pointer });
  }

  #complete(shape: DrawnShape | null): void {
    this.#clear();
    if (shape) this.#callbacks.onGateComplete(shape);
  }

  /** A press; answers whether the tool took it. */
  handleDrawStart(pixel: Point, data: Point): boolean {
    const tool = this.#tool;
    if (!tool) return false;
    if (tool === "quadrant") {
      this.#complete({
        type: "quadrant",
        x_param_index: this.#x,
        y_param_index: this.#y,
        center_x: data.x,
        center_y: data.y,
        quadrant_index: 0,
      });
      return true;
    }
    if (tool === "polygon") {
      this.#points.push(data);
      this.#pointer = data;
    } else {
      this.#points = [data];
      this.#pressPixel = pixel;
      this.#pointer = data;
    }
    this.#update();
    return true;
  }

  handleDrawMove(_pixel: Point, data: Point): void {
    if (!this.#tool || this.#points.length === 0) return;
    this.#pointer = data;
    this.#update();
  }

  handleDrawEnd(pixel: Point, data: Point): void {
    const tool = this.#tool;
    const start = this.#points[0];
    const press = this.#pressPixel;
    if (!tool || tool === "polygon" || tool === "quadrant" || !start || !press) return;
    if (Math.hypot(pixel.x - press.x, pixel.y - press.y) < MIN_DRAG_PX) {
      this.#complete(null);
      return;
    }
    const shape = this.#shape(tool, start, data);
    this.#complete(shape?.type === "rectangle" ? this.#toAxisEnds(shape, press, pixel) : shape);
  }

  /** The rectangle with each edge drawn to the end of its axis moved out to the population's extreme there. */
  #toAxisEnds(rect: RectangleSpec, press: Point, release: Point): RectangleSpec {
    const t = this.#transform;
    const extent = this.#extent;
    if (!t || !extent) return rect;
    const b = t.getBounds();
    const low = t.dataToPixel(b.xMin, b.yMin);
    const high = t.dataToPixel(b.xMax, b.yMax);
    const left = Math.min(press.x, release.x);
    const right = Math.max(press.x, release.x);
    // Y grows upwards: the top of the axis has the smallest pixel.
    const top = Math.min(press.y, release.y);
    const bottom = Math.max(press.y, release.y);
    const out = { ...rect };
    if (extent.x) {
      if (left <= low.x + EDGE_PX) out.x_min = Math.min(out.x_min, extent.x.min);
      if (right >= high.x - EDGE_PX) out.x_max = Math.max(out.x_max, extent.x.max);
    }
    if (extent.y) {
      if (bottom >= low.y - EDGE_PX) out.y_min = Math.min(out.y_min, extent.y.min);
      if (top <= high.y + EDGE_PX) out.y_max = Math.max(out.y_max, extent.y.max);
    }
    return out;
  }

  #shape(tool: "rectangle" | "ellipse" | "range", start: Point, end: Point): DrawnShape | null {
    const width = Math.abs(end.x - start.x);
    const height = Math.abs(end.y - start.y);
    switch (tool) {
      case "rectangle":
        if (width < MIN_DATA_SIZE || height < MIN_DATA_SIZE) return null;
        return {
          type: "rectangle",
          x_param_index: this.#x,
          y_param_index: this.#y,
          x_min: Math.min(start.x, end.x),
          x_max: Math.max(start.x, end.x),
          y_min: Math.min(start.y, end.y),
          y_max: Math.max(start.y, end.y),
        };
      case "ellipse":
        if (this.#transform && this.#curved(this.#transform)) return this.#ellipseOnAxes(this.#transform, start, end);
        if (width < MIN_DATA_SIZE || height < MIN_DATA_SIZE) return null;
        return {
          type: "ellipse",
          x_param_index: this.#x,
          y_param_index: this.#y,
          center_x: start.x,
          center_y: start.y,
          radius_x: width,
          radius_y: height,
          rotation: 0,
        };
      case "range":
        if (width < MIN_DATA_SIZE) return null;
        return { type: "range", param_index: this.#x, min: Math.min(start.x, end.x), max: Math.max(start.x, end.x) };
    }
  }

  #curved(t: ViewportTransform): boolean {
    const kinds = t.getTransformTypes();
    return kinds.x !== "linear" || kinds.y !== "linear";
  }

  /** The axes a shape is drawn on, which a polygon keeps so that its edges stay straight on them. */
  #scaleOf(t: ViewportTransform): NonNullable<PolygonSpec["scale"]> {
    const kinds = t.getTransformTypes();
    const b = t.getBounds();
    return { x: { type: kinds.x, min: b.xMin, max: b.xMax }, y: { type: kinds.y, min: b.yMin, max: b.yMax } };
  }

  /** The ellipse drawn on the plot's axes (centre at `start`, box corner at `end`) as a polygon in data units. */
  #ellipseOnAxes(t: ViewportTransform, start: Point, end: Point): PolygonSpec | null {
    const mx = t.xMapping;
    const my = t.yMapping;
    const u0 = mx.forward(start.x);
    const v0 = my.forward(start.y);
    const ru = Math.abs(mx.forward(end.x) - u0);
    const rv = Math.abs(my.forward(end.y) - v0);
    if (!(ru > 0) || !(rv > 0)) return null;
    const vertices: [number, number][] = [];
    for (let k = 0; k < DRAWN_ELLIPSE_VERTICES; k++) {
      const a = (2 * Math.PI * k) / DRAWN_ELLIPSE_VERTICES;
      vertices.push([mx.inverse(u0 + ru * Math.cos(a)), my.inverse(v0 + rv * Math.sin(a))]);
    }
    return { type: "polygon", x_param_index: this.#x, y_param_index: this.#y, vertices, scale: this.#scaleOf(t) };
  }

  /** A double-click: completes a polygon of at least three vertices; answers whether it did. */
  handleDoubleClick(_pixel: Point, _data: Point): boolean {
    if (this.#tool !== "polygon" || this.#points.length < MIN_POLYGON_VERTICES) return false;
    const t = this.#transform;
    const polygon: PolygonSpec = {
      type: "polygon",
      x_param_index: this.#x,
      y_param_index: this.#y,
      vertices: this.#points.map((p) => [p.x, p.y]),
    };
    if (t) polygon.scale = this.#scaleOf(t);
    this.#complete(polygon);
    return true;
  }
}
