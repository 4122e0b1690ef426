// Compensation per open file: whether it is on and with which spillover matrix, starting from the
// matrix the file carries (switched on by default when the core found it usable).

import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";

export interface FileCompensation {
  matrix: SpilloverMatrix | null;
  isApplied: boolean;
}

export type CompensationStatus = "on" | "on*" | "mismatch" | "unreadable" | null;

function copyMatrix(m: SpilloverMatrix): SpilloverMatrix {
  return { ...m, channels: [...m.channels], values: [...m.values] };
}

export function sameMatrix(a: SpilloverMatrix | null, b: SpilloverMatrix | null): boolean {
  if (!a || !b) return a === b;
  return (
    a.channels.length === b.channels.length &&
    a.channels.every((c, i) => c === b.channels[i]) &&
    a.values.length === b.values.length &&
    a.values.every((v, i) => v === b.values[i])
  );
}

/** A matrix fits a file when each of its channels names one of the file's parameters. */
export function matrixFits(matrix: SpilloverMatrix, info: FcsInfo): boolean {
  const names = new Set(
    info.parameters.flatMap((p) => [p.short_name, p.long_name ?? ""]).map((n) => n.toLowerCase()),
  );
  return matrix.channels.every((c) => names.has(c.toLowerCase()));
}

export class CompensationStore {
  sourcePath = $state<string | null>(null);
  showPanel = $state(false);
  /** Raised on any change; views re-read on it. */
  version = $state(0);
  /** Raised on changes the analyst made (the workspace's change tracking reads it). */
  editRevision = $state(0);
  #states = $state<Map<string, FileCompensation>>(new Map());
  #embedded = new Map<string, SpilloverMatrix | null>();

  current = $derived(this.sourcePath === null ? undefined : this.#states.get(this.sourcePath));
  matrix = $derived(this.current?.matrix ?? null);
  isApplied = $derived(this.current?.isApplied ?? false);

  stateOf(path: string): FileCompensation | undefined {
    return this.#states.get(path);
  }

  embeddedOf(path: string): SpilloverMatrix | null | undefined {
    return this.#embedded.get(path);
  }

  seedEmbedded(path: string, matrix: SpilloverMatrix | null): void {
    this.#embedded.set(path, matrix && matrix.size > 0 ? copyMatrix(matrix) : null);
  }

  #set(path: string, state: FileCompensation, edit: boolean): void {
    const next = new Map(this.#states);
    next.set(path, state);
    this.#states = next;
    this.version += 1;
    if (edit) this.editRevision += 1;
  }

  /** A file seen for the first time takes its own matrix, switched on when it is usable. */
  #ensure(path: string): void {
    if (this.#states.has(path)) return;
    const embedded = this.#embedded.get(path) ?? null;
    this.#set(path, { matrix: embedded && copyMatrix(embedded), isApplied: embedded?.is_valid === true }, false);
  }

  activate(path: string | null): void {
    if (path === this.sourcePath) return;
    this.sourcePath = path;
    if (path !== null) this.#ensure(path);
    if (path === null || !this.#states.get(path)?.matrix) this.showPanel = false;
  }

  ensureDefaults(files: { path: string; embedded: SpilloverMatrix | null | undefined }[]): void {
    for (const file of files) {
      if (!this.#embedded.has(file.path)) this.seedEmbedded(file.path, file.embedded ?? null);
      this.#ensure(file.path);
    }
  }

  retainOnly(paths: string[]): void {
    const keep = new Set(paths);
    if ([...this.#states.keys()].every((p) => keep.has(p))) return;
    this.#states = new Map([...this.#states].filter(([p]) => keep.has(p)));
    for (const p of [...this.#embedded.keys()]) if (!keep.has(p)) this.#embedded.delete(p);
    this.version += 1;
  }

  setAppliedFor(path: string, on: boolean): void {
    const state = this.#states.get(path);
    if (!state || !state.matrix || state.isApplied === on) return;
    this.#set(path, { ...state, isApplied: on }, true);
  }

  /** Gives each path a copy of the current matrix, switched on; answers the distinct paths handled. */
  applyActiveMatrixTo(paths: string[]): string[] {
    const matrix = this.matrix;
    if (!matrix) return [];
    const handled = [...new Set(paths)];
    const next = new Map(this.#states);
    for (const path of handled) next.set(path, { matrix: copyMatrix(matrix), isApplied: true });
    this.#states = next;
    this.version += 1;
    this.editRevision += 1;
    return handled;
  }

  toggleApplied(): void {
    if (this.sourcePath !== null) this.setAppliedFor(this.sourcePath, !this.isApplied);
  }

  togglePanel(): void {
    this.showPanel = !this.showPanel;
  }

  /** The arguments every data command of a compensated file carries. */
  spilloverArgs(path?: string): { spilloverChannels?: string[]; spilloverValues?: number[] } {
    const state = path === undefined ? this.current : this.#states.get(path);
    if (!state?.isApplied || !state.matrix) return {};
    return { spilloverChannels: state.matrix.channels, spilloverValues: state.matrix.values };
  }

  statusOf(path: string, info: FcsInfo): CompensationStatus {
    void this.version;
    const state = this.#states.get(path);
    if (state?.isApplied && state.matrix) {
      if (!matrixFits(state.matrix, info)) return "mismatch";
      const embedded = this.#embedded.get(path);
      return embedded && !sameMatrix(embedded, state.matrix) ? "on*" : "on";
    }
    const unreadable = info.warnings?.some(
      (w) => (w.kind === "spillover_unreadable" && !w.used_instead) || w.kind === "legacy_comp_unsupported",
    );
    return unreadable ? "unreadable" : null;
  }
}
