// Where the ticks of each kind of plot axis fall on screen, and how the footer under a plot
// shares its width between the drawing hint, the X title and the event count.

import { histogramTicks } from "./ranges";
import { axisTicks, countTicks, type PlacedPixelTick } from "./ticks";
import type { AxisMapping, TransformSpec } from "../transforms";
import type { Rect, ViewportTransform } from "./viewport";

/**
 * The values an axis shows: its data bounds, within the values at the ends of its scale (a tick
 * beyond them would be drawn at the end, where another value lies).
 */
function shownRange(mapping: AxisMapping, min: number, max: number): [number, number] {
  const low = mapping.inverse(0);
  const high = mapping.inverse(1);
  return [Number.isFinite(low) ? Math.max(min, Math.min(low, high)) : min, Number.isFinite(high) ? Math.min(max, Math.max(low, high)) : max];
}

/** Ticks of a two-parameter plot: the tick table over the data bounds, moving with zoom and pan. */
export function scatterTicks(transform: ViewportTransform): { x: PlacedPixelTick[]; y: PlacedPixelTick[] } {
  const b = transform.getBounds();
  const kinds = transform.getTransformTypes();
  const [x0, x1] = shownRange(transform.xMapping, b.xMin, b.xMax);
  const [y0, y1] = shownRange(transform.yMapping, b.yMin, b.yMax);
  return {
    x: axisTicks(kinds.x, x0, x1).map((t) => ({ ...t, pixel: transform.dataToPixel(t.value, b.yMin).x })),
    y: axisTicks(kinds.y, y0, y1).map((t) => ({ ...t, pixel: transform.dataToPixel(b.xMin, t.value).y })),
  };
}

/** X ticks of a histogram at their place along the viewport. */
export function histogramPixelTicks(spec: TransformSpec, viewport: Rect): PlacedPixelTick[] {
  return histogramTicks(spec).map((t) => ({ value: t.value, label: t.label, pixel: viewport.x + t.position * viewport.width }));
}

/** Count ticks of a histogram, from the bottom of the viewport up to the largest count at its top. */
export function countPixelTicks(maxCount: number, viewport: Rect): PlacedPixelTick[] {
  const top = Math.max(1, maxCount);
  return countTicks(maxCount).map((t) => ({ ...t, pixel: viewport.y + viewport.height - (t.value / top) * viewport.height }));
}

export interface FooterLayout {
  countAtRight: boolean;
  showHint: boolean;
}

const FOOTER_PADDING = 8;
const FOOTER_GAP = 8;
const MIN_HINT_ROOM = 96;

/**
 * The count sits at the right unless it does not fit right of the centred X title, in which
 * case it moves to the left and the hint goes; the hint needs min(its width, 96 px) left of the title.
 */
export function footerLayout(width: number, titleCentre: number, titleWidth: number, countWidth: number, hintWidth: number): FooterLayout {
  const titleLeft = titleCentre - titleWidth / 2;
  const roomRight = width - (titleLeft + titleWidth) - FOOTER_PADDING - FOOTER_GAP;
  if (countWidth > roomRight) return { countAtRight: false, showHint: false };
  const roomLeft = titleLeft - FOOTER_PADDING - FOOTER_GAP;
  return { countAtRight: true, showHint: hintWidth > 0 && roomLeft >= Math.min(hintWidth, MIN_HINT_ROOM) };
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** "{population} events (drawing {shown})" when fewer points are shown than the population holds, else "{shown} events". */
export function eventCountText(t: Translate, format: (n: number) => string, population: number, shown: number): string {
  if (shown < population) {
    return t("plots.events.drawing", { count: population, population: format(population), shown: format(shown) });
  }
  return t("plots.events.count", { count: shown, shown: format(shown) });
}
