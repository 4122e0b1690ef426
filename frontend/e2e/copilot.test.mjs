// The Copilot panel against the running program, with a local server answering as Anthropic's API
// from a script: a gating conversation proposes gates, some are approved and others skipped, the
// approved gates appear with their counts, and the conversation is exported and read back.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { callCore, chromiumArgs, chromiumPath, choosePath, startBrowserMode, tempDataHome } from "./app.mjs";
import { writeFcsFile } from "./fcsFile.mjs";
import { catalogueTexts, chooseLanguage } from "./languagePage.mjs";
import { decodePng } from "./pngPixels.mjs";
import { workbench } from "./workbenchPage.mjs";

const KEY = "sk-ant-e2e-copilot-0123456789";
const session = new URL("../../test_support/test_session.sh", import.meta.url).pathname;
const box = (name, x0, x1, y0, y1, extra = {}) => ({
  name,
  gate_type: "rectangle",
  x_parameter_index: 0,
  y_parameter_index: 1,
  coordinates: { x_min: x0, x_max: x1, y_min: y0, y_max: y1 },
  ...extra,
});
const range = (name, min, max) => ({ name, gate_type: "range", x_parameter_index: 0, coordinates: { min, max } });
// The gates the scripted assistant proposes: a scatter box, two forward-scatter ranges (a second
// scatter box on the same channels would be a repeat of the first) and one without coordinates.
const PROPOSED = [
  box("Small cells", 30000, 90000, 5000, 45000),
  range("Big cells", 90000, 200000),
  range("Big and bright", 120000, 200000),
  { name: "Guess", gate_type: "range", x_parameter_index: 0 },
];

// A parent and a child named after it, proposed in one round; then the parent again, word for word.
const CORE = box("Scatter core", 35000, 85000, 8000, 42000);
const INNER = { ...box("Bright events", 1000, 200000, 1000, 300000, { parent_gate_name: "Scatter core" }), x_parameter_index: 2, y_parameter_index: 3 };
const NESTED = [[CORE, INNER], [CORE]];
/** The tool results of the nested conversation, by round, as the model read them. */
const nestedResults = [];

// The figure the assistant asks Graph Builder for when the analyst asks for one.
const FIGURE = { measure: "expression", parameter: "FSC-A", compare_by: "gates", gates: ["Big cells", "Big and bright"], chart_type: "bar", test: "t_test" };

let data;
let app;
let browser;
let page;
let provider;
let files;
/** The text of a catalogue key in a language. */
let text;
const LANGUAGES = ["en", "de", "fr", "es", "it", "pt-PT", "pt-BR", "sv", "da", "nl", "pl", "cs", "sr-Latn", "ja", "zh-Hans", "ko"];
const requests = [];
/** What the page's security policy had to block: nothing, when the page itself made nothing live. */
const blocked = [];
/** The tool results of the assistant's build_figure calls, as the model read them. */
const figureResults = [];
/** The tool results of its export_figure calls. */
const exportResults = [];
/** The counts of the approved gates, as the statistics table shows them. */
const counts = {};

/** The count the statistics table shows for a gate, once it is there. */
async function tableCount(name) {
  const row = page.getByRole("row").filter({ has: page.getByRole("cell", { name, exact: true }) });
  await row.getByText(/^\d[\d,]*$/).first().waitFor({ timeout: 30000 });
  return Number((await row.getByText(/^\d[\d,]*$/).first().textContent()).replace(/,/g, ""));
}

