import { describe, expect, test } from "vitest";
import { GateStore, type ChannelSource } from "./gateStore.svelte";
import { formatCut, groundingText, ProposedStepsStore, proposedGate, stepDetail, type ChainProposal, type ChainStep } from "./proposedSteps.svelte";
import { englishText } from "./texts";
import type { ChannelParameter, GateSpec } from "./types";

const FILE = "/data/panel.fcs";
const params: ChannelParameter[] = ["FSC-A", "SSC-A", "CD3", "CD4", "CD8"].map((short_name, index) => ({ index, short_name }));

function step(id: string, parentId: string | null, more: Partial<ChainStep> = {}): ChainStep {
  return {
    id,
    label: id.toUpperCase(),
    parentId,
    population: "cd4",
    kind: "marker",
    marker: "CD3",
    direction: "high",
    threshold: 100,
    xParamIndex: 2,
    yParamIndex: 1,
    plotX: "CD3",
    plotY: "SSC-A",
    capturedFraction: 0.9,
    contaminationFraction: 0.1,
    isDefining: false,
    skippedReason: null,
    ...more,
  };
}

const proposal = (population: string, steps: ChainStep[], percentile = 10): ChainProposal => ({
  population,
  label: population,
  geometry: "chain",
  steps,
  percentile,
  noStepsReason: null,
  derivedRule: [],
  ruleWarnings: [],
});

// Two chains that share their first two steps: cells → t → cd4 / cd8.
const shared = () => [
  proposal("cd4", [step("cells", null, { kind: "scatter", threshold: null, xParamIndex: 0 }), step("t", "cells"), step("cd4", "t", { marker: "CD4" })]),
  proposal("cd8", [step("cells", null, { kind: "scatter", threshold: null, xParamIndex: 0 }), step("t", "cells"), step("cd8", "t", { marker: "CD8" })]),
];

function harness(options: { refit?: (path: string, o: Record<string, number>) => Promise<ChainProposal[]>; declines?: boolean } = {}) {
  let n = 0;
  const channels: ChannelSource = { channelsOf: () => params, allChannels: () => [params], activeFilePath: () => FILE };
  const gates = new GateStore({
    channels,
    makeId: () => `g${++n}`,
    invoke: (async () => ({ count: 1, total: 10, percent: 10, parentCount: null, percentOfParent: null })) as never,
  });
  const axes: [number, number][] = [];
  const refits: Record<string, number>[] = [];
  const store = new ProposedStepsStore({
    gates,
    requestAxes: (x, y) => axes.push([x, y]),
    confirmCompensation: async () => !options.declines,
    refit: async (path, o) => {
      refits.push(o);
      return options.refit ? options.refit(path, o) : [];
    },
    t: englishText,
    now: () => new Date("2026-01-02T03:04:05Z"),
  });
  gates.gateAddedHook = (id) => store.claimDrawnGate(id);
  return { store, gates, axes, refits };
}

const statuses = (store: ProposedStepsStore) => Object.fromEntries(store.steps.map((s) => [s.id, store.statusOf(s)]));

