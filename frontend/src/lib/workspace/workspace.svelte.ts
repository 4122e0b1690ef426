// The analysis as one workspace file: saving it, opening it (with the offer of newer unsaved
// changes from its auto-save), recovering an analysis that was never saved, the missing files of
// an opened workspace, and the auto-save snapshots written while there are unsaved changes.

import { errorMessage, type Invoke } from "../bridge";
import type { CompensationStore } from "../compensation/compensation.svelte";
import type { FcsInfo } from "../files/fcsInfo";
import { lastPathSegment } from "../paths";
import {
  captureUnknownFields,
  compensationStates,
  isNewerDocument,
  isObject,
  mergeUnknownFields,
  ORPHAN_SNAPSHOT,
  RETIRED_SNAPSHOT,
  savedActiveIndex,
  savedGroups,
  savedNames,
  savedPaths,
  shapeProblem,
  shownSavedBy,
  unknownFieldNames,
  unknownKindGates,
  WORKSPACE_VERSION,
  writeMatrix,
  type Json,
  type JsonObject,
  type UnknownFields,
  type WorkspaceDocument,
} from "./document";

type Translate = (key: string, params?: Record<string, unknown>) => string;
type Filter = { name: string; extensions: string[] };

export interface WorkspaceFile {
  id: string;
  path: string;
  name: string;
  info: FcsInfo;
}

/** What the workspace reads and restores of the page's stores, and the shell it talks to. */
export interface WorkspaceDeps {
  call: Invoke;
  ask(options: { title: string; message: string; kind: "warning" | "info"; buttons: [string, string] | [string, string, string] }): Promise<string>;
  openDialog(options: { title?: string; filters: Filter[]; multiple: boolean }): Promise<string[]>;
  saveDialog(options: { filters: Filter[]; defaultPath?: string }): Promise<string | null>;
  appDataFile(name: string): Promise<string>;
  /** Resolves once the page's change tracking has seen the latest changes. */
  afterUpdate(): Promise<void>;
  files: {
    readonly files: readonly WorkspaceFile[];
    readonly activeFile: WorkspaceFile | undefined;
    readonly groups: readonly { id: string; name: string; fileIds: string[] }[];
    openFile(path: string): Promise<boolean>;
    closeFiles(ids: string[]): void;
    renameFile(id: string, name: string): void;
    setActiveFile(id: string): void;
    createGroup(name: string): string;
    addToGroup(groupId: string, fileIds: string[]): void;
    deleteGroup(groupId: string): void;
    clearSelection(): void;
    clearError(): void;
  };
  gates: {
    /** The records as the workspace file holds them, in store order. */
    records(): JsonObject[];
    hasLabelGates(): boolean;
    /** Empties the store and its undo history. */
    clear(): void;
    /** Restores saved records and clears the undo history. */
    restore(records: JsonObject[]): void;
    evaluateAll(path: string): Promise<void>;
  };
  compensation: Pick<CompensationStore, "snapshot" | "clear" | "restoreFileStates" | "ensureDefaults" | "activate">;
  aliases: {
    exportFileAliases(): string;
    exportTemplates(): string;
    importFileAliases(text: string): void;
    importTemplates(text: string): void;
    moveFileAliases(from: string, to: string): void;
  };
  views: {
    /** The `plotView` and `views` sections. */
    write(): { plotView: Json; views: Json };
    reset(): void;
    restore(doc: WorkspaceDocument): void;
    relocateFile(from: string, to: string): void;
  };
  stats: {
    write(): Json;
    reset(): void;
    restore(section: unknown): void;
  };
  recent: { addWorkspace(path: string): void; removeWorkspace(path: string): void };
  autoSaveInterval(): number;
  programVersion(): string | null;
  /** The program's update, for the newer-version question's "Update now". */
  update: { available(): boolean; updateNow(): void };
  /** A saved time in the interface's medium date and short time style. */
  formatWhen(iso: string): string;
}

export interface MissingFile {
  originalPath: string;
  fileName: string;
}

const EXTENSION = "mgws";
/** The name proposed for a workspace saved for the first time. */
const PROPOSED_NAME = ["workspace", EXTENSION].join(".");
const NOT_FOUND = /\bos error 2\b|\bENOENT\b|cannot find the file specified|no such file or directory/i;

class Refused extends Error {}

