// Page benchmark (not a test: nothing is asserted): the first plot of a generated 1,000,000-event
// file, from the click on Open to the first frame on screen that shows its points, and the frame
// interval while a 50,000-point scatter is dragged, under software WebGL as on a machine without a
// graphics card.
//
//   MORVANTIX_APP=build/app/morvantix-fcs [MORVANTIX_BENCH_PAUSE_MS=1500] [MORVANTIX_BENCH_CHANNELS=13]
//     node e2e/plotSpeed.bench.mjs [runs]
//
// MORVANTIX_BENCH_CHANNELS (4 unless set, at most 24) gives the file's channels: beyond the four
// scatter and marker channels, further markers as an analyst's panel has them (13 and 24 are the
// panels the first plot is measured on). Such a panel also carries its acquisition matrix
// ($SPILLOVER over its fluorescence channels), as files from a cytometer do: the page then shows
// it compensated from the first plot on.
//
// Several programs, separated by colons in MORVANTIX_APP, are measured in alternating runs. Each
// run prints one JSON line; the end prints medians and ranges per program. The first plot is
// split into its phases from the page's own clock: the open command, the plot request, the answer's
// transfer, the page's drawing of the plot (its data-drawn-at mark) and the frame that brought
// that drawing to the screen. That frame comes later than the mark, by as long as the browser's
// graphics takes for it (under software WebGL a few tenths of a second on a first page): it is
// taken from the browser's own presentation time of a mark added to the page in the same frame
// as the plot's drawing (Element Timing).
import { mkdirSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";
import { generator, writeFcsColumns, writeFcsFile } from "./fcsFile.mjs";
import { panFrames } from "./panFrames.mjs";

const webglArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];
const programs = (process.env.MORVANTIX_APP ?? "").split(":").filter(Boolean);
if (programs.length === 0) throw new Error("Set MORVANTIX_APP to the built program (build/app/morvantix-fcs).");
const runs = Number(process.argv[2] ?? 3);
// How long the page stays open before the Open click, in milliseconds (MORVANTIX_BENCH_PAUSE_MS,
// 0 unless set): a person choosing a file leaves the start-up's work in idle time its seconds.
const pauseMs = Number(process.env.MORVANTIX_BENCH_PAUSE_MS ?? 0);
// The window's size, "1400x900" unless MORVANTIX_BENCH_WINDOW says otherwise.
const [windowWidth, windowHeight] = (process.env.MORVANTIX_BENCH_WINDOW ?? "1400x900").split("x").map(Number);

const channels = Number(process.env.MORVANTIX_BENCH_CHANNELS ?? 4);
const markers = ["CD8", "CD19", "CD14", "CD16", "CD56", "HLA-DR", "CD45", "CD45RA", "CCR7", "CD27", "CD28", "CD127", "CD25", "CD38", "PD-1", "CD57"];
markers.push("CD11c", "CD123", "IgD", "Live-Dead");
if (!(Number.isInteger(channels) && channels >= 4 && channels <= 4 + markers.length)) {
  throw new Error(`MORVANTIX_BENCH_CHANNELS is ${process.env.MORVANTIX_BENCH_CHANNELS}: give a whole number from 4 to ${4 + markers.length}.`);
}

/**
 * A spillover matrix over the fluorescence channels: each spills a few per cent into the next
 * two detectors, as neighbouring fluorochromes do. Written as the $SPILLOVER keyword's value.
 */
function spilloverKeyword(fluorescence) {
  const n = fluorescence.length;
  const values = [];
  for (let from = 0; from < n; from++) {
    for (let into = 0; into < n; into++) {
      const gap = into - from;
      values.push(gap === 0 ? 1 : gap === 1 ? 0.08 : gap === 2 ? 0.02 : 0);
    }
  }
  return [n, ...fluorescence, ...values].join(",");
}

/** The four channels of writeFcsFile's file followed by channels - 4 markers, each with a negative and a positive population. */
function writePanelFile(path, events) {
  const names = [
    ["FSC-A", ""],
    ["SSC-A", ""],
    ["FL1-A", "CD3"],
    ["FL2-A", "CD4"],
  ];
  markers.slice(0, channels - 4).forEach((marker, k) => names.push([`FL${k + 3}-A`, marker]));
  const { next, normal } = generator(7);
  const data = new Float32Array(events * channels);
  for (let i = 0, at = 0; i < events; i++) {
    const lymph = next() < 0.6;
    data[at++] = lymph ? 60000 + 9000 * normal() : 120000 + 25000 * normal();
    data[at++] = lymph ? 25000 + 6000 * normal() : 80000 + 20000 * normal();
    for (let c = 2; c < channels; c++) data[at++] = next() < 0.4 ? Math.exp(8.5 + 0.45 * normal()) : 150 * normal();
  }
  const fluorescence = names.slice(2).map(([name]) => name);
  writeFcsColumns(path, names, data, [["$SPILLOVER", spilloverKeyword(fluorescence)]]);
}

const data = tempDataHome();
const folder = join(data.dir, "million");
mkdirSync(folder, { recursive: true });
if (channels === 4) writeFcsFile(join(folder, "million.fcs"), 1_000_000);
else writePanelFile(join(folder, "million.fcs"), 1_000_000);

/**
 * From now on, when the scatter is first drawn, a mark (one dot in a corner) is added to the page
 * in the same frame; the browser reports when that frame was presented, so when the plot's first
 * drawing reached the screen. Answered later by presentedAt.
 */
