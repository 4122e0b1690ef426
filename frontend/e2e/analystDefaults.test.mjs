// What an analyst meets first on a compensated panel file, in a real browser against the program
// (software WebGL): the default scale of a compensated marker shows its negatives, a gate drawn to
// the plot's edge counts the events beyond the axis's end, the statistics table keeps a row in a
// short window with both bottom panels open, the toolbar keeps one row with a named workspace, and
// a language with a decimal comma formats every number of the table and the gate list alike.
// Each step leaves a screenshot in MORVANTIX_E2E_SHOTS (taken before its checks).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { choosePath } from "./app.mjs";
import { shotOf, startWorkbench, until, workbench } from "./workbenchPage.mjs";

const FCS = new URL("../../../shared/data/fcs/", import.meta.url).pathname;
// 100715.fcs carries a matrix, applied by default; CD3 (column 4) has no stored negatives, but
// compensated it has a whole negative population.
const PANEL = `${FCS}100715.fcs`;
const CD3 = 4;

let run;
let w;
/** Every scatter answer and every count request of the page. */
const scatters = [];
/** Every scatter request, as it leaves. */
const scatterRequests = [];
const counted = [];
const suggestions = [];
const histograms = [];

const shot = async (name) => {
  await w.frames();
  await shotOf(run.page, `analyst-${name}`);
};

before(async () => {
  run = await startWorkbench((page) => {
    page.on("request", (request) => {
      if (request.url().endsWith("/ipc/evaluate_gate_with_parent")) counted.push(JSON.parse(request.postData()));
      if (request.url().endsWith("/ipc/suggest_transforms")) suggestions.push(JSON.parse(request.postData()));
      if (/\/ipc\/get_(gated_|compensated_)?scatter_data$/.test(request.url())) scatterRequests.push(JSON.parse(request.postData()));
    });
    page.on("response", async (response) => {
      if (!response.ok()) return;
      if (response.url().endsWith("/ipc/get_histogram_data")) {
        histograms.push({ args: JSON.parse(response.request().postData()), answer: await response.json() });
      }
      if (!/\/ipc\/get_(gated_|compensated_)?scatter_data$/.test(response.url())) return;
      scatters.push({ args: JSON.parse(response.request().postData()), answer: await response.json() });
    });
  });
  w = workbench(run.page, run.address);
});

after(async () => {
  await run?.stop();
});

/** The scale the axis picker shows as current. */
async function currentScale(axis) {
  const { page } = run;
  await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
  const dialog = page.getByRole("dialog", { name: `${axis} axis: parameter and scale` });
  const scale = await dialog.locator("button.scale[aria-pressed='true']").innerText();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  return scale.trim();
}

test("compensated CD3 opens on a scale that shows its negative population", async () => {
  const { page } = run;
  await w.openFile(FCS, "100715.fcs");
  await page.locator(".bar .item", { hasText: "Events:" }).getByText("65,016", { exact: true }).waitFor();
  await w.drawn("scatter");
  // The file's own matrix is in force from its first plot on: nothing was asked uncompensated.
  assert.deepEqual(
    scatterRequests.map((r) => Array.isArray(r.spilloverValues)),
    [true],
  );
  assert.ok(suggestions.length > 0 && suggestions.every((s) => Array.isArray(s.spilloverValues)), "suggestions asked with the matrix only");
  await w.pickAxis("X", "CD3");
  await w.pickAxis("Y", "SSC-A");
  const shown = await until(() => scatters.findLast((s) => s.args.xIndex === CD3 && s.args.spilloverValues));
  await w.drawn("scatter");
  await shot("01-cd3-default-axis");

  // The suggestions were asked for the values the plot shows: with the file's matrix.
  assert.ok(
    suggestions.some((s) => s.path === PANEL && Array.isArray(s.spilloverValues)),
    "suggestions asked with the matrix",
  );
  const xs = shown.answer.x_values;
  const negatives = xs.filter((v) => v < 0).length;
  assert.ok(negatives > 0.2 * xs.length, `a fifth of the shown CD3 values is negative (${negatives} of ${xs.length})`);
  assert.equal(await currentScale("X"), "Logicle");
});

