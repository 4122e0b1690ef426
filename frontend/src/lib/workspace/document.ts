// The workspace file's content: its shape check, its version, the keys this version does not
// know (kept and written back so that a file passes through unchanged), and the sections that
// belong to no other store (files, groups, compensation).

import type { Json } from "../bridge/wire/workspace";
export type { Json } from "../bridge/wire/workspace";

export const WORKSPACE_VERSION = 2;
export const RETIRED_SNAPSHOT = '{"retired":true}';
export const ORPHAN_SNAPSHOT = "unsaved-analysis.autosave";

export type JsonObject = { [key: string]: Json };
/** A workspace document: an object with at least a valid version, a file list and a gate list. */
export type WorkspaceDocument = JsonObject;

export const isObject = (v: unknown): v is JsonObject => typeof v === "object" && v !== null && !Array.isArray(v);

// ---- shape ----

export type ShapeProblem =
  "notObject" | "noVersion" | "noFileList" | "fileListMalformed" | "activeFileMalformed" | "noGateList" | "groupsMalformed" | "labelSetsMalformed";

/** The first reason the value is not a usable workspace document, or null. */
export function shapeProblem(doc: unknown): ShapeProblem | null {
  if (!isObject(doc)) return "notObject";
  const version = doc.version;
  if (typeof version !== "number" || !Number.isInteger(version) || version < 1) return "noVersion";
  if (!isObject(doc.files)) return "noFileList";
  const paths = doc.files.paths;
  if (!Array.isArray(paths) || !paths.every((p) => typeof p === "string")) return "fileListMalformed";
  const active = doc.files.activeIndex;
  if (active !== undefined && active !== null && typeof active !== "number") return "activeFileMalformed";
  if (!Array.isArray(doc.gates)) return "noGateList";
  if (doc.groups !== undefined && !Array.isArray(doc.groups)) return "groupsMalformed";
  if (doc.labelSets !== undefined && !Array.isArray(doc.labelSets)) return "labelSetsMalformed";
  return null;
}

/** A document written by a later format version than this program's. */
export function isNewerDocument(doc: WorkspaceDocument): boolean {
  return typeof doc.version === "number" && doc.version > WORKSPACE_VERSION;
}

// ---- program versions ----

type Semver = { parts: [number, number, number]; pre: string | null };

function parseSemver(text: string): Semver | null {
  const m = /^v?(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+.*)?$/.exec(text.trim());
  if (!m) return null;
  return { parts: [Number(m[1]), Number(m[2]), Number(m[3])], pre: m[4] ?? null };
}

/** Compares two version texts (semantic versions); null when either cannot be read. */
export function compareVersions(a: string, b: string): number | null {
  const x = parseSemver(a);
  const y = parseSemver(b);
  if (!x || !y) return null;
  for (let i = 0; i < 3; i++) if (x.parts[i] !== y.parts[i]) return x.parts[i] - y.parts[i];
  if (x.pre === y.pre) return 0;
  if (x.pre === null) return 1;
  if (y.pre === null) return -1;
  return x.pre.localeCompare(y.pre, undefined, { numeric: true });
}

/** The version a newer document names as its writer, when it is worth showing. */
export function shownSavedBy(savedBy: unknown, running: string | null): string | null {
  if (typeof savedBy !== "string" || savedBy.trim() === "") return null;
  if (running === null) return savedBy;
  return (compareVersions(savedBy, running) ?? 0) > 0 ? savedBy : null;
}

// ---- keys this version does not know ----

const TOP_KEYS = [
  "version",
  "savedAt",
  "savedBy",
  "labelSets",
  "files",
  "groups",
  "gates",
  "compensation",
  "parameterAliases",
  "plotView",
  "views",
  "statsTable",
];
const SECTION_KEYS: Record<string, string[]> = {
  files: ["paths", "activeIndex", "names"],
  compensation: ["isApplied", "matrix", "files"],
  parameterAliases: ["fileAliases", "templates"],
  plotView: ["populationGateId", "xParamIndex", "yParamIndex"],
  views: ["layout", "main", "grid"],
  statsTable: ["columns", "scope", "sortColumn", "sortDescending"],
};
const SETTINGS_KEYS = ["plotType", "colorMode", "colorParam", "compareFiles", "showBackgate", "densityPalette", "contourPalette", "zebraPalette", "zebraBands"];
const MAIN_KEYS = [...SETTINGS_KEYS, "viewStack"];
const CELL_KEYS = [...SETTINGS_KEYS, "filePath", "viewStack"];
const GATE_KEYS = ["id", "name", "gate", "color", "parentId", "visible", "quadrant_group_id", "provenance", "dataProvenance", "origin"];
const GROUP_KEYS = ["id", "name", "filePaths"];

