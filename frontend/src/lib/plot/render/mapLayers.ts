// Density and zebra bitmaps (one pixel per bin, stretched over the grid's data bounds) and
// contour lines. Bitmaps and lines are built once per answer and setting; a redraw only places
// them through the plot's transform.

import { Container, Graphics, Sprite, Texture } from "pixi.js";
import { contourPaths, type ContourPath } from "../contours";
import { clampBands, densityPixels, type DensityGrid } from "../densityImage";
import type { PaletteName } from "../palettes";
import type { TransformKind } from "../../transforms";
import type { ViewportTransform } from "../viewport";

export class DensityLayer {
  readonly container = new Container({ label: "density" });
  #grid: DensityGrid | null = null;
  #palette: PaletteName = "jet";
  #logScale = true;
  #bands: number | undefined;
  #canvas: HTMLCanvasElement | null = null;
  #sprite: Sprite | null = null;
  #dirty = false;

  /** Zebra layers alternate bands; a plain density layer has none. */
  constructor(zebra: boolean) {
    this.#bands = zebra ? 16 : undefined;
  }

  setData(grid: DensityGrid | null): void {
    this.#grid = grid;
    this.#dirty = true;
  }

  setPalette(palette: PaletteName): void {
    if (palette === this.#palette) return;
    this.#palette = palette;
    this.#dirty = true;
  }

  setLogScale(on: boolean): void {
    if (on === this.#logScale) return;
    this.#logScale = on;
    this.#dirty = true;
  }

  setBandCount(n: number): void {
    if (this.#bands === undefined) return;
    const bands = clampBands(n);
    if (bands === this.#bands) return;
    this.#bands = bands;
    this.#dirty = true;
  }

  hasData(): boolean {
    return this.#grid !== null && this.#grid.x_bins > 0 && this.#grid.y_bins > 0;
  }

  /** The bitmap and the data rectangle it covers, for export. */
  getImage(): { canvas: HTMLCanvasElement; bounds: { xMin: number; xMax: number; yMin: number; yMax: number } } | null {
    if (!this.#grid || !this.#canvas) return null;
    const g = this.#grid;
    return { canvas: this.#canvas, bounds: { xMin: g.x_min, xMax: g.x_max, yMin: g.y_min, yMax: g.y_max } };
  }

  #paint(): void {
    this.#dirty = false;
    const grid = this.#grid;
    if (!grid || !this.hasData()) {
      if (this.#sprite) this.#sprite.visible = false;
      return;
    }
    if (!this.#canvas || this.#canvas.width !== grid.x_bins || this.#canvas.height !== grid.y_bins) {
      this.#canvas = document.createElement("canvas");
      this.#canvas.width = grid.x_bins;
      this.#canvas.height = grid.y_bins;
      this.#sprite?.destroy({ texture: true, textureSource: true });
      this.#sprite = new Sprite(Texture.from(this.#canvas));
      this.container.addChild(this.#sprite);
    }
    const pixels = densityPixels(grid, {
      palette: this.#palette,
      logScale: this.#logScale,
      threshold: 0,
      bands: this.#bands,
    });
    this.#canvas.getContext("2d")!.putImageData(new ImageData(pixels, grid.x_bins, grid.y_bins), 0, 0);
    this.#sprite!.texture.source.update();
    this.#sprite!.visible = true;
  }

  update(transform: ViewportTransform): void {
    if (this.#dirty) this.#paint();
    const grid = this.#grid;
    if (!grid || !this.#sprite || !this.hasData()) return;
    const r = transform.dataRectToPixelRect(grid.x_min, grid.y_max, grid.x_max, grid.y_min);
    this.#sprite.position.set(r.x, r.y);
    this.#sprite.width = r.width;
    this.#sprite.height = r.height;
  }

  destroy(): void {
    try {
      this.container.destroy({ children: true, texture: true, textureSource: true });
    } catch {
      // Ignored: the renderer may be gone already.
    }
  }
}

export class ContourLayer {
  readonly container = new Container({ label: "contours" });
  #graphics = new Graphics();
  #grid: DensityGrid | null = null;
  #palette: PaletteName = "viridis";
  #levels: readonly number[] | undefined;
  #kinds: { x: TransformKind; y: TransformKind } = { x: "linear", y: "linear" };
  #paths: ContourPath[] | null = null;

  constructor() {
    this.container.addChild(this.#graphics);
  }

  setData(grid: DensityGrid | null): void {
    this.#grid = grid;
    this.#paths = null;
  }

  setPalette(palette: PaletteName): void {
    if (palette === this.#palette) return;
    this.#palette = palette;
    this.#paths = null;
  }

  setLevels(levels: readonly number[] | undefined): void {
    this.#levels = levels;
    this.#paths = null;
  }

  setTransform(x: TransformKind, y: TransformKind): void {
    if (x === this.#kinds.x && y === this.#kinds.y) return;
    this.#kinds = { x, y };
    this.#paths = null;
  }

  /** The lines in data coordinates, computed once per grid and setting. */
  getPaths(): ContourPath[] {
    if (this.#paths === null) {
      this.#paths = this.#grid
        ? contourPaths(this.#grid, {
            palette: this.#palette,
            levels: this.#levels,
            xTransform: this.#kinds.x,
            yTransform: this.#kinds.y,
          })
        : [];
    }
    return this.#paths;
  }

  update(transform: ViewportTransform): void {
    const g = this.#graphics.clear();
    const map = transform.createBatchTransformer();
    for (const path of this.getPaths()) {
      const p = path.points;
      let q = map(p[0], p[1]);
      g.moveTo(q.x, q.y);
      for (let i = 2; i < p.length; i += 2) {
        q = map(p[i], p[i + 1]);
        g.lineTo(q.x, q.y);
      }
      if (path.closed) g.closePath();
      g.stroke({ width: path.width, color: path.color, alpha: 1 });
    }
  }

  destroy(): void {
    try {
      this.container.destroy({ children: true });
    } catch {
      // Ignored.
    }
  }
}
