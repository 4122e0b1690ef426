// The statistical chart renderer: one pure function turns a chart description (groups with their
// summaries and values, chart kind, error bars, brackets) and a size into a flat list of drawing
// items. The same list is painted on a 2-D canvas for the screen and written as SVG text for the
// figure exports, so the screen, the exported files and the Copilot's figures show one picture.

import { pageDecimalSeparator } from "../format";
import { FIGURE_FONT, svgNumber, svgText } from "../figures/svgText";
import type { ChartTheme } from "../theme.svelte";
import { niceAxisRange } from "../plot/ticks";
import type { ChartSummary } from "../bridge/wire/analysis";
export type { ChartSummary } from "../bridge/wire/analysis";

export type ChartType = "bar" | "box" | "violin" | "scatter";
export type CenterType = "mean" | "median";
export type ErrorBarType = "sem" | "sd" | "ci95" | "iqr" | "none";
export type LabelStyle = "stars-p" | "stars" | "p";

type Num = number | null | undefined;

export interface ChartBracket {
  key: string;
  a: number;
  b: number;
  labelA: string;
  labelB: string;
  significance: string;
  pFormatted: string;
  significant: boolean;
  /** The single test between two groups: drawn whether significant or not. */
  always: boolean;
}

export interface ChartModel {
  summaries: readonly ChartSummary[];
  values: readonly (readonly Num[] | undefined)[];
  chartType: ChartType;
  centerType: CenterType;
  errorBarType: ErrorBarType;
  showPoints: boolean;
  showN: boolean;
  valueLabel?: (value: number) => string;
  brackets: readonly ChartBracket[];
  labelStyle: LabelStyle;
  caption?: string;
  yLabel: string;
  title?: string;
}

type Paint = { fill?: string; fillOpacity?: number; stroke?: string; strokeWidth?: number };
export type RectItem = { kind: "rect"; x: number; y: number; w: number; h: number } & Paint;
export type LineItem = {
  kind: "line";
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  stroke: string;
  strokeWidth: number;
  /** Dash and gap lengths of a dashed line. */
  dash?: number[];
};
export type PathItem = { kind: "path"; points: [number, number][]; closed: boolean } & Paint;
export type CircleItem = { kind: "circle"; cx: number; cy: number; r: number } & Paint;
export type TextItem = {
  kind: "text";
  x: number;
  y: number;
  text: string;
  size: number;
  fill: string;
  anchor: "start" | "middle" | "end";
  bold?: boolean;
  rotate?: number;
};
export type ChartItem = RectItem | LineItem | PathItem | CircleItem | TextItem;

export interface ChartScene {
  width: number;
  height: number;
  items: ChartItem[];
}

/** Layout constants in drawing units (a CSS pixel on screen, a user unit in SVG). */
export const CHART_LAYOUT = {
  top: 50,
  right: 30,
  bottom: 60,
  left: 70,
  level: 20,
  gap: 10,
  minPlotScreen: 160,
  minPlotExport: 220,
  exportWidth: 600,
  exportHeight: 400,
  title: 24,
} as const;

const finite = (v: Num): v is number => typeof v === "number" && Number.isFinite(v);

// ---- brackets ----

/** One level per bracket: narrow spans first, each on the lowest level where it overlaps nothing. */
export function bracketLevels(brackets: readonly Pick<ChartBracket, "a" | "b">[]): number[] {
  const spans = brackets.map((b, i) => ({ lo: Math.min(b.a, b.b), hi: Math.max(b.a, b.b), i }));
  spans.sort((p, q) => p.hi - p.lo - (q.hi - q.lo) || p.lo - q.lo || p.i - q.i);
  const levels: { lo: number; hi: number }[][] = [];
  const out = new Array<number>(brackets.length).fill(0);
  for (const span of spans) {
    let level = levels.findIndex((taken) => taken.every((o) => span.hi < o.lo || o.hi < span.lo));
    if (level < 0) {
      level = levels.length;
      levels.push([]);
    }
    levels[level].push(span);
    out[span.i] = level;
  }
  return out;
}

export function levelCount(brackets: readonly Pick<ChartBracket, "a" | "b">[]): number {
  return brackets.length === 0 ? 0 : Math.max(...bracketLevels(brackets)) + 1;
}

