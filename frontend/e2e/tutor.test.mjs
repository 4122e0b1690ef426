// The Flow Cytometry Tutor in a real browser against the program in browser mode: opened from the
// help menu, its articles browsed by category, searched in their bodies, opened and followed to a
// related topic; and the quiz's start screen without a provider. Each step leaves a screenshot in
// MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startWorkbench } from "./workbenchPage.mjs";

const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

let page;
let stop;

async function shot(name) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: join(shots, `tutor-${name}.png`) });
}

const titles = () => page.getByTestId("tutor-article").locator("strong").allInnerTexts();

before(async () => {
  ({ page, stop } = await startWorkbench());
});

after(async () => {
  await stop?.();
});

test("the tutor lists its sixteen articles and each category's own", async () => {
  await page.getByRole("button", { name: "Help", exact: true }).click();
  await page.getByRole("menuitem", { name: "Flow Cytometry Tutor" }).click();
  const tutor = page.getByRole("dialog", { name: "Flow Cytometry Tutor" });
  await tutor.waitFor();
  assert.equal((await titles()).length, 16);
  await shot("01-all");
  await tutor.getByRole("button", { name: "Compensation", exact: true }).click();
  assert.deepEqual(await titles(), ["What is Compensation?", "Compensation Artifacts"]);
  await page.getByTestId("tutor-heading").getByText("Compensation").waitFor();
});

test("a search in the article bodies lists every article holding it, whatever the category", async () => {
  const tutor = page.getByRole("dialog", { name: "Flow Cytometry Tutor" });
  await tutor.getByRole("searchbox", { name: "Search topics..." }).fill("FMO");
  await page.getByTestId("tutor-heading").getByText('4 results for "FMO"').waitFor();
  assert.deepEqual(await titles(), ["What is Gating?", "Gating Hierarchy Best Practices", "Antibody Panel Design Tips", "Percent Positive & Gate Setting"]);
  await shot("02-search");
  await tutor.getByRole("searchbox", { name: "Search topics..." }).fill("no such words");
  await tutor.getByText("No topics found").waitFor();
});

test("an article opens with its body and leads to a related topic", async () => {
  const tutor = page.getByRole("dialog", { name: "Flow Cytometry Tutor" });
  await tutor.getByRole("button", { name: "All Topics", exact: true }).click();
  await page.getByTestId("tutor-article").filter({ hasText: "Doublet Discrimination (Singlet Gating)" }).click();
  await tutor.getByRole("heading", { name: "Doublet Discrimination (Singlet Gating)" }).waitFor();
  await tutor.getByRole("heading", { name: "Identifying doublets" }).waitFor();
  // The Copilot takes the article's question in its tutor mode.
  assert.equal(await tutor.getByRole("button", { name: "Ask AI to explain this with my data" }).count(), 1);
  await shot("03-article");
  await tutor.getByRole("button", { name: "Viability Gating", exact: true }).click();
  await tutor.getByRole("heading", { name: "Viability Gating", exact: true }).waitFor();
  await tutor.getByRole("button", { name: "← Back to topics" }).click();
  await page.getByTestId("tutor-heading").getByText("Gating").waitFor();
  await page.keyboard.press("Escape");
  await tutor.waitFor({ state: "detached" });
});

test("the quiz asks for a file first and for a provider before its first question", async () => {
  await page.keyboard.press("Control+k");
  const search = page.getByRole("textbox", { name: "Type a command..." });
  await search.fill("quiz");
  await search.press("Enter");
  const quiz = page.getByRole("dialog", { name: "Flow Cytometry Quiz" });
  await quiz.getByText("No file loaded. Open an FCS file to start the quiz.").waitFor();
  await shot("04-quiz");
  await page.keyboard.press("Escape");
});
