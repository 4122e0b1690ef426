// A drag moves a picture of the plot's events and gates and draws no WebGL frame: at the first
// frame of the drag the events and the gates are drawn once into a texture and copied into a
// canvas laid over the plot, clipped to the plot rectangle, which every frame after that shifts
// with a CSS transform by the distance panned; the axes are drawn live beneath it on a 2D canvas
// (axesCanvas.ts). Under software WebGL any WebGL frame costs tens of milliseconds, a moved
// layer next to nothing. Anything else that changes during the drag (new data, colours, a zoom, a
// resize) takes a new picture at the next frame; the end of the drag takes the overlay away in
// the same frame that draws the events again.

import { RenderTexture } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import type { PixelAffine } from "../viewport";
import type { AxesContent } from "./axesLayer";
import { drawAxes2d } from "./axesCanvas";
import { unpremultiplied } from "./unpremultiplied";
import type { PlotHost } from "./plotHost";

interface Overlay {
  root: HTMLDivElement;
  axes: HTMLCanvasElement;
  picture: HTMLCanvasElement | null;
  clip: HTMLDivElement;
}

export class PanPicture {
  #host: PlotHost;
  #overlay: Overlay | null = null;
  #at: PixelAffine | null = null;
  #stale = false;

  constructor(host: PlotHost) {
    this.#host = host;
  }

  /** Whether the overlay is up. */
  get active(): boolean {
    return this.#overlay !== null;
  }

  /** The events or the plot's size changed: the next frame takes a new picture. */
  invalidate(): void {
    this.#stale = true;
  }

  /**
   * Shows the plot at `affine` for this frame: the axes of `axes`, drawn now, and the picture,
   * shifted (a new one when needed: `prepare` brings the events up to date before it is taken).
   */
  show(affine: PixelAffine, axes: AxesContent, theme: PlotTheme, prepare: () => void): void {
    const overlay = this.#overlay ?? this.#open();
    const at = this.#at;
    if (this.#stale || !at || at.ax !== affine.ax || at.ay !== affine.ay) {
      prepare();
      this.#capture(overlay, affine, axes);
    }
    this.#drawAxes(overlay, axes, theme);
    const from = this.#at!;
    const resolution = this.#host.app.renderer.resolution;
    // Whole device pixels: the picture stays sharp.
    const shift = (d: number) => Math.round(d * resolution) / resolution;
    overlay.picture!.style.transform = `translate(${shift(affine.bx - from.bx)}px, ${shift(affine.by - from.by)}px)`;
  }

  /** Takes the overlay away (call in the task that draws the plot's frame). */
  end(): void {
    this.#overlay?.root.remove();
    this.#overlay = null;
    this.#at = null;
  }

  #open(): Overlay {
    const root = document.createElement("div");
    root.dataset.panPicture = "";
    root.style.cssText = "position:absolute;inset:0;pointer-events:none;overflow:hidden";
    const axes = document.createElement("canvas");
    axes.style.cssText = "position:absolute;left:0;top:0";
    const clip = document.createElement("div");
    clip.style.cssText = "position:absolute;overflow:hidden";
    root.append(axes, clip);
    this.#host.getCanvas().after(root);
    this.#overlay = { root, axes, clip, picture: null };
    return this.#overlay;
  }

  #drawAxes(overlay: Overlay, axes: AxesContent, theme: PlotTheme): void {
    const { width, height } = this.#host.getDimensions();
    const resolution = this.#host.app.renderer.resolution;
    const canvas = overlay.axes;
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

  /** Draws the events and the gates into a texture and copies it into the picture canvas. */
  #capture(overlay: Overlay, affine: PixelAffine, axes: AxesContent): void {
    const { app, layers } = this.#host;
    const { width, height } = this.#host.getDimensions();
    const texture = RenderTexture.create({ width, height, resolution: app.renderer.resolution, antialias: true });
    const picture = document.createElement("canvas");
    try {
      app.renderer.render({ container: layers.events, target: texture, clear: true, clearColor: [0, 0, 0, 0] });
      app.renderer.render({ container: layers.gates, target: texture, clear: false });
      const { pixels, width: w, height: h } = app.renderer.texture.getPixels(texture);
      picture.width = w;
      picture.height = h;
      picture.getContext("2d")?.putImageData(new ImageData(unpremultiplied(pixels), w, h), 0, 0);
    } finally {
      texture.destroy(true);
    }
    const v = axes.viewport;
    picture.style.cssText = `position:absolute;left:${-v.x}px;top:${-v.y}px;width:${width}px;height:${height}px`;
    overlay.clip.style.left = `${v.x}px`;
    overlay.clip.style.top = `${v.y}px`;
    overlay.clip.style.width = `${v.width}px`;
    overlay.clip.style.height = `${v.height}px`;
    overlay.picture?.remove();
    overlay.clip.append(picture);
    overlay.picture = picture;
    this.#at = { ...affine };
    this.#stale = false;
  }

  destroy(): void {
    this.end();
  }
}
