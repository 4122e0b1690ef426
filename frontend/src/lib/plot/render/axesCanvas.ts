// The axes of a plot drawn on a 2D canvas, laid out as the WebGL axes layer lays them out
// (axesLayer.ts): while a plot is dragged they are drawn here, so that the drag draws no WebGL
// frame at all (under software WebGL a frame costs tens of milliseconds, whatever it holds).

import type { PlotTheme } from "../../theme.svelte";
import { thinLabels, type LabelBox, type PlacedPixelTick } from "../ticks";
import { crisp, LABEL_GAP, LABEL_SIZE, TICK_MARK, TITLE_SIZE, type AxesContent } from "./axesLayer";
import { numberToCssColor } from "../scatterColors";
import { PLOT_FONT } from "./textPool";

/** Draws the canvas background and the axes of `content`; `ctx` is scaled to CSS pixels. */
export function drawAxes2d(ctx: CanvasRenderingContext2D, content: AxesContent, theme: PlotTheme, width: number): void {
  const v = content.viewport;
  const bottom = v.y + v.height;
  const right = v.x + v.width;
  ctx.fillStyle = numberToCssColor(theme.backgroundColor);
  ctx.fillRect(0, 0, width, content.canvasHeight);
  ctx.fillStyle = numberToCssColor(theme.plotBackgroundColor);
  ctx.fillRect(v.x, v.y, v.width, v.height);

  const xTicks = content.xTicks.filter((t) => t.pixel >= v.x - 0.5 && t.pixel <= right + 0.5);
  const yTicks = content.yTicks.filter((t) => t.pixel >= v.y - 0.5 && t.pixel <= bottom + 0.5);
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const t of xTicks) line(ctx, crisp(t.pixel), v.y, crisp(t.pixel), bottom);
  if (content.yGrid) for (const t of yTicks) line(ctx, v.x, crisp(t.pixel), right, crisp(t.pixel));
  ctx.strokeStyle = numberToCssColor(theme.gridColor);
  ctx.stroke();
  ctx.beginPath();
  line(ctx, v.x, crisp(bottom), right, crisp(bottom));
  line(ctx, crisp(v.x), v.y, crisp(v.x), bottom);
  if (content.tickMarks) {
    for (const t of xTicks) line(ctx, crisp(t.pixel), bottom, crisp(t.pixel), bottom + TICK_MARK);
    for (const t of yTicks) line(ctx, v.x - TICK_MARK, crisp(t.pixel), v.x, crisp(t.pixel));
  }
  ctx.strokeStyle = numberToCssColor(theme.axisColor);
  ctx.stroke();

  ctx.fillStyle = numberToCssColor(theme.textColor);
  ctx.textBaseline = "top";
  ctx.textAlign = "left";
  labels(ctx, xTicks, (w, h, t) => ({ x: t.pixel - w / 2, y: bottom + LABEL_GAP, width: w, height: h }));
  labels(ctx, yTicks, (w, h, t) => ({ x: v.x - LABEL_GAP - w, y: t.pixel - h / 2, width: w, height: h }));
  ctx.font = `${TITLE_SIZE}px ${PLOT_FONT}`;
  if (content.xTitle) {
    ctx.textAlign = "center";
    ctx.fillText(content.xTitle, v.x + v.width / 2, content.canvasHeight - 18);
  }
  if (content.yTitle) {
    ctx.save();
    ctx.translate(15, v.y + v.height / 2);
    ctx.rotate(-Math.PI / 2);
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(content.yTitle, 0, 0);
    ctx.restore();
  }
}

function line(ctx: CanvasRenderingContext2D, x0: number, y0: number, x1: number, y1: number): void {
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
}

function labels(ctx: CanvasRenderingContext2D, ticks: PlacedPixelTick[], place: (w: number, h: number, t: PlacedPixelTick) => LabelBox): void {
  ctx.font = `${LABEL_SIZE}px ${PLOT_FONT}`;
  // The line height the WebGL texts are measured with.
  const height = Math.ceil(LABEL_SIZE * 1.25);
  const boxes = ticks.map((t) => place(ctx.measureText(t.label).width, height, t));
  const keep = thinLabels(
    ticks.map((t) => t.value),
    boxes,
  );
  ticks.forEach((t, i) => {
    if (keep[i]) ctx.fillText(t.label, boxes[i].x, boxes[i].y + 1);
  });
}
