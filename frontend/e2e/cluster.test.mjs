// Clustering a shared file into populations from the gates panel, in a real browser, with the
// dialog's defaults: k-means into twelve clusters, every one of them a population, however small.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startWorkbench, workbench } from "./workbenchPage.mjs";

const FCS = new URL("../../../shared/data/fcs/", import.meta.url).pathname;
let run;
let bench;

before(async () => {
  run = await startWorkbench();
  bench = workbench(run.page, run.address);
});

after(async () => {
  await run?.stop();
});

test("the Cluster dialog's defaults make twelve populations", async () => {
  const { page } = run;
  await bench.openFile(FCS, "100715.fcs");
  await bench.drawn("scatter");
  await page.getByRole("button", { name: "Cluster…", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Cluster into Populations" });
  await dialog.getByRole("button", { name: "Create populations", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 120000 });

  const names = await page.getByTestId("gates-panel").locator("[data-gate-id] .name").allInnerTexts();
  assert.equal(names.length, 12, names.join(", "));
  assert.deepEqual(
    [...names].sort((a, b) => Number(a.slice(8)) - Number(b.slice(8))),
    Array.from({ length: 12 }, (_, i) => `Cluster ${i + 1}`),
  );
});