export class WorkspaceService {
  currentPath = $state<string | null>(null);
  isDirty = $state(false);
  isBusy = $state(false);
  isRestoring = $state(false);
  error = $state<string | null>(null);
  missingFiles = $state<MissingFile[]>([]);
  missingFilesDismissed = $state(false);
  detachedFrom = $state<string | null>(null);
  /** Set while the open workspace came from a newer format version: its version is kept on save. */
  newerOrigin = $state<{ version: number; savedBy: string | null } | null>(null);
  autoSaveOptedOut = false;
  workspaceName = $derived(this.currentPath === null ? null : lastPathSegment(this.currentPath));
  #loadedState: WorkspaceDocument | null = null;
  #unknownFields: UnknownFields | null = null;
  #autoSaveTimer: ReturnType<typeof setTimeout> | null = null;
  #autoSaveSuspendDepth = 0;
  #deps: WorkspaceDeps | null = null;
  #restoreListeners = new Set<() => void>();
  readonly #t: Translate;

  constructor(t: Translate) {
    this.#t = t;
  }

  /** Connects the workspace to the page's stores; until then nothing is saved or opened. */
  connect(deps: WorkspaceDeps): void {
    this.#deps = deps;
  }

  clearError(): void {
    this.error = null;
  }

  /**
   * Called at the start of every restore, before the stores are emptied: state that lives only
   * in memory (the plot annotations) is dropped here.
   */
  onRestore(listener: () => void): () => void {
    this.#restoreListeners.add(listener);
    return () => this.#restoreListeners.delete(listener);
  }

  // ---- writing ----

  serializeWorkspace(): WorkspaceDocument {
    const d = this.#need();
    const open = d.files.files;
    const active = d.files.activeFile;
    const doc: WorkspaceDocument = { version: this.newerOrigin?.version ?? WORKSPACE_VERSION, savedAt: new Date().toISOString() };
    const version = d.programVersion();
    if (version) doc.savedBy = version;

    const files: JsonObject = { paths: open.map((f) => f.path), activeIndex: active ? open.indexOf(active) : null };
    const renamed = open.filter((f) => f.name !== lastPathSegment(f.path));
    if (renamed.length > 0) files.names = Object.fromEntries(renamed.map((f) => [f.path, f.name]));
    doc.files = files;

    const pathOf = new Map(open.map((f) => [f.id, f.path]));
    if (d.files.groups.length > 0) {
      doc.groups = d.files.groups.map((g) => ({
        id: g.id,
        name: g.name,
        filePaths: g.fileIds.flatMap((id) => (pathOf.has(id) ? [pathOf.get(id) as string] : [])),
      }));
    }
    doc.gates = d.gates.records();

    const states = d.compensation.snapshot();
    const activeState = active ? states.get(active.path) : undefined;
    const compensation: JsonObject = { isApplied: activeState?.isApplied ?? false, matrix: writeMatrix(activeState?.matrix ?? null) };
    const perFile = open.filter((f) => states.has(f.path));
    if (perFile.length > 0) {
      compensation.files = Object.fromEntries(
        perFile.map((f) => {
          const state = states.get(f.path)!;
          return [f.path, { isApplied: state.isApplied, matrix: writeMatrix(state.matrix) }];
        }),
      );
    }
    doc.compensation = compensation;
    doc.parameterAliases = { fileAliases: d.aliases.exportFileAliases(), templates: d.aliases.exportTemplates() };
    const { plotView, views } = d.views.write();
    doc.plotView = plotView;
    doc.views = views;
    doc.statsTable = d.stats.write();
    return mergeUnknownFields(doc, this.#unknownFields);
  }

  /** The document with the label populations; a failure to snapshot them is reported unless quiet. */
  async serializeWorkspaceWithLabels(quiet = false): Promise<WorkspaceDocument> {
    const d = this.#need();
    const doc = this.serializeWorkspace();
    if (!d.gates.hasLabelGates()) return doc;
    try {
      const snapshots = await d.call("snapshot_label_sets");
      if (Array.isArray(snapshots) && snapshots.length > 0) doc.labelSets = snapshots;
    } catch (failure) {
      console.error("Label populations could not be stored:", failure);
      if (!quiet) this.error = this.#t("workspace.persistence.labelsNotSaved");
    }
    return doc;
  }

  // ---- saving ----

  async saveWorkspace(saveAs = false): Promise<boolean> {
    const d = this.#deps;
    if (!d || this.isBusy) return false;
    return this.#withAutoSaveSuspended(async () => {
      const t = this.#t;
      if (this.missingFiles.length > 0) {
        const count = this.missingFiles.length;
        const answer = await d.ask({
          title: t("workspace.persistence.missingOnSaveTitle"),
          message: t("workspace.persistence.missingOnSaveBody", { count, names: this.missingFiles.map((m) => m.fileName).join(", ") }),
          kind: "warning",
          buttons: [t("workspace.persistence.saveAnyway"), t("common.cancel")],
        });
        if (answer !== t("workspace.persistence.saveAnyway")) return false;
      }
      let target = saveAs ? null : this.currentPath;
      if (target === null) {
        target = await d.saveDialog({
          filters: [{ name: t("workspace.persistence.fileFilter"), extensions: [EXTENSION] }],
          defaultPath: this.currentPath ?? this.detachedFrom ?? PROPOSED_NAME,
        });
        if (!target) return false;
        if (await this.#holdsNewerWorkspace(target)) return false;
      }
      const hadPath = this.currentPath !== null;
      this.isBusy = true;
      this.error = null;
      try {
        const doc = await this.serializeWorkspaceWithLabels();
        await d.call("save_workspace", { path: target, data: JSON.stringify(doc, null, 2) });
        this.currentPath = target;
        this.detachedFrom = null;
        d.recent.addWorkspace(target);
        this.isDirty = false;
        this.autoSaveOptedOut = false;
        this.missingFiles = [];
        if (!hadPath) await this.#retire(await this.#orphanPath()).catch(() => {});
        return true;
      } catch (failure) {
        this.error = errorMessage(failure);
        return false;
      } finally {
        this.isBusy = false;
      }
    });
  }

