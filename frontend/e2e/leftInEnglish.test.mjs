// The page in German and Japanese in a real browser against the program in browser mode, with
// 100715.fcs open and a gate drawn: the main window, the page's own file dialogs (open and save),
// the AI-guided gating panel, the Copilot panel and the About dialog show no English text that the
// language translates, and the gating model's button shows its whole label. Each screen leaves a
// screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { catalogueTexts, chooseLanguage, englishLeftIn, misfits, shownTexts } from "./languagePage.mjs";
import { shotOf, startWorkbench, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const dataDir = resolve(root, "..", "..", "shared", "data", "fcs");

let page;
let stop;
let w;
/** The text of a key in a language, placeholders filled. */
let text;
let language = "en";

before(async () => {
  text = await catalogueTexts(root);
  let address;
  ({ address, page, stop } = await startWorkbench());
  w = workbench(page, address);
  await w.openFile(dataDir, "100715.fcs");
  await w.drawn("scatter");
  const area = await w.plotArea("scatter");
  await w.tool("rectangle");
  await w.drag(area.at(0.1, 0.1), area.at(0.6, 0.6));
  await w.row("Gate 1").getByTestId("gate-counts").getByText(/%/).waitFor({ timeout: 30000 });
});

after(async () => {
  await stop?.();
});

for (const tag of ["de", "ja"]) {
  test(`${tag}: no English is left on the screens, the page's own dialogs among them`, async () => {
    await chooseLanguage(page, text, language, tag);
    language = tag;
    const englishLeft = await englishLeftIn(root, tag);
    const left = {};
    const look = async (screen, scope) => {
      await w.frames();
      await shotOf(page, `left-in-english-${tag}-${screen}`);
      const found = englishLeft(await shownTexts(page, scope));
      if (found.length) left[screen] = found;
    };

    await page.getByText(text(tag, "plots.status.navigate"), { exact: true }).waitFor();
    await look("main");

    // The page's own file dialogs, as the program in a browser draws them; Cancel is their first button.
    const pageDialog = page.locator(".mvx-dialog-shade");
    await page.getByRole("button", { name: text(tag, "app.toolbar.openFile"), exact: true }).click();
    await pageDialog.locator("li").first().waitFor();
    await look("open-dialog", ".mvx-dialog-shade");
    await pageDialog.locator("button").first().click();
    await pageDialog.waitFor({ state: "detached" });
    await page.locator(`header button[title="${text(tag, "app.toolbar.saveTip")}"]`).click();
    await pageDialog.locator("li").first().waitFor();
    await look("save-dialog", ".mvx-dialog-shade");
    await pageDialog.locator("button").first().click();
    await pageDialog.waitFor({ state: "detached" });

    // The AI-guided gating panel: its texts, and the gating model's button showing all of its label.
    await page.getByTestId("ai-gating-button").click();
    await page.getByTestId("ai-gating").waitFor();
    await look("ai-gating", "[data-testid='ai-gating']");
    const cut = await misfits(page, "[data-testid='ai-gating']");
    assert.deepEqual({ spilled: cut.spilled, clipped: cut.clipped }, { spilled: [], clipped: [] }, `${tag}: the AI gating panel`);
    // Its label lies inside the button's padding on both sides: centred words that are too long
    // run into the padding and out past the edges, cut at both ends.
    const run = await page.getByTestId("run-gating-model").evaluate((b) => {
      const style = getComputedStyle(b);
      const box = b.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(b);
      const words = range.getBoundingClientRect();
      const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
      const right = box.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight);
      return { before: Math.max(0, Math.round(left - words.left)), after: Math.max(0, Math.round(words.right - right)) };
    });
    assert.deepEqual(run, { before: 0, after: 0 }, `${tag}: how far the gating model's button label runs past its padding (px)`);
    await page.keyboard.press("Escape");
    await page.getByTestId("ai-gating").waitFor({ state: "detached" });

    // The Copilot panel, with no provider set up.
    const copilot = page.locator("button[aria-pressed]", { hasText: new RegExp(`^\\s*${text(tag, "workspace.toolbar.ai")}\\s*$`) });
    await copilot.click();
    await page.getByTestId("copilot-panel").waitFor();
    await look("copilot", "[data-testid='copilot-panel']");
    await copilot.click();
    await page.getByTestId("copilot-panel").waitFor({ state: "detached" });

    await page.getByRole("button", { name: text(tag, "app.toolbar.help"), exact: true }).click();
    await page.getByRole("menuitem", { name: text(tag, "app.toolbar.about"), exact: true }).click();
    const about = page.getByRole("dialog", { name: text(tag, "app.about.title") });
    await about.waitFor();
    await look("about", "[role='dialog']");
    await page.keyboard.press("Escape");
    await about.waitFor({ state: "detached" });

    assert.deepEqual(left, {});
  });
}
