// The analysis tools in a real browser against the program in browser mode, on simulated files
// whose populations are known: Graph Builder charts of every kind with their tests and brackets
// (checked against the core's own answers), the figure exports, batch analysis, a dose-response
// fit of a titration series computed from gated data, and a proliferation model of a dye
// dilution. Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { callCore, chromiumArgs, chromiumPath, fileWritten, startBrowserMode, tempDataHome } from "./app.mjs";
import { generator, writeFcsColumns } from "./fcsFile.mjs";

const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

const RAW_KEY = /\b(?:common|settings|app|workspace|gating|plots|stats|analysis|errors)\.[a-z][A-Za-z0-9]*\.[A-Za-z0-9.]+/;
const PANEL = [
  ["FSC-A", ""],
  ["SSC-A", ""],
  ["FL1-A", "CD3"],
  ["FL2-A", "CD4"],
];

/** Lymphocyte scatter; a share `cd3` of CD3+ cells whose CD4 is shifted by `cd4` on the log scale. */
function writePanelFile(path, events, seed, cd3, cd4) {
  const { next, normal } = generator(seed);
  const data = new Float32Array(events * PANEL.length);
  for (let i = 0; i < events; i++) {
    const positive = next() < cd3;
    const fsc = 60000 + 8000 * normal();
    const ssc = 25000 + 5000 * normal();
    const cd3v = positive ? Math.exp(8.5 + 0.4 * normal()) : Math.exp(4.5 + 0.5 * normal());
    const cd4v = positive ? Math.exp(8 + cd4 + 0.35 * normal()) : Math.exp(4 + 0.5 * normal());
    data.set([fsc, ssc, cd3v, cd4v], i * PANEL.length);
  }
  writeFcsColumns(path, PANEL, data);
}

/** Dye dilution: generation g at 60,000 / 2^g with the given shares, and autofluorescence. */
function writeProliferationFile(path, events, shares) {
  const { next, normal } = generator(99);
  const names = [["FSC-A", ""], ["SSC-A", ""], ["FL1-A", "CFSE"]];
  const data = new Float32Array(events * names.length);
  const cumulative = shares.map((_, i) => shares.slice(0, i + 1).reduce((a, b) => a + b, 0));
  for (let i = 0; i < events; i++) {
    const u = next();
    const g = cumulative.findIndex((c) => u < c);
    const dye = 60000 * Math.pow(0.5, g) * Math.exp(0.08 * normal()) + 150 + 40 * normal();
    data.set([60000 + 8000 * normal(), 25000 + 5000 * normal(), dye], i * names.length);
  }
  writeFcsColumns(path, names, data);
}

// A titration series whose CD3+ share falls with the dose: 4PL with bottom 5 %, top 90 %,
// EC50 = 3 and Hill slope −1 (in the fit's sign convention the slope of an inhibitor is negative).
const DOSES = [0.01, 0.1, 0.5, 1, 3, 10, 30, 100, 1000];
const EC50 = 3;
const shareAt = (c) => 0.05 + (0.9 - 0.05) / (1 + Math.pow(10, (Math.log10(EC50) - Math.log10(c)) * -1));

let data;
let app;
let address;
let browser;
let page;
const files = {};

const core = (command, args) => callCore(address, "analysis-test", command, args);

