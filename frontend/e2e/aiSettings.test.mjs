// The AI settings against the running program, in a desktop session of its own whose keyring is
// unlocked (never the developer's), with a local server answering as Anthropic's API.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { filesUnder, openAiSettings, shot, startAiPage } from "./aiPage.mjs";

const KEY = "sk-ant-e2e-0123456789abcdef";

let run;
let page;
let provider;
const seen = [];

/** Answers as Anthropic's API: the account's models and one reply to any message. */
function anthropic() {
  const server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      seen.push({ method: request.method, url: request.url, key: request.headers["x-api-key"], body });
      response.setHeader("Content-Type", "application/json");
      if (request.method === "GET" && request.url.startsWith("/v1/models")) {
        response.end(JSON.stringify({ data: [{ id: "claude-opus-5" }, { id: "claude-sonnet-5" }, { id: "claude-haiku-4-5" }] }));
      } else if (request.method === "POST" && request.url === "/v1/messages") {
        response.end(JSON.stringify({ content: [{ type: "text", text: "connected" }], stop_reason: "end_turn", usage: { input_tokens: 9, output_tokens: 1 } }));
      } else {
        response.statusCode = 404;
        response.end("{}");
      }
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  provider = await anthropic();
  run = await startAiPage({ session: "keyring", env: { MORVANTIX_ANTHROPIC_URL: `http://127.0.0.1:${provider.address().port}` } });
  page = run.page;
});

after(async () => {
  await run?.stop();
  await new Promise((resolve) => (provider ? provider.close(resolve) : resolve()));
});

test("a key typed once is stored in the keyring, shown only as stored, and never written to the settings file", async () => {
  const prefs = await openAiSettings(page);
  await assert.doesNotReject(prefs.getByText("Keys are stored in").waitFor());
  assert.equal(await prefs.getByTestId("ai-status").textContent(), "Not configured");
  const field = prefs.getByLabel("API Key");
  await field.fill(KEY);
  await field.press("Enter");
  await prefs.getByText(/^Saved to /).waitFor();
  // The field forgets the key; only the placeholder says one is stored.
  assert.equal(await field.inputValue(), "");
  assert.match(await field.getAttribute("placeholder"), /^•{24} {2}\(stored\)$/);
  // Claude became the active provider and its model list came from the account.
  await prefs.getByTestId("ai-status").filter({ hasText: "Anthropic Claude" }).waitFor();
  await prefs.getByText("Live list from your Anthropic account.").waitFor();
  assert.equal(await prefs.getByLabel("Model", { exact: true }).inputValue(), "claude-sonnet-5");
  assert.ok(seen.some((r) => r.url.startsWith("/v1/models") && r.key === KEY));
  await shot(page, "ai-01-key-stored");

  const html = await page.content();
  assert.ok(!html.includes(KEY), "the page holds no copy of the key");
  const files = filesUnder(run.data.dir).filter((p) => p.endsWith("ai_settings.json"));
  assert.equal(files.length, 1);
  const stored = readFileSync(files[0], "utf8");
  assert.ok(!stored.includes(KEY), "the settings file holds no key");
  assert.match(stored, /claude-sonnet-5/);

  await prefs.getByRole("button", { name: "Test Connection" }).click();
  assert.equal(await prefs.getByTestId("test-result").textContent(), "Claude connected: connected");
});

test("privacy modes mark what they refuse, and the core refuses it", async () => {
  const prefs = page.getByRole("dialog", { name: "Preferences" });
  await prefs.getByRole("radio", { name: /Strict \/ Air-Gapped/ }).check();
  const claudeTab = prefs.getByRole("tab", { name: /Anthropic Claude/ });
  assert.equal(await claudeTab.getAttribute("title"), "Anthropic Claude is not permitted in Strict / Air-Gapped mode");
  assert.equal(await prefs.getByRole("img", { name: "not permitted" }).count(), 3);
  const asked = seen.length;
  await prefs.getByRole("button", { name: "Test Connection" }).click();
  await prefs.getByTestId("test-result").filter({ hasText: "Privacy mode is set to Strict / Air-Gapped" }).waitFor();
  assert.equal(
    await prefs.getByTestId("test-result").textContent(),
    "Privacy mode is set to Strict / Air-Gapped, which does not permit Anthropic Claude. Choose a local model, or change the privacy mode in AI settings.",
  );
  assert.equal(seen.length, asked, "nothing reached the provider");
  await shot(page, "ai-02-strict-refusal");

  await prefs.getByRole("radio", { name: /Enhanced/ }).check();
  await prefs.getByRole("tab", { name: /OpenAI/ }).click();
  assert.equal(await prefs.getByRole("tab", { name: /AWS Bedrock/ }).getAttribute("title"), "AWS Bedrock — runs your AWS account");
  assert.equal(await prefs.getByRole("img", { name: "not permitted" }).count(), 2);
  await prefs.getByRole("radio", { name: /Standard/ }).check();
  assert.equal(await prefs.getByRole("img", { name: "not permitted" }).count(), 0);
});

test("removing the only key deactivates the provider", async () => {
  const prefs = page.getByRole("dialog", { name: "Preferences" });
  await prefs.getByRole("tab", { name: /Anthropic Claude/ }).click();
  await prefs.getByRole("button", { name: "Remove" }).click();
  await prefs.getByText("Removed", { exact: true }).waitFor();
  await prefs.getByTestId("ai-status").filter({ hasText: "Not configured" }).waitFor();
  assert.equal(await prefs.getByLabel("API Key").getAttribute("placeholder"), "sk-ant-api03-...");
  assert.equal(await prefs.getByLabel("Model", { exact: true }).isDisabled(), true);
});
