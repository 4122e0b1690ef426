// The AI settings where no credential store can be reached: the screen says so, and a key typed
// with session-only keys on is kept for this run only, never stored.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { filesUnder, openAiSettings, shot, startAiPage } from "./aiPage.mjs";

const KEY = "sk-session-only-0123456789";

let run;
let page;

before(async () => {
  run = await startAiPage({ session: "no-bus" });
  page = run.page;
});

after(async () => {
  await run?.stop();
});

test("without a credential store the screen says so, refuses to store, and keeps a session-only key for this run", async () => {
  const prefs = await openAiSettings(page);
  await prefs.getByTestId("key-storage").filter({ hasText: "is not available" }).waitFor();
  assert.match(await prefs.getByTestId("key-storage").textContent(), /Turn on session-only keys to enter credentials for this run without storing them\.$/);

  const field = prefs.getByLabel("API Key");
  await field.fill(KEY);
  await field.press("Enter");
  await prefs.getByRole("status").filter({ hasText: "No OS credential store is available" }).waitFor();
  // A refused key stays in its field, to be saved once session-only keys are on.
  assert.equal(await field.inputValue(), KEY);

  await prefs.getByRole("checkbox", { name: "Session-only keys" }).check();
  await prefs.getByText("Keys typed now are kept in memory until the program ends, never stored.").waitFor();
  await field.fill(`${KEY} `);
  await field.press("Enter");
  await prefs.getByText("Kept for this session only", { exact: true }).waitFor();
  assert.equal(await field.inputValue(), "");
  assert.match(await field.getAttribute("placeholder"), /\(stored\)$/);
  await shot(page, "ai-06-session-only");
  for (const file of filesUnder(run.data.dir)) {
    assert.ok(!readFileSync(file).includes(KEY), `${file} holds no key`);
  }
});
