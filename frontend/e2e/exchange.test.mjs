// Gates and events leaving and entering the workspace, in a real browser against the program in
// browser mode: Gating-ML compliance documents imported on data1.fcs with counts equal to their
// truth files, a gate template exported and applied to another file, events written as CSV (one
// gate, every file into a folder), populations from a label file and from clustering, and the
// notices of the About dialog. Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { choosePath as choosePathIn, chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const gatingml = resolve(here, "..", "..", "..", "shared", "data", "gatingml");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

const RAW_KEY = /\b(?:common|settings|app|workspace|gating|compensation|plots|stats|errors|updater|analysis)\.[a-z][A-Za-z0-9]*\.[A-Za-z0-9.]+/;

let data;
let app;
let browser;
let page;
let copy;

/** Events of data1.fcs inside a compliance gate, from its truth file. */
const truth = (id) => readFileSync(join(gatingml, "truth", `Results_${id}.txt`), "utf8").split(/\s+/).filter((v) => v === "1").length;
const number = (n) => n.toLocaleString("en");

async function shot(name) {
  await page.screenshot({ path: join(shots, `exchange-${name}.png`) });
  const text = await page.evaluate(() => document.body.innerText);
  assert.doesNotMatch(text, RAW_KEY, `a catalogue key is shown in ${name}`);
}

const choosePath = (path, button) => choosePathIn(page, path, button);

async function openFcs(path) {
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(path, "Open");
  await page.locator("[data-file-id]").filter({ hasText: path.split("/").pop().replace(/\.fcs$/, "") }).first().waitFor();
}

const gatesPanel = () => page.getByTestId("gates-panel");
const message = () => page.getByTestId("gates-message");

/** The statistics table's count of a population on the active file. */
async function count(name) {
  const cell = page.locator("section[aria-label='Statistics'] tbody tr").filter({ has: page.locator("td.name", { hasText: new RegExp(`^\\s*${name}\\s*$`) }) }).locator("td").nth(1);
  await page.waitForFunction((el) => /\d/.test(el?.textContent ?? ""), await cell.elementHandle());
  return (await cell.innerText()).trim();
}

async function importGatingMl(file) {
  await gatesPanel().getByRole("button", { name: "Import Gating-ML", exact: true }).click();
  await choosePath(join(gatingml, "gml", file), "Open");
}

before(async () => {
  data = tempDataHome();
  copy = join(data.dir, "data1-copy.fcs");
  copyFileSync(join(gatingml, "data1.fcs"), copy);
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  app = startBrowserMode(data.env);
  const address = await app.address;
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  await openFcs(join(gatingml, "data1.fcs"));
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("Gating-ML documents import on data1.fcs with the counts of their truth files", async () => {
  for (const [file, id] of [
    ["gml_rect1_gate.xml", "Rectangle1"],
    ["gml_poly1_gate.xml", "Polygon1"],
    ["gml_ellipse1_gate.xml", "Ellipse1"],
    ["gml_range_gate.xml", "Range1"],
  ]) {
    await importGatingMl(file);
    await message().getByText("Imported 1 gate.", { exact: true }).waitFor();
    assert.equal(await count(id), number(truth(id)), id);
  }
  // A document drawn with its own spillover matrix asks to switch the file's compensation.
  await importGatingMl("gml_matrix_rect3_gate.xml");
  const question = page.getByRole("dialog").filter({ hasText: "These gates were drawn in the spillover matrix" });
  await question.waitFor();
  await shot("01-switch-question");
  await question.getByRole("button", { name: "Switch and import", exact: true }).click();
  await message().getByText(/^Imported 1 gate\. This file is now counted in the spillover matrix .* the compensation the gates were drawn in\.$/).waitFor();
  assert.equal(await count("Rectangle3"), number(truth("Rectangle3")));
  // Gates on a transformed scale are reported, not placed.
  await importGatingMl("gml_transform_logicle_range4_gate.xml");
  await message().getByText(/Imported 0 of 1 gate\. Skipped: .*: its coordinates are on a transformed scale/).waitFor();
  await shot("02-imported");
});

test("a gate template exported from one file counts the same population on another", async () => {
  const template = join(data.dir, "gates.mgt");
  await gatesPanel().getByRole("button", { name: "Export Gates", exact: true }).click();
  await choosePath(template, "Save");
  for (let i = 0; i < 100 && !existsSync(template); i++) await new Promise((r) => setTimeout(r, 100));
  const records = JSON.parse(readFileSync(template, "utf8"));
  assert.deepEqual(
    records.map((r) => r.name),
    ["Rectangle1", "Polygon1", "Ellipse1", "Range1", "Rectangle3"],
  );
  assert.ok(records.every((r) => !("origin" in r) && !("provenance" in r)));

  await gatesPanel().getByRole("button", { name: "Clear All Gates", exact: true }).click();
  await openFcs(copy);
  await gatesPanel().getByRole("button", { name: "Import Gates", exact: true }).click();
  await choosePath(template, "Open");
  // The copy is counted uncompensated, the first three gates were drawn so as well.
  for (const id of ["Rectangle1", "Polygon1", "Ellipse1"]) assert.equal(await count(id), number(truth(id)), id);
  await shot("03-template-applied");
});

test("events go out as CSV: one gate's population, and every open file into one folder", async () => {
  const out = join(data.dir, "rect.csv");
  await page.locator("header.header").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: "Rectangle1" }).click();
  await choosePath(out, "Save");
  await page.getByRole("status").getByText(`Exported ${truth("Rectangle1")} events`, { exact: true }).waitFor();
  const lines = readFileSync(out, "utf8").trim().split("\n");
  assert.equal(lines.length, truth("Rectangle1") + 1);
  assert.match(lines[0], /FSC-H/);

  const folder = join(data.dir, "batch");
  mkdirSync(folder);
  await page.locator("header.header").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: "Batch Export All Files" }).click();
  await choosePath(folder, "Open");
  await page.getByRole("status").getByText("Exported 26,734 events from 2 files", { exact: true }).waitFor();
  for (const name of ["data1_events.csv", "data1-copy_events.csv"]) {
    assert.equal(readFileSync(join(folder, name), "utf8").trim().split("\n").length, 13368, name);
  }
  await shot("04-events-exported");
});

