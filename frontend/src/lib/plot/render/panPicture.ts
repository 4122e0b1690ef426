// A drag moves the plot's canvas itself and draws no WebGL frame: the canvas keeps the frame it
// showed when the drag began, and every frame of the drag shifts it with a CSS transform by the
// distance panned, clipped to the plot rectangle both of its frame and on screen, so that its
// events, gates and grid move with the data; the axes are drawn live beneath it on a 2D canvas (axesCanvas.ts), which also shows
// the plot rectangle's background and grid where the moved frame leaves it open. Under software
// WebGL any WebGL frame costs tens of milliseconds, a moved layer next to nothing. A WebGL frame
// drawn during the drag (new data, colours, a zoom, a resize) becomes the new starting point; the
// end of the drag takes the overlay away in the same task that draws the plot's own frame.

import type { PlotTheme } from "../../theme.svelte";
import type { PixelAffine } from "../viewport";
import type { AxesContent } from "./axesLayer";
import { drawAxes2d } from "./axesCanvas";
import type { PlotHost } from "./plotHost";

export class PanPicture {
  #host: PlotHost;
  #axes: HTMLCanvasElement | null = null;
  /** Where the canvas's frame was drawn. */
  #drawnAt: PixelAffine | null = null;

  constructor(host: PlotHost) {
    this.#host = host;
  }

  /** Whether the overlay is up. */
  get active(): boolean {
    return this.#axes !== null;
  }

  /** A WebGL frame was drawn at `affine`: the canvas shows the plot there. */
  drawn(affine: PixelAffine): void {
    this.#drawnAt = { ...affine };
  }

  /**
   * Shows the plot at `affine` for this frame: the axes of `axes`, drawn now, and the canvas's
   * frame, shifted. Answers false when the frame cannot be shifted there (no frame yet, or another
   * scale): the caller draws a WebGL frame instead.
   */
  show(affine: PixelAffine, axes: AxesContent, theme: PlotTheme): boolean {
    const from = this.#drawnAt;
    if (!from || from.ax !== affine.ax || from.ay !== affine.ay) return false;
    this.#drawAxes(this.#axes ?? this.#open(), axes, theme);
    const resolution = this.#host.app.renderer.resolution;
    // Whole device pixels: the frame stays sharp.
    const shift = (d: number) => Math.round(d * resolution) / resolution;
    const dx = shift(affine.bx - from.bx);
    const dy = shift(affine.by - from.by);
    const { width, height } = this.#host.getDimensions();
    const v = axes.viewport;
    // Shown: the frame's own plot rectangle (not its axes), where it lies inside the plot rectangle
    // on screen. The clip is in the canvas's own coordinates, which the shift moves.
    const top = v.y;
    const right = width - v.x - v.width;
    const bottom = height - v.y - v.height;
    // The Y axis line is drawn on the plot rectangle's first column: it stays the overlay's.
    const left = v.x + 1;
    const style = this.#host.getCanvas().style;
    style.transform = `translate(${dx}px, ${dy}px)`;
    style.clipPath = `inset(${Math.max(top, top - dy)}px ${Math.max(right, right + dx)}px ${Math.max(bottom, bottom + dy)}px ${Math.max(left, left - dx)}px)`;
    return true;
  }

  /** Takes the overlay away (call in the task that draws the plot's frame). */
  end(): void {
    if (!this.#axes) return;
    this.#axes.remove();
    this.#axes = null;
    const style = this.#host.getCanvas().style;
    style.transform = "";
    style.clipPath = "";
    style.position = "";
    style.zIndex = "";
    const container = this.#host.getCanvas().parentElement;
    if (container) container.style.isolation = "";
  }

  #open(): HTMLCanvasElement {
    const axes = document.createElement("canvas");
    axes.dataset.panPicture = "";
    axes.style.cssText = "position:absolute;left:0;top:0;pointer-events:none";
    const canvas = this.#host.getCanvas();
    canvas.after(axes);
    // Above the axes (positioned, and after it), and no higher than the plot's container:
    // whatever the page lays over the plot stays over it.
    canvas.style.position = "relative";
    canvas.style.zIndex = "1";
    if (canvas.parentElement) canvas.parentElement.style.isolation = "isolate";
    this.#axes = axes;
    return axes;
  }

  #drawAxes(canvas: HTMLCanvasElement, axes: AxesContent, theme: PlotTheme): void {
    const { width, height } = this.#host.getDimensions();
    const resolution = this.#host.app.renderer.resolution;
    const w = Math.round(width * resolution);
    const h = Math.round(height * resolution);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
    }
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(resolution, 0, 0, resolution, 0, 0);
    drawAxes2d(ctx, axes, theme, width);
  }

  destroy(): void {
    this.end();
  }
}
