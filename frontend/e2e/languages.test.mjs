// The main window, a plot with gates and the Preferences dialog in German, French, Polish, Swedish,
// Japanese, Korean, Czech, Simplified Chinese and Serbian, switched live from the Preferences dialog:
// every text is the language's own, and no text spills out of its box, is clipped without an ellipsis
// or widens the page. Each screen leaves a screenshot in MORVANTIX_E2E_SHOTS to be looked at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { choosePath, chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";
import { catalogueTexts, chooseLanguage, frames, misfits } from "./languagePage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const dataDir = resolve(root, "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });
const webglArgs = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];

let data;
let app;
let browser;
let page;
/** The text of a key in a language, placeholders filled. */
let text;

async function drawn(kind) {
  await page.locator(`[data-plot='${kind}'][data-state='drawn']`).first().waitFor({ timeout: 60000 });
  await frames(page);
}

async function plotArea() {
  const canvas = page.locator("[data-plot='scatter'] canvas").first();
  let box = await canvas.boundingBox();
  for (;;) {
    await frames(page);
    const again = await canvas.boundingBox();
    if (JSON.stringify(again) === JSON.stringify(box)) break;
    box = again;
  }
  const v = { x: box.x + 60, y: box.y + 20, width: box.width - 80, height: box.height - 70 };
  return (fx, fy) => ({ x: v.x + fx * v.width, y: v.y + (1 - fy) * v.height });
}

async function drag(from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 10 });
  await page.mouse.up();
}

async function look(name, scope) {
  await frames(page);
  const path = join(shots, `languages-${name}.png`);
  if (scope) await page.locator(scope).first().screenshot({ path });
  else await page.screenshot({ path });
  const result = await misfits(page, scope);
  if (result.ellipsized.length) console.log(`${name}: shortened with an ellipsis:\n  ${result.ellipsized.join("\n  ")}`);
  return result;
}

before(async () => {
  text = await catalogueTexts(root);
  data = tempDataHome();
  app = startBrowserMode(data.env);
  const address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: [...chromiumArgs(), ...webglArgs] });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("a file with gates on its scatter plot, in English to begin with", async () => {
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(page, `${dataDir}/100715.fcs`, "Open");
  await drawn("scatter");
  let at = await plotArea();
  await page.locator("[data-tool='rectangle']").click();
  await drag(at(0.15, 0.1), at(0.45, 0.35));
  at = await plotArea();
  await page.locator("[data-tool='ellipse']").click();
  await drag(at(0.6, 0.55), at(0.75, 0.7));
  await page.getByTestId("gates-panel").locator("[data-gate-id]").nth(1).waitFor();
  await drawn("scatter");
});

for (const [from, language] of [
  ["en", "de"],
  ["de", "fr"],
  ["fr", "pl"],
  ["pl", "sv"],
  ["sv", "ja"],
  ["ja", "ko"],
  ["ko", "cs"],
  ["cs", "zh-Hans"],
  ["zh-Hans", "sr-Latn"],
]) {
  test(`${language}: the Preferences dialog, the main window and the plot with its gates`, async () => {
    const dialog = await chooseLanguage(page, text, from, language, { keepOpen: true });
    await dialog.getByText(text(language, "settings.language.overridden", { language: "English" })).waitFor();
    const screens = {};
    for (const tab of ["general", "appearance", "export", "updates"]) {
      await dialog.getByRole("button", { name: text(language, `settings.tabs.${tab}`), exact: true }).click();
      screens[`preferences ${tab}`] = await look(`${language}-preferences-${tab}`, "[role='dialog']");
    }
    await dialog.getByRole("button", { name: text(language, "settings.tabs.general"), exact: true }).click();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    // The screens behind the dialog changed language with it, without a reload.
    await page.getByRole("button", { name: text(language, "app.toolbar.openFile"), exact: true }).waitFor();
    await page.getByRole("heading", { name: text(language, "stats.title"), exact: true }).waitFor();
    await page.getByText(text(language, "plots.status.navigate"), { exact: true }).waitFor();
    await drawn("scatter");
    screens.main = await look(`${language}-main`);
    screens.plot = await look(`${language}-plot`, "[data-plot='scatter']");
    for (const [screen, found] of Object.entries(screens)) {
      assert.deepEqual({ spilled: found.spilled, clipped: found.clipped, pageWider: found.pageWider }, { spilled: [], clipped: [], pageWider: false }, `${language} ${screen}`);
    }
  });
}
