import { describe, expect, test } from "vitest";
import { markerOfLabel, nextGateNumber, quadrantNames, uniqueImportedNames } from "./names";
import { effectiveOrigin, makeOrigin, normalizeDataProvenance, originLabel, originTextForCopilot } from "./origin";
import { instantiateTemplate, parseGateTemplate, rebuildQuadrantGroups, writeGateRecord, writeTemplateRecord } from "./records";
import type { GateRecord, GateSpec } from "./types";

function record(id: string, gate: GateSpec, extra: Partial<GateRecord> = {}): GateRecord {
  return { id, name: id, gate, color: "#3b82f6", parentId: null, ...extra };
}

const quadrant = (q: number, cx = 10): GateSpec => ({
  type: "quadrant",
  x_param_index: 0,
  y_param_index: 1,
  center_x: cx,
  center_y: 5,
  quadrant_index: q,
});

describe("gate names", () => {
  test.each([
    [["Gate 1", "Gate 7", "CD4"], 8],
    [["A", "B", "C"], 4],
    [["Gate 07x", "Gate  2"], 3],
    [[], 1],
  ])("after %j the next default number is %i", (names, n) => {
    expect(nextGateNumber(names)).toBe(n);
  });

  test("imported names that collide get the smallest free number, the same for the same name", () => {
    expect(uniqueImportedNames(["Lymphocytes"], ["Lymphocytes"])).toEqual(["Lymphocytes (2)"]);
    expect(uniqueImportedNames(["Lymphocytes"], ["Lymphocytes", "Lymphocytes (2)"])).toEqual(["Lymphocytes (3)"]);
    expect(uniqueImportedNames(["A", "A", "B", "B"], ["A"])).toEqual(["A (2)", "A (2)", "B", "B"]);
    expect(uniqueImportedNames(["A", "A (2)"], ["A"])).toEqual(["A (3)", "A (2)"]);
  });

  test.each([
    ["CD4", "CD4"],
    ["CD45RA", "CD45RA"],
    ["CD8lo", null],
    ["CD3 FITC", "CD3"],
    ["CD3-pos", null],
    ["CD3 positive", null],
    ["FITC-A", null],
    ["  ", null],
    ["HLA-DR", null],
    ["Ki67", "Ki67"],
  ])("the marker of the label %j is %j", (label, marker) => {
    expect(markerOfLabel(label)).toBe(marker);
  });

  test("quadrants are named after two markers, else by position", () => {
    expect(quadrantNames({ x: "CD4", y: "CD8" })).toEqual(["CD4+ CD8+", "CD4- CD8+", "CD4- CD8-", "CD4+ CD8-"]);
    expect(quadrantNames({ x: "FSC-A", y: "SSC-A" })).toEqual(["Q1: UR", "Q2: UL", "Q3: LL", "Q4: LR"]);
  });
});

describe("who made a gate", () => {
  const at = () => new Date("2026-01-02T03:04:05.000Z");

  test("origins keep only non-blank texts, trimmed", () => {
    expect(makeOrigin("copilot", { model: " m1 ", provider: "  ", tool: 3 }, at)).toEqual({
      kind: "copilot",
      at: "2026-01-02T03:04:05.000Z",
      model: "m1",
    });
  });

  test.each([
    [{}, "Origin not recorded (saved by an earlier version)", "not recorded (saved before gates recorded who made them)"],
    [{ origin: { kind: "drawn", tool: "quadrant", at: "" } }, "Drawn by hand (quadrant tool)", "drawn by hand (quadrant tool)"],
    [{ origin: { kind: "drawn", tool: "boolean", at: "" } }, "Drawn by hand", "made by hand (boolean of other gates)"],
    [{ origin: { kind: "copilot", provider: "P", model: "M", at: "" } }, "Made by the Copilot (P, M)", "the Copilot (P, M) in an earlier conversation"],
    [{ origin: { kind: "imported", format: "gate template", at: "" } }, "Imported (gate template)", "imported (gate template)"],
    [{ origin: { kind: "clustering", tool: "DBSCAN", at: "" } }, "Made by clustering (DBSCAN)", "clustering (DBSCAN)"],
    [{ origin: { kind: "copy", from: "T cells", at: "" } }, "Copy of T cells", "a copy the analyst made of 'T cells'"],
    [
      { provenance: { source: "gx-4", population: "T", modelProvenance: "", proposedVertices: [], proposedAt: "t0" } },
      "Made by GX-4",
      "GX-4, the gating model",
    ],
  ])("%j reads %j", (extra, label, forCopilot) => {
    const r = record("g", quadrant(0), extra as Partial<GateRecord>);
    expect(originLabel(r)).toBe(label);
    expect(originTextForCopilot(r)).toBe(forCopilot);
  });

  test("a data-driven gate without an origin counts as the Copilot's", () => {
    const dataProvenance = normalizeDataProvenance({ provenance: { source: "data-driven", tool: 5, cuts: [{ parameter: 1, value: 2 }, { parameter: "x" }] } });
    expect(dataProvenance).toEqual({
      source: "data-driven",
      tool: "find_threshold",
      method: "",
      confidence: "",
      measuredIn: null,
      cuts: [{ parameter: 1, value: 2 }],
    });
    expect(effectiveOrigin(record("g", quadrant(0), { dataProvenance }))).toEqual({ kind: "copilot", tool: "find_threshold", at: "" });
    expect(normalizeDataProvenance({ provenance: { source: "gx-4" } })).toBeUndefined();
  });
});

