// Gating in a real browser (software WebGL) against the program in browser mode: two real FCS
// files whose scatter channels sit in different columns, one gate of every kind drawn with the
// mouse on the scatter plot and the histogram, the counts in the gates panel checked against
// evaluate_gate_with_parent on each file, a child drawn inside a drilled-into gate, undo and
// redo, and an automatic gate. Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startWorkbench, until, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

// FSC-A and SSC-A are columns 0 and 2 of the first file and 0 and 3 of the second.
const FIRST = `${dataDir}/100715.fcs`;
const SECOND = `${dataDir}/fortessa_fcs30.fcs`;

let address;
let page;
let stop;
/** The parameters of each file, as the core reports them. */
const infos = {};
/** Every count the page asked the core for. */
const sent = [];
/** Gate 1 as it stands after its edit. */
let gate1;
/** Every scatter-data request of the page. */
const scatterAsked = [];

let w;
const core = (command, args) => w.core(command, args);
const openFile = (folder, name) => w.openFile(folder, name);
const frames = () => w.frames();
const drawn = (kind) => w.drawn(kind);
const plotArea = (kind) => w.plotArea(kind);
const drag = (from, to) => w.drag(from, to);
const pickAxis = (axis, name) => w.pickAxis(axis, name);
const tool = (name) => w.tool(name);
const row = (name) => w.row(name);
const shownCount = (name, path) => w.shownCount(name, path);

async function shot(name) {
  await frames();
  await page.screenshot({ path: join(shots, `gating-${name}.png`) });
}

async function gateNames() {
  return page.getByTestId("gates-panel").locator("[data-gate-id] .name").allInnerTexts();
}

/** Waits until every gate shows a count or a failure on both files. */
async function counted(n) {
  await page.waitForFunction(
    (expected) => {
      const lines = [...document.querySelectorAll("[data-testid='gate-counts']")];
      return lines.length === expected && lines.every((l) => l.querySelectorAll(".count").length === 2);
    },
    n,
    { timeout: 30000 },
  );
}

/** A gate drawn on the first file, as the second file's columns hold it. */
function onSecondFile(spec) {
  const names = infos[FIRST].parameters.map((p) => p.short_name);
  const column = (i) => infos[SECOND].parameters.findIndex((p) => p.short_name === names[i]);
  const out = { ...spec };
  if ("x_param_index" in out) {
    out.x_param_index = column(spec.x_param_index);
    out.y_param_index = column(spec.y_param_index);
  }
  if ("param_index" in out) out.param_index = column(spec.param_index);
  return out;
}

before(async () => {
  ({ address, page, stop } = await startWorkbench((p) =>
    p.on("request", (request) => {
      if (request.url().endsWith("/ipc/evaluate_gate_with_parent")) sent.push(JSON.parse(request.postData()));
      if (/\/ipc\/get_(compensated|gated)_scatter_data$/.test(request.url())) scatterAsked.push(JSON.parse(request.postData()));
    }),
  ));
  w = workbench(page, address);
  for (const path of [FIRST, SECOND]) infos[path] = await core("open_fcs_file", { path });
});

after(async () => {
  await stop?.();
});

test("two files open; the scatter plot shows FSC-A against SSC-A of the first", async () => {
  await openFile(dataDir, "fortessa_fcs30.fcs");
  await drawn("scatter");
  await openFile(dataDir, "100715.fcs");
  await drawn("scatter");
  await pickAxis("Y", "SSC-A");
  await drawn("scatter");
  await page.getByText("No gates defined. Use the gate tools to draw gates on the plot.").waitFor();
  await shot("01-files");
});

test("a rectangle, a polygon, an ellipse and a quadrant set drawn with the mouse", async () => {
  // The statistics table opens below the plots with the first gate: the plot is measured anew each time.
  let area = await plotArea("scatter");
  await tool("rectangle");
  await drag(area.at(0.15, 0.1), area.at(0.45, 0.35));
  await row("Gate 1").waitFor();
  // Adding a gate puts the tool down.
  assert.equal(await page.locator("[data-tool='rectangle']").getAttribute("aria-pressed"), "false");

  area = await plotArea("scatter");
  await tool("polygon");
  for (const [fx, fy] of [
    [0.5, 0.1],
    [0.85, 0.15],
    [0.8, 0.5],
  ]) {
    const p = area.at(fx, fy);
    await page.mouse.click(p.x, p.y);
  }
  const last = area.at(0.55, 0.45);
  await page.mouse.dblclick(last.x, last.y);
  await row("Gate 2").waitFor();

  area = await plotArea("scatter");
  await tool("ellipse");
  await drag(area.at(0.3, 0.65), area.at(0.42, 0.75));
  await row("Gate 3").waitFor();

  area = await plotArea("scatter");
  await tool("quadrant");
  const centre = area.at(0.7, 0.7);
  await page.mouse.click(centre.x, centre.y);
  await row("Q4: LR").waitFor();
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("[data-tool='quadrant']").getAttribute("aria-pressed"), "false");
  assert.deepEqual(await gateNames(), ["Gate 1", "Gate 2", "Gate 3", "Q1: UR", "Q2: UL", "Q3: LL", "Q4: LR"]);
  await counted(7);
  await shot("02-scatter-gates");
});

