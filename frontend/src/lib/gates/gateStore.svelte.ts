// The page's one gate hierarchy: every gate of the analysis, applied to every open file and
// counted on each separately. Every change of a gate goes through this store; it keeps the
// counts and failures per file, the selection, the drawing tool and the undo history, and
// drops answers that arrive after the gate, the file's compensation or the hierarchy changed.

import { errorMessage, invoke as bridgeInvoke, type Invoke } from "../bridge";
import { newId } from "../ids";
import { attachChannelRefs, bindGateToFile, carryChannelRefs, fillLegacyChannelRefs, hasChannelRefs, refreshChannelRefs } from "./channels";
import { SnapshotHistory } from "./history";
import { ancestorsOf, byId, dependentsOf, hierarchyOf } from "./hierarchy";
import { copyName, defaultGateName, nextGateNumber, quadrantNames, uniqueImportedNames } from "./names";
import { makeOrigin } from "./origin";
import { instantiateTemplate, writeTemplateRecord } from "./records";
import { chainOf, populationSpec, resolveRecord, resolveSpec, type ResolveContext } from "./resolve";
import { englishText } from "./texts";
import type {
  BooleanOperation,
  ChannelParameter,
  DataDrivenProvenance,
  DrawingTool,
  GateCount,
  GateModelProvenance,
  GateOrigin,
  GateRecord,
  GateSpec,
  HierarchyNode,
  NewGate,
  QuadrantSpec,
  Translate,
} from "./types";

export const GATE_PALETTE = ["#3b82f6", "#059669", "#ec4899", "#d27306", "#8b5cf6", "#619c0c", "#0891b2", "#ef4444"] as const;

/** Where the store finds the parameters of the open files. */
export interface ChannelSource {
  channelsOf(path: string): readonly ChannelParameter[] | undefined;
  allChannels(): (readonly ChannelParameter[])[];
  activeFilePath(): string | null;
}

type SpilloverArgs = { spilloverChannels?: string[]; spilloverValues?: number[] };

export interface GateStoreOptions {
  channels?: ChannelSource;
  invoke?: Invoke;
  /** The compensation arguments of a file's data commands; empty when it is not compensated. */
  spilloverArgs?: (path: string) => SpilloverArgs;
  t?: Translate;
  makeId?: () => string;
  now?: () => Date;
}

const NO_CHANNELS: ChannelSource = { channelsOf: () => undefined, allChannels: () => [], activeFilePath: () => null };

type FileMap<V> = ReadonlyMap<string, ReadonlyMap<string, V>>;

/** The map with one file's entry changed (or removed, for an empty entry), as a new object. */
function withFileEntry<V>(maps: FileMap<V>, path: string, change: (entry: Map<string, V>) => void): FileMap<V> {
  const entry = new Map(maps.get(path) ?? []);
  change(entry);
  const next = new Map(maps);
  if (entry.size === 0) next.delete(path);
  else next.set(path, entry);
  return next;
}

function withoutGates<V>(maps: FileMap<V>, ids: ReadonlySet<string>): FileMap<V> {
  const next = new Map<string, ReadonlyMap<string, V>>();
  for (const [path, entry] of maps) {
    const kept = new Map([...entry].filter(([id]) => !ids.has(id)));
    if (kept.size > 0) next.set(path, kept);
  }
  return next;
}

export class GateStore {
  gates = $state.raw<GateRecord[]>([]);
  results = $state.raw<FileMap<GateCount>>(new Map());
  errors = $state.raw<FileMap<string>>(new Map());
  drawingMode = $state<DrawingTool | null>(null);
  isEvaluating = $state(false);
  selectedGateId = $state<string | null>(null);
  historyVersion = $state(0);
  /** Called with the id of every gate `addGate` adds. */
  gateAddedHook: ((id: string) => void) | null = null;

