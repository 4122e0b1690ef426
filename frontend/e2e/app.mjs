// Starts the built program for a test and stops it afterwards.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";

/**
 * Waits until a file the program writes in place is whole: it exists, is not empty, and its size
 * and modification time are unchanged over two polls a tenth of a second apart (a file seen just
 * after it was created may still be empty or half written). Fails naming `what` after 30 seconds.
 */
export async function fileWritten(path, what) {
  let last = "";
  for (let i = 0; i < 300; i++) {
    let now = "";
    try {
      const s = statSync(path);
      if (s.size > 0) now = `${s.size}:${s.mtimeMs}`;
    } catch {
      now = "";
    }
    if (now !== "" && now === last) return;
    last = now;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: not written whole within 30 seconds`);
}

export function programPath() {
  const path = process.env.MORVANTIX_APP;
  if (!path) throw new Error("Set MORVANTIX_APP to the built program (build/app/morvantix-fcs).");
  return path;
}

/**
 * The test build of the program beside MORVANTIX_APP whose updater takes its signing key from
 * MORVANTIX_UPDATE_PUBKEY (the program itself only ever uses the key it was built with).
 */
export function updateKeyProgramPath() {
  const path = join(dirname(programPath()), "morvantix-fcs-update-key");
  if (!existsSync(path)) throw new Error(`${path} is not built (the target morvantix-fcs-update-key of a build with tests).`);
  return path;
}

/**
 * A folder of the test's own, as the program's application-data folder and its home (where file
 * dialogs start), so that nothing one test's program writes or lists is seen by another.
 */
export function tempDataHome() {
  const dir = mkdtempSync(join(tmpdir(), "morvantix-e2e-"));
  return { dir, env: { XDG_DATA_HOME: dir, HOME: dir }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Starts the program in browser mode on a free port; resolves with its printed address. With a
 * `wrapper` (a command and its arguments) the program runs inside it, in a process group of its
 * own that ends with the test; `program` is another build of it to start.
 */
// The engine's release and the model hub on an address of this machine where nothing listens,
// unless a test serves them: opening the Local AI settings asks them what they offer.
const unreachable = "http://127.0.0.1:9";
const offline = {
  MORVANTIX_ENGINE_RELEASES_API_URL: unreachable,
  MORVANTIX_ENGINE_DOWNLOAD_URL: unreachable,
  MORVANTIX_MODEL_DOWNLOAD_URL: unreachable,
};

export function startBrowserMode(env, { wrapper, program = programPath() } = {}) {
  const command = wrapper ? [...wrapper, program] : [program];
  const child = spawn(command[0], command.slice(1), {
    env: { ...process.env, ...offline, MORVANTIX_BROWSER: "1", MORVANTIX_PORT: "0", MORVANTIX_TEST: "1", ...env },
    stdio: ["ignore", "pipe", "inherit"],
    detached: Boolean(wrapper),
  });
  const lines = createInterface({ input: child.stdout });
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the program printed no address")), 20000);
    lines.on("line", (line) => {
      const match = /^Morvantix FCS is serving at (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]{64}))$/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[1], port: Number(match[2]), token: match[3] });
      }
    });
    child.on("exit", (code) => reject(new Error(`the program ended early (${code})`)));
  });
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null) return resolve(child.exitCode);
      child.on("exit", (code) => resolve(code));
      if (wrapper) process.kill(-child.pid, "SIGTERM");
      else child.kill("SIGTERM");
    });
  return { child, address, stop };
}

/** Chooses a path in the page's own file dialog (browser mode) and presses its button. */
export async function choosePath(page, path, button) {
  const field = page.getByRole("textbox", { name: "Path" });
  await field.fill(path);
  await page.getByRole("dialog").filter({ has: field }).getByRole("button", { name: button, exact: true }).click();
}

export function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

export function chromiumArgs() {
  // The page follows the browser's language; tests choose theirs instead of the machine's.
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--lang=en-US"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

/** Calls a command of the running program as the page does, and answers its JSON. */
export async function callCore(address, client, command, args) {
  const response = await fetch(`http://127.0.0.1:${address.port}/ipc/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${address.token}`, "Content-Type": "application/json", "X-Morvantix-Client": client },
    body: JSON.stringify(args),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${command}: ${text}`);
  return JSON.parse(text);
}
