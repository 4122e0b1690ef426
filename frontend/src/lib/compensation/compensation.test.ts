import { describe, expect, test, vi } from "vitest";
import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import { CompensationStore } from "./compensation.svelte";
import { detectorChannels, guessChannel, parseCoefficient } from "./controls";
import { compensationWord, gateExportSpace, gx4CompensationCheck, matrixFits } from "./status";

const matrix = (valid = true, values = [1, 0.1, 0, 1]): SpilloverMatrix => ({
  channels: ["FL1-A", "fl2-a"],
  values,
  size: 2,
  is_valid: valid,
});
const info = (names: string[], warnings: FcsInfo["warnings"] = []): FcsInfo => ({
  total_events: 10,
  parameter_count: names.length,
  sample_name: null,
  parameters: names.map((short_name, index) => ({ index, short_name, long_name: index === 1 ? "CD3" : null })),
  has_compensation: true,
  warnings,
});
const fits = info(["FL1-A", "FL2-A"]);

/** A store whose commands answer from a table; every call is recorded. */
function storeWith(answers: Record<string, (args: any) => unknown> = {}) {
  const calls: [string, any][] = [];
  const call = vi.fn(async (command: string, args?: unknown) => {
    calls.push([command, args]);
    const answer = answers[command];
    if (!answer) throw new Error(`unexpected ${command}`);
    return answer(args);
  }) as any;
  const dialogs = { openFile: vi.fn(async () => ["/m.csv"]), saveFile: vi.fn(async () => "/out.csv") };
  return { store: new CompensationStore({ call, dialogs }), calls, dialogs };
}

const modify = (args: any) => {
  const { channels, values, from_index, into_index, new_value } = args.modification;
  const next = [...values];
  next[from_index * channels.length + into_index] = new_value;
  return { channels, values: next, size: channels.length, is_valid: true };
};

