// The plots in a real browser (software WebGL) against the program in browser mode: a real FCS
// file as scatter, density, zebra, contour, histogram and overlay views, axis pickers and scales,
// zoom, pan and the plot grid; then a file of 1,000,000 events with 100,000 points displayed,
// whose timings are printed (measured, not asserted). Each view leaves a screenshot in
// MORVANTIX_E2E_SHOTS (default: a folder in the system's temp).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";
import { writeFcsFile } from "./fcsFile.mjs";
import { panFrames } from "./panFrames.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });
// WebGL without a graphics card: chromium's software rasteriser.
const webglArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];

let data;
let app;
let address;
let browser;
let page;

async function newPage(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  if (options.headers) await context.setExtraHTTPHeaders(options.headers);
  const p = await context.newPage();
  p.on("pageerror", (error) => console.error("page error:", error));
  // The WebGL contexts the page makes and their flushes, counted from its start, and the shapes
  // painted ahead at start-up, as they come and go.
  await p.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    window.__webglContexts = 0;
    window.__webglFlushes = 0;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      const context = getContext.call(this, type, ...rest);
      if (context && (type === "webgl" || type === "webgl2")) window.__webglContexts += 1;
      return context;
    };
    for (const kind of [WebGLRenderingContext, WebGL2RenderingContext]) {
      const flush = kind.prototype.flush;
      kind.prototype.flush = function () {
        window.__webglFlushes += 1;
        return flush.call(this);
      };
    }
    window.__paintedAhead = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node instanceof Element && node.matches("[data-paint-ahead]")) {
            const style = getComputedStyle(node);
            window.__paintedAhead.push({
              icons: node.querySelectorAll("svg").length,
              opacity: Number(style.opacity),
              hidden: node.getAttribute("aria-hidden"),
            });
          }
        }
        for (const node of change.removedNodes) if (node instanceof Element && node.matches("[data-paint-ahead]")) window.__paintedAhead.push("removed");
      }
    }).observe(document, { childList: true, subtree: true });
  });
  if (options.preferences) {
    await p.addInitScript((prefs) => localStorage.setItem("morvantix-preferences", prefs), JSON.stringify(options.preferences));
  }
  await p.goto(address.url);
  await p.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  return p;
}

async function openFile(p, folder, name) {
  await p.getByRole("button", { name: "Open File", exact: true }).click();
  const field = p.getByRole("textbox", { name: "Path" });
  await field.fill(`${folder}/`);
  await field.press("Enter");
  await p.getByText(name, { exact: true }).click();
  await p.getByRole("button", { name: "Open", exact: true }).click();
}

const plot = (kind, p = page) => p.locator(`[data-plot='${kind}']`).first();

