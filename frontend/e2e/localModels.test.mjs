// The local provider's screens against the running program: a stand-in engine built by the
// tests answers as the built-in engine, and a local server stands in for the model hub.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { chmodSync, copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { programPath } from "./app.mjs";
import { openAiSettings, shot, startAiPage } from "./aiPage.mjs";
import { smallModel } from "./ggufModel.mjs";

let run;
let page;
let hub;
const requested = [];

/** The model hub: it records what it is asked for and has nothing. */
function modelHub() {
  const server = createServer((request, response) => {
    requested.push(request.url);
    response.writeHead(404, { "Content-Type": "text/plain" });
    response.end("not here");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  hub = await modelHub();
  run = await startAiPage({
    env: { MORVANTIX_MODEL_DOWNLOAD_URL: `http://127.0.0.1:${hub.address().port}` },
    // The stand-in engine as the program's own engine, and one model file in the models folder.
    prepare: (dir) => {
      const appData = join(dir, "com.morvantix.fcs");
      mkdirSync(join(appData, "bin"), { recursive: true });
      copyFileSync(join(dirname(programPath()), "fake_llama_server"), join(appData, "bin", "llama-server"));
      chmodSync(join(appData, "bin", "llama-server"), 0o755);
      writeFileSync(join(appData, "bin", ".variant"), "linux-cpu");
      mkdirSync(join(appData, "models"), { recursive: true });
      writeFileSync(join(appData, "models", "tiny-test.gguf"), smallModel());
    },
  });
  page = run.page;
});

after(async () => {
  await run?.stop();
  await new Promise((resolve) => (hub ? hub.close(resolve) : resolve()));
});

function prefs() {
  return page.getByRole("dialog", { name: "Preferences" });
}

test("a model file is used by the built-in engine, which starts and answers the test", async () => {
  await openAiSettings(page);
  await prefs()
    .getByRole("tab", { name: /Local LLM/ })
    .click();
  await prefs().getByText("llama-server installed").waitFor();
  const models = prefs().getByRole("list", { name: "Your Models" });
  const row = models.getByRole("listitem").filter({ hasText: "tiny-test.gguf" });
  await row.getByRole("button", { name: "Use" }).click();
  await row.getByText("In use").waitFor();
  await prefs().getByTestId("ai-status").filter({ hasText: "Local LLM (Built-in)" }).waitFor();
  await prefs().getByRole("button", { name: "Test built-in engine" }).click();
  await prefs().getByTestId("local-test-result").waitFor({ timeout: 30000 });
  assert.equal(await prefs().getByTestId("local-test-result").textContent(), "Built-in engine connected: served tiny-test.gguf");
  const summary = prefs().getByTestId("runtime-summary");
  await summary.filter({ hasText: "Running on" }).waitFor();
  assert.match(await summary.textContent(), /Built-in engine.*tiny-test\.gguf/);
  await shot(page, "ai-03-local-engine");
});

// The hub has nothing: the download stops at the repository's metadata, before any file is asked
// for, and the reason is the failure the page shows. Progress and cancellation of a running
// download are covered by the download store's own tests.
test("a catalogue download the hub cannot vouch for offers Retry with the reason, and fetches no file", async () => {
  assert.ok(await run.has("ai_available_models"), "the program has the model catalogue command ai_available_models");
  const entry = prefs().getByTestId("catalogue-ministral-3-3b-q4");
  await entry.getByRole("button", { name: "Download" }).click();
  await entry.getByRole("button", { name: "Retry" }).waitFor({ timeout: 20000 });
  const repository = "mistralai/Ministral-3-3B-Instruct-2512-GGUF";
  const pinned = "eb599d408350ea2bb60452cb86be7c7b2fc28227"; // the catalogue's commit: no branch is looked up
  assert.equal(
    await entry.getByRole("alert").textContent(),
    `Could not verify Ministral 3 3B before downloading it: http://127.0.0.1:${hub.address().port}/api/models/${repository}/tree/${pinned} answered HTTP 404 Not Found. Nothing was downloaded. Try again; if it keeps failing, check your internet connection, proxy or firewall, and MORVANTIX_MODEL_DOWNLOAD_URL if it is set; or use Ollama.`,
  );
  const other = prefs().getByTestId("catalogue-qwen2.5-7b-q4");
  assert.equal(await other.getByRole("button", { name: "Download" }).isDisabled(), false);
  assert.equal(await other.getByRole("alert").count(), 0);
  assert.deepEqual(requested, [`/api/models/${repository}/tree/${pinned}`]);
  await shot(page, "ai-04-download-refused");
});

// The model in use is the only one: the core keeps the model selected for Local AI and says so.
// The engine builds' list is unreachable here, and nothing was asked: the pane still offers the
// builds, under the pinned release's names and sizes, with no installation's failure text.
test("the only model, in use, is kept with the core's refusal; the engine builds are offered without their list", async () => {
  const box = prefs().getByTestId("engine-box");
  const builds = box.locator("button.variant");
  await builds.first().waitFor();
  const offered = (await builds.allInnerTexts()).map((text) => text.replace(/\s+/g, " ").trim());
  assert.equal(offered.length, 2, offered.join(" | "));
  assert.ok(offered[0].startsWith("CPU Only (32 MB) In use"), offered[0]);
  assert.ok(offered[1].startsWith("Vulkan GPU (48 MB) Switch"), offered[1]);
  const pane = await prefs().innerText();
  for (const failure of ["Could not read the list of files", "nothing was downloaded", "left unchanged"]) assert.ok(!pane.includes(failure), failure);
  assert.equal(await box.getByRole("button", { name: "Check for available downloads" }).count(), 0);

  const row = prefs().getByRole("list", { name: "Your Models" }).getByRole("listitem").filter({ hasText: "tiny-test.gguf" });
  await row.getByText("In use").waitFor();
  await row.getByRole("button", { name: "Delete" }).click();
  const refusal = prefs().getByTestId("delete-error");
  await refusal.waitFor();
  assert.equal(
    (await refusal.innerText()).replace(/\s+/g, " ").trim(),
    "tiny-test.gguf is the model selected for Local AI, so it cannot be deleted. Select a different model first, then delete this one.",
  );
  await row.getByText("In use").waitFor();
  await shot(page, "ai-07-only-model-kept");
});