test("labels from a file and clusters become populations", async () => {
  const rect = readFileSync(join(gatingml, "truth", "Results_Rectangle1.txt"), "utf8").split(/\s+/).filter((v) => v !== "");
  const labels = join(data.dir, "labels.csv");
  writeFileSync(labels, ["event,population", ...rect.map((v, i) => `${i},${v === "1" ? "inside" : "outside"}`)].join("\n") + "\n");
  await gatesPanel().getByRole("button", { name: "Import Labels", exact: true }).click();
  const dialog = page.getByTestId("label-import");
  await dialog.getByRole("button", { name: "Choose file…" }).click();
  await choosePath(labels, "Open");
  await dialog.getByText("13,367 rows · ,-separated").waitFor();
  // The event id column is passed over for the column that repeats.
  assert.equal(await dialog.getByRole("radio", { name: /population/ }).isChecked(), true);
  await shot("05-label-preview");
  await page.getByRole("button", { name: "Create populations", exact: true }).click();
  assert.equal(await count("inside"), number(truth("Rectangle1")));
  assert.equal(await count("outside"), number(13367 - truth("Rectangle1")));

  await gatesPanel().getByRole("button", { name: "Cluster…", exact: true }).click();
  const cluster = page.getByTestId("cluster-dialog");
  await cluster.getByText("Parameters (5 of 8)").waitFor();
  await cluster.getByRole("spinbutton", { name: "Clusters" }).fill("3");
  await shot("06-cluster-dialog");
  await page.getByRole("button", { name: "Create populations", exact: true }).click();
  const sizes = [];
  for (const name of ["Cluster 1", "Cluster 2", "Cluster 3"]) sizes.push(Number((await count(name)).replace(/,/g, "")));
  assert.equal(sizes.reduce((a, b) => a + b, 0), 13367);
  await shot("07-populations");
});

test("About lists the program's third-party components by licence", async () => {
  await page.getByRole("button", { name: "Help" }).click();
  await page.getByRole("menuitem", { name: "About Morvantix" }).click();
  await page.getByRole("button", { name: "View third-party licences" }).click();
  const notices = page.getByTestId("notices");
  await notices.getByText("Components by licence").waitFor();
  await notices.locator("summary").filter({ hasText: "MIT" }).first().click();
  await notices.getByRole("link", { name: "svelte" }).waitFor();
  await shot("08-notices");
  await page.keyboard.press("Escape");
  await page.getByRole("dialog", { name: "About" }).waitFor();
  await page.keyboard.press("Escape");
});

test("a Gating-ML export that cannot place a gate on the active file writes nothing and says so", async () => {
  // 100715.fcs has none of data1.fcs's channels: the gates drawn there cannot be placed on it.
  await openFcs(resolve(gatingml, "..", "fcs", "100715.fcs"));
  const out = join(data.dir, "not-written.xml");
  await gatesPanel().getByRole("button", { name: "Export Gating-ML", exact: true }).click();
  await message().getByText(/^Nothing was exported: the gate \S+ cannot be placed on this file\. Not counted on this file: /).waitFor();
  // No save dialog was offered, and nothing was written.
  assert.equal(await page.getByRole("textbox", { name: "Path" }).count(), 0);
  assert.equal(existsSync(out), false);
  await shot("09-gatingml-not-placed");
});