/** Answers as Anthropic's API: the classifier's question, then the tool calls, then the summary. */
function anthropic() {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      response.setHeader("Content-Type", "application/json");
      if (request.method === "GET") return response.end(JSON.stringify({ data: [{ id: "claude-sonnet-5" }] }));
      const sent = JSON.parse(body || "{}");
      requests.push(sent);
      // Each round of tool calls the assistant made so far.
      const rounds = (sent.messages ?? []).filter((m) => m.role === "assistant" && Array.isArray(m.content) && m.content.some((c) => c.type === "tool_use")).length;
      const usage = { input_tokens: 100, output_tokens: 20 };
      const calls = (gates, round) => gates.map((input, i) => ({ type: "tool_use", id: `toolu_${round}_${i}`, name: "create_gate", input }));
      const messages = sent.messages ?? [];
      const asked = messages.findLast((m) => m.role === "user" && typeof m.content === "string")?.content ?? "";
      const results = (messages.at(-1)?.content ?? []).filter?.((c) => c.type === "tool_result") ?? [];
      if (!sent.tools?.length) {
        response.end(JSON.stringify({ content: [{ type: "text", text: '{"intent": "action", "confidence": 0.95}' }], stop_reason: "end_turn", usage }));
      } else if (asked.includes("core of the events")) {
        // The rounds of this request only: the conversation before it holds the earlier gates.
        const own = messages.slice(messages.findLastIndex((m) => m.role === "user" && typeof m.content === "string"));
        const round = own.filter((m) => m.role === "assistant" && Array.isArray(m.content) && m.content.some((c) => c.type === "tool_use")).length;
        // The results of the last round: every tool result after the assistant's last tool calls.
        const after = own.slice(own.findLastIndex((m) => m.role === "assistant") + 1).flatMap((m) => (Array.isArray(m.content) ? m.content : []));
        const answered = after.filter((c) => c.type === "tool_result");
        if (round > 0) nestedResults[round - 1] = answered.map((r) => (typeof r.content === "string" ? r.content : JSON.stringify(r.content)));
        if (round < NESTED.length) return response.end(JSON.stringify({ content: calls(NESTED[round], `n${round}`), stop_reason: "tool_use", usage }));
        response.end(JSON.stringify({ content: [{ type: "text", text: "I proposed **Scatter core** and **Bright events** inside it." }], stop_reason: "end_turn", usage }));
      } else if (asked.includes("Export the figure") && results.length === 0) {
        response.end(JSON.stringify({ content: [{ type: "tool_use", id: "toolu_export", name: "export_figure", input: { format: "png" } }], stop_reason: "tool_use", usage }));
      } else if (asked.includes("Export the figure")) {
        for (const result of results) exportResults.push(typeof result.content === "string" ? result.content : JSON.stringify(result.content));
        response.end(JSON.stringify({ content: [{ type: "text", text: "The figure is saved." }], stop_reason: "end_turn", usage }));
      } else if (asked.includes("figure") && results.length === 0) {
        response.end(JSON.stringify({ content: [{ type: "tool_use", id: "toolu_figure", name: "build_figure", input: FIGURE }], stop_reason: "tool_use", usage }));
      } else if (asked.includes("figure")) {
        for (const result of results) figureResults.push(typeof result.content === "string" ? result.content : JSON.stringify(result.content));
        response.end(JSON.stringify({ content: [{ type: "text", text: "The figure compares FSC-A of **Big cells** and **Big and bright**." }], stop_reason: "end_turn", usage }));
      } else if (asked.includes("logicle") && results.length === 0) {
        // Both axes, and an axis left empty, which the page must not report as applied.
        const steps = [
          { axis: "both", transform_type: "logicle" },
          { axis: "", transform_type: "log" },
        ];
        response.end(JSON.stringify({ content: steps.map((input, i) => ({ type: "tool_use", id: `toolu_t${i}`, name: "set_transform", input })), stop_reason: "tool_use", usage }));
      } else if (asked.includes("logicle")) {
        response.end(JSON.stringify({ content: [{ type: "text", text: "Approve the steps to change the scales." }], stop_reason: "end_turn", usage }));
      } else if (rounds === 0) {
        response.end(JSON.stringify({ content: calls(PROPOSED, 0), stop_reason: "tool_use", usage }));
      } else {
        const text = "I proposed **three gates** on `FSC-A` vs `SSC-A`.\n\n<img src=x onerror=\"window.__hacked=1\">";
        response.end(JSON.stringify({ content: [{ type: "text", text }], stop_reason: "end_turn", usage }));
      }
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function shot(name) {
  const dir = process.env.MORVANTIX_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/**
 * How far a button's text stands out from its background, from a screenshot of it: the spread of
 * its pixels' luminance between the 5th and the 95th percentile (0 to 255).
 */
function contrastOf(png) {
  const { width, height, channels, data } = decodePng(png);
  const lum = [];
  for (let i = 0; i < width * height; i++) lum.push(0.2126 * data[i * channels] + 0.7152 * data[i * channels + 1] + 0.0722 * data[i * channels + 2]);
  lum.sort((a, b) => a - b);
  return lum[Math.floor(lum.length * 0.95)] - lum[Math.floor(lum.length * 0.05)];
}

/** How a button shows its text: on how many lines, and whether any of it is cut off. */
function layoutOf(button) {
  return button.evaluate((b) => {
    const range = document.createRange();
    range.selectNodeContents(b);
    return { lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size, cut: b.scrollWidth > b.clientWidth };
  });
}

before(async () => {
  text = await catalogueTexts(new URL("..", import.meta.url).pathname);
  provider = await anthropic();
  data = tempDataHome();
  files = mkdtempSync(join(tmpdir(), "morvantix-copilot-"));
  writeFcsFile(join(files, "pbmc_07.fcs"), 20000);
  app = startBrowserMode(
    { ...data.env, TMPDIR: data.dir, MORVANTIX_ANTHROPIC_URL: `http://127.0.0.1:${provider.address().port}` },
    { wrapper: ["sh", session, "keyring"] },
  );
  const address = await app.address;
  const configured = await callCore(address, "copilot-test", "ai_set_credential", { providerType: "claude", field: "api_key", value: KEY });
  // Claude answers the Copilot: the settings as the AI settings dialog leaves them.
  const providers = configured.providers.map((p) => (p.provider_type === "claude" ? { ...p, enabled: true, model: "claude-sonnet-5" } : p));
  await callCore(address, "copilot-test", "ai_save_settings", { settings: { ...configured, active_provider: "claude", providers } });
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (error) => console.error("page error:", error));
  page.on("console", (message) => {
    if (/Content Security Policy/i.test(message.text())) blocked.push(message.text());
  });
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
});

after(async () => {
  await browser?.close();
  await app?.stop();
  await new Promise((resolve) => (provider ? provider.close(resolve) : resolve()));
  data?.remove();
  if (files) rmSync(files, { recursive: true, force: true });
});

test("a gating conversation: approve some steps, skip others, the gates appear with their counts", async () => {
  const bench = workbench(page, await app.address);
  await bench.openFile(files, "pbmc_07.fcs");
  await page.locator("button[aria-pressed]", { hasText: /^\s*AI\s*$/ }).click();
  const panel = page.getByTestId("copilot-panel");
  await panel.getByText("Analyzing pbmc_07.fcs.", { exact: false }).waitFor();
  await shot("copilot-01-empty");
  // The header fits the panel at its default width: one row, no word wrapped, nothing cut off.
  const header = await panel.locator("header").evaluate((h) => ({
    overflow: h.scrollWidth - h.clientWidth,
    // Every button overlaps every other vertically.
    oneRow: (() => {
      const rects = [...h.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
      return Math.max(...rects.map((r) => r.top)) < Math.min(...rects.map((r) => r.bottom));
    })(),
    wrapped: [...h.querySelectorAll("button")].filter((b) => {
      const range = document.createRange();
      range.selectNodeContents(b);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
    }).map((b) => b.textContent.trim()),
    cut: [...h.querySelectorAll("button")].filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.textContent.trim()),
  }));
  assert.deepEqual(header, { overflow: 0, oneRow: true, wrapped: [], cut: [] });

  // With nothing typed, Send is disabled and looks it: its text stands out from its background far
  // less than once there is something to send.
  const sendButton = panel.getByRole("button", { name: "Send", exact: true });
  assert.equal(await sendButton.isDisabled(), true);
  const idle = contrastOf(await sendButton.screenshot());
  await panel.getByRole("textbox").fill("Draw a box around the small cells and one around the big cells, please.");
  assert.equal(await sendButton.isEnabled(), true);
  await page.mouse.move(0, 0);
  const ready = contrastOf(await sendButton.screenshot());
  assert.ok(idle < 0.5 * ready, `the disabled Send shows a contrast of ${idle.toFixed(1)}, the enabled one ${ready.toFixed(1)}`);
  await sendButton.click();
  const reply = panel.getByTestId("copilot-reply");
  await reply.waitFor({ timeout: 60000 });
  // The reply is sanitised Markdown: emphasis kept, the injected markup shown as text, so no
  // image is made and no handler is left for the security policy to block.
  assert.equal(await reply.locator("strong").first().textContent(), "three gates");
  assert.equal(await page.evaluate(() => window.__hacked), undefined);
  assert.equal(await reply.locator("img").count(), 0);
  await reply.getByText('<img src=x onerror="window.__hacked=1">', { exact: false }).waitFor();
  assert.deepEqual(blocked, []);
  const toolTurn = requests.find((r) => r.tools?.length);
  assert.ok(toolTurn.tools.some((t) => t.name === "create_gate"), "the Copilot offers its gate tools");

  const steps = panel.getByTestId("copilot-steps").locator("li");
  await shot("copilot-02-proposed");
  // "Apply all" stays on one line beside the card's title at the panel's default width, in English
  // and in the language whose text for it is longest.
  const longest = LANGUAGES.reduce((a, b) => (text(b, "copilot.actions.applyAll").length > text(a, "copilot.actions.applyAll").length ? b : a));
  for (const [from, language] of [["en", "en"], ["en", longest], [longest, "en"]]) {
    if (from !== language) await chooseLanguage(page, text, from, language);
    const applyAll = panel.getByTestId("copilot-steps").getByRole("button", { name: text(language, "copilot.actions.applyAll"), exact: true });
    assert.deepEqual(await layoutOf(applyAll), { lines: 1, cut: false }, `${language}: ${text(language, "copilot.actions.applyAll")}`);
    if (language !== "en") await shot(`copilot-02-proposed-${language}`);
  }
  const names = await steps.allInnerTexts();
  const index = (name) => names.findIndex((text) => text.includes(`"${name}"`));
  assert.ok(index("Small cells") >= 0 && index("Big cells") >= 0, names.join(" | "));
  // The proposal without coordinates is refused by the app's checks and not offered.
  assert.equal(index("Guess"), -1);
  await panel.getByText("so they are not offered", { exact: false }).or(panel.getByText("so it is not offered", { exact: false })).waitFor();

  await steps.nth(index("Small cells")).getByRole("button", { name: "Skip", exact: true }).click();
  await steps.nth(index("Small cells")).getByText("skipped").waitFor();
  for (const name of ["Big cells", "Big and bright"]) {
    await steps.nth(index(name)).getByRole("button", { name: "Apply", exact: true }).click();
    await steps.nth(index(name)).getByText("✓ applied").waitFor();
  }
  await shot("copilot-03-applied");
  const gatesPanel = page.getByTestId("gates-panel");

  assert.equal(await gatesPanel.getByText("Small cells", { exact: true }).count(), 0, "a skipped step creates nothing");
  // Both approved gates are counted: the statistics table shows their counts.
  const big = await tableCount("Big cells");
  const bright = await tableCount("Big and bright");
  Object.assign(counts, { "Big cells": big, "Big and bright": bright });
  assert.ok(big > 0 && bright > 0 && bright < big && big < 20000, `${big} then ${bright}`);
  // One approval is one undo step.
  await page.keyboard.press("Control+z");
  await gatesPanel.getByText("Big and bright", { exact: true }).waitFor({ state: "detached" });
  assert.equal(await gatesPanel.getByText("Big cells", { exact: true }).count(), 1, "the first approval stays");
  await page.keyboard.press("Control+Shift+z");
  await gatesPanel.getByText("Big and bright", { exact: true }).waitFor();
});

test("the conversation archive holds the record, the transcript and no file names", async () => {
  const panel = page.getByTestId("copilot-panel");
  await panel.getByRole("button", { name: "Export conversation…" }).click();
  const dialog = page.getByRole("dialog", { name: "Export conversation" });
  await shot("copilot-04-export");
  await dialog.getByRole("button", { name: "Save…" }).click();
  const target = join(files, "archive.zip");
  await choosePath(page, target, "Save");
  await panel.getByText("Conversation saved as archive.zip.").waitFor();
  const list = execFileSync("unzip", ["-Z1", target], { encoding: "utf8" }).trim().split("\n");
  assert.deepEqual(list, ["conversation.json", "transcript.md"]);
  const record = JSON.parse(execFileSync("unzip", ["-p", target, "conversation.json"], { encoding: "utf8" }));
  const transcript = execFileSync("unzip", ["-p", target, "transcript.md"], { encoding: "utf8" });
  assert.equal(record.schema, "morvantix.copilot-conversation/1");
  assert.equal(record.privacy.file_names_and_paths, "replaced");
  assert.equal(record.messages.length, 2);
  assert.equal(record.messages[1].proposals.length, 3);
  const statuses = Object.fromEntries(record.messages[1].proposals.map((p) => [p.proposal.definition.name, p.status]));
  assert.equal(statuses["Small cells"], "rejected");
  assert.equal(statuses["Big cells"], "applied");
  assert.equal(statuses["Big and bright"], "applied");
  for (const text of [JSON.stringify(record), transcript]) {
    assert.ok(!text.includes("pbmc_07"), "the file name is replaced");
    assert.ok(!text.includes(files), "the folder is replaced");
    assert.ok(!text.includes(KEY));
  }
  assert.match(transcript, /^# Morvantix Copilot conversation\n/);
  assert.match(transcript, /\*\*Proposed steps\*\*/);
});

test("a figure the Copilot asks for is drawn by Graph Builder, and the model reads its report", async () => {
  const panel = page.getByTestId("copilot-panel");
  await panel.getByRole("textbox").fill("Make a figure comparing FSC-A of Big cells and Big and bright.");
  await panel.getByRole("button", { name: "Send", exact: true }).click();
  await panel.getByText("The figure compares FSC-A of", { exact: false }).waitFor({ timeout: 90000 });
  const builder = page.getByRole("dialog", { name: "Graph Builder" });
  await builder.getByTestId("graph-builder").waitFor();
  await shot("copilot-05-figure");
  assert.equal(figureResults.length, 1, "one build, answered once");
  const report = figureResults[0];
  assert.ok(!report.startsWith("Error"), report);
  assert.match(report, /^Figure: Bar chart, mean ± SEM of .*FSC-A.* per event\./m);
  // The groups as Graph Builder counted them: every event of each approved gate.
  for (const name of ["Big cells", "Big and bright"]) {
    assert.ok(report.includes(`- ${name}: n = ${counts[name]} events, mean `), `${name} with ${counts[name]} events in:\n${report}`);
  }
  assert.match(report, /^Test: .*p = /m);
  // Big cells hold more than 5,000 events, so their normality check is not run; the sentence saying
  // so wraps within its cell and the W and p of Big and bright stay in view.
  const normality = builder.locator(".list-table").filter({ has: page.getByRole("columnheader", { name: "W", exact: true }) });
  const rows = normality.locator("tbody tr");
  await rows.first().waitFor();
  assert.deepEqual(
    await rows.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim()).slice(0, 2))),
    [["Big cells", String(counts["Big cells"])], ["Big and bright", String(counts["Big and bright"])]],
  );
  await rows.nth(0).getByText("not run: more than 5,000 values (per-event data are never exactly normal; the check is meaningful for per-sample values)").waitFor();
  const fit = await normality.evaluate((box) => {
    // The part of the table that is not scrolled or clipped away by the boxes around it.
    let [left, right] = [0, window.innerWidth];
    for (let el = box; el; el = el.parentElement) {
      if (getComputedStyle(el).overflowX === "visible") continue;
      const r = el.getBoundingClientRect();
      [left, right] = [Math.max(left, r.left), Math.min(right, r.right)];
    }
    const cells = [...box.querySelectorAll("tbody tr")[1].cells].map((td) => td.getBoundingClientRect());
    return { overflow: box.scrollWidth - box.clientWidth, inView: cells.every((r) => r.left >= left - 0.5 && r.right <= right + 0.5) };
  });
  assert.deepEqual(fit, { overflow: 0, inView: true });
  await builder.getByRole("button", { name: "Close" }).first().click();
  await builder.waitFor({ state: "detached" });
});

