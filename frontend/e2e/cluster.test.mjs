// Clustering a shared file into populations from the gates panel, in a real browser, with the
// dialog's defaults: the populations are groups of cells rather than a few large ones and a tail
// of specks, listed from the largest down.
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

test("the Cluster dialog's defaults make populations the data hold, largest first", async () => {
  const { page } = run;
  await bench.openFile(FCS, "100715.fcs");
  await bench.drawn("scatter");
  await page.getByRole("button", { name: "Cluster…", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Cluster into Populations" });
  await dialog.getByRole("button", { name: "Create populations", exact: true }).click();
  await dialog.waitFor({ state: "detached", timeout: 120000 });

  const names = await page.getByTestId("gates-panel").locator("[data-gate-id] .name").allInnerTexts();
  assert.ok(names.length >= 2 && names.length <= 12, names.join(", "));
  assert.deepEqual(names, names.map((_, i) => `Cluster ${i + 1}`));
  const shares = [];
  // With one file open a gate's line shows its share of the file.
  for (const name of names) {
    const line = bench.row(name).getByTestId("gate-counts");
    await line.getByText(/[\d.]+%/).first().waitFor({ timeout: 30000 });
    shares.push(Number(/([\d.]+)%/.exec(await line.innerText())[1]));
  }
  assert.ok(shares.every((p) => p >= 1), `every population holds at least 1% of the events: ${shares.join(", ")}`);
  assert.deepEqual(shares, [...shares].sort((a, b) => b - a), "listed from the largest down");
});
