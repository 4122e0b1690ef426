// The first complete analysis in a real browser against the program in browser mode: a file that
// carries its spillover matrix opens compensated, a gate is drawn, an edited coefficient changes
// its count, the statistics table is exported as CSV, the workspace is saved, the program quits
// and the workspace is opened again as it was; then the program is killed during work and the
// auto-save brings the work back. Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, fileWritten, startBrowserMode, tempDataHome } from "./app.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const sample = resolve(here, "..", "..", "..", "shared", "data", "fcs", "test_comp_example.fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

const RAW_KEY = /\b(?:common|settings|app|workspace|gating|compensation|plots|stats|errors)\.[a-z][A-Za-z0-9]*\.[A-Za-z0-9.]+/;

let data;
let browser;
let session;
let workspacePath;
let csvPath;
const counts = {};

/** One run of the program with a page on it; the data folder outlives it. */
async function startSession(autoSaveSeconds) {
  const app = startBrowserMode(data.env);
  const address = await app.address;
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  if (autoSaveSeconds !== undefined) {
    await context.addInitScript((seconds) => {
      localStorage.setItem("morvantix-preferences", JSON.stringify({ autoSaveInterval: seconds }));
    }, autoSaveSeconds);
  }
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  return { app, context, page };
}

async function endSession(signal = "SIGTERM") {
  if (!session) return;
  await session.context.close();
  if (signal === "SIGKILL") {
    const ended = new Promise((done) => session.app.child.once("exit", done));
    session.app.child.kill("SIGKILL");
    await ended;
  } else {
    await session.app.stop();
  }
  session = null;
}

async function shot(name) {
  const { page } = session;
  await page.screenshot({ path: join(shots, `workspace-${name}.png`) });
  const text = await page.evaluate(() => document.body.innerText);
  assert.doesNotMatch(text, RAW_KEY, `a catalogue key is shown in ${name}`);
}

/** Chooses a path in the page's own file dialog (browser mode). */
async function choosePath(path, button) {
  const field = session.page.getByRole("textbox", { name: "Path" });
  await field.fill(path);
  await session.page.getByRole("dialog").getByRole("button", { name: button, exact: true }).click();
}

async function answer(text, button) {
  const box = session.page.getByRole("dialog").filter({ hasText: text });
  await box.waitFor();
  await box.getByRole("button", { name: button, exact: true }).click();
}

const statsRows = () => session.page.locator("section[aria-label='Statistics'] tbody tr");

/** The statistics table's text cells of one population row. */
async function statsRow(name) {
  const row = statsRows().filter({ has: session.page.locator("td.name", { hasText: name }) });
  return row.locator("td").allInnerTexts();
}

/** Waits until the named population's count in the table differs from `before`. */
async function countChangesFrom(name, before) {
  await session.page.waitForFunction(
    ([gate, old]) => {
      for (const row of document.querySelectorAll("section[aria-label='Statistics'] tbody tr")) {
        const cells = [...row.querySelectorAll("td")].map((td) => td.textContent.trim());
        if (cells[0]?.startsWith(gate) && cells[1] !== old) return true;
      }
      return false;
    },
    [name, before],
  );
  return (await statsRow(name))[1];
}

