// Writes an FCS 3.0 list-mode file of 32-bit floats (little-endian) for page tests that need a
// file of a given size: populations drawn from a seeded generator, so every run gets the same file.
import { writeFileSync } from "node:fs";

export function generator(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const normal = () => Math.sqrt(-2 * Math.log(1 - next())) * Math.cos(2 * Math.PI * next());
  return { next, normal };
}

/** Scatter-like channels and two marker channels with a negative and a positive population. */
export function writeFcsFile(path, events, seed = 7) {
  const names = [
    ["FSC-A", ""],
    ["SSC-A", ""],
    ["FL1-A", "CD3"],
    ["FL2-A", "CD4"],
  ];
  const { next, normal } = generator(seed);
  const data = new Float32Array(events * names.length);
  for (let i = 0; i < events; i++) {
    const lymph = next() < 0.6;
    const fsc = lymph ? 60000 + 9000 * normal() : 120000 + 25000 * normal();
    const ssc = lymph ? 25000 + 6000 * normal() : 80000 + 20000 * normal();
    const cd3 = next() < 0.55 ? Math.exp(8.5 + 0.45 * normal()) : 150 * normal();
    const cd4 = cd3 > 1000 && next() < 0.6 ? Math.exp(9 + 0.4 * normal()) : 120 * normal();
    data.set([fsc, ssc, cd3, cd4], i * names.length);
  }
  writeFcsColumns(path, names, data);
}

/**
 * Writes an FCS 3.0 file of 32-bit floats: `names` lists [$PnN, $PnS] per channel and `data`
 * holds the events one after another, one value per channel. `extra` lists further [keyword,
 * value] pairs (a $SPILLOVER, for example).
 */
export function writeFcsColumns(path, names, data, extra = []) {
  const events = data.length / names.length;
  const keywords = [
    ["$BYTEORD", "1,2,3,4"],
    ["$DATATYPE", "F"],
    ["$MODE", "L"],
    ["$NEXTDATA", "0"],
    ["$PAR", String(names.length)],
    ["$TOT", String(events)],
    ...names.flatMap(([n, s], i) => [
      [`$P${i + 1}N`, n],
      ...(s ? [[`$P${i + 1}S`, s]] : []),
      [`$P${i + 1}B`, "32"],
      [`$P${i + 1}E`, "0,0"],
      [`$P${i + 1}R`, "262144"],
    ]),
    ...extra,
  ];
  const textStart = 58;
  const dataBytes = data.byteLength;
  // The offsets are part of the text, so their width is fixed first (20 digits each).
  const pad = (n) => String(n).padStart(20, "0");
  const build = (dataStart) =>
    "|" +
    [
      ...keywords,
      ["$BEGINANALYSIS", pad(0)],
      ["$ENDANALYSIS", pad(0)],
      ["$BEGINSTEXT", pad(0)],
      ["$ENDSTEXT", pad(0)],
      ["$BEGINDATA", pad(dataStart)],
      ["$ENDDATA", pad(dataStart + dataBytes - 1)],
    ]
      .map(([k, v]) => `${k}|${v}`)
      .join("|") +
    "|";
  const textLength = build(0).length;
  const dataStart = textStart + textLength;
  const text = build(dataStart);
  const field = (n) => String(n).padStart(8, " ");
  const header =
    "FCS3.0    " +
    field(textStart) +
    field(textStart + text.length - 1) +
    field(dataStart <= 99999999 ? dataStart : 0) +
    field(dataStart + dataBytes - 1 <= 99999999 ? dataStart + dataBytes - 1 : 0) +
    field(0) +
    field(0);
  writeFileSync(path, Buffer.concat([Buffer.from(header + text, "latin1"), Buffer.from(data.buffer)]));
}
