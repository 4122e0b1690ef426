// Results of the workbench checked against the core on real files in a real browser (software
// WebGL): compensated negatives on a logicle histogram and a range gate over them, statistics of
// a marker on two files that hold it in different columns or not at all, an ellipse drawn on
// logicle axes, and an automatic mixture gate on them. Each step leaves a screenshot in
// MORVANTIX_E2E_SHOTS (default: a folder in the system's temp).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { choosePath } from "./app.mjs";
import { startWorkbench, until, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

// 100715.fcs: CD3 in column 4, CD8 and CD4 in columns 7 and 8; it carries a matrix, applied by default.
const PANEL = `${dataDir}/100715.fcs`;
// fortessa_fcs30.fcs: other channels in those columns, no markers.
const OTHER = `${dataDir}/fortessa_fcs30.fcs`;
const CD3 = 4;

/** Where the test's exports are written. */
const exports = mkdtempSync(join(tmpdir(), "morvantix-results-"));

let address;
let page;
let stop;
let w;
/** Every count the page asked the core for, and every histogram it was answered. */
const counted = [];
const histograms = [];
/** The definition of the ellipse drawn on the logicle plot, as counted. */
let ellipse;

async function shot(name) {
  await w.frames();
  await page.screenshot({ path: join(shots, `results-${name}.png`) });
}

/** The compensation a data request of the page carried. */
function compensationOf(request) {
  return request.spilloverChannels ? { spilloverChannels: request.spilloverChannels, spilloverValues: request.spilloverValues } : {};
}

before(async () => {
  ({ address, page, stop } = await startWorkbench((p) => {
    p.on("request", (request) => {
      if (request.url().endsWith("/ipc/evaluate_gate_with_parent")) counted.push(JSON.parse(request.postData()));
    });
    p.on("response", async (response) => {
      if (!response.url().endsWith("/ipc/get_histogram_data") || !response.ok()) return;
      histograms.push({ args: JSON.parse(response.request().postData()), answer: await response.json() });
    });
  }));
  w = workbench(page, address);
});

after(async () => {
  await stop?.();
  rmSync(exports, { recursive: true, force: true });
});

test("the CD3 logicle histogram of compensated 100715.fcs spreads its negatives; a range gate over them counts what the core counts", async () => {
  // The second file opened is the active one.
  await w.openFile(dataDir, "fortessa_fcs30.fcs");
  await w.drawn("scatter");
  await w.openFile(dataDir, "100715.fcs");
  await page.locator(".bar .item", { hasText: "Events:" }).getByText("65,016", { exact: true }).waitFor();
  await w.drawn("scatter");
  await page.getByTestId("plot-type").selectOption("histogram");
  await w.drawn("histogram");
  await w.pickAxis("X", "CD3");
  await w.pickScale("X", "Logicle");
  const shown = await until(() =>
    histograms.findLast((h) => h.args.parameterIndex === CD3 && h.args.scale === "logicle" && h.args.spilloverValues),
  );
  await w.drawn("histogram");
  await shot("01-cd3-logicle");
  const { counts, population_events: events, axis } = shown.answer;
  const matrix = compensationOf(shown.args);
  const negatives = await w.core("evaluate_gate_with_parent", {
    path: PANEL,
    gate: { type: "range", param_index: CD3, min: -1e12, max: 0 },
    parentGate: null,
    ...matrix,
  });
  assert.ok(negatives.count > 0.2 * events, `a quarter of the events is negative (${negatives.count})`);
  // None piled on the axis's edge: the first bin holds only what lies below the axis.
  assert.ok(counts[0] < 0.005 * events, `first bin ${counts[0]} of ${events}`);
  assert.ok(Math.max(...counts) < 0.05 * events, "no bin holds a twentieth of the events");

  // A range from the left edge across the negative region.
  await w.tool("range");
  const area = await w.plotArea("histogram");
  const before = counted.length;
  await w.drag(area.at(0.02, 0.5), area.at(0.3, 0.5));
  await w.row("Gate 1").waitFor();
  const range = (await until(() => counted.slice(before).find((r) => r.path === PANEL && r.gate.type === "range"))).gate;
  assert.ok(range.min >= axis.min - 0.02 * (axis.max - axis.min), `the range starts on the axis (${range.min}, axis from ${axis.min})`);
  assert.ok(range.max < 0, `the range ends below zero (${range.max})`);
  const expected = await w.core("evaluate_gate_with_parent", { path: PANEL, gate: range, parentGate: null, ...matrix });
  const shownCount = await w.shownCount("Gate 1", PANEL);
  assert.equal(shownCount.count, expected.count);
  assert.ok(expected.count > 0.2 * negatives.count, `the range holds many of the negatives (${expected.count} of ${negatives.count})`);
  await shot("02-negative-range");
});

/** The cells of the statistics table, one list per row. */
async function tableRows() {
  return page.locator("section[aria-label='Statistics'] tbody tr").evaluateAll((rows) =>
    rows.map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent.trim())),
  );
}