function topMargin(levels: number, hasTitle: boolean): number {
  return CHART_LAYOUT.top + CHART_LAYOUT.level * levels + CHART_LAYOUT.gap + (hasTitle ? CHART_LAYOUT.title : 0);
}

/** The height that leaves at least `minPlot` of plot under `levels` bracket levels, and at least `minHeight`. */
export function requiredChartHeight(levels: number, minHeight: number, minPlot: number, hasTitle: boolean): number {
  return Math.max(minHeight, topMargin(levels, hasTitle) + minPlot + CHART_LAYOUT.bottom);
}

/** "p = 0.012" or "p < 0.0001", then the label in the chosen style. */
export function formatBracketLabel(significance: string, pText: string, style: LabelStyle): string {
  const trimmed = pText.trim();
  const sign = trimmed.charAt(0);
  const p = "<>≤≥".includes(sign) && sign !== "" ? `p ${sign} ${trimmed.slice(1).trim()}` : `p = ${trimmed}`;
  if (style === "stars") return significance;
  if (style === "p") return p;
  return significance === "ns" ? "ns" : `${significance} (${p})`;
}

// ---- numbers of the chart ----

/** The range of an error bar, or null when the group has none of that kind. */
export function errorBarRange(s: ChartSummary, type: ErrorBarType, center: CenterType): [number, number] | null {
  if (type === "none") return null;
  if (type === "iqr") return finite(s.q1) && finite(s.q3) && s.q3 > s.q1 ? [s.q1, s.q3] : null;
  const base = type === "ci95" ? s.mean : center === "mean" ? s.mean : s.median;
  const half = type === "sem" ? s.sem : type === "sd" ? s.std_dev : s.ci95_half_width;
  if (!finite(base) || !finite(half) || !(half > 0)) return null;
  return [base - half, base + half];
}

const centerOf = (s: ChartSummary, center: CenterType): Num => (center === "mean" ? s.mean : s.median);
const pointsDrawn = (model: ChartModel) => model.chartType === "scatter" || model.showPoints;

/** The value range the axis must hold: zero, every group's marks and, with points, their values. */
export function chartValueRange(model: ChartModel): { low: number; high: number } {
  let low = 0;
  let high = 0;
  const add = (v: Num) => {
    if (!finite(v)) return;
    if (v < low) low = v;
    if (v > high) high = v;
  };
  model.summaries.forEach((s, g) => {
    if (model.chartType === "box" || model.chartType === "violin") {
      [s.whisker_low, s.min, s.whisker_high, s.max].forEach(add);
    } else {
      add(centerOf(s, model.centerType));
      errorBarRange(s, model.errorBarType, model.centerType)?.forEach(add);
    }
    if (pointsDrawn(model)) model.values[g]?.forEach(add);
  });
  return { low, high };
}

/** Tick text: "M" and "K" for large values, as many decimals as the step needs. */
export function formatChartTick(value: number, step: number): string {
  const abs = Math.abs(value);
  const [divisor, suffix] = abs >= 1e6 ? [1e6, "M"] : abs >= 1e3 ? [1e3, "K"] : [1, ""];
  const decimals = Math.min(10, Math.max(0, -Math.floor(Math.log10(step / divisor) + 1e-9)));
  const scaled = Number((value / divisor).toPrecision(12));
  const text = (Number.isFinite(decimals) ? scaled.toFixed(decimals) : String(scaled)).replace(/^-(0(\.0+)?)$/, "$1");
  return text.replace(".", pageDecimalSeparator()) + suffix;
}

/** Sample standard deviation of the finite values (0 with fewer than two). */
function sampleSd(values: readonly number[]): number {
  const n = values.length;
  if (n < 2) return 0;
  let mean = 0;
  for (const v of values) mean += v;
  mean /= n;
  let ss = 0;
  for (const v of values) ss += (v - mean) * (v - mean);
  return Math.sqrt(ss / (n - 1));
}

/** The kernel bandwidth of a violin: 1.06 × sample SD × n^(−1/5), or 1 with fewer than two values. */
export function violinBandwidth(values: readonly number[]): number {
  const n = values.length;
  return n < 2 ? 1 : 1.06 * sampleSd(values) * Math.pow(n, -0.2);
}

