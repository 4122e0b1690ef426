import { describe, expect, test } from "vitest";
import { addClusterGates, autoGateRequest, AUTO_DEFAULTS, bicBars, elbowBars, elbowSuggestion } from "./autoGate";
import { isDrawingEscape } from "../plot/gating/drawingEscape";
import { GateStore } from "./gateStore.svelte";
import { booleanReady, countLine, originBadge, type CountSource } from "./panelText";
import { englishText as t } from "./texts";
import type { GateCount, GateRecord } from "./types";

const count = (percent: number, percentOfParent: number | null = null): GateCount => ({
  count: 10,
  total: 100,
  percent,
  parentCount: percentOfParent === null ? null : 50,
  percentOfParent,
});

function source(results: Record<string, GateCount>, errors: Record<string, string> = {}): CountSource {
  return { getGateResult: (_id, path) => results[path], getGateError: (_id, path) => errors[path] };
}

describe("the count line of the gates panel", () => {
  test("one file: the percent of all events, or of the parent", () => {
    const one = [{ path: "/a.fcs", name: "a.fcs" }];
    expect(countLine("g", one, "/a.fcs", source({ "/a.fcs": count(12.345) }), t)).toMatchObject([{ kind: "count", text: "12.3%" }]);
    expect(countLine("g", one, "/a.fcs", source({ "/a.fcs": count(5, 40) }), t)[0]).toMatchObject({ text: "40.0% of parent" });
  });

  test("three files, one not counted: two percentages and a not-counted entry, the active one marked", () => {
    const files = [
      { path: "/x/first_sample.fcs", name: "first_sample.fcs" },
      { path: "/x/b.fcs", name: "b.fcs" },
      { path: "/x/c.fcs", name: "c.fcs" },
      { path: "/x/d.fcs", name: "d.fcs" },
    ];
    const line = countLine(
      "g",
      files,
      "/x/b.fcs",
      source({ "/x/first_sample.fcs": count(1), "/x/b.fcs": count(5, 20) }, { "/x/c.fcs": "Not counted on this file: …" }),
      t,
    );
    expect(line).toEqual([
      { kind: "count", path: "/x/first_sample.fcs", label: "first_sa", name: "first_sample.fcs", text: "1.0%", active: false, ofParent: false },
      { kind: "count", path: "/x/b.fcs", label: "b.fcs", name: "b.fcs", text: "20.0%p", active: true, ofParent: true },
      { kind: "error", path: "/x/c.fcs", label: "c.fcs", name: "c.fcs", error: "Not counted on this file: …", active: false },
    ]);
  });

  test("NOT needs exactly one gate; AND and OR at least two", () => {
    expect([booleanReady("not", 1), booleanReady("not", 2), booleanReady("and", 1), booleanReady("or", 2)]).toEqual([true, false, false, true]);
  });

  test("badges of data-driven and model-proposed gates", () => {
    const base: GateRecord = { id: "g", name: "g", color: "#000000", parentId: null, gate: { type: "label", set_id: "s", code: 1 } };
    const data = { source: "data-driven" as const, tool: "find_threshold", method: "valley", confidence: "low", measuredIn: null, cuts: [] };
    expect(originBadge({ ...base, dataProvenance: data }, t)).toEqual({
      label: "data-driven",
      tone: "low",
      tooltip:
        "Cut by Morvantix from the data in this file (density valley, low confidence), measured in the whole file. Provisional — review it on the plot or against a control.",
    });
    expect(originBadge({ ...base, dataProvenance: { ...data, method: "other", editedByUser: true } }, t)?.tooltip).toBe(
      "Edited by you. Originally data-driven: cut by Morvantix (other, low confidence) in the whole file; that cut no longer describes this gate.",
    );
    const gx4 = { source: "gx-4" as const, population: "T cells", modelProvenance: "", proposedVertices: [], proposedAt: "" };
    expect(originBadge({ ...base, provenance: gx4 }, t)).toMatchObject({ label: "GX-4", tone: "gx4" });
    expect(originBadge(base, t)).toBeNull();
  });
});

