// A two-parameter plot on its canvas: the viewport transform, the axes drawn from it, wheel zoom
// and drag pan, and the plot's own content (points, a bitmap or contour lines) placed on every
// redraw. Scatter, density, zebra and contour plots differ only in that content. While the plot
// is dragged its events move as one picture, drawn again when the drag ends.

import type { Scene2D } from "../../figures/scene";
import { scatterTicks } from "../axisLayout";
import { PlotInteraction, type InteractionCallbacks } from "../interaction";
import type { TransformKind } from "../transforms";
import { ViewportTransform } from "../viewport";
import { AxesLayer } from "./axesLayer";
import { PanSnapshot } from "./panSnapshot";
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
  #snapshot: PanSnapshot;
  #panning = false;

  constructor(host: PlotHost, content: CanvasContent, afterDraw: () => void, callbacks: InteractionCallbacks = {}) {
    this.host = host;
    this.#content = content;
    this.#afterDraw = afterDraw;
    this.#snapshot = new PanSnapshot(host);
    this.#axes = new AxesLayer(host.app.renderer.resolution);
    host.layers.axes.addChild(this.#axes.container);
    this.transform.setViewport(host.getViewport());
    host.onResize(() => {
      this.transform.setViewport(host.getViewport());
    });
    host.onBeforeRender(() => this.#draw());
    this.interaction = new PlotInteraction(host.getCanvas(), this.transform, {
      onZoom: () => this.redraw(),
      onPan: () => {
        this.#panning = true;
        this.host.render();
      },
      onPanEnd: () => {
        this.#panning = false;
        this.#snapshot.end();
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
    this.#snapshot.invalidate();
    this.host.render();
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

  #draw(): void {
    const { height } = this.host.getDimensions();
    const ticks = scatterTicks(this.transform);
    this.#axes.draw(
      {
        viewport: this.transform.getViewport(),
        canvasHeight: height,
        xTicks: ticks.x,
        yTicks: ticks.y,
        yGrid: true,
        tickMarks: true,
        xTitle: this.#titles.x ? `${this.#titles.x} ⌄` : "",
        yTitle: this.#titles.y ? `${this.#titles.y} ⌄` : "",
      },
      this.host.theme,
    );
    this.#content.update(this.transform);
    if (this.#panning) this.#snapshot.show(this.transform.pixelAffine());
    this.#afterDraw();
  }

  destroy(): void {
    this.interaction.destroy();
    this.#snapshot.destroy();
    this.#axes.destroy();
  }
}
