// Opening FCS files from the open dialog, the recent list or a drop on the window: one routine
// that opens each path in turn, reports progress and sums up what failed.

import { errorMessage, errorText } from "../bridge";
import { lastPathSegment, normalizePathKey } from "../paths";
import type { LoadProgress } from "./openFiles.svelte";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface OpenCallbacks {
  openFile(path: string): Promise<boolean>;
  addRecent(path: string): void;
  hasGates(): boolean;
  evaluateAllGates(path: string): Promise<void>;
  setProgress(progress: LoadProgress | null): void;
  setError(text: string): void;
  t: Translate;
}

export interface OpenResult {
  opened: string[];
  failed: { path: string; error: string }[];
}

export async function openFcsFiles(paths: string[], cb: OpenCallbacks): Promise<OpenResult> {
  const result: OpenResult = { opened: [], failed: [] };
  const toEvaluate = new Map<string, string>();
  try {
    for (const [i, path] of paths.entries()) {
      if (paths.length > 1) cb.setProgress({ current: i + 1, total: paths.length, name: lastPathSegment(path) });
      let added: boolean;
      try {
        added = await cb.openFile(path);
      } catch (failure) {
        result.failed.push({ path, error: errorText(failure) });
        continue;
      }
      result.opened.push(path);
      cb.addRecent(path);
      const key = normalizePathKey(path);
      if (added !== false && !toEvaluate.has(key)) toEvaluate.set(key, path);
    }
    if (cb.hasGates()) {
      for (const path of toEvaluate.values()) await cb.evaluateAllGates(path);
    }
  } finally {
    cb.setProgress(null);
  }
  if (result.failed.length === 1 && paths.length === 1) {
    cb.setError(errorMessage(result.failed[0].error));
  } else if (result.failed.length > 0) {
    const details = result.failed.map((f) => `${lastPathSegment(f.path)}: ${errorMessage(f.error)}`).join("; ");
    cb.setError(cb.t("app.open.someFailed", { failed: result.failed.length, total: paths.length, details }));
  }
  return result;
}

/** Whether a failure text says the file does not exist. */
export function isNotFoundError(text: string): boolean {
  return /(?:^|[^\w])(?:os error 2|ENOENT)(?![\w])/i.test(text) || /cannot find the file specified|no such file or directory/i.test(text);
}

/** The dropped paths that name FCS files (each once), and the names of the others. */
export function splitDroppedPaths(paths: string[]): { fcs: string[]; ignored: string[] } {
  const fcs: string[] = [];
  const ignored: string[] = [];
  for (const path of paths) {
    if (path === "") continue;
    const name = lastPathSegment(path);
    if (name.length > 4 && name.toLowerCase().endsWith(".fcs")) {
      if (!fcs.includes(path)) fcs.push(path);
    } else {
      ignored.push(name);
    }
  }
  return { fcs, ignored };
}

export function ignoredDropText(ignored: string[], t: Translate): string {
  const files = ignored.slice(0, 3).join(", ");
  return ignored.length > 3 ? t("app.open.ignoredDropMore", { files, more: ignored.length - 3 }) : t("app.open.ignoredDrop", { files });
}

export type DropEvent = { type: "enter"; paths: string[] } | { type: "over" } | { type: "leave" } | { type: "drop"; paths: string[] };

/** The handler of the web view's drag-and-drop events. */
export function createDropHandler(handlers: {
  setDragOver(on: boolean): void;
  open(paths: string[]): void;
  setError(text: string): void;
  t: Translate;
}): (event: DropEvent) => void {
  return (event) => {
    switch (event.type) {
      case "enter":
        handlers.setDragOver(true);
        break;
      case "leave":
        handlers.setDragOver(false);
        break;
      case "drop": {
        handlers.setDragOver(false);
        const { fcs, ignored } = splitDroppedPaths(event.paths);
        if (fcs.length > 0) handlers.open(fcs);
        else if (ignored.length > 0) handlers.setError(ignoredDropText(ignored, handlers.t));
        break;
      }
    }
  };
}
