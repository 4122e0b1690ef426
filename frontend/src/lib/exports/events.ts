// Events written as comma-separated text: the active file's events or one gate's population, and
// every open file into one folder. Batch file names come from the files' display names, made safe
// (a display name never names another folder) and distinct (no file of the batch overwrites another).

import { errorMessage, type Invoke } from "../bridge";
import type { FileFilter } from "../bridge/shell";
import type { SpilloverArgs } from "../compensation/compensation.svelte";
import type { GateSpec, Translate } from "../gates/types";

/** A file's display name without its last extension. */
export function fileBase(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The proposed name of a single export: "{base}_{gate name}.csv" or "{base}_events.csv". */
export function eventsFileName(displayName: string, gateName: string | null): string {
  return `${fileBase(displayName)}_${gateName ?? "events"}.csv`;
}

/** A folder and a file name joined with "/", unless the folder already ends in a separator. */
export function joinFolder(folder: string, name: string): string {
  return /[/\\]$/.test(folder) ? `${folder}${name}` : `${folder}/${name}`;
}

/** A name part that stays one file name: separators and control characters become "_". */
export function safeNamePart(text: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = text.replace(/[/\\\u0000-\u001f\u007f]/g, "_").trim();
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "file" : cleaned;
}

/**
 * The file of each display name in the folder: "{base}_events.csv", and for a name already given
 * (letter case ignored, as on file systems that ignore it) "{base}_events_{k}.csv" with the
 * smallest free k from 2.
 */
export function batchTargets(folder: string, displayNames: readonly string[]): string[] {
  const taken = new Set<string>();
  return displayNames.map((displayName) => {
    const base = safeNamePart(fileBase(displayName));
    let name = `${base}_events.csv`;
    for (let k = 2; taken.has(name.toLowerCase()); k++) name = `${base}_events_${k}.csv`;
    taken.add(name.toLowerCase());
    return joinFolder(folder, name);
  });
}

export interface EventsFile {
  path: string;
  name: string;
}

export interface EventsExportDeps {
  t: Translate;
  invoke: Invoke;
  saveDialog(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
  folderDialog(options: { title: string }): Promise<string | null>;
  /** The population of a gate on a file (the gate with its ancestors), or null when it is gone. */
  populationGate(gateId: string, path: string): GateSpec | null;
  gateName(gateId: string): string | null;
  spilloverArgs(path: string): SpilloverArgs;
  formatNumber(value: number): string;
  /** Shows a status text: progress (no timer), success (3 s) or failure (5 s). */
  status(text: string, kind: "progress" | "success" | "failure"): void;
}

/** All events of the file, or the population of one gate, into a file the analyst names. */
export async function exportEvents(deps: EventsExportDeps, file: EventsFile, gateId: string | null): Promise<void> {
  const { t } = deps;
  const gateName = gateId === null ? null : deps.gateName(gateId);
  let outputPath: string | null;
  try {
    outputPath = await deps.saveDialog({
      filters: [{ name: "CSV", extensions: ["csv"] }],
      defaultPath: eventsFileName(file.name, gateId === null ? null : (gateName ?? "")),
    });
  } catch (failure) {
    deps.status(t("workspace.toolbar.exportFailed", { error: errorMessage(failure) }), "failure");
    return;
  }
  if (!outputPath) return;
  deps.status(t("workspace.toolbar.exporting"), "progress");
  try {
    let gate: GateSpec | null = null;
    if (gateId !== null) {
      gate = deps.populationGate(gateId, file.path);
      if (gate === null) throw new Error(t("analysis.graph.errors.gateNotFound"));
    }
    const n = await deps.invoke("export_events_csv", {
      path: file.path,
      outputPath,
      gate,
      parameterIndices: null,
      ...deps.spilloverArgs(file.path),
    });
    deps.status(t("workspace.toolbar.exported", { count: n, n: deps.formatNumber(n) }), "success");
  } catch (failure) {
    deps.status(t("workspace.toolbar.exportFailed", { error: errorMessage(failure) }), "failure");
  }
}

/** Every open file's events into one folder; the first failure stops (files written stay). */
export async function batchExportEvents(deps: EventsExportDeps, files: readonly EventsFile[]): Promise<void> {
  const { t } = deps;
  let folder: string | null;
  try {
    folder = await deps.folderDialog({ title: t("workspace.toolbar.selectOutputFolder") });
  } catch (failure) {
    deps.status(t("workspace.toolbar.batchExportFailed", { error: errorMessage(failure) }), "failure");
    return;
  }
  if (!folder) return;
  deps.status(t("workspace.toolbar.batchExporting"), "progress");
  const targets = batchTargets(
    folder,
    files.map((f) => f.name),
  );
  let total = 0;
  try {
    for (const [i, file] of files.entries()) {
      total += await deps.invoke("export_events_csv", {
        path: file.path,
        outputPath: targets[i],
        gate: null,
        parameterIndices: null,
        ...deps.spilloverArgs(file.path),
      });
    }
    deps.status(t("workspace.toolbar.batchExported", { n: deps.formatNumber(total), count: files.length }), "success");
  } catch (failure) {
    deps.status(t("workspace.toolbar.batchExportFailed", { error: errorMessage(failure) }), "failure");
  }
}