export interface UnknownFields {
  top: JsonObject;
  sections: Record<string, JsonObject>;
  viewsMain: JsonObject;
  viewsGrid: Record<number, JsonObject>;
  gates: Record<string, JsonObject>;
  groups: Record<string, JsonObject>;
}

function unknownOf(value: JsonObject, known: string[]): JsonObject {
  const out: JsonObject = {};
  for (const [key, v] of Object.entries(value)) if (!known.includes(key)) out[key] = v;
  return out;
}

const hasKeys = (o: JsonObject) => Object.keys(o).length > 0;

export function captureUnknownFields(doc: WorkspaceDocument): UnknownFields {
  const found: UnknownFields = { top: unknownOf(doc, TOP_KEYS), sections: {}, viewsMain: {}, viewsGrid: {}, gates: {}, groups: {} };
  for (const [section, known] of Object.entries(SECTION_KEYS)) {
    const value = doc[section];
    if (!isObject(value)) continue;
    const unknown = unknownOf(value, known);
    if (hasKeys(unknown)) found.sections[section] = unknown;
  }
  const views = doc.views;
  if (isObject(views)) {
    if (isObject(views.main)) found.viewsMain = unknownOf(views.main, MAIN_KEYS);
    if (Array.isArray(views.grid)) {
      views.grid.forEach((cell, i) => {
        if (!isObject(cell)) return;
        const unknown = unknownOf(cell, CELL_KEYS);
        if (hasKeys(unknown)) found.viewsGrid[i] = unknown;
      });
    }
  }
  for (const gate of Array.isArray(doc.gates) ? doc.gates : []) {
    if (!isObject(gate) || typeof gate.id !== "string") continue;
    const unknown = unknownOf(gate, GATE_KEYS);
    if (hasKeys(unknown)) found.gates[gate.id] = unknown;
  }
  for (const group of Array.isArray(doc.groups) ? doc.groups : []) {
    if (!isObject(group) || typeof group.name !== "string") continue;
    const unknown = unknownOf(group, GROUP_KEYS);
    if (hasKeys(unknown)) found.groups[group.name] = unknown;
  }
  return found;
}

/** The names of the unknown keys, as the newer-version question lists them, each once. */
export function unknownFieldNames(unknown: UnknownFields): string[] {
  const names = [
    ...Object.keys(unknown.top),
    ...Object.entries(unknown.sections).flatMap(([section, keys]) => Object.keys(keys).map((key) => `${section}.${key}`)),
    ...Object.keys(unknown.viewsMain).map((key) => `views.main.${key}`),
    ...Object.values(unknown.viewsGrid).flatMap((keys) => Object.keys(keys).map((key) => `views.grid.${key}`)),
    ...Object.values(unknown.gates).flatMap((keys) => Object.keys(keys).map((key) => `gates.${key}`)),
    ...Object.values(unknown.groups).flatMap((keys) => Object.keys(keys).map((key) => `groups.${key}`)),
  ];
  return [...new Set(names)];
}

/** The gate kinds this version counts. */
export const KNOWN_GATE_KINDS = ["rectangle", "polygon", "ellipse", "range", "quadrant", "boolean", "label"];

/** The gates of a kind this version does not have: each one's name, or its id without one. */
export function unknownKindGates(doc: WorkspaceDocument): string[] {
  const gates = Array.isArray(doc.gates) ? doc.gates : [];
  return gates.flatMap((g) => {
    if (!isObject(g)) return [];
    const type = isObject(g.gate) ? g.gate.type : undefined;
    if (typeof type === "string" && KNOWN_GATE_KINDS.includes(type)) return [];
    return [typeof g.name === "string" ? g.name : String(g.id ?? "")];
  });
}

/**
 * The written document with the captured unknown keys put back under the written ones, each in
 * the entry it belongs to (section, grid position, gate id, group name) while that entry exists.
 */
