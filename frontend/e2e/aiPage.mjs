// The AI screens' tests: the program in browser mode (inside a desktop session of its own when
// asked), its page in a browser, the AI tab of Preferences, screenshots and the files written.
import { mkdirSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { callCore } from "./app.mjs";
import { startWorkbench } from "./workbenchPage.mjs";

const sessionScript = new URL("../../test_support/test_session.sh", import.meta.url).pathname;

/**
 * Starts the program and its page. `session` is a mode of the test session script ("keyring",
 * "no-bus"): its home, data folder and keyring are made inside the test's own folder.
 */
export async function startAiPage({ env = {}, session, prepare } = {}) {
  const run = await startWorkbench(() => {}, {
    env: (dir) => (session ? { TMPDIR: dir, ...env } : env),
    prepare,
    wrapper: session ? ["sh", sessionScript, session] : undefined,
  });
  /** Whether the program has a command: one the test needs is missing, which fails the test. */
  const has = (command) =>
    callCore(run.address, "e2e", command, {}).then(
      () => true,
      (error) => !String(error).includes(`Command ${command} not found`),
    );
  return { ...run, has };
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
