// The plot with the statistics and correlation panels open below it, in a real browser on a shared
// FCS file: at every window height the plot settles at one size and shows its points and axes
// (checked by the pixels in the plot box), also when the window leaves it only its minimum height.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { regionColours } from "./pngPixels.mjs";
import { shotOf, startWorkbench, workbench } from "./workbenchPage.mjs";

const FCS = new URL("../../../shared/data/fcs/", import.meta.url).pathname;
let run;
let bench;

const shot = (name) => shotOf(run.page, name);

/** The canvas's height over a run of frames: one value once the layout has settled. */
async function canvasHeights(page, frames = 12) {
  return page.evaluate(async (n) => {
    const seen = [];
    for (let i = 0; i < n; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      seen.push(document.querySelector("[data-plot='scatter'] canvas").getBoundingClientRect().height);
    }
    return seen;
  }, frames);
}

before(async () => {
  run = await startWorkbench();
  bench = workbench(run.page, run.address);
  await bench.openFile(FCS, "100715.fcs");
  await bench.drawn("scatter");
  // A gate, so that the statistics panel shows; then the correlation panel.
  const { at } = await bench.plotArea("scatter");
  await bench.tool("rectangle");
  await bench.drag(at(0.2, 0.2), at(0.6, 0.6));
  await run.page.getByRole("region", { name: "Statistics", exact: true }).waitFor();
  await run.page.locator("button[aria-pressed]", { hasText: /^\s*Corr\s*$/ }).click();
  await run.page.getByRole("region", { name: "Parameter Correlations", exact: true }).waitFor();
});

after(async () => {
  await run?.stop();
});

for (const height of [900, 1200, 900, 640]) {
  test(`at 1400 × ${height} with both panels open the plot settles and draws its points and axes`, async () => {
    const { page } = run;
    await page.setViewportSize({ width: 1400, height });
    await bench.frames();
    const { v } = await bench.plotArea("scatter");
    const heights = await canvasHeights(page);
    assert.equal(new Set(heights).size, 1, `the canvas keeps resizing: ${heights.join(", ")}`);
    assert.ok(heights[0] >= 280 - 1, `the plot keeps its minimum height: ${heights[0]}`);
    await bench.frames();
    await shot(`bottom-panels-${height}`);
    // The plot rectangle shows the theme's background with points and grid lines on it, and the
    // margins the axes' ticks and labels: never one flat colour.
    const inside = await regionColours(page, v);
    assert.ok(inside.colours > 8 && inside.top !== "0,0,0", `plot rectangle: ${JSON.stringify(inside)}`);
    const box = await page.locator("[data-plot='scatter'] canvas").boundingBox();
    const axis = await regionColours(page, { x: box.x, y: box.y + 10, width: 58, height: box.height - 80 });
    assert.ok(axis.colours > 2 && axis.top !== "0,0,0", `y axis margin: ${JSON.stringify(axis)}`);
  });
}