test("a rectangle dragged to the plot's corner counts the events beyond the axis's end too", async () => {
  const { page } = run;
  const shown = scatters.findLast((s) => s.args.xIndex === CD3 && s.args.spilloverValues);
  const { x_range: xRange, y_range: yRange } = shown.answer;
  const { at } = await w.plotArea("scatter");
  await w.tool("rectangle");
  const before = counted.length;
  await w.drag(at(0.62, 0.02), at(1, 1));
  await w.row("Gate 1").waitFor();
  const drawn = (await until(() => counted.slice(before).find((r) => r.path === PANEL && r.gate.type === "rectangle"))).gate;
  await shot("02-gate-to-the-edge");

  const matrix = { spilloverChannels: shown.args.spilloverChannels, spilloverValues: shown.args.spilloverValues };
  const countOf = async (gate) => (await w.core("evaluate_gate_with_parent", { path: PANEL, gate, parentGate: null, ...matrix })).count;
  // Its far edges lie beyond every event on their side: the same box open on those sides counts the same.
  const open = await countOf({ ...drawn, x_max: 1e300, y_max: 1e300 });
  assert.equal(await countOf(drawn), open);
  // And the page shows that count.
  const row = page.locator("section[aria-label='Statistics'] tbody tr", { has: page.getByText("Gate 1", { exact: true }) });
  await page.waitForFunction(
    ([expected]) => {
      const cells = [...document.querySelectorAll("section[aria-label='Statistics'] tbody tr")].map((r) =>
        [...r.querySelectorAll("td")].map((td) => td.textContent.trim()),
      );
      return cells.some((c) => c[0] === "Gate 1" && c[1].replace(/\D/g, "") === String(expected));
    },
    [open],
  );
  assert.equal(await row.count(), 1);
  // The box cut at the axes' displayed ends would leave events out: the test is not trivially met.
  const cut = await countOf({ ...drawn, x_max: xRange.max, y_max: yRange.max });
  assert.ok(cut < open, `events beyond the displayed ends (${cut} of ${open})`);
  await page.keyboard.press("Escape");
});

/** The rows of the statistics table that are on screen inside the panel. */
async function visibleStatisticsRows() {
  return run.page.evaluate(() => {
    const panel = document.querySelector("section[aria-label='Statistics']");
    if (!panel) return -1;
    const frame = panel.getBoundingClientRect();
    let clip = { top: frame.top, bottom: frame.bottom };
    for (let e = panel.querySelector("tbody"); e && e !== panel; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.overflowY !== "visible") {
        const b = e.getBoundingClientRect();
        clip = { top: Math.max(clip.top, b.top), bottom: Math.min(clip.bottom, b.bottom) };
      }
    }
    const head = panel.querySelector("thead")?.getBoundingClientRect().bottom ?? clip.top;
    return [...panel.querySelectorAll("tbody tr")].filter((r) => {
      const b = r.getBoundingClientRect();
      return b.height > 0 && b.top >= Math.max(clip.top, head) - 1 && b.bottom <= clip.bottom + 1;
    }).length;
  });
}

test("at 1280 × 800 with Statistics and Correlations open the statistics table shows its row", async () => {
  const { page } = run;
  await page.getByRole("region", { name: "Statistics", exact: true }).waitFor();
  await page.locator("button[aria-pressed]", { hasText: /^\s*Corr\s*$/ }).click();
  await page.getByRole("region", { name: "Parameter Correlations", exact: true }).waitFor();
  await page.setViewportSize({ width: 1280, height: 800 });
  await w.frames();
  await w.frames();
  await shot("03-panels-1280x800");
  assert.ok((await visibleStatisticsRows()) >= 1, "a row of the statistics table is on screen");
  await page.setViewportSize({ width: 1400, height: 900 });
});

