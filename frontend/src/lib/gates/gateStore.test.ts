import { describe, expect, test } from "vitest";
import { GATE_PALETTE, GateStore, type ChannelSource } from "./gateStore.svelte";
import type { ChannelParameter, GateCount, GateRecord, GateSpec, RectangleSpec } from "./types";

const A = "/data/a.fcs";
const B = "/data/b.fcs";

function params(...names: string[]): ChannelParameter[] {
  return names.map((e, index) => {
    const [short_name, marker] = e.split(":");
    return { index, short_name, long_name: marker ?? null };
  });
}

const rect = (x = 0, y = 1, min = 0): RectangleSpec => ({
  type: "rectangle",
  x_param_index: x,
  y_param_index: y,
  x_min: min,
  x_max: 10,
  y_min: 0,
  y_max: 10,
});

interface Call {
  path: string;
  gate: GateSpec;
  parentGate: GateSpec | null;
  spilloverChannels?: string[];
}

/** A store over two files whose core answers each count when `answer()` is called. */
function harness(files: Record<string, ChannelParameter[]> = { [A]: params("FSC-A", "SSC-A", "FL1-A:CD3") }) {
  const calls: Call[] = [];
  const pending: ((value: GateCount | Error) => void)[] = [];
  let active: string | null = Object.keys(files)[0] ?? null;
  let spillover: { spilloverChannels?: string[]; spilloverValues?: number[] } = {};
  let n = 0;
  const channels: ChannelSource = {
    channelsOf: (path) => files[path],
    allChannels: () => Object.values(files),
    activeFilePath: () => active,
  };
  const store = new GateStore({
    channels,
    makeId: () => `id${++n}`,
    spilloverArgs: () => spillover,
    invoke: (async (command: string, args: Call) => {
      expect(command).toBe("evaluate_gate_with_parent");
      calls.push(args);
      const value = await new Promise<GateCount | Error>((resolve) => pending.push(resolve));
      if (value instanceof Error) throw value.message;
      return value;
    }) as never,
  });
  const count = (c: number): GateCount => ({ count: c, total: 100, percent: c, parentCount: null, percentOfParent: null });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const answer = async (value: GateCount | Error = count(1)) => {
    await settle();
    pending.shift()?.(value);
    await settle();
  };
  return {
    store,
    calls,
    answer,
    count,
    setActive: (path: string | null) => (active = path),
    setSpillover: (value: typeof spillover) => (spillover = value),
  };
}

const ids = (records: readonly GateRecord[]) => records.map((r) => r.id);

describe("adding gates", () => {
  test("names, colours, parents and channel references of new gates", () => {
    const { store } = harness();
    store.setDrawingMode("rectangle");
    const a = store.addGate({ gate: rect() });
    expect(store.drawingMode).toBeNull();
    const b = store.addGate({ gate: rect(), name: "Gate 7", parentId: a });
    const c = store.addGate({ gate: rect(), name: "CD4" });
    store.addGate({ gate: rect() });
    const [ga, gb, , gd] = store.gates;
    expect([ga.name, gd.name]).toEqual(["Gate 1", "Gate 8"]);
    expect(store.gates.map((g) => g.color)).toEqual(GATE_PALETTE.slice(0, 4));
    expect(gb.parentId).toBe(a);
    expect((ga.gate as RectangleSpec).x_channel).toEqual({ name: "FSC-A" });
    expect(store.getChildren(a).map((g) => g.id)).toEqual([b]);
    expect(c).toBe("id3");
  });

  test("five gates with other names make the next default Gate 6", () => {
    const { store } = harness();
    for (const name of ["a", "b", "c", "d", "e"]) store.addGate({ gate: rect(), name });
    store.addGate({ gate: rect() });
    expect(store.gates[5].name).toBe("Gate 6");
  });

  test("boolean gates take their operands' common parent and a name made of theirs", () => {
    const { store } = harness();
    const p = store.addGate({ gate: rect(), name: "P" });
    const x = store.addGate({ gate: rect(), name: "X", parentId: p });
    const y = store.addGate({ gate: rect(), name: "Y", parentId: p });
    const z = store.addGate({ gate: rect(), name: "Z" });
    const siblings = store.getGate(store.addBooleanGate("and", [x, y]))!;
    expect([siblings.name, siblings.parentId]).toEqual(["X AND Y", p]);
    const mixed = store.getGate(store.addBooleanGate("or", [x, z]))!;
    expect([mixed.name, mixed.parentId]).toEqual(["X OR Z", null]);
    expect(store.getGate(store.addBooleanGate("not", ["missing"]))!.name).toBe("NOT Gate");
  });

  test("a quadrant set: one group, marker names, consecutive colours, the colour counter unmoved", () => {
    const { store } = harness({ [A]: params("FL1-A:CD4", "FL2-A:CD8") });
    store.addGate({ gate: rect(), name: "CD4+ CD8+" });
    const four = store.addQuadrantGates(0, 1, 5, 6, null, { x: "CD4", y: "CD8" }, { ids: ["id1", "given"] });
    const group = store.getQuadrantGroup(store.getGate(four[0])!.quadrant_group_id!);
    expect(ids(group)).toEqual(four);
    expect(four[1]).toBe("given");
    expect(four[0]).not.toBe("id1");
    expect(group.map((g) => g.name)).toEqual(["CD4+ CD8+ (2)", "CD4- CD8+", "CD4- CD8-", "CD4+ CD8-"]);
    expect(group.map((g) => g.color)).toEqual(GATE_PALETTE.slice(1, 5));
    expect(group.map((g) => (g.gate as { quadrant_index: number }).quadrant_index)).toEqual([0, 1, 2, 3]);
    store.addGate({ gate: rect() });
    expect(store.gates[5].color).toBe(GATE_PALETTE[1]);
  });
});