async function drawn(kind, p = page) {
  await p.locator(`[data-plot='${kind}'][data-state='drawn'][data-drawn-at]`).first().waitFor({ timeout: 60000 });
  // One more frame, so that the screenshot holds what was drawn.
  await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function shot(name, p = page) {
  await p.screenshot({ path: join(shots, `plots-${name}.png`) });
}

async function pickParameter(axis, query) {
  await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
  await page.getByRole("searchbox", { name: "Search parameters" }).fill(query);
  await page.keyboard.press("Enter");
}

async function pickScale(axis, scale) {
  await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
  await page
    .getByRole("dialog", { name: `${axis} axis: parameter and scale` })
    .getByRole("button", { name: scale, exact: true })
    .click();
  await page.keyboard.press("Escape");
}

/** The colour of one pixel of the page, from a screenshot of just that pixel. */
async function pixelAt(p, x, y) {
  const png = await p.screenshot({ clip: { x, y, width: 1, height: 1 } });
  const chunks = [];
  let colourType = 0;
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    if (type === "IHDR") colourType = png[at + 17];
    if (type === "IDAT") chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  // One pixel in one row: after the filter byte its samples stand as they are.
  const raw = inflateSync(Buffer.concat(chunks));
  assert.ok(colourType === 2 || colourType === 6, `RGB screenshot (colour type ${colourType})`);
  return [...raw.subarray(1, 4)];
}

/** The plot-data requests the page makes while `action` runs. */
async function requestsDuring(action) {
  const seen = [];
  const listener = (request) => {
    const m = /\/ipc\/(get_[a-z_]+)/.exec(request.url());
    if (m) seen.push(m[1]);
  };
  page.on("request", listener);
  await action();
  await page.waitForTimeout(300);
  page.off("request", listener);
  return seen;
}

before(async () => {
  data = tempDataHome();
  app = startBrowserMode(data.env);
  address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs(), ...webglArgs] });
  page = await newPage();
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("start-up prepares a file's first page and plot for the graphics, unseen", async () => {
  const p = await newPage();
  try {
    // The renderer made ahead sends its warm-up frame to the graphics process: kept back until
    // its canvas's next frame, it was compiled with the first plot's.
    await p.waitForFunction(() => performance.getEntriesByName("spare-renderer-ready").length > 0, undefined, { timeout: 20000 });
    assert.ok((await p.evaluate(() => window.__webglFlushes)) >= 1);
    // The shapes of a file's page are painted once, nearly transparent and out of the
    // accessibility tree, and taken away a few frames later.
    await p.waitForFunction(() => window.__paintedAhead.includes("removed"), undefined, { timeout: 20000 });
    const painted = await p.evaluate(() => window.__paintedAhead);
    assert.equal(painted.length, 2);
    assert.ok(painted[0].icons >= 30, `${painted[0].icons} icons painted ahead`);
    assert.ok(painted[0].opacity > 0 && painted[0].opacity <= 0.02);
    assert.equal(painted[0].hidden, "true");
    assert.equal(await p.locator("[data-paint-ahead]").count(), 0);
  } finally {
    await p.context().close();
  }
});

test("a file opens as a scatter plot of FSC-A against SSC-A", async () => {
  await openFile(page, dataDir, "100715.fcs");
  await drawn("scatter");
  // The plot draws with the one context made ahead: no other was made for the graphics
  // library's questions (each costs round trips to the graphics process under software WebGL).
  assert.equal(await page.evaluate(() => window.__webglContexts), 1);
  await page.getByRole("button", { name: "X axis: FSC-A — change parameter or scale" }).waitFor();
  await page.getByRole("button", { name: "Y axis: SSC-A — change parameter or scale" }).waitFor();
  // On FSC-A and FSC-H every displayed point lies inside the axes' ranges.
  await pickParameter("Y", "FSC-H");
  await drawn("scatter");
  const scatter = plot("scatter");
  await page.waitForFunction(() => document.querySelector("[data-plot='scatter']")?.getAttribute("data-visible-points") === "50000");
  assert.equal(await scatter.getAttribute("data-visible-points"), "50000");
  assert.equal(await page.getByTestId("plot-count").innerText(), "65,016 events (drawing 50,000)");
  await shot("01-scatter");
});

test("the axis pickers choose parameters by search and scales by button", async () => {
  await pickParameter("X", "V655");
  await pickParameter("Y", "V800");
  await page.getByRole("button", { name: "X axis: CD4 — change parameter or scale" }).waitFor();
  await page.getByRole("button", { name: "Y axis: CD8 — change parameter or scale" }).waitFor();
  await drawn("scatter");
  // The core's suggestion for these channels became their scale, without marking it chosen.
  await page.getByRole("button", { name: /^X axis:/ }).click();
  const picker = page.getByRole("dialog", { name: "X axis: parameter and scale" });
  assert.equal(await picker.getByRole("button", { name: "Log", exact: true }).getAttribute("aria-pressed"), "true");
  await picker.getByRole("searchbox").fill("zzz");
  await picker.getByText("No parameter matches “zzz”.").waitFor();
  await page.keyboard.press("Escape");
  await picker.waitFor({ state: "detached" });

  await pickScale("X", "Logicle");
  await pickScale("Y", "Logicle");
  await page.waitForTimeout(200);
  await shot("02-scatter-logicle");
});