  #colorIndex = 0;
  #globalEpoch = 0;
  #gateEpochs = new Map<string, number>();
  #fileEpochs = new Map<string, number>();
  #history = new SnapshotHistory();
  #skipSnapshot = false;
  readonly #channels: ChannelSource;
  readonly #invoke: Invoke;
  readonly #spillover: (path: string) => SpilloverArgs;
  readonly #t: Translate;
  readonly #makeId: () => string;
  readonly #now: () => Date;

  constructor(options: GateStoreOptions = {}) {
    this.#channels = options.channels ?? NO_CHANNELS;
    this.#invoke = options.invoke ?? bridgeInvoke;
    this.#spillover = options.spilloverArgs ?? (() => ({}));
    this.#t = options.t ?? englishText;
    this.#makeId = options.makeId ?? newId;
    this.#now = options.now ?? (() => new Date());
  }

  // ---- queries ----

  getGate(id: string): GateRecord | undefined {
    return this.gates.find((g) => g.id === id);
  }

  getGateResult(gateId: string, path: string): GateCount | undefined {
    return this.results.get(path)?.get(gateId);
  }

  getGateError(gateId: string, path: string): string | undefined {
    return this.errors.get(path)?.get(gateId);
  }

  getRootGates(): GateRecord[] {
    return this.gates.filter((g) => g.parentId === null);
  }

  getChildren(id: string): GateRecord[] {
    return this.gates.filter((g) => g.parentId === id);
  }

  hasChildren(id: string): boolean {
    return this.gates.some((g) => g.parentId === id);
  }

  getParent(id: string): GateRecord | undefined {
    const parentId = this.getGate(id)?.parentId;
    return parentId == null ? undefined : this.getGate(parentId);
  }

  getAncestors(id: string): GateRecord[] {
    return ancestorsOf(this.gates, id);
  }

  getAncestorIds(id: string): string[] {
    return this.getAncestors(id).map((g) => g.id);
  }

  getAncestorsOf(id: string): string[] {
    return this.getAncestorIds(id);
  }

  getGateHierarchy(): HierarchyNode[] {
    return hierarchyOf(this.gates);
  }

  getQuadrantGroup(groupId: string): GateRecord[] {
    return this.gates.filter((g) => g.quadrant_group_id === groupId);
  }

  isVisible(id: string): boolean {
    return this.getGate(id)?.visible !== false;
  }

  channelsFor(path?: string | null): readonly ChannelParameter[] | undefined {
    const p = path ?? this.#channels.activeFilePath();
    return p ? this.#channels.channelsOf(p) : undefined;
  }

  withChannels<G extends GateSpec>(gate: G, path?: string | null): G {
    return attachChannelRefs(gate, this.channelsFor(path));
  }