describe("the hierarchy", () => {
  test("removing a parent lifts its children to the removed gate's parent and recounts them", async () => {
    const { store, answer, count } = harness();
    const root = store.addGate({ gate: rect(), name: "root" });
    const p = store.addGate({ gate: rect(), name: "P", parentId: root });
    const c1 = store.addGate({ gate: rect(), name: "c1", parentId: p });
    const c2 = store.addGate({ gate: rect(), name: "c2", parentId: p });
    const other = store.addGate({ gate: rect(), name: "other" });
    const counting = store.evaluateAllGates(A);
    for (let i = 0; i < 5; i++) await answer(count(i));
    await counting;
    store.selectGate(p);
    store.removeGate(p);
    expect([store.getGate(c1)!.parentId, store.getGate(c2)!.parentId]).toEqual([root, root]);
    expect(store.selectedGateId).toBeNull();
    expect([c1, c2].map((id) => store.getGateResult(id, A))).toEqual([undefined, undefined]);
    expect(store.getGateResult(other, A)).toEqual(count(4));
  });

  test("re-parenting under itself or a descendant changes nothing and takes no undo step", () => {
    const { store } = harness();
    const a = store.addGate({ gate: rect() });
    const b = store.addGate({ gate: rect(), name: "", parentId: a });
    const c = store.addGate({ gate: rect(), name: "", parentId: b });
    store.clearHistory();
    store.reparentGate(a, c);
    store.reparentGate(a, a);
    expect(store.getGate(a)!.parentId).toBeNull();
    expect(store.canUndo).toBe(false);
    store.reparentGate(c, null);
    expect(store.getGate(c)!.parentId).toBeNull();
    expect(store.canUndo).toBe(true);
  });

  test("a parent loop read from a file neither hangs nor hides its gates", () => {
    const { store } = harness();
    const loop = (id: string, parentId: string): GateRecord => ({ id, name: id, gate: rect(), color: "#000000", parentId });
    store.restoreGates([loop("x", "y"), loop("y", "x"), loop("z", "gone")]);
    expect(store.getAncestorIds("x")).toEqual(["y"]);
    expect(
      store
        .getGateHierarchy()
        .map((n) => n.gate.id)
        .sort(),
    ).toEqual(["x", "z"]);
    expect(
      store
        .getGateHierarchy()
        .find((n) => n.gate.id === "x")!
        .children.map((n) => n.gate.id),
    ).toEqual(["y"]);
  });
});

