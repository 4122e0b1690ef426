import { describe, expect, test } from "vitest";
import { AUTO_CHECK_KEY, UpdaterStore, updateFailureHint, type DownloadEvent, type UpdaterShell } from "./updater.svelte";

/** A shell whose answers are scripted; it counts its calls. */
function shell(
  options: {
    found?: { version: string; body?: string } | null;
    checkFails?: string;
    events?: DownloadEvent[];
    downloadFails?: string;
    installFails?: string;
  } = {},
) {
  const calls = { check: 0, download: 0, install: 0, restart: 0 };
  let resolveDownload: (() => void) | null = null;
  const fake: UpdaterShell = {
    check: async () => {
      calls.check += 1;
      if (options.checkFails) throw options.checkFails;
      return options.found === undefined ? null : options.found && { rid: 7, ...options.found };
    },
    download: (rid, onEvent) => {
      calls.download += 1;
      expect(rid).toBe(7);
      return new Promise((resolve, reject) => {
        resolveDownload = () => {
          for (const e of options.events ?? []) onEvent(e);
          if (options.downloadFails) reject(options.downloadFails);
          else resolve(9);
        };
      });
    },
    install: async (updateRid, bytesRid) => {
      calls.install += 1;
      expect([updateRid, bytesRid]).toEqual([7, 9]);
      if (options.installFails) throw options.installFails;
    },
    restart: async () => void (calls.restart += 1),
  };
  return { fake, calls, finishDownload: () => resolveDownload?.() };
}

describe("checking for updates", () => {
  test("with automatic checks off the start-up check does nothing; a manual one still runs", async () => {
    const s = shell();
    const store = new UpdaterStore(s.fake);
    store.setAutoCheck(false);
    expect(localStorage.getItem(AUTO_CHECK_KEY)).toBe("off");
    await store.check();
    expect(s.calls.check).toBe(0);
    await store.check(true);
    expect(s.calls.check).toBe(1);
    expect([store.stage, store.upToDate]).toEqual(["idle", true]);
  });

  test.each([
    { manual: true, stage: "failed", error: "Could not reach the update server", failedAt: "check" },
    { manual: false, stage: "idle", error: null, failedAt: null },
  ])("a failed check (manual: $manual) is shown only when asked for", async ({ manual, stage, error, failedAt }) => {
    const store = new UpdaterStore(shell({ checkFails: "Could not reach the update server" }).fake);
    await store.check(manual);
    expect([store.stage, store.error, store.failedAt, store.upToDate]).toEqual([stage, error, failedAt, false]);
  });

  test("an automatic check finding nothing says nothing", async () => {
    const store = new UpdaterStore(shell().fake);
    await store.check();
    expect([store.stage, store.upToDate]).toEqual(["idle", false]);
  });
});

describe("downloading and installing", () => {
  test("a download of unknown size has no percentage until it finishes", async () => {
    const s = shell({
      found: { version: "1.2.0", body: "Notes" },
      events: [
        { event: "Started", data: { contentLength: null } },
        { event: "Progress", data: { chunkLength: 10 } },
      ],
    });
    const store = new UpdaterStore(s.fake);
    await store.check();
    expect([store.stage, store.version, store.notes, store.updateFound]).toEqual(["available", "1.2.0", "Notes", true]);
    const running = store.download();
    expect([store.stage, store.progress]).toEqual(["downloading", null]);
    s.finishDownload();
    await running;
    expect([store.stage, store.progress]).toEqual(["ready", null]);
  });

  test("progress follows the chunks of a known size and ends at 100", async () => {
    const events: DownloadEvent[] = [
      { event: "Started", data: { contentLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 250 } },
      { event: "Finished" },
    ];
    const seen: (number | null)[] = [];
    const s = shell({ found: { version: "1.2.0" }, events });
    const store = new UpdaterStore({ ...s.fake, download: (rid, on) => s.fake.download(rid, (e) => (on(e), seen.push(store.progress))) });
    await store.check();
    const running = store.download();
    s.finishDownload();
    await running;
    expect(seen).toEqual([null, 33, 100, 100]);
  });

  test("'Later' and a new check go straight back to ready without a second download", async () => {
    const s = shell({ found: { version: "1.2.0" } });
    const store = new UpdaterStore(s.fake);
    await store.check(true);
    const running = store.download();
    s.finishDownload();
    await running;
    store.dismiss();
    expect(store.stage).toBe("idle");
    await store.check(true);
    expect([store.stage, s.calls.check, s.calls.download]).toEqual(["ready", 1, 1]);
  });

  test.each([
    { hook: async () => false, stage: "ready", error: null, installs: 0 },
    { hook: async () => Promise.reject("The local engine did not stop"), stage: "ready", error: "The local engine did not stop", installs: 0 },
    { hook: async () => true, stage: "installing", error: null, installs: 1 },
  ])("the prepare hook decides whether to install ($stage, $installs)", async ({ hook, stage, error, installs }) => {
    const s = shell({ found: { version: "1.2.0" } });
    const store = new UpdaterStore(s.fake);
    store.setPrepareForInstall(hook);
    await store.check();
    const running = store.download();
    s.finishDownload();
    await running;
    await store.installAndRestart();
    expect([store.stage, store.error, s.calls.install, s.calls.restart]).toEqual([stage, error, installs, installs]);
  });

  test("a refused package or install shows the step that failed", async () => {
    const refused = shell({ found: { version: "1.2.0" }, downloadFails: "The downloaded update was refused: invalid signature" });
    const store = new UpdaterStore(refused.fake);
    await store.check();
    const running = store.download();
    refused.finishDownload();
    await running;
    expect([store.stage, store.failedAt, store.error]).toEqual(["failed", "download", "The downloaded update was refused: invalid signature"]);
    await store.installAndRestart();
    expect(refused.calls.install).toBe(0);

    const failing = shell({ found: { version: "1.2.0" }, installFails: "The program folder is not writable" });
    const other = new UpdaterStore(failing.fake);
    await other.check();
    const download = other.updateNow();
    failing.finishDownload();
    await download;
    await other.installAndRestart();
    expect([other.stage, other.failedAt, failing.calls.restart]).toEqual(["failed", "install", 0]);
  });
});

describe("the sentence under a failed update step", () => {
  test.each([
    ["check", "No update source is configured for this build.", "updater.failed.noSourceHint"],
    ["check", "https://updates.example/fcs/latest.json answered 404 Not Found: nothing", "updater.failed.serverHint"],
    ["check", "The release manifest has no package for linux-x86_64.", "updater.failed.serverHint"],
    ["check", "Could not resolve host: updates.example", "updater.failed.offlineHint"],
    ["download", "Could not download the update: Couldn't connect to server", "updater.failed.offlineHint"],
    ["install", "No update source is configured for this build.", "updater.failed.installHint"],
    ["check", null, "updater.failed.offlineHint"],
  ] as const)("%s failing with %j says %s", (step, error, key) => {
    expect(updateFailureHint(step, error)).toBe(key);
  });
});