describe("the compensation of each file", () => {
  test("a file's own usable matrix is on by default; an unusable one is not", async () => {
    const { store } = storeWith();
    await store.ensureDefaults([
      { path: "/a.fcs", hasEmbedded: true, embedded: matrix(true) },
      { path: "/b.fcs", hasEmbedded: true, embedded: matrix(false) },
      { path: "/c.fcs", hasEmbedded: false },
    ]);
    store.activate("/a.fcs", true);
    expect(store.isApplied).toBe(true);
    expect(store.spilloverArgs()).toEqual({ spilloverChannels: ["FL1-A", "fl2-a"], spilloverValues: [1, 0.1, 0, 1] });
    expect(store.compKeyOf("/a.fcs")).toBe(
      JSON.stringify([
        ["FL1-A", "fl2-a"],
        [1, 0.1, 0, 1],
      ]),
    );
    expect(store.spilloverArgs("/b.fcs")).toEqual({});
    expect(store.compKeyOf("/b.fcs")).toBe("");
    expect(store.stateOf("/c.fcs")).toBeUndefined();
    expect(store.embeddedOf("/c.fcs")).toBeNull();
  });

  test("activating a file that declares a matrix loads it once and switches it on", async () => {
    const { store, calls } = storeWith({ get_spillover_matrix: () => matrix() });
    store.activate("/a.fcs", true);
    expect(store.matrix).toBeNull();
    await vi.waitFor(() => expect(store.isApplied).toBe(true));
    await store.loadEmbedded("/a.fcs");
    expect(calls.filter(([c]) => c === "get_spillover_matrix")).toHaveLength(1);
    expect(store.editRevision).toBe(0);
  });

  test("a matrix the file information carries is in force as soon as the file is activated", () => {
    const { store, calls } = storeWith();
    store.seedEmbedded("/a.fcs", matrix());
    store.seedEmbedded("/b.fcs", matrix(false));
    store.activate("/a.fcs", true);
    // At once, not after a load: the first requests made for the file carry the matrix.
    expect(store.spilloverArgs("/a.fcs")).toEqual({ spilloverChannels: ["FL1-A", "fl2-a"], spilloverValues: [1, 0.1, 0, 1] });
    expect(store.isLoading).toBe(false);
    store.activate("/b.fcs", true);
    expect(store.matrix).toEqual(matrix(false));
    expect(store.isApplied).toBe(false);
    expect(calls).toEqual([]);
    expect(store.editRevision).toBe(0);
  });

  test("switching to another file and back keeps each file's own matrix and switch", async () => {
    const { store } = storeWith();
    await store.ensureDefaults([
      { path: "/a.fcs", hasEmbedded: true, embedded: matrix() },
      { path: "/b.fcs", hasEmbedded: true, embedded: matrix(true, [1, 0.3, 0, 1]) },
    ]);
    store.activate("/a.fcs", true);
    store.toggleApplied();
    store.activate("/b.fcs", true);
    expect(store.isApplied).toBe(true);
    expect(store.getValue(0, 1)).toBe(0.3);
    store.activate("/a.fcs", true);
    expect(store.isApplied).toBe(false);
    expect(store.getValue(0, 1)).toBe(0.1);
    expect(store.stateOf("/b.fcs")).toEqual({ matrix: matrix(true, [1, 0.3, 0, 1]), isApplied: true });
  });

  test("an edited cell replaces the matrix of the file it was made on, and the badge reads on*", async () => {
    const { store, calls } = storeWith({ modify_spillover_value: modify });
    await store.ensureDefaults([
      { path: "/a.fcs", hasEmbedded: true, embedded: matrix() },
      { path: "/b.fcs", hasEmbedded: false },
    ]);
    store.activate("/a.fcs", true);
    expect(store.statusOf("/a.fcs", fits)).toBe("on");
    const changes: string[] = [];
    store.onChange((path) => changes.push(path));
    const edit = store.setSpilloverValue(0, 1, 0.25);
    store.activate("/b.fcs");
    await edit;
    expect(calls.filter(([c]) => c === "modify_spillover_value")).toHaveLength(1);
    expect(store.stateOf("/a.fcs")?.matrix?.values).toEqual([1, 0.25, 0, 1]);
    expect(store.statusOf("/a.fcs", fits)).toBe("on*");
    expect(changes).toEqual(["/a.fcs"]);
    expect(store.editRevision).toBe(1);
  });

  test("a failed edit keeps the matrix and shows the core's message", async () => {
    const { store } = storeWith({
      modify_spillover_value: () => {
        throw "Index out of bounds: from=5, into=0, size=2";
      },
    });
    await store.ensureDefaults([{ path: "/a.fcs", hasEmbedded: true, embedded: matrix() }]);
    store.activate("/a.fcs", true);
    await store.setSpilloverValue(5, 0, 0.2);
    expect(store.error).toBe("Index out of bounds: from=5, into=0, size=2");
    expect(store.matrix?.values).toEqual([1, 0.1, 0, 1]);
  });

  test("a singular matrix cannot be switched on, but one in force can always be switched off", async () => {
    const { store } = storeWith();
    await store.ensureDefaults([{ path: "/a.fcs", hasEmbedded: true, embedded: matrix(false) }]);
    store.activate("/a.fcs", true);
    store.toggleApplied();
    expect(store.isApplied).toBe(false);
    store.matrix = matrix(true);
    store.toggleApplied();
    store.matrix = matrix(false, [1, 1, 1, 1]);
    store.toggleApplied();
    expect(store.isApplied).toBe(false);
  });

  test("reset, an applied computed matrix and an import keep the switch as it was", async () => {
    const { store, dialogs } = storeWith({ import_compensation_matrix: () => matrix(true, [1, 0.5, 0.5, 1]) });
    await store.ensureDefaults([{ path: "/a.fcs", hasEmbedded: true, embedded: matrix() }]);
    store.activate("/a.fcs", true);
    store.resetToIdentity();
    expect(store.matrix).toEqual({ channels: ["FL1-A", "fl2-a"], values: [1, 0, 0, 1], size: 2, is_valid: true });
    store.applyMatrix(["A", "B", "C"], [1, 0, 0, 0, 1, 0, 0, 0, 1]);
    expect(store.matrix?.size).toBe(3);
    await store.importMatrix();
    expect(dialogs.openFile).toHaveBeenCalledOnce();
    expect(store.matrix?.values).toEqual([1, 0.5, 0.5, 1]);
    expect(store.isApplied).toBe(true);
  });

  test("copying the current matrix to other files counts only real changes", async () => {
    const { store } = storeWith();
    await store.ensureDefaults([
      { path: "/a.fcs", hasEmbedded: true, embedded: matrix() },
      { path: "/b.fcs", hasEmbedded: true, embedded: matrix() },
      { path: "/c.fcs", hasEmbedded: false },
    ]);
    store.activate("/a.fcs", true);
    const before = store.editRevision;
    expect(store.applyActiveMatrixTo(["/a.fcs", "/b.fcs", "/c.fcs", "/c.fcs"])).toEqual(["/a.fcs", "/b.fcs", "/c.fcs"]);
    expect(store.editRevision - before).toBe(1);
    expect(store.stateOf("/c.fcs")).toEqual({ matrix: matrix(), isApplied: true });
  });

  test("restored states are checked: singular or malformed matrices come back switched off", async () => {
    const { store, calls } = storeWith({ spillover_matrix_is_valid: (a) => a.values[1] !== 1 });
    await store.restoreFileStates({
      "/a.fcs": { matrix: { channels: ["X", "Y"], values: [1, 0.2, 0, 1], size: 2 }, isApplied: true },
      "/b.fcs": { matrix: { channels: ["X", "Y"], values: [1, 1, 1, 1], size: 2 }, isApplied: true },
      "/c.fcs": { matrix: { channels: ["X", "Y"], values: [1, 0, 1], size: 2 }, isApplied: true },
      "/d.fcs": { matrix: null, isApplied: true },
    });
    expect(calls).toHaveLength(2);
    expect(store.stateOf("/a.fcs")?.isApplied).toBe(true);
    expect(store.stateOf("/b.fcs")).toMatchObject({ isApplied: false, matrix: { is_valid: false } });
    expect(store.stateOf("/c.fcs")).toMatchObject({ isApplied: false, matrix: { is_valid: false } });
    expect(store.stateOf("/d.fcs")).toEqual({ matrix: null, isApplied: false });
  });

  test("a load that finishes after clear changes nothing", async () => {
    let finish: (m: SpilloverMatrix) => void = () => {};
    const { store } = storeWith({ get_spillover_matrix: () => new Promise((r) => (finish = r)) });
    store.activate("/a.fcs", true);
    store.clear();
    finish(matrix());
    await vi.waitFor(() => expect(store.isLoading).toBe(false));
    expect(store.stateOf("/a.fcs")).toBeUndefined();
    expect(store.embeddedOf("/a.fcs")).toBeUndefined();
    expect(store.snapshot().size).toBe(0);
  });

  test("the snapshot leaves out a file still waiting for its first load", () => {
    const { store } = storeWith({ get_spillover_matrix: () => new Promise(() => {}) });
    store.activate("/a.fcs", true);
    store.activate("/b.fcs");
    expect([...store.snapshot().keys()]).toEqual(["/b.fcs"]);
  });
});

