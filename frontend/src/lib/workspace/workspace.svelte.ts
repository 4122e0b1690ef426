// The analysis as one unit of work: its name, whether it has unsaved changes, and settling those
// changes before the window closes or the program is updated. Reading and writing workspace files
// is done by the workspace file service; until it is attached, saving reports that nothing was
// saved, so nothing is ever discarded on the strength of a save that did not happen.

import { errorMessage, messageBox } from "../bridge";
import { lastPathSegment } from "../paths";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface WorkspaceFiles {
  save(): Promise<string | null>;
  load(path?: string): Promise<string | null>;
  discardRecoverySnapshot(): Promise<void>;
  recoverUnsavedAnalysis(): Promise<void>;
  stop(): void;
}

export class WorkspaceService {
  path = $state<string | null>(null);
  dirty = $state(false);
  busy = $state(false);
  restoring = $state(false);
  openedFromNewer = $state(false);
  error = $state<string | null>(null);
  name = $derived(this.path === null ? null : lastPathSegment(this.path));
  #files: WorkspaceFiles | null = null;
  readonly #t: Translate;

  constructor(t: Translate) {
    this.#t = t;
  }

  attachFiles(files: WorkspaceFiles): void {
    this.#files = files;
  }

  markDirty(): void {
    if (!this.restoring) this.dirty = true;
  }

  clearError(): void {
    this.error = null;
  }

  /** True when the workspace was written. */
  async saveWorkspace(): Promise<boolean> {
    if (!this.#files || this.busy) return false;
    this.busy = true;
    try {
      const saved = await this.#files.save();
      if (saved === null) return false;
      this.path = saved;
      this.dirty = false;
      return true;
    } catch (failure) {
      this.error = errorMessage(failure);
      return false;
    } finally {
      this.busy = false;
    }
  }

  async loadWorkspace(path?: string): Promise<void> {
    if (!this.#files || this.busy) return;
    this.busy = true;
    this.restoring = true;
    try {
      const loaded = await this.#files.load(path);
      if (loaded !== null) {
        this.path = loaded;
        this.dirty = false;
      }
    } catch (failure) {
      this.error = errorMessage(failure);
    } finally {
      this.restoring = false;
      this.busy = false;
    }
  }

  async discardRecoverySnapshot(): Promise<void> {
    await this.#files?.discardRecoverySnapshot().catch(() => {});
  }

  async recoverUnsavedAnalysis(): Promise<void> {
    await this.#files?.recoverUnsavedAnalysis().catch((e) => console.error("Recovery failed:", e));
  }

  /**
   * Asks Save / Don't Save / Cancel when there is unsaved work with files open. True when the work
   * is settled: nothing to save, saved, or the user chose not to save.
   */
  async settleUnsavedWork(message: string, fileCount: number): Promise<boolean> {
    if (!this.dirty || fileCount === 0) return true;
    const t = this.#t;
    const answer = await messageBox({
      title: t("app.unsaved.title"),
      message,
      kind: "warning",
      buttons: [t("app.unsaved.save"), t("app.unsaved.dontSave"), t("app.unsaved.cancel")],
    });
    if (answer === t("app.unsaved.save")) return this.saveWorkspace();
    if (answer === t("app.unsaved.dontSave")) {
      await this.discardRecoverySnapshot();
      return true;
    }
    return false;
  }

  /** The last file was closed: the analysis no longer belongs to a workspace file. */
  detachWorkspace(): void {
    this.path = null;
    this.dirty = false;
    this.openedFromNewer = false;
  }

  destroy(): void {
    this.#files?.stop();
  }
}