test("wheel zoom and drag pan move the points; a double-click puts them back", async () => {
  const canvas = plot("scatter").locator("canvas");
  const box = await canvas.boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  const visible = async () => Number(await plot("scatter").getAttribute("data-visible-points"));
  const before = await visible();
  await page.mouse.move(cx, cy);
  for (let i = 0; i < 8; i++) await page.mouse.wheel(0, -100);
  await page.waitForTimeout(200);
  const zoomed = await visible();
  assert.ok(zoomed < before, `zooming in leaves fewer points in view (${zoomed} of ${before})`);
  await shot("03-scatter-zoomed");
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 200, cy - 120, { steps: 8 });
  await page.mouse.up();
  await page.waitForTimeout(200);
  assert.notEqual(await visible(), zoomed);
  await shot("04-scatter-panned");
  await page.mouse.dblclick(cx, cy);
  await page.waitForTimeout(200);
  assert.equal(await visible(), before);
});

test("a drag moves the plot's frame over live axes; when it ends, or is cancelled, the plot draws that view itself", async () => {
  const canvas = plot("scatter").locator("canvas:not([data-pan-picture])");
  const box = await canvas.boundingBox();
  const cx = Math.round(box.x + box.width / 2);
  const cy = Math.round(box.y + box.height / 2);
  // The axes drawn beside the moved frame, and how far the frame is moved.
  const pictures = () => page.locator("[data-pan-picture]").count();
  const moved = () => canvas.evaluate((c) => c.style.transform);
  const picture = () => canvas.screenshot();
  await drawn("scatter");
  const atRest = await picture();

  // Away and back to where the drag began: the plot afterwards is the plot before it, pixel for pixel.
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 60, cy - 40, { steps: 4 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await pictures(), 1, "the drag draws the axes beside the frame");
  assert.equal(await moved(), "translate(60px, -40px)");
  await page.mouse.move(cx, cy, { steps: 4 });
  await page.mouse.up();
  await drawn("scatter");
  assert.equal(await pictures(), 0, "the end of the drag takes the drag's axes away");
  assert.equal(await moved(), "");
  assert.ok(atRest.equals(await picture()), "the view after the drag is drawn as before it");

  // A plot resized during a drag, and a drag the browser cancels, end with the plot drawn at rest.
  const size = page.viewportSize();
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 30, cy + 20, { steps: 3 });
  await page.setViewportSize({ width: size.width - 120, height: size.height - 60 });
  await page.mouse.move(cx + 50, cy + 30, { steps: 3 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal(await pictures(), 1);
  await page.evaluate(() => {
    const c = document.querySelector("[data-plot='scatter'] canvas");
    c.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true }));
  });
  await page.mouse.up();
  await page.setViewportSize(size);
  await drawn("scatter");
  assert.equal(await pictures(), 0);
  await page.mouse.dblclick(cx, cy);
  await drawn("scatter");
  assert.ok(atRest.equals(await picture()), "back at rest, the plot is drawn as before the drags");
});

test("density, zebra and contour maps ask again only when the bins change", async () => {
  await page.getByTestId("plot-type").selectOption("density");
  await drawn("density");
  await shot("05-density");

  await page.getByTestId("plot-type").selectOption("zebra");
  await drawn("zebra");
  const bands = page.getByRole("slider");
  const asked = await requestsDuring(() => bands.fill("8"));
  assert.deepEqual(asked, [], "a band change only re-colours");
  await page.getByRole("combobox", { name: "Palette" }).selectOption("viridis");
  await shot("06-zebra");
  const rebinned = await requestsDuring(async () => {
    await pickScale("Y", "Asinh");
    await drawn("zebra");
  });
  assert.equal(rebinned.length, 1);
  assert.match(rebinned[0], /density_data$/);

  await page.getByTestId("plot-type").selectOption("contour");
  await drawn("contour");
  assert.ok(Number(await plot("contour").getAttribute("data-contour-lines")) > 5);
  await shot("07-contour");
});

