// The gating model's threshold chains as steps waiting for the analyst: previewed on the plot,
// applied as gates one by one, drawn by hand, matched to a gate already drawn, skipped, or
// re-fitted at another strictness. Nothing here becomes a gate until the analyst says so.

import { errorText } from "../bridge";
import { chainReason } from "./chainTexts";
import { makeOrigin } from "./origin";
import type { DrawingTool, GateModelProvenance, GateRecord, GateSpec, NewGate, RectangleSpec } from "./types";
import type { ChainProposal, ChainStep } from "../bridge/wire/gates";
export type { ChainProposal, ChainStep } from "../bridge/wire/gates";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type StepStatus = "accepted" | "skipped" | "orphaned" | "ready" | "blocked";

/** The strictness levels offered for re-fits: the percentile and the key of its name. */
export const STRICTNESS_LEVELS: readonly { percentile: number; key: string }[] = [
  { percentile: 1, key: "gating.proposed.levels.widest" },
  { percentile: 5, key: "gating.proposed.levels.inclusive" },
  { percentile: 10, key: "gating.proposed.levels.balanced" },
  { percentile: 25, key: "gating.proposed.levels.strict" },
];

const FAR = 1_000_000_000;

/** What the store needs of the gate store. */
export interface StepGates {
  gates: readonly GateRecord[];
  drawingMode: DrawingTool | null;
  getGate(id: string): GateRecord | undefined;
  displayGates(path: string): GateRecord[];
  getPopulationGate(id: string | null | undefined, path: string): GateSpec | null;
  withChannels<G extends GateSpec>(gate: G, path?: string | null): G;
  addGate(added: Pick<NewGate, "gate" | "name" | "parentId" | "provenance" | "origin">): string;
  renameGate(id: string, name: string): void;
  reparentGate(id: string, parentId: string | null): void;
  evaluateAllGates(path: string): Promise<void>;
}

export interface ProposedStepsDeps {
  gates: StepGates;
  /** Puts the main plot on these axes. */
  requestAxes: (xParamIndex: number, yParamIndex: number) => void;
  /** The compensation check before model gates are made on a file; false when the analyst declines. */
  confirmCompensation: (path: string) => Promise<boolean>;
  refit: (filePath: string, overrides: Record<string, number>) => Promise<ChainProposal[]>;
  t: Translate;
  now?: () => Date;
}

/** The rectangle a step proposes: everything on one side of its cut, over the whole other axis. */
export function proposedGate(step: ChainStep): { gate: RectangleSpec; vertices: [number, number][] } | null {
  if (step.xParamIndex === null || step.yParamIndex === null) return null;
  const t = step.threshold ?? -FAR;
  const [a, b] = step.direction === "low" ? [-FAR, t] : [t, FAR];
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  return {
    gate: { type: "rectangle", x_param_index: step.xParamIndex, y_param_index: step.yParamIndex, x_min: lo, x_max: hi, y_min: -FAR, y_max: FAR },
    vertices: [
      [lo, -FAR],
      [hi, -FAR],
      [hi, FAR],
      [lo, FAR],
    ],
  };
}

const hasAxes = (step: ChainStep) => step.xParamIndex !== null && step.yParamIndex !== null;

/** A cut value as the list shows it: whole numbers from 10, one decimal from 1, two significant digits below. */
export function formatCut(value: number, locale = "en"): string {
  const size = Math.abs(value);
  if (size >= 10) return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(value);
  if (size >= 1) return new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(value);
  return new Intl.NumberFormat(locale, { maximumSignificantDigits: 2 }).format(value);
}

export class ProposedStepsStore {
  proposals = $state.raw<ChainProposal[]>([]);
  filePath = $state<string | null>(null);
  accepted = $state.raw<ReadonlyMap<string, string>>(new Map());
  skipped = $state.raw<ReadonlySet<string>>(new Set());
  overrides = $state.raw<Readonly<Record<string, number>>>({});
  busy = $state<string | null>(null);
  error = $state<string | null>(null);
  awaitingDraw = $state<string | null>(null);
  selectedStepId = $state<string | null>(null);

  readonly steps = $derived.by(() => {
    const seen = new Set<string>();
    const out: ChainStep[] = [];
    for (const p of this.proposals) {
      for (const s of p.steps ?? []) {
        if (seen.has(s.id)) continue;
        seen.add(s.id);
        out.push(s);
      }
    }
    return out;
  });
  readonly pending = $derived(this.steps.filter((s) => !this.accepted.has(s.id)));
  readonly unavailable = $derived(this.proposals.filter((p) => p.noStepsReason).map((p) => ({ label: p.label, reason: p.noStepsReason as string })));
  readonly #byId = $derived(new Map(this.steps.map((s) => [s.id, s])));

