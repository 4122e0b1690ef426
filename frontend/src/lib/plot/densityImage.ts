// The bitmaps of density and zebra plots: one pixel per bin of the core's count grid, coloured
// from a palette by the cell's intensity; zebra plots lighten every other intensity band.

import { paletteIndex, paletteTable, type PaletteName } from "./palettes";

/** The count grid of a density answer (the fields the page reads). */
export interface DensityGrid {
  x_bins: number;
  y_bins: number;
  /** y_bins rows of x_bins counts, the first row at the lowest Y. */
  counts: ArrayLike<number>;
  max_count: number;
  x_min: number;
  x_max: number;
  y_min: number;
  y_max: number;
}

export interface BitmapSettings {
  palette: PaletteName;
  logScale: boolean;
  /** Cells with a count at or below it are transparent. */
  threshold: number;
  /** Zebra bands (4..32), or absent for a plain density bitmap. */
  bands?: number;
}

export const MIN_BANDS = 4;
export const MAX_BANDS = 32;

export function clampBands(n: number): number {
  return Math.min(MAX_BANDS, Math.max(MIN_BANDS, Math.round(Number.isFinite(n) ? n : 16)));
}

/** Intensity of a cell with count c in a grid whose largest count is m. */
export function intensity(c: number, m: number, logScale: boolean): number {
  if (m <= 0) return 0;
  if (logScale) return c <= 0 ? 0 : Math.log(1 + c) / Math.log(1 + m);
  return c / m;
}

export function largestCount(counts: ArrayLike<number>): number {
  let m = 0;
  for (let i = 0; i < counts.length; i++) if (counts[i] > m) m = counts[i];
  return m;
}

/** Zebra band of an intensity, and whether it is one of the lightened (odd) bands. */
export function zebraBand(s: number, bands: number): number {
  return Math.min(Math.floor(s * bands), bands - 1);
}

const lighten = (c: number) => Math.min(255, Math.round(c * 0.5 + 128));

/** RGBA pixels of the bitmap, x_bins wide and y_bins high, high Y in the top row. */
export function densityPixels(grid: DensityGrid, settings: BitmapSettings): Uint8ClampedArray<ArrayBuffer> {
  const { x_bins: w, y_bins: h, counts } = grid;
  const pixels = new Uint8ClampedArray(new ArrayBuffer(w * h * 4));
  const m = largestCount(counts);
  const table = paletteTable(settings.palette);
  const bands = settings.bands === undefined ? 0 : clampBands(settings.bands);
  for (let r = 0; r < h; r++) {
    const out = (h - 1 - r) * w * 4;
    for (let col = 0; col < w; col++) {
      const c = counts[r * w + col];
      if (!(c > settings.threshold)) continue;
      const s = intensity(c, m, settings.logScale);
      const p = paletteIndex(s) * 4;
      const o = out + col * 4;
      if (bands > 0 && zebraBand(s, bands) % 2 === 1) {
        pixels[o] = lighten(table[p]);
        pixels[o + 1] = lighten(table[p + 1]);
        pixels[o + 2] = lighten(table[p + 2]);
      } else {
        pixels[o] = table[p];
        pixels[o + 1] = table[p + 1];
        pixels[o + 2] = table[p + 2];
      }
      pixels[o + 3] = 255;
    }
  }
  return pixels;
}
