// The workbench in a real browser against the program in browser mode: opening real FCS files
// through the page's open dialog, the Files panel, the keywords dialog, display names, a resized
// panel that survives a reload, the recent-files menu and the unsaved-changes prompt on close.
// Each step leaves a screenshot in MORVANTIX_E2E_SHOTS (default: a folder in the system's temp).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

let data;
let app;
let browser;
let page;

// Every visible text comes from the catalogue: a key shown as such means a missing entry.
const RAW_KEY = /\b(?:common|settings|app|workspace|gating|plots|errors)\.[a-z][A-Za-z0-9]*\.[A-Za-z0-9.]+/;

async function shot(name) {
  await page.screenshot({ path: join(shots, `${name}.png`) });
  const text = await page.evaluate(() => document.body.innerText);
  assert.doesNotMatch(text, RAW_KEY, `a catalogue key is shown in ${name}`);
}

async function boot(url) {
  await page.goto(url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
}

before(async () => {
  data = tempDataHome();
  app = startBrowserMode(data.env);
  const address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: "dark" });
  page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await boot(address.url);
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("the welcome screen in the dark theme", async () => {
  assert.equal(await page.evaluate(() => document.documentElement.className), "dark");
  assert.equal(await page.title(), "Morvantix FCS");
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(background, "rgb(26, 26, 46)");
  await page.getByText("Drop FCS files here").waitFor();
  await page.getByText("No files open").waitFor();
  await shot("01-welcome");
});

test("two files open through the open dialog and are listed with their event counts", async () => {
  await page.getByRole("button", { name: "Open File", exact: true }).click();
  const field = page.getByRole("textbox", { name: "Path" });
  await field.fill(`${dataDir}/`);
  await field.press("Enter");
  await page.getByText("miltenyi_fcs31.fcs", { exact: true }).click();
  await page.getByText("100715.fcs", { exact: true }).click();
  await shot("02-open-dialog");
  await page.getByRole("button", { name: "Open", exact: true }).click();

  const items = page.locator("[data-file-id]");
  await items.nth(1).waitFor();
  assert.deepEqual(await items.locator(".name").allInnerTexts(), ["miltenyi_fcs31.fcs", "100715.fcs"]);
  assert.deepEqual(await items.locator(".events").allInnerTexts(), ["10.0K events", "65.0K events"]);
  assert.equal(await page.title(), "* 2 files - Morvantix FCS");
  // The last file opened is active; its header shows the full count in the number format (the
  // plot's footer shows it too, so the header's own field is looked at).
  const headerEvents = page.locator(".bar .item", { hasText: "Events:" });
  await headerEvents.getByText("65,016", { exact: true }).waitFor();
  await shot("03-two-files");

  // Its spillover keyword cannot be read: the file's notice says why.
  const notice = page.locator(".notice").filter({ hasText: "miltenyi_fcs31.fcs" });
  assert.match(await notice.innerText(), /The spillover matrix in this file \(\$SPILLOVER\) could not be read: it declares/);
  await items.nth(0).click();
  await headerEvents.getByText("10,000", { exact: true }).waitFor();
  await shot("04-first-file-active");
});

test("the keywords dialog lists and filters the file's keywords", async () => {
  await page.getByRole("button", { name: "Keywords" }).click();
  const dialog = page.getByRole("dialog", { name: "FCS Keywords" });
  await dialog.locator("tbody tr").first().waitFor();
  const total = await dialog.locator("tbody tr").count();
  assert.ok(total > 20, `${total} keywords`);
  assert.equal(await dialog.locator(".badge").innerText(), `${total} keywords`);
  await dialog.getByRole("searchbox").fill("$P5");
  const shown = await dialog.locator("tbody tr").count();
  assert.ok(shown > 0 && shown < total);
  assert.equal(await dialog.getByText(/^Showing /).innerText(), `Showing ${shown} of ${total}`);
  await shot("05-keywords");
  await dialog.getByRole("searchbox").fill("no such keyword");
  await dialog.getByText("No keywords match “no such keyword”").waitFor();
  await dialog.getByRole("button", { name: "Close" }).last().click();
  assert.equal(await dialog.count(), 0);
});

test("a parameter's display name is renamed and kept", async () => {
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Edit Parameter Names" });
  const field = dialog.getByRole("textbox", { name: "Display Name FSC-A" });
  assert.equal(await field.inputValue(), "FSC-A");
  await field.fill("Forward scatter");
  await shot("06-parameter-names");
  await dialog.getByRole("button", { name: "Apply Changes" }).click();
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  assert.equal(await dialog.getByRole("textbox", { name: "Display Name FSC-A" }).inputValue(), "Forward scatter");
  await dialog.getByRole("button", { name: "Cancel" }).click();
});

test("the command palette filters commands", async () => {
  await page.keyboard.press("Control+k");
  const search = page.getByRole("textbox", { name: "Type a command..." });
  await search.fill("polygon");
  const rows = page.getByRole("dialog", { name: "Command palette" }).getByRole("option");
  assert.deepEqual(await rows.locator(".name").allInnerTexts(), ["Draw Polygon Gate"]);
  await search.fill("shortcuts");
  await shot("07-palette");
  await search.press("Enter");
  await page.getByRole("dialog", { name: "Keyboard Shortcuts" }).waitFor();
  await shot("08-shortcuts");
  await page.keyboard.press("Escape");
});

test("Open AI Tutor Chat opens the Copilot in Tutor mode, and turns an open Copilot to it", async () => {
  const run = async (name) => {
    await page.keyboard.press("Control+k");
    const search = page.getByRole("textbox", { name: "Type a command..." });
    await search.fill(name);
    await search.press("Enter");
  };
  const panel = page.getByTestId("copilot-panel");
  const tutorActive = () => panel.getByRole("button", { name: "Tutor", exact: true }).evaluate((b) => b.classList.contains("active"));
  await run("Open AI Tutor Chat");
  await panel.waitFor();
  assert.equal(await tutorActive(), true);
  await panel.getByRole("button", { name: "Copilot", exact: true }).click();
  assert.equal(await tutorActive(), false);
  await run("Open AI Tutor Chat");
  await page.waitForFunction(() => document.querySelector("[data-testid='copilot-panel'] .modes button.active")?.textContent?.trim() === "Tutor");
  await run("Toggle AI Copilot");
  await panel.waitFor({ state: "detached" });
  await run("Toggle AI Copilot");
  await panel.waitFor();
  assert.equal(await tutorActive(), false, "a Copilot opened as such starts in Copilot mode");
  await run("Toggle AI Copilot");
  await panel.waitFor({ state: "detached" });
});

test("Preferences switch the theme; the getting-started guide and About open from the help menu", async () => {
  await page.getByRole("button", { name: "Preferences" }).click();
  const prefs = page.getByRole("dialog", { name: "Preferences" });
  await prefs.getByRole("button", { name: "Appearance" }).click();
  await prefs.getByRole("button", { name: "Light" }).click();
  assert.equal(await page.evaluate(() => document.documentElement.className), "light");
  await prefs.getByRole("button", { name: "General" }).click();
  await shot("09-preferences-light");
  await prefs.getByRole("button", { name: "Done" }).click();
  await page.getByRole("button", { name: "Toggle light/dark theme" }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem("morvantix-theme")), "dark");

  await page.getByRole("button", { name: "Help" }).click();
  await page.getByRole("menuitem", { name: "Getting Started" }).click();
  await page.getByRole("dialog", { name: "Getting Started" }).waitFor();
  await shot("10-getting-started");
  await page.getByRole("button", { name: "Get Started" }).click();
  await page.getByRole("button", { name: "Help" }).click();
  await page.getByRole("menuitem", { name: "About Morvantix" }).click();
  await page.getByRole("dialog", { name: "About" }).getByText("Version 0.5.0", { exact: true }).waitFor();
  await shot("11-about");
  // The licences open over About and close again; Escape then still closes About.
  const about = page.getByRole("dialog", { name: "About" });
  await about.getByRole("button", { name: "View third-party licences" }).click();
  const licences = page.getByRole("dialog", { name: "Third-party licences" });
  await licences.getByRole("button", { name: "Close", exact: true }).last().click();
  await licences.waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  await about.waitFor({ state: "detached" });
});

