// The label of a gate on a plot: one or two centred lines on a rounded pill in the plot's
// background colour, outlined in the gate's colour.

import type { Graphics } from "pixi.js";
import type { TextPool } from "../render/textPool";
import type { PlotTheme } from "../../theme.svelte";

const LABEL_SIZE = 11;

/** Draws the pill where `place` puts a box of its size (top-left corner). */
export function drawLabelPill(
  pills: Graphics,
  texts: TextPool,
  lines: readonly string[],
  color: number,
  theme: PlotTheme,
  place: (width: number, height: number) => { x: number; y: number },
): void {
  const items = lines.map((line) => texts.take(line, LABEL_SIZE, theme.textColor));
  const w = Math.max(...items.map((t) => t.width)) + 8;
  const h = items.reduce((s, t) => s + t.height, 0) + 4;
  const { x, y } = place(w, h);
  pills
    .roundRect(x, y, w, h, Math.min(h / 2, 8))
    .fill({ color: theme.plotBackgroundColor, alpha: 0.85 })
    .stroke({ width: 1, color, alpha: 0.9 });
  let top = y + 2;
  for (const t of items) {
    t.position.set(Math.round(x + (w - t.width) / 2), Math.round(top));
    top += t.height;
  }
}
