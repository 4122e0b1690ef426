// The update cycle as the page runs it: when to check, what was found, the download in the
// background, and installing once unsaved work is settled. The shell's updater does the network
// work and accepts a package only with a valid signature for the program's key.

import { Channel, errorMessage, invoke } from "./bridge";
import { readStored, writeStored } from "./storage";
import type { DownloadEvent, UpdateHandle } from "./bridge/wire/shell";
export type { DownloadEvent, UpdateHandle } from "./bridge/wire/shell";

export const AUTO_CHECK_KEY = "morvantix-update-auto-check";

export type UpdateStage = "idle" | "checking" | "available" | "downloading" | "ready" | "installing" | "failed";
export type UpdateStep = "check" | "download" | "install";

/** The shell's updater and process operations. */
export interface UpdaterShell {
  check(): Promise<UpdateHandle | null>;
  /** Downloads and verifies the package; answers the shell's id of the downloaded bytes. */
  download(rid: number, onEvent: (event: DownloadEvent) => void): Promise<number>;
  install(updateRid: number, bytesRid: number): Promise<void>;
  restart(): Promise<void>;
}

export const shellUpdater: UpdaterShell = {
  check: () => invoke("plugin:updater|check"),
  download: (rid, onEvent) => invoke("plugin:updater|download", { onEvent: new Channel<DownloadEvent>(onEvent), rid }),
  install: (updateRid, bytesRid) => invoke("plugin:updater|install", { updateRid, bytesRid }),
  restart: () => invoke("plugin:process|restart"),
};

export type PrepareHook = () => Promise<boolean>;

/**
 * The catalogue key of the sentence under a failed update step: what the failure most likely
 * means. Only a failure to reach the update server is what a machine without internet sees; a
 * build without an update source, or a server whose answer was unusable, say so instead.
 */
export function updateFailureHint(failedAt: UpdateStep | null, error: string | null): string {
  if (failedAt === "install") return "updater.failed.installHint";
  const text = error ?? "";
  if (/^No update source is configured/i.test(text)) return "updater.failed.noSourceHint";
  if (/ answered \d{3}\b|release manifest/i.test(text)) return "updater.failed.serverHint";
  return "updater.failed.offlineHint";
}

export class UpdaterStore {
  stage = $state<UpdateStage>("idle");
  version = $state<string | null>(null);
  notes = $state<string | null>(null);
  progress = $state<number | null>(null);
  error = $state<string | null>(null);
  upToDate = $state(false);
  failedAt = $state<UpdateStep | null>(null);
  #handle = $state<UpdateHandle | null>(null);
  #bytesRid: number | null = null;
  #downloaded = 0;
  #total = 0;
  #prepare: PrepareHook | null = null;
  /** Raised by `setAutoCheck`, so that the stored choice is read again. */
  #autoCheckRevision = $state(0);
  readonly #shell: UpdaterShell;

  constructor(shell: UpdaterShell = shellUpdater) {
    this.#shell = shell;
  }

  get autoCheckPreference(): boolean {
    void this.#autoCheckRevision;
    return readStored(AUTO_CHECK_KEY) !== "off";
  }

  get autoCheck(): boolean {
    return this.autoCheckPreference;
  }

  get updateFound(): boolean {
    return this.#handle !== null && this.version !== null;
  }

  get isDownloaded(): boolean {
    return this.#bytesRid !== null;
  }

  setAutoCheck(on: boolean): void {
    writeStored(AUTO_CHECK_KEY, on ? "on" : "off");
    this.#autoCheckRevision += 1;
  }

  setPrepareForInstall(hook: PrepareHook | null): void {
    this.#prepare = hook;
  }

  async check(manual = false): Promise<void> {
    if (this.stage === "checking" || this.stage === "downloading" || this.stage === "installing") return;
    if (!manual && !this.autoCheck) return;
    if (this.#bytesRid !== null) {
      this.stage = "ready";
      return;
    }
    this.stage = "checking";
    this.error = null;
    this.upToDate = false;
    try {
      const found = await this.#shell.check();
      if (!found) {
        this.stage = "idle";
        this.upToDate = manual;
        return;
      }
      this.#handle = found;
      this.version = found.version;
      this.notes = found.body ? found.body : null;
      this.stage = "available";
    } catch (failure) {
      if (manual) {
        this.error = errorMessage(failure);
        this.failedAt = "check";
        this.stage = "failed";
      } else {
        this.error = null;
        this.failedAt = null;
        this.stage = "idle";
      }
    }
  }

  async download(): Promise<void> {
    const handle = this.#handle;
    if (!handle || this.stage === "downloading" || this.stage === "installing") return;
    this.stage = "downloading";
    this.error = null;
    this.progress = null;
    this.#downloaded = 0;
    this.#total = 0;
    try {
      this.#bytesRid = await this.#shell.download(handle.rid, (event) => this.#onDownloadEvent(event));
      this.stage = "ready";
    } catch (failure) {
      this.error = errorMessage(failure);
      this.failedAt = "download";
      this.stage = "failed";
    }
  }

  #onDownloadEvent(event: DownloadEvent): void {
    switch (event.event) {
      case "Started":
        this.#total = Number(event.data?.contentLength) || 0;
        break;
      case "Progress":
        this.#downloaded += Number(event.data?.chunkLength) || 0;
        this.progress = this.#total > 0 ? Math.min(100, Math.round((this.#downloaded / this.#total) * 100)) : null;
        break;
      case "Finished":
        this.progress = 100;
        break;
    }
  }

  async installAndRestart(): Promise<void> {
    const handle = this.#handle;
    const bytes = this.#bytesRid;
    if (!handle || bytes === null || this.stage !== "ready") return;
    this.stage = "installing";
    this.error = null;
    if (this.#prepare) {
      try {
        if (!(await this.#prepare())) {
          this.stage = "ready";
          return;
        }
      } catch (failure) {
        this.error = errorMessage(failure);
        this.stage = "ready";
        return;
      }
    }
    try {
      await this.#shell.install(handle.rid, bytes);
      this.#bytesRid = null;
      await this.#shell.restart();
    } catch (failure) {
      this.error = errorMessage(failure);
      this.failedAt = "install";
      this.stage = "failed";
    }
  }

  /** From the newer-workspace question: straight to "ready" when downloaded, else download. */
  async updateNow(): Promise<void> {
    if (!this.#handle || this.stage === "downloading" || this.stage === "installing") return;
    if (this.#bytesRid !== null) {
      this.stage = "ready";
      return;
    }
    await this.download();
  }

  dismiss(): void {
    if (this.stage === "installing") return;
    this.stage = "idle";
    this.upToDate = false;
    this.error = null;
    this.failedAt = null;
  }
}
