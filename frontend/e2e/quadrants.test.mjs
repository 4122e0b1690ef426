// Quadrant gates in a real browser (software WebGL) against the program in browser mode: CD4 x CD8
// quadrants on 100715.fcs, whose log CD4 axis reaches past the axis range (the events beyond the
// range's end are still drawn). Each quadrant's region is shaded out to the plot's edges, on
// screen and in the exported figure, and the crosshair runs across the whole plot.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { choosePath, fileWritten } from "./app.mjs";
import { decodePng } from "./pngPixels.mjs";
import { shotOf, startWorkbench, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const NAMES = ["CD4+ CD8+", "CD4- CD8+", "CD4- CD8-", "CD4+ CD8-"];

let page;
let stop;
let data;
let w;

before(async () => {
  let address;
  ({ address, data, page, stop } = await startWorkbench());
  w = workbench(page, address);
  await w.openFile(dataDir, "100715.fcs");
  await w.drawn("scatter");
  await w.pickAxis("X", "CD4");
  await w.drawn("scatter");
  await w.pickAxis("Y", "CD8");
  await w.drawn("scatter");
  const area = await w.plotArea("scatter");
  await w.tool("quadrant");
  const centre = area.at(0.45, 0.45);
  await page.mouse.click(centre.x, centre.y);
  await page.keyboard.press("Escape");
  for (const name of NAMES) await w.row(name).getByTestId("gate-counts").getByText(/%/).waitFor({ timeout: 30000 });
  await w.drawn("scatter");
});

after(async () => {
  await stop?.();
});

test("on screen, every quadrant is shaded out to the corner of the plot on its side", async () => {
  // The plot as it stands once the statistics table has opened below it.
  const { v } = await w.plotArea("scatter");
  // Just inside each corner of the plot: upper right is quadrant 0, upper left 1, lower left 2, lower right 3.
  const corners = [
    [v.x + v.width - 4, v.y + 4],
    [v.x + 4, v.y + 4],
    [v.x + 4, v.y + v.height - 4],
    [v.x + v.width - 4, v.y + v.height - 4],
  ];
  const clip = { x: Math.floor(v.x), y: Math.floor(v.y), width: Math.floor(v.width), height: Math.floor(v.height) };
  const pixels = async () => {
    await w.frames();
    const png = decodePng(await page.screenshot({ clip }));
    return corners.map(([x, y]) => {
      const i = (Math.round(y - clip.y) * png.width + Math.round(x - clip.x)) * png.channels;
      return [png.data[i], png.data[i + 1], png.data[i + 2]];
    });
  };
  await shotOf(page, "quadrants-shaded");
  const shaded = await pixels();
  for (const name of NAMES) {
    await w.row(name).getByRole("treeitem").hover();
    await w.row(name).getByRole("button", { name: "Hide gate on plots" }).click();
  }
  await page.mouse.move(0, 0);
  const bare = await pixels();
  const unshaded = NAMES.filter((_, q) => shaded[q].every((c, k) => c === bare[q][k]));
  assert.deepEqual(unshaded, [], `corners the shading does not reach: shaded ${JSON.stringify(shaded)}, bare ${JSON.stringify(bare)}`);
  for (const name of NAMES) {
    await w.row(name).getByRole("treeitem").hover();
    await w.row(name).getByRole("button", { name: "Show gate on plots" }).click();
  }
  await w.drawn("scatter");
});

test("in the exported figure, every region reaches the plot's edges and the crosshair crosses it", async () => {
  await page.locator("button[title='Export plot']").first().click();
  await page.getByRole("menuitem", { name: "Export as SVG" }).click();
  const popover = page.getByTestId("export-settings");
  await popover.waitFor();
  await popover.getByRole("button", { name: "Export", exact: true }).click();
  const target = join(data.dir, "quadrants.svg");
  await choosePath(page, target, "Save");
  await fileWritten(target, "the figure");
  const svg = readFileSync(target, "utf8");
  const number = (text, name) => Number(new RegExp(`\\b${name}="(-?[\\d.]+)"`).exec(text)[1]);
  const plot = /<clipPath id="plot-clip"><rect ([^>]*)\/>/.exec(svg)[1];
  const edges = { left: number(plot, "x"), top: number(plot, "y") };
  edges.right = edges.left + number(plot, "width");
  edges.bottom = edges.top + number(plot, "height");
  const regions = [1, 2, 3, 4].map((n) => {
    const rect = new RegExp(`<rect id="gate-${n}" ([^>]*)/>`).exec(svg)[1];
    const x = number(rect, "x");
    const y = number(rect, "y");
    return { left: x, top: y, right: x + number(rect, "width"), bottom: y + number(rect, "height") };
  });
  const near = (a, b) => Math.abs(a - b) < 0.01;
  // Upper right reaches the right and top edges, upper left the left and top, and so on.
  const reaches = regions.map((r, q) => [
    near(q === 0 || q === 3 ? r.right : r.left, q === 0 || q === 3 ? edges.right : edges.left),
    near(q <= 1 ? r.top : r.bottom, q <= 1 ? edges.top : edges.bottom),
  ]);
  assert.deepEqual(reaches, [
    [true, true],
    [true, true],
    [true, true],
    [true, true],
  ]);
  const [, vx, vy0, vy1, hx0, hy, hx1] = /id="gate-1-crosshair" d="M(-?[\d.]+) (-?[\d.]+)V(-?[\d.]+)M(-?[\d.]+) (-?[\d.]+)H(-?[\d.]+)"/.exec(svg).map(Number);
  assert.deepEqual([Math.min(vy0, vy1), Math.max(vy0, vy1), Math.min(hx0, hx1), Math.max(hx0, hx1)], [edges.top, edges.bottom, edges.left, edges.right]);
  // The regions meet at the crosshair's centre.
  assert.ok(near(regions[0].left, vx) && near(regions[0].bottom, hy), `the upper right region starts at the centre (${vx}, ${hy})`);
});