  // ---- opening ----

  async loadWorkspace(): Promise<boolean> {
    const d = this.#deps;
    if (!d || this.isBusy) return false;
    if (!(await this.settleUnsavedWork(this.#t("workspace.persistence.saveBeforeOpening")))) return false;
    let path: string | undefined;
    try {
      [path] = await d.openDialog({
        filters: [{ name: this.#t("workspace.persistence.fileFilter"), extensions: [EXTENSION] }],
        multiple: false,
      });
    } catch (failure) {
      console.error("The open dialog failed:", failure);
      return false;
    }
    return path ? this.loadWorkspaceFromPath(path) : false;
  }

  /** Opens a workspace of the recent list; one that no longer exists leaves the list. */
  async openWorkspacePath(path: string): Promise<boolean> {
    const d = this.#deps;
    if (!d || this.isBusy) return false;
    try {
      await d.call("load_workspace", { path });
    } catch (failure) {
      const text = errorMessage(failure);
      this.error = this.#t("workspace.persistence.couldNotOpen", { name: lastPathSegment(path), error: text });
      if (NOT_FOUND.test(text)) d.recent.removeWorkspace(path);
      return false;
    }
    if (!(await this.settleUnsavedWork(this.#t("workspace.persistence.saveBeforeOpening")))) return false;
    return this.loadWorkspaceFromPath(path);
  }

  async loadWorkspaceFromPath(path: string): Promise<boolean> {
    const d = this.#deps;
    if (!d || this.isBusy) return false;
    return this.#withAutoSaveSuspended(async () => {
      this.isBusy = true;
      this.error = null;
      let applying = false;
      try {
        const text = await d.call("load_workspace", { path });
        const saved = this.#parseUsable(text);
        const savedNewer = isNewerDocument(saved);
        if (savedNewer && !(await this.#confirmOpenNewer(saved))) return false;
        const recovered = await this.#offerRecovery(path, saved);
        const chosen = recovered ?? saved;
        if (recovered && isNewerDocument(recovered) && !savedNewer && !(await this.#confirmOpenNewer(recovered))) return false;
        applying = true;
        d.files.closeFiles(d.files.files.map((f) => f.id));
        await this.deserializeWorkspace(chosen);
        this.currentPath = path;
        this.detachedFrom = null;
        d.recent.addWorkspace(path);
        this.autoSaveOptedOut = false;
        await this.#settleAfterRestore(recovered !== null);
        return true;
      } catch (failure) {
        this.error = failure instanceof Refused ? failure.message : errorMessage(failure);
        if (applying) this.currentPath = null;
        return false;
      } finally {
        this.isBusy = false;
      }
    });
  }

  /**
   * A chosen target that holds a workspace of a later format version than this one would write is
   * not written over: what that version keeps there would be lost.
   */
  async #holdsNewerWorkspace(path: string): Promise<boolean> {
    let existing: unknown;
    try {
      existing = JSON.parse(await this.#need().call("load_workspace", { path }));
    } catch {
      return false;
    }
    if (shapeProblem(existing)) return false;
    const doc = existing as WorkspaceDocument;
    const writes = this.newerOrigin?.version ?? WORKSPACE_VERSION;
    if (!isNewerDocument(doc) || (doc.version as number) <= writes) return false;
    this.error = this.#newerTitle(doc);
    return true;
  }

  /** The text as a document that passes the shape check; throws the message otherwise. */
  #parseUsable(text: string): WorkspaceDocument {
    let doc: unknown;
    try {
      doc = JSON.parse(text);
    } catch {
      throw new Refused(this.#t("workspace.persistence.notUsable", { problem: this.#t("workspace.shape.notObject") }));
    }
    const problem = shapeProblem(doc);
    if (problem) {
      throw new Refused(this.#t("workspace.persistence.notUsable", { problem: this.#t(`workspace.shape.${problem}`) }));
    }
    return doc as WorkspaceDocument;
  }

  /** "This workspace was saved by a newer version of Morvantix FCS ({version})." */
  #newerTitle(doc: WorkspaceDocument): string {
    const version = shownSavedBy(doc.savedBy, this.#need().programVersion());
    return version ? this.#t("workspace.newerVersion.titleNamed", { version }) : this.#t("workspace.newerVersion.title");
  }

  /**
   * Asks before a document of a later format version is opened: what this version does not know
   * is kept and written back. "Update now" starts the program's update instead of opening.
   */
  async #confirmOpenNewer(doc: WorkspaceDocument): Promise<boolean> {
    const d = this.#need();
    const t = this.#t;
    const fields = unknownFieldNames(captureUnknownFields(doc));
    const strange = unknownKindGates(doc);
    const paragraphs = [
      t("workspace.newerVersion.body"),
      fields.length > 0 ? t("workspace.newerVersion.notShown", { fields: fields.join(", ") }) : t("workspace.newerVersion.nothingUnknown"),
      ...(strange.length > 0 ? [t("workspace.newerVersion.unknownGates", { count: strange.length, names: strange.join(", ") })] : []),
    ];
    const openAnyway = t("workspace.newerVersion.openAnyway");
    const updateNow = t("workspace.newerVersion.updateNow");
    const cancel = t("common.cancel");
    const offerUpdate = d.update.available();
    const answer = await d.ask({
      title: this.#newerTitle(doc),
      message: paragraphs.join("\n\n"),
      kind: "warning",
      buttons: offerUpdate ? [updateNow, openAnyway, cancel] : [openAnyway, cancel],
    });
    if (answer === updateNow && offerUpdate) d.update.updateNow();
    return answer === openAnyway;
  }

  /** A usable auto-save snapshot newer than the saved document, when the analyst prefers it. */
  async #offerRecovery(path: string, saved: WorkspaceDocument): Promise<WorkspaceDocument | null> {
    const d = this.#need();
    let snapshot: WorkspaceDocument;
    try {
      const text = await d.call("load_workspace", { path: `${path}.autosave` });
      const parsed: unknown = JSON.parse(text);
      if (shapeProblem(parsed)) return null;
      snapshot = parsed as WorkspaceDocument;
    } catch {
      return null;
    }
    const when = Date.parse(String(snapshot.savedAt));
    const savedWhen = Date.parse(String(saved.savedAt));
    if (typeof snapshot.savedAt !== "string" || typeof saved.savedAt !== "string" || !(when > savedWhen)) return null;
    const t = this.#t;
    const answer = await d.ask({
      title: t("workspace.persistence.recoverTitle"),
      message: t("workspace.persistence.recoverBody", { when: d.formatWhen(snapshot.savedAt) }),
      kind: "warning",
      buttons: [t("common.yes"), t("common.no")],
    });
    return answer === t("common.yes") ? snapshot : null;
  }

  // ---- applying a document ----

  async deserializeWorkspace(doc: WorkspaceDocument): Promise<void> {
    const d = this.#need();
    const t = this.#t;
    this.isRestoring = true;
    try {
      this.#loadedState = doc;
      this.#unknownFields = captureUnknownFields(doc);
      this.newerOrigin = isNewerDocument(doc) ? { version: doc.version as number, savedBy: shownSavedBy(doc.savedBy, d.programVersion()) } : null;
      this.missingFiles = [];
      this.missingFilesDismissed = false;

      for (const listener of [...this.#restoreListeners]) listener();
      await d.call("clear_label_sets").catch((failure) => console.error("Label sets could not be cleared:", failure));
      d.gates.clear();
      d.compensation.clear();
      d.views.reset();
      d.stats.reset();
      for (const group of [...d.files.groups]) d.files.deleteGroup(group.id);
      d.files.clearSelection();

      const paths = savedPaths(doc);
      const opened: string[] = [];
      const missing: string[] = [];
      for (const path of paths) {
        try {
          await d.files.openFile(path);
          opened.push(path);
        } catch {
          missing.push(path);
        }
      }
      const fileAt = (path: string) => d.files.files.find((f) => f.path === path);
      for (const [path, name] of Object.entries(savedNames(doc))) {
        const file = fileAt(path);
        if (file) d.files.renameFile(file.id, name);
      }
      const activeIndex = savedActiveIndex(doc);
      const activePath = activeIndex !== null ? paths[activeIndex] : undefined;
      const activeFile = activePath !== undefined ? fileAt(activePath) : undefined;
      if (activeFile) d.files.setActiveFile(activeFile.id);

      const problems = await this.#restoreLabelSets(doc, opened, d.files.activeFile?.path ?? opened[0]);

      const gates = Array.isArray(doc.gates) ? doc.gates.filter(isObject) : [];
      d.gates.restore(gates);

      await d.compensation.restoreFileStates(compensationStates(doc, opened));
      await d.compensation.ensureDefaults(d.files.files.map((f) => ({ path: f.path, hasEmbedded: f.info.has_compensation, embedded: f.info.spillover })));
      const active = d.files.activeFile;
      d.compensation.activate(active?.path ?? null, active?.info.has_compensation === true);

      if (isObject(doc.parameterAliases)) {
        const { fileAliases, templates } = doc.parameterAliases;
        if (typeof fileAliases === "string") d.aliases.importFileAliases(fileAliases);
        if (typeof templates === "string") d.aliases.importTemplates(templates);
      }
      d.views.restore(doc);
      d.stats.restore(doc.statsTable);

      for (const group of savedGroups(doc)) {
        const id = d.files.createGroup(group.name);
        d.files.addToGroup(
          id,
          d.files.files.filter((f) => group.filePaths.includes(f.path)).map((f) => f.id),
        );
      }
      if (gates.length > 0) for (const file of [...d.files.files]) await d.gates.evaluateAll(file.path);

      if (missing.length > 0) {
        this.missingFiles = missing.map((originalPath) => ({ originalPath, fileName: lastPathSegment(originalPath) }));
        d.files.clearError();
      }
      const errors = [
        ...(missing.length > 0
          ? [t("workspace.persistence.filesNotOpened", { count: missing.length, names: this.missingFiles.map((m) => m.fileName).join(", ") })]
          : []),
        ...(problems.length > 0 ? [t("workspace.persistence.labelsNotRestored", { problems: problems.join("; ") })] : []),
      ];
      if (errors.length > 0) this.error = errors.join(" ");
    } finally {
      this.isRestoring = false;
    }
  }

  /** Puts each saved label set back on its file; answers the problems. */
  async #restoreLabelSets(doc: WorkspaceDocument, opened: string[], fallback: string | undefined): Promise<string[]> {
    const snapshots = Array.isArray(doc.labelSets) ? doc.labelSets.filter(isObject) : [];
    if (snapshots.length === 0) return [];
    const t = this.#t;
    const problems: string[] = [];
    const byFile = new Map<string, JsonObject[]>();
    for (const snapshot of snapshots) {
      const source = isObject(snapshot.sourceFile) && typeof snapshot.sourceFile.path === "string" ? snapshot.sourceFile.path : fallback;
      if (source === undefined || !opened.includes(source)) {
        problems.push(
          t("workspace.persistence.labelFileNotOpen", {
            source: String(snapshot.source ?? snapshot.setId ?? ""),
            path: source ?? t("workspace.persistence.unknownPath"),
          }),
        );
        continue;
      }
      byFile.set(source, [...(byFile.get(source) ?? []), snapshot]);
    }
    for (const [path, list] of byFile) problems.push(...(await this.#restoreLabelsOn(path, list)));
    return problems;
  }

  async #restoreLabelsOn(fcsPath: string, snapshots: JsonObject[]): Promise<string[]> {
    try {
      const answer = await this.#need().call("restore_label_sets", { fcsPath, snapshots });
      return Array.isArray(answer) ? answer.map(String) : [];
    } catch (failure) {
      return [`${fcsPath}: ${errorMessage(failure)}`];
    }
  }

  // ---- unsaved work ----

  /** True when the caller may go on: nothing to settle, saved, or discarded. */
  async settleUnsavedWork(message: string): Promise<boolean> {
    const d = this.#deps;
    if (!d || !this.isDirty || d.files.files.length === 0) return true;
    return this.#withAutoSaveSuspended(async () => {
      const t = this.#t;
      const answer = await d.ask({
        title: t("workspace.persistence.unsavedTitle"),
        message,
        kind: "warning",
        buttons: [t("workspace.persistence.save"), t("workspace.persistence.dontSave"), t("common.cancel")],
      });
      if (answer === t("workspace.persistence.save")) return this.saveWorkspace();
      if (answer === t("workspace.persistence.dontSave")) {
        await this.discardRecoverySnapshot();
        return true;
      }
      return false;
    });
  }

  /** Called once at start-up: offers the analysis that was never saved when the program closed. */
  async recoverUnsavedAnalysis(): Promise<boolean> {
    const d = this.#deps;
    if (!d || this.currentPath !== null || d.files.files.length > 0) return false;
    return this.#withAutoSaveSuspended(async () => {
      let orphan: string;
      try {
        orphan = await this.#orphanPath();
      } catch (failure) {
        console.error("The recovery snapshot cannot be found:", failure);
        return false;
      }
      let snapshot: WorkspaceDocument | null = null;
      try {
        const parsed: unknown = JSON.parse(await d.call("load_workspace", { path: orphan }));
        if (!shapeProblem(parsed) && savedPaths(parsed as WorkspaceDocument).length > 0) snapshot = parsed as WorkspaceDocument;
      } catch {
        snapshot = null;
      }
      let restored = false;
      if (snapshot) {
        const t = this.#t;
        const gates = Array.isArray(snapshot.gates) ? snapshot.gates.length : 0;
        const answer = await d.ask({
          title: t("workspace.persistence.restoreTitle"),
          message: t("workspace.persistence.restoreBody", {
            when: typeof snapshot.savedAt === "string" ? d.formatWhen(snapshot.savedAt) : t("workspace.persistence.earlierSession"),
            files: t("workspace.persistence.files", { count: savedPaths(snapshot).length }),
            gates: t("workspace.persistence.gates", { count: gates }),
          }),
          kind: "warning",
          buttons: [t("common.yes"), t("common.no")],
        });
        if (answer === t("common.yes")) {
          // Declining a snapshot of a later version keeps it for the next start.
          if (isNewerDocument(snapshot) && !(await this.#confirmOpenNewer(snapshot))) return false;
          this.isBusy = true;
          try {
            await this.deserializeWorkspace(snapshot);
            await this.#settleAfterRestore(true);
            restored = true;
          } catch (failure) {
            this.error = errorMessage(failure);
          } finally {
            this.isBusy = false;
          }
        }
      }
      await this.#retire(orphan).catch((failure) => console.error("The recovery snapshot could not be retired:", failure));
      return restored;
    });
  }

  async discardRecoverySnapshot(): Promise<void> {
    this.#cancelAutoSave();
    this.autoSaveOptedOut = true;
    try {
      const path = await this.#snapshotPath();
      if (path) await this.#retire(path);
    } catch (failure) {
      console.error("The recovery snapshot could not be retired:", failure);
    }
  }

  // ---- dirty flag and auto-save ----

  markDirty(): void {
    if (this.isRestoring) return;
    this.isDirty = true;
    if (this.#autoSaveSuspendDepth === 0) this.autoSaveOptedOut = false;
    this.#scheduleAutoSave();
  }

  #cancelAutoSave(): void {
    if (this.#autoSaveTimer !== null) clearTimeout(this.#autoSaveTimer);
    this.#autoSaveTimer = null;
  }

  #scheduleAutoSave(): void {
    this.#cancelAutoSave();
    if (!this.#deps || this.#autoSaveSuspendDepth > 0 || this.autoSaveOptedOut) return;
    const delay = Number(this.#deps.autoSaveInterval()) * 1000;
    if (!(delay > 0)) return;
    this.#autoSaveTimer = setTimeout(() => void this.#writeSnapshot(), delay);
  }

  async #writeSnapshot(): Promise<void> {
    this.#autoSaveTimer = null;
    const d = this.#deps;
    if (!d || this.#autoSaveSuspendDepth > 0 || this.autoSaveOptedOut || !this.isDirty) return;
    try {
      const path = await this.#snapshotPath();
      if (!path) return;
      const doc = await this.serializeWorkspaceWithLabels(true);
      await d.call("save_workspace", { path, data: JSON.stringify(doc, null, 2) });
    } catch (failure) {
      console.error("Auto-save snapshot failed:", failure);
    }
  }

  async #withAutoSaveSuspended<T>(task: () => Promise<T>): Promise<T> {
    this.#autoSaveSuspendDepth += 1;
    this.#cancelAutoSave();
    try {
      return await task();
    } finally {
      this.#autoSaveSuspendDepth -= 1;
      if (this.#autoSaveSuspendDepth === 0 && this.isDirty && !this.autoSaveOptedOut) this.#scheduleAutoSave();
    }
  }

  /** After a restore the page's change tracking has run; then the dirty flag is what the load says. */
  async #settleAfterRestore(dirty: boolean): Promise<void> {
    await this.#need().afterUpdate();
    this.isDirty = dirty;
    if (!dirty) this.#cancelAutoSave();
  }

  #orphanPath(): Promise<string> {
    return this.#need().appDataFile(ORPHAN_SNAPSHOT);
  }

  /** Where this analysis's auto-save goes: beside its workspace file, else the orphan snapshot. */
  async #snapshotPath(): Promise<string | null> {
    if (this.currentPath !== null) return `${this.currentPath}.autosave`;
    try {
      return await this.#orphanPath();
    } catch {
      return null;
    }
  }

  #retire(path: string): Promise<unknown> {
    return this.#need().call("save_workspace", { path, data: RETIRED_SNAPSHOT });
  }

  // ---- missing files ----

  dismissMissingFiles(): void {
    this.missingFilesDismissed = true;
  }

  /** Opens a missing file from where it is now and gives it what the workspace saved for it. */
  async relocateFile(originalPath: string, newPath: string): Promise<boolean> {
    const d = this.#deps;
    if (!d) return false;
    const doc = this.#loadedState;
    try {
      if (doc) {
        const state = compensationStates(doc, [originalPath])[originalPath];
        if (state) await d.compensation.restoreFileStates({ [newPath]: state });
      }
      await d.files.openFile(newPath);
      this.missingFiles = this.missingFiles.filter((m) => m.originalPath !== originalPath);
      const file = d.files.files.find((f) => f.path === newPath);
      if (doc && file) {
        const name = savedNames(doc)[originalPath];
        if (name) d.files.renameFile(file.id, name);
        const groups = savedGroups(doc)
          .filter((g) => g.filePaths.includes(originalPath))
          .map((g) => g.name);
        for (const group of d.files.groups) if (groups.includes(group.name)) d.files.addToGroup(group.id, [file.id]);
      }
      d.aliases.moveFileAliases(originalPath, newPath);
      d.views.relocateFile(originalPath, newPath);
      if (doc && Array.isArray(doc.labelSets)) {
        const saved = doc.labelSets.filter((s): s is JsonObject => isObject(s) && isObject(s.sourceFile) && s.sourceFile.path === originalPath);
        if (saved.length > 0) {
          const problems = await this.#restoreLabelsOn(newPath, saved);
          if (problems.length > 0) {
            this.error = this.#t("workspace.persistence.labelsNotRestored", { problems: problems.join("; ") });
          }
        }
      }
      if (d.gates.records().length > 0) await d.gates.evaluateAll(newPath);
      this.markDirty();
      return true;
    } catch (failure) {
      console.error("The file could not be relocated:", failure);
      return false;
    }
  }

  /** The last file was closed: the analysis no longer belongs to its workspace file. */
  detachWorkspace(): void {
    if (this.currentPath !== null) this.detachedFrom = this.currentPath;
    this.currentPath = null;
    this.#unknownFields = null;
    this.newerOrigin = null;
  }

  destroy(): void {
    this.#cancelAutoSave();
  }

  #need(): WorkspaceDeps {
    if (!this.#deps) throw new Error("The workspace is not connected to the page.");
    return this.#deps;
  }
}
