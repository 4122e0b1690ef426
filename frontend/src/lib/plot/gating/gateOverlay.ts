// Gates drawn over a two-parameter plot: each in its own colour with a label pill, the selected
// one with its handles, quadrant crosshairs with their regions, and the shape being drawn.

import { Container, Graphics } from "pixi.js";
import { cssColorToNumber } from "../scatterColors";
import { TextPool } from "../render/textPool";
import { boundingBox, intersectRects, type Point, type Rect, type ViewportTransform } from "../viewport";
import type { PlotTheme } from "../../theme.svelte";
import type { TempShape } from "./drawingTool";
import { HANDLE_SIZE, handlesOf, labelAnchor, outlinePixels, quadrantCrosshair, quadrantRegion } from "./geometry";
import type { QuadrantSpec, TwoAxisSpec } from "../../gates/types";
import { drawLabelPill } from "./labelPill";

export interface OverlayGate {
  id: string;
  gate: TwoAxisSpec;
  color: string;
  selected: boolean;
  /** Name, then the percentage line when the gate is counted on this file. */
  label: string[];
  quadrantGroup?: string;
}

const FILL_ALPHA = 0.15;

const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

const flat = (points: readonly Point[]) => points.flatMap((p) => [p.x, p.y]);

export class GateOverlay {
  readonly container = new Container({ label: "gate-overlay" });
  #shapes = new Graphics();
  #pills = new Graphics();
  #texts: TextPool;

  constructor(resolution: number) {
    this.#texts = new TextPool(resolution);
    this.container.addChild(this.#shapes, this.#pills, this.#texts.container);
  }

  draw(transform: ViewportTransform, gates: readonly OverlayGate[], temp: TempShape | null, theme: PlotTheme): void {
    const g = this.#shapes.clear();
    this.#pills.clear();
    this.#texts.begin();
    const v = transform.getViewport();
    const crosshairs = new Map<string, OverlayGate>();
    for (const item of gates) {
      const color = cssColorToNumber(item.color);
      if (item.gate.type === "quadrant") {
        const key = item.quadrantGroup ?? `${item.gate.center_x}|${item.gate.center_y}`;
        if (!crosshairs.has(key) || item.selected) crosshairs.set(key, item);
        const region = quadrantRegion(item.gate, transform);
        if (!region) continue;
        g.rect(region.x, region.y, region.width, region.height).fill({ color, alpha: 0.08 });
        // Each region carries the quadrant's name and share, as the gates panel shows them.
        this.#pill(item.label, region.x + region.width / 2, region.y + region.height / 2, color, v, theme);
        continue;
      }
      const path = outlinePixels(item.gate, transform);
      if (path.length < 3) continue;
      g.poly(flat(path), true)
        .fill({ color, alpha: FILL_ALPHA })
        .stroke({ width: item.selected ? 2.5 : 2, color });
      this.#label(item, path, transform, v, color, theme);
    }
    for (const item of crosshairs.values()) {
      const line = quadrantCrosshair(item.gate as QuadrantSpec, transform);
      g.moveTo(line.centre.x, line.bottom)
        .lineTo(line.centre.x, line.top)
        .moveTo(line.left, line.centre.y)
        .lineTo(line.right, line.centre.y)
        .stroke({ width: item.selected ? 2 : 1.5, color: cssColorToNumber(item.color), alpha: 0.6 });
    }
    const selected = gates.find((item) => item.selected);
    if (selected) this.#handles(selected, transform);
    if (temp) this.#temp(temp, transform, theme);
    this.#texts.finish();
  }

  #label(item: OverlayGate, path: Point[], t: ViewportTransform, v: Rect, color: number, theme: PlotTheme): void {
    const visible = intersectRects(boundingBox(path), v);
    if (!visible) return;
    const at = labelAnchor(item.gate, visible, t);
    this.#pill(item.label, at.x, at.y, color, v, theme);
  }

  /** A pill centred at (cx, cy), moved the least needed to lie inside the viewport. */
  #pill(lines: readonly string[], cx: number, cy: number, color: number, v: Rect, theme: PlotTheme): void {
    drawLabelPill(this.#pills, this.#texts, lines, color, theme, (w, h) => ({
      x: clampTo(cx - w / 2, v.x, Math.max(v.x, v.x + v.width - w)),
      y: clampTo(cy - h / 2, v.y, Math.max(v.y, v.y + v.height - h)),
    }));
  }

  #handles(item: OverlayGate, t: ViewportTransform): void {
    const color = cssColorToNumber(item.color);
    const g = this.#shapes;
    for (const handle of handlesOf(item.gate)) {
      const p = t.dataToPixel(handle.data.x, handle.data.y);
      if (handle.kind === "vertex" || handle.kind === "center") g.circle(p.x, p.y, HANDLE_SIZE / 2);
      else g.rect(p.x - HANDLE_SIZE / 2, p.y - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE);
      g.fill(0xffffff).stroke({ width: 1, color });
    }
  }

  #temp(temp: TempShape, t: ViewportTransform, theme: PlotTheme): void {
    const g = this.#shapes;
    const color = theme.pointColor;
    const v = t.getViewport();
    const [first] = temp.points;
    const pointer = temp.pointer;
    if (temp.tool === "polygon") {
      const pixels = [...temp.points, ...(pointer ? [pointer] : [])].map((p) => t.dataToPixel(p.x, p.y));
      if (pixels.length > 1) g.poly(flat(pixels), false).stroke({ width: 1.5, color });
      for (const p of temp.points.map((q) => t.dataToPixel(q.x, q.y))) g.circle(p.x, p.y, 4).fill(0xffffff).stroke({ width: 1, color });
      return;
    }
    if (temp.tool === "quadrant") {
      if (!pointer) return;
      const p = t.dataToPixel(pointer.x, pointer.y);
      g.moveTo(p.x, v.y)
        .lineTo(p.x, v.y + v.height)
        .moveTo(v.x, p.y)
        .lineTo(v.x + v.width, p.y)
        .stroke({ width: 1.5, color, alpha: 0.6 });
      return;
    }
    if (!first || !pointer) return;
    const a = t.dataToPixel(first.x, first.y);
    const b = t.dataToPixel(pointer.x, pointer.y);
    if (temp.tool === "rectangle") {
      g.rect(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.abs(b.x - a.x), Math.abs(b.y - a.y));
    } else if (temp.tool === "range") {
      g.rect(Math.min(a.x, b.x), v.y, Math.abs(b.x - a.x), v.height);
    } else {
      // An ellipse is drawn on screen, whatever the axes (see the drawing tool).
      g.ellipse(a.x, a.y, Math.abs(b.x - a.x), Math.abs(b.y - a.y));
    }
    g.fill({ color, alpha: 0.1 }).stroke({ width: 1.5, color });
  }

  destroy(): void {
    try {
      this.container.destroy({ children: true });
    } catch {
      // The plot's renderer may have released it already.
    }
  }
}