async function frames() {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function shot(name) {
  await frames();
  await page.screenshot({ path: join(shots, `analysis-${name}.png`) });
  const text = await page.evaluate(() => document.body.innerText);
  assert.doesNotMatch(text, RAW_KEY, `a catalogue key is shown in ${name}`);
}

/** Waits until an export has written its file, and answers its bytes. */
async function written(path) {
  await fileWritten(path, path);
  return readFileSync(path);
}

/** Chooses a path in the page's own file dialog (browser mode). */
async function choosePath(path, button) {
  const dialog = page.getByRole("dialog").filter({ has: page.getByRole("textbox", { name: "Path" }) });
  await dialog.getByRole("textbox", { name: "Path" }).fill(path);
  await dialog.getByRole("button", { name: button, exact: true }).click();
}

/** Saves a CSV export through its button into the test's folder; its lines without the byte-order mark. */
async function exportedCsv(scope, button, name) {
  const path = join(data.dir, name);
  await scope.getByRole("button", { name: button }).click();
  await choosePath(path, "Save");
  return (await written(path)).toString("utf8").replace(/^\uFEFF/, "").split("\n");
}

const rect = { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 30000, x_max: 90000, y_min: 5000, y_max: 45000 };
const GATES = [
  { id: "g-lymph", name: "Lymphocytes", gate: { ...rect, x_channel: { name: "FSC-A" }, y_channel: { name: "SSC-A" } }, color: "#3b82f6", parentId: null, visible: true },
  { id: "g-cd3", name: "CD3+", gate: { type: "range", param_index: 2, min: 1000, max: 1e7, channel: { name: "FL1-A", marker: "CD3" } }, color: "#059669", parentId: "g-lymph", visible: true },
];

before(async () => {
  data = tempDataHome();
  const dir = join(data.dir, "fcs");
  mkdirSync(dir);
  const add = (name) => (files[name] = join(dir, `${name}.fcs`));
  // Three conditions of three replicates; the CD3+ share and the CD4 level rise from one to the next.
  const conditions = [
    ["ctrl", 0.3, 0],
    ["low", 0.45, 0.3],
    ["high", 0.6, 0.8],
  ];
  conditions.forEach(([name, cd3, cd4], c) => {
    for (let r = 1; r <= 3; r++) writePanelFile(add(`${name}_${r}`), 3000, 10 * c + r, cd3 + 0.02 * (r - 2), cd4);
  });
  DOSES.forEach((dose, i) => writePanelFile(add(`dose_${i + 1}`), 3000, 100 + i, shareAt(dose), 0));
  writeProliferationFile(add("prolif"), 20000, [0.08, 0.14, 0.22, 0.26, 0.18, 0.12]);

  const ids = (prefix) => Object.keys(files).filter((n) => n.startsWith(prefix)).map((n) => files[n]);
  const workspace = {
    version: 2,
    files: { paths: Object.values(files), activeIndex: 0 },
    groups: [
      { id: "s-ctrl", name: "Control", filePaths: ids("ctrl_") },
      { id: "s-low", name: "Low dose", filePaths: ids("low_") },
      { id: "s-high", name: "High dose", filePaths: ids("high_") },
      { id: "s-titration", name: "Titration", filePaths: ids("dose_") },
    ],
    gates: GATES,
  };
  writeFileSync(join(data.dir, "analysis.mgws"), JSON.stringify(workspace));

  app = startBrowserMode(data.env);
  address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 }, colorScheme: "dark" });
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

test("a workspace of simulated files, sample groups and two gates opens", async () => {
  await page.getByRole("button", { name: "Open Workspace", exact: true }).click();
  await choosePath(join(data.dir, "analysis.mgws"), "Open");
  await page.locator("[data-file-id]").nth(Object.keys(files).length - 1).waitFor({ timeout: 60000 });
  await page.getByTestId("gates-panel").getByText("CD3+", { exact: true }).waitFor();
});

// ---- Graph Builder ----

const builder = () => page.getByTestId("graph-builder");
const groupRows = () => builder().getByTestId("graph-group");

async function selectIn(scope, label, option) {
  await scope.getByLabel(label, { exact: true }).selectOption({ label: option });
}

async function generate() {
  await builder().getByRole("button", { name: "Generate Graph" }).click();
  await page.waitForFunction(() => {
    const root = document.querySelector("[data-testid='graph-builder']");
    return root?.dataset.busy === "false" && root.querySelector("canvas")?.dataset.state === "drawn";
  });
  await frames();
}

/** The StatTestGroup the page sends for a file and gate, to ask the core the same question. */
function statGroup(label, file, gated) {
  const lymph = { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 30000, x_max: 90000, y_min: 5000, y_max: 45000 };
  const cd3 = { type: "range", param_index: 2, min: 1000, max: 1e7 };
  return { label, file_path: files[file], gate: gated ? cd3 : null, parent_gate: gated ? lymph : null, param_index: 3 };
}

