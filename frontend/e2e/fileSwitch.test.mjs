// Moving the plot from one file to another in a real browser on the shared files: the channels
// the plot shows follow to the other file, and a computed axis (a UMAP coordinate) the other file
// does not have gives way to that file's first plot, with a word saying so.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { shotOf, startWorkbench, workbench } from "./workbenchPage.mjs";

const SHARED = new URL("../../../shared/data/", import.meta.url).pathname;
let run;
let bench;

const shot = (name) => shotOf(run.page, name);

const axisButton = (axis) => run.page.getByRole("button", { name: new RegExp(`^${axis} axis: `) });
const axisName = async (axis) => /^[XY] axis: (.*) — change parameter or scale$/.exec(await axisButton(axis).getAttribute("aria-label"))?.[1];

before(async () => {
  run = await startWorkbench();
  bench = workbench(run.page, run.address);
});

after(async () => {
  await run?.stop();
});

test("a UMAP plot moved to a file without the embedding shows that file's FSC-A × SSC-A and says why", async () => {
  const { page } = run;
  await bench.openFile(`${SHARED}gatingml`, "data1.fcs");
  await bench.drawn("scatter");
  await page.getByRole("button", { name: "UMAP", exact: true }).click();
  const dialog = page.getByTestId("embedding-dialog");
  await page.getByRole("button", { name: "Compute UMAP", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 120000 });
  await page.getByRole("button", { name: /^X axis: UMAP/ }).waitFor({ timeout: 30000 });

  await bench.openFile(`${SHARED}fcs`, "100715.fcs");
  await bench.drawn("scatter");
  await page.getByRole("button", { name: "X axis: FSC-A — change parameter or scale" }).waitFor();
  assert.deepEqual([await axisName("X"), await axisName("Y")], ["FSC-A", "SSC-A"]);
  const notice = page.getByTestId("axis-notice");
  await notice.waitFor();
  const text = await notice.innerText();
  assert.match(text, /^100715\.fcs has no UMAP\S*, UMAP\S*, which was computed on another file, so the plot shows FSC-A × SSC-A\./);
  await shot("file-switch-umap");

  // Choosing axes answers the word; it does not come back on its own.
  await bench.pickAxis("Y", "CD3");
  await notice.waitFor({ state: "detached" });
});