describe("proposed threshold-chain steps", () => {
  test("shared steps are listed once and accepting them unblocks both chains", async () => {
    const { store, gates } = harness();
    store.set(shared(), FILE);
    expect(store.steps.map((s) => s.id)).toEqual(["cells", "t", "cd4", "cd8"]);
    expect(store.selectedStepId).toBe("cells");
    expect(statuses(store)).toEqual({ cells: "ready", t: "blocked", cd4: "blocked", cd8: "blocked" });

    // The scatter step has no threshold: it is drawn by hand, and the drawn gate becomes the step's.
    store.draw(store.step("cells")!);
    expect(gates.drawingMode).toBe("polygon");
    const drawn = gates.addGate({
      gate: {
        type: "polygon",
        x_param_index: 0,
        y_param_index: 1,
        vertices: [
          [0, 0],
          [1, 0],
          [1, 1],
        ],
      },
    });
    expect(gates.getGate(drawn)?.name).toBe("CELLS");
    expect(store.accepted.get("cells")).toBe(drawn);
    expect(store.selectedStepId).toBe("t");

    await store.apply(store.step("t")!, FILE);
    const tGate = gates.gates.find((g) => g.name === "T")!;
    expect(tGate.parentId).toBe(drawn);
    expect(tGate.gate).toMatchObject({ type: "rectangle", x_param_index: 2, y_param_index: 1, x_min: 100, x_max: 1e9, y_min: -1e9, y_max: 1e9 });
    expect(tGate.provenance).toEqual({
      source: "gx-4",
      population: "cd4",
      modelProvenance: "chain step t",
      proposedVertices: [
        [100, -1e9],
        [1e9, -1e9],
        [1e9, 1e9],
        [100, 1e9],
      ],
      proposedAt: "2026-01-02T03:04:05.000Z",
    });
    expect(tGate.origin).toMatchObject({ kind: "gx-4", tool: "chain step" });
    expect(statuses(store)).toEqual({ cells: "accepted", t: "accepted", cd4: "ready", cd8: "ready" });
    expect(store.pending.map((s) => s.id)).toEqual(["cd4", "cd8"]);
  });

  test("skipping orphans the steps below it and undo brings them back", () => {
    const { store } = harness();
    store.set([proposal("cd4", [step("a", null), step("b", "a"), step("c", "b")])], FILE);
    store.skip(store.step("a")!);
    expect(statuses(store)).toEqual({ a: "skipped", b: "orphaned", c: "orphaned" });
    expect(store.skippedAncestorOf(store.step("c")!)?.label).toBe("A");
    expect(store.nextUndecided()).toBeUndefined();
    store.unskip(store.step("a")!);
    expect(statuses(store)).toEqual({ a: "ready", b: "blocked", c: "blocked" });
    expect(store.selectedStepId).toBe("a");
  });

  test("a skipped step without a cut of its own, such as a scatter clean-up, still orphans the steps below it", async () => {
    // Their cuts were measured inside the skipped population: nothing below it may be cut elsewhere.
    const { store, gates } = harness();
    const chain = [step("t", null), step("cells", "t", { kind: "scatter", threshold: null }), step("cd4", "cells"), step("q", "cd4", { threshold: null })];
    store.set([proposal("cd4", chain)], FILE);
    await store.apply(store.step("t")!, FILE);
    store.skip(store.step("cells")!);
    expect(statuses(store)).toEqual({ t: "accepted", cells: "skipped", cd4: "orphaned", q: "orphaned" });
    expect(store.skippedAncestorOf(store.step("q")!)?.label).toBe("CELLS");
    expect(store.nextUndecided()).toBeUndefined();
    await store.apply(store.step("cd4")!, FILE);
    expect(gates.gates.map((g) => g.name)).toEqual(["T"]);
  });

  test("a parent cycle stops the walk instead of looping", () => {
    const { store } = harness();
    store.set([proposal("x", [step("a", "b"), step("b", "a")])], FILE);
    expect(statuses(store)).toEqual({ a: "blocked", b: "blocked" });
    expect(store.depthOf(store.step("a")!)).toBe(1);
  });

  test("a re-fit keeps what was decided and shows the new thresholds", async () => {
    const chain = (t: number) => [proposal("cd4", [step("a", null), step("b", "a"), step("c", "b", { threshold: t })])];
    const { store, refits } = harness({ refit: async () => chain(250) });
    store.set(chain(100), FILE);
    await store.apply(store.step("a")!, FILE);
    await store.apply(store.step("b")!, FILE);
    await store.revise(store.step("c")!, 25, FILE);
    expect(refits).toEqual([{ c: 25 }]);
    expect(statuses(store)).toEqual({ a: "accepted", b: "accepted", c: "ready" });
    expect(store.step("c")?.threshold).toBe(250);
    expect(store.percentileOf(store.step("c")!)).toBe(25);
    expect(store.percentileOf(store.step("a")!)).toBe(10);

    // Bulk strictness sends every step not accepted that has a threshold, dropping earlier overrides.
    await store.setBulkStrictness(1, FILE);
    expect(refits[1]).toEqual({ c: 1 });
    expect(store.overrides).toEqual({ c: 1 });
  });

  test("failures land in the error and change nothing", async () => {
    const { store, gates } = harness({
      refit: async () => {
        throw "model unavailable";
      },
    });
    const chain = [proposal("cd4", [step("a", null), step("b", "a"), step("n", null, { xParamIndex: null })])];
    store.set(chain, FILE);
    await store.revise(store.step("b")!, 25, FILE);
    expect(store.error).toBe("Could not re-fit B: model unavailable");
    expect(store.proposals).toBe(chain);
    await store.setBulkStrictness(5, FILE);
    expect(store.error).toBe("Could not re-fit: model unavailable");
    await store.apply(store.step("n")!, FILE);
    expect(store.error).toBe("N has no axes on this file.");
    await store.apply(store.step("b")!, FILE); // blocked: refused
    expect(gates.gates).toEqual([]);
    expect(store.busy).toBeNull();
  });

  test("declining the compensation switch creates nothing", async () => {
    const { store, gates } = harness({ declines: true });
    store.set([proposal("cd4", [step("a", null)])], FILE);
    await store.apply(store.step("a")!, FILE);
    expect(gates.gates).toEqual([]);
    expect(store.statusOf(store.step("a")!)).toBe("ready");
  });

  test("a parent accepted with an existing gate is previewed inside that gate's population", () => {
    const { store, gates } = harness();
    const hand = gates.addGate({ gate: { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 1, x_max: 2, y_min: 3, y_max: 4 }, name: "Mine" });
    store.set([proposal("cd4", [step("cells", null, { kind: "scatter", threshold: null, xParamIndex: 0 }), step("t", "cells")])], FILE);
    expect(store.existingGateFor(store.step("cells")!)?.id).toBe(hand);
    store.useExisting(store.step("cells")!, hand);
    expect(store.selectedStepId).toBe("t");
    expect(store.existingGateFor(store.step("t")!)).toBeUndefined();
    const ancestor = store.previewAncestorGate(FILE) as GateSpec & { x_min?: number };
    expect(ancestor).toMatchObject({ type: "rectangle", x_min: 1, x_max: 2 });
    expect(store.previewGrounding(FILE)).toEqual({ applied: ["CELLS"], missing: [] });
    expect(store.previewBoundary(FILE, 2, 1)).toMatchObject({ x_min: 100, x_max: 1e9 });
    expect(store.previewBoundary(FILE, 1, 2)).toBeNull();
    expect(store.previewBoundary("/other.fcs", 2, 1)).toBeNull();
    expect(store.previewKey("/other.fcs")).toBe("");
    expect(store.previewKey(FILE)).toMatch(/^t\|1\|\[/);
  });

  test("ancestors not yet accepted are previewed from their proposed cuts, those without one are missing", () => {
    const { store } = harness();
    store.set(
      [proposal("cd4", [step("cells", null, { kind: "scatter", threshold: null }), step("t", "cells"), step("cd4", "t", { threshold: 50, xParamIndex: 3 })])],
      FILE,
    );
    store.select(store.step("cd4")!);
    expect(store.previewGrounding(FILE)).toEqual({ applied: ["T"], missing: ["CELLS"] });
    expect(store.previewAncestorGate(FILE)).toMatchObject({ type: "rectangle", x_min: 100 });
    store.select(store.step("cd4")!);
    expect(store.selectedStepId).toBeNull();
  });

  test.each([
    [0.0123, "0.012"],
    [12345.6, "12,346"],
    [-3.25, "-3.3"],
    [15.4, "15"],
    [0.5, "0.5"],
  ])("the cut %d reads %s", (value, text) => {
    expect(formatCut(value)).toBe(text);
  });

  test.each([
    ["low", 50, -1e9, 50],
    ["high", 50, 50, 1e9],
    ["low", null, -1e9, -1e9],
    ["high", null, -1e9, 1e9],
  ] as const)("a %s step at %s spans %d to %d", (direction, threshold, lo, hi) => {
    expect(proposedGate(step("s", null, { direction, threshold }))?.gate).toMatchObject({ x_min: lo, x_max: hi });
  });
});

describe("the texts of a step's row", () => {
  const flat = (parts: { text: string; warn?: boolean }[]) => parts.map((p) => (p.warn ? `[${p.text}]` : p.text)).join("");
  test.each([
    ["skipped", { skippedReason: "CD3 not in this panel" }, "CD3 not in this panel"],
    ["scatter", { kind: "scatter" }, "scatter cleanup — draw on the plot"],
    ["no threshold", { threshold: null, direction: "low", capturedFraction: NaN }, "CD3 low"],
    ["keeps", { threshold: 12345.6, capturedFraction: 0.95 }, "CD3 high · cut 12,346 · keeps 95% of the population"],
    ["keeps few", { capturedFraction: 0.5 }, "CD3 high · cut 100 · [keeps 50% of the population]"],
    ["defining", { isDefining: true, capturedFraction: 0.8, contaminationFraction: 0.3 }, "CD3 high · cut 100 · 80% captured · [30% extra]"],
    ["capped", { isDefining: true, capturedFraction: 0.8, contaminationFraction: 0.996 }, "CD3 high · cut 100 · 80% captured · [>99% extra]"],
    ["nothing", { isDefining: true, capturedFraction: 0, contaminationFraction: 0.1 }, "CD3 high · cut 100 · 0% captured · nothing the model selected"],
  ] as const)("%s", (_name, more, text) => {
    expect(flat(stepDetail(step("s", null, more as Partial<ChainStep>), englishText))).toBe(text);
  });

  const list = (items: string[]) => new Intl.ListFormat("en", { type: "conjunction" }).format(items);
  test.each([
    [{ applied: ["T"], missing: ["Cells", "Singlets"] }, "boundary shown inside T — but Cells and Singlets are not drawn yet, so this is a wider population"],
    [{ applied: ["T"], missing: ["Cells"] }, "boundary shown inside T — but Cells is not drawn yet, so this is a wider population"],
    [{ applied: ["T"], missing: [] }, "boundary shown inside T"],
    [{ applied: [], missing: ["Cells"] }, "boundary shown against ALL events — Cells is not drawn yet"],
    [{ applied: [], missing: [] }, "boundary shown against all events"],
  ])("grounding %j", (grounding, text) => {
    expect(groundingText(step("s", null), grounding, englishText, list)).toBe(text);
  });
});
