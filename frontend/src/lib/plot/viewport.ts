// The mapping between data values and pixels of a two-parameter plot: each axis is normalised
// by its transform over the data bounds, then scaled and shifted by the zoom and pan.

import { scaleMapping, type AxisMapping, type TransformKind } from "../transforms";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface DataBounds {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
}

/** The overlap of two rectangles, or null when they do not overlap. */
export function intersectRects(a: Rect, b: Rect): Rect | null {
  const x0 = Math.max(a.x, b.x);
  const y0 = Math.max(a.y, b.y);
  const x1 = Math.min(a.x + a.width, b.x + b.width);
  const y1 = Math.min(a.y + a.height, b.y + b.height);
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

/** The rectangle around points. */
export function boundingBox(points: readonly Point[]): Rect {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}

export const PLOT_MARGINS = { left: 60, right: 20, top: 20, bottom: 50 } as const;

/** The plot rectangle inside a canvas of the given CSS size. */
export function viewportOf(width: number, height: number): Rect {
  return {
    x: PLOT_MARGINS.left,
    y: PLOT_MARGINS.top,
    width: Math.max(0, width - PLOT_MARGINS.left - PLOT_MARGINS.right),
    height: Math.max(0, height - PLOT_MARGINS.top - PLOT_MARGINS.bottom),
  };
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 100;
const DEFAULT_TOP = 262144;

/** px = ax·u + bx and py = ay·v + by for normalised positions (u, v). */
export interface PixelAffine {
  ax: number;
  bx: number;
  ay: number;
  by: number;
}

export class ViewportTransform {
  #bounds: DataBounds = { xMin: 0, xMax: DEFAULT_TOP, yMin: 0, yMax: DEFAULT_TOP };
  #viewport: Rect = { x: PLOT_MARGINS.left, y: PLOT_MARGINS.top, width: 0, height: 0 };
  #scale: Point = { x: 1, y: 1 };
  #offset: Point = { x: 0, y: 0 };
  #kinds: { x: TransformKind; y: TransformKind } = { x: "linear", y: "linear" };
  #mx: AxisMapping;
  #my: AxisMapping;

  constructor() {
    this.#mx = this.#mapping("x");
    this.#my = this.#mapping("y");
  }

  #mapping(axis: "x" | "y"): AxisMapping {
    const b = this.#bounds;
    return axis === "x" ? scaleMapping({ type: this.#kinds.x, min: b.xMin, max: b.xMax }) : scaleMapping({ type: this.#kinds.y, min: b.yMin, max: b.yMax });
  }

  get xMapping(): AxisMapping {
    return this.#mx;
  }

  get yMapping(): AxisMapping {
    return this.#my;
  }

  setDataBounds(xMin: number, xMax: number, yMin: number, yMax: number): void {
    this.#bounds = { xMin, xMax, yMin, yMax };
    this.#mx = this.#mapping("x");
    this.#my = this.#mapping("y");
  }

  setViewport(viewport: Rect): void {
    this.#viewport = { ...viewport };
  }

  setXTransform(kind: TransformKind): void {
    this.#kinds = { ...this.#kinds, x: kind };
    this.#mx = this.#mapping("x");
  }

  setYTransform(kind: TransformKind): void {
    this.#kinds = { ...this.#kinds, y: kind };
    this.#my = this.#mapping("y");
  }

  getTransformTypes(): { x: TransformKind; y: TransformKind } {
    return { ...this.#kinds };
  }

  getBounds(): DataBounds {
    return { ...this.#bounds };
  }

  getViewport(): Rect {
    return { ...this.#viewport };
  }

  getScale(): Point {
    return { ...this.#scale };
  }

  getOffset(): Point {
    return { ...this.#offset };
  }

  /** The pixel mapping of normalised positions, for drawing many points at once. */
  pixelAffine(): PixelAffine {
    const v = this.#viewport;
    return {
      ax: v.width * this.#scale.x,
      bx: v.x + this.#offset.x,
      ay: -v.height * this.#scale.y,
      by: v.y + v.height - this.#offset.y,
    };
  }

  normalizedToPixel(u: number, w: number): Point {
    const a = this.pixelAffine();
    return { x: a.ax * u + a.bx, y: a.ay * w + a.by };
  }

  pixelToNormalized(px: number, py: number): Point {
    const v = this.#viewport;
    return {
      x: (px - v.x - this.#offset.x) / (v.width * this.#scale.x),
      y: (v.y + v.height - py - this.#offset.y) / (v.height * this.#scale.y),
    };
  }

  dataToPixel(x: number, y: number): Point {
    return this.normalizedToPixel(this.#mx.forward(x), this.#my.forward(y));
  }

  pixelToData(px: number, py: number): Point {
    const n = this.pixelToNormalized(px, py);
    return { x: this.#mx.inverse(n.x), y: this.#my.inverse(n.y) };
  }

  /** The pixel rectangle spanned by two data corners. */
  dataRectToPixelRect(x0: number, y0: number, x1: number, y1: number): Rect {
    const a = this.dataToPixel(x0, y0);
    const b = this.dataToPixel(x1, y1);
    return {
      x: Math.min(a.x, b.x),
      y: Math.min(a.y, b.y),
      width: Math.abs(b.x - a.x),
      height: Math.abs(b.y - a.y),
    };
  }

  /** Zooms by `factor` about pixel (px, py), keeping the position under it in place. */
  zoom(factor: number, px: number, py: number): void {
    const v = this.#viewport;
    const clamp = (s: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, s));
    const scale = { x: clamp(this.#scale.x * factor), y: clamp(this.#scale.y * factor) };
    if (v.width <= 0 || v.height <= 0) {
      this.#scale = scale;
      return;
    }
    const n = this.pixelToNormalized(px, py);
    this.#scale = scale;
    this.#offset = {
      x: px - v.x - n.x * v.width * scale.x,
      y: v.y + v.height - py - n.y * v.height * scale.y,
    };
  }

  pan(dx: number, dy: number): void {
    this.#offset = { x: this.#offset.x + dx, y: this.#offset.y - dy };
  }

  reset(): void {
    this.#scale = { x: 1, y: 1 };
    this.#offset = { x: 0, y: 0 };
  }

  /** Takes the zoom and pan of a plot on screen onto this transform's (differently sized) viewport. */
  matchZoom(scale: Point, offset: Point, screenViewport: Rect): void {
    const rx = screenViewport.width > 0 ? this.#viewport.width / screenViewport.width : 1;
    const ry = screenViewport.height > 0 ? this.#viewport.height / screenViewport.height : 1;
    this.#scale = { ...scale };
    this.#offset = { x: offset.x * rx, y: offset.y * ry };
  }

  /** A function of (x, y) that writes the pixel into one reused object, so drawing allocates nothing per point. */
  createBatchTransformer(): (x: number, y: number) => Point {
    const { ax, bx, ay, by } = this.pixelAffine();
    const fx = this.#mx.forward;
    const fy = this.#my.forward;
    const out: Point = { x: 0, y: 0 };
    return (x, y) => {
      out.x = ax * fx(x) + bx;
      out.y = ay * fy(y) + by;
      return out;
    };
  }
}
