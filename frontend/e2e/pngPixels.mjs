// The pixels of a PNG screenshot (8-bit RGB or RGBA, as chromium writes them), for tests that
// look at what a canvas actually shows.
import { inflateSync } from "node:zlib";

/** { width, height, channels, data }: the decoded samples, row after row, without filter bytes. */
export function decodePng(png) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    if (type === "IHDR") {
      width = png.readUInt32BE(at + 8);
      height = png.readUInt32BE(at + 12);
      if (png[at + 16] !== 8) throw new Error(`PNG bit depth ${png[at + 16]} is not 8`);
      channels = { 2: 3, 6: 4 }[png[at + 17]] ?? 0;
      if (!channels) throw new Error(`PNG colour type ${png[at + 17]} is not RGB or RGBA`);
    }
    if (type === "IDAT") chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const data = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = data.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? data.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xff;
    }
  }
  return { width, height, channels, data };
}

/** How many distinct colours a region of the page shows, and the share of its most common one. */
export async function regionColours(page, clip) {
  const { width, height, channels, data } = decodePng(await page.screenshot({ clip }));
  const counts = new Map();
  for (let i = 0; i < width * height; i++) {
    const key = `${data[i * channels]},${data[i * channels + 1]},${data[i * channels + 2]}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const [top, topCount] = [...counts].sort((x, y) => y[1] - x[1])[0];
  return { colours: counts.size, top, topShare: topCount / (width * height) };
}