test("histogram and overlay of the X parameter", async () => {
  await page.getByTestId("plot-type").selectOption("histogram");
  await drawn("histogram");
  assert.equal(await page.getByTestId("plot-count").innerText(), "65,016 events");
  // Histograms have no Y axis control.
  assert.equal(await page.getByRole("button", { name: /^Y axis:/ }).count(), 0);
  await shot("08-histogram");

  await page.getByTestId("plot-type").selectOption("overlay");
  await drawn("overlay");
  await page.getByTestId("overlay-legend").getByText("All events (65,016)").waitFor();
  await page.getByText("Draw gates to see overlays").waitFor();
  await shot("09-overlay");
});

test("a theme change redraws the plot in the light colours", async () => {
  await page.getByTestId("plot-type").selectOption("scatter");
  await drawn("scatter");
  const toggle = page.getByRole("button", { name: "Toggle light/dark theme" });
  await toggle.click();
  await page.waitForFunction(() => document.documentElement.classList.contains("light"));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // The canvas background follows the theme: a pixel of the plot's margin, then of the plot rectangle.
  const box = await plot("scatter").locator("canvas").boundingBox();
  assert.deepEqual(await pixelAt(page, box.x + 5, box.y + 5), [255, 255, 255]);
  assert.deepEqual(await pixelAt(page, box.x + 62, box.y + 22), [0xf5, 0xf5, 0xf5]);
  await shot("10-scatter-light");
  await toggle.click();
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
});

test("the 2×2 grid shows four panels with their own settings", async () => {
  await page.getByRole("button", { name: "2×2", exact: true }).click();
  const selects = page.getByTestId("plot-type");
  await assert.doesNotReject(() => selects.nth(3).waitFor());
  assert.equal(await selects.count(), 4);
  await selects.nth(1).selectOption("density");
  await selects.nth(2).selectOption("histogram");
  await selects.nth(3).selectOption("contour");
  await drawn("scatter");
  await drawn("density");
  await drawn("histogram");
  await drawn("contour");
  await shot("11-grid");
  await page.getByRole("button", { name: "1×1", exact: true }).click();
  assert.equal(await selects.count(), 1);
  // The single plot keeps the main settings, not the first cell's.
  assert.equal(await selects.first().inputValue(), "scatter");
});

test("1,000,000 events with 100,000 displayed: first frame and frames while panning", async () => {
  const big = join(data.dir, "million");
  mkdirSync(big, { recursive: true });
  writeFcsFile(join(big, "million.fcs"), 1_000_000);
  // Measured as the desktop window sees it: the answers uncompressed.
  const p = await newPage({ preferences: { defaultMaxEvents: 100000 }, headers: { "Accept-Encoding": "identity" } });
  await openFile(p, big, "million.fcs");
  await drawn("scatter", p);
  assert.equal(await plot("scatter", p).getAttribute("data-visible-points"), "100000");
  assert.equal(await p.getByTestId("plot-count").innerText(), "1,000,000 events (drawing 100,000)");

  const firstFrame = async (kind) => {
    const t0 = await p.evaluate((k) => {
      const select = document.querySelector("[data-testid='plot-type']");
      select.value = k;
      const started = performance.now();
      select.dispatchEvent(new Event("change", { bubbles: true }));
      return started;
    }, kind);
    await drawn(kind, p);
    return Number(await plot(kind, p).getAttribute("data-drawn-at")) - t0;
  };
  const figures = {};
  await firstFrame("histogram");
  figures.scatterFirstFrameMs = await firstFrame("scatter");
  figures.densityFirstFrameMs = await firstFrame("density");
  figures.scatterAgainFirstFrameMs = await firstFrame("scatter");
  await shot("12-million-scatter", p);

  // Drag across the plot, one pointer step per display frame, timing the frames.
  figures.pan = await panFrames(p);
  await shot("13-million-panned", p);

  await p.getByRole("combobox", { name: "Color:" }).selectOption("parameter");
  await p.getByRole("combobox", { name: "By Parameter" }).selectOption({ label: "CD3" });
  await p.locator("[data-plot='scatter'][data-colored='true']").waitFor({ timeout: 60000 });
  await shot("14-million-colored", p);
  console.log(`plot performance (1,000,000 events, 100,000 displayed): ${JSON.stringify(figures)}`);
  assert.ok(figures.pan.framesDrawn > 0);
  await p.context().close();
});
