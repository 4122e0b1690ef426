// Figures, annotations and embeddings in a real browser (software WebGL) against the program in
// browser mode: a scatter plot exported as PNG (pixel size per DPI), PDF (text pdftotext finds)
// and SVG (well-formed for xmllint), a grid written with Export All, a text annotation placed, and
// a UMAP embedding computed and plotted. Screenshots go to MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { choosePath as choosePathIn, chromiumArgs, chromiumPath, fileWritten, startBrowserMode, tempDataHome } from "./app.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const sample = resolve(here, "..", "..", "..", "shared", "data", "gatingml", "data1.fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });
const webglArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];

let data;
let app;
let browser;
let page;

const choosePath = (path, button) => choosePathIn(page, path, button);

async function until(condition, what) {
  for (let i = 0; i < 300; i++) {
    if (condition()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}: not within 30 seconds`);
}

/** The pixel size a PNG file's header states. */
function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

async function exportAs(format, name, settings) {
  await page.locator("button[title='Export plot']").first().click();
  await page.getByRole("menuitem", { name: `Export as ${format.toUpperCase()}` }).click();
  const popover = page.getByTestId("export-settings");
  await popover.waitFor();
  if (settings?.dpi) await popover.getByRole("combobox").first().selectOption(String(settings.dpi));
  await popover.getByRole("button", { name: "Export", exact: true }).click();
  const target = join(data.dir, name);
  await choosePath(target, "Save");
  try {
    await fileWritten(target, name);
  } catch (error) {
    // Say what the page shows instead: a dialog left open names the reason.
    const dialogs = await page.getByRole("dialog").allInnerTexts();
    const alerts = await page.getByRole("alert").allInnerTexts();
    throw new Error(`${error.message}; open dialogs: ${JSON.stringify(dialogs)}; alerts: ${JSON.stringify(alerts)}`);
  }
  // The plot says where the figure went.
  await page.getByTestId("figure-saved").getByText(`Saved to ${name}.`).waitFor();
  return target;
}

before(async () => {
  data = tempDataHome();
  browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs(), ...webglArgs] });
  app = startBrowserMode(data.env);
  const address = await app.address;
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(sample, "Open");
  await page.locator("[data-plot='scatter'][data-state='drawn']").first().waitFor({ timeout: 60000 });
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("a scatter plot exports as PNG at its DPI, as PDF with its text and as well-formed SVG", async () => {
  const png = await exportAs("png", "plot.png", { dpi: 300 });
  // 800 × 600 pt at 300 DPI.
  assert.deepEqual(pngSize(png), [3333, 2500]);
  const pdf = await exportAs("pdf", "plot.pdf");
  const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
  assert.match(text, /FSC-Height/);
  assert.match(text, /data1\.fcs/);
  const svg = await exportAs("svg", "plot.svg");
  execFileSync("xmllint", ["--noout", svg]);
  const document = readFileSync(svg, "utf8");
  assert.match(document, /<image [^>]*xlink:href="data:image\/png;base64,/);
  assert.match(document, /width="800pt" height="600pt"/);
});

test("Export All writes one file per plot of the grid", async () => {
  await page.getByRole("button", { name: "1×2", exact: true }).click();
  await page.locator("[data-plot='scatter'][data-state='drawn']").nth(1).waitFor({ timeout: 60000 });
  await page.getByRole("button", { name: "Export All", exact: true }).click();
  const settings = page.getByTestId("export-all-settings");
  await settings.getByRole("combobox").first().selectOption("png");
  await settings.getByRole("combobox").nth(1).selectOption("72");
  await page.screenshot({ path: join(shots, "figures-01-export-all.png") });
  await settings.getByRole("button", { name: "Export", exact: true }).click();
  const folder = join(data.dir, "grid");
  mkdirSync(folder);
  await choosePath(folder, "Open");
  const files = [join(folder, "plot_1.png"), join(folder, "plot_2.png")];
  for (const file of files) await fileWritten(file, file);
  for (const file of files) assert.deepEqual(pngSize(file), [800, 600]);
  copyFileSync(files[0], join(shots, "figures-01-plot_1.png"));
  await page.getByRole("button", { name: "1×1", exact: true }).click();
});

test("a text annotation stays on its plot", async () => {
  await page.getByRole("button", { name: "Add Text", exact: true }).click();
  await page.getByText("Click on the plot to place text annotation").waitFor();
  const area = page.locator("[data-plot='scatter'] canvas").first();
  const box = await area.boundingBox();
  await page.mouse.click(box.x + box.width * 0.5, box.y + box.height * 0.4);
  const prompt = page.getByRole("dialog").filter({ hasText: "Add text annotation" });
  await prompt.getByRole("textbox").fill("Lymphocytes");
  await prompt.getByRole("button", { name: "Add", exact: true }).click();
  await page.locator("[data-testid='annotations'][data-count='1']").waitFor();
  await page.getByText("Lymphocytes", { exact: true }).waitFor();
  await page.screenshot({ path: join(shots, "figures-02-annotation.png") });
});

test("a UMAP embedding is computed and plotted on its two axes", async () => {
  await page.getByRole("button", { name: "UMAP", exact: true }).click();
  const dialog = page.getByTestId("embedding-dialog");
  await dialog.getByText("Parameters (5 of 8)").waitFor();
  await page.getByRole("button", { name: "Compute UMAP", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 120000 });
  await page.getByRole("button", { name: /^X axis: UMAP/ }).waitFor({ timeout: 30000 });
  await page.getByRole("button", { name: /^Y axis: UMAP/ }).waitFor();
  await page.locator("[data-plot='scatter'][data-state='drawn']").first().waitFor({ timeout: 60000 });
  await page.screenshot({ path: join(shots, "figures-03-umap.png") });
});
