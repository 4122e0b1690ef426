// The parameter correlation panel: which channels it correlates, on which scales, how a value is
// written and coloured, and the line that says which events it was computed on.

import { isScatterOrTime } from "../gates/labelPopulations";
import type { TransformKind } from "../transforms";
import type { CorrelationAnswer } from "../bridge/wire/statistics";
export type { CorrelationAnswer } from "../bridge/wire/statistics";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type CorrelationMethod = "spearman" | "pearson";

export interface CorrelationChannel {
  index: number;
  short_name: string;
}

/** The channels correlated: all but scatter and time unless those are asked for. */
export function correlationChannels<C extends CorrelationChannel>(channels: readonly C[], includeScatter: boolean): C[] {
  return includeScatter ? [...channels] : channels.filter((c) => !isScatterOrTime(c.short_name));
}

/** Whether the "Scatter and time" box is worth showing: it changes something, or it is ticked. */
export function scatterToggleShown(channels: readonly CorrelationChannel[], includeScatter: boolean): boolean {
  return includeScatter || channels.some((c) => isScatterOrTime(c.short_name));
}

/**
 * Each channel on the scale the plots show it on: the main view's axis transform for its two
 * channels, else the suggested transform, else linear.
 */
export function correlationScales(
  indices: readonly number[],
  view: { xParamIndex: number; yParamIndex: number; xTransform: TransformKind; yTransform: TransformKind },
  suggested: ReadonlyMap<number, TransformKind>,
): TransformKind[] {
  return indices.map((index) =>
    index === view.xParamIndex ? view.xTransform : index === view.yParamIndex ? view.yTransform : (suggested.get(index) ?? "linear"),
  );
}

const finite = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v);

/** The language's number format; without one, the plain English digits. */
type Format = (value: number, options?: Intl.NumberFormatOptions) => string;
const plain: Format = (value, options) => new Intl.NumberFormat("en-US", options).format(value);
const decimals = (format: Format, value: number, digits: number) => {
  // A coefficient that rounds to zero reads 0.00 whatever its sign.
  const rounded = Number(value.toFixed(digits));
  return format(rounded === 0 ? 0 : rounded, { minimumFractionDigits: digits, maximumFractionDigits: digits });
};

/** The cell's text: "-" without a value, "1.0" on the diagonal, else two decimals. */
export function cellText(value: number | null | undefined, diagonal: boolean, format: Format = plain): string {
  if (!finite(value)) return "-";
  if (diagonal) return decimals(format, 1, 1);
  return decimals(format, value, 2);
}

export function cellTooltip(x: string, y: string, value: number | null | undefined, t: Translate, format: Format = plain): string {
  return finite(value) ? t("stats.correlation.pair", { x, y, r: decimals(format, value, 3) }) : t("stats.correlation.pairUndefined", { x, y });
}

/** Blue for positive, red for negative, deeper with |r|; no colour without a value. */
export function cellColors(value: number | null | undefined): { background: string; text: string } {
  if (!finite(value)) return { background: "transparent", text: "#ccc" };
  const k = Math.round(Math.abs(value) * 200);
  const less = (base: number) => Math.round((base - k / 3) * 100) / 100;
  const background = value > 0 ? `rgb(${less(100)}, ${less(130)}, 255)` : `rgb(255, ${less(130)}, ${less(100)})`;
  return { background, text: Math.abs(value) > 0.5 ? "white" : "#ccc" };
}

/** "{population} · n = {n}", with the sample's population when fewer events were used. */
export function scopeLine(population: string, answer: CorrelationAnswer | null, t: Translate, formatNumber: (n: number) => string): string {
  if (!answer || typeof answer.n_events !== "number") return population;
  const total = answer.population_events ?? answer.n_events;
  return total > answer.n_events
    ? t("stats.correlation.scopeSampled", { population, n: formatNumber(answer.n_events), count: formatNumber(total) })
    : t("stats.correlation.scope", { population, n: formatNumber(answer.n_events) });
}
