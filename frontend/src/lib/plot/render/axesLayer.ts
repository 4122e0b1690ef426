// Axes of a plot: the plot background, grid lines at the ticks, the axis lines with their tick
// marks, the tick labels (thinned so that none overlap) and the two axis titles.

import { Container, Graphics } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { thinLabels, type LabelBox, type PlacedPixelTick } from "../ticks";
import type { Rect } from "../viewport";
import { TextPool } from "./textPool";

export const LABEL_SIZE = 11;
export const TITLE_SIZE = 12;
export const LABEL_GAP = 8;
export const TICK_MARK = 5;

export interface AxesContent {
  viewport: Rect;
  canvasHeight: number;
  xTicks: PlacedPixelTick[];
  yTicks: PlacedPixelTick[];
  /** Grid lines at the Y ticks (the count axis of overlays has none). */
  yGrid: boolean;
  tickMarks: boolean;
  xTitle: string;
  yTitle: string;
}

export class AxesLayer {
  readonly container = new Container({ label: "axes" });
  #background = new Graphics();
  #lines = new Graphics();
  #texts: TextPool;

  constructor(resolution: number) {
    this.#texts = new TextPool(resolution);
    this.container.addChild(this.#background, this.#lines, this.#texts.container);
  }

  draw(content: AxesContent, theme: PlotTheme): void {
    const { viewport: v } = content;
    const bottom = v.y + v.height;
    const right = v.x + v.width;
    this.#background.clear().rect(v.x, v.y, v.width, v.height).fill(theme.plotBackgroundColor);

    const xTicks = content.xTicks.filter((t) => t.pixel >= v.x - 0.5 && t.pixel <= right + 0.5);
    const yTicks = content.yTicks.filter((t) => t.pixel >= v.y - 0.5 && t.pixel <= bottom + 0.5);
    const g = this.#lines.clear();
    for (const t of xTicks) g.moveTo(crisp(t.pixel), v.y).lineTo(crisp(t.pixel), bottom);
    if (content.yGrid) for (const t of yTicks) g.moveTo(v.x, crisp(t.pixel)).lineTo(right, crisp(t.pixel));
    if (xTicks.length > 0 || (content.yGrid && yTicks.length > 0)) g.stroke({ width: 1, color: theme.gridColor });
    g.moveTo(v.x, crisp(bottom)).lineTo(right, crisp(bottom));
    g.moveTo(crisp(v.x), v.y).lineTo(crisp(v.x), bottom);
    if (content.tickMarks) {
      for (const t of xTicks) g.moveTo(crisp(t.pixel), bottom).lineTo(crisp(t.pixel), bottom + TICK_MARK);
      for (const t of yTicks) g.moveTo(v.x - TICK_MARK, crisp(t.pixel)).lineTo(v.x, crisp(t.pixel));
    }
    g.stroke({ width: 1, color: theme.axisColor });

    this.#texts.begin();
    this.#labels(xTicks, theme, (w, h, t) => ({ x: t.pixel - w / 2, y: bottom + LABEL_GAP, width: w, height: h }));
    this.#labels(yTicks, theme, (w, h, t) => ({ x: v.x - LABEL_GAP - w, y: t.pixel - h / 2, width: w, height: h }));
    if (content.xTitle) {
      const title = this.#texts.take(content.xTitle, TITLE_SIZE, theme.textColor);
      title.anchor.set(0.5, 0);
      title.position.set(v.x + v.width / 2, content.canvasHeight - 20);
    }
    if (content.yTitle) {
      const title = this.#texts.take(content.yTitle, TITLE_SIZE, theme.textColor);
      title.anchor.set(0.5, 0.5);
      title.rotation = -Math.PI / 2;
      title.position.set(15, v.y + v.height / 2);
    }
    this.#texts.finish();
  }

  #labels(ticks: PlacedPixelTick[], theme: PlotTheme, place: (w: number, h: number, t: PlacedPixelTick) => LabelBox): void {
    const texts = ticks.map((t) => this.#texts.take(t.label, LABEL_SIZE, theme.textColor));
    const boxes = texts.map((text, i) => place(text.width, text.height, ticks[i]));
    const keep = thinLabels(
      ticks.map((t) => t.value),
      boxes,
    );
    texts.forEach((text, i) => {
      text.position.set(boxes[i].x, boxes[i].y);
      text.visible = keep[i];
    });
  }

  destroy(): void {
    this.#texts.destroy();
    this.container.destroy({ children: true });
  }
}

/** Pixel centre of a 1 px line. */
export function crisp(p: number): number {
  return Math.round(p) + 0.5;
}