describe("naming a file's compensation", () => {
  test("status and export word follow the state, the fit and the file's warnings", () => {
    const on = { matrix: matrix(), isApplied: true };
    expect(compensationWord(null)).toBe("off");
    expect(compensationWord("unreadable")).toBe("off (file matrix unreadable)");
    const unreadable = info(["FL1-A"], [{ kind: "spillover_unreadable", used_instead: null }]);
    const fallback = info(["FL1-A"], [{ kind: "spillover_unreadable", used_instead: "$SPILL" }]);
    const { store } = storeWith();
    expect(store.statusOf("/x.fcs", unreadable)).toBe("unreadable");
    expect(store.statusOf("/x.fcs", fallback)).toBe(null);
    expect(gateExportSpace(undefined, null, fits)).toEqual({ kind: "uncompensated" });
    expect(gateExportSpace(on, matrix(), fits)).toEqual({ kind: "acquisition" });
    expect(gateExportSpace(on, null, fits).kind).toBe("matrix");
    expect(gateExportSpace(on, null, info(["FL1-A"]))).toEqual({ kind: "mismatch" });
  });

  test("a matrix fits when each channel names a parameter, by either name, in any case", () => {
    expect(matrixFits(matrix(), info(["fl1-a", "FL2-A"]))).toBe(true);
    expect(matrixFits({ channels: ["CD3"] }, info(["FSC-A", "FL1-A"]))).toBe(true);
    expect(matrixFits(matrix(), info(["FL1-A"]))).toBe(false);
  });

  test.each([
    ["acquisition in force", { matrix: matrix(), isApplied: true }, matrix(), "ok"],
    ["uncompensated with a usable own matrix", { matrix: matrix(), isApplied: false }, matrix(), "use-acquisition"],
    ["another matrix in force", { matrix: matrix(true, [1, 0, 0, 1]), isApplied: true }, matrix(), "use-acquisition"],
    ["compensated without an own matrix", { matrix: matrix(), isApplied: true }, null, "use-raw"],
    ["uncompensated without an own matrix", undefined, null, "ok"],
  ] as const)("the gating-model check: %s", (_, state, embedded, expected) => {
    expect(gx4CompensationCheck(state, embedded, fits)).toBe(expected);
  });
});

describe("control files and typed coefficients", () => {
  test("detectors leave out scatter and time; a control is guessed from its file name", () => {
    const detectors = detectorChannels(info(["FSC-A", "ssc-h", "Time", "", "FITC-A", "PE-A"]));
    expect(detectors).toEqual(["FITC-A", "PE-A"]);
    expect(guessChannel("CD3 FITC tube.fcs", detectors, 1)).toBe("FITC-A");
    expect(guessChannel("tube 7.fcs", detectors, 1)).toBe("PE-A");
    expect(guessChannel("tube 7.fcs", detectors, 5)).toBe("FITC-A");
  });

  test.each([
    ["0.25", 0.25],
    ["1", 1],
    ["0", 0],
    ["1.5", null],
    ["-0.1", null],
    ["abc", null],
    ["", null],
  ])("the typed coefficient %s reads as %s", (text, value) => {
    expect(parseCoefficient(text)).toBe(value);
  });
});
