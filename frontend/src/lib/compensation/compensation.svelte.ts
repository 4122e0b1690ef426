// Compensation per open file: whether it is on and with which spillover matrix. The current entry
// follows the active file; every other file's state is parked until it becomes active again. A
// file starts from its own acquisition matrix, switched on when the core found it usable.

import { errorMessage, invoke, openFileDialog, saveFileDialog, type Invoke } from "../bridge";
import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import { copyMatrix, identityValues, sameMatrix, type FileCompensation } from "./matrix";
import { compensationStatus, type CompensationStatus } from "./status";

export type { FileCompensation } from "./matrix";
export { matrixFits, type CompensationStatus } from "./status";

export interface SpilloverArgs {
  spilloverChannels?: string[];
  spilloverValues?: number[];
}

export interface DefaultEntry {
  path: string;
  hasEmbedded: boolean;
  /** The matrix the file information carries (null: none usable); absent when not known. */
  embedded?: SpilloverMatrix | null;
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface CompensationDialogs {
  openFile(options: { filters: { name: string; extensions: string[] }[]; multiple: boolean }): Promise<string[]>;
  saveFile(options: { filters: { name: string; extensions: string[] }[]; defaultPath?: string }): Promise<string | null>;
}

const shellDialogs: CompensationDialogs = { openFile: openFileDialog, saveFile: saveFileDialog };

export class CompensationStore {
  sourcePath = $state<string | null>(null);
  isLoading = $state(false);
  error = $state<string | null>(null);
  showPanel = $state(false);
  /** Raised on any change; views re-read on it. */
  version = $state(0);
  /** Raised on changes made by the analyst or by a command answer (the workspace's change tracking). */
  editRevision = $state(0);
  // A matrix is replaced as a whole, never changed in place.
  #matrix = $state.raw<SpilloverMatrix | null>(null);
  #isApplied = $state(false);
  #parked = new Map<string, FileCompensation>();
  #embedded = new Map<string, SpilloverMatrix | null>();
  #loads = new Map<string, Promise<SpilloverMatrix | null>>();
  #autoApply = new Set<string>();
  #revisions = new Map<string, number>();
  #listeners = new Set<(path: string) => void>();
  #generation = 0;
  readonly #invoke: Invoke;
  readonly #dialogs: CompensationDialogs;
  readonly #t: Translate;

  constructor(options: { call?: Invoke; dialogs?: CompensationDialogs; t?: Translate } = {}) {
    this.#invoke = options.call ?? invoke;
    this.#dialogs = options.dialogs ?? shellDialogs;
    this.#t = options.t ?? ((key) => key);
  }

  // ---- the current entry ----

  get matrix(): SpilloverMatrix | null {
    return this.#matrix;
  }
  set matrix(value: SpilloverMatrix | null) {
    this.#setCurrent(value, this.#isApplied, true);
  }
  get isApplied(): boolean {
    return this.#isApplied;
  }
  set isApplied(value: boolean) {
    this.#setCurrent(this.#matrix, value, true);
  }

  /** Replaces the current entry; announces the change when there was one. */
  #setCurrent(matrix: SpilloverMatrix | null, applied: boolean, edit: boolean): void {
    if (this.sourcePath === null) return;
    const changed = matrix !== this.#matrix || applied !== this.#isApplied;
    this.#matrix = matrix;
    this.#isApplied = applied;
    if (changed) this.#announce(this.sourcePath, edit);
  }

