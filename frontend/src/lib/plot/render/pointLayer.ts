// Scatter points of a plot: their positions normalised once per data, colour or transform
// change, painted into a bitmap of the plot rectangle on every change of what they show (see
// pointRaster.ts) and drawn as one picture. A redraw that moves nothing (gates, the overlay)
// paints nothing.

import { BufferImageSource, Container, Sprite, Texture } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { buildPointBatch, visiblePoints, type PointBatch } from "../pointBatch";
import { deviceRect, paintPoints, type PointBitmap } from "../pointRaster";
import type { AxisMapping } from "../../transforms";
import type { PixelAffine, Rect, ViewportTransform } from "../viewport";

/** What a bitmap was painted from: the same again paints nothing. */
interface Painted {
  batch: PointBatch;
  affine: PixelAffine;
  color: number;
  alpha: number;
}

export class PointLayer {
  readonly container = new Container({ label: "point-layer" });
  #xs: ArrayLike<number> = [];
  #ys: ArrayLike<number> = [];
  #colors: ArrayLike<number> | null = null;
  #color: number;
  #alpha: number;
  #resolution: number;
  #batch: PointBatch | null = null;
  #builtFor: { mx: AxisMapping; my: AxisMapping } | null = null;
  #bitmap: PointBitmap | null = null;
  #source: BufferImageSource | null = null;
  #sprite: Sprite | null = null;
  #painted: Painted | null = null;
  #visible = 0;

  constructor(theme: PlotTheme, resolution: number) {
    this.#color = theme.pointColor;
    this.#alpha = theme.pointAlpha;
    this.#resolution = resolution;
  }

  setData(xs: ArrayLike<number>, ys: ArrayLike<number>): void {
    this.#xs = xs;
    this.#ys = ys;
    this.#invalidate();
  }

  /** One 24-bit colour per value, or null to draw every point in the point colour. */
  setPointColors(colors: ArrayLike<number> | null): void {
    this.#colors = colors;
    this.#invalidate();
  }

  setTheme(theme: PlotTheme): void {
    this.#alpha = theme.pointAlpha;
    this.setColor(theme.pointColor);
  }

  setColor(color: number): void {
    this.#color = color;
  }

  setAlpha(alpha: number): void {
    this.#alpha = alpha;
  }

  getData(): { xs: ArrayLike<number>; ys: ArrayLike<number> } {
    return { xs: this.#xs, ys: this.#ys };
  }

  /** The 24-bit colour per value, or null when every point takes the point colour. */
  getPointColors(): ArrayLike<number> | null {
    return this.#colors;
  }

  getTotalCount(): number {
    return Math.min(this.#xs.length, this.#ys.length);
  }

  /** Points drawn inside the plot rectangle at the last update. */
  getVisibleCount(): number {
    return this.#visible;
  }

  getBatch(): PointBatch | null {
    return this.#batch;
  }

  #invalidate(): void {
    this.#builtFor = null;
  }

  #rebuild(mx: AxisMapping, my: AxisMapping): void {
    this.#batch = buildPointBatch(this.#xs, this.#ys, this.#colors, mx, my);
    this.#builtFor = { mx, my };
  }

  /** The bitmap over the plot rectangle, made again when the rectangle's size changes. */
  #bitmapFor(viewport: Rect): PointBitmap {
    const rect = deviceRect(viewport, this.#resolution);
    const bitmap = this.#bitmap;
    if (bitmap && bitmap.width === rect.width && bitmap.height === rect.height) {
      bitmap.x = rect.x;
      bitmap.y = rect.y;
      return bitmap;
    }
    this.#releasePicture();
    const made = { ...rect, pixels: new Uint8Array(4 * Math.max(1, rect.width) * Math.max(1, rect.height)) };
    this.#bitmap = made;
    this.#source = new BufferImageSource({
      resource: made.pixels,
      width: Math.max(1, rect.width),
      height: Math.max(1, rect.height),
      format: "rgba8unorm",
      alphaMode: "premultiplied-alpha",
      resolution: this.#resolution,
      scaleMode: "nearest",
    });
    this.#sprite = new Sprite(new Texture({ source: this.#source }));
    this.container.addChild(this.#sprite);
    return made;
  }

  #releasePicture(): void {
    this.#sprite?.destroy({ texture: true, textureSource: true });
    this.#sprite = null;
    this.#source = null;
    this.#bitmap = null;
    this.#painted = null;
  }

  /** Brings the points up to date with the transform: called on every redraw. */
  update(transform: ViewportTransform): void {
    const mx = transform.xMapping;
    const my = transform.yMapping;
    if (!this.#builtFor || this.#builtFor.mx !== mx || this.#builtFor.my !== my) this.#rebuild(mx, my);
    const batch = this.#batch;
    if (!batch || batch.count === 0) {
      if (this.#sprite) this.#sprite.visible = false;
      this.#painted = null;
      this.#visible = 0;
      return;
    }
    const affine = transform.pixelAffine();
    const viewport = transform.getViewport();
    const bitmap = this.#bitmapFor(viewport);
    const sprite = this.#sprite as Sprite;
    sprite.visible = true;
    sprite.position.set(bitmap.x / this.#resolution, bitmap.y / this.#resolution);
    const last = this.#painted;
    const same =
      last !== null &&
      last.batch === batch &&
      last.color === this.#color &&
      last.alpha === this.#alpha &&
      last.affine.ax === affine.ax &&
      last.affine.bx === affine.bx &&
      last.affine.ay === affine.ay &&
      last.affine.by === affine.by;
    if (same) return;
    paintPoints(batch, affine, this.#resolution, this.#color, this.#alpha, bitmap);
    this.#source?.update();
    this.#painted = { batch, affine: { ...affine }, color: this.#color, alpha: this.#alpha };
    // Counted with the painting: the same points at the same place are as many as before.
    this.#visible = visiblePoints(batch, affine, viewport);
  }

  destroy(): void {
    try {
      this.#releasePicture();
      this.container.destroy({ children: true });
    } catch {
      // Ignored: the renderer may be gone already.
    }
  }
}
