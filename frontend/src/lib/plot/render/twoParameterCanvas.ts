// A two-parameter plot on its canvas: the viewport transform, the axes drawn from it, wheel zoom
// and drag pan, and the plot's own content (points, a bitmap or contour lines) placed on every
// redraw. Scatter, density, zebra and contour plots differ only in that content. While the plot
// is dragged its events move as one picture over the canvas, with the axes drawn beside the
// canvas, and no WebGL frame is drawn until the drag ends (see panPicture.ts).

import type { Scene2D } from "../../figures/scene";
import { scatterTicks } from "../axisLayout";
import { PlotInteraction, type InteractionCallbacks } from "../interaction";
import type { TransformKind } from "../transforms";
import { ViewportTransform } from "../viewport";
import { AxesLayer, type AxesContent } from "./axesLayer";
import { PanPicture } from "./panPicture";
import type { PlotHost } from "./plotHost";

export interface CanvasContent {
  update(transform: ViewportTransform): void;
}

export class TwoParameterCanvas {
  readonly transform = new ViewportTransform();
  readonly host: PlotHost;
  readonly interaction: PlotInteraction;
  #axes: AxesLayer;
  #content: CanvasContent;
  #titles = { x: "", y: "" };
  #afterDraw: () => void;
  #picture: PanPicture;
  #panning = false;
  #panFrame = 0;

  constructor(host: PlotHost, content: CanvasContent, afterDraw: () => void, callbacks: InteractionCallbacks = {}) {
    this.host = host;
    this.#content = content;
    this.#afterDraw = afterDraw;
    this.#picture = new PanPicture(host);
    this.#axes = new AxesLayer(host.app.renderer.resolution);
    host.layers.axes.addChild(this.#axes.container);
    this.transform.setViewport(host.getViewport());
    host.onResize(() => {
      this.transform.setViewport(host.getViewport());
      this.#picture.invalidate();
    });
    host.onBeforeRender(() => this.#draw());
    this.interaction = new PlotInteraction(host.getCanvas(), this.transform, {
      onZoom: () => this.redraw(),
      onPan: () => {
        this.#panning = true;
        this.#requestPanFrame();
      },
      onPanEnd: () => {
        this.#panning = false;
        if (this.#panFrame !== 0) cancelAnimationFrame(this.#panFrame);
        this.#panFrame = 0;
        this.host.render();
      },
      onDoubleClick: () => this.interaction.resetView(),
      ...callbacks,
    });
  }

  setTitles(x: string, y: string): void {
    if (x === this.#titles.x && y === this.#titles.y) return;
    this.#titles = { x, y };
    this.redraw();
  }

  setTransforms(x: TransformKind, y: TransformKind): void {
    const kinds = this.transform.getTransformTypes();
    if (kinds.x === x && kinds.y === y) return;
    if (kinds.x !== x) this.transform.setXTransform(x);
    if (kinds.y !== y) this.transform.setYTransform(y);
    this.redraw();
  }

  /** New data: its bounds, and zoom and pan back at rest. */
  setDataBounds(xMin: number, xMax: number, yMin: number, yMax: number): void {
    this.transform.setDataBounds(xMin, xMax, yMin, yMax);
    this.transform.reset();
    this.redraw();
  }

  /** Asks for a frame after a change of what is shown. */
  redraw(): void {
    this.#picture.invalidate();
    if (this.#panning) this.#requestPanFrame();
    else this.host.render();
  }

  /** The axes and the zoom on screen, for a figure of the plot. */
  exportView(): Pick<Scene2D, "x" | "y" | "view"> {
    const t = this.transform;
    const b = t.getBounds();
    const kinds = t.getTransformTypes();
    return {
      x: { label: this.#titles.x, type: kinds.x, min: b.xMin, max: b.xMax },
      y: { label: this.#titles.y, type: kinds.y, min: b.yMin, max: b.yMax },
      view: { viewport: t.getViewport(), scale: t.getScale(), offset: t.getOffset() },
    };
  }

  #axesContent(): AxesContent {
    const ticks = scatterTicks(this.transform);
    return {
      viewport: this.transform.getViewport(),
      canvasHeight: this.host.getDimensions().height,
      xTicks: ticks.x,
      yTicks: ticks.y,
      yGrid: true,
      tickMarks: true,
      xTitle: this.#titles.x ? `${this.#titles.x} ⌄` : "",
      yTitle: this.#titles.y ? `${this.#titles.y} ⌄` : "",
    };
  }

  /** A WebGL frame: the axes and the content, at rest. The drag's overlay goes in the same frame. */
  #draw(): void {
    this.#axes.draw(this.#axesContent(), this.host.theme);
    this.#content.update(this.transform);
    if (!this.#panning) this.#picture.end();
    this.#afterDraw();
  }

  #requestPanFrame(): void {
    if (this.#panFrame !== 0) return;
    this.#panFrame = requestAnimationFrame(() => {
      this.#panFrame = 0;
      if (!this.#panning) return;
      const started = performance.now();
      this.#picture.show(this.transform.pixelAffine(), this.#axesContent(), this.host.theme, () => this.#content.update(this.transform));
      this.host.getCanvas().dataset.frameMs = (performance.now() - started).toFixed(2);
      this.#afterDraw();
    });
  }

  destroy(): void {
    this.interaction.destroy();
    if (this.#panFrame !== 0) cancelAnimationFrame(this.#panFrame);
    this.#picture.destroy();
    this.#axes.destroy();
  }
}