test("statistics of CD8 and CD4 on all files: each file's own channels, an empty cell where a file has none, on screen and exported", async () => {
  await page.getByTestId("plot-type").selectOption("scatter");
  await w.drawn("scatter");
  await w.pickAxis("X", "FSC-A");
  await w.pickAxis("Y", "SSC-A");
  await w.drawn("scatter");
  // A gate both files count: most events on FSC-A and SSC-A.
  await w.tool("rectangle");
  const area = await w.plotArea("scatter");
  await w.drag(area.at(0.01, 0.01), area.at(0.9, 0.9));
  await w.row("Gate 2").waitFor();
  const asked = [];
  const listener = (request) => {
    if (request.url().endsWith("/ipc/get_batch_gate_statistics")) asked.push(JSON.parse(request.postData()));
  };
  page.on("request", listener);
  await page.getByRole("button", { name: "+ Statistic" }).click();
  const popover = page.getByRole("dialog", { name: "Add or remove statistic columns" });
  for (const marker of ["CD8", "CD4"]) await popover.getByRole("checkbox", { name: marker, exact: true }).check();
  await popover.getByRole("button", { name: "Add 2 columns" }).click();
  const stats = page.locator("section[aria-label='Statistics']");
  await stats.getByRole("button", { name: "All files" }).click();
  // Four rows: the two gates on each file, each file with its own columns of CD8 and CD4.
  await page.waitForFunction(() => document.querySelectorAll("section[aria-label='Statistics'] tbody tr").length === 4);
  // Each file's rows are answered on their own: wait until Gate 2 has its count on both files,
  // and its CD8 median on the panel, before reading the table and the requests that filled it.
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll("section[aria-label='Statistics'] tbody tr")];
    const cells = rows.map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent.trim()));
    const gate2 = (file) => cells.find((c) => c[0].startsWith(file) && c[1] === "Gate 2");
    return (
      ["100715", "fortessa"].every((file) => /^[\d,]+$/.test(gate2(file)?.[2] ?? "")) && /\d/.test(gate2("100715")[5] ?? "")
    );
  });
  await until(() => asked.some((r) => r.path === OTHER) && asked.some((r) => r.path === PANEL));
  // A file may also be asked for its counts alone (while the columns are being added): what
  // matters is that the panel is asked for its CD8 and CD4 channels and the other file for none.
  const indicesOn = (path) => [...new Set(asked.filter((r) => r.path === path).map((r) => JSON.stringify(r.requests[0].parameter_indices)))];
  assert.ok(indicesOn(PANEL).includes("[7,8]"), `the panel is asked for CD8 and CD4 (${indicesOn(PANEL)})`);
  assert.deepEqual(indicesOn(PANEL).filter((i) => i !== "[]" && i !== "[7,8]"), [], "the panel is asked for no other channel");
  assert.deepEqual(indicesOn(OTHER), ["[]"], "the other file holds neither channel and is asked for none");
  const rows = await tableRows();
  // File, Population, Count, % Total, % Parent, CD8 Median, CD4 Median.
  const gate2 = (file) => rows.find((r) => r[0].startsWith(file) && r[1] === "Gate 2");
  assert.match(gate2("100715")[5], /^-?[\d,]+(\.\d+)?$/);
  assert.match(gate2("100715")[6], /^-?[\d,]+(\.\d+)?$/);
  assert.deepEqual(gate2("fortessa").slice(5), ["-", "-"]);
  assert.match(gate2("fortessa")[2], /^[\d,]+$/, "the gate itself is counted on the other file");
  // A gate at the top has no parent population: its % Parent cell is empty.
  for (const file of ["100715", "fortessa"]) assert.equal(gate2(file)[4], "-", `% Parent of Gate 2 on ${file}`);
  // Every number of a statistic column has two decimals.
  for (const r of rows) for (const cell of r.slice(5)) if (cell !== "-") assert.match(cell, /^-?[\d,]+\.\d\d$/, `${r[0]} ${r[1]}`);
  page.off("request", listener);
  await shot("03-statistics-by-channel");

  // The export of these rows: each item of its menu on two lines, the file it wrote named after
  // it, and each file's own channels in it, empty where a file has none.
  await stats.getByRole("button", { name: "Export", exact: true }).click();
  const item = page.getByRole("button", { name: /^This table/ });
  const lines = (await item.innerText()).split("\n").map((l) => l.trim()).filter(Boolean);
  assert.deepEqual(lines, ["This table", "The columns shown, one row per population"]);
  await item.click();
  const csvPath = join(exports, "statistics.csv");
  await choosePath(page, csvPath, "Save");
  await stats.getByRole("status").filter({ hasText: "Statistics saved to statistics.csv." }).waitFor();
  const csv = readFileSync(csvPath, "utf8").slice(1).trimEnd().split("\n");
  assert.equal(csv[0], "File Name,Path,Gate Name,Type,X axis,Y axis,Count,% of Total,% of Parent,CD8 Median,CD4 Median,Compensation");
  const csvGate2 = (file) => csv.find((l) => l.startsWith(file) && l.includes(",Gate 2,")).split(",");
  assert.deepEqual(csvGate2("fortessa").slice(9, 11), ["", ""]);
  for (const cell of csvGate2("100715").slice(9, 11)) assert.match(cell, /^-?\d+\.\d\d$/);
});