  /** The gate list as it applies to one file: indices re-bound, gates that cannot be bound left out. */
  displayGates(path: string): GateRecord[] {
    const parameters = this.#channels.channelsOf(path);
    if (!parameters) return this.gates;
    let changed = false;
    const out: GateRecord[] = [];
    for (const record of this.gates) {
      try {
        const gate = bindGateToFile(record.gate, parameters, this.#t);
        if (gate === record.gate) out.push(record);
        else {
          out.push({ ...record, gate });
          changed = true;
        }
      } catch {
        changed = true;
      }
    }
    return changed ? out : this.gates;
  }

  displayGate(id: string, path?: string | null): GateRecord | undefined {
    const p = path ?? this.#channels.activeFilePath();
    return (p ? this.displayGates(p) : this.gates).find((g) => g.id === id);
  }

  #context(path: string): ResolveContext {
    return { gates: this.gates, index: byId(this.gates), parameters: this.#channels.channelsOf(path), t: this.#t };
  }

  /** The definition the core counts for this file; throws a message. */
  resolveGate(gate: GateSpec, path: string): GateSpec {
    return resolveSpec(gate, this.#context(path));
  }

  getAncestorChainGate(id: string, path: string): GateSpec | null {
    return chainOf(id, this.#context(path));
  }

  getPopulationGate(id: string | null | undefined, path: string): GateSpec | null {
    if (!id) return null;
    return populationSpec(id, this.#context(path));
  }

  epochOf(gateId: string, path: string): string {
    return `${this.#globalEpoch}:${this.#gateEpochs.get(gateId) ?? 0}:${this.#fileEpochs.get(path) ?? 0}`;
  }

  // ---- adding ----

  #nextColor(): string {
    const color = GATE_PALETTE[this.#colorIndex % GATE_PALETTE.length];
    this.#colorIndex += 1;
    return color;
  }

  #append(records: GateRecord[]): void {
    this.gates = [...this.gates, ...records];
  }

  addGate({ gate, name, parentId, id, provenance, dataProvenance, origin }: NewGate): string {
    this.pushSnapshot();
    const gateId = id || this.#makeId();
    const record: GateRecord = {
      id: gateId,
      name: name || defaultGateName(nextGateNumber(this.gates.map((g) => g.name))),
      gate: this.withChannels(gate),
      color: this.#nextColor(),
      parentId: parentId ?? null,
    };
    if (provenance) record.provenance = provenance;
    if (dataProvenance) record.dataProvenance = dataProvenance;
    if (origin) record.origin = origin;
    this.#append([record]);
    this.drawingMode = null;
    this.gateAddedHook?.(gateId);
    return gateId;
  }

  addBooleanGate(
    operation: BooleanOperation,
    operandIds: readonly string[],
    name?: string | null,
    options: { withId?: string; origin?: GateOrigin } = {},
  ): string {
    this.pushSnapshot();
    const operands = operandIds.map((id) => this.getGate(id));
    const names = operands.map((g) => g?.name ?? "Gate");
    const defaultName = operation === "not" ? `NOT ${names[0] ?? "Gate"}` : names.join(operation === "and" ? " AND " : " OR ");
    const parents = new Set(operands.map((g) => g?.parentId ?? null));
    const record: GateRecord = {
      id: options.withId || this.#makeId(),
      name: name || defaultName,
      gate: { type: "boolean", operation, gate_ids: [...operandIds] },
      color: this.#nextColor(),
      parentId: parents.size === 1 ? [...parents][0] : null,
    };
    if (options.origin) record.origin = options.origin;
    this.#append([record]);
    return record.id;
  }

  addQuadrantGates(
    xIndex: number,
    yIndex: number,
    centerX: number,
    centerY: number,
    parentId?: string | null,
    axisNames?: { x?: string | null; y?: string | null },
    options: { groupId?: string; names?: string[]; ids?: string[]; origin?: GateOrigin; path?: string } = {},
  ): string[] {
    this.pushSnapshot();
    const groupId = options.groupId || this.#makeId();
    const proposed = options.names?.length === 4 ? options.names : quadrantNames(axisNames ?? {});
    const names = this.importedNames(proposed);
    const inUse = new Set(this.gates.map((g) => g.id));
    const before = this.gates.length;
    const records = [0, 1, 2, 3].map((q): GateRecord => {
      const given = options.ids?.[q];
      const gate: QuadrantSpec = {
        type: "quadrant",
        x_param_index: xIndex,
        y_param_index: yIndex,
        center_x: centerX,
        center_y: centerY,
        quadrant_index: q,
      };
      const record: GateRecord = {
        id: given && !inUse.has(given) ? given : this.#makeId(),
        name: names[q],
        gate: this.withChannels(gate, options.path),
        color: GATE_PALETTE[(before + q) % GATE_PALETTE.length],
        parentId: parentId ?? null,
        quadrant_group_id: groupId,
      };
      if (options.origin) record.origin = options.origin;
      return record;
    });
    this.#append(records);
    return records.map((r) => r.id);
  }

  duplicateGate(id: string): string | null {
    const source = this.getGate(id);
    if (!source) return null;
    this.pushSnapshot();
    const record: GateRecord = {
      id: this.#makeId(),
      name: copyName(source.name),
      gate: JSON.parse(JSON.stringify(source.gate)) as GateSpec,
      color: this.#nextColor(),
      parentId: source.parentId,
      origin: makeOrigin("copy", { from: source.name }, this.#now),
    };
    this.#append([record]);
    return record.id;
  }

  // ---- changing ----

  #replace(id: string, change: (record: GateRecord) => GateRecord): void {
    this.gates = this.gates.map((g) => (g.id === id ? change(g) : g));
  }

  /** A new definition; the channel references follow where the indices still mean the same channels. */
  updateGate(id: string, gate: GateSpec, path?: string | null, options: { snapshot?: boolean } = {}): void {
    const old = this.getGate(id);
    if (!old) return;
    const parameters = this.channelsFor(path);
    const next = refreshChannelRefs(carryChannelRefs(old.gate, gate, parameters), parameters);
    if (JSON.stringify(next) === JSON.stringify(old.gate)) return;
    if (options.snapshot !== false) this.pushSnapshot();
    const affected = dependentsOf(this.gates, [id]);
    this.#replace(id, (r) => {
      const out: GateRecord = { ...r, gate: next };
      if (r.provenance) out.provenance = { ...r.provenance, editedByUser: true };
      if (r.dataProvenance) out.dataProvenance = { ...r.dataProvenance, editedByUser: true };
      return out;
    });
    this.invalidateResults(affected);
  }

  /** The end of a drag on a plot: the new shape stored and counted again. */
  async commitGateDrag(id: string, gate: GateSpec, path: string): Promise<void> {
    this.updateGate(id, gate, path);
    const record = this.getGate(id);
    if (record?.gate.type === "quadrant" && record.quadrant_group_id) {
      this.updateQuadrantCenter(record.quadrant_group_id, record.gate.center_x, record.gate.center_y);
      await this.evaluateAllGates(path);
    } else if (record) {
      await this.evaluateGate(id, path).catch(() => {});
    }
  }

  updateQuadrantCenter(groupId: string, centerX: number, centerY: number): void {
    const members = this.getQuadrantGroup(groupId);
    if (members.length === 0) return;
    const affected = dependentsOf(
      this.gates,
      members.map((g) => g.id),
    );
    this.gates = this.gates.map((g) =>
      g.quadrant_group_id === groupId && g.gate.type === "quadrant" ? { ...g, gate: { ...g.gate, center_x: centerX, center_y: centerY } } : g,
    );
    this.invalidateResults(affected);
  }

  renameGate(id: string, name: string): void {
    const record = this.getGate(id);
    if (!record || !name || record.name === name) return;
    this.pushSnapshot();
    this.#replace(id, (r) => ({ ...r, name }));
  }

  setGateColor(id: string, color: string): void {
    const record = this.getGate(id);
    if (!record || record.color === color) return;
    this.pushSnapshot();
    this.#replace(id, (r) => ({ ...r, color }));
  }

  toggleVisibility(id: string): void {
    this.#replace(id, (r) => {
      if (r.visible === false) {
        const { visible: _visible, ...shown } = r;
        return shown;
      }
      return { ...r, visible: false };
    });
  }

  /** Moves a gate under another (null: to the root); a move that would close a loop is refused. */
  reparentGate(id: string, newParentId: string | null): void {
    const record = this.getGate(id);
    if (!record || newParentId === id || record.parentId === newParentId) return;
    if (newParentId !== null && this.getAncestorsOf(newParentId).includes(id)) return;
    this.pushSnapshot();
    const affected = dependentsOf(this.gates, [id]);
    this.#replace(id, (r) => ({ ...r, parentId: newParentId }));
    this.invalidateResults(affected);
  }

  /** Removes a gate; its children move up to its parent. */
  removeGate(id: string): void {
    const record = this.getGate(id);
    if (!record) return;
    this.pushSnapshot();
    const affected = dependentsOf(this.gates, [id]);
    this.gates = this.gates.filter((g) => g.id !== id).map((g) => (g.parentId === id ? { ...g, parentId: record.parentId } : g));
    if (this.selectedGateId === id) this.selectedGateId = null;
    this.invalidateResults(affected);
  }

  clearGates(): void {
    this.pushSnapshot();
    this.gates = [];
    this.#colorIndex = 0;
    this.selectedGateId = null;
    this.invalidateResults();
  }

  // ---- templates and workspaces ----

  exportGateTemplate(): GateRecord[] {
    return this.gates.map(writeTemplateRecord);
  }

  importedNames(names: readonly string[]): string[] {
    return uniqueImportedNames(
      names,
      this.gates.map((g) => g.name),
    );
  }

  importGateTemplate(records: readonly GateRecord[]): void {
    this.pushSnapshot();
    const fresh = fillLegacyChannelRefs(instantiateTemplate(records, this.#makeId), this.channelsFor(), this.#channels.allChannels());
    const names = this.importedNames(fresh.map((r) => r.name));
    const origin = makeOrigin("imported", { format: "gate template" }, this.#now);
    this.#append(fresh.map((r, i) => ({ ...r, name: names[i], origin })));
    this.#colorIndex = this.gates.length;
  }

  /** The gates of an opened workspace, taken as they are (no undo step). */
  restoreGates(records: readonly GateRecord[]): void {
    this.gates = records.every((r) => hasChannelRefs(r.gate)) ? [...records] : fillLegacyChannelRefs(records, this.channelsFor(), this.#channels.allChannels());
    this.#colorIndex = records.length;
    this.selectedGateId = null;
    this.invalidateResults();
  }

  selectGate(id: string | null): void {
    this.selectedGateId = id;
  }

  setDrawingMode(mode: DrawingTool | null): void {
    this.drawingMode = mode;
  }

  // ---- counting ----

  /** Counts one gate on one file; the answer is kept only when nothing it depends on changed meanwhile. */
  async evaluateGate(id: string, path: string): Promise<GateCount> {
    if (!this.getGate(id)) throw new Error(`Gate ${id} not found`);
    this.isEvaluating = true;
    const key = this.epochOf(id, path);
    try {
      const context = this.#context(path);
      const gate = resolveRecord(id, context);
      const parentGate = chainOf(id, context);
      const count = await this.#invoke("evaluate_gate_with_parent", {
        path,
        gate,
        parentGate,
        ...this.#spillover(path),
      });
      if (this.epochOf(id, path) === key) {
        this.results = withFileEntry(this.results, path, (entry) => entry.set(id, count));
        this.setError(path, id, null);
      }
      return count;
    } catch (failure) {
      this.deleteResult(path, id);
      if (this.epochOf(id, path) === key) this.setError(path, id, errorMessage(failure));
      throw failure;
    } finally {
      this.isEvaluating = false;
    }
  }

  /** Counts every gate on a file, one after another; a failing gate does not stop the others. */
  async evaluateAllGates(path: string): Promise<void> {
    this.results = withFileEntry(this.results, path, (entry) => entry.clear());
    this.errors = withFileEntry(this.errors, path, (entry) => entry.clear());
    this.adoptLegacyFrom(path);
    await this.#evaluateEach(path, this.gates);
  }

  /**
   * Counts, file by file, the gates that have neither a count nor a failure there; the counts
   * already known stay, so that adding or editing one gate does not count every gate again.
   */
  async evaluateMissing(paths: string | readonly string[]): Promise<void> {
    for (const path of typeof paths === "string" ? [paths] : paths) {
      const missing = () => this.gates.filter((g) => !this.getGateResult(g.id, path) && this.getGateError(g.id, path) === undefined);
      if (missing().length === 0) continue;
      this.adoptLegacyFrom(path);
      await this.#evaluateEach(path, missing());
    }
  }

  async #evaluateEach(path: string, records: readonly GateRecord[]): Promise<void> {
    for (const record of records) {
      if (!this.getGate(record.id)) continue;
      try {
        await this.evaluateGate(record.id, path);
      } catch (failure) {
        console.warn(`Failed to evaluate gate ${record.name}:`, failure);
      }
    }
  }

  /** References for gates saved without them, taken from this file's columns. */
  adoptLegacyFrom(path: string): void {
    const parameters = this.#channels.channelsOf(path);
    if (!parameters || this.gates.every((g) => hasChannelRefs(g.gate))) return;
    const filled = fillLegacyChannelRefs(this.gates, parameters, this.#channels.allChannels());
    if (filled.some((r, i) => r !== this.gates[i])) this.gates = filled;
  }

  // ---- invalidation ----

  invalidateResults(ids?: Iterable<string>): void {
    if (ids === undefined) {
      this.#globalEpoch += 1;
      this.#gateEpochs.clear();
      this.results = new Map();
      this.errors = new Map();
      return;
    }
    const set = new Set(ids);
    if (set.size === 0) return;
    for (const id of set) this.#gateEpochs.set(id, (this.#gateEpochs.get(id) ?? 0) + 1);
    this.results = withoutGates(this.results, set);
    this.errors = withoutGates(this.errors, set);
  }

  invalidateFile(path: string): void {
    this.#fileEpochs.set(path, (this.#fileEpochs.get(path) ?? 0) + 1);
    this.dropFile(path);
  }

  dropFile(path: string): void {
    if (this.results.has(path)) {
      const next = new Map(this.results);
      next.delete(path);
      this.results = next;
    }
    if (this.errors.has(path)) {
      const next = new Map(this.errors);
      next.delete(path);
      this.errors = next;
    }
  }

  deleteResult(path: string, id: string): void {
    if (this.results.get(path)?.has(id)) this.results = withFileEntry(this.results, path, (entry) => entry.delete(id));
  }

  setError(path: string, id: string, text: string | null): void {
    if ((this.getGateError(id, path) ?? null) === text) return;
    this.errors = withFileEntry(this.errors, path, (entry) => (text === null ? entry.delete(id) : entry.set(id, text)));
  }

  dependentsOf(ids: Iterable<string>): Set<string> {
    return dependentsOf(this.gates, ids);
  }

  // ---- undo and redo ----

  get canUndo(): boolean {
    void this.historyVersion;
    return this.#history.canUndo;
  }

  get canRedo(): boolean {
    void this.historyVersion;
    return this.#history.canRedo;
  }

  /** Runs several changes (an import of many gates) as one undo step. */
  asOneStep<T>(change: () => T): T {
    this.pushSnapshot();
    const outer = this.#skipSnapshot;
    this.#skipSnapshot = true;
    try {
      return change();
    } finally {
      this.#skipSnapshot = outer;
    }
  }

  pushSnapshot(): void {
    if (this.#skipSnapshot) return;
    this.#history.push(JSON.stringify(this.gates));
    this.historyVersion += 1;
  }

  #restoreSnapshot(text: string | null): void {
    if (text === null) return;
    this.historyVersion += 1;
    this.#skipSnapshot = true;
    try {
      this.gates = JSON.parse(text) as GateRecord[];
    } finally {
      this.#skipSnapshot = false;
    }
    this.selectedGateId = null;
    this.invalidateResults();
  }

  undo(): void {
    this.#restoreSnapshot(this.#history.undo(JSON.stringify(this.gates)));
  }

  redo(): void {
    this.#restoreSnapshot(this.#history.redo(JSON.stringify(this.gates)));
  }

  clearHistory(): void {
    this.#history.clear();
    this.historyVersion += 1;
  }
}

/** The channel source of the page: the parameters of the open files. */
export function openFilesChannels(files: {
  findByPath(path: string): { info: { parameters: ChannelParameter[] } } | undefined;
  readonly files: readonly { info: { parameters: ChannelParameter[] } }[];
  readonly activeFile: { path: string } | undefined;
}): ChannelSource {
  return {
    channelsOf: (path) => files.findByPath(path)?.info.parameters,
    allChannels: () => files.files.map((f) => f.info.parameters),
    activeFilePath: () => files.activeFile?.path ?? null,
  };
}
