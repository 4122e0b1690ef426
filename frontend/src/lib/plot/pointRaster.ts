// The points of a scatter plot painted into a bitmap of the plot rectangle, one square per point.
// The squares of one colour form one shape filled once at the point alpha, so points that overlap
// do not add up; the colour groups are laid over one another in their order.
// Under software WebGL drawing the points one by one cost the graphics process 60-200 ms per
// frame (50,000 points, 4x antialiasing, a busy machine); painted here they take a few
// milliseconds and the graphics process draws one picture.

import type { PointBatch } from "./pointBatch";
import type { PixelAffine, Rect } from "./viewport";

/** A bitmap of premultiplied RGBA bytes over a rectangle of device pixels of the canvas. */
export interface PointBitmap {
  /** The rectangle's left and top edges and its size, in device pixels. */
  x: number;
  y: number;
  width: number;
  height: number;
  pixels: Uint8Array;
}

/** The device-pixel rectangle of a viewport (CSS pixels) at `resolution`, edges rounded. */
export function deviceRect(viewport: Rect, resolution: number): { x: number; y: number; width: number; height: number } {
  const x = Math.round(viewport.x * resolution);
  const y = Math.round(viewport.y * resolution);
  return {
    x,
    y,
    width: Math.max(0, Math.round((viewport.x + viewport.width) * resolution) - x),
    height: Math.max(0, Math.round((viewport.y + viewport.height) * resolution) - y),
  };
}

/**
 * Paints `batch` into `bitmap` (cleared first). Each point is a square of `batch.size` CSS pixels
 * (at least one device pixel) centred on its pixel position, in its own colour or `color`. The
 * squares of one colour group (the batch holds its points group after group) cover each pixel
 * once, blended at `alpha` over the groups before; the parts outside the bitmap are left out.
 */
export function paintPoints(batch: PointBatch, affine: PixelAffine, resolution: number, color: number, alpha: number, bitmap: PointBitmap): void {
  const { pixels, width, height } = bitmap;
  pixels.fill(0);
  const side = Math.max(1, Math.round(batch.size * resolution));
  // The square's first device pixel: the one whose centre is the first within half a side of
  // the point's position, as the graphics card rasterises a point of that size.
  const ax = affine.ax * resolution;
  const bx = affine.bx * resolution - bitmap.x + 0.5 - side / 2;
  const ay = affine.ay * resolution;
  const by = affine.by * resolution - bitmap.y + 0.5 - side / 2;
  const a = Math.round(Math.min(1, Math.max(0, alpha)) * 255);
  const keep = 255 - a;
  const premultiply = (channel: number) => Math.round((channel * a) / 255);
  const { positions, count, colors } = batch;
  let r = premultiply((color >> 16) & 255);
  let g = premultiply((color >> 8) & 255);
  let b = premultiply(color & 255);
  // Which group last covered each pixel (group number from 1): a pixel is filled once per group.
  const covered = coverageFor(width * height);
  let group = 0;
  let groupEnd = 0;
  let nextGroup = 0;
  for (let k = 0; k < count; k++) {
    while (k >= groupEnd) {
      groupEnd += colors ? (batch.groups[nextGroup++]?.count ?? count) : count;
      group++;
    }
    const left = Math.floor(ax * positions[2 * k] + bx);
    const top = Math.floor(ay * positions[2 * k + 1] + by);
    if (left >= width || top >= height || left + side <= 0 || top + side <= 0) continue;
    if (colors) {
      r = premultiply(colors[4 * k]);
      g = premultiply(colors[4 * k + 1]);
      b = premultiply(colors[4 * k + 2]);
    }
    const x1 = Math.min(left + side, width);
    const y1 = Math.min(top + side, height);
    for (let y = Math.max(top, 0); y < y1; y++) {
      for (let x = Math.max(left, 0), p = y * width + x, at = 4 * p; x < x1; x++, p++, at += 4) {
        if (covered[p] === group) continue;
        covered[p] = group;
        pixels[at] = r + (((pixels[at] * keep + 127) / 255) | 0);
        pixels[at + 1] = g + (((pixels[at + 1] * keep + 127) / 255) | 0);
        pixels[at + 2] = b + (((pixels[at + 2] * keep + 127) / 255) | 0);
        pixels[at + 3] = a + (((pixels[at + 3] * keep + 127) / 255) | 0);
      }
    }
  }
}

let coverage = new Uint32Array(0);

/** A cleared scratch table of `size` entries, kept between calls so that a redraw allocates nothing. */
function coverageFor(size: number): Uint32Array {
  if (coverage.length < size) coverage = new Uint32Array(size);
  const table = coverage.subarray(0, size);
  table.fill(0);
  return table;
}
