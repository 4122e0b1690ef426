// Updates in a real browser against the program in browser mode and a release server of the
// test's own on 127.0.0.1: the start-up check finds a newer version, its package downloads and is
// verified against the key the test build of the program was given; a package whose signature does not match is
// refused; a manual check without anything newer says so. Screenshots go to MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { mkdirSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, startBrowserMode, tempDataHome, updateKeyProgramPath } from "./app.mjs";

const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

/** A minisign key pair: the program's key setting and signatures of the minisign file format. */
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const id = Buffer.from([7, 7, 7, 7, 7, 7, 7, 7]);
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const line = Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64");
  const setting = Buffer.from(`untrusted comment: minisign public key\n${line}\n`).toString("base64");
  const signature = (data) => {
    const digest = createHash("blake2b512").update(data).digest();
    const sig = sign(null, digest, privateKey);
    // As minisign writes it: the signed file's name carries the version it vouches for.
    const comment = `timestamp:1\tfile:morvantix-fcs-${release.version}.tar.gz`;
    const global = sign(null, Buffer.concat([sig, Buffer.from(comment)]), privateKey);
    const file = `untrusted comment: signature\n${Buffer.concat([Buffer.from("ED"), id, sig]).toString("base64")}\ntrusted comment: ${comment}\n${global.toString("base64")}\n`;
    return Buffer.from(file).toString("base64");
  };
  return { setting, signature };
}

const key = minisignKey();
const release = { version: "0.6.0", package: Buffer.from("the 0.6.0 package"), signature: "" };

let server;
let origin;
let browser;
const started = [];

async function session(name) {
  const data = tempDataHome();
  // The test build of the program takes the test's key; the program itself only the build's.
  const app = startBrowserMode(
    { ...data.env, MORVANTIX_UPDATE_ENDPOINT: `${origin}/fcs/latest.json`, MORVANTIX_UPDATE_PUBKEY: key.setting },
    { program: updateKeyProgramPath() },
  );
  started.push({ app, data });
  const address = await app.address;
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, colorScheme: "dark" });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(`${name}: page error:`, error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  return page;
}

before(async () => {
  server = createServer((request, response) => {
    if (request.url === "/fcs/latest.json") {
      response.setHeader("Content-Type", "application/json");
      response.end(
        JSON.stringify({
          version: release.version,
          notes: "Faster density plots.\nGating-ML import report.",
          pub_date: "2026-01-01T00:00:00Z",
          platforms: { "linux-x86_64": { url: `${origin}/fcs/package.tar.gz`, signature: release.signature } },
        }),
      );
    } else if (request.url === "/fcs/package.tar.gz") {
      response.setHeader("Content-Type", "application/gzip");
      response.end(release.package);
    } else {
      response.statusCode = 404;
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
});

after(async () => {
  await browser?.close();
  for (const { app, data } of started) {
    await app.stop();
    data.remove();
  }
  server?.close();
});

test("the start-up check finds 0.6.0; its package downloads and passes the signature check", async () => {
  release.signature = key.signature(release.package);
  const page = await session("signed");
  const dialog = page.getByTestId("update-dialog");
  await dialog.getByText("Version 0.6.0 is available").waitFor();
  await dialog.getByText("Gating-ML import report.").waitFor();
  await page.screenshot({ path: join(shots, "update-01-available.png") });
  await dialog.getByRole("button", { name: "Download" }).click();
  await page.getByTestId("update-dialog").getByText("Version 0.6.0 is ready to install").waitFor();
  await page.screenshot({ path: join(shots, "update-02-ready.png") });
  await page.getByRole("button", { name: "Later" }).click();
  assert.equal(await page.getByTestId("update-dialog").count(), 0);
});

test("a package whose signature does not match the program's key is refused", async () => {
  release.signature = key.signature(Buffer.from("some other package"));
  const page = await session("tampered");
  await page.getByTestId("update-dialog").getByRole("button", { name: "Download" }).click();
  const failed = page.getByTestId("update-dialog");
  await failed.getByText("The update could not be downloaded").waitFor();
  await failed.getByText("The downloaded update was refused: the package signature is not valid").waitFor();
  await page.screenshot({ path: join(shots, "update-03-refused.png") });
  // Escape closes it wherever the focus is: here on the page behind the dialog.
  await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
  await page.keyboard.press("Escape");
  await failed.waitFor({ state: "detached" });
});

test("a check asked for with nothing newer says the program is up to date", async () => {
  release.version = "0.5.0";
  const page = await session("current");
  await page.getByRole("button", { name: "Preferences" }).click();
  await page.getByRole("button", { name: "Updates", exact: true }).click();
  await page.getByRole("button", { name: "Check for updates" }).click();
  await page.getByTestId("update-dialog").getByText("You're up to date").waitFor();
  await page.screenshot({ path: join(shots, "update-04-up-to-date.png") });
});