function watchFirstFrame(page) {
  return page.evaluate(() => {
    window.__firstFrame = null;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.identifier === "first-plot-frame") window.__firstFrame = entry.renderTime;
    }).observe({ type: "element", buffered: true });
    // Called in the frame's own task, right after the canvas drew (the attribute is set there).
    const observer = new MutationObserver(() => {
      if (!document.querySelector("[data-plot='scatter'][data-drawn-at]")) return;
      observer.disconnect();
      const mark = document.createElement("span");
      mark.setAttribute("elementtiming", "first-plot-frame");
      mark.textContent = "·";
      mark.style.cssText = "position: fixed; left: 0; bottom: 0; font-size: 10px; pointer-events: none";
      document.body.appendChild(mark);
    });
    observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-drawn-at"] });
  });
}

/** The page clock when the first drawing of the scatter was on screen (see watchFirstFrame). */
async function presentedAt(page) {
  await page.waitForFunction(() => window.__firstFrame !== null, undefined, { timeout: 20000 });
  return page.evaluate(() => window.__firstFrame);
}

/** Clicks Open in the page's file dialog and answers the page clock at the click. */
async function openAndTime(page) {
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  const field = page.getByRole("textbox", { name: "Path" });
  await field.fill(`${folder}/`);
  await field.press("Enter");
  await page.getByText("million.fcs", { exact: true }).click();
  const open = page.getByRole("button", { name: "Open", exact: true });
  await open.waitFor();
  return page.evaluate(() => {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Open");
    performance.clearResourceTimings();
    const started = performance.now();
    button.click();
    return started;
  });
}

/** The requests the page made since the click, by command: start, time to first byte, end. */
function requestPhases(t0) {
  return performance
    .getEntriesByType("resource")
    .filter((e) => e.name.includes("/ipc/"))
    .map((e) => ({
      command: e.name.split("/ipc/")[1].split("?")[0],
      startMs: Number((e.startTime - t0).toFixed(1)),
      waitMs: Number((e.responseStart - e.requestStart).toFixed(1)),
      transferMs: Number((e.responseEnd - e.responseStart).toFixed(1)),
      endMs: Number((e.responseEnd - t0).toFixed(1)),
      bytes: e.encodedBodySize,
    }));
}

async function measure(program, browser) {
  process.env.MORVANTIX_APP = program;
  // Every run starts as a first start: nothing of an earlier run's session is restored.
  const home = tempDataHome();
  const app = startBrowserMode(home.env);
  try {
    const address = await app.address;
    // As the desktop window sees it: the answers uncompressed.
    const context = await browser.newContext({ viewport: { width: windowWidth, height: windowHeight }, colorScheme: "dark" });
    await context.setExtraHTTPHeaders({ "Accept-Encoding": "identity" });
    const page = await context.newPage();
    page.on("pageerror", (error) => console.error("page error:", error));
    await page.goto(address.url);
    await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
    if (pauseMs > 0) await page.waitForTimeout(pauseMs);
    await watchFirstFrame(page);
    const t0 = await openAndTime(page);
    const load = loadavg()[0];
    const drawn = page.locator("[data-plot='scatter'][data-state='drawn'][data-drawn-at]").first();
    await drawn.waitFor({ timeout: 60000 });
    const drawnMarkMs = Number(await drawn.getAttribute("data-drawn-at")) - t0;
    const firstFrameMs = (await presentedAt(page)) - t0;
    const requests = await page.evaluate(requestPhases, t0);
    // When the renderer made ahead at start-up was ready and when the shapes of a file's page
    // were painted ahead, from the click (negative: before it).
    const sinceClick = (name) =>
      page.evaluate(
        ({ name, t }) => {
          const mark = performance.getEntriesByName(name)[0];
          return mark ? Number((mark.startTime - t).toFixed(1)) : null;
        },
        { name, t: t0 },
      );
    const spareReadyMs = await sinceClick("spare-renderer-ready");
    const paintedAheadMs = await sinceClick("shapes-painted-ahead");
    const points = await drawn.getAttribute("data-visible-points");
    const pan = await panFrames(page, { steps: 90, dx: 3, dy: -2 });
    await context.close();
    return {
      firstFrameMs: Number(firstFrameMs.toFixed(1)),
      drawnMarkMs: Number(drawnMarkMs.toFixed(1)),
      load: Number(load.toFixed(2)),
      spareReadyMs,
      paintedAheadMs,
      points: Number(points),
      pan,
      requests,
    };
  } finally {
    await app.stop();
    home.remove();
  }
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

const results = programs.map(() => []);
try {
  for (let r = 0; r < runs; r++) {
    for (let k = 0; k < programs.length; k++) {
      // A browser of its own for every run: its graphics start cold, as at the program's start.
      const browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs(), ...webglArgs] });
      try {
        const result = await measure(programs[k], browser);
        results[k].push(result);
        console.log(JSON.stringify({ program: programs[k], run: r + 1, ...result }));
      } finally {
        await browser.close();
      }
    }
  }
} finally {
  data.remove();
}
for (let k = 0; k < programs.length; k++) {
  const pick = (f) => results[k].map(f);
  const range = (values) => `${median(values)} (${Math.min(...values)}–${Math.max(...values)})`;
  console.log(
    `${programs[k]}: first frame with points ${range(pick((x) => x.firstFrameMs))} ms (drawn mark ${range(pick((x) => x.drawnMarkMs))} ms); load ${range(pick((x) => x.load))}; pan frame median ${range(pick((x) => x.pan.panFrameIntervalMs.median))} ms, p95 ${range(pick((x) => x.pan.panFrameIntervalMs.p95))} ms`,
  );
}
