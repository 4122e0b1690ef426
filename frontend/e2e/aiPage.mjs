// The AI screens' tests: the program in browser mode (inside a desktop session of its own when
// asked), its page in a browser, the AI tab of Preferences, screenshots and the files written.
import { mkdirSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { callCore, chromiumArgs, chromiumPath, startBrowserMode, tempDataHome } from "./app.mjs";

const sessionScript = new URL("../../app/tests/ai/test_session.sh", import.meta.url).pathname;

/**
 * Starts the program and its page. `session` is a mode of the test session script ("keyring",
 * "no-bus"): its home, data folder and keyring are made inside the test's own folder.
 */
export async function startAiPage({ env = {}, session, prepare } = {}) {
  const data = tempDataHome();
  prepare?.(data.dir);
  const app = startBrowserMode(
    { ...data.env, ...(session ? { TMPDIR: data.dir } : {}), ...env },
    session ? { wrapper: ["sh", sessionScript, session] } : {},
  );
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs() });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (error) => console.error("page error:", error));
  const address = await app.address;
  await page.goto(address.url);
  await page.waitForSelector("html[data-booted='yes']", { timeout: 20000 });
  const stop = async () => {
    await browser.close();
    await app.stop();
    data.remove();
  };
  /** Whether the program has a command (one the test needs may come with a later build). */
  const has = (command) =>
    callCore(address, "e2e", command, {}).then(
      () => true,
      (error) => !String(error).includes(`Command ${command} not found`),
    );
  return { data, page, stop, has };
}

/** Opens Preferences on its AI tab; answers the dialog. */
export async function openAiSettings(page) {
  await page.getByRole("button", { name: "Preferences" }).click();
  const prefs = page.getByRole("dialog", { name: "Preferences" });
  await prefs.getByRole("button", { name: "AI", exact: true }).click();
  return prefs;
}

export async function shot(page, name) {
  const dir = process.env.MORVANTIX_E2E_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/** Every file under a folder, at any depth. */
export function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}