export function mergeUnknownFields(written: WorkspaceDocument, unknown: UnknownFields | null): WorkspaceDocument {
  if (!unknown) return written;
  const doc: WorkspaceDocument = { ...unknown.top, ...written };
  for (const [section, extra] of Object.entries(unknown.sections)) {
    const value = doc[section];
    if (isObject(value)) doc[section] = { ...extra, ...value };
  }
  const views = doc.views;
  if (isObject(views)) {
    const next: JsonObject = { ...views };
    if (hasKeys(unknown.viewsMain) && isObject(views.main)) next.main = { ...unknown.viewsMain, ...views.main };
    if (Array.isArray(views.grid)) {
      next.grid = views.grid.map((cell, i) => (isObject(cell) && unknown.viewsGrid[i] ? { ...unknown.viewsGrid[i], ...cell } : cell));
    }
    doc.views = next;
  }
  if (Array.isArray(doc.gates)) {
    doc.gates = doc.gates.map((g) => (isObject(g) && typeof g.id === "string" && unknown.gates[g.id] ? { ...unknown.gates[g.id], ...g } : g));
  }
  if (Array.isArray(doc.groups)) {
    doc.groups = doc.groups.map((g) => (isObject(g) && typeof g.name === "string" && unknown.groups[g.name] ? { ...unknown.groups[g.name], ...g } : g));
  }
  return doc;
}

// ---- compensation per path ----

export interface SavedMatrix {
  channels: string[];
  values: number[];
  size: number;
}
export interface SavedCompensation {
  matrix: SavedMatrix | null;
  isApplied: boolean;
}

/** A stored matrix; anything that is not one reads as no matrix. */
export function readMatrix(value: unknown): SavedMatrix | null {
  if (!isObject(value)) return null;
  const { channels, values, size } = value;
  if (!Array.isArray(channels) || !channels.every((c) => typeof c === "string")) return null;
  if (!Array.isArray(values) || !values.every((v) => typeof v === "number")) return null;
  return {
    channels: channels as string[],
    values: values as number[],
    size: typeof size === "number" && Number.isInteger(size) ? size : channels.length,
  };
}

/** Each opened path's compensation as the document saved it (older documents knew one matrix). */
export function compensationStates(doc: WorkspaceDocument, opened: readonly string[]): Record<string, SavedCompensation> {
  const section = isObject(doc.compensation) ? doc.compensation : {};
  const out: Record<string, SavedCompensation> = {};
  if (isObject(section.files)) {
    const files = section.files;
    for (const path of opened) {
      const entry = files[path];
      if (isObject(entry)) out[path] = { matrix: readMatrix(entry.matrix), isApplied: entry.isApplied === true };
    }
    return out;
  }
  const matrix = readMatrix(section.matrix);
  if (matrix && section.isApplied === true) {
    for (const path of opened) out[path] = { matrix, isApplied: true };
    return out;
  }
  const files = isObject(doc.files) ? doc.files : {};
  const paths = Array.isArray(files.paths) ? files.paths : [];
  const active = typeof files.activeIndex === "number" ? paths[files.activeIndex] : undefined;
  for (const path of opened) out[path] = { matrix: path === active ? matrix : null, isApplied: false };
  return out;
}

export function writeMatrix(m: { channels: string[]; values: number[]; size: number } | null): Json {
  return m ? { channels: [...m.channels], values: [...m.values], size: m.size } : null;
}

// ---- files and groups ----

export interface SavedGroup {
  name: string;
  filePaths: string[];
}

export function savedGroups(doc: WorkspaceDocument): SavedGroup[] {
  const groups = Array.isArray(doc.groups) ? doc.groups : [];
  return groups.flatMap((g) =>
    isObject(g) && typeof g.name === "string"
      ? [{ name: g.name, filePaths: Array.isArray(g.filePaths) ? g.filePaths.filter((p): p is string => typeof p === "string") : [] }]
      : [],
  );
}

export function savedNames(doc: WorkspaceDocument): Record<string, string> {
  const names = isObject(doc.files) && isObject(doc.files.names) ? doc.files.names : {};
  const out: Record<string, string> = {};
  for (const [path, name] of Object.entries(names)) if (typeof name === "string") out[path] = name;
  return out;
}

export function savedPaths(doc: WorkspaceDocument): string[] {
  return isObject(doc.files) && Array.isArray(doc.files.paths) ? doc.files.paths.filter((p): p is string => typeof p === "string") : [];
}

export function savedActiveIndex(doc: WorkspaceDocument): number | null {
  const index = isObject(doc.files) ? doc.files.activeIndex : null;
  return typeof index === "number" && Number.isInteger(index) ? index : null;
}