test("a range drawn on the histogram", async () => {
  await page.getByTestId("plot-type").selectOption("histogram");
  await drawn("histogram");
  const area = await plotArea("histogram");
  await tool("range");
  // Three pixels are a click: nothing is made and the tool stays in hand.
  const click = area.at(0.3, 0.5);
  await drag(click, { x: click.x + 3, y: click.y });
  assert.equal(await page.locator("[data-tool='range']").getAttribute("aria-pressed"), "true");
  await drag(area.at(0.2, 0.5), area.at(0.6, 0.5));
  await row("Gate 8").waitFor();
  await counted(8);
  await shot("03-histogram-range");
  await page.getByTestId("plot-type").selectOption("scatter");
  await drawn("scatter");
});

/** The compensation the page counts a file with (both files carry a matrix, applied by default). */
function compensationOf(path) {
  const request = sent.find((s) => s.path === path);
  return request?.spilloverChannels ? { spilloverChannels: request.spilloverChannels, spilloverValues: request.spilloverValues } : {};
}

/** The distinct definitions the page counted on a file, in the order first sent: one per gate, in gate order. */
function countedOn(path) {
  const distinct = [];
  for (const s of sent) if (s.path === path && !distinct.includes(JSON.stringify(s.gate))) distinct.push(JSON.stringify(s.gate));
  return distinct.map((text) => JSON.parse(text));
}

test("the counts in the gates panel are the core's counts of the same gate on each file", async () => {
  const names = await gateNames();
  const drawnOnFirst = countedOn(FIRST);
  const countedOnSecond = countedOn(SECOND).map((g) => JSON.stringify(g));
  assert.equal(drawnOnFirst.length, names.length);
  for (const [i, name] of names.entries()) {
    const spec = drawnOnFirst[i];
    // Counted on the second file on that file's columns of the same channels.
    assert.ok(countedOnSecond.includes(JSON.stringify(onSecondFile(spec))), `${name} on the second file's columns`);
    for (const [path, gate] of [
      [FIRST, spec],
      [SECOND, onSecondFile(spec)],
    ]) {
      const expected = await core("evaluate_gate_with_parent", { path, gate, parentGate: null, ...compensationOf(path) });
      const shown = await shownCount(name, path);
      assert.equal(shown.count, expected.count, `${name} on ${path}`);
      assert.equal(shown.percent.toFixed(1), expected.percent.toFixed(1), `${name} on ${path}`);
    }
  }
  await shot("04-counts");
});

test("the upper edge of a range gate is dragged on the histogram", async () => {
  await page.getByTestId("plot-type").selectOption("histogram");
  await drawn("histogram");
  const area = await plotArea("histogram");
  const drawnRange = sent.find((r) => r.path === FIRST && r.gate.type === "range").gate;
  const edge = area.at(0.6, 0.5);
  await page.mouse.move(edge.x, edge.y);
  await page.mouse.down();
  await page.mouse.move(edge.x + 40, edge.y, { steps: 5 });
  await page.getByText("Drag to resize gate boundary").waitFor();
  await page.mouse.up();
  await until(() => sent.some((r) => r.path === FIRST && r.gate.type === "range" && r.gate.max > drawnRange.max));
  assert.ok(sent.filter((r) => r.gate.type === "range").every((r) => r.gate.min === drawnRange.min));
  await counted(8);
  await page.getByTestId("plot-type").selectOption("scatter");
  await drawn("scatter");
});

test("a gate shown on swapped axes is reshaped on its own axes", async () => {
  const before = countedOn(FIRST)[0];
  await pickAxis("X", "SSC-A");
  await pickAxis("Y", "FSC-A");
  await drawn("scatter");
  // Gate 1 spans 0.15-0.45 of FSC-A and 0.1-0.35 of SSC-A: here SSC-A runs across and FSC-A up.
  const area = await plotArea("scatter");
  const inside = area.at(0.2, 0.3);
  await page.mouse.click(inside.x, inside.y);
  assert.equal(await row("Gate 1").getByRole("treeitem").getAttribute("aria-selected"), "true");
  await shot("05-swapped-selected");
  await drag(area.at(0.35, 0.3), area.at(0.55, 0.3));
  const edited = () => sent.find((r) => r.path === FIRST && r.gate.type === "rectangle" && r.gate.y_max !== before.y_max);
  await until(edited);
  const after = edited().gate;
  gate1 = after;
  assert.deepEqual([after.x_min, after.x_max, after.y_min], [before.x_min, before.x_max, before.y_min]);
  assert.ok(after.y_max > before.y_max * 1.2, `the SSC-A maximum grew from ${before.y_max} to ${after.y_max}`);
  const expected = await core("evaluate_gate_with_parent", { path: FIRST, gate: after, parentGate: null, ...compensationOf(FIRST) });
  await page.waitForFunction(
    (text) => [...document.querySelectorAll("[data-gate-file]")].some((l) => l.textContent.includes(text)),
    expected.count.toLocaleString("en-US"),
  );
  await shot("06-swapped-edited");
  await pickAxis("X", "FSC-A");
  await pickAxis("Y", "SSC-A");
  await drawn("scatter");
});

