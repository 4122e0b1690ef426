// The Copilot panel, the AI settings with each provider's pane, the tutor with two articles, the
// quiz, the AI report, data check and batch panels and AI-guided gating in German, French, Spanish,
// Italian, European Portuguese, Danish, Dutch, Polish, Czech and Serbian, switched live from the
// Preferences dialog: no text spills out of its box, is clipped without an ellipsis or widens the
// page. Each screen leaves a screenshot in MORVANTIX_E2E_SHOTS to be looked at.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { choosePath } from "./app.mjs";
import { catalogueTexts, chooseLanguage, frames, misfits } from "./languagePage.mjs";
import { startWorkbench } from "./workbenchPage.mjs";

const root = resolve(import.meta.dirname, "..");
const dataDir = resolve(root, "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

let page;
let stop;
/** The text of a key in a language, placeholders filled. */
let text;

async function look(name, scope) {
  await frames(page);
  await page.locator(scope).first().screenshot({ path: join(shots, `ai-languages-${name}.png`) });
  const found = await misfits(page, scope);
  if (found.ellipsized.length) console.log(`${name}: shortened with an ellipsis:\n  ${found.ellipsized.join("\n  ")}`);
  return { spilled: found.spilled, clipped: found.clipped, pageWider: found.pageWider };
}

const fits = { spilled: [], clipped: [], pageWider: false };

/** Runs a command from the command palette by its name in the language; answers the dialog it opens. */
async function command(language, name, titleKey) {
  await page.keyboard.press("Control+k");
  const search = page.getByRole("textbox", { name: text(language, "app.palette.placeholder") });
  await search.fill(text(language, `app.commands.${name}`));
  await search.press("Enter");
  const dialog = page.getByRole("dialog", { name: text(language, titleKey) });
  await dialog.waitFor();
  return dialog;
}

before(async () => {
  text = await catalogueTexts(root);
  ({ page, stop } = await startWorkbench());
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  await choosePath(page, `${dataDir}/100715.fcs`, "Open");
  await page.locator("[data-plot='scatter'][data-state='drawn']").first().waitFor({ timeout: 60000 });
});

after(async () => {
  await stop?.();
});

for (const [from, language] of [
  ["en", "de"],
  ["de", "fr"],
  ["fr", "es"],
  ["es", "it"],
  ["it", "pt-PT"],
  ["pt-PT", "da"],
  ["da", "nl"],
  ["nl", "pl"],
  ["pl", "cs"],
  ["cs", "sr-Latn"],
]) {
  test(`${language}: the AI settings, the Copilot panel, the tutor, the quiz and the AI panels`, async () => {
    const prefs = await chooseLanguage(page, text, from, language, { keepOpen: true });
    await prefs.getByRole("button", { name: text(language, "settings.tabs.ai"), exact: true }).click();
    const providers = prefs.getByRole("tab");
    await providers.first().waitFor();
    const screens = {};
    for (let i = 0; i < (await providers.count()); i++) {
      await providers.nth(i).click();
      screens[`AI settings, provider ${i + 1}`] = await look(`${language}-settings-${i + 1}`, "[role='dialog']");
    }
    await prefs.getByRole("button", { name: text(language, "settings.tabs.general"), exact: true }).click();
    await page.keyboard.press("Escape");
    await prefs.waitFor({ state: "detached" });

    const copilot = page.getByTestId("copilot-panel");
    if (!(await copilot.isVisible())) await page.locator("button[aria-pressed]", { hasText: new RegExp(`^\\s*${text(language, "workspace.toolbar.ai")}\\s*$`) }).click();
    await copilot.getByText(text(language, "copilot.empty.copilotWithFile", { file: "100715.fcs" })).waitFor();
    screens.copilot = await look(`${language}-copilot`, "[data-testid='copilot-panel']");
    await copilot.getByRole("button", { name: new RegExp(text(language, "copilot.context.title")) }).click();
    await copilot.getByText(text(language, "copilot.context.researchQuestion")).waitFor();
    screens["copilot context"] = await look(`${language}-copilot-context`, "[data-testid='copilot-panel']");
    await copilot.getByRole("button", { name: new RegExp(text(language, "copilot.context.title")) }).click();

    await page.getByRole("button", { name: text(language, "app.toolbar.help"), exact: true }).click();
    await page.getByRole("menuitem", { name: text(language, "app.toolbar.tutor") }).click();
    const tutor = page.getByRole("dialog", { name: text(language, "tutor.panel.title") });
    await tutor.waitFor();
    screens["tutor topics"] = await look(`${language}-tutor`, "[role='dialog']");
    for (const article of ["doubletDiscrimination", "tCellPanel"]) {
      const title = text(language, `tutor.articles.${article}.title`);
      await page.getByTestId("tutor-article").filter({ hasText: title }).click();
      await tutor.getByRole("heading", { name: title }).waitFor();
      screens[`tutor ${article}`] = await look(`${language}-tutor-${article}`, "[role='dialog']");
      await tutor.getByRole("button", { name: `← ${text(language, "tutor.panel.back")}` }).click();
      await tutor.getByRole("button", { name: text(language, "tutor.panel.allTopics"), exact: true }).click();
    }
    await page.keyboard.press("Escape");
    await tutor.waitFor({ state: "detached" });

    const quiz = await command(language, "quiz", "tutor.quiz.title");
    await quiz.getByRole("heading", { name: text(language, "tutor.quiz.heading") }).waitFor();
    screens.quiz = await look(`${language}-quiz`, "[role='dialog']");
    await page.keyboard.press("Escape");
    await quiz.waitFor({ state: "detached" });

    for (const [name, panel] of [["report", "report"], ["dataCheck", "dataCheck"], ["batchInsights", "batch"]]) {
      const dialog = await command(language, name, `aiPanels.panels.${panel}.title`);
      screens[panel] = await look(`${language}-${panel}`, "[role='dialog']");
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }

    await page.getByTestId("ai-gating-button").click();
    await page.getByTestId("ai-gating").getByText(text(language, "aiPanels.gating.describe")).waitFor();
    screens["AI-guided gating"] = await look(`${language}-ai-gating`, "[data-testid='ai-gating']");
    await page.getByTestId("ai-gating-button").click();
    await page.getByTestId("ai-gating").waitFor({ state: "detached" });

    for (const [screen, found] of Object.entries(screens)) assert.deepEqual(found, fits, `${language} ${screen}`);
  });
}
