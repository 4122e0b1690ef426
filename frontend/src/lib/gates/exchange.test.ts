import { describe, expect, test } from "vitest";
import type { FileCompensation } from "../compensation/matrix";
import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import { checkParents, exportGatingMl, importGatingMl, skipReasonText, type ExchangeDeps, type GatingMlReport, type ReportGate } from "./exchange";
import { GateStore } from "./gateStore.svelte";
import { englishText as t } from "./texts";

const rect = { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 0, x_max: 1, y_min: 0, y_max: 1 } as const;
const gate = (id: string, name: string, parentId: string | null): ReportGate => ({ id, name, parentId, gate: { ...rect } });

const info: FcsInfo = {
  total_events: 100,
  parameter_count: 2,
  sample_name: null,
  parameters: [
    { index: 0, short_name: "FL1-A", long_name: "CD3" },
    { index: 1, short_name: "FL2-A", long_name: "CD4" },
  ],
  has_compensation: true,
  warnings: [],
};
const embedded: SpilloverMatrix = { channels: ["FL1-A", "FL2-A"], values: [1, 0.1, 0.2, 1], size: 2, is_valid: true };

/** Deps whose answers are scripted; every call and question is recorded. */
function harness(options: { report?: GatingMlReport; state?: FileCompensation; agree?: boolean; useMatrix?: boolean } = {}) {
  let n = 0;
  const gates = new GateStore({
    makeId: () => `new-${++n}`,
    channels: { channelsOf: () => info.parameters, allChannels: () => [info.parameters], activeFilePath: () => "/a.fcs" },
  });
  const calls: { command: string; args: unknown }[] = [];
  const questions: string[] = [];
  const compensationChanges: string[] = [];
  const deps: ExchangeDeps = {
    t,
    invoke: async <T>(command: string, args?: unknown) => {
      calls.push({ command, args });
      if (command === "import_gating_ml") return options.report as T;
      if (command === "export_gating_ml") return { written: 2, omitted: ["Labels: a label population"] } as T;
      throw new Error(`unexpected ${command}`);
    },
    gates,
    compensation: {
      loadEmbedded: async () => embedded,
      stateOf: () => options.state,
      useAcquisition: async () => (compensationChanges.push("acquisition"), true),
      useMatrix: async () => (compensationChanges.push("matrix"), options.useMatrix ?? true),
      setAppliedFor: (_path, on) => void compensationChanges.push(on ? "on" : "off"),
    },
    dialogs: {
      save: async () => "/out/gates.xml",
      open: async () => ["/in/gates.xml"],
      confirm: async ({ message }) => (questions.push(message), options.agree ?? true),
    },
    showExportFailure: async () => {},
    makeId: () => `new-${++n}`,
  };
  return { deps, gates, calls, questions, compensationChanges };
}

const file = { path: "/a.fcs", info };
const report = (partial: Partial<GatingMlReport>): GatingMlReport => ({
  gates: [],
  skipped: [],
  markerBindings: [],
  switchTo: null,
  switchMatrix: null,
  ...partial,
});

describe("the parent check of a Gating-ML import", () => {
  test.each([
    {
      what: "a child of a gate the core skipped is skipped, naming its parent",
      gates: [gate("b", "B", "a")],
      skipped: [{ id: "a", name: "A", reason: { code: "quadrant" } }],
      passed: [],
      reasons: { B: { code: "parentMissing", parent: "a" } },
    },
    {
      what: "a child of a gate that is itself skipped here names that parent",
      gates: [gate("a", "A", "gone"), gate("b", "B", "a"), gate("c", "C", null)],
      skipped: [],
      passed: ["C"],
      reasons: { A: { code: "parentMissing", parent: "gone" }, B: { code: "parentSkipped", parent: "A" } },
    },
    {
      what: "two gates that name each other as parent are both skipped",
      gates: [gate("a", "A", "b"), gate("b", "B", "a"), gate("r", "R", null), gate("k", "K", "r")],
      skipped: [],
      passed: ["R", "K"],
      reasons: { A: { code: "parentSkipped", parent: "B" }, B: { code: "parentSkipped", parent: "A" } },
    },
  ])("$what", ({ gates, skipped, passed, reasons }) => {
    const result = checkParents({ gates, skipped });
    expect(result.passed.map((g) => g.name)).toEqual(passed);
    for (const [name, reason] of Object.entries(reasons)) {
      expect(result.skipped.find((s) => s.name === name)?.reason).toEqual(reason);
    }
    expect(result.skipped.length).toBe(skipped.length + gates.length - passed.length);
  });

  test("skip reasons read with their values", () => {
    expect(skipReasonText({ code: "ambiguousMarker", channel: "CD4", channels: ["FL2-A", "FL3-A"] }, t)).toBe(
      "no channel is named CD4, and more than one channel has it as its marker ($PnS): FL2-A, FL3-A",
    );
    expect(skipReasonText({ code: "otherSpace", declared: { kind: "matrix", id: "M1" }, chosen: { kind: "uncompensated" } }, t)).toBe(
      "it was drawn in the spillover matrix M1 from the Gating-ML file, but these gates are counted in uncompensated values; a file is counted in one compensation at a time",
    );
    expect(skipReasonText({ code: "dimensionCount", dimensions: 3 }, t)).toContain("(3)");
  });
});

