import { describe, expect, it } from "vitest";
import { buildPointBatch } from "./pointBatch";
import { deviceRect, paintPoints, type PointBitmap } from "./pointRaster";
import { scaleMapping } from "../transforms";
import type { PixelAffine } from "./viewport";

const linear = scaleMapping({ type: "linear", min: 0, max: 100 });
// Normalised positions are pixels here: u = value / 100, px = 100 u.
const affine: PixelAffine = { ax: 100, bx: 0, ay: 100, by: 0 };

function bitmap(width: number, height: number, x = 0, y = 0): PointBitmap {
  return { x, y, width, height, pixels: new Uint8Array(4 * width * height) };
}

/** The painted pixels as "x,y: r g b a", row after row. */
function painted(b: PointBitmap): string[] {
  const out: string[] = [];
  for (let y = 0; y < b.height; y++) {
    for (let x = 0; x < b.width; x++) {
      const at = 4 * (y * b.width + x);
      if (b.pixels[at + 3] !== 0) out.push(`${x},${y}: ${Array.from(b.pixels.subarray(at, at + 4)).join(" ")}`);
    }
  }
  return out;
}

function batchOf(xs: number[], ys: number[], colors: number[] | null = null, pointSize?: number) {
  return buildPointBatch(xs, ys, colors, linear, linear, pointSize);
}

describe("point bitmap", () => {
  it.each([
    // [x, y, point size, resolution, pixels covered]
    [2.5, 1.5, 1, 1, ["2,1"]],
    [2.25, 1.75, 1, 1, ["2,1"]],
    [2.99, 1.01, 1, 1, ["2,1"]],
    [3.0, 2.0, 2, 1, ["2,1", "3,1", "2,2", "3,2"]],
    [3.4, 2.6, 2, 1, ["2,2", "3,2", "2,3", "3,3"]],
    [1.5, 1.0, 2, 2, ["1,0", "2,0", "3,0", "4,0", "1,1", "2,1", "3,1", "4,1", "1,2", "2,2", "3,2", "4,2", "1,3", "2,3", "3,3", "4,3"]],
    [1.0, 1.0, 1, 2, ["1,1", "2,1", "1,2", "2,2"]],
  ])("puts a square centred on (%f, %f) of size %i at resolution %i on its pixels", (x, y, size, resolution, covered) => {
    const b = bitmap(8, 8);
    paintPoints(batchOf([x], [y], null, size), affine, resolution, 0xffffff, 1, b);
    expect(painted(b).map((p) => p.split(":")[0])).toEqual(covered);
  });

  it("fills the squares of one colour once at the point alpha, premultiplied: overlaps do not add up", () => {
    const b = bitmap(4, 1);
    // Two points on pixel 0, one on pixel 2; alpha 0.5 is 128 of 255.
    paintPoints(batchOf([0.5, 0.5, 2.5], [0.5, 0.5, 0.5], null, 1), affine, 1, 0xff8000, 0.5, b);
    expect(painted(b)).toEqual(["0,0: 128 64 0 128", "2,0: 128 64 0 128"]);
    // Squares of size 2 that overlap by one column: the shared pixels are filled once too.
    const wide = bitmap(3, 2);
    paintPoints(batchOf([1, 2], [1, 1], null, 2), affine, 1, 0xffffff, 0.5, wide);
    expect(new Set(painted(wide).map((p) => p.split(": ")[1]))).toEqual(new Set(["128 128 128 128"]));
  });

  it("lays each colour group over the groups before it, in the order the colours first occur", () => {
    const b = bitmap(2, 1);
    // Red, blue, red on pixel 0 and red on pixel 1: the red group is filled first, blue over it.
    paintPoints(batchOf([0.5, 0.5, 0.5, 1.5], [0.5, 0.5, 0.5, 0.5], [0xff0000, 0x0000ff, 0xff0000, 0xff0000], 1), affine, 1, 0xffffff, 0.5, b);
    expect(painted(b)).toEqual(["0,0: 64 0 128 192", "1,0: 128 0 0 128"]);
  });

  it("paints each point in its own colour when there is one per point", () => {
    const b = bitmap(4, 1);
    paintPoints(batchOf([0.5, 1.5], [0.5, 0.5], [0x00ff00, 0x0000ff], 1), affine, 1, 0xffffff, 1, b);
    expect(painted(b)).toEqual(["0,0: 0 255 0 255", "1,0: 0 0 255 255"]);
  });

  it("leaves out what lies outside the bitmap and clears what it held before", () => {
    // A bitmap over device pixels 2..5 x 1..2: squares cut at its edges, one point outside.
    const b = bitmap(4, 2, 2, 1);
    b.pixels.fill(7);
    paintPoints(batchOf([2.0, 6.0, 0.5], [1.0, 3.0, 0.5], null, 2), affine, 1, 0xffffff, 1, b);
    expect(painted(b)).toEqual(["0,0: 255 255 255 255", "3,1: 255 255 255 255"]);
  });

  it("covers a viewport with whole device pixels", () => {
    expect(deviceRect({ x: 60, y: 20, width: 920, height: 630 }, 1)).toEqual({ x: 60, y: 20, width: 920, height: 630 });
    expect(deviceRect({ x: 60, y: 20, width: 920.4, height: 630 }, 1.5)).toEqual({ x: 90, y: 30, width: 1381, height: 945 });
    expect(deviceRect({ x: 60, y: 20, width: 0, height: 0 }, 2)).toEqual({ x: 120, y: 40, width: 0, height: 0 });
  });
});