async function addGroup(label, file) {
  await builder().getByRole("button", { name: "+ Add" }).click();
  const row = groupRows().last();
  await row.getByLabel("Group label").fill(label);
  await row.getByLabel("Group label").press("Tab");
  await selectIn(row, "File", file);
  await selectIn(row, "Gate", "CD3+");
}

test("a bar chart of two groups runs Welch's t-test and always draws its one bracket", async () => {
  await page.getByRole("button", { name: "Graph", exact: true }).click();
  await builder().waitFor();
  await shot("01-graph-builder-empty");
  await selectIn(builder(), "Parameter", "CD4");
  await addGroup("Control", "ctrl_1.fcs");
  await addGroup("High", "high_1.fcs");
  await generate();
  const expected = await core("run_statistical_test", {
    testType: "t-test",
    groups: [statGroup("Control", "ctrl_1", true), statGroup("High", "high_1", true)],
  });
  assert.equal(await builder().getByTestId("graph-test-name").innerText(), "Welch's t-test");
  assert.equal(await builder().getByTestId("graph-p").innerText(), expected.p_value_formatted);
  assert.equal(expected.significance, "****");
  await shot("02-bar-t-test");
});

async function comparisonRows() {
  const rows = await builder().getByTestId("graph-comparisons").locator("tbody tr").all();
  return Promise.all(rows.map((r) => r.locator("td").allInnerTexts()));
}

test("a box chart of three groups runs ANOVA with Tukey's comparisons, all of them bracketed", async () => {
  await addGroup("Low", "low_1.fcs");
  await selectIn(builder(), "Chart type", "Box");
  await selectIn(builder(), "Brackets", "All comparisons");
  await builder().getByText("Auto-upgrades to ANOVA + pairwise comparisons").waitFor();
  await generate();
  assert.equal(await builder().getByTestId("graph-test-name").innerText(), "One-way ANOVA");
  const groups = [statGroup("Control", "ctrl_1", true), statGroup("High", "high_1", true), statGroup("Low", "low_1", true)];
  const expected = await core("run_pairwise_tests", { testType: "anova", groups, postHoc: "tukey", control: 0 });
  assert.deepEqual(
    await comparisonRows(),
    expected.comparisons.map((c) => [`${c.group_a} vs ${c.group_b}`, c.p_value_formatted, c.significance]),
  );
  await builder().getByText(`Multiple comparisons: ${expected.method_name}`).waitFor();
  await shot("03-box-anova-tukey");
});

test("a violin chart with a rank test runs Kruskal-Wallis and Dunn's comparisons of the significant pairs", async () => {
  await selectIn(builder(), "Chart type", "Violin");
  await selectIn(builder(), "Statistical test", "Mann-Whitney U");
  await selectIn(builder(), "Post hoc comparisons", "Dunn's test, Holm-adjusted");
  await selectIn(builder(), "Brackets", "Significant pairs only");
  await builder().getByLabel("Show points", { exact: true }).check();
  await generate();
  assert.equal(await builder().getByTestId("graph-test-name").innerText(), "Kruskal-Wallis");
  const groups = [statGroup("Control", "ctrl_1", true), statGroup("High", "high_1", true), statGroup("Low", "low_1", true)];
  const expected = await core("run_pairwise_tests", { testType: "kruskal-wallis", groups, postHoc: "dunn-holm", control: 0 });
  assert.deepEqual((await comparisonRows()).map((r) => r[1]), expected.comparisons.map((c) => c.p_value_formatted));
  await shot("04-violin-kruskal-dunn");
});