test("drilling into a gate shows its population; a child drawn there counts in its parent", async () => {
  await row("Gate 1").getByRole("treeitem").hover();
  await row("Gate 1").getByRole("button", { name: "Drill down into gate" }).click();
  await page.getByRole("navigation", { name: "Population path" }).getByText("Gate 1").waitFor();
  await drawn("scatter");
  const area = await plotArea("scatter");
  await tool("rectangle");
  await drag(area.at(0.2, 0.2), area.at(0.6, 0.6));
  await row("Gate 9").waitFor();
  const child = row("Gate 9");
  assert.equal(await child.getByRole("treeitem").getAttribute("aria-level"), "2");
  await counted(9);
  const line = await child.getByTestId("gate-counts").innerText();
  assert.match(line, /%p/, "the count is a percentage of the parent");
  const request = sent.find((s) => s.path === FIRST && s.parentGate !== null);
  const expected = await core("evaluate_gate_with_parent", request);
  const shown = await shownCount("Gate 9", FIRST);
  assert.equal(shown.count, expected.count);
  assert.equal(shown.percent.toFixed(1), expected.percentOfParent.toFixed(1));
  await shot("07-drilled-child");
});

test("undo takes the child away and redo brings it back", async () => {
  await page.getByRole("button", { name: "Undo (Ctrl+Z)" }).click();
  await row("Gate 9").waitFor({ state: "detached" });
  await shot("08-undone");
  await page.getByRole("button", { name: "Redo (Ctrl+Y)" }).click();
  await row("Gate 9").waitFor();
  await counted(9);
  await shot("09-redone");
});

test("a double-click drills into the gate under it; backgating shows its parent's events behind", async () => {
  const area = await plotArea("scatter");
  const inside = area.at(0.4, 0.4);
  await page.mouse.dblclick(inside.x, inside.y);
  const path = page.getByRole("navigation", { name: "Population path" });
  await path.getByText("Gate 9").waitFor();
  await drawn("scatter");
  const asked = scatterAsked.length;
  await page.getByRole("checkbox", { name: "Backgate" }).check();
  // Behind the events of Gate 9: those of Gate 1, its parent.
  await until(() => scatterAsked.slice(asked).some((r) => JSON.stringify(r.gate) === JSON.stringify(gate1)));
  await shot("10-backgate");
  await page.getByRole("checkbox", { name: "Backgate" }).uncheck();
  await path.getByRole("button", { name: "All Events" }).click();
  await drawn("scatter");
});

test("a double-click inside the selected polygon drills into it and selects no text", async () => {
  const area = await plotArea("scatter");
  // Inside Gate 2, the polygon drawn through (0.5, 0.1), (0.85, 0.15), (0.8, 0.5) and (0.55, 0.45).
  const inside = area.at(0.68, 0.3);
  await page.mouse.click(inside.x, inside.y);
  await page.getByTestId("gates-panel").locator("[role='treeitem'][aria-selected='true']", { hasText: "Gate 2" }).waitFor();
  await page.waitForTimeout(400); // the click and the double-click are two gestures
  await page.mouse.dblclick(inside.x, inside.y);
  const path = page.getByRole("navigation", { name: "Population path" });
  await path.getByText("Gate 2").waitFor();
  assert.equal(await page.evaluate(() => String(window.getSelection())), "", "no text of the page is selected");
  await drawn("scatter");
  await shot("10b-drilled-polygon");
  await path.getByRole("button", { name: "All Events" }).click();
  await drawn("scatter");
  // A click on empty space clears the selection again.
  const empty = (await plotArea("scatter")).at(0.05, 0.95);
  await page.mouse.click(empty.x, empty.y);
  await page.getByTestId("gates-panel").locator("[role='treeitem'][aria-selected='true']").waitFor({ state: "detached" });
});