test("the figure the Copilot made is exported as PNG after Graph Builder was closed, and the file opens", async () => {
  const panel = page.getByTestId("copilot-panel");
  await panel.getByRole("textbox").fill("Export the figure as a PNG, please.");
  await panel.getByRole("button", { name: "Send", exact: true }).click();
  const target = join(files, "copilot-figure.png");
  await choosePath(page, target, "Save");
  await panel.getByText("The figure is saved.", { exact: true }).waitFor({ timeout: 90000 });
  assert.deepEqual(exportResults, ['The user saved the figure as PNG ("copilot-figure.png").']);
  const png = readFileSync(target);
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
  assert.ok(width >= 400 && height >= 300, `${width} x ${height}`);
  // The export opened Graph Builder again to hold the figure; closing it leaves the Copilot free.
  const builder = page.getByRole("dialog", { name: "Graph Builder" });
  await builder.getByRole("button", { name: "Close" }).first().click();
  await builder.waitFor({ state: "detached" });
});

test("a child proposed under a parent proposed in the same turn waits beneath it, and a repeat is not a second step", async () => {
  const panel = page.getByTestId("copilot-panel");
  // The request names no population, marker or scatter gate, so no gating plan runs before the
  // model; the child's boundaries on FL1-A and FL2-A are numbers the analyst gave.
  await panel.getByRole("textbox").fill("Draw a box around the core of the events, then one inside it; FL1-A from 1000 to 200000; FL2-A from 1000 to 300000.");
  await panel.getByRole("button", { name: "Send", exact: true }).click();
  await panel.getByTestId("copilot-reply").filter({ hasText: "I proposed Scatter core and Bright events" }).waitFor({ timeout: 90000 });
  // Both gates were proposed; the parent asked for again was answered as a repeat, not proposed twice.
  assert.equal(nestedResults.length, 2, JSON.stringify(nestedResults));
  const [[parentNote, childNote], [repeatNote]] = nestedResults;
  assert.match(parentNote, /^Gate 'Scatter core' \(rectangle\) proposed/, parentNote);
  assert.match(childNote, /^Gate 'Bright events' \(rectangle\) proposed/, childNote);
  assert.match(repeatNote, /^Not proposed again: .*'Scatter core'/, repeatNote);

  // The repeat was refused: its tool card says so and why, the two proposals show they ran.
  const cards = panel.getByTestId("copilot-reply").last().locator(".tool-header");
  assert.deepEqual(await cards.evaluateAll((hs) => hs.map((h) => h.dataset.outcome)), ["ran", "ran", "refused"]);
  const refusedCard = cards.nth(2);
  assert.equal((await refusedCard.locator("span").first().textContent()).trim(), "⊘");
  await refusedCard.getByText("refused", { exact: true }).waitFor();
  await panel.getByTestId("copilot-reply").last().locator(".tool-reason").getByText(/^Not proposed again: .*'Scatter core'/).waitFor();
  assert.deepEqual(await cards.evaluateAll((hs) => hs.slice(0, 2).map((h) => h.querySelector("span").textContent.trim())), ["✓", "✓"]);

  const card = panel.getByTestId("copilot-steps").last();
  const steps = card.locator("li");
  await shot("copilot-06-nested-proposed");
  const texts = await steps.allInnerTexts();
  assert.equal(texts.length, 2, texts.join(" | "));
  assert.ok(texts[0].includes('"Scatter core"') && texts[1].includes('"Bright events"'), texts.join(" | "));
  // The child is indented beneath its parent and waits for it.
  const indent = await steps.evaluateAll((lis) => lis.map((li) => li.getBoundingClientRect().left));
  assert.ok(indent[1] > indent[0], `indents ${indent}`);
  const [applyParent, applyChild] = [0, 1].map((i) => steps.nth(i).getByRole("button", { name: "Apply", exact: true }));
  assert.equal(await applyChild.isDisabled(), true, "the child waits for its parent");
  await applyParent.click();
  await steps.nth(0).getByText("✓ applied").waitFor();
  await applyChild.click();
  await steps.nth(1).getByText("✓ applied").waitFor();
  await shot("copilot-07-nested-applied");

  // The gate tree holds the child under the parent.
  const levels = await page
    .getByTestId("gates-panel")
    .getByRole("treeitem")
    .evaluateAll((items) => Object.fromEntries(items.map((i) => [i.querySelector(".name")?.textContent.trim(), Number(i.getAttribute("aria-level"))])));
  assert.equal(levels["Scatter core"], 1, JSON.stringify(levels));
  assert.equal(levels["Bright events"], 2, JSON.stringify(levels));
  // The counts the panel shows are the core's counts of the child within its parent.
  const path = join(files, "pbmc_07.fcs");
  const core = { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 35000, x_max: 85000, y_min: 8000, y_max: 42000 };
  const inner = { type: "rectangle", x_param_index: 2, y_param_index: 3, x_min: 1000, x_max: 200000, y_min: 1000, y_max: 300000 };
  const address = await app.address;
  const parent = await callCore(address, "copilot-test", "evaluate_gate_with_parent", { path, gate: core, parentGate: null });
  const child = await callCore(address, "copilot-test", "evaluate_gate_with_parent", { path, gate: inner, parentGate: core });
  assert.ok(child.count > 0 && child.count < parent.count && parent.count < 20000, `${parent.count} then ${child.count}`);
  // The statistics table shows each gate's count (one file open: the gates panel shows shares).
  assert.equal(await tableCount("Scatter core"), parent.count);
  assert.equal(await tableCount("Bright events"), child.count);
});