describe("counting", () => {
  test("a gate and its ancestors go to the core, with the file's compensation", async () => {
    const { store, calls, answer, count, setSpillover } = harness();
    const outer = store.addGate({ gate: rect(0, 1, 1), name: "outer" });
    const inner = store.addGate({ gate: rect(0, 1, 2), name: "inner", parentId: outer });
    const leaf = store.addGate({ gate: rect(0, 1, 3), name: "leaf", parentId: inner });
    setSpillover({ spilloverChannels: ["FL1-A"], spilloverValues: [1] });
    const counted = store.evaluateGate(leaf, A);
    await answer(count(7));
    expect(await counted).toEqual(count(7));
    const bare = (min: number) => ({ ...rect(0, 1, min) });
    expect(calls[0]).toEqual({
      path: A,
      gate: bare(3),
      parentGate: { type: "boolean", operation: "and", gate_ids: [], operands: [bare(2), bare(1)] },
      spilloverChannels: ["FL1-A"],
      spilloverValues: [1],
    });
    expect(store.getPopulationGate(inner, A)).toEqual({
      type: "boolean",
      operation: "and",
      gate_ids: [],
      operands: [bare(2), bare(1)],
    });
    expect(store.getPopulationGate(outer, A)).toEqual(bare(1));
  });

  test("a boolean operand means its whole population; a missing one fails and fails the gates inside", async () => {
    const { store, calls, answer } = harness();
    const p = store.addGate({ gate: rect(0, 1, 1), name: "P" });
    const x = store.addGate({ gate: rect(0, 1, 2), name: "X", parentId: p });
    const y = store.addGate({ gate: rect(0, 1, 3), name: "Y" });
    const both = store.addBooleanGate("or", [x, y]);
    const inside = store.addGate({ gate: rect(), name: "inside", parentId: both });
    const counted = store.evaluateGate(both, A);
    await answer();
    await counted;
    expect(calls[0].gate).toEqual({
      type: "boolean",
      operation: "or",
      gate_ids: [x, y],
      operands: [{ type: "boolean", operation: "and", gate_ids: [], operands: [rect(0, 1, 2), rect(0, 1, 1)] }, rect(0, 1, 3)],
    });
    store.removeGate(y);
    await expect(store.evaluateGate(both, A)).rejects.toThrow(
      `A boolean gate refers to a gate that no longer exists (${y}), so it cannot be evaluated. Rebuild the boolean gate from existing gates.`,
    );
    await expect(store.evaluateGate(inside, A)).rejects.toThrow("cannot be counted, so neither can the populations inside it.");
    expect(store.getGateError(inside, A)).toBe(`“${store.getGate(both)!.name}” cannot be counted, so neither can the populations inside it.`);
  });

  test("a boolean gate moved inside one of its own operands is refused, not looped over", async () => {
    const { store } = harness();
    const x = store.addGate({ gate: rect(), name: "X" });
    const b = store.addBooleanGate("not", [x]);
    store.reparentGate(x, b);
    await expect(store.evaluateGate(b, A)).rejects.toThrow("depends on itself");
  });

  test("a late answer after a compensation change is dropped; the count is redone", async () => {
    const { store, answer, count } = harness();
    const g = store.addGate({ gate: rect() });
    const first = store.evaluateGate(g, A);
    await Promise.resolve();
    store.invalidateFile(A);
    await answer(count(1));
    await first;
    expect(store.getGateResult(g, A)).toBeUndefined();
    const missing = store.evaluateMissing([A]);
    await answer(count(2));
    await missing;
    expect(store.getGateResult(g, A)).toEqual(count(2));
  });

  test("filling in missing counts asks only for the gates without one", async () => {
    const { store, calls, answer, count } = harness();
    const a = store.addGate({ gate: rect(0, 1, 1) });
    const first = store.evaluateMissing([A]);
    await answer(count(3));
    await first;
    const b = store.addGate({ gate: rect(0, 1, 2) });
    const second = store.evaluateMissing(A);
    await answer(count(4));
    await second;
    expect(calls.map((c) => (c.gate as RectangleSpec).x_min)).toEqual([1, 2]);
    expect([store.getGateResult(a, A), store.getGateResult(b, A)]).toEqual([count(3), count(4)]);
  });

  test("a failure is kept per file and a stale failure does not overwrite", async () => {
    const { store, answer } = harness();
    const g = store.addGate({ gate: rect() });
    const failing = store.evaluateGate(g, A).catch(() => {});
    await answer(new Error("Parameter index 9 out of range"));
    await failing;
    expect(store.getGateError(g, A)).toBe("Parameter index 9 out of range");
    const stale = store.evaluateGate(g, A).catch(() => {});
    await Promise.resolve();
    store.invalidateResults([g]);
    await answer(new Error("late"));
    await stale;
    expect(store.getGateError(g, A)).toBeUndefined();
  });

  test("a gate on a channel another file lacks is not shown there and carries the binding text", async () => {
    const { store, answer, setActive } = harness({
      [A]: params("FSC-A", "SSC-A", "FL1-A:CD3"),
      [B]: params("SSC-A", "FSC-A"),
    });
    const moved = store.addGate({ gate: rect(0, 1), name: "scatter" });
    const missing = store.addGate({ gate: rect(2, 0), name: "cd3" });
    expect(ids(store.displayGates(A))).toEqual([moved, missing]);
    expect(store.displayGates(A)).toBe(store.gates);
    setActive(B);
    const shown = store.displayGates(B);
    expect(ids(shown)).toEqual([moved]);
    expect(shown[0].gate).toMatchObject({ x_param_index: 1, y_param_index: 0 });
    const counting = store.evaluateAllGates(B);
    await answer();
    await counting;
    expect(store.getGateError(missing, B)).toBe(
      "Not counted on this file: the gate was drawn on FL1-A (CD3), and this file has no channel with that name or marker.",
    );
  });
});