test("two gates combine into a boolean gate; a gate dragged onto another moves under it", async () => {
  await page.getByRole("button", { name: "Create Boolean Gate" }).click();
  const builder = page.getByTestId("boolean-builder");
  await builder.getByRole("combobox").selectOption("or");
  const create = builder.getByRole("button", { name: "Create OR Gate" });
  await builder.getByRole("checkbox", { name: "Gate 1" }).check();
  assert.equal(await create.isDisabled(), true);
  await builder.getByRole("checkbox", { name: "Gate 3" }).check();
  await create.click();
  await row("Gate 1 OR Gate 3").waitFor();
  await counted(10);
  const request = sent.find((r) => r.path === FIRST && r.gate.type === "boolean");
  assert.deepEqual(
    request.gate.operands.map((g) => g.type),
    ["rectangle", "ellipse"],
  );
  const expected = await core("evaluate_gate_with_parent", request);
  assert.equal((await shownCount("Gate 1 OR Gate 3", FIRST)).count, expected.count);

  // The per-file lines folded away, so that both rows are in view.
  const hide = page.getByTestId("gates-panel").getByRole("button", { name: "Hide file stats" });
  while (await hide.count()) await hide.first().click();
  const from = await row("Gate 2").getByRole("treeitem").boundingBox();
  const onto = await row("Gate 3").getByRole("treeitem").boundingBox();
  // Pressed on the name, dropped on the other gate's name.
  await page.mouse.move(from.x + 70, from.y + 10);
  await page.mouse.down();
  await page.mouse.move(onto.x + 70, onto.y + 10, { steps: 8 });
  await page.mouse.up();
  await page.waitForFunction(() => {
    const gate2 = [...document.querySelectorAll("[data-gate-id]")].find((g) => g.querySelector(".name")?.textContent.trim() === "Gate 2");
    return gate2?.querySelector("[role='treeitem']")?.getAttribute("aria-level") === "2";
  });
  await shot("11-boolean-and-moved");
});

test("an automatic k-means gate makes one root ellipse per cluster", async () => {
  await page.getByRole("button", { name: "Auto", exact: true }).click();
  const popover = page.getByTestId("auto-gate");
  await popover.getByRole("button", { name: "Run Auto-Gate" }).click();
  await popover.waitFor({ state: "detached", timeout: 60000 });
  for (const name of ["Pop 1", "Pop 2", "Pop 3"]) {
    await row(name).waitFor();
    assert.equal(await row(name).getByRole("treeitem").getAttribute("aria-level"), "1");
  }
  await counted(13);
  await shot("12-auto-gates");
});

test("a gate three levels deep shows its whole name beside its icons when selected, and holds them when hovered", async () => {
  await row("Gate 9").getByRole("treeitem").hover();
  await row("Gate 9").getByRole("button", { name: "Drill down into gate" }).click();
  const path = page.getByRole("navigation", { name: "Population path" });
  await path.getByText("Gate 9").waitFor();
  await drawn("scatter");
  const area = await plotArea("scatter");
  await tool("rectangle");
  await drag(area.at(0.2, 0.2), area.at(0.7, 0.7));
  const deep = page.getByTestId("gates-panel").locator("[role='treeitem'][aria-level='3']");
  // Counted on both files first: the row has its final lines.
  await deep.locator(".count").nth(1).getByText(/%/).waitFor({ timeout: 30000 });
  await frames();
  const name = deep.locator(".name");
  /** The name's shown and whole widths, and the row's box. */
  const measure = async () => ({
    ...(await name.evaluate((e) => ({ shown: e.clientWidth, whole: e.scrollWidth }))),
    row: await deep.boundingBox(),
  });
  const plain = await measure();
  assert.ok(plain.shown >= plain.whole, `the name is whole: ${JSON.stringify(plain)}`);
  // Hovered, the icons end the row's own first line: the row keeps its box and holds them.
  await name.hover();
  await deep.getByRole("button", { name: "Remove gate" }).waitFor();
  assert.deepEqual((await measure()).row, plain.row);
  const bar = await deep.locator(".actions").boundingBox();
  assert.ok(bar.y >= plain.row.y && bar.y + bar.height <= plain.row.y + plain.row.height, `the icons lie in the row: ${JSON.stringify(bar)}`);
  // Selected, the icons get a line of their own; the name keeps its width.
  await name.click();
  await page.getByTestId("gates-panel").locator("[role='treeitem'][aria-level='3'][aria-selected='true']").waitFor();
  const selected = await measure();
  assert.equal(selected.shown, plain.shown);
  assert.ok(selected.shown >= selected.whole, `the selected name is whole: ${JSON.stringify(selected)}`);
  const icons = await deep.locator(".actions").boundingBox();
  const box = await name.boundingBox();
  assert.ok(icons.y >= box.y + box.height, "the icons lie below the name");
  await shot("13-deep-gate-selected");
  await path.getByRole("button", { name: "All Events" }).click();
  await drawn("scatter");
});