test("an ellipse drawn on logicle axes counts the events inside the outline drawn", async () => {
  await w.pickAxis("X", "CD4");
  await w.pickAxis("Y", "CD8");
  await w.pickScale("X", "Logicle");
  await w.pickScale("Y", "Logicle");
  await w.drawn("scatter");
  const area = await w.plotArea("scatter");
  // A drag of 115 x 58 pixels from the centre of the ellipse to a corner of its box.
  const centre = area.at(0.56, 0.7);
  const corner = { x: centre.x + 115, y: centre.y - 58 };
  await w.tool("ellipse");
  const before = counted.length;
  await w.drag(centre, corner);
  await w.row("Gate 3").waitFor();
  const request = await until(() => counted.slice(before).find((r) => r.path === PANEL));
  await shot("04-ellipse-on-logicle");
  ellipse = request.gate;
  assert.equal(ellipse.type, "polygon", "on logicle axes the drawn outline is counted as a polygon");
  const count = (await w.core("evaluate_gate_with_parent", request)).count;
  assert.equal((await w.shownCount("Gate 3", PANEL)).count, count);

  // The events inside the drawn ellipse, from the core's logicle grid of the same axes: both axes
  // reach down to the data's lowest values and up to their highest, so the grid spans the plot.
  const grid = await w.core("get_compensated_density_data", {
    path: PANEL,
    xIndex: 8,
    yIndex: 7,
    gate: null,
    xBins: 512,
    yBins: 512,
    xScale: "logicle",
    yScale: "logicle",
    ...compensationOf(request),
  });
  const u0 = (centre.x - area.v.x) / area.v.width;
  const v0 = 1 - (centre.y - area.v.y) / area.v.height;
  const ru = 115 / area.v.width;
  const rv = 58 / area.v.height;
  let inside = 0;
  for (let j = 0; j < grid.y_bins; j++) {
    for (let i = 0; i < grid.x_bins; i++) {
      const u = (i + 0.5) / grid.x_bins;
      const v = (j + 0.5) / grid.y_bins;
      if (((u - u0) / ru) ** 2 + ((v - v0) / rv) ** 2 <= 1) inside += grid.counts[i + grid.x_bins * j];
    }
  }
  assert.ok(inside > 500, `the ellipse holds events (${inside})`);
  assert.ok(Math.abs(count - inside) <= 0.04 * inside, `the gate counts ${count}, the drawn ellipse holds ${inside}`);
});