  #announce(path: string, edit: boolean): void {
    this.#revisions.set(path, (this.#revisions.get(path) ?? 0) + 1);
    this.version += 1;
    if (edit) this.editRevision += 1;
    for (const listener of [...this.#listeners]) listener(path);
  }

  // ---- reading ----

  stateOf(path: string): FileCompensation | undefined {
    if (path === this.sourcePath) return { matrix: this.#matrix, isApplied: this.#isApplied };
    return this.#parked.get(path);
  }

  embeddedOf(path: string): SpilloverMatrix | null | undefined {
    return this.#embedded.get(path);
  }

  getValue(row: number, col: number): number {
    const m = this.#matrix;
    return m ? (m.values[row * m.size + col] ?? 0) : 0;
  }

  /** The arguments every data command of a compensated file carries; empty when it is off. */
  spilloverArgs(path?: string): SpilloverArgs {
    const state = path === undefined ? this.stateOf(this.sourcePath ?? "") : this.stateOf(path);
    if (!state?.isApplied || !state.matrix) return {};
    return { spilloverChannels: state.matrix.channels, spilloverValues: state.matrix.values };
  }

  /** Part of the cache keys of plots and statistics: the matrix in force, or empty. */
  compKeyOf(path: string): string {
    void this.version;
    const args = this.spilloverArgs(path);
    return args.spilloverChannels ? JSON.stringify([args.spilloverChannels, args.spilloverValues]) : "";
  }

  revisionOf(path: string): number {
    void this.version;
    return this.#revisions.get(path) ?? 0;
  }

  /** The file's compensation status for its badge and exports. */
  statusOf(path: string, info: FcsInfo): CompensationStatus {
    void this.version;
    return compensationStatus(this.stateOf(path), this.#embedded.get(path), info);
  }

  onChange(callback: (path: string) => void): () => void {
    this.#listeners.add(callback);
    return () => this.#listeners.delete(callback);
  }

  /** Every state, for the workspace file; files still waiting for their first load are left out. */
  snapshot(): Map<string, FileCompensation> {
    const all = new Map(this.#parked);
    if (this.sourcePath !== null) all.set(this.sourcePath, { matrix: this.#matrix, isApplied: this.#isApplied });
    for (const path of this.#autoApply) {
      const state = all.get(path);
      if (state && !state.matrix && !state.isApplied) all.delete(path);
    }
    return all;
  }

  // ---- following the active file ----

  activate(path: string | null, autoLoad = false): void {
    if (path === this.sourcePath) return;
    if (this.sourcePath !== null) {
      this.#parked.set(this.sourcePath, { matrix: this.#matrix, isApplied: this.#isApplied });
    }
    this.sourcePath = path;
    this.error = null;
    if (path === null) {
      this.#matrix = null;
      this.#isApplied = false;
      this.version += 1;
      return;
    }
    const parked = this.#parked.get(path);
    if (parked) {
      this.#parked.delete(path);
      this.#matrix = parked.matrix;
      this.#isApplied = parked.isApplied;
      this.version += 1;
      if (!parked.matrix && autoLoad) void this.loadFromFile(path);
      return;
    }
    this.#matrix = null;
    this.#isApplied = false;
    this.version += 1;
    if (autoLoad) {
      this.#autoApply.add(path);
      // A matrix already known (the file information carries it) is taken at once rather than
      // after a load: the requests made for the file from here on carry it from the first.
      if (this.#embedded.has(path)) this.#takeEmbedded(path, this.#embedded.get(path) ?? null, true);
      else void this.loadFromFile(path, true);
    } else {
      this.seedEmbedded(path, null);
      this.showPanel = false;
    }
  }

  seedEmbedded(path: string, matrix: SpilloverMatrix | null): void {
    this.#embedded.set(path, matrix && matrix.size > 0 ? copyMatrix(matrix) : null);
  }

  /** The file's own matrix: known at once, shared while a load is in flight, else asked once. */
  loadEmbedded(path: string): Promise<SpilloverMatrix | null> {
    if (this.#embedded.has(path)) return Promise.resolve(this.#embedded.get(path) ?? null);
    const pending = this.#loads.get(path);
    if (pending) return pending;
    const generation = this.#generation;
    const load = this.#invoke("get_spillover_matrix", { path })
      .then((answer) => {
        const matrix = answer && answer.size > 0 ? answer : null;
        if (generation === this.#generation) {
          this.#embedded.set(path, matrix);
          this.version += 1;
        }
        return matrix;
      })
      .finally(() => {
        if (this.#loads.get(path) === load) this.#loads.delete(path);
      });
    this.#loads.set(path, load);
    return load;
  }

  async loadFromFile(path: string, autoApply = false): Promise<void> {
    this.isLoading = true;
    this.error = null;
    const generation = this.#generation;
    try {
      const embedded = await this.loadEmbedded(path);
      if (generation !== this.#generation) return;
      this.#takeEmbedded(path, embedded, autoApply);
    } catch (failure) {
      if (generation === this.#generation) this.error = errorMessage(failure);
    } finally {
      this.isLoading = false;
    }
  }

  /** The file's own matrix becomes its matrix when it has none yet, switched on when asked to and usable. */
  #takeEmbedded(path: string, embedded: SpilloverMatrix | null, autoApply: boolean): void {
    const waiting = this.#autoApply.delete(path);
    const copy = embedded ? copyMatrix(embedded) : null;
    const switchOn = (autoApply || waiting) && copy?.is_valid === true;
    if (path === this.sourcePath) {
      if (!this.#matrix) this.#setCurrent(copy, switchOn || this.#isApplied, false);
      return;
    }
    const parked = this.#parked.get(path);
    if (parked && !parked.matrix) {
      const next = { matrix: copy, isApplied: switchOn || parked.isApplied };
      this.#parked.set(path, next);
      if (next.isApplied) this.#announce(path, false);
    }
  }

  /** Every open file whose own matrix is usable starts with compensation on, unless it has a state. */
  async ensureDefaults(entries: DefaultEntry[]): Promise<void> {
    const generation = this.#generation;
    await Promise.all(
      entries.map(async (entry) => {
        if (entry.embedded !== undefined) this.seedEmbedded(entry.path, entry.embedded);
        if (!entry.hasEmbedded) {
          if (entry.embedded === undefined) this.seedEmbedded(entry.path, null);
          return;
        }
        let embedded: SpilloverMatrix | null;
        try {
          embedded = await this.loadEmbedded(entry.path);
        } catch {
          return;
        }
        if (generation !== this.#generation) return;
        if (entry.path === this.sourcePath || this.#parked.has(entry.path)) return;
        this.#parked.set(entry.path, { matrix: embedded && copyMatrix(embedded), isApplied: embedded?.is_valid === true });
        this.#announce(entry.path, false);
      }),
    );
  }

  // ---- edits of the current matrix ----

  async setSpilloverValue(row: number, col: number, value: number): Promise<void> {
    const matrix = this.#matrix;
    const path = this.sourcePath;
    if (!matrix || path === null) return;
    try {
      const answer = await this.#invoke("modify_spillover_value", {
        modification: { channels: matrix.channels, values: matrix.values, from_index: row, into_index: col, new_value: value },
      });
      this.#replaceMatrixOf(path, answer);
    } catch (failure) {
      this.error = errorMessage(failure);
    }
  }

  /** A command's answer for the path that was current when it was asked. */
  #replaceMatrixOf(path: string, matrix: SpilloverMatrix): void {
    if (path === this.sourcePath) {
      this.#setCurrent(matrix, this.#isApplied, true);
      return;
    }
    const parked = this.#parked.get(path);
    if (!parked) return;
    this.#parked.set(path, { ...parked, matrix });
    this.editRevision += 1;
    if (parked.isApplied) this.#announce(path, false);
  }

  /**
   * Switching on needs a usable matrix; switching off is always possible, so that a matrix made
   * singular by an edit never stays in force.
   */
  toggleApplied(): void {
    if (this.#isApplied) this.isApplied = false;
    else if (this.#matrix?.is_valid) this.isApplied = true;
  }

  togglePanel(): void {
    this.showPanel = !this.showPanel;
  }

  resetToIdentity(): void {
    const m = this.#matrix;
    if (!m) return;
    this.matrix = { channels: [...m.channels], values: identityValues(m.size), size: m.size, is_valid: true };
  }

  applyMatrix(channels: string[], values: number[]): void {
    this.matrix = { channels: [...channels], values: [...values], size: channels.length, is_valid: true };
  }

  async importMatrix(): Promise<void> {
    const path = this.sourcePath;
    if (path === null) return;
    const t = this.#t;
    try {
      const [file] = await this.#dialogs.openFile({
        filters: [
          { name: t("compensation.fileFilters.matrix"), extensions: ["csv", "mtx", "txt"] },
          { name: t("compensation.fileFilters.allFiles"), extensions: ["*"] },
        ],
        multiple: false,
      });
      if (!file) return;
      const matrix = await this.#invoke("import_compensation_matrix", { path: file });
      this.#replaceMatrixOf(path, matrix);
      this.error = null;
    } catch (failure) {
      this.error = errorMessage(failure);
    }
  }

  async exportMatrix(): Promise<void> {
    const matrix = this.#matrix;
    if (!matrix) return;
    const t = this.#t;
    try {
      const path = await this.#dialogs.saveFile({
        filters: [
          { name: t("compensation.fileFilters.matrix"), extensions: ["csv"] },
          { name: t("compensation.fileFilters.allFiles"), extensions: ["*"] },
        ],
        defaultPath: "compensation_matrix.csv",
      });
      if (!path) return;
      await this.#invoke("export_compensation_matrix", { path, channels: matrix.channels, values: matrix.values });
      this.error = null;
    } catch (failure) {
      this.error = errorMessage(failure);
    }
  }

  // ---- states of any file ----

  /** A stored or given matrix checked by the core; one whose value count is not size² is invalid. */
  async checkMatrix(matrix: { channels: string[]; values: number[]; size?: number }): Promise<SpilloverMatrix> {
    const size = matrix.size ?? matrix.channels.length;
    const shaped = { channels: [...matrix.channels], values: [...matrix.values], size };
    if (size <= 0 || matrix.values.length !== size * size) return { ...shaped, is_valid: false };
    try {
      const valid = await this.#invoke("spillover_matrix_is_valid", {
        channels: shaped.channels,
        values: shaped.values,
      });
      return { ...shaped, is_valid: valid === true };
    } catch {
      return { ...shaped, is_valid: false };
    }
  }

  #setStateOf(path: string, state: FileCompensation): void {
    if (path === this.sourcePath) {
      this.#setCurrent(state.matrix === this.#matrix ? this.#matrix : state.matrix, state.isApplied, true);
      return;
    }
    const old = this.#parked.get(path);
    this.#parked.set(path, state);
    const same = old && old.isApplied === state.isApplied && (old.matrix === state.matrix || sameMatrix(old.matrix, state.matrix));
    if (!same) this.#announce(path, true);
  }

  async useAcquisition(path: string): Promise<boolean> {
    const embedded = await this.loadEmbedded(path);
    if (!embedded?.is_valid) return false;
    this.#setStateOf(path, { matrix: copyMatrix(embedded), isApplied: true });
    return true;
  }

  async useMatrix(path: string, matrix: { channels: string[]; values: number[] }): Promise<boolean> {
    const checked = await this.checkMatrix(matrix);
    if (!checked.is_valid) return false;
    this.#setStateOf(path, { matrix: checked, isApplied: true });
    return true;
  }

  setAppliedFor(path: string, on: boolean): void {
    const matrix = this.stateOf(path)?.matrix ?? null;
    if (on && !matrix?.is_valid) return;
    this.#setStateOf(path, { matrix, isApplied: on });
  }

  /** States read from a workspace file; a matrix that is not usable is restored switched off. */
  async restoreFileStates(
    states: Record<string, { matrix: { channels: string[]; values: number[]; size?: number } | null; isApplied: boolean }>,
  ): Promise<void> {
    for (const [path, saved] of Object.entries(states)) {
      const matrix = saved.matrix ? await this.checkMatrix(saved.matrix) : null;
      this.#parked.set(path, { matrix, isApplied: saved.isApplied && matrix?.is_valid === true });
      this.#announce(path, false);
    }
  }

  /** Gives each path the current matrix, switched on; answers the distinct paths handled. */
  applyActiveMatrixTo(paths: string[]): string[] {
    const matrix = this.#matrix;
    if (!matrix?.is_valid) return [];
    const handled = [...new Set(paths)];
    for (const path of handled) {
      if (path === this.sourcePath) this.isApplied = true;
      else this.#setStateOf(path, { matrix: copyMatrix(matrix), isApplied: true });
    }
    return handled;
  }

  retainOnly(paths: string[]): void {
    const keep = new Set(paths);
    for (const path of [...this.#parked.keys()]) if (!keep.has(path)) this.#parked.delete(path);
    for (const path of [...this.#embedded.keys()]) if (!keep.has(path)) this.#embedded.delete(path);
    for (const path of [...this.#autoApply]) if (!keep.has(path)) this.#autoApply.delete(path);
  }

  clear(): void {
    const former = [...(this.sourcePath !== null ? [this.sourcePath] : []), ...this.#parked.keys()];
    this.#matrix = null;
    this.#isApplied = false;
    this.sourcePath = null;
    this.#parked.clear();
    this.#embedded.clear();
    this.#loads.clear();
    this.#autoApply.clear();
    this.showPanel = false;
    this.error = null;
    this.#generation += 1;
    for (const path of former) this.#announce(path, false);
    this.version += 1;
  }
}
