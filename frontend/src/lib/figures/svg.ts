// One self-contained SVG document from an export scene: axes, gates, labels, contour lines and
// histogram bars as vector shapes; events as raster images inside it (points drawn at the
// output resolution, density bitmaps smoothed). Charts of the graph builder use the same text,
// number and colour rules through `SvgWriter`.

import { scatterTicks, histogramPixelTicks } from "../plot/axisLayout";
import { pointStride, squareSize } from "../plot/pointBatch";
import { thinLabels, type PlacedPixelTick } from "../plot/ticks";
import { numberToCssColor } from "../plot/scatterColors";
import { paramsMapping } from "../transforms";
import { boundingBox, intersectRects, ViewportTransform, type Point, type Rect } from "../plot/viewport";
import { PLOT_THEMES, type PlotTheme } from "../theme.svelte";
import { labelAnchor, outlinePixels, quadrantCrosshair, quadrantRegion } from "../plot/gating/geometry";
import { otherGateKind, type EllipseSpec, type QuadrantSpec } from "../gates/types";
import type { ExportScene, FigureSettings, Scene2D, SceneBitmap, SceneGate, SceneHistogram } from "../plot/figureScene";
import { FIGURE_FONT, svgNumber, svgText } from "./svgText";

export { FIGURE_FONT };

/** What building a figure needs of the page: text widths and raster images. */
export interface FigureEnv {
  /** Width of one line of text in the figure font (bold for titles). */
  measure(text: string, size: number, bold?: boolean): number;
  /** A PNG data URL of a `width` × `height` canvas drawn by `draw`; throws without a 2-D canvas. */
  raster(width: number, height: number, draw: (ctx: RasterContext) => void): string;
  /** A PNG data URL of the bitmap scaled up `scale` times with smoothing. */
  bitmap(image: SceneBitmap, scale: number): string;
}

export interface RasterContext {
  fillStyle: string;
  globalAlpha: number;
  fillRect(x: number, y: number, width: number, height: number): void;
}

/** The estimate of a text's width when no canvas can measure it. */
export const estimateWidth = (text: string, size: number): number => text.length * size * 0.56;

// ---- the writing rules ----

