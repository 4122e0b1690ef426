// A drag moves a picture of the plot's events instead of drawing them again: at the first frame
// of the drag the event layers (backgate and points) are drawn once into a texture, and every
// frame after that shows the texture shifted by the distance panned, with the axes and the gates
// still drawn live. Without a graphics card (software WebGL) a frame of 50,000 points costs tens
// of milliseconds, a moved picture a few. Anything else that changes during the drag (new data,
// colours, a zoom) takes a new picture at the next frame; the end of the drag draws the points.

import { RenderTexture, Sprite } from "pixi.js";
import type { PixelAffine } from "../viewport";
import type { PlotHost } from "./plotHost";

export class PanSnapshot {
  #host: PlotHost;
  #texture: RenderTexture | null = null;
  #sprite: Sprite | null = null;
  #at: PixelAffine | null = null;
  #stale = false;

  constructor(host: PlotHost) {
    this.#host = host;
  }

  /** Whether the events are shown as a picture. */
  get active(): boolean {
    return this.#sprite !== null;
  }

  /** The events changed: the next frame takes a new picture. */
  invalidate(): void {
    this.#stale = true;
  }

  /** Shows the events at `affine` for this frame: the picture, shifted; a new one when needed. */
  show(affine: PixelAffine): void {
    const at = this.#at;
    if (this.#stale || !at || at.ax !== affine.ax || at.ay !== affine.ay) this.#capture(affine);
    const from = this.#at!;
    const resolution = this.#host.app.renderer.resolution;
    // Whole device pixels: the picture stays sharp.
    const shift = (d: number) => Math.round(d * resolution) / resolution;
    this.#sprite!.position.set(shift(affine.bx - from.bx), shift(affine.by - from.by));
  }

  /** Back to the events themselves. */
  end(): void {
    this.#release();
    this.#host.layers.events.visible = true;
  }

  #capture(affine: PixelAffine): void {
    this.#release();
    const { app, layers } = this.#host;
    const { width, height } = this.#host.getDimensions();
    const texture = RenderTexture.create({ width, height, resolution: app.renderer.resolution, antialias: true });
    texture.source.scaleMode = "nearest";
    layers.events.visible = true;
    app.renderer.render({ container: layers.events, target: texture, clear: true, clearColor: [0, 0, 0, 0] });
    layers.events.visible = false;
    const sprite = new Sprite(texture);
    sprite.label = "events-picture";
    const clip = layers.events.parent!;
    clip.addChildAt(sprite, clip.getChildIndex(layers.events) + 1);
    this.#texture = texture;
    this.#sprite = sprite;
    this.#at = { ...affine };
    this.#stale = false;
  }

  #release(): void {
    this.#sprite?.destroy();
    this.#texture?.destroy(true);
    this.#sprite = null;
    this.#texture = null;
    this.#at = null;
  }

  destroy(): void {
    this.#release();
  }
}