test("a resized sidebar keeps its width after a reload", async () => {
  const sidebar = page.locator("aside.sidebar");
  const before = (await sidebar.boundingBox()).width;
  const bar = page.getByRole("separator", { name: "Resize sidebar" });
  const box = await bar.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 40, box.y + 200, { steps: 4 });
  await page.mouse.move(box.x + box.width / 2 + 84, box.y + 200, { steps: 4 });
  await page.mouse.up();
  const widened = (await sidebar.boundingBox()).width;
  assert.equal(widened, before + 84);

  await boot(page.url());
  assert.equal((await sidebar.boundingBox()).width, widened);
  await page.getByText("Recent files").waitFor();
  await page.keyboard.press("Control+k");
  await page.getByRole("textbox", { name: "Type a command..." }).fill("gate");
  const rows = page.getByRole("dialog", { name: "Command palette" }).getByRole("option");
  assert.deepEqual(await rows.locator(".reason").allInnerTexts(), Array(6).fill("open a file first"));
  await shot("12-palette-without-file");
  await page.keyboard.press("Escape");
});

test("dropping files on the window opens the FCS files among them", async () => {
  const emit = (event, payload) => page.evaluate(([e, p]) => window.__MORVANTIX_BRIDGE__.emit(e, p), [event, payload]);
  await emit("morvantix://drag-enter", { paths: [], position: { x: 10, y: 10 } });
  await page.getByText("Drop to open").waitFor();
  await shot("13-drag-over");
  await emit("morvantix://drag-drop", { paths: [join(dataDir, "notes.txt")], position: { x: 10, y: 10 } });
  await page.getByText("Only .fcs files can be opened by dropping them here. Skipped: notes.txt.").waitFor();
  await emit("morvantix://drag-drop", { paths: [join(dataDir, "fortessa_fcs30.fcs"), "/tmp/x.txt"], position: { x: 1, y: 1 } });
  await page.locator("[data-file-id]").filter({ hasText: "fortessa_fcs30.fcs" }).waitFor();
  await shot("14-dropped-file");
});