test("a scatter-dot chart compares a gate's frequency between sample groups of replicate files", async () => {
  await selectIn(builder(), "Measure", "Population % (of parent)");
  await builder().getByRole("radio", { name: "Sample groups" }).click();
  await selectIn(builder(), "Gate (population)", "CD3+");
  await selectIn(builder(), "Chart type", "Scatter dot");
  await selectIn(builder(), "Statistical test", "Welch's t-test");
  await selectIn(builder(), "Post hoc comparisons", "Tukey's HSD");
  await builder().getByLabel("Title", { exact: true }).fill("CD3+ share by condition");
  await generate();
  // The same question asked of the core: each replicate's % of parent.
  const lymph = GATES[0].gate;
  const values = {};
  // Every sample group with files takes part, the titration series too.
  for (const [group, prefix] of [["Control", "ctrl_"], ["Low dose", "low_"], ["High dose", "high_"], ["Titration", "dose_"]]) {
    values[group] = [];
    for (const name of Object.keys(files).filter((n) => n.startsWith(prefix))) {
      const stats = await core("get_gate_statistics", {
        path: files[name],
        gate: { type: "range", param_index: 2, min: 1000, max: 1e7 },
        parentGate: { ...lymph, x_channel: undefined, y_channel: undefined },
        parameterIndices: null,
      });
      values[group].push(stats.percent_of_parent);
    }
  }
  const groups = Object.entries(values).map(([label, v]) => ({ label, values: v }));
  const expectedTest = await core("run_test_on_value_groups", { testType: "anova", groups });
  const expected = await core("run_pairwise_on_value_groups", { testType: "anova", groups, postHoc: "tukey", control: 0 });
  assert.equal(await builder().getByTestId("graph-test-name").innerText(), "One-way ANOVA");
  assert.equal(await builder().getByTestId("graph-p").innerText(), expectedTest.p_value_formatted);
  assert.deepEqual((await comparisonRows()).map((r) => r[1]), expected.comparisons.map((c) => c.p_value_formatted));
  await shot("05-scatter-conditions");
});

/** The width and height of a PNG from its header. */
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test("the chart is written as SVG, as a PNG three times its size on screen and as a PDF whose text is text", async () => {
  const svgPath = join(data.dir, "graph.svg");
  await builder().getByRole("button", { name: "Export SVG" }).click();
  await choosePath(svgPath, "Save");
  const svg = (await written(svgPath)).toString("utf8");
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 600 \d+"/);
  assert.ok(svg.endsWith("</svg>"));
  for (const label of ["Control", "Low dose", "High dose", "CD3+ share by condition", "% of Parent"]) assert.ok(svg.includes(`>${label}<`), label);
  execFileSync("xmllint", ["--noout", svgPath]);

  const pngPath = join(data.dir, "graph.png");
  await builder().getByRole("button", { name: "Export PNG" }).click();
  await choosePath(pngPath, "Save");
  const png = await written(pngPath);
  copyFileSync(pngPath, join(shots, "analysis-exported-graph.png"));
  const box = await builder().locator("canvas").boundingBox();
  assert.deepEqual(pngSize(png), { width: Math.round(box.width * 3), height: Math.round(box.height * 3) });

  const pdfPath = join(data.dir, "graph.pdf");
  await builder().getByRole("button", { name: "Export PDF" }).click();
  await choosePath(pdfPath, "Save");
  await written(pdfPath);
  const text = execFileSync("pdftotext", [pdfPath, "-"], { encoding: "utf8" });
  for (const label of ["Control", "High dose", "CD3+ share by condition"]) assert.ok(text.includes(label), label);
  await shot("06-after-exports");
  await page.getByRole("dialog", { name: "Graph Builder" }).getByRole("button", { name: "Close", exact: true }).click();
  await builder().waitFor({ state: "detached" });
});

// ---- batch analysis ----

test("batch analysis shows every gate of every file, and its matrix CSV carries the summary block", async () => {
  await page.getByRole("button", { name: "Batch", exact: true }).click();
  const batch = page.getByTestId("batch-analysis");
  await batch.locator("tbody tr").nth(Object.keys(files).length - 1).waitFor({ timeout: 60000 });
  await selectIn(batch, "Metric:", "% of Parent");
  const row = await batch.locator("tbody tr").first().locator("td").allInnerTexts();
  const stats = await core("get_gate_statistics", {
    path: files.ctrl_1,
    gate: { type: "range", param_index: 2, min: 1000, max: 1e7 },
    parentGate: { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 30000, x_max: 90000, y_min: 5000, y_max: 45000 },
    parameterIndices: null,
  });
  // A gate without a parent has no percentage of its parent.
  assert.deepEqual(row, ["ctrl_1.fcs", "-", `${stats.percent_of_parent.toFixed(2)}%`]);
  await shot("07-batch");

  const lines = await exportedCsv(batch, "Export Matrix", "batch.csv");
  assert.equal(lines[0], "Batch Analysis - % of Parent");
  assert.equal(lines[1], 'File,"Lymphocytes","CD3+",Compensation');
  assert.equal(lines[2], `"ctrl_1.fcs",,${stats.percent_of_parent},off`);
  assert.equal(lines[Object.keys(files).length + 3], "Summary");
  await page.getByRole("dialog", { name: "Batch Analysis" }).getByRole("button", { name: "Close", exact: true }).click();
});

