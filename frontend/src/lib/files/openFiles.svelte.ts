// The FCS files the analyst has open: their information from the core, the active file, the
// selection, named sample groups and the notices raised while opening.

import { errorMessage, invoke, type Invoke } from "../bridge";
import { newId } from "../ids";
import { lastPathSegment, normalizePathKey, samePath } from "../paths";
import type { DisplayNameStore } from "./displayNames.svelte";
import type { FcsInfo, FileWarning } from "./fcsInfo";

export interface OpenFile {
  id: string;
  path: string;
  name: string;
  info: FcsInfo;
}

export interface FileGroup {
  id: string;
  name: string;
  fileIds: string[];
  collapsed: boolean;
}

export interface FileNotice {
  fileId: string;
  fileName: string;
  warnings: FileWarning[];
}

export interface LoadProgress {
  current: number;
  total: number;
  name: string;
}

export class OpenFilesStore {
  /** Replaced as a whole on every change (an open file's record is never changed in place). */
  files = $state.raw<OpenFile[]>([]);
  activeFileId = $state<string | null>(null);
  isLoading = $state(false);
  loadProgress = $state<LoadProgress | null>(null);
  error = $state<string | null>(null);
  selectedFileIds = $state<Set<string>>(new Set());
  groups = $state<FileGroup[]>([]);
  fileNotices = $state<FileNotice[]>([]);
  #pendingOpens = new Map<string, Promise<boolean>>();
  readonly #invoke: Invoke;
  readonly #names: DisplayNameStore;

  activeFile = $derived(this.files.find((f) => f.id === this.activeFileId));
  selectedFiles = $derived(this.files.filter((f) => this.selectedFileIds.has(f.id)));
  ungroupedFiles = $derived.by(() => {
    const grouped = new Set(this.groups.flatMap((g) => g.fileIds));
    return this.files.filter((f) => !grouped.has(f.id));
  });

  constructor(names: DisplayNameStore, call: Invoke = invoke) {
    this.#names = names;
    this.#invoke = call;
  }

  findByPath(path: string): OpenFile | undefined {
    return this.files.find((f) => samePath(f.path, path));
  }

  /** Opens a file unless it is open or being opened already; then it only becomes active. */
  async openFile(path: string): Promise<boolean> {
    const open = this.findByPath(path);
    if (open) {
      this.activeFileId = open.id;
      return false;
    }
    const key = normalizePathKey(path);
    const pending = this.#pendingOpens.get(key);
    if (pending) {
      await pending.catch(() => {});
      const found = this.findByPath(path);
      if (found) this.activeFileId = found.id;
      return false;
    }
    const opening = this.addFile(path);
    this.#pendingOpens.set(key, opening);
    try {
      return await opening;
    } finally {
      this.#pendingOpens.delete(key);
    }
  }

  async addFile(path: string): Promise<boolean> {
    this.isLoading = true;
    this.error = null;
    try {
      const info = await this.#invoke("open_fcs_file", { path });
      const file: OpenFile = { id: newId(), path, name: lastPathSegment(path), info };
      this.files = [...this.files, file];
      this.activeFileId = file.id;
      if (info.warnings?.length) {
        this.fileNotices = [...this.fileNotices, { fileId: file.id, fileName: file.name, warnings: info.warnings }];
      }
      this.#names.registerMarkers(path, info.parameters ?? []);
      return true;
    } catch (failure) {
      this.error = errorMessage(failure);
      throw failure;
    } finally {
      this.isLoading = false;
    }
  }

  async refreshFile(path: string): Promise<void> {
    const entry = this.findByPath(path);
    if (!entry) return;
    const info = await this.#invoke("open_fcs_file", { path: entry.path });
    this.files = this.files.map((f) => (f.id === entry.id ? { ...f, info } : f));
    this.#names.registerMarkers(entry.path, info.parameters ?? []);
  }

  dismissFileNotice(fileId: string): void {
    this.fileNotices = this.fileNotices.filter((n) => n.fileId !== fileId);
  }

  setActiveFile(id: string): void {
    this.activeFileId = id;
  }

  closeFile(id: string): void {
    const position = this.files.findIndex((f) => f.id === id);
    if (position < 0) return;
    const { path } = this.files[position];
    this.#invoke("evict_fcs_file", { path }).catch(() => {});
    const remaining = this.files.filter((f) => f.id !== id);
    this.files = remaining;
    this.groups = this.groups.map((g) => (g.fileIds.includes(id) ? { ...g, fileIds: g.fileIds.filter((f) => f !== id) } : g));
    this.fileNotices = this.fileNotices.filter((n) => n.fileId !== id);
    if (this.selectedFileIds.has(id)) this.selectedFileIds = new Set([...this.selectedFileIds].filter((s) => s !== id));
    if (this.activeFileId === id) {
      this.activeFileId = remaining.length ? remaining[Math.min(position, remaining.length - 1)].id : null;
    }
  }

  closeFiles(ids: string[]): void {
    for (const id of ids) this.closeFile(id);
    this.clearSelection();
  }

  renameFile(id: string, name: string): void {
    this.files = this.files.map((f) => (f.id === id ? { ...f, name } : f));
    this.fileNotices = this.fileNotices.map((n) => (n.fileId === id ? { ...n, fileName: name } : n));
  }

  // ---- selection ----

  toggleSelection(id: string): void {
    const next = new Set(this.selectedFileIds);
    if (!next.delete(id)) next.add(id);
    this.selectedFileIds = next;
  }

  selectAll(): void {
    this.selectedFileIds = new Set(this.files.map((f) => f.id));
  }

  clearSelection(): void {
    if (this.selectedFileIds.size > 0) this.selectedFileIds = new Set();
  }

  // ---- groups ----

  createGroup(name: string): string {
    const id = newId();
    this.groups = [...this.groups, { id, name, fileIds: [], collapsed: false }];
    return id;
  }

  addToGroup(groupId: string, fileIds: string[]): void {
    this.groups = this.groups.map((g) => {
      if (g.id !== groupId) return g;
      const added = fileIds.filter((id, i) => !g.fileIds.includes(id) && fileIds.indexOf(id) === i);
      return added.length ? { ...g, fileIds: [...g.fileIds, ...added] } : g;
    });
  }

  removeFromGroups(fileId: string): void {
    this.removeFilesFromGroups([fileId]);
  }

  removeFilesFromGroups(fileIds: string[]): void {
    const drop = new Set(fileIds);
    this.groups = this.groups.map((g) => (g.fileIds.some((id) => drop.has(id)) ? { ...g, fileIds: g.fileIds.filter((id) => !drop.has(id)) } : g));
  }

  /** A file moved to a group belongs to that group only. */
  moveToGroup(groupId: string, fileIds: string[]): void {
    this.removeFilesFromGroups(fileIds);
    this.addToGroup(groupId, fileIds);
  }

  deleteGroup(groupId: string): void {
    this.groups = this.groups.filter((g) => g.id !== groupId);
  }

  renameGroup(groupId: string, name: string): void {
    this.groups = this.groups.map((g) => (g.id === groupId ? { ...g, name } : g));
  }

  toggleGroupCollapsed(groupId: string): void {
    this.groups = this.groups.map((g) => (g.id === groupId ? { ...g, collapsed: !g.collapsed } : g));
  }

  clearError(): void {
    this.error = null;
  }
}