/** Gaussian kernel density estimate of `values` at each of `points`, with bandwidth `h`. */
export function kernelDensity(values: readonly number[], points: readonly number[], h: number): number[] {
  const n = values.length;
  const norm = n * h * Math.sqrt(2 * Math.PI);
  return points.map((x) => {
    let sum = 0;
    for (const v of values) {
      const z = (x - v) / h;
      sum += Math.exp(-0.5 * z * z);
    }
    return sum / norm;
  });
}

/** Jitter offsets in [−0.5, 0.5) for `n` points, fixed by the seed text (FNV-1a, golden-ratio steps). */
export function jitterOffsets(seed: string, n: number): number[] {
  let hash = 2166136261;
  for (let i = 0; i < seed.length; i++) {
    hash ^= seed.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  const base = hash / 4294967296;
  return Array.from({ length: n }, (_, i) => {
    const v = base + (i + 1) * 0.6180339887498949;
    return v - Math.floor(v) - 0.5;
  });
}

/** A group label that fits under its slot: at most 12 characters, else 11 and "...". */
export function shortGroupLabel(label: string): string {
  const chars = Array.from(label);
  return chars.length > 12 ? `${chars.slice(0, 11).join("")}...` : label;
}

// ---- the scene ----

export function buildChartScene(model: ChartModel, width: number, height: number, theme: ChartTheme): ChartScene {
  const L = CHART_LAYOUT;
  const items: ChartItem[] = [];
  const hasTitle = (model.title ?? "").trim() !== "";
  const levels = bracketLevels(model.brackets);
  const levelTotal = levels.length === 0 ? 0 : Math.max(...levels) + 1;
  const top = topMargin(levelTotal, hasTitle);
  const pw = width - L.left - L.right;
  const ph = height - top - L.bottom;
  const bottomY = height - L.bottom;

  items.push({ kind: "rect", x: 0, y: 0, w: width, h: height, fill: theme.background });
  if (hasTitle) {
    items.push({ kind: "text", x: width / 2, y: 26, text: model.title!.trim(), size: 14, fill: theme.textPrimary, anchor: "middle" });
  }
  const n = model.summaries.length;
  if (n === 0) return { width, height, items };

  const { low, high } = chartValueRange(model);
  const axis = niceAxisRange(low, high, 5);
  const span = axis.max - axis.min || 1;
  const y = (v: number) => top + ph - ((v - axis.min) / span) * ph;
  const slot = pw / n;
  const bw = Math.max(0, Math.min(60, 0.6 * slot));
  const x = (g: number) => L.left + slot * g + slot / 2;

  const line = (x1: number, y1: number, x2: number, y2: number, stroke: string, strokeWidth: number) =>
    items.push({ kind: "line", x1, y1, x2, y2, stroke, strokeWidth });
  const text = (tx: number, ty: number, content: string, size: number, fill: string, anchor: TextItem["anchor"]) =>
    items.push({ kind: "text", x: tx, y: ty, text: content, size, fill, anchor });

  for (const tick of axis.ticks) {
    line(L.left, y(tick), width - L.right, y(tick), theme.grid, 0.5);
    text(L.left - 8, y(tick) + 4, formatChartTick(tick, axis.step), 11, theme.textSecondary, "end");
  }
  line(L.left, top, L.left, bottomY, theme.axis, 1);
  line(L.left, bottomY, width - L.right, bottomY, theme.axis, 1);

  const errorBar = (cx: number, range: [number, number], cap: number, strokeWidth: number) => {
    const [lo, hi] = range;
    line(cx, y(hi), cx, y(lo), theme.markOutline, strokeWidth);
    line(cx - cap, y(hi), cx + cap, y(hi), theme.markOutline, strokeWidth);
    line(cx - cap, y(lo), cx + cap, y(lo), theme.markOutline, strokeWidth);
  };

  const drawBox = (s: ChartSummary, cx: number, color: string) => {
    if (![s.q1, s.q3, s.median, s.whisker_low, s.whisker_high].every(finite)) return;
    const q1 = s.q1 as number;
    const q3 = s.q3 as number;
    const median = s.median as number;
    const wl = s.whisker_low as number;
    const wh = s.whisker_high as number;
    const bb = 0.8 * bw;
    const cap = 0.4 * bb;
    line(cx, y(wl), cx, y(q1), theme.markOutline, 1);
    line(cx, y(q3), cx, y(wh), theme.markOutline, 1);
    line(cx - cap, y(wl), cx + cap, y(wl), theme.markOutline, 1);
    line(cx - cap, y(wh), cx + cap, y(wh), theme.markOutline, 1);
    items.push({ kind: "rect", x: cx - bb / 2, y: y(q3), w: bb, h: y(q1) - y(q3), fill: color, fillOpacity: 0.4, stroke: color, strokeWidth: 1.5 });
    line(cx - bb / 2, y(median), cx + bb / 2, y(median), theme.markHalo, 4);
    line(cx - bb / 2, y(median), cx + bb / 2, y(median), theme.markContrast, 2);
    for (const o of s.outliers ?? []) {
      if (finite(o)) items.push({ kind: "circle", cx, cy: y(o), r: 2.5, stroke: color, strokeWidth: 1 });
    }
    if (finite(s.mean)) {
      const my = y(s.mean);
      const diamond: [number, number][] = [
        [cx, my - 3],
        [cx + 3, my],
        [cx, my + 3],
        [cx - 3, my],
      ];
      items.push({ kind: "path", points: diamond, closed: true, stroke: theme.markHalo, strokeWidth: 2 });
      items.push({ kind: "path", points: diamond.map((p) => [...p] as [number, number]), closed: true, fill: theme.markContrast });
    }
  };

  const drawViolin = (s: ChartSummary, values: number[], cx: number, color: string) => {
    if (![s.min, s.max, s.q1, s.q3, s.median].every(finite)) return;
    const min = s.min as number;
    const max = s.max as number;
    const step = (max - min) / 50;
    if (!(step > 0)) return;
    const samples: number[] = [];
    for (let i = 0; min + i * step <= max + step * 1e-9; i++) samples.push(min + i * step);
    const density = kernelDensity(values, samples, violinBandwidth(values));
    const dmax = Math.max(...density);
    if (!(dmax > 0)) return;
    const half = 0.45 * bw;
    const right = samples.map((v, i): [number, number] => [cx + (density[i] / dmax) * half, y(v)]);
    const left = samples.map((v, i): [number, number] => [cx - (density[i] / dmax) * half, y(v)]).reverse();
    items.push({ kind: "path", points: [...right, ...left], closed: true, fill: color, fillOpacity: 0.33, stroke: color, strokeWidth: 1.5 });
    const q1 = s.q1 as number;
    const q3 = s.q3 as number;
    items.push({ kind: "rect", x: cx - 3, y: y(q3), w: 6, h: y(q1) - y(q3), fill: theme.markContrast, fillOpacity: 0.27 });
    const my = y(s.median as number);
    items.push({ kind: "circle", cx, cy: my, r: 3, stroke: theme.markHalo, strokeWidth: 2 });
    items.push({ kind: "circle", cx, cy: my, r: 3, fill: theme.markContrast });
  };

  const drawPoints = (g: number, label: string, values: readonly Num[], cx: number, color: string) => {
    const scatter = model.chartType === "scatter";
    const few = scatter && values.length <= 60;
    const offsets = jitterOffsets(`${g}:${label}`, values.length);
    const spread = (scatter ? 0.8 : 0.4) * bw;
    const r = few ? 3.5 : scatter ? 2 : 1.5;
    values.forEach((v, i) => {
      if (!finite(v)) return;
      const dot: CircleItem = { kind: "circle", cx: cx + offsets[i] * spread, cy: y(v), r, fill: color, fillOpacity: few ? 0.9 : 0.6 };
      if (few) Object.assign(dot, { stroke: theme.markOutline, strokeWidth: 0.5 });
      items.push(dot);
    });
  };

  model.summaries.forEach((s, g) => {
    const color = theme.series[g % theme.series.length];
    const cx = x(g);
    const values = model.values[g];
    const finiteValues = (values ?? []).filter(finite);
    const center = centerOf(s, model.centerType);
    const bar = errorBarRange(s, model.errorBarType, model.centerType);
    switch (model.chartType) {
      case "bar":
        if (finite(center)) {
          const top0 = Math.min(y(center), y(0));
          items.push({
            kind: "rect",
            x: cx - bw / 2,
            y: top0,
            w: bw,
            h: Math.abs(y(0) - y(center)),
            fill: color,
            fillOpacity: 0.6,
            stroke: color,
            strokeWidth: 1.5,
          });
          if (bar) errorBar(cx, bar, 0.3 * bw, 1.5);
        }
        break;
      case "box":
        drawBox(s, cx, color);
        break;
      case "violin":
        if (finiteValues.length >= 2) drawViolin(s, finiteValues, cx, color);
        else drawBox(s, cx, color);
        break;
      case "scatter":
        break;
    }
    if (pointsDrawn(model) && values && values.length > 0) drawPoints(g, s.label, values, cx, color);
    if (model.chartType === "scatter" && finite(center)) {
      line(cx - 0.45 * bw, y(center), cx + 0.45 * bw, y(center), theme.markOutline, 2);
      if (bar) errorBar(cx, bar, 0.25 * bw, 1.5);
    }
    if (model.chartType === "bar" && model.valueLabel && finite(s.mean)) {
      text(cx, y(s.mean) - 5, model.valueLabel(s.mean), 10, theme.textPrimary, "middle");
    }
    text(cx, bottomY + 17, shortGroupLabel(s.label), 11, theme.textSecondary, "middle");
    if (model.showN) text(cx, bottomY + 29, `n=${s.count}`, 9, theme.textMuted, "middle");
  });

  const drawable = model.brackets
    .map((bracket, i) => ({ bracket, level: levels[i] }))
    .filter(({ bracket: b }) => b.a >= 0 && b.b >= 0 && b.a < n && b.b < n && b.a !== b.b)
    .sort((p, q) => q.level - p.level || p.bracket.a - q.bracket.a);
  for (const { bracket, level } of drawable) {
    const by = top - 15 - level * L.level;
    const xa = x(bracket.a);
    const xb = x(bracket.b);
    items.push({
      kind: "path",
      points: [
        [xa, by + 10],
        [xa, by],
        [xb, by],
        [xb, by + 10],
      ],
      closed: false,
      stroke: theme.bracket,
      strokeWidth: 1,
    });
    const label = formatBracketLabel(bracket.significance, bracket.pFormatted, model.labelStyle);
    const mid = (xa + xb) / 2;
    const w = Array.from(label).length * 11 * 0.62 + 4;
    items.push({ kind: "rect", x: mid - w / 2, y: by - 14, w, h: 12, fill: theme.background });
    items.push({
      kind: "text",
      x: mid,
      y: by - 3,
      text: label,
      size: 11,
      fill: bracket.significant ? theme.accent : theme.bracket,
      anchor: "middle",
      bold: true,
    });
  }

  if (model.caption) text(L.left, height - 6, model.caption, 9, theme.textMuted, "start");
  if (model.yLabel) {
    items.push({ kind: "text", x: 18, y: top + ph / 2, text: model.yLabel, size: 12, fill: theme.textPrimary, anchor: "middle", rotate: -90 });
  }
  return { width, height, items };
}

// ---- SVG ----

function svgPaint(item: Paint): string {
  const parts = [`fill="${item.fill ? svgText(item.fill) : "none"}"`];
  if (item.fill && item.fillOpacity !== undefined && item.fillOpacity !== 1) parts.push(`fill-opacity="${svgNumber(item.fillOpacity)}"`);
  if (item.stroke) parts.push(`stroke="${svgText(item.stroke)}" stroke-width="${svgNumber(item.strokeWidth ?? 1)}"`);
  return parts.join(" ");
}

function svgItem(item: ChartItem): string {
  const n = svgNumber;
  switch (item.kind) {
    case "rect":
      return `<rect x="${n(item.x)}" y="${n(item.y)}" width="${n(item.w)}" height="${n(item.h)}" ${svgPaint(item)}/>`;
    case "line":
      return (
        `<line x1="${n(item.x1)}" y1="${n(item.y1)}" x2="${n(item.x2)}" y2="${n(item.y2)}" stroke="${svgText(item.stroke)}" stroke-width="${n(item.strokeWidth)}"` +
        `${item.dash ? ` stroke-dasharray="${item.dash.map(n).join(",")}"` : ""}/>`
      );
    case "path": {
      const d = item.points.map(([px, py], i) => `${i === 0 ? "M" : " L"}${n(px)},${n(py)}`).join("") + (item.closed ? " Z" : "");
      return `<path d="${d}" ${svgPaint(item)}/>`;
    }
    case "circle":
      return `<circle cx="${n(item.cx)}" cy="${n(item.cy)}" r="${n(item.r)}" ${svgPaint(item)}/>`;
    case "text": {
      const bold = item.bold ? ` font-weight="bold"` : "";
      const rotate = item.rotate ? ` transform="rotate(${n(item.rotate)}, ${n(item.x)}, ${n(item.y)})"` : "";
      return `<text x="${n(item.x)}" y="${n(item.y)}" text-anchor="${item.anchor}" font-size="${n(item.size)}"${bold} fill="${svgText(item.fill)}"${rotate}>${svgText(item.text)}</text>`;
    }
  }
}

export function sceneToSvg(scene: ChartScene): string {
  const head =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${svgNumber(scene.width)} ${svgNumber(scene.height)}" ` + `font-family="${FIGURE_FONT}">\n`;
  return head + scene.items.map((item) => `${svgItem(item)}\n`).join("") + "</svg>";
}

/** The SVG root of a figure that has nothing to show. */
export const EMPTY_SVG = `<svg xmlns="http://www.w3.org/2000/svg"></svg>`;

// ---- canvas ----

type Canvas2D = Pick<
  CanvasRenderingContext2D,
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "globalAlpha"
  | "font"
  | "textAlign"
  | "textBaseline"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "closePath"
  | "arc"
  | "fill"
  | "stroke"
  | "fillRect"
  | "strokeRect"
  | "fillText"
  | "save"
  | "restore"
  | "translate"
  | "rotate"
  | "setLineDash"
>;

function fillAndStroke(ctx: Canvas2D, item: Paint): void {
  if (item.fill) {
    ctx.globalAlpha = item.fillOpacity ?? 1;
    ctx.fillStyle = item.fill;
    ctx.fill();
    ctx.globalAlpha = 1;
  }
  if (item.stroke) {
    ctx.lineWidth = item.strokeWidth ?? 1;
    ctx.strokeStyle = item.stroke;
    ctx.stroke();
  }
}

const ALIGN = { start: "left", middle: "center", end: "right" } as const;

/** Paints the scene in the context's current coordinates (the caller scales for the pixel ratio). */
export function paintScene(ctx: Canvas2D, scene: ChartScene): void {
  for (const item of scene.items) {
    switch (item.kind) {
      case "rect":
        if (item.fill) {
          ctx.globalAlpha = item.fillOpacity ?? 1;
          ctx.fillStyle = item.fill;
          ctx.fillRect(item.x, item.y, item.w, item.h);
          ctx.globalAlpha = 1;
        }
        if (item.stroke) {
          ctx.lineWidth = item.strokeWidth ?? 1;
          ctx.strokeStyle = item.stroke;
          ctx.strokeRect(item.x, item.y, item.w, item.h);
        }
        break;
      case "line":
        ctx.beginPath();
        ctx.moveTo(item.x1, item.y1);
        ctx.lineTo(item.x2, item.y2);
        ctx.lineWidth = item.strokeWidth;
        ctx.strokeStyle = item.stroke;
        if (item.dash) ctx.setLineDash(item.dash);
        ctx.stroke();
        if (item.dash) ctx.setLineDash([]);
        break;
      case "path":
        ctx.beginPath();
        item.points.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(px, py) : ctx.lineTo(px, py)));
        if (item.closed) ctx.closePath();
        fillAndStroke(ctx, item);
        break;
      case "circle":
        ctx.beginPath();
        ctx.arc(item.cx, item.cy, item.r, 0, 2 * Math.PI);
        fillAndStroke(ctx, item);
        break;
      case "text":
        ctx.font = `${item.bold ? "bold " : ""}${item.size}px ${FIGURE_FONT}`;
        ctx.textAlign = ALIGN[item.anchor];
        ctx.textBaseline = "alphabetic";
        ctx.fillStyle = item.fill;
        if (item.rotate) {
          ctx.save();
          ctx.translate(item.x, item.y);
          ctx.rotate((item.rotate * Math.PI) / 180);
          ctx.fillText(item.text, 0, 0);
          ctx.restore();
        } else {
          ctx.fillText(item.text, item.x, item.y);
        }
        break;
    }
  }
}
