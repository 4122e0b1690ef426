// The built-in gating model in a real browser against the program in browser mode, on the
// simulated panel it was trained for: the AI-guided gating popover runs it, the prediction card
// shows its verdict and its threshold-chain steps, and the steps become gates in the gates panel
// (two scatter steps drawn by hand, a marker cut applied inside them, one step skipped and brought
// back). Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startWorkbench, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const panelDir = process.env.MORVANTIX_SOURCE_DIR
  ? `${process.env.MORVANTIX_SOURCE_DIR}/core/tests/model/data`
  : resolve(here, "..", "..", "core", "tests", "model", "data");
const PANEL = `${panelDir}/heldout_panel.fcs`;
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

let page;
let stop;
let w;

async function shot(name) {
  await w.frames();
  await page.screenshot({ path: join(shots, `gating-model-${name}.png`) });
}

const stepRow = (id) => page.locator(`[data-testid='proposed-step'][data-step='${id}']`);

/** Draws a polygon on the scatter plot at fractions of its area. */
async function polygon(points) {
  const area = await w.plotArea("scatter");
  for (const [fx, fy] of points.slice(0, -1)) {
    const p = area.at(fx, fy);
    await page.mouse.click(p.x, p.y);
  }
  const [lx, ly] = points.at(-1);
  const last = area.at(lx, ly);
  await page.mouse.dblclick(last.x, last.y);
}

before(async () => {
  let address;
  ({ address, page, stop } = await startWorkbench());
  w = workbench(page, address);
});

after(async () => {
  await stop?.();
});

test("the gating model reads the simulated panel and its card lists the chain steps", async () => {
  await w.openFile(panelDir, "heldout_panel.fcs");
  await w.drawn("scatter");
  await page.getByTestId("ai-gating-button").click();
  await page.getByTestId("ai-gating").waitFor();
  await page.getByTestId("run-gating-model").click();
  const card = page.getByTestId("prediction-card");
  await card.waitFor({ timeout: 120000 });
  assert.equal(await card.getAttribute("data-verdict"), "answer");
  await card.getByText("Confident").waitFor();
  assert.ok((await card.getByTestId("prediction-population").count()) >= 6);
  // Chain steps are reviewed in the gate list: the card offers no polygon gates of its own.
  await card
    .getByTestId("prediction-steps")
    .getByText(/^\d+ steps proposed — review them in the gate list$/)
    .waitFor();
  assert.equal(await card.getByTestId("prediction-create").count(), 0);
  await card.getByRole("button", { name: /model & panel detail/ }).click();
  await card
    .getByTestId("prediction-detail")
    .getByText(/Markers read \(15\):/)
    .waitFor();
  await shot("01-card");
  await page.getByRole("button", { name: "Close", exact: true }).click();
  await page.getByTestId("ai-gating").waitFor({ state: "detached" });
});

test("skipping the scatter clean-up leaves every step below it not created until the skip is undone", async () => {
  const scatter = stepRow("scatter:Scatter");
  const singlets = stepRow("scatter:Singlets");
  await page.getByTestId("proposed-steps").getByText("Proposed — not yet gates").waitFor();
  await scatter.getByRole("button", { name: "Skip", exact: true }).click();
  assert.equal(await scatter.getAttribute("data-status"), "skipped");
  assert.equal(await singlets.getAttribute("data-status"), "orphaned");
  await singlets.getByText("not created — Scatter was skipped").waitFor();
  assert.equal(await stepRow("CD3:high").getAttribute("data-status"), "orphaned");
  await shot("02-scatter-skipped");
  await scatter.getByRole("button", { name: "Undo skip", exact: true }).click();
  assert.equal(await scatter.getAttribute("data-status"), "ready");
  assert.equal(await singlets.getAttribute("data-status"), "blocked");
});

test("scatter steps drawn by hand and a marker cut applied become nested gates", async () => {
  const list = page.getByTestId("proposed-steps");
  await list.getByText("Proposed — not yet gates").waitFor();
  assert.equal(await stepRow("scatter:Scatter").getAttribute("data-status"), "ready");
  assert.equal(await stepRow("CD3:high").getAttribute("data-status"), "blocked");
  await stepRow("CD3:high").getByText("waiting on Singlets").waitFor();
  await shot("02-steps");

  // The first step: the plot moves to its axes and the drawn polygon becomes the step's gate.
  await stepRow("scatter:Scatter").getByRole("button", { name: "Draw", exact: true }).click();
  await stepRow("scatter:Scatter").getByText("Draw it on the plot…").waitFor();
  await w.drawn("scatter");
  await polygon([
    [0.05, 0.05],
    [0.95, 0.05],
    [0.95, 0.95],
    [0.05, 0.95],
  ]);
  await w.row("Scatter").waitFor();
  assert.equal(await stepRow("scatter:Scatter").count(), 0);
  assert.equal(await stepRow("scatter:Singlets").getAttribute("data-status"), "ready");

  await stepRow("scatter:Singlets").getByRole("button", { name: "Draw", exact: true }).click();
  await w.drawn("scatter");
  await polygon([
    [0.02, 0.02],
    [0.98, 0.02],
    [0.98, 0.98],
    [0.02, 0.98],
  ]);
  await w.row("Singlets").waitFor();

  // The marker cut is now ready and becomes a rectangle gate under the hand-drawn Singlets.
  const cd3 = stepRow("CD3:high");
  assert.equal(await cd3.getAttribute("data-status"), "ready");
  await cd3.getByText(/^CD3 high · cut [\d,]+ · keeps \d+% of the population$/).waitFor();
  await cd3.getByRole("button", { name: "Apply", exact: true }).click();
  await w.row("CD3").waitFor();
  const gates = await page.evaluate(() =>
    [...document.querySelectorAll("[data-testid='gates-panel'] [data-gate-id]")].map((e) => e.querySelector(".name")?.textContent?.trim()),
  );
  assert.deepEqual(gates.slice(0, 3), ["Scatter", "Singlets", "CD3"]);
  await list.getByText(/^\d+\/\d+$/).waitFor();
  await shot("03-applied");
});

test("a skipped step orphans the steps below it until its skip is undone", async () => {
  const cd4 = stepRow("CD4:high");
  const cd19 = stepRow("CD19:high");
  await cd19.getByRole("button", { name: "Skip", exact: true }).click();
  assert.equal(await cd19.getAttribute("data-status"), "skipped");
  await stepRow("CD20:high").getByText("not created — CD19 was skipped").waitFor();
  await shot("04-skipped");
  await cd19.getByRole("button", { name: "Undo skip", exact: true }).click();
  assert.equal(await stepRow("CD20:high").getAttribute("data-status"), "blocked");
  assert.equal(await cd4.getAttribute("data-status"), "ready");
});