describe("importing Gating-ML", () => {
  test("passing gates get fresh ids, mapped parents, unique names and one undo step", async () => {
    const h = harness({ report: report({ gates: [gate("g1", "Lymphs", null), gate("g2", "T cells", "g1")] }) });
    h.gates.addGate({ gate: { ...rect }, name: "Lymphs" });
    const text = await importGatingMl(h.deps, file);
    expect(text).toBe("Imported 2 gates.");
    const [, lymphs, tcells] = h.gates.gates;
    expect(lymphs.name).toBe("Lymphs (2)");
    expect(tcells.parentId).toBe(lymphs.id);
    expect([lymphs.id, tcells.id]).not.toContain("g1");
    expect(tcells.origin).toMatchObject({ kind: "imported", format: "Gating-ML" });
    expect(h.questions).toEqual([]);
    h.gates.undo();
    expect(h.gates.gates.map((g) => g.name)).toEqual(["Lymphs"]);
  });

  test("the report tells skipped gates, the switch and the marker bindings", async () => {
    const h = harness({
      report: report({
        gates: [gate("g1", "CD4+", null)],
        skipped: [{ id: "q", name: "Quads", reason: { code: "quadrant" } }],
        markerBindings: [{ marker: "CD4", channel: "FL2-A", gate: "CD4+" }],
        switchTo: { kind: "acquisition" },
      }),
    });
    const text = await importGatingMl(h.deps, file);
    expect(h.questions[0]).toContain(
      "These gates were drawn in the file's own acquisition compensation. This file is currently counted in uncompensated values.",
    );
    expect(h.compensationChanges).toEqual(["acquisition"]);
    expect(text).toBe(
      "Imported 1 of 2 gates. Skipped: Quads: a Gating-ML quadrant gate (four quadrants around one divider) does not map onto a single gate here" +
        " This file is now counted in the file's own acquisition compensation, the compensation the gates were drawn in." +
        " Matched by marker ($PnS), because no channel name ($PnN) matched: CD4 → FL2-A (CD4+)",
    );
  });

  test.each([
    { what: "declining the switch adds nothing", agree: false, useMatrix: true, text: "Nothing was imported. The gates were drawn in" },
    { what: "a matrix that cannot be applied adds nothing", agree: true, useMatrix: false, text: "Nothing was imported: the spillover matrix M from" },
  ])("$what", async ({ agree, useMatrix, text }) => {
    const h = harness({
      agree,
      useMatrix,
      state: { matrix: embedded, isApplied: true },
      report: report({ gates: [gate("g1", "A", null)], switchTo: { kind: "matrix", id: "M" }, switchMatrix: { channels: ["FL1-A"], values: [1] } }),
    });
    expect(await importGatingMl(h.deps, file)).toContain(text);
    expect(h.questions[0]).toContain("currently counted in the file's own acquisition compensation");
    expect(h.gates.gates).toEqual([]);
    expect(h.calls[0].args).toMatchObject({ currentMatrix: { channels: embedded.channels, values: embedded.values } });
  });

  test("an import whose gates were all skipped never asks about compensation", async () => {
    const h = harness({ report: report({ gates: [gate("b", "B", "a")], switchTo: { kind: "uncompensated" } }) });
    expect(await importGatingMl(h.deps, file)).toBe("Imported 0 of 1 gate. Skipped: B: its parent gate, a, is not in the Gating-ML file");
    expect(h.questions).toEqual([]);
    expect(h.compensationChanges).toEqual([]);
  });
});

describe("exporting Gating-ML", () => {
  test("a matrix naming channels the file lacks is not exported", async () => {
    const h = harness({ state: { matrix: { channels: ["X"], values: [1], size: 1, is_valid: true }, isApplied: true } });
    expect(await exportGatingMl(h.deps, file)).toContain("Not exported: this file's compensation matrix names channels");
    expect(h.calls).toEqual([]);
  });

  test("every gate goes out resolved in the file's space, and omissions are listed", async () => {
    const h = harness({ state: { matrix: embedded, isApplied: true } });
    const parent = h.gates.addGate({ gate: { ...rect }, name: "P" });
    h.gates.addGate({ gate: { type: "label", set_id: "labels-1", code: 0 }, name: "Labels", parentId: parent });
    expect(await exportGatingMl(h.deps, file)).toBe("Wrote 2 gates. Not representable in Gating-ML: Labels: a label population");
    const sent = h.calls[0].args as { compensation: unknown; gates: { parentId: string | null; gate: Record<string, unknown> }[] };
    expect(sent.compensation).toEqual({ kind: "acquisition" });
    expect(sent.gates[1].parentId).toBe(parent);
    expect(sent.gates[0].gate).not.toHaveProperty("x_channel");
  });

  test("a gate that cannot be placed on the file stops the export before a path is asked, and says nothing was written", async () => {
    const h = harness({ state: { matrix: embedded, isApplied: true } });
    let asked = 0;
    h.deps.dialogs.save = async () => (asked++, "/out/gates.xml");
    h.gates.addGate({ gate: { ...rect }, name: "P" });
    h.gates.addGate({ gate: { ...rect, x_channel: { name: "FL9-A", marker: "CD99" } } as never, name: "Lost" });
    const text = await exportGatingMl(h.deps, file);
    expect(text).toMatch(/^Nothing was exported: the gate Lost cannot be placed on this file\. Not counted on this file: the gate was drawn on FL9-A/);
    expect({ asked, calls: h.calls }).toEqual({ asked: 0, calls: [] });
  });

  test("a failure of the core says the export failed and nothing was written", async () => {
    const h = harness({ state: { matrix: embedded, isApplied: true } });
    h.deps.invoke = async () => {
      throw new Error("Could not write /out/gates.xml: permission denied");
    };
    h.gates.addGate({ gate: { ...rect }, name: "P" });
    expect(await exportGatingMl(h.deps, file)).toBe("Gating-ML export failed, so nothing was written. Could not write /out/gates.xml: permission denied");
  });
});