test("approving a transform on both axes changes both, and a step with an empty axis is not shown as applied", async () => {
  const panel = page.getByTestId("copilot-panel");
  /** The scale the plot's axis picker shows as chosen. */
  async function scaleOf(axis) {
    await page.getByRole("button", { name: new RegExp(`^${axis} axis:`) }).click();
    const picker = page.getByRole("dialog", { name: `${axis} axis: parameter and scale` });
    const scale = (await picker.getByRole("group", { name: "Scale" }).getByRole("button", { pressed: true }).getAttribute("title")) ?? "";
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    return scale;
  }
  assert.notEqual(await scaleOf("X"), "Logicle");
  assert.notEqual(await scaleOf("Y"), "Logicle");
  await panel.getByRole("textbox").fill("Put both axes on logicle, please.");
  await panel.getByRole("button", { name: "Send", exact: true }).click();
  await panel.getByTestId("copilot-reply").filter({ hasText: "Approve the steps to change the scales." }).waitFor({ timeout: 90000 });
  const steps = panel.getByTestId("copilot-steps").last().locator("li");
  const texts = await steps.allInnerTexts();
  assert.equal(texts.length, 2, texts.join(" | "));
  assert.match(texts[0], /Set BOTH axis transform to logicle/);
  // The empty axis stands in the description as it came (the browser shows the two blanks as one).
  assert.match(texts[1], /Set\s+axis transform to log/);

  await steps.nth(0).getByRole("button", { name: "Apply", exact: true }).click();
  await steps.nth(0).getByText("✓ applied").waitFor();
  assert.deepEqual([await scaleOf("X"), await scaleOf("Y")], ["Logicle", "Logicle"]);

  await steps.nth(1).getByRole("button", { name: "Apply", exact: true }).click();
  await steps.nth(1).getByText("the step gives no axis", { exact: false }).waitFor();
  await shot("copilot-08-transform-steps");
  assert.equal(await steps.nth(1).getAttribute("data-status"), "error");
  assert.equal(await steps.nth(1).getByText("✓ applied").count(), 0);
  // Nothing changed: the y axis did not take the empty axis's transform.
  assert.deepEqual([await scaleOf("X"), await scaleOf("Y")], ["Logicle", "Logicle"]);
});
