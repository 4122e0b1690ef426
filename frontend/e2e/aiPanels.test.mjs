// The assistant's panels against the running program, with a local server answering as
// Anthropic's API in a desktop session of its own (its keyring unlocked, never the developer's):
// one data quality check whose Markdown answer is shown sanitised, gate suggestions checked and
// applied, and a quiz question asked, answered and graded. Each step leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { callCore, chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";
import { workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const session = resolve(here, "..", "..", "test_support", "test_session.sh");
const dataDir = resolve(here, "..", "..", "..", "shared", "data", "fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

const KEY = "sk-ant-e2e-panels-0123456789";
/** What the scripted model answers, by the system prompt it was given. */
const REPLIES = [
  [
    "quality control inspector",
    '## Data Quality Summary\n\nOverall assessment: **Good**\n\n### [OK] Event count\n12,000 events.\n\n<img src="x" onerror="window.__injected = 1">\n<script>window.__injected = 2</script>',
  ],
  ["quiz master", "QUESTION: Which channel of this file carries CD3?\nHINT: Look at the $PnS names.\nANSWER_KEY: FL1-A"],
  ["evaluating a student's answer", "**Verdict**: Correct\n\nFL1-A carries CD3 in this file."],
  [
    "gating assistant",
    "Two gates on 100715.fcs.\n```json\n" +
      JSON.stringify({
        gates: [
          { name: "Large cells", gate_type: "range", x_parameter_index: 0, coordinates: { min: 50000, max: 262144 }, parent_gate_name: null, rationale: "Upper FSC-A mode." },
          { name: "CD56+ NK", gate_type: "range", x_parameter_index: 4, coordinates: { min: 1500, max: 250000 }, parent_gate_name: "Large cells", rationale: "Bright events." },
        ],
      }) +
      "\n```",
  ],
];
const asked = [];

function anthropic() {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      response.setHeader("Content-Type", "application/json");
      if (request.method === "GET" && request.url.startsWith("/v1/models")) {
        response.end(JSON.stringify({ data: [{ id: "claude-sonnet-5" }] }));
        return;
      }
      if (request.method === "POST" && request.url === "/v1/messages") {
        const system = JSON.stringify(JSON.parse(body).system ?? "");
        asked.push(system);
        const reply = REPLIES.find(([marker]) => system.includes(marker))?.[1] ?? "connected";
        response.end(JSON.stringify({ content: [{ type: "text", text: reply }], stop_reason: "end_turn", usage: { input_tokens: 9, output_tokens: 9 } }));
        return;
      }
      response.statusCode = 404;
      response.end("{}");
    });
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

let data;
let app;
let browser;
let page;
let provider;
let w;

async function shot(name) {
  await w.frames();
  await page.screenshot({ path: join(shots, `ai-panels-${name}.png`) });
}

/** The second control starts below the first: a caption's box holds its control instead of letting it spill over what follows. */
async function under(upper, lower) {
  const [a, b] = [await upper.boundingBox(), await lower.boundingBox()];
  assert.ok(b.y >= a.y + a.height - 0.5, `${JSON.stringify(b)} should start below ${JSON.stringify(a)}`);
}

async function palette(query) {
  await page.keyboard.press("Control+k");
  const search = page.getByRole("textbox", { name: "Type a command..." });
  await search.fill(query);
  await search.press("Enter");
}

before(async () => {
  provider = await anthropic();
  data = tempDataHome();
  app = startBrowserMode(
    { ...data.env, TMPDIR: data.dir, MORVANTIX_ANTHROPIC_URL: `http://127.0.0.1:${provider.address().port}` },
    { wrapper: ["sh", session, "keyring"] },
  );
  const address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  w = workbench(page, address);
});

after(async () => {
  await browser?.close();
  await app?.stop();
  await new Promise((done) => (provider ? provider.close(done) : done()));
  data?.remove();
});

test("a data quality check runs one turn and shows the answer as sanitised Markdown", async () => {
  await w.openFile(dataDir, "100715.fcs");
  await page.getByRole("button", { name: "Preferences" }).click();
  const prefs = page.getByRole("dialog", { name: "Preferences" });
  await prefs.getByRole("button", { name: "AI", exact: true }).click();
  const field = prefs.getByLabel("API Key");
  await field.fill(KEY);
  await field.press("Enter");
  await prefs.getByText(/^Saved to /).waitFor();
  await page.keyboard.press("Escape");
  await prefs.waitFor({ state: "detached" });

  await palette("Check Data Quality");
  const panel = page.getByRole("dialog", { name: "Data Quality Check" });
  await panel.getByText("AI-Powered Quality Check").waitFor();
  await panel.getByRole("button", { name: "Check My Data" }).click();
  const answer = panel.getByTestId("ai-analysis-answer");
  await answer.getByRole("heading", { name: "Data Quality Summary" }).waitFor({ timeout: 60000 });
  assert.ok(asked.some((s) => s.includes("quality control inspector")));
  assert.equal(await answer.locator("script, [onerror]").count(), 0);
  assert.equal(await page.evaluate(() => window.__injected), undefined);
  await panel.getByRole("button", { name: "Run Again" }).waitFor();
  await shot("01-data-check");
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
});

test("gate suggestions: the checked gate is applied with the core's count, the one that failed the checks is listed with its reason", async () => {
  await page.getByTestId("ai-gating-button").click();
  const panel = page.getByTestId("ai-gating");
  await panel.getByRole("textbox").fill("Gate the large cells and the NK cells");
  await panel.getByRole("button", { name: "Suggest Gates" }).click();
  const suggestion = panel.getByTestId("gate-suggestion");
  await suggestion.first().waitFor({ timeout: 60000 });
  assert.equal(await suggestion.count(), 1);
  await suggestion.getByText("Large cells", { exact: true }).waitFor();
  // No channel of this panel carries CD56.
  await panel.getByText("CD56+ NK — its name claims a marker that neither its channels nor its parent gates carry").waitFor();
  assert.ok(asked.some((s) => s.includes("Never guess coordinates")), "the gating instructions open the system prompt");
  await shot("02-gate-suggestions");
  await suggestion.getByRole("button", { name: "Apply", exact: true }).click();
  await suggestion.getByText("Applied").waitFor();
  const expected = await callCore(await app.address, "e2e", "evaluate_gate", {
    path: join(dataDir, "100715.fcs"),
    gate: { type: "range", param_index: 0, min: 50000, max: 262144 },
  });
  const row = page.getByRole("row").filter({ has: page.getByRole("cell", { name: "Large cells", exact: true }) });
  await row.getByText(/^\d[\d,]*$/).first().waitFor({ timeout: 30000 });
  assert.equal(Number((await row.getByText(/^\d[\d,]*$/).first().textContent()).replace(/,/g, "")), expected.count);
  await page.keyboard.press("Escape");
});

test("a quiz question about the open file is asked, answered and graded", async () => {
  await palette("quiz");
  const quiz = page.getByRole("dialog", { name: "Flow Cytometry Quiz" });
  await quiz.getByText("Test Your Knowledge").waitFor();
  await under(quiz.getByRole("button", { name: "Intermediate" }), quiz.getByRole("combobox"));
  await under(quiz.getByRole("combobox"), quiz.getByRole("button", { name: "Generate Question" }));
  await quiz.getByRole("button", { name: "Intermediate" }).click();
  await quiz.getByRole("button", { name: "Generate Question" }).click();
  await quiz.getByText("Question 1").waitFor({ timeout: 60000 });
  assert.equal(await quiz.getByTestId("quiz-question").textContent(), "Which channel of this file carries CD3?");
  assert.ok(asked.some((s) => s.includes("Difficulty: intermediate")));
  await quiz.getByRole("button", { name: "Show Hint" }).click();
  await quiz.getByText("Look at the $PnS names.").waitFor();
  await under(quiz.getByPlaceholder("Type your answer here..."), quiz.getByRole("button", { name: "Check Answer" }));
  await quiz.getByPlaceholder("Type your answer here...").fill("FL1-A");
  await quiz.getByRole("button", { name: "Check Answer" }).click();
  const evaluation = quiz.getByTestId("quiz-evaluation");
  await evaluation.waitFor({ timeout: 60000 });
  assert.equal(await evaluation.getAttribute("data-verdict"), "correct");
  await quiz.getByTestId("quiz-score").getByText("Score: 1/1").waitFor();
  await shot("02-quiz");
});