test("with a named workspace the toolbar keeps one row at 1400 and 1280 px", async () => {
  const { page, data } = run;
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await choosePath(page, join(data.dir, "CD3 review.mgws"), "Save");
  await page.waitForFunction(() => document.title === "CD3 review.mgws - Morvantix FCS");
  for (const width of [1400, 1280]) {
    await page.setViewportSize({ width, height: 900 });
    await w.frames();
    await w.frames();
    await shot(`04-toolbar-${width}`);
    const layout = await page.evaluate(() => {
      const bar = document.querySelector("header.header .toolbar");
      const tops = [...bar.querySelectorAll("button")]
        .filter((b) => getComputedStyle(b).visibility !== "hidden" && b.getBoundingClientRect().width > 1)
        .map((b) => Math.round(b.getBoundingClientRect().top));
      return { rows: bar.classList.contains("rows"), tops: [...new Set(tops)] };
    });
    assert.equal(layout.rows, false, `one row at ${width} px`);
    assert.ok(Math.max(...layout.tops) - Math.min(...layout.tops) < 12, `every button on one row at ${width} px: ${layout.tops}`);
    // The workspace's name stays on screen: in the toolbar or in the file's bar below it.
    await page.locator(".workspace-name:not(.away), [data-testid='workspace-name-below']").getByText("CD3 review.mgws").first().waitFor();
  }
  await page.setViewportSize({ width: 1400, height: 900 });
});

test("a range dragged past the end of a histogram's axis counts the events beyond it too", async () => {
  const { page } = run;
  await page.getByTestId("plot-type").selectOption("histogram");
  await w.drawn("histogram");
  const shown = await until(() => histograms.findLast((h) => h.args.parameterIndex === CD3 && h.args.spilloverValues));
  await w.drawn("histogram");
  const { at } = await w.plotArea("histogram");
  await w.tool("range");
  const before = counted.length;
  await w.drag(at(0.7, 0.5), at(1.05, 0.5));
  const drawn = (await until(() => counted.slice(before).find((r) => r.path === PANEL && r.gate.type === "range"))).gate;
  await shot("06-range-past-the-end");
  const matrix = { spilloverChannels: shown.args.spilloverChannels, spilloverValues: shown.args.spilloverValues };
  const countOf = async (gate) => (await w.core("evaluate_gate_with_parent", { path: PANEL, gate, parentGate: null, ...matrix })).count;
  const open = await countOf({ ...drawn, max: 1e300 });
  assert.equal(await countOf(drawn), open);
  const cut = await countOf({ ...drawn, max: shown.answer.axis.max });
  assert.ok(cut < open, `events beyond the axis's end (${cut} of ${open})`);
  await page.keyboard.press("Escape");
  await page.getByTestId("plot-type").selectOption("scatter");
  await w.drawn("scatter");
});

test("in German the statistics table and the gate list write every number the German way", async () => {
  const { page } = run;
  await page.getByRole("button", { name: "Preferences", exact: true }).click();
  await page.getByRole("dialog", { name: "Preferences" }).locator("#pref-language").selectOption("de");
  await page.waitForFunction(() => document.documentElement.lang === "de");
  await page.keyboard.press("Escape");
  await w.frames();
  await shot("05-german-table");
  const cells = await page
    .locator("section[aria-label='Statistik'] tbody tr")
    .first()
    .evaluate((r) => [...r.querySelectorAll("td")].slice(1).map((td) => td.textContent.trim()));
  const numbers = cells.filter((c) => /\d/.test(c));
  assert.ok(numbers.length >= 2, `numbers in the row: ${cells}`);
  for (const cell of numbers) {
    // Groups of three after a point, decimals after a comma, the percent sign after a blank.
    assert.match(cell.replace(/[\u00a0\u202f]/g, " "), /^-?\d{1,3}(\.\d{3})*(,\d+)?( %)?$/, `a German number: ${cell}`);
  }
  const line = await page.getByTestId("gates-panel").locator("[data-gate-id]").first().getByTestId("gate-counts").innerText();
  assert.match(line.replace(/[\u00a0\u202f]/g, " "), /\d,\d %/, `the gate's share: ${line}`);
  assert.doesNotMatch(line, /\d\.\d%/);
});
