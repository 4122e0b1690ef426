// Histograms and overlays on their canvas: bars of equal width on the transformed axis, the X
// ticks of the transform, and (histograms only) the count axis. No zoom or pan.

import { Graphics } from "pixi.js";
import { countPixelTicks, histogramPixelTicks } from "../axisLayout";
import type { TransformSpec } from "../../transforms";
import { AxesLayer } from "./axesLayer";
import type { PlotHost } from "./plotHost";

export interface BarSeries {
  counts: ArrayLike<number>;
  color: number;
  alpha: number;
  /** Pixels taken off each bar's width, leaving a gap between bars. */
  gap: number;
  /** A line through the top centre of every bin. */
  outline: boolean;
}

export interface HistogramContent {
  /** The X axis: its transform and range; none draws no X ticks. */
  axis: TransformSpec | null;
  series: BarSeries[];
  xTitle: string;
  yTitle: string;
  /** Count ticks, their labels and grid lines (histograms; overlays show none). */
  countAxis: boolean;
}

export function largestOf(series: readonly BarSeries[]): number {
  let m = 1;
  for (const s of series) for (let i = 0; i < s.counts.length; i++) if (s.counts[i] > m) m = s.counts[i];
  return m;
}

export class HistogramCanvas {
  readonly host: PlotHost;
  #axes: AxesLayer;
  #bars = new Graphics();
  #content: HistogramContent = { axis: null, series: [], xTitle: "", yTitle: "", countAxis: true };
  #afterDraw: () => void;

  constructor(host: PlotHost, afterDraw: () => void) {
    this.host = host;
    this.#afterDraw = afterDraw;
    this.#axes = new AxesLayer(host.app.renderer.resolution);
    host.layers.axes.addChild(this.#axes.container);
    host.layers.points.addChild(this.#bars);
    host.onBeforeRender(() => this.#draw());
  }

  set(content: HistogramContent): void {
    this.#content = content;
    this.host.render();
  }

  redraw(): void {
    this.host.render();
  }

  #draw(): void {
    const v = this.host.getViewport();
    const { height } = this.host.getDimensions();
    const { axis, series, countAxis } = this.#content;
    const maxCount = largestOf(series);
    this.#axes.draw(
      {
        viewport: v,
        canvasHeight: height,
        xTicks: axis ? histogramPixelTicks(axis, v) : [],
        yTicks: countAxis && series.length > 0 ? countPixelTicks(maxCount, v) : [],
        yGrid: countAxis,
        tickMarks: false,
        xTitle: this.#content.xTitle ? `${this.#content.xTitle} ⌄` : "",
        yTitle: this.#content.yTitle,
      },
      this.host.theme,
    );
    const g = this.#bars.clear();
    const bottom = v.y + v.height;
    for (const s of series) {
      const n = s.counts.length;
      if (n === 0) continue;
      const w = v.width / n;
      const barWidth = Math.max(w - s.gap, w / 2);
      for (let i = 0; i < n; i++) {
        const h = (s.counts[i] / maxCount) * v.height;
        if (h > 0) g.rect(v.x + i * w, bottom - h, barWidth, h);
      }
      g.fill({ color: s.color, alpha: s.alpha });
      if (s.outline) {
        g.moveTo(v.x, bottom);
        for (let i = 0; i < n; i++) g.lineTo(v.x + (i + 0.5) * w, bottom - (s.counts[i] / maxCount) * v.height);
        g.lineTo(v.x + v.width, bottom);
        g.stroke({ width: 1.5, color: s.color, alpha: 0.9 });
      }
    }
    this.#afterDraw();
  }

  destroy(): void {
    this.#axes.destroy();
    this.#bars.destroy();
  }
}