test("a mixture auto-gate on the logicle plot gives separate populations, added as one undo step", async () => {
  const before = counted.length;
  await page.getByRole("button", { name: "Auto", exact: true }).click();
  const popover = page.getByTestId("auto-gate");
  await popover.getByRole("radio", { name: "GMM" }).click();
  await popover.getByRole("button", { name: "Run Auto-Gate" }).click();
  await popover.waitFor({ state: "detached", timeout: 60000 });
  const names = ["Pop 1", "Pop 2", "Pop 3"];
  for (const name of names) await w.row(name).waitFor();
  await shot("05-gmm-on-logicle");
  const gates = [];
  await until(() => {
    gates.length = 0;
    const seen = new Set([JSON.stringify(ellipse)]);
    for (const r of counted.slice(before)) {
      const text = JSON.stringify(r.gate);
      if (r.path === PANEL && r.gate.type === "polygon" && !seen.has(text)) {
        seen.add(text);
        gates.push(r.gate);
      }
    }
    return gates.length === 3;
  });
  const matrix = compensationOf(counted[counted.length - 1]);
  const total = (await w.core("evaluate_gate_with_parent", { path: PANEL, gate: gates[0], parentGate: null, ...matrix })).total;
  const sizes = [];
  for (const gate of gates) sizes.push((await w.core("evaluate_gate_with_parent", { path: PANEL, gate, parentGate: null, ...matrix })).count);
  for (const size of sizes) assert.ok(size > 0.01 * total && size < 0.8 * total, `a population of ${size} of ${total}`);
  for (let a = 0; a < 3; a++) {
    for (let b = a + 1; b < 3; b++) {
      const both = { type: "boolean", operation: "and", gate_ids: ["a", "b"], operands: [gates[a], gates[b]] };
      const overlap = (await w.core("evaluate_gate_with_parent", { path: PANEL, gate: both, parentGate: null, ...matrix })).count;
      assert.ok(overlap < 0.1 * Math.min(sizes[a], sizes[b]), `populations ${a + 1} and ${b + 1} overlap by ${overlap}`);
    }
  }
  await page.getByRole("button", { name: "Undo (Ctrl+Z)" }).click();
  for (const name of names) await w.row(name).waitFor({ state: "detached" });
  await w.row("Gate 3").waitFor();
});

test("another file shows the channels the plot showed; the file bar's compensation badge is its switch", async () => {
  await w.pickAxis("X", "CD4");
  await w.pickAxis("Y", "CD3");
  await w.openFile(dataDir, "test_comp_example.fcs");
  // Its CD4 and CD3 are columns 11 and 7, where 100715.fcs has other markers.
  await page.getByRole("button", { name: "X axis: CD4 — change parameter or scale" }).waitFor();
  await page.getByRole("button", { name: "Y axis: CD3 — change parameter or scale" }).waitFor();
  await w.drawn("scatter");
  const badge = page.getByRole("switch", { name: "Switch compensation on or off for this file" });
  assert.equal(await badge.getAttribute("aria-checked"), "true");
  await badge.click();
  await page.getByRole("switch", { name: "Switch compensation on or off for this file", checked: false }).waitFor();
  assert.equal(await badge.innerText(), "OFF");
  await badge.click();
  await page.getByRole("switch", { name: "Switch compensation on or off for this file", checked: true }).waitFor();
  await shot("06-other-file");
});

test("with the matrix and the statistics open at 1600 x 1000 the plot keeps its minimum, also while the panel is dragged up", async () => {
  await page.setViewportSize({ width: 1600, height: 1000 });
  await page.getByRole("button", { name: "Comp", exact: true }).click();
  await page.getByText("Compensation Matrix").first().waitFor();
  // The plot asks for 280 px of plot area (its canvas, axes included).
  const plotHeight = async () => {
    await w.plotArea("scatter");
    return (await page.locator("[data-plot='scatter'] canvas").first().boundingBox()).height;
  };
  await shot("07a-matrix-open");
  assert.ok((await plotHeight()) >= 279, `the plot is ${await plotHeight()} px tall`);
  const separator = page.getByRole("separator", { name: "Resize statistics panel" });
  const box = await separator.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y - 600, { steps: 8 });
  await page.mouse.up();
  await page.waitForTimeout(1000);
  assert.ok((await plotHeight()) >= 279, `after the drag the plot is ${await plotHeight()} px tall`);
  await shot("07-matrix-and-statistics");
  await page.getByRole("button", { name: "Comp", exact: true }).click();
  await page.setViewportSize({ width: 1400, height: 900 });
});