/** "#" and six lower-case hexadecimal digits, from a 24-bit number or a CSS "#rgb"/"#rrggbb" text. */
export function hex(color: number | string): string {
  if (typeof color === "number") return numberToCssColor(color);
  const text = color.trim().toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/.exec(text);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`;
  if (/^#[0-9a-f]{6}$/.test(text)) return text;
  const rgb = /^rgba?\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)/.exec(text);
  if (rgb) return hex((Math.round(Number(rgb[1])) << 16) | (Math.round(Number(rgb[2])) << 8) | Math.round(Number(rgb[3])));
  return "#000000";
}

type Anchor = "start" | "middle" | "end";

export interface TextBox {
  lines: string[];
  width: number;
  height: number;
}

/** The box of a (multi-line) text: the widest line, and 1.2 × size per line. */
export function textBox(text: string, size: number, env: Pick<FigureEnv, "measure">, bold = false): TextBox {
  const lines = text.split("\n");
  return { lines, width: Math.max(0, ...lines.map((l) => env.measure(l, size, bold))), height: lines.length * size * 1.2 };
}

/** SVG text written element by element. */
export class SvgWriter {
  readonly parts: string[] = [];

  raw(text: string): void {
    this.parts.push(text);
  }

  open(tag: string, attrs: Record<string, string | number | undefined> = {}): void {
    this.parts.push(`<${tag}${attributes(attrs)}>`);
  }

  close(tag: string): void {
    this.parts.push(`</${tag}>`);
  }

  element(tag: string, attrs: Record<string, string | number | undefined>): void {
    this.parts.push(`<${tag}${attributes(attrs)}/>`);
  }

  /** A text whose box top is `top`: the first baseline 0.92 × size below it, one tspan per line. */
  text(
    text: string | string[],
    x: number,
    top: number,
    size: number,
    options: { anchor?: Anchor; fill?: string; bold?: boolean; transform?: string } = {},
  ): void {
    const lines = Array.isArray(text) ? text : text.split("\n");
    const first = top + 0.92 * size;
    const attrs = {
      "font-size": svgNumber(size),
      "text-anchor": options.anchor ?? "start",
      fill: options.fill,
      "font-weight": options.bold ? "bold" : undefined,
      transform: options.transform,
    };
    if (lines.length === 1) {
      this.parts.push(`<text x="${svgNumber(x)}" y="${svgNumber(first)}"${attributes(attrs)}>${svgText(lines[0])}</text>`);
      return;
    }
    const spans = lines.map((line, i) => `<tspan x="${svgNumber(x)}" y="${svgNumber(first + i * size * 1.2)}">${svgText(line)}</tspan>`);
    this.parts.push(`<text${attributes(attrs)}>${spans.join("")}</text>`);
  }

  toString(): string {
    return this.parts.join("\n");
  }
}

function attributes(attrs: Record<string, string | number | undefined>): string {
  return Object.entries(attrs)
    .filter(([, v]) => v !== undefined)
    .map(([k, v]) => ` ${k}="${typeof v === "number" ? svgNumber(v) : svgText(v as string)}"`)
    .join("");
}

// ---- layout and style ----

export interface FigureLayout {
  width: number;
  height: number;
  top: number;
  viewport: Rect;
}

/** Margins 60 left, 20 right, 50 bottom, 20 top (44 with a title); the plot rectangle inside. */
export function figureLayout(settings: Pick<FigureSettings, "width" | "height" | "title">): FigureLayout {
  const width = Math.max(1, settings.width);
  const height = Math.max(1, settings.height);
  const top = 20 + (settings.title.trim() !== "" ? 24 : 0);
  return { width, height, top, viewport: { x: 60, y: top, width: Math.max(1, width - 80), height: Math.max(1, height - top - 50) } };
}

export interface FigureStyle {
  theme: PlotTheme;
  /** Fill of the whole figure and of the plot rectangle; null for none. */
  page: string | null;
  plot: string | null;
  pill: string;
  backgate: string;
}

export function figureStyle(background: FigureSettings["background"]): FigureStyle {
  if (background === "black") return { theme: PLOT_THEMES.dark, page: "#000000", plot: "#000000", pill: "#000000", backgate: "#555555" };
  const white = background === "white";
  return { theme: PLOT_THEMES.light, page: white ? "#ffffff" : null, plot: white ? "#ffffff" : null, pill: "#ffffff", backgate: "#bbbbbb" };
}

const CLIP = "plot-clip";
const LABEL_SIZE = 11;
const TITLE_SIZE = 12;

function header(w: SvgWriter, layout: FigureLayout, settings: FigureSettings, style: FigureStyle): void {
  const { width, height, viewport: v } = layout;
  w.raw('<?xml version="1.0" encoding="UTF-8"?>');
  w.open("svg", {
    xmlns: "http://www.w3.org/2000/svg",
    "xmlns:xlink": "http://www.w3.org/1999/xlink",
    version: "1.1",
    width: `${svgNumber(width)}pt`,
    height: `${svgNumber(height)}pt`,
    viewBox: `0 0 ${svgNumber(width)} ${svgNumber(height)}`,
    "font-family": FIGURE_FONT,
  });
  if (settings.title.trim() !== "") w.raw(`<title>${svgText(settings.title)}</title>`);
  w.raw(
    `<defs><clipPath id="${CLIP}"><rect x="${svgNumber(v.x)}" y="${svgNumber(v.y)}" width="${svgNumber(v.width)}" height="${svgNumber(v.height)}"/></clipPath></defs>`,
  );
  if (style.page) w.element("rect", { id: "background", x: 0, y: 0, width, height, fill: style.page });
  if (style.plot) w.element("rect", { id: "plot-area", x: v.x, y: v.y, width: v.width, height: v.height, fill: style.plot });
}

function inside(ticks: PlacedPixelTick[], from: number, to: number): PlacedPixelTick[] {
  return ticks.filter((t) => t.pixel >= from - 0.5 && t.pixel <= to + 0.5);
}

function axes(
  w: SvgWriter,
  layout: FigureLayout,
  style: FigureStyle,
  env: FigureEnv,
  xTicks: PlacedPixelTick[],
  yTicks: PlacedPixelTick[],
  titles: { x: string; y: string },
): void {
  const { viewport: v, height } = layout;
  const bottom = v.y + v.height;
  const axis = hex(style.theme.axisColor);
  const text = hex(style.theme.textColor);
  const marks = [
    `M${svgNumber(v.x)} ${svgNumber(bottom)}H${svgNumber(v.x + v.width)}`,
    `M${svgNumber(v.x)} ${svgNumber(v.y)}V${svgNumber(bottom)}`,
    ...xTicks.map((t) => `M${svgNumber(t.pixel)} ${svgNumber(bottom)}V${svgNumber(bottom + 5)}`),
    ...yTicks.map((t) => `M${svgNumber(v.x - 5)} ${svgNumber(t.pixel)}H${svgNumber(v.x)}`),
  ];
  w.open("g", { id: "axes" });
  w.element("path", { d: marks.join(""), fill: "none", stroke: axis, "stroke-width": 1 });
  w.open("g", { id: "tick-labels", fill: text, "font-size": LABEL_SIZE });
  const labelH = LABEL_SIZE * 1.2;
  const xBoxes = xTicks.map((t) => {
    const width = env.measure(t.label, LABEL_SIZE);
    return { x: t.pixel - width / 2, y: bottom + 8, width, height: labelH };
  });
  const keepX = thinLabels(
    xTicks.map((t) => t.value),
    xBoxes,
  );
  xTicks.forEach((t, i) => keepX[i] && w.text(t.label, t.pixel, bottom + 8, LABEL_SIZE, { anchor: "middle" }));
  const yBoxes = yTicks.map((t) => {
    const width = env.measure(t.label, LABEL_SIZE);
    return { x: v.x - 8 - width, y: t.pixel - labelH / 2, width, height: labelH };
  });
  const keepY = thinLabels(
    yTicks.map((t) => t.value),
    yBoxes,
  );
  yTicks.forEach((t, i) => keepY[i] && w.text(t.label, v.x - 8, t.pixel - labelH / 2, LABEL_SIZE, { anchor: "end" }));
  w.close("g");
  w.open("g", { id: "axis-titles", fill: text });
  if (titles.x) w.text(titles.x, v.x + v.width / 2, height - 20, TITLE_SIZE, { anchor: "middle" });
  if (titles.y) {
    const px = 15 - (1.2 - 0.92) * TITLE_SIZE;
    const py = v.y + v.height / 2;
    w.raw(
      `<text x="${svgNumber(px)}" y="${svgNumber(py)}" font-size="${TITLE_SIZE}" text-anchor="middle" transform="rotate(-90 ${svgNumber(px)} ${svgNumber(py)})">${svgText(titles.y)}</text>`,
    );
  }
  w.close("g");
  w.close("g");
}

function title(w: SvgWriter, layout: FigureLayout, settings: FigureSettings, style: FigureStyle): void {
  if (settings.title.trim() === "") return;
  w.text(settings.title, layout.width / 2, 8, 13, { anchor: "middle", bold: true, fill: hex(style.theme.textColor) });
}

/** A label pill centred at (cx, cy), moved the least needed to lie inside the viewport. */
interface Pill {
  lines: string[];
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
}

function pillAt(lines: string[], cx: number, cy: number, color: string, v: Rect, env: FigureEnv): Pill {
  const width = Math.max(0, ...lines.map((l) => env.measure(l, LABEL_SIZE))) + 8;
  const height = lines.length * LABEL_SIZE * 1.2 + 4;
  const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value));
  return {
    lines,
    width,
    height,
    color,
    x: clamp(cx - width / 2, v.x, Math.max(v.x, v.x + v.width - width)),
    y: clamp(cy - height / 2, v.y, Math.max(v.y, v.y + v.height - height)),
  };
}

function labels(w: SvgWriter, pills: Pill[], style: FigureStyle): void {
  w.open("g", { id: "gate-labels" });
  for (const p of pills) {
    w.element("rect", {
      x: p.x,
      y: p.y,
      width: p.width,
      height: p.height,
      rx: Math.min(p.height / 2, 8),
      fill: style.pill,
      "fill-opacity": 0.85,
      stroke: hex(p.color),
      "stroke-opacity": 0.9,
      "stroke-width": 1,
    });
  }
  for (const p of pills) {
    w.text(p.lines, p.x + p.width / 2, p.y + 2, LABEL_SIZE, { anchor: "middle", fill: hex(style.theme.textColor) });
  }
  w.close("g");
}

function pathOf(points: readonly Point[], closed: boolean): string {
  return points.map((p, i) => `${i === 0 ? "M" : "L"}${svgNumber(p.x)} ${svgNumber(p.y)}`).join("") + (closed ? "Z" : "");
}

/**
 * The ellipse on linear axes as one SVG ellipse: the data ellipse's radii and rotation mapped
 * through the axis scales (the singular values and direction of the mapped radius matrix).
 */
function pixelEllipse(g: EllipseSpec, t: ViewportTransform): { cx: number; cy: number; rx: number; ry: number; angle: number } {
  const c = t.dataToPixel(g.center_x, g.center_y);
  const ux = t.dataToPixel(g.center_x + 1, g.center_y);
  const uy = t.dataToPixel(g.center_x, g.center_y + 1);
  const sx = ux.x - c.x;
  const sy = uy.y - c.y;
  const cos = Math.cos(g.rotation);
  const sin = Math.sin(g.rotation);
  // Columns: the mapped radius_x and radius_y vectors.
  const a = sx * cos * g.radius_x;
  const b = -sx * sin * g.radius_y;
  const cc = sy * sin * g.radius_x;
  const d = sy * cos * g.radius_y;
  const e = (a + d) / 2;
  const f = (a - d) / 2;
  const gg = (cc + b) / 2;
  const h = (cc - b) / 2;
  const q = Math.hypot(e, h);
  const r = Math.hypot(f, gg);
  const angle = (Math.atan2(gg, f) + Math.atan2(h, e)) / 2;
  return { cx: c.x, cy: c.y, rx: q + r, ry: Math.abs(q - r), angle: (angle * 180) / Math.PI };
}

function gates2d(w: SvgWriter, scene: Scene2D, t: ViewportTransform, v: Rect, style: FigureStyle, env: FigureEnv): void {
  if (scene.gates.length === 0) return;
  const linear = scene.x.type === "linear" && scene.y.type === "linear";
  const pills: Pill[] = [];
  const crosshairs = new Map<string, { gate: QuadrantSpec; color: string; n: number }>();
  const b = t.getBounds();
  w.open("g", { id: "gate-layer", "clip-path": `url(#${CLIP})` });
  w.open("g", { id: "gates" });
  scene.gates.forEach((item: SceneGate, i) => {
    const id = `gate-${i + 1}`;
    const color = hex(item.color);
    const shape = { fill: color, "fill-opacity": 0.15, stroke: color, "stroke-width": 2 };
    const g = item.gate;
    if (g.type === "quadrant") {
      const key = item.quadrantGroup ?? `${g.center_x}|${g.center_y}`;
      if (!crosshairs.has(key)) {
        crosshairs.set(key, { gate: g, color, n: i + 1 });
        const line = quadrantCrosshair(g, t);
        const c = line.centre;
        w.element("path", {
          id: `${id}-crosshair`,
          d: `M${svgNumber(c.x)} ${svgNumber(line.bottom)}V${svgNumber(line.top)}M${svgNumber(line.left)} ${svgNumber(c.y)}H${svgNumber(line.right)}`,
          fill: "none",
          stroke: color,
          "stroke-opacity": 0.6,
          "stroke-width": 1.5,
        });
      }
      const region = quadrantRegion(g, t);
      if (!region) return;
      w.element("rect", { id, x: region.x, y: region.y, width: region.width, height: region.height, fill: color, "fill-opacity": 0.08 });
      pills.push(pillAt([`Q${g.quadrant_index + 1}`], region.x + region.width / 2, region.y + region.height / 2, color, v, env));
      return;
    }
    if (g.type === "range") {
      const a = t.dataToPixel(g.min, b.yMin).x;
      const z = t.dataToPixel(g.max, b.yMin).x;
      const x0 = Math.min(a, z);
      const x1 = Math.max(a, z);
      w.open("g", { id });
      w.element("rect", { x: x0, y: v.y, width: x1 - x0, height: v.height, fill: color, "fill-opacity": 0.15 });
      w.element("path", {
        d: `M${svgNumber(x0)} ${svgNumber(v.y)}V${svgNumber(v.y + v.height)}M${svgNumber(x1)} ${svgNumber(v.y)}V${svgNumber(v.y + v.height)}`,
        stroke: color,
        "stroke-width": 2,
        fill: "none",
      });
      w.close("g");
      const band = intersectRects({ x: x0, y: v.y, width: x1 - x0, height: v.height }, v);
      if (band && item.label.length > 0)
        pills.push(pillAt(item.label, band.x + band.width / 2, v.y + 6 + (item.label.length * LABEL_SIZE * 1.2 + 4) / 2, color, v, env));
      return;
    }
    const path = outlinePixels(g, t);
    if (path.length < 3) return;
    const outline = () => w.element("path", { id, d: pathOf(path, true), "stroke-linejoin": "round", ...shape });
    switch (g.type) {
      case "rectangle": {
        const box = boundingBox(path);
        w.element("rect", { id, x: box.x, y: box.y, width: box.width, height: box.height, ...shape });
        break;
      }
      case "ellipse": {
        // One SVG ellipse on linear axes; on others the sampled outline, which is what is counted.
        if (!linear) {
          outline();
          break;
        }
        const e = pixelEllipse(g, t);
        w.element("ellipse", {
          id,
          cx: e.cx,
          cy: e.cy,
          rx: e.rx,
          ry: e.ry,
          transform: e.angle !== 0 ? `rotate(${svgNumber(e.angle)} ${svgNumber(e.cx)} ${svgNumber(e.cy)})` : undefined,
          ...shape,
        });
        break;
      }
      case "polygon":
        outline();
        break;
      default:
        otherGateKind(g, undefined);
        outline();
    }
    const visible = intersectRects(boundingBox(path), v);
    if (!visible || item.label.length === 0) return;
    const at = labelAnchor(g, visible, t);
    pills.push(pillAt(item.label, at.x, at.y, color, v, env));
  });
  w.close("g");
  labels(w, pills, style);
  w.close("g");
}

/** All point layers drawn into one raster over the viewport, at the output resolution. */
function pointsImage(w: SvgWriter, scene: Scene2D, t: ViewportTransform, v: Rect, settings: FigureSettings, style: FigureStyle, env: FigureEnv): void {
  const layers = scene.events.filter((e) => e.kind === "points" && Math.min(e.x.length, e.y.length) > 0);
  if (layers.length === 0) return;
  const k = settings.dpi / 72;
  const width = Math.max(1, Math.round(v.width * k));
  const height = Math.max(1, Math.round(v.height * k));
  const url = env.raster(width, height, (ctx) => {
    const toPixel = t.createBatchTransformer();
    for (const layer of layers) {
      if (layer.kind !== "points") continue;
      const n = Math.min(layer.x.length, layer.y.length);
      const stride = pointStride(n);
      const size = squareSize(n);
      const backgate = layer.role === "backgate";
      ctx.globalAlpha = backgate ? 0.3 : style.theme.pointAlpha;
      const plain = backgate ? style.backgate : hex(style.theme.pointColor);
      const colors = !backgate && layer.colors && layer.colors.length >= n ? layer.colors : null;
      let current = "";
      const left = v.x - size;
      const right = v.x + v.width + size;
      const top = v.y - size;
      const bottom = v.y + v.height + size;
      for (let i = 0; i < n; i += stride) {
        const p = toPixel(layer.x[i], layer.y[i]);
        if (!(p.x >= left && p.x <= right && p.y >= top && p.y <= bottom)) continue;
        const fill = colors ? hex(colors[i]) : plain;
        if (fill !== current) {
          ctx.fillStyle = fill;
          current = fill;
        }
        ctx.fillRect((p.x - size / 2 - v.x) * k, (p.y - size / 2 - v.y) * k, size * k, size * k);
      }
    }
  });
  w.element("image", {
    x: v.x,
    y: v.y,
    width: v.width,
    height: v.height,
    preserveAspectRatio: "none",
    "xlink:href": url,
  });
}

function build2d(scene: Scene2D, settings: FigureSettings, env: FigureEnv): string {
  const layout = figureLayout(settings);
  const style = figureStyle(settings.background);
  const v = layout.viewport;
  const w = new SvgWriter();
  header(w, layout, settings, style);

  const t = new ViewportTransform();
  t.setDataBounds(scene.x.min, scene.x.max, scene.y.min, scene.y.max);
  t.setXTransform(scene.x.type);
  t.setYTransform(scene.y.type);
  t.setViewport(v);
  t.matchZoom(scene.view.scale, scene.view.offset, scene.view.viewport);

  const ticks = scatterTicks(t);
  const xTicks = inside(ticks.x, v.x, v.x + v.width);
  const yTicks = inside(ticks.y, v.y, v.y + v.height);
  const grid = [
    ...xTicks.map((x) => `M${svgNumber(x.pixel)} ${svgNumber(v.y)}V${svgNumber(v.y + v.height)}`),
    ...yTicks.map((y) => `M${svgNumber(v.x)} ${svgNumber(y.pixel)}H${svgNumber(v.x + v.width)}`),
  ];
  if (grid.length > 0) w.element("path", { id: "grid", d: grid.join(""), fill: "none", stroke: hex(style.theme.gridColor), "stroke-width": 1 });

  w.open("g", { id: "events", "clip-path": `url(#${CLIP})` });
  for (const layer of scene.events) {
    if (layer.kind !== "bins") continue;
    const a = t.dataToPixel(layer.bounds.xMin, layer.bounds.yMax);
    const z = t.dataToPixel(layer.bounds.xMax, layer.bounds.yMin);
    w.element("image", {
      x: Math.min(a.x, z.x),
      y: Math.min(a.y, z.y),
      width: Math.abs(z.x - a.x),
      height: Math.abs(z.y - a.y),
      preserveAspectRatio: "none",
      "image-rendering": "optimizeQuality",
      "xlink:href": env.bitmap(layer.image, 4),
    });
  }
  pointsImage(w, scene, t, v, settings, style, env);
  w.close("g");

  if (scene.contours.length > 0) {
    w.open("g", { id: "contours", "clip-path": `url(#${CLIP})` });
    for (const line of scene.contours) {
      if (line.points.length < 2) continue;
      w.element("path", {
        d: pathOf(
          line.points.map((p) => t.dataToPixel(p.x, p.y)),
          line.closed,
        ),
        fill: "none",
        stroke: hex(line.color),
        "stroke-width": line.width,
        "stroke-linejoin": "round",
      });
    }
    w.close("g");
  }
  gates2d(w, scene, t, v, style, env);
  axes(w, layout, style, env, xTicks, yTicks, { x: scene.x.label, y: scene.y.label });
  title(w, layout, settings, style);
  w.close("svg");
  return w.toString();
}

function buildHistogram(scene: SceneHistogram, settings: FigureSettings, env: FigureEnv): string {
  const layout = figureLayout(settings);
  const style = figureStyle(settings.background);
  const v = layout.viewport;
  const w = new SvgWriter();
  header(w, layout, settings, style);
  const bottom = v.y + v.height;
  const maxCount = Math.max(1, scene.maxCount);
  const xTicks = inside(histogramPixelTicks(scene.axis, v), v.x, v.x + v.width);
  const yTicks = inside(
    scene.yTicks.map((tick) => ({ ...tick, pixel: bottom - (tick.value / maxCount) * v.height })),
    v.y,
    bottom,
  );
  const grid = [
    ...xTicks.map((x) => `M${svgNumber(x.pixel)} ${svgNumber(v.y)}V${svgNumber(bottom)}`),
    ...yTicks.map((y) => `M${svgNumber(v.x)} ${svgNumber(y.pixel)}H${svgNumber(v.x + v.width)}`),
  ];
  if (grid.length > 0) w.element("path", { id: "grid", d: grid.join(""), fill: "none", stroke: hex(style.theme.gridColor), "stroke-width": 1 });

  w.open("g", { id: "histogram", "clip-path": `url(#${CLIP})` });
  for (const series of scene.series) {
    const n = series.counts.length;
    if (n === 0) continue;
    const binWidth = v.width / n;
    const bars: string[] = [];
    const line: Point[] = [{ x: v.x, y: bottom }];
    for (let i = 0; i < n; i++) {
      const count = Number(series.counts[i]) || 0;
      const barHeight = (Math.max(0, count) / maxCount) * v.height;
      const x = v.x + i * binWidth;
      if (count > 0)
        bars.push(
          `M${svgNumber(x)} ${svgNumber(bottom - barHeight)}h${svgNumber(binWidth - series.gap)}v${svgNumber(barHeight)}h${svgNumber(-(binWidth - series.gap))}Z`,
        );
      line.push({ x: x + binWidth / 2, y: bottom - barHeight });
    }
    line.push({ x: v.x + v.width, y: bottom });
    const fill = series.fill === "theme" ? hex(style.theme.pointColor) : hex(series.fill);
    if (bars.length > 0) w.element("path", { d: bars.join(""), fill, "fill-opacity": series.fillAlpha < 1 ? series.fillAlpha : undefined });
    if (series.outline) {
      w.element("path", {
        d: pathOf(line, false),
        fill: "none",
        stroke: hex(series.outline.color),
        "stroke-opacity": series.outline.alpha,
        "stroke-width": series.outline.width,
        "stroke-linejoin": "round",
      });
    }
  }
  w.close("g");

  if (scene.rangeGates.length > 0) {
    const mapping = paramsMapping(scene.axis);
    const at = (value: number) => v.x + Math.min(1, Math.max(0, mapping.forward(value))) * v.width;
    const pills: Pill[] = [];
    w.open("g", { id: "gate-layer" });
    w.open("g", { id: "gates" });
    scene.rangeGates.forEach((gate, i) => {
      const x0 = Math.min(at(gate.min), at(gate.max));
      const x1 = Math.max(at(gate.min), at(gate.max));
      if (!(x1 > x0)) return;
      const color = hex(gate.color);
      w.open("g", { id: `gate-${i + 1}` });
      w.element("rect", { x: x0, y: v.y, width: x1 - x0, height: v.height, fill: color, "fill-opacity": 0.2 });
      w.element("path", {
        d: `M${svgNumber(x0)} ${svgNumber(v.y)}V${svgNumber(bottom)}M${svgNumber(x1)} ${svgNumber(v.y)}V${svgNumber(bottom)}`,
        fill: "none",
        stroke: color,
        "stroke-width": 1.5,
      });
      w.close("g");
      if (gate.label) {
        const pill = pillAt(gate.label.split("\n"), (x0 + x1) / 2, 0, color, v, env);
        pills.push({ ...pill, y: v.y + 6 });
      }
    });
    w.close("g");
    labels(w, pills, style);
    w.close("g");
  }

  if (scene.legend && scene.legend.length > 0) {
    const widest = Math.max(0, ...scene.legend.map((e) => env.measure(e.label, 10)));
    const width = 30 + widest;
    const height = 12 + 15 * scene.legend.length;
    const x = v.x + v.width - 8 - width;
    const y = v.y + 8;
    w.open("g", { id: "legend" });
    w.element("rect", { x, y, width, height, rx: 3, fill: style.pill, "fill-opacity": 0.9, stroke: hex(style.theme.gridColor) });
    scene.legend.forEach((entry, i) => {
      const rowTop = y + 6 + 15 * i;
      w.element("rect", { x: x + 8, y: rowTop + 3.5, width: 12, height: 8, rx: 1.5, fill: hex(entry.color), "fill-opacity": entry.alpha });
      w.text(entry.label, x + 24, rowTop + 2.5, 10, { fill: hex(style.theme.textColor) });
    });
    w.close("g");
  }

  axes(w, layout, style, env, xTicks, yTicks, { x: scene.xLabel, y: scene.yLabel });
  title(w, layout, settings, style);
  w.close("svg");
  return w.toString();
}

/** The figure of a scene as one SVG document in points. */
export function buildFigureSvg(scene: ExportScene, settings: FigureSettings, env: FigureEnv): string {
  return scene.kind === "2d" ? build2d(scene, settings, env) : buildHistogram(scene, settings, env);
}
