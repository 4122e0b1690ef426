// A two-parameter plot on its canvas: the viewport transform, the axes drawn from it, wheel zoom
// and drag pan, and the plot's own content (points, a bitmap or contour lines) placed on every
// redraw. Scatter, density, zebra and contour plots differ only in that content. While the plot
// is dragged its canvas is moved as a picture, with the axes drawn live beneath it, and no WebGL
// frame is drawn until the drag ends or something else changes (see panPicture.ts).

import type { Scene2D } from "../figureScene";
import { scatterTicks } from "../axisLayout";
import { PlotInteraction, type InteractionCallbacks, type PointerSurface } from "../interaction";
import type { TransformKind } from "../../transforms";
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
    });
    host.onBeforeRender(() => this.#draw());
    this.interaction = new PlotInteraction(restingSurface(host.getCanvas()), this.transform, {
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

  /** A WebGL frame. During a drag it is where the moved picture starts from; after it, the overlay goes in the same frame. */
  #draw(): void {
    const axes = this.#axesContent();
    this.#axes.draw(axes, this.host.theme);
    this.#content.update(this.transform);
    const affine = this.transform.pixelAffine();
    this.#picture.drawn(affine);
    if (this.#panning) this.#picture.show(affine, axes, this.host.theme);
    else this.#picture.end();
    this.#afterDraw();
  }

  #requestPanFrame(): void {
    if (this.#panFrame !== 0) return;
    this.#panFrame = requestAnimationFrame(() => {
      this.#panFrame = 0;
      if (!this.#panning) return;
      const started = performance.now();
      if (!this.#picture.show(this.transform.pixelAffine(), this.#axesContent(), this.host.theme)) {
        this.host.render();
        return;
      }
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

/**
 * The canvas as the pointer handling sees it, placed where it rests: a drag moves the canvas
 * itself (see panPicture.ts), and pointer positions measured from the moved canvas would slow
 * the drag down. The canvas fills its container, which does not move.
 */
function restingSurface(canvas: HTMLCanvasElement): PointerSurface {
  return {
    addEventListener: (type, listener, options) => canvas.addEventListener(type, listener, options),
    removeEventListener: (type, listener) => canvas.removeEventListener(type, listener),
    getBoundingClientRect: () => (canvas.parentElement ?? canvas).getBoundingClientRect(),
    setPointerCapture: (id) => canvas.setPointerCapture(id),
    releasePointerCapture: (id) => canvas.releasePointerCapture(id),
    style: canvas.style,
  };
}