describe("automatic gates", () => {
  test.each([
    [[1000, 400, 300, 250, 220], 2],
    [[10, 5], null],
    [[10, 9, 8, 7], 2],
  ])("inertias %j suggest k %j", (inertias, k) => {
    expect(elbowSuggestion(inertias.map((inertia, i) => ({ k: i + 1, inertia })))).toBe(k);
  });

  test("elbow bars are percentages of the first inertia; BIC bars make the lowest the tallest", () => {
    expect(
      elbowBars(
        [
          { k: 1, inertia: 200 },
          { k: 2, inertia: 50.4 },
        ],
        2,
      ),
    ).toEqual([
      { k: 1, height: 100, title: "k=1: 200", highlighted: false },
      { k: 2, height: 25.2, title: "k=2: 50", highlighted: true },
    ]);
    const bars = bicBars(
      [
        { k: 1, bic: 900 },
        { k: 2, bic: 100 },
        { k: 3, bic: 500 },
      ],
      2,
      3,
      (k, bic) => `k=${k}: BIC=${bic} (best)`,
    );
    expect(bars.map((b) => [b.height, b.title])).toEqual([
      [5, "k=1: BIC=900"],
      [100, "k=2: BIC=100 (best)"],
      [50, "k=3: BIC=500"],
    ]);
  });

  test("each algorithm sends its own settings on the plot's axes with the file's compensation", () => {
    const spill = { spilloverChannels: ["A"], spilloverValues: [1] };
    expect(autoGateRequest({ ...AUTO_DEFAULTS, algorithm: "dbscan" }, "/a.fcs", 2, 3, spill)).toEqual({
      command: "auto_gate_dbscan",
      args: { path: "/a.fcs", xParamIndex: 2, yParamIndex: 3, maxEvents: 20000, eps: 0.05, minSamples: 5, ...spill },
    });
    expect(autoGateRequest({ ...AUTO_DEFAULTS, algorithm: "gmm", components: 4 }, "/a.fcs", 0, 1, {}).args).toMatchObject({ nComponents: 4 });
  });

  test("clusters become root ellipse gates with unique names and a clustering origin", () => {
    const store = new GateStore();
    store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 }, name: "Pop 1" });
    const cluster = (label: string) => ({ label, x_param_index: 0, y_param_index: 1, center_x: 1, center_y: 2, radius_x: 3, radius_y: 4, rotation: 0.5 });
    addClusterGates(store, { gates: [cluster("Pop 1"), cluster("Pop 2")], n_clusters: 2 }, "kmeans", (tool) => ({ kind: "clustering", tool, at: "t" }));
    expect(store.gates.slice(1).map((g) => [g.name, g.parentId, g.gate.type, g.origin?.tool])).toEqual([
      ["Pop 1 (2)", null, "ellipse", "k-means"],
      ["Pop 2", null, "ellipse", "k-means"],
    ]);
    expect(store.gates[1].gate).toMatchObject({ rotation: 0.5, radius_x: 3 });
  });

  test("clusters found on non-linear axes become polygons drawn on those axes; one run is one undo step", () => {
    const store = new GateStore();
    store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 }, name: "Gate 1" });
    const scale = { x: { type: "logicle", min: -500, max: 2e5 }, y: { type: "logicle", min: -300, max: 1e5 } };
    const outline: [number, number][] = [
      [0, 0],
      [100, 50],
      [20, 300],
      [-40, 80],
    ];
    const cluster = (label: string) => ({
      label,
      x_param_index: 2,
      y_param_index: 3,
      center_x: 10,
      center_y: 20,
      radius_x: 0.1,
      radius_y: 0.05,
      rotation: 0,
      vertices: outline,
      scale,
    });
    const axes = { x: "logicle" as const, y: "logicle" as const };
    expect(autoGateRequest(AUTO_DEFAULTS, "/a.fcs", 2, 3, {}, axes).args).toMatchObject({ xScale: "logicle", yScale: "logicle" });
    addClusterGates(store, { gates: [cluster("Pop 1"), cluster("Pop 2"), cluster("Pop 3")], n_clusters: 3 }, "gmm", (tool) => ({
      kind: "clustering",
      tool,
      at: "t",
    }));
    expect(store.gates.slice(1).map((g) => g.gate)).toEqual(
      [0, 1, 2].map(() => expect.objectContaining({ type: "polygon", x_param_index: 2, y_param_index: 3, vertices: outline, scale })),
    );
    store.undo();
    expect(store.gates.map((g) => g.name)).toEqual(["Gate 1"]);
    store.redo();
    expect(store.gates).toHaveLength(4);
  });
});

describe("Escape while drawing", () => {
  const key = (target: unknown, key = "Escape") => ({ key, target, defaultPrevented: false }) as unknown as KeyboardEvent;
  const element = (editable: boolean) => ({ closest: () => (editable ? {} : null), isContentEditable: false });
  const doc = (modal: boolean) => ({ querySelector: () => (modal ? {} : null) }) as unknown as Document;

  test("ends drawing, but not from a text field, with a modal open or without a tool", () => {
    expect(isDrawingEscape(key(element(false)), "polygon", doc(false))).toBe(true);
    expect(isDrawingEscape(key(element(true)), "polygon", doc(false))).toBe(false);
    expect(isDrawingEscape(key(element(false)), "polygon", doc(true))).toBe(false);
    expect(isDrawingEscape(key(element(false)), null, doc(false))).toBe(false);
    expect(isDrawingEscape(key(element(false), "Enter"), "polygon", doc(false))).toBe(false);
  });
});
