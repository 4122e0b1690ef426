// Proliferation analysis: the indices of a dye-dilution model with their definitions, the note on
// events dimmer than the last generation, and the bar chart of each generation's share.

import { fixedText, pageNumber, percentText } from "../format";
import type { ChartItem, ChartScene } from "../charts/chartRenderer";
import { sequentialColors, type ChartTheme } from "../theme.svelte";
import type { ProliferationResult } from "../bridge/wire/analysis";
export type { Generation, ProliferationResult } from "../bridge/wire/analysis";

type Translate = (key: string, params?: Record<string, unknown>) => string;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const fixed = (v: number | null | undefined, digits: number) => (finite(v) ? fixedText(pageNumber, v, digits) : "-");

export interface MetricRow {
  label: string;
  value: string;
  tip?: string;
}

export function metricRows(r: ProliferationResult, t: Translate, group: (n: number) => string): MetricRow[] {
  const k = (name: string) => `analysis.proliferation.${name}`;
  return [
    { label: t(k("divisionIndex")), value: fixed(r.division_index, 3), tip: t(k("divisionIndexTip")) },
    { label: t(k("proliferationIndex")), value: fixed(r.proliferation_index, 3), tip: t(k("proliferationIndexTip")) },
    { label: t(k("percentDivided")), value: finite(r.percent_divided) ? percentText(pageNumber, r.percent_divided, 1) : "-", tip: t(k("percentDividedTip")) },
    { label: t(k("expansionIndex")), value: fixed(r.expansion_index, 3), tip: t(k("expansionIndexTip")) },
    { label: t(k("replicationIndex")), value: fixed(r.replication_index, 3), tip: t(k("replicationIndexTip")) },
    { label: t(k("precursorCells")), value: finite(r.precursor_count) ? group(Math.round(r.precursor_count)) : "-", tip: t(k("precursorCellsTip")) },
    { label: t(k("peakRatio")), value: fixed(r.peak_ratio, 3), tip: t(k("peakRatioTip")) },
    { label: t(k("totalEvents")), value: finite(r.total_events) ? group(r.total_events) : "-" },
  ];
}

/** The note on events dimmer than the last generation, and the hint to raise the maximum; none when all are assigned. */
export function unassignedNotes(r: ProliferationResult, maxUsed: number, t: Translate, group: (n: number) => string): string[] {
  if (!(r.unassigned_events > 0)) return [];
  const percent = percentText(pageNumber, (r.unassigned_events / Math.max(r.total_events, 1)) * 100, 1);
  const notes = [t("analysis.proliferation.unassigned", { last: r.generations_modelled - 1, events: group(r.unassigned_events), percent })];
  if (r.generations_modelled >= maxUsed) notes.push(t("analysis.proliferation.raiseMaxHint"));
  return notes;
}

export const generationColors = (theme: ChartTheme, count: number) => sequentialColors(theme, count);

/** The bar chart of the share of events in each generation. */
export function generationScene(r: ProliferationResult, width: number, height: number, theme: ChartTheme, t: Translate): ChartScene {
  const M = { top: 30, right: 20, bottom: 40, left: 50 };
  const items: ChartItem[] = [{ kind: "rect", x: 0, y: 0, w: width, h: height, fill: theme.background }];
  const gens = r.generations;
  const pw = width - M.left - M.right;
  const ph = height - M.top - M.bottom;
  const largest = Math.max(0.01, ...gens.map((g) => (finite(g.fraction) ? g.fraction : 0)));
  const bottom = M.top + ph;
  items.push({ kind: "line", x1: M.left, y1: M.top, x2: M.left, y2: bottom, stroke: theme.axis, strokeWidth: 1 });
  items.push({ kind: "line", x1: M.left, y1: bottom, x2: width - M.right, y2: bottom, stroke: theme.axis, strokeWidth: 1 });
  for (let i = 0; i <= 4; i++) {
    const y = bottom - (i / 4) * ph;
    items.push({
      kind: "text",
      x: M.left - 8,
      y: y + 4,
      text: `${Math.round(((largest * i) / 4) * 100)}%`,
      size: 11,
      fill: theme.textSecondary,
      anchor: "end",
    });
    if (i > 0) items.push({ kind: "line", x1: M.left, y1: y, x2: width - M.right, y2: y, stroke: theme.grid, strokeWidth: 0.5 });
  }
  const colors = generationColors(theme, gens.length);
  const slot = gens.length > 0 ? pw / gens.length : pw;
  const bw = Math.min(0.7 * slot, 50);
  gens.forEach((g, i) => {
    const cx = M.left + slot * i + slot / 2;
    const h = ((finite(g.fraction) ? g.fraction : 0) / largest) * ph;
    items.push({ kind: "rect", x: cx - bw / 2, y: bottom - h, w: bw, h, fill: colors[i] });
    items.push({
      kind: "text",
      x: cx,
      y: bottom + 16,
      text: t("analysis.proliferation.generation", { n: g.number }),
      size: 11,
      fill: theme.textSecondary,
      anchor: "middle",
    });
    items.push({
      kind: "text",
      x: cx,
      y: bottom - h - 5,
      text: percentText(pageNumber, g.fraction * 100, 1),
      size: 10,
      fill: theme.textPrimary,
      anchor: "middle",
    });
  });
  items.push({
    kind: "text",
    x: width / 2,
    y: 18,
    text: t("analysis.proliferation.chartTitle"),
    size: 12,
    fill: theme.textPrimary,
    anchor: "middle",
    bold: true,
  });
  return { width, height, items };
}

export interface GenerationRow {
  color: string;
  label: string;
  events: string;
  percent: string;
  peak: string;
  mean: string;
  sd: string;
  precursors: string;
}

export function generationRows(r: ProliferationResult, theme: ChartTheme, t: Translate, group: (n: number) => string): GenerationRow[] {
  const colors = generationColors(theme, r.generations.length);
  return r.generations.map((g, i) => ({
    color: colors[i],
    label: t("analysis.proliferation.generation", { n: g.number }),
    events: group(g.event_count),
    percent: fixed(g.fraction * 100, 1),
    peak: fixed(g.peak_intensity, 0),
    mean: fixed(g.mean_intensity, 0),
    sd: fixed(g.std_dev, 0),
    precursors: fixed(g.precursors, 0),
  }));
}
