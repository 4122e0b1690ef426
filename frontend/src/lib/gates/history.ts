// Undo and redo of the gate list: whole-list JSON snapshots, at most 50 kept.

const MAX_HISTORY = 50;

export class SnapshotHistory {
  #undo: string[] = [];
  #redo: string[] = [];

  get canUndo(): boolean {
    return this.#undo.length > 0;
  }

  get canRedo(): boolean {
    return this.#redo.length > 0;
  }

  /** Remembers the state before a change; a new change forgets what was undone. */
  push(snapshot: string): void {
    this.#undo.push(snapshot);
    if (this.#undo.length > MAX_HISTORY) this.#undo.shift();
    this.#redo = [];
  }

  /** The state to go back to, given the current one; null when there is none. */
  undo(current: string): string | null {
    const previous = this.#undo.pop();
    if (previous === undefined) return null;
    this.#redo.push(current);
    return previous;
  }

  redo(current: string): string | null {
    const next = this.#redo.pop();
    if (next === undefined) return null;
    this.#undo.push(current);
    return next;
  }

  clear(): void {
    this.#undo = [];
    this.#redo = [];
  }
}