describe("gate records in files", () => {
  test("the workspace form lists the optional keys only when set, visible only when false", () => {
    const full = record("a", quadrant(0), {
      visible: true,
      origin: { kind: "drawn", at: "t" },
      quadrant_group_id: "q",
    });
    expect(Object.keys(writeGateRecord(full))).toEqual(["id", "name", "gate", "color", "parentId", "quadrant_group_id", "origin"]);
    expect(writeTemplateRecord({ ...full, visible: false })).toEqual({
      id: "a",
      name: "a",
      gate: quadrant(0),
      color: "#3b82f6",
      parentId: null,
      visible: false,
      quadrant_group_id: "q",
    });
  });

  test.each([
    ["not json", "The file is not a gate template (it is not valid JSON)."],
    ['{"id": 1}', "The file is not a gate template (expected a list of gates)."],
    [
      JSON.stringify([record("a", quadrant(0)), { id: "b", name: "b", parentId: null, gate: { type: "range" } }]),
      "Gate 2 in the template is incomplete or malformed.",
    ],
    [JSON.stringify([{ ...record("a", quadrant(0)), parentId: 3 }]), "Gate 1 in the template is incomplete or malformed."],
  ])("a template %s is refused", (text, message) => {
    expect(() => parseGateTemplate(text)).toThrow(message);
  });

  test("four quadrant gates of one crosshair regain their group; three do not", () => {
    const four = [0, 1, 2, 3].map((q) => record(`q${q}`, quadrant(q)));
    expect(rebuildQuadrantGroups(four).map((r) => r.quadrant_group_id)).toEqual(Array(4).fill("quadrants-q0"));
    expect(rebuildQuadrantGroups(four.slice(0, 3)).every((r) => r.quadrant_group_id === undefined)).toBe(true);
    const taken = [...four, record("x", quadrant(0, 99), { quadrant_group_id: "quadrants-q0" })];
    expect(
      rebuildQuadrantGroups(taken)
        .slice(0, 4)
        .every((r) => r.quadrant_group_id === undefined),
    ).toBe(true);
  });

  test("instantiating gives fresh ids and maps parents, operands and groups along", () => {
    let n = 0;
    const made = instantiateTemplate(
      [
        record("a", quadrant(0), { origin: { kind: "drawn", at: "t" } }),
        record("b", quadrant(0), { parentId: "a", visible: true }),
        record("c", { type: "boolean", operation: "or", gate_ids: ["a", "b", "zz"], operands: [] }, { parentId: "gone" }),
      ],
      () => `id${++n}`,
    );
    expect(made.map((r) => [r.id, r.parentId])).toEqual([
      ["id1", null],
      ["id2", "id1"],
      ["id3", null],
    ]);
    expect(made[2].gate).toEqual({ type: "boolean", operation: "or", gate_ids: ["id1", "id2", "zz"] });
    expect(made[0].origin).toBeUndefined();
    expect("visible" in made[1]).toBe(false);
  });
});
