import { describe, expect, it } from "vitest";
import { contourPaths, joinSegments, levelWidth, marchingSquares, simplify, smoothedIntensities } from "./contours";
import { clampBands, densityPixels, intensity, zebraBand, type DensityGrid } from "./densityImage";
import { paletteColor, paletteTable } from "./palettes";

const rgb = (name: Parameters<typeof paletteTable>[0], i: number) => [...paletteTable(name).slice(i * 4, i * 4 + 4)];

describe("palettes", () => {
  it("have the documented end points and stops", () => {
    expect(rgb("jet", 0)).toEqual([0, 0, 128, 255]);
    expect(rgb("jet", 255)).toEqual([191, 0, 0, 255]);
    expect(rgb("grayscale", 128)).toEqual([128, 128, 128, 255]);
    expect(rgb("viridis", 0)).toEqual([68, 1, 84, 255]);
    expect(rgb("viridis", 255)).toEqual([253, 231, 37, 255]);
    expect(rgb("inferno", 255)).toEqual([252, 255, 164, 255]);
    // Halfway between the fourth and fifth inferno stop: a = 127/255·7 = 3.486.
    const f = (127 / 255) * 7 - 3;
    expect(rgb("inferno", 127)).toEqual([Math.round(159 + (212 - 159) * f), Math.round(42 + (72 - 42) * f), Math.round(99 + (66 - 99) * f), 255]);
  });

  it("select an entry by a clamped value", () => {
    expect(paletteColor("grayscale", 0.5)).toBe(0x808080);
    expect(paletteColor("grayscale", 7)).toBe(0xffffff);
    expect(paletteColor("grayscale", -1)).toBe(0);
    expect(paletteColor("grayscale", NaN)).toBe(0);
  });
});

function grid(counts: number[], x_bins: number, y_bins: number): DensityGrid {
  return { x_bins, y_bins, counts, max_count: Math.max(0, ...counts), x_min: 0, x_max: 100, y_min: 0, y_max: 100 };
}

describe("density and zebra bitmaps", () => {
  it("measures intensity logarithmically or linearly", () => {
    expect(intensity(1, 1, true)).toBe(1);
    expect(intensity(0, 5, true)).toBe(0);
    expect(intensity(3, 15, true)).toBeCloseTo(Math.log(4) / Math.log(16), 12);
    expect(intensity(3, 12, false)).toBe(0.25);
    expect(intensity(3, 0, false)).toBe(0);
  });

  it("paints high Y at the top, transparent at or below the threshold", () => {
    // Two columns, two rows: the lowest row holds 1 and 0, the upper row 0 and 1.
    const pixels = densityPixels(grid([1, 0, 0, 1], 2, 2), { palette: "jet", logScale: true, threshold: 0 });
    const px = (i: number) => [...pixels.slice(i * 4, i * 4 + 4)];
    expect(px(0)).toEqual([0, 0, 0, 0]); // top left: the upper row's 0
    expect(px(1)).toEqual([191, 0, 0, 255]); // top right: count 1 of largest 1 is the top colour
    expect(px(2)).toEqual([191, 0, 0, 255]);
    expect(px(3)).toEqual([0, 0, 0, 0]);
    const above = densityPixels(grid([1, 2, 3, 4], 2, 2), { palette: "jet", logScale: true, threshold: 2 });
    expect([above[3], above[7], above[11], above[15]]).toEqual([255, 255, 0, 0]);
  });

  it("is fully transparent for an empty grid", () => {
    const pixels = densityPixels(grid([0, 0, 0, 0], 2, 2), { palette: "viridis", logScale: true, threshold: 0 });
    expect(pixels.every((v) => v === 0)).toBe(true);
  });

  it("alternates palette colours with lightened ones per band", () => {
    expect([0.5, 0.51, 0.57, 1].map((s) => zebraBand(s, 16))).toEqual([8, 8, 9, 15]);
    expect([3, 4, 17, 100, NaN].map(clampBands)).toEqual([4, 4, 17, 32, 16]);
    // Linear intensities 0.25 (band 4, as is) and 0.5625 (band 9, lightened) of the grayscale.
    const pixels = densityPixels(grid([4, 9, 16, 0], 2, 2), {
      palette: "grayscale",
      logScale: false,
      threshold: 0,
      bands: 16,
    });
    // The lowest row is at the bottom of the image: pixels 2 and 3.
    expect(pixels[8]).toBe(Math.round(0.25 * 255));
    expect(pixels[12]).toBe(Math.min(255, Math.round(Math.round(0.5625 * 255) * 0.5 + 128)));
    expect(pixels[0]).toBe(255); // 16 of 16: band 15, lightened white stays white
  });
});