  readonly #deps: ProposedStepsDeps;

  constructor(deps: ProposedStepsDeps) {
    this.#deps = deps;
  }

  get #t(): Translate {
    return this.#deps.t;
  }

  step(id: string | null | undefined): ChainStep | undefined {
    return id ? this.#byId.get(id) : undefined;
  }

  /** The steps above this one, nearest first, stopping at a repeat or an id that is not a step. */
  #ancestors(step: ChainStep): ChainStep[] {
    const out: ChainStep[] = [];
    const seen = new Set<string>([step.id]);
    let id = step.parentId;
    while (id && !seen.has(id)) {
      seen.add(id);
      const parent = this.#byId.get(id);
      if (!parent) break;
      out.push(parent);
      id = parent.parentId;
    }
    return out;
  }

  depthOf(step: ChainStep): number {
    return this.#ancestors(step).length;
  }

  skippedAncestorOf(step: ChainStep): ChainStep | undefined {
    return this.#ancestors(step).find((a) => this.skipped.has(a.id));
  }

  statusOf(step: ChainStep): StepStatus {
    if (this.accepted.has(step.id)) return "accepted";
    if (this.skipped.has(step.id)) return "skipped";
    if (this.skippedAncestorOf(step)) return "orphaned";
    if (!step.parentId || this.accepted.has(step.parentId)) return "ready";
    return "blocked";
  }

  nextUndecided(): ChainStep | undefined {
    return this.steps.find((s) => {
      const status = this.statusOf(s);
      return (status === "ready" || status === "blocked") && !s.skippedReason;
    });
  }

  describes(path: string | null | undefined): boolean {
    return this.filePath !== null && this.filePath === path;
  }

  set(proposals: ChainProposal[], filePath: string | null): void {
    this.proposals = proposals;
    this.filePath = filePath;
    this.accepted = new Map();
    this.skipped = new Set();
    this.selectedStepId = null;
    const first = this.steps[0];
    if (first) this.setSelection(first);
  }

  clear(): void {
    this.proposals = [];
    this.filePath = null;
    this.accepted = new Map();
    this.skipped = new Set();
    this.selectedStepId = null;
  }

  select(step: ChainStep): void {
    if (this.selectedStepId === step.id) this.selectedStepId = null;
    else this.setSelection(step);
  }

  setSelection(step: ChainStep): void {
    this.selectedStepId = step.id;
    if (step.xParamIndex !== null && step.yParamIndex !== null) this.#deps.requestAxes(step.xParamIndex, step.yParamIndex);
  }

  #moveOn(): void {
    const next = this.nextUndecided();
    if (next) this.setSelection(next);
    else this.selectedStepId = null;
  }

  percentileOf(step: ChainStep): number {
    return this.overrides[step.id] ?? this.proposals[0]?.percentile ?? 10;
  }

  proposalFor(step: ChainStep): ChainProposal | undefined {
    return this.proposals.find((p) => p.population === step.population);
  }

  parentLabel(step: ChainStep): string {
    return this.step(step.parentId)?.label ?? step.parentId ?? "";
  }

  // ---- preview on the plots ----

  #selectedOn(path: string): ChainStep | undefined {
    if (!this.describes(path)) return undefined;
    return this.step(this.selectedStepId);
  }

  previewBoundary(path: string, xIndex: number, yIndex: number): RectangleSpec | null {
    const step = this.#selectedOn(path);
    if (!step || this.accepted.has(step.id) || step.threshold === null) return null;
    if (step.xParamIndex !== xIndex || step.yParamIndex !== yIndex) return null;
    return proposedGate(step)?.gate ?? null;
  }

  #ancestorParts(path: string): { parts: GateSpec[]; applied: string[]; missing: string[] } {
    const parts: GateSpec[] = [];
    const applied: string[] = [];
    const missing: string[] = [];
    const step = this.#selectedOn(path);
    if (!step) return { parts, applied, missing };
    for (const ancestor of this.#ancestors(step)) {
      const gateId = this.accepted.get(ancestor.id);
      if (gateId !== undefined) {
        let population: GateSpec | null = null;
        try {
          population = this.#deps.gates.getGate(gateId) ? this.#deps.gates.getPopulationGate(gateId, path) : null;
        } catch {
          population = null;
        }
        if (population) {
          parts.push(population);
          applied.push(ancestor.label);
          break;
        }
        missing.push(ancestor.label);
        continue;
      }
      const proposed = ancestor.threshold !== null ? proposedGate(ancestor) : null;
      if (proposed) {
        parts.push(proposed.gate);
        applied.push(ancestor.label);
      } else missing.push(ancestor.label);
    }
    return { parts, applied, missing };
  }

  previewAncestorGate(path: string): GateSpec | null {
    const { parts } = this.#ancestorParts(path);
    if (parts.length === 0) return null;
    if (parts.length === 1) return parts[0];
    return { type: "boolean", operation: "and", gate_ids: [], operands: parts };
  }

  previewGrounding(path: string): { applied: string[]; missing: string[] } {
    const { applied, missing } = this.#ancestorParts(path);
    return { applied, missing };
  }

  previewKey(path: string): string {
    const step = this.#selectedOn(path);
    if (!step) return "";
    const { parts } = this.#ancestorParts(path);
    return `${step.id}|${parts.length}|${JSON.stringify(parts)}`;
  }

  // ---- actions ----

  #accept(stepId: string, gateId: string): void {
    const next = new Map(this.accepted);
    next.set(stepId, gateId);
    this.accepted = next;
  }

  async apply(step: ChainStep, path: string): Promise<void> {
    if (this.busy !== null || this.statusOf(step) !== "ready") return;
    this.busy = step.id;
    this.error = null;
    try {
      if (!(await this.#deps.confirmCompensation(path))) return;
      const parentGate = step.parentId ? this.accepted.get(step.parentId) : null;
      if (step.parentId && parentGate === undefined) {
        this.error = this.#t("gating.proposed.errors.needsParent", { label: step.label });
        return;
      }
      const proposed = proposedGate(step);
      if (!proposed) {
        this.error = this.#t("gating.proposed.errors.noAxes", { label: step.label });
        return;
      }
      try {
        const gates = this.#deps.gates;
        const now = (this.#deps.now ?? (() => new Date()))();
        const id = gates.addGate({
          gate: gates.withChannels(proposed.gate, path),
          name: step.label,
          parentId: parentGate ?? null,
          provenance: {
            source: "gx-4",
            population: step.population,
            modelProvenance: `chain step ${step.id}`,
            proposedVertices: proposed.vertices,
            proposedAt: now.toISOString(),
          },
          origin: makeOrigin("gx-4", { tool: "chain step" }, () => now),
        });
        this.#accept(step.id, id);
        await gates.evaluateAllGates(path);
        this.#moveOn();
      } catch (err) {
        this.error = this.#t("gating.proposed.errors.createFailed", { label: step.label, error: errorText(err) });
      }
    } finally {
      this.busy = null;
    }
  }

  draw(step: ChainStep): void {
    if (this.busy !== null || this.statusOf(step) !== "ready") return;
    if (!hasAxes(step)) {
      this.error = this.#t("gating.proposed.errors.noAxes", { label: step.label });
      return;
    }
    this.error = null;
    this.awaitingDraw = step.id;
    this.setSelection(step);
    this.#deps.gates.drawingMode = "polygon";
  }

  cancelDraw(): void {
    this.awaitingDraw = null;
    this.#deps.gates.drawingMode = null;
  }

  /** The gate store's hook: a gate drawn while a step waits for one becomes that step's gate. */
  claimDrawnGate(gateId: string): void {
    const stepId = this.awaitingDraw;
    if (stepId === null) return;
    this.awaitingDraw = null;
    const step = this.step(stepId);
    if (!step) return;
    const gates = this.#deps.gates;
    gates.renameGate(gateId, step.label);
    const parentGate = step.parentId ? this.accepted.get(step.parentId) : undefined;
    if (parentGate !== undefined) gates.reparentGate(gateId, parentGate);
    this.#accept(step.id, gateId);
    this.#moveOn();
  }

  existingGateFor(step: ChainStep): GateRecord | undefined {
    if (!hasAxes(step)) return undefined;
    const used = new Set(this.accepted.values());
    const list = this.filePath ? this.#deps.gates.displayGates(this.filePath) : this.#deps.gates.gates;
    return list.find((g) => {
      if (used.has(g.id)) return false;
      const axes = g.gate as { x_param_index?: number; y_param_index?: number };
      return axes.x_param_index === step.xParamIndex && axes.y_param_index === step.yParamIndex;
    });
  }

  useExisting(step: ChainStep, gateId: string): void {
    if (this.busy !== null || this.statusOf(step) !== "ready") return;
    this.#accept(step.id, gateId);
    this.#moveOn();
  }

  skip(step: ChainStep): void {
    if (this.busy !== null || this.statusOf(step) !== "ready") return;
    this.error = null;
    this.skipped = new Set([...this.skipped, step.id]);
    this.#moveOn();
  }

  unskip(step: ChainStep): void {
    if (this.busy !== null || !this.skipped.has(step.id)) return;
    this.error = null;
    const next = new Set(this.skipped);
    next.delete(step.id);
    this.skipped = next;
    this.setSelection(step);
  }

  async revise(step: ChainStep, percentile: number, path: string): Promise<void> {
    if (this.busy !== null) return;
    this.busy = step.id;
    this.error = null;
    const overrides = { ...this.overrides, [step.id]: percentile };
    try {
      const answer = await this.#deps.refit(path, overrides);
      this.overrides = overrides;
      this.proposals = answer;
    } catch (err) {
      this.error = this.#t("gating.proposed.errors.refitFailed", { label: step.label, error: errorText(err) });
    } finally {
      this.busy = null;
    }
  }

  async setBulkStrictness(percentile: number, path: string): Promise<void> {
    if (this.busy !== null) return;
    this.busy = "bulk";
    this.error = null;
    const overrides: Record<string, number> = {};
    for (const s of this.steps) if (!this.accepted.has(s.id) && s.threshold !== null) overrides[s.id] = percentile;
    try {
      const answer = await this.#deps.refit(path, overrides);
      this.overrides = overrides;
      this.proposals = answer;
    } catch (err) {
      this.error = this.#t("gating.proposed.errors.refitAllFailed", { error: errorText(err) });
    } finally {
      this.busy = null;
    }
  }
}

/** One piece of a step's detail line; `warn` pieces take the warning colour. */
export interface LinePart {
  text: string;
  warn?: boolean;
}

const percent = (fraction: number) => String(Math.round(fraction * 100));

/** The second line of a step's row: why it was skipped, or its cut and what the cut keeps. */
export function stepDetail(step: ChainStep, t: Translate, locale = "en"): LinePart[] {
  if (step.skippedReason) return [{ text: chainReason(step.skippedReason, t) }];
  if (step.kind === "scatter") return [{ text: t("gating.proposed.scatterCut") }];
  const direction = t(step.direction === "low" ? "gating.proposed.directionLow" : "gating.proposed.directionHigh");
  const parts: LinePart[] = [
    step.threshold === null
      ? { text: t("gating.proposed.cut", { marker: step.marker, direction }) }
      : { text: t("gating.proposed.cutWithValue", { marker: step.marker, direction, value: formatCut(step.threshold, locale) }) },
  ];
  if (!Number.isFinite(step.capturedFraction)) return parts;
  parts.push({ text: " · " });
  if (step.isDefining) {
    const contamination = step.contaminationFraction;
    parts.push({ text: t("gating.proposed.captured", { percent: percent(step.capturedFraction) }) }, { text: " · " });
    const extra =
      step.capturedFraction <= 0
        ? t("gating.proposed.nothingSelected")
        : contamination >= 0.995
          ? t("gating.proposed.extraCapped")
          : t("gating.proposed.extra", { percent: percent(contamination) });
    parts.push({ text: extra, warn: contamination > 0.25 });
  } else {
    parts.push({ text: t("gating.proposed.keeps", { percent: percent(step.capturedFraction) }), warn: step.capturedFraction < 0.9 });
  }
  return parts;
}

/** The selected step's third line: where its boundary is shown and which steps above are not drawn. */
export function groundingText(
  step: ChainStep,
  grounding: { applied: string[]; missing: string[] },
  t: Translate,
  formatList: (items: string[]) => string,
): string {
  if (step.threshold === null) return t("gating.proposed.noBoundary");
  const population = grounding.applied[0];
  const missing = grounding.missing;
  const names = formatList(missing);
  if (population && missing.length) return t("gating.proposed.shownInsideButUndrawn", { population, names, count: missing.length });
  if (population) return t("gating.proposed.shownInside", { population });
  if (missing.length) return t("gating.proposed.shownAllButUndrawn", { names, count: missing.length });
  return t("gating.proposed.shownAll");
}