// ---- dose-response ----

test("a dose-response fit of a titration series measured from gated data finds its EC50", async () => {
  await page.getByRole("button", { name: "Dose-Resp", exact: true }).click();
  const dose = page.getByTestId("dose-response");
  await dose.waitFor();
  await shot("08-dose-empty");
  await dose.getByRole("radio", { name: "From gated data" }).click();
  await selectIn(dose, "Sample group (dilution series)", "Titration (9)");
  await selectIn(dose, "Population (gate)", "CD3+");
  for (let i = 0; i < DOSES.length; i++) await dose.getByLabel(`dose_${i + 1}.fcs`, { exact: true }).fill(String(DOSES[i]));
  await dose.getByRole("button", { name: "Compute readout & fit" }).click();
  await dose.getByTestId("dose-ec50").waitFor({ timeout: 60000 });
  await page.waitForFunction(() => document.querySelector("[data-testid='dose-response'] canvas")?.dataset.state === "drawn");
  const ec50 = Number(await dose.getByTestId("dose-ec50").innerText());
  assert.ok(Math.abs(Math.log10(ec50 / EC50)) < 0.25, `EC50 ${ec50} near ${EC50}`);
  assert.ok(Number(await dose.getByTestId("dose-hill").innerText()) < 0, "an inhibitor's Hill slope is negative");
  const text = await dose.getByLabel("Computed data (editable)", { exact: true }).inputValue();
  assert.equal(text.split("\n")[0], '# Titration - % of Parent of "CD3+"');
  assert.equal(text.split("\n").length, DOSES.length + 2);
  await shot("09-dose-fit");

  const csv = await exportedCsv(dose, "Export CSV", "dose.csv");
  assert.equal(csv[0], "Concentration,Response,Fitted,Residual");
  assert.match(csv[1], /^0\.01,[\d.]+,[\d.]+,-?[\d.e-]+$/);
  await page.getByRole("dialog", { name: "Dose-Response Analysis (4PL)" }).getByRole("button", { name: "Close", exact: true }).click();
  await dose.waitFor({ state: "detached" });
});

// ---- proliferation ----

test("a proliferation model of a dye dilution finds its generations and indices", async () => {
  await page.locator("[data-file-id]", { hasText: "prolif.fcs" }).click();
  await page.getByRole("button", { name: "Prolif", exact: true }).click();
  const prolif = page.getByTestId("proliferation");
  await prolif.waitFor();
  await selectIn(prolif, "Dye Parameter", "FL1-A");
  await prolif.getByRole("button", { name: "Run Analysis" }).click();
  await prolif.getByTestId("proliferation-generations").waitFor({ timeout: 60000 });
  await page.waitForFunction(() => document.querySelector("[data-testid='proliferation'] canvas")?.dataset.state === "drawn");
  const expected = await core("analyze_proliferation_cmd", { path: files.prolif, paramIndex: 2, gate: null, maxGenerations: 8 });
  const rows = await prolif.getByTestId("proliferation-generations").locator("tbody tr").count();
  assert.equal(rows, expected.generations.length);
  assert.ok(expected.generations.length >= 5, `${expected.generations.length} generations`);
  const metrics = await prolif.getByTestId("proliferation-metrics").locator("dd").allInnerTexts();
  assert.equal(metrics[0], expected.division_index.toFixed(3));
  await shot("10-proliferation");
});