describe("contour tracing", () => {
  it("widens lines with the level", () => {
    expect([0.05, 0.26, 0.5, 0.7, 0.8, 0.96, 0.99].map(levelWidth)).toEqual([1, 1.25, 1.5, 1.75, 2, 2.25, 1]);
    expect(levelWidth(1.2)).toBe(1);
  });

  it("traces a single raised cell as a closed diamond", () => {
    const w = 3;
    const field = [0, 0, 0, 0, 1, 0, 0, 0, 0];
    const segments = marchingSquares(field, w, 3, 0.5);
    expect(segments).toHaveLength(4);
    const [line] = joinSegments(segments);
    expect(line.closed).toBe(true);
    expect(line.points).toHaveLength(10); // four corners of the diamond and the first again
    const corners = new Set<string>();
    for (let i = 0; i < line.points.length; i += 2) corners.add(`${line.points[i]},${line.points[i + 1]}`);
    expect([...corners].sort()).toEqual(["0.5,1", "1,0.5", "1,1.5", "1.5,1"]);
  });

  it("resolves saddles by the mean of the corners, equal counting as above", () => {
    // Corners a and c high (case 5); mean 0.5 equals the level.
    const saddle = [1, 0, 0, 1];
    const high = marchingSquares(saddle, 2, 2, 0.5);
    expect(high).toEqual([
      [0.5, 0, 0, 0.5],
      [1, 0.5, 0.5, 1],
    ]);
    const low = marchingSquares(saddle, 2, 2, 0.6);
    expect(low).toEqual([
      [0.4, 0, 1, 0.6],
      [0, 0.4, 0.6, 1],
    ]);
  });

  it("simplifies lines by Douglas–Peucker", () => {
    expect(simplify([0, 0, 1, 0.2, 2, -0.2, 3, 0], 0.3)).toEqual([0, 0, 3, 0]);
    expect(simplify([0, 0, 1, 1, 2, 0], 0.3)).toEqual([0, 0, 1, 1, 2, 0]);
  });

  it("smooths with a border-clamped Gaussian that keeps a flat field flat", () => {
    const flat = grid(new Array(64).fill(5), 8, 8);
    for (const v of smoothedIntensities(flat)) expect(v).toBeCloseTo(1, 12);
  });

  it("gives no lines for an empty grid and rings around a peak", () => {
    expect(contourPaths(grid(new Array(100).fill(0), 10, 10), { palette: "viridis", xTransform: "linear", yTransform: "linear" })).toEqual([]);
    const n = 64;
    const counts = Array.from({ length: n * n }, (_, i) => {
      const x = (i % n) - 31.5;
      const y = Math.floor(i / n) - 31.5;
      return Math.round(1000 * Math.exp(-(x * x + y * y) / 50));
    });
    const paths = contourPaths(
      { ...grid(counts, n, n), x_min: 0, x_max: 640, y_min: 0, y_max: 640 },
      { palette: "viridis", xTransform: "linear", yTransform: "linear", levels: [0.5] },
    );
    expect(paths.length).toBe(1);
    const [ring] = paths;
    expect(ring.closed).toBe(true);
    expect(ring.color).toBe(paletteColor("viridis", 0.5));
    expect(ring.width).toBe(1.5);
    // Centred on the peak at 320 in data units.
    const xs = ring.points.filter((_, i) => i % 2 === 0);
    const ys = ring.points.filter((_, i) => i % 2 === 1);
    expect((Math.min(...xs) + Math.max(...xs)) / 2).toBeCloseTo(320, -1);
    expect((Math.min(...ys) + Math.max(...ys)) / 2).toBeCloseTo(320, -1);
  });
});