describe("editing", () => {
  test("moving one gate of a quadrant set moves all four and recounts the whole file", async () => {
    const { store, calls, answer } = harness();
    const four = store.addQuadrantGates(0, 1, 5, 5);
    const other = store.addGate({ gate: rect() });
    const moved = { ...(store.getGate(four[2])!.gate as object), center_x: 8, center_y: 9 } as GateSpec;
    const commit = store.commitGateDrag(four[2], moved, A);
    for (let i = 0; i < 5; i++) await answer();
    await commit;
    expect(four.map((id) => store.getGate(id)!.gate)).toEqual(
      [0, 1, 2, 3].map((q) => expect.objectContaining({ center_x: 8, center_y: 9, quadrant_index: q })),
    );
    expect(calls.map((c) => (c.gate as { quadrant_index?: number }).quadrant_index ?? "other")).toEqual([0, 1, 2, 3, "other"]);
    expect(other).toBeTruthy();
  });

  test("an edit marks model and data-driven provenance as edited; an unchanged shape is no edit", () => {
    const { store } = harness();
    const g = store.addGate({
      gate: rect(),
      name: "",
      provenance: {
        source: "gx-4",
        population: "T",
        modelProvenance: "",
        proposedVertices: [],
        proposedAt: "t",
      },
    });
    const before = store.historyVersion;
    store.updateGate(g, { ...(store.getGate(g)!.gate as RectangleSpec) }, A);
    expect(store.historyVersion).toBe(before);
    store.updateGate(g, { ...rect(), x_max: 20 }, A);
    expect(store.getGate(g)!.provenance!.editedByUser).toBe(true);
    expect(store.getGate(g)!.gate).toMatchObject({ x_max: 20, x_channel: { name: "FSC-A" } });
  });

  test("duplicates are named copies with their own colour and a copy origin", () => {
    const { store } = harness();
    const g = store.addGate({ gate: rect(), name: "T cells" });
    store.toggleVisibility(g);
    const copy = store.getGate(store.duplicateGate(g)!)!;
    expect([copy.name, copy.color, copy.visible, copy.origin?.kind, copy.origin?.from]).toEqual([
      "T cells (copy)",
      GATE_PALETTE[1],
      undefined,
      "copy",
      "T cells",
    ]);
    expect(store.duplicateGate("nope")).toBeNull();
  });

  test("templates leave out who made the gates and keep hidden gates hidden", () => {
    const { store } = harness();
    const g = store.addGate({ gate: rect(), name: "Lymphocytes", origin: { kind: "drawn", at: "t" } });
    store.toggleVisibility(g);
    const template = store.exportGateTemplate();
    expect(template).toEqual([{ id: g, name: "Lymphocytes", gate: store.getGate(g)!.gate, color: GATE_PALETTE[0], parentId: null, visible: false }]);
    store.importGateTemplate(template);
    const imported = store.gates[1];
    expect([imported.name, imported.origin?.kind, imported.origin?.format, imported.id === g]).toEqual(["Lymphocytes (2)", "imported", "gate template", false]);
  });
});

describe("undo and redo", () => {
  test("after 51 changes only the last 50 can be undone; a change after an undo empties redo", () => {
    const { store } = harness();
    for (let i = 0; i < 51; i++) store.addGate({ gate: rect(), name: `g${i}` });
    let undone = 0;
    while (store.canUndo) {
      store.undo();
      undone++;
    }
    expect(undone).toBe(50);
    expect(store.gates.map((g) => g.name)).toEqual(["g0"]);
    store.redo();
    expect(store.gates).toHaveLength(2);
    expect(store.canRedo).toBe(true);
    store.renameGate(store.gates[0].id, "renamed");
    expect(store.canRedo).toBe(false);
  });

  test("undo restores the list, clears selection and counts; redo brings the change back", async () => {
    const { store, answer } = harness();
    const g = store.addGate({ gate: rect(), name: "A" });
    const counting = store.evaluateGate(g, A);
    await answer();
    await counting;
    store.selectGate(g);
    store.renameGate(g, "B");
    store.undo();
    expect([store.gates[0].name, store.selectedGateId, store.getGateResult(g, A)]).toEqual(["A", null, undefined]);
    store.redo();
    expect(store.gates[0].name).toBe("B");
    store.clearGates();
    expect(store.gates).toEqual([]);
    store.undo();
    expect(store.gates[0].name).toBe("B");
  });
});