test("a file reopened from the recent list, files grouped, then closing asks about unsaved changes", async () => {
  await page.getByRole("button", { name: "Recent files" }).click();
  await shot("15-recent-menu");
  await page.getByRole("menuitem").filter({ hasText: "miltenyi_fcs31.fcs" }).click();
  await page.locator("[data-file-id]").nth(1).waitFor();

  // Both files selected go into a new group; the menu of a file offers the groups.
  const items = page.locator("[data-file-id]");
  await items.nth(0).click({ modifiers: ["Control"] });
  await items.nth(1).click({ modifiers: ["Control"] });
  await page.getByText("2 selected").waitFor();
  await page.getByRole("button", { name: "+ New Group" }).click();
  const prompt = page.getByRole("dialog", { name: "New group" });
  await prompt.getByRole("textbox", { name: "Group name" }).fill("  Day 0 controls ");
  await shot("16-new-group");
  await prompt.getByRole("button", { name: "Create" }).click();
  const group = page.locator(".group").filter({ hasText: "Day 0 controls" });
  assert.equal(await group.locator("[data-file-id]").count(), 2);
  await group.locator("[data-file-id]").first().click({ button: "right" });
  await page.getByRole("menu").getByText("Remove from group").waitFor();
  await shot("17-file-menu");
  await page.keyboard.press("Escape");

  // Dragging a file out of the group onto the ungrouped area takes it out of the group.
  const from = await group.locator("[data-file-id]").first().boundingBox();
  const to = await page.locator(".ungrouped").boundingBox();
  await page.mouse.move(from.x + 40, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 40, to.y + to.height / 2, { steps: 6 });
  await page.mouse.up();
  assert.equal(await group.locator("[data-file-id]").count(), 1);
  assert.equal(await page.locator(".ungrouped [data-file-id]").count(), 1);

  await page.evaluate(() => window.__MORVANTIX_BRIDGE__.emit("morvantix://close-requested"));
  const unsaved = page.getByRole("dialog").filter({ hasText: "You have unsaved changes. What would you like to do?" });
  await unsaved.waitFor();
  assert.deepEqual(await unsaved.getByRole("button").allInnerTexts(), ["Save", "Don't Save", "Cancel"]);
  await shot("18-unsaved-prompt");
  await unsaved.getByRole("button", { name: "Cancel" }).click();
  assert.equal(await page.locator("[data-file-id]").count(), 2, "the window stays with its files");
});
