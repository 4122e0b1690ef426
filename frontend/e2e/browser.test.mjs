// The page in a real browser (Debian's chromium, driven by playwright-core) against the program in
// browser mode: the page globals, a command round trip, an event and ordered channel messages.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";

let data;
let app;
let address;
let browser;
let page;

before(async () => {
  data = tempDataHome();
  mkdirSync(join(data.dir, "com.morvantix.fcs"), { recursive: true });
  writeFileSync(join(data.dir, "com.morvantix.fcs", "ui-language.json"), '{ "preference": "de", "x": 1 }');
  app = startBrowserMode(data.env);
  address = await app.address;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
});

after(async () => {
  await browser?.close();
  await app?.stop();
  data?.remove();
});

test("the page boots with the page globals", async () => {
  const globals = await page.evaluate(() => ({
    prior: window.__MORVANTIX_PRIOR_INSTALL__,
    language: window.__MORVANTIX_LANGUAGE_STATE__,
    transport: document.querySelector("[data-transport]")?.getAttribute("data-transport"),
    hash: location.hash,
  }));
  assert.deepEqual(globals, { prior: true, language: { preference: "de" }, transport: "browser", hash: "" });
  // The injected state chose German: the page speaks it from the first screen.
  assert.equal(await page.getAttribute("html", "lang"), "de");
  assert.match(await page.textContent("main"), /Durchflusszytometrische Analyse/);
  assert.equal(await page.evaluate(() => window.__MORVANTIX_BRIDGE__.invoke("plugin:app|version")), "0.5.0");
  const inlineRan = await page.evaluate(() => {
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true;";
    document.body.append(script);
    return window.__inlineRan === true;
  });
  assert.equal(inlineRan, false, "the content security policy refuses an injected inline script");
  if (process.env.MORVANTIX_E2E_SCREENSHOT) await page.screenshot({ path: process.env.MORVANTIX_E2E_SCREENSHOT });
});

test("a command round trip, and the core's refusals as texts", async () => {
  const result = await page.evaluate(async () => {
    const { invoke } = window.__MORVANTIX_BRIDGE__;
    const saved = await invoke("save_language_state", { state: { preference: "fr", upgrade: "offered" } });
    const failures = [];
    for (const [command, args] of [
      ["Open_fcs_file", {}],
      ["save_language_state", {}],
      ["plugin:shell|execute", {}],
    ]) {
      await invoke(command, args).catch((e) => failures.push(e));
    }
    return { saved, failures };
  });
  assert.equal(result.saved, null);
  assert.deepEqual(result.failures, [
    "Command Open_fcs_file not found",
    "invalid args `state` for command `save_language_state`: command save_language_state missing required key state",
    "Command plugin:shell|execute not allowed by ACL",
  ]);
});

test("an event and ordered channel messages reach the page", async () => {
  const result = await page.evaluate(async () => {
    const { invoke, listen, Channel } = window.__MORVANTIX_BRIDGE__;
    const messages = [];
    let event;
    const gotEvent = new Promise((resolve) => {
      listen("e2e-probe", (e) => {
        event = e;
        resolve();
      });
    });
    const channel = new Channel((m) => messages.push(m.seq));
    const answer = await invoke("e2e_channel_probe", { count: 50, onMessage: channel });
    await gotEvent;
    for (let i = 0; i < 100 && !channel.closed; i++) await new Promise((r) => setTimeout(r, 20));
    return { answer, messages, closed: channel.closed, payload: event.payload, name: event.event };
  });
  assert.deepEqual(result.answer, { sent: 50 });
  assert.deepEqual(result.messages, Array.from({ length: 50 }, (_, i) => i));
  assert.equal(result.closed, true);
  assert.deepEqual(result.payload, { count: 50 });
  assert.equal(result.name, "e2e-probe");
});

test("a page without the token is refused", async () => {
  const other = await browser.newPage();
  await other.goto(`http://127.0.0.1:${address.port}/`);
  await other.waitForSelector("main");
  assert.match(await other.textContent("main"), /needs the address the program printed/);
  const status = await other.evaluate(async () => (await fetch("/ipc/prepare_for_update", { method: "POST" })).status);
  assert.equal(status, 403);
  await other.close();
});

test("dialogs are drawn by the page, with a folder listing from the program", async () => {
  const folder = join(data.dir, "pick");
  mkdirSync(folder);
  writeFileSync(join(folder, "sample.fcs"), "x");
  writeFileSync(join(folder, "notes.txt"), "x");
  const chosen = page.evaluate((defaultPath) => {
    const { invoke } = window.__MORVANTIX_BRIDGE__;
    return invoke("plugin:dialog|open", {
      options: { filters: [{ name: "FCS", extensions: ["fcs"] }], multiple: false, defaultPath },
    });
  }, folder + "/");
  await page.getByText("sample.fcs", { exact: true }).click();
  assert.equal(await page.getByText("notes.txt").count(), 0, "the filter hides other files");
  // The page is in German (its language state), and so are the dialog's own texts.
  await page.getByRole("button", { name: "Öffnen", exact: true }).click();
  assert.equal(await chosen, join(folder, "sample.fcs"));

  const pressed = page.evaluate(() =>
    window.__MORVANTIX_BRIDGE__.invoke("plugin:dialog|message", {
      message: "Save changes?",
      title: "Unsaved work",
      buttons: { YesNoCancelCustom: ["Save", "Discard", "Cancel"] },
    }),
  );
  await page.getByRole("button", { name: "Discard" }).click();
  assert.equal(await pressed, "Discard");
});