/** Polls the disk until a condition holds; a condition never met fails the test instead of hanging it. */
async function until(condition, what) {
  for (let i = 0; i < 600; i++) {
    if (condition()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${what}: not within a minute`);
}

before(async () => {
  data = tempDataHome();
  workspacePath = join(data.dir, "run1.mgws");
  csvPath = join(data.dir, "run1_statistics.csv");
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  session = await startSession();
});

after(async () => {
  await endSession();
  await browser?.close();
  data?.remove();
});

test("a file with a spillover keyword opens with its own matrix switched on", async () => {
  const { page } = session;
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(sample, "Open");
  const item = page.locator("[data-file-id]");
  await item.waitFor();
  await item.getByText("Comp", { exact: true }).waitFor();
  await page.locator(".badge.success", { hasText: "ON" }).waitFor();
  await page.getByText("10,703 events").last().waitFor();
  await shot("01-opened-compensated");
});

test("a rectangle gate drawn on two compensated channels is listed in the statistics table", async () => {
  const { page } = session;
  for (const [axis, marker] of [["X", "pStat3"], ["Y", "CD33"]]) {
    await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
    await page.getByRole("searchbox", { name: "Search parameters" }).fill(marker);
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: new RegExp(`^${axis} axis: ${marker} `) }).waitFor();
  }
  await page.locator("button[data-tool='rectangle']").click();
  const area = await page.getByRole("region", { name: /^Plot of/ }).first().boundingBox();
  await page.mouse.move(area.x + area.width * 0.35, area.y + area.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(area.x + area.width * 0.75, area.y + area.height * 0.65, { steps: 8 });
  await page.mouse.up();
  await page.waitForFunction(() =>
    /^\d/.test(document.querySelector("section[aria-label='Statistics'] tbody tr td:nth-child(2)")?.textContent.trim() ?? ""),
  );
  const [name, count, total] = await statsRows().first().locator("td").allInnerTexts();
  assert.match(name, /^Gate 1/);
  assert.match(count, /^\d[\d,]*$/);
  assert.match(total, /^\d+\.\d\d%$/);
  counts.drawn = count;
  await shot("02-gate-and-statistics");
});

test("an edited spillover coefficient changes the gate's count and marks the matrix as edited", async () => {
  const { page } = session;
  await page.getByRole("button", { name: "Comp", exact: true }).click();
  const panel = page.getByRole("region", { name: "Compensation Matrix" });
  await panel.getByRole("button", { name: "Comp ON" }).waitFor();
  await shot("03-matrix-editor");
  const cellTitle = "Spillover Ax488-A → PE-A: click to edit";
  const field = panel.getByRole("textbox", { name: cellTitle });
  // A coefficient above 1 is not taken.
  await panel.getByTitle(cellTitle).click();
  await field.fill("1.5");
  await field.press("Enter");
  assert.equal(await panel.getByTitle(cellTitle).innerText(), "0.000");
  await panel.getByTitle(cellTitle).click();
  await field.fill("0.25");
  await field.press("Enter");
  await panel.getByTitle(cellTitle).getByText("0.250").waitFor();
  await page.locator("[data-file-id]").getByText("Comp*", { exact: true }).waitFor();
  counts.edited = await countChangesFrom("Gate 1", counts.drawn);
  await shot("04-edited-coefficient");
});

test("a median column is added and the table is exported as CSV", async () => {
  const { page } = session;
  await page.getByRole("button", { name: "+ Statistic" }).click();
  const popover = page.getByRole("dialog", { name: "Add or remove statistic columns" });
  await popover.getByRole("searchbox").fill("CD33");
  await popover.getByRole("checkbox").first().check();
  await popover.getByRole("button", { name: "Add 1 column" }).click();
  await page.locator("section[aria-label='Statistics'] th", { hasText: "CD33" }).waitFor();
  await page.waitForFunction(() => {
    const cells = document.querySelectorAll("section[aria-label='Statistics'] tbody tr:first-child td");
    return cells.length === 5 && cells[4].textContent.trim() !== "-";
  });
  const row = await statsRows().first().locator("td").allInnerTexts();
  await shot("05-median-column");

  await page.locator("section[aria-label='Statistics']").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("button", { name: /^This table/ }).click();
  const dialogField = page.getByRole("textbox", { name: "Path" });
  assert.match(await dialogField.inputValue(), /test_comp_example_statistics\.csv$/);
  await choosePath(csvPath, "Save");
  await fileWritten(csvPath, "the CSV file");
  const text = readFileSync(csvPath, "utf8");
  assert.ok(text.startsWith("\ufeff"), "the CSV starts with a byte-order mark");
  const lines = text.slice(1).trimEnd().split("\n");
  assert.equal(lines[0], "File Name,Path,Gate Name,Type,X axis,Y axis,Count,% of Total,% of Parent,CD33 Median,Compensation");
  const cells = lines[1].split(",");
  assert.deepEqual(cells.slice(0, 6), ["test_comp_example.fcs", "Gate 1", "Gate 1", "rectangle", "pStat3", "CD33"]);
  assert.equal(cells[6], counts.edited.replace(/,/g, ""));
  assert.equal(`${cells[7]}%`, row[2]);
  // A top-level gate has no parent population: its % of Parent cell is empty.
  assert.equal(cells[8], "");
  assert.match(cells[9], /^-?\d+\.\d\d$/);
  assert.equal(cells[10], "on*");
  assert.equal(lines.length, 2);
});

test("the workspace is saved; after quitting it opens as it was", async () => {
  let { page } = session;
  assert.equal(await page.title(), "* 1 file - Morvantix FCS");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  assert.match(await page.getByRole("textbox", { name: "Path" }).inputValue(), /workspace\.mgws$/);
  await choosePath(workspacePath, "Save");
  await page.waitForFunction(() => document.title === "run1.mgws - Morvantix FCS");
  const saved = JSON.parse(readFileSync(workspacePath, "utf8"));
  assert.equal(saved.version, 2);
  assert.deepEqual(saved.files.paths, [sample]);
  assert.equal(saved.gates.length, 1);
  const state = saved.compensation.files[sample];
  assert.equal(state.isApplied, true);
  assert.equal(state.matrix.values[1], 0.25);
  assert.equal(saved.statsTable.columns[3].param.marker, "CD33");
  await page.locator("button:enabled", { hasText: "Save" }).first().waitFor();
  await shot("06-saved");

  await endSession();
  session = await startSession(1);
  page = session.page;
  await page.getByRole("button", { name: "Load", exact: true }).click();
  await choosePath(workspacePath, "Open");
  await page.waitForFunction(() => document.title === "run1.mgws - Morvantix FCS");
  await page.locator("[data-file-id]").getByText("Comp*", { exact: true }).waitFor();
  await page.waitForFunction(
    (count) => document.querySelector("section[aria-label='Statistics'] tbody tr td:nth-child(2)")?.textContent.trim() === count,
    counts.edited,
  );
  await page.locator("section[aria-label='Statistics'] th", { hasText: "CD33" }).waitFor();
  await page.getByRole("button", { name: /^X axis: pStat3 / }).waitFor();
  await shot("07-reopened");
});

test("the toolbar with a workspace named lays out without overlap from 1024 to 1920 px", async () => {
  const { page } = session;
  const name = page.locator("header.header .workspace-name");
  assert.equal(await name.getAttribute("title"), workspacePath);
  for (const width of [1024, 1400, 1920]) {
    await page.setViewportSize({ width, height: 900 });
    // Every control and the name inside the header, none over another.
    await page.waitForFunction(() => {
      const header = document.querySelector("header.header");
      const frame = header.getBoundingClientRect();
      // What the toolbar keeps laid out but unseen (to measure it) is not on screen.
      const boxes = [...header.querySelectorAll("button, .workspace-name, .badge")]
        .filter((element) => getComputedStyle(element).visibility !== "hidden")
        .map((element) => element.getBoundingClientRect())
        .filter((box) => box.width > 1 && box.height > 1);
      const inside = (b) => b.left >= frame.left && b.right <= frame.right + 0.5 && b.top >= frame.top && b.bottom <= frame.bottom + 0.5;
      const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
      return boxes.every(inside) && boxes.every((a, i) => boxes.every((b, j) => i === j || apart(a, b)));
    });
    await page.getByRole("button", { name: "Corr", exact: true }).waitFor();
    await page.screenshot({ path: join(shots, `workspace-toolbar-${width}.png`), clip: { x: 0, y: 0, width, height: 160 } });
  }
  await page.setViewportSize({ width: 1400, height: 900 });
});

test("work killed before it was saved comes back from the workspace's auto-save", async () => {
  let { page } = session;
  await page.getByRole("button", { name: "Comp", exact: true }).click();
  await page.getByRole("region", { name: "Compensation Matrix" }).getByRole("button", { name: "Comp ON" }).click();
  // The file's own matrix is the identity: uncompensated counts are those of the drawn gate.
  const off = await countChangesFrom("Gate 1", counts.edited);
  assert.equal(off, counts.drawn);
  await page.waitForFunction(() => document.title === "* run1.mgws - Morvantix FCS");
  const snapshot = `${workspacePath}.autosave`;
  const changed = () => existsSync(snapshot) && JSON.parse(readFileSync(snapshot, "utf8")).compensation?.files?.[sample]?.isApplied === false;
  await until(changed, "the auto-save holds the change");
  await endSession("SIGKILL");

  session = await startSession();
  page = session.page;
  await page.getByRole("button", { name: "Load", exact: true }).click();
  await choosePath(workspacePath, "Open");
  await shot("08-recovery-offer");
  await answer("recovered from an auto-save", "Yes");
  await page.waitForFunction(() => document.title === "* run1.mgws - Morvantix FCS");
  await page.waitForFunction(
    (count) => document.querySelector("section[aria-label='Statistics'] tbody tr td:nth-child(2)")?.textContent.trim() === count,
    off,
  );
  assert.equal(await page.locator("[data-file-id]").getByText(/^Comp/).count(), 0);
  await shot("09-recovered");
});

test("an analysis never saved is offered again after the program was killed", async () => {
  await endSession();
  session = await startSession(1);
  let { page } = session;
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(sample, "Open");
  await page.waitForFunction(() => document.title === "* 1 file - Morvantix FCS");
  const orphan = join(data.dir, "com.morvantix.fcs", "unsaved-analysis.autosave");
  const written = () => {
    if (!existsSync(orphan)) return false;
    const doc = JSON.parse(readFileSync(orphan, "utf8"));
    return Array.isArray(doc.files?.paths) && doc.files.paths.length === 1;
  };
  await until(written, "the unsaved analysis is auto-saved");
  await endSession("SIGKILL");

  session = await startSession();
  page = session.page;
  await shot("10-restore-offer");
  await answer("closed with unsaved work", "Yes");
  await page.locator("[data-file-id]").waitFor();
  await page.waitForFunction(() => document.title === "* 1 file - Morvantix FCS");
  await until(() => readFileSync(orphan, "utf8") === '{"retired":true}', "the used snapshot is retired");
  await page.getByText("10,703 events").last().waitFor();
  await shot("11-restored");
});
