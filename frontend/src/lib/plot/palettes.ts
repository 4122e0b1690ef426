// Colour maps of density, zebra and contour plots: 256 opaque colours each.

export type PaletteName = "jet" | "viridis" | "inferno" | "grayscale";
export const PALETTE_NAMES: readonly PaletteName[] = ["jet", "viridis", "inferno", "grayscale"];

export function isPaletteName(value: unknown): value is PaletteName {
  return typeof value === "string" && (PALETTE_NAMES as readonly string[]).includes(value);
}

type Rgb = [number, number, number];

const VIRIDIS: Rgb[] = [
  [68, 1, 84],
  [72, 40, 120],
  [62, 74, 137],
  [49, 104, 142],
  [38, 130, 142],
  [31, 158, 137],
  [53, 183, 121],
  [109, 205, 89],
  [180, 222, 44],
  [253, 231, 37],
];

const INFERNO: Rgb[] = [
  [0, 0, 4],
  [40, 11, 84],
  [101, 21, 110],
  [159, 42, 99],
  [212, 72, 66],
  [245, 125, 21],
  [250, 193, 39],
  [252, 255, 164],
];

function jet(i: number): Rgb {
  const e = i / 255;
  let c: Rgb;
  if (e < 0.125) c = [0, 0, 0.5 + 4 * e];
  else if (e < 0.375) c = [0, 4 * (e - 0.125), 1];
  else if (e < 0.625) c = [4 * (e - 0.375), 1, 1 - 4 * (e - 0.375)];
  else if (e < 0.875) c = [1, 1 - 4 * (e - 0.625), 0];
  else c = [1 - 2 * (e - 0.875), 0, 0];
  return c.map((v) => Math.round(v * 255)) as Rgb;
}

function interpolate(stops: Rgb[], i: number): Rgb {
  const a = (i / 255) * (stops.length - 1);
  const lo = Math.floor(a);
  const hi = Math.min(lo + 1, stops.length - 1);
  const f = a - lo;
  return [0, 1, 2].map((k) => Math.round(stops[lo][k] + (stops[hi][k] - stops[lo][k]) * f)) as Rgb;
}

function entry(name: PaletteName, i: number): Rgb {
  switch (name) {
    case "jet":
      return jet(i);
    case "viridis":
      return interpolate(VIRIDIS, i);
    case "inferno":
      return interpolate(INFERNO, i);
    default:
      return [i, i, i];
  }
}

const tables = new Map<PaletteName, Uint8Array>();

/** The palette as 256 RGBA entries, built once per palette. */
export function paletteTable(name: PaletteName): Uint8Array {
  let table = tables.get(name);
  if (!table) {
    table = new Uint8Array(256 * 4);
    for (let i = 0; i < 256; i++) {
      const [r, g, b] = entry(name, i);
      table.set([r, g, b, 255], i * 4);
    }
    tables.set(name, table);
  }
  return table;
}

/** The palette entry a value in [0, 1] selects (clamped). */
export function paletteIndex(t: number): number {
  return Number.isFinite(t) ? Math.round(Math.min(1, Math.max(0, t)) * 255) : 0;
}

/** The colour of a value in [0, 1], as 24-bit RGB. */
export function paletteColor(name: PaletteName, t: number): number {
  const table = paletteTable(name);
  const i = paletteIndex(t) * 4;
  return (table[i] << 16) | (table[i + 1] << 8) | table[i + 2];
}