test("a file dialog keeps what was typed while a folder listing was on its way", async () => {
  const first = join(data.dir, "first");
  const second = join(data.dir, "second");
  mkdirSync(first);
  mkdirSync(second);
  writeFileSync(join(first, "early.fcs"), "x");
  writeFileSync(join(second, "late.fcs"), "x");
  // The next folder listing the dialog asks for is held back until released.
  let holding = null;
  const holdNextListing = () => {
    let release;
    holding = new Promise((resolve) => (release = resolve));
    return release;
  };
  await page.route("**/__morvantix/dialog/list", async (route) => {
    const wait = holding;
    holding = null;
    await wait;
    await route.continue();
  });
  const dialog = page.getByRole("dialog");
  const field = dialog.getByRole("textbox", { name: "Pfad" });
  let release;
  try {
    // A save dialog: the name typed before its first listing arrives is what is saved.
    release = holdNextListing();
    const saved = page.evaluate(
      (defaultPath) => window.__MORVANTIX_BRIDGE__.invoke("plugin:dialog|save", { options: { defaultPath } }),
      join(first, "workspace.mgws"),
    );
    await field.fill(join(second, "run1.mgws"));
    release();
    await dialog.getByText("early.fcs", { exact: true }).waitFor();
    assert.equal(await field.inputValue(), join(second, "run1.mgws"));
    await dialog.getByRole("button", { name: "Speichern", exact: true }).click();
    assert.equal(await saved, join(second, "run1.mgws"));

    // A default name alone, selected to be typed over when the listing of the home folder arrives:
    // what is typed replaces it, instead of landing after the folder's path the listing put there.
    release = holdNextListing();
    const retyped = page.evaluate(
      (defaultPath) => window.__MORVANTIX_BRIDGE__.invoke("plugin:dialog|save", { options: { defaultPath } }),
      "workspace.mgws",
    );
    await field.focus();
    await field.selectText();
    release();
    await dialog.getByText("second/", { exact: true }).waitFor();
    await page.keyboard.insertText(join(second, "run2.mgws"));
    assert.equal(await field.inputValue(), join(second, "run2.mgws"));
    await dialog.getByRole("button", { name: "Speichern", exact: true }).click();
    assert.equal(await retyped, join(second, "run2.mgws"));

    // An open dialog: the folder asked for last is listed even when an earlier listing answers late.
    release = holdNextListing();
    const opened = page.evaluate(
      (defaultPath) => window.__MORVANTIX_BRIDGE__.invoke("plugin:dialog|open", { options: { defaultPath } }),
      join(first, "x.fcs"),
    );
    await field.fill(`${second}/`);
    await field.press("Enter");
    await dialog.getByText("late.fcs", { exact: true }).waitFor();
    const late = page.waitForResponse("**/__morvantix/dialog/list");
    release();
    await (await late).finished();
    await dialog.getByText("late.fcs", { exact: true }).click();
    assert.equal(await dialog.getByText("early.fcs", { exact: true }).count(), 0);
    await dialog.getByRole("button", { name: "Öffnen", exact: true }).click();
    assert.equal(await opened, join(second, "late.fcs"));
  } finally {
    release();
    await page.unroute("**/__morvantix/dialog/list");
  }
});

test("SIGTERM and SIGINT after streamed calls stop the program in order", async () => {
  for (const signal of ["SIGTERM", "SIGINT"]) {
    const own = tempDataHome();
    const program = startBrowserMode(own.env);
    const tab = await browser.newPage();
    try {
      const at = await program.address;
      await tab.goto(at.url);
      await tab.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
      // Channel messages travel on the page's open event stream, which is still open at the signal.
      const sent = await tab.evaluate(async () => {
        const { invoke, Channel } = window.__MORVANTIX_BRIDGE__;
        const answers = [];
        for (let i = 0; i < 3; i++) {
          const channel = new Channel(() => {});
          answers.push((await invoke("e2e_channel_probe", { count: 20, onMessage: channel })).sent);
        }
        return answers;
      });
      assert.deepEqual(sent, [20, 20, 20]);
      const ended = new Promise((resolve) => program.child.on("exit", (code, by) => resolve({ code, by })));
      let timer;
      const late = new Promise((resolve) => {
        timer = setTimeout(() => resolve({ code: "still running 30 s after the signal" }), 30000);
      });
      program.child.kill(signal);
      const outcome = await Promise.race([ended, late]);
      clearTimeout(timer);
      if (outcome.code !== 0) program.child.kill("SIGKILL");
      assert.deepEqual(outcome, { code: 0, by: null }, `${signal}: not the program's own orderly stop`);
    } finally {
      await tab.close();
      await program.stop();
      own.remove();
    }
  }
});
