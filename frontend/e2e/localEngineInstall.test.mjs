// A fresh install walked through the Local AI settings: local servers answer as the engine
// project's release API and release downloads (the stand-in engine packed as the project packs its
// Linux builds) and as the model hub's API and files, each stating the real length and SHA-256 of
// what it serves. The engine is installed; the smallest catalogue model, whose digest the catalogue
// pins, is refused before any byte because the stand-in hub serves another file under its name; and
// the engine starts on a model already in the models folder.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { programPath } from "./app.mjs";
import { openAiSettings, shot, startAiPage } from "./aiPage.mjs";
import { smallModel } from "./ggufModel.mjs";

const tag = "b8233";
const cpuArchive = `llama-${tag}-bin-ubuntu-x64.tar.gz`;
const vulkanArchive = `llama-${tag}-bin-ubuntu-vulkan-x64.tar.gz`;
const repository = "mistralai/Ministral-3-3B-Instruct-2512-GGUF";
const modelFile = "Ministral-3-3B-Instruct-2512-Q4_K_M.gguf";
const modelBytes = 2_147_023_008; // the catalogue's length of that file
const commit = "eb599d408350ea2bb60452cb86be7c7b2fc28227"; // the catalogue's pinned commit
const pinnedDigest = "9ed150d4367e68df0ac8e1540f6ddc65b42d0ee26378329d1ecbca60f93fc5f8";

let run;
let page;
let release;
let hub;
let work;
let modelDigest;
const asked = [];

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

/** The release archive: one top folder with the server and its shared libraries. */
function engineArchive() {
  const top = join(work, `llama-${tag}`);
  mkdirSync(top, { recursive: true });
  copyFileSync(join(dirname(programPath()), "fake_llama_server"), join(top, "llama-server"));
  writeFileSync(join(top, "libllama.so"), "llama");
  writeFileSync(join(top, "libggml-base.so"), "ggml");
  writeFileSync(join(top, "LICENSE"), "MIT");
  const archive = join(work, cpuArchive);
  execFileSync("tar", ["-czf", archive, "-C", work, `llama-${tag}`]);
  return readFileSync(archive);
}

const zeros = Buffer.alloc(1 << 20);
/** The model file's bytes, its header then zeros to the catalogue's length, piece by piece. */
function* modelPieces(header) {
  yield header;
  for (let left = modelBytes - header.length; left > 0; left -= zeros.length) {
    yield left >= zeros.length ? zeros : zeros.subarray(0, left);
  }
}

function listen(handler) {
  const server = createServer((request, response) => {
    asked.push(request.url);
    handler(request, response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const origin = (server) => `http://127.0.0.1:${server.address().port}`;

function json(response, value) {
  response.writeHead(200, { "Content-Type": "application/json" });
  response.end(JSON.stringify(value));
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "morvantix-release-"));
  const archive = engineArchive();
  const header = smallModel();
  const digest = createHash("sha256");
  for (const piece of modelPieces(header)) digest.update(piece);
  modelDigest = digest.digest("hex");

  release = await listen((request, response) => {
    if (request.url === `/repos/ggml-org/llama.cpp/releases/tags/${tag}`) {
      const asset = (name, bytes) => ({ name, size: bytes.length, digest: `sha256:${sha256(bytes)}` });
      return json(response, { tag_name: tag, assets: [asset(`llama-${tag}-bin-win-cpu-x64.zip`, Buffer.from("win")), asset(cpuArchive, archive), asset(vulkanArchive, archive)] });
    }
    if (request.url === `/ggml-org/llama.cpp/releases/download/${tag}/${cpuArchive}`) {
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": archive.length });
      return response.end(archive);
    }
    response.writeHead(404).end();
  });
  hub = await listen(async (request, response) => {
    if (request.url === `/api/models/${repository}/tree/${commit}`) {
      return json(response, [
        { type: "file", path: "README.md", size: 1200 },
        { type: "file", path: modelFile, size: modelBytes, lfs: { oid: modelDigest, size: modelBytes, pointerSize: 135 } },
      ]);
    }
    if (request.url === `/${repository}/resolve/${commit}/${modelFile}`) {
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": modelBytes });
      for (const piece of modelPieces(header)) {
        if (!response.write(piece)) await new Promise((resolve) => response.once("drain", resolve));
      }
      return response.end();
    }
    response.writeHead(404).end();
  });
  run = await startAiPage({
    env: {
      MORVANTIX_ENGINE_RELEASES_API_URL: origin(release),
      MORVANTIX_ENGINE_DOWNLOAD_URL: origin(release),
      MORVANTIX_MODEL_DOWNLOAD_URL: origin(hub),
    },
    // A model the analyst already has, for the installed engine to start on.
    prepare: (dir) => {
      const models = join(dir, "com.morvantix.fcs", "models");
      mkdirSync(models, { recursive: true });
      writeFileSync(join(models, "tiny-test.gguf"), header);
    },
  });
  page = run.page;
});

after(async () => {
  await run?.stop();
  for (const server of [release, hub]) await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (work) rmSync(work, { recursive: true, force: true });
});

function prefs() {
  return page.getByRole("dialog", { name: "Preferences" });
}

test("the engine installs from the release, a catalogue model the hub cannot match to its pin is refused, and the engine starts", async () => {
  assert.ok(await run.has("ai_available_models"), "the program has the model catalogue command ai_available_models");
  await openAiSettings(page);
  await prefs().getByRole("tab", { name: /Local LLM/ }).click();
  await prefs().getByText("Not installed").waitFor();
  await prefs().getByRole("button", { name: /^CPU Only/ }).click();
  await prefs().getByTestId("engine-message").filter({ hasText: "CPU Only installed." }).waitFor({ timeout: 60000 });
  await prefs().getByText("llama-server installed").waitFor();
  await shot(page, "ai-05-engine-installed");

  // The pinned digest decides: a hub stating another one for the pinned commit is not downloaded from.
  const entry = prefs().getByTestId("catalogue-ministral-3-3b-q4");
  await entry.getByRole("button", { name: "Download" }).click();
  await entry.getByRole("button", { name: "Retry" }).waitFor({ timeout: 60000 });
  assert.equal(
    await entry.getByRole("alert").textContent(),
    `The model hub states the SHA-256 ${modelDigest} for ${modelFile} at commit ${commit}, not the ${pinnedDigest} this version of the program pins for it, so it was not downloaded: the hub, or something between it and this machine, offers another file under that name. Check MORVANTIX_MODEL_DOWNLOAD_URL if it is set; otherwise choose another model, or use Ollama.`,
  );
  assert.deepEqual(
    asked.filter((url) => url.includes(repository)),
    [`/api/models/${repository}/tree/${commit}`],
  );

  // The installed engine starts on the model already in the folder.
  const row = prefs().getByRole("list", { name: "Your Models" }).getByRole("listitem").filter({ hasText: "tiny-test.gguf" });
  await row.getByRole("button", { name: "Use" }).click();
  await row.getByText("In use").waitFor();
  await prefs().getByRole("button", { name: "Test built-in engine" }).click();
  await prefs().getByTestId("local-test-result").waitFor({ timeout: 60000 });
  assert.equal(await prefs().getByTestId("local-test-result").textContent(), "Built-in engine connected: served tiny-test.gguf");
  await shot(page, "ai-06-engine-on-folder-model");
});
