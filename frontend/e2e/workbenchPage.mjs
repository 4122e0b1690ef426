// Steps on the workbench page that browser tests share: the program started with a page on it,
// the core asked directly, files opened through the page's dialog, plots waited for and measured,
// axes picked, gates drawn and their counts read from the gates panel.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { callCore, chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";

/** Chromium's WebGL without a graphics card. */
export const webglArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];

/**
 * The program in browser mode with its data in a folder of its own, and a booted page of it in
 * chromium (1400 x 900, dark, software WebGL). `watch` is called with the page before it loads;
 * `env` (or `env(dataFolder)`) is added to the program's environment, `prepare` is called with
 * the data folder before the program starts, and the program runs inside `wrapper` when given.
 */
export async function startWorkbench(watch = () => {}, { env = {}, prepare, wrapper } = {}) {
  const data = tempDataHome();
  prepare?.(data.dir);
  const app = startBrowserMode({ ...data.env, ...(typeof env === "function" ? env(data.dir) : env) }, { wrapper });
  const address = await app.address;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs(), ...webglArgs] });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  watch(page);
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  const stop = async () => {
    await browser.close();
    await app.stop();
    data.remove();
  };
  return { address, data, page, stop };
}

/** The steps on `page`, a page of the program serving at `address`. */
export function workbench(page, address) {
  const core = (command, args) => callCore(address, "workbench-test", command, args);

  async function openFile(folder, name) {
    await page.getByRole("button", { name: "Open File", exact: true }).click();
    const field = page.getByRole("textbox", { name: "Path" });
    await field.fill(`${folder}/`);
    await field.press("Enter");
    await page.getByText(name, { exact: true }).click();
    await page.getByRole("button", { name: "Open", exact: true }).click();
  }

  async function frames() {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }

  async function drawn(kind) {
    await page.locator(`[data-plot='${kind}'][data-state='drawn']`).first().waitFor({ timeout: 60000 });
    await frames();
  }

  /** The plot rectangle of the shown plot, once its size has settled, and the page point at fractions of it. */
  async function plotArea(kind) {
    const canvas = page.locator(`[data-plot='${kind}'] canvas`).first();
    let box = await canvas.boundingBox();
    for (;;) {
      await frames();
      const again = await canvas.boundingBox();
      if (JSON.stringify(again) === JSON.stringify(box)) break;
      box = again;
    }
    const v = { x: box.x + 60, y: box.y + 20, width: box.width - 80, height: box.height - 70 };
    return { v, at: (fx, fy) => ({ x: v.x + fx * v.width, y: v.y + (1 - fy) * v.height }) };
  }

  async function drag(from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 10 });
    await page.mouse.up();
  }

  /** Picks a parameter by search; `shown` is the name the axis then carries. */
  async function pickAxis(axis, query, shown = query) {
    await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
    await page.getByRole("searchbox", { name: "Search parameters" }).fill(query);
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: `${axis} axis: ${shown} — change parameter or scale` }).waitFor();
  }

  async function pickScale(axis, scale) {
    await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
    await page.getByRole("dialog", { name: `${axis} axis: parameter and scale` }).getByRole("button", { name: scale, exact: true }).click();
    await page.keyboard.press("Escape");
  }

  async function tool(name) {
    await page.locator(`[data-tool='${name}']`).click();
  }

  const row = (name) => page.getByTestId("gates-panel").locator("[data-gate-id]", { has: page.getByText(name, { exact: true }) });

  /**
   * The count the panel shows for a gate on a file, "12,345 (6.7%)": its per-file line with
   * several files open, else the gate's own line.
   */
  async function shownCount(name, path) {
    const files = await page.locator("[data-file-id]").count();
    // Counted (or refused) on every file first: then the panel offers the per-file lines.
    await row(name).getByTestId("gate-counts").locator(".count").nth(files - 1).waitFor({ timeout: 30000 });
    const toggle = row(name).getByRole("button", { name: "Show file stats" });
    if (files > 1 && (await toggle.count())) await toggle.click();
    const line = files > 1 ? row(name).locator(`[data-gate-file='${path}']`) : row(name).getByTestId("gate-counts");
    await line.getByText(/[\d,]+ \([\d.]+%\)/).first().waitFor({ timeout: 30000 });
    const text = await line.innerText();
    const match = /([\d,]+) \(([\d.]+)%\)/.exec(text);
    assert.ok(match, `a count for ${name} on ${path}: ${text}`);
    return { count: Number(match[1].replace(/,/g, "")), percent: Number(match[2]) };
  }

  return { core, openFile, frames, drawn, plotArea, drag, pickAxis, pickScale, tool, row, shownCount };
}

/** Waits until `check` answers something true; answers it. */
export async function until(check, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A screenshot of `page` named `name` in MORVANTIX_E2E_SHOTS, when that is set. */
export async function shotOf(page, name) {
  const dir = process.env.MORVANTIX_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}
