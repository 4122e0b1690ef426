import { beforeEach, describe, expect, it, vi } from "vitest";
import type { OpenFile } from "../files/openFiles.svelte";
import type { GateRecord } from "../gates/types";
import type { PlotView } from "../plot/viewState";
import { workspaceContextFrom, type ContextSources } from "./workspaceContext";

const file = (id: string, path: string, channels: string[]): OpenFile =>
  ({ id, path, name: path.split("/").pop(), info: { parameters: channels.map((short_name, index) => ({ index, short_name })) } }) as never;

const a = file("fa", "/d/a.fcs", ["FSC-A", "SSC-A", "CD3"]);
const b = file("fb", "/d/b.fcs", ["FSC-A"]);

const gates: GateRecord[] = [
  {
    id: "g1",
    name: "Cells",
    color: "#fff",
    parentId: null,
    gate: { type: "polygon", x_param_index: 0, y_param_index: 1, vertices: [] },
    origin: { kind: "drawn", at: "2026-01-01" },
  },
  {
    id: "g2",
    name: "CD3+",
    color: "#fff",
    parentId: "g1",
    gate: { type: "range", param_index: 2, min: 1, max: 2 },
    origin: { kind: "copilot", at: "2026-01-01", conversationId: "c1" },
  },
  { id: "g3", name: "Label", color: "#fff", parentId: null, gate: { type: "label", set_id: "s1", code: 4 } },
];

const view: PlotView = { id: "v", populationGateId: null, xParamIndex: 2, yParamIndex: 1, xTransform: "logicle", yTransform: "linear" };

function sources(over: Partial<ContextSources> = {}): ContextSources {
  return {
    files: [a, b],
    activeFile: a,
    groups: [
      { id: "grp", name: "Controls", fileIds: ["fb", "closed", "fa"], collapsed: false },
      { id: "gone", name: "Closed", fileIds: ["x"], collapsed: false },
    ],
    gates,
    // g2 cannot be bound to the active file
    displayGates: () => [gates[0], gates[2]],
    gateResult: (id) => (id === "g1" ? { count: 900, total: 1000, percent: 90, parentCount: null, percentOfParent: null } : undefined),
    populationGate: (id) => {
      if (id === "g3") throw new Error("label set not loaded");
      return gates.find((g) => g.id === id)!.gate;
    },
    currentView: view,
    spilloverArgs: () => ({ spilloverChannels: ["CD3"], spilloverValues: [1] }),
    aliases: () => new Map([[2, "CD3 (T cells)"]]),
    ...over,
  };
}

describe("the workspace context", () => {
  beforeEach(() => void vi.spyOn(console, "warn").mockImplementation(() => {}));

  it("describes the active file's gates, the plot's own transforms, compensation, aliases, files and groups", () => {
    const context = workspaceContextFrom(sources(), { conversationId: "c1" });
    expect(context.active_file_path).toBe("/d/a.fcs");
    expect(context.gates.map((g) => [g.id, g.axes, g.axis_indices, g.event_count, g.percent_of_parent, g.this_conversation])).toEqual([
      ["g1", "FSC-A vs SSC-A", [0, 1], 900, 90, false],
      ["g2", null, null, null, null, true],
      ["g3", "label population 4 of set s1", null, null, null, false],
    ]);
    expect(context.gates.map((g) => g.population_gate?.type ?? null)).toEqual(["polygon", "range", null]);
    expect(context.gates[0]).toMatchObject({ gate_type: "polygon", parent_id: null, origin: "drawn by hand" });
    expect(context.gates[1].parent_id).toBe("g1");
    expect(context.current_plot).toEqual({ x_parameter: 2, y_parameter: 1, x_transform: "logicle", y_transform: "linear" });
    expect([context.spillover_channels, context.spillover_values]).toEqual([["CD3"], [1]]);
    expect(context.parameter_aliases).toEqual([{ index: 2, alias: "CD3 (T cells)" }]);
    expect(context.open_files).toEqual([
      { name: "a.fcs", path: "/d/a.fcs" },
      { name: "b.fcs", path: "/d/b.fcs" },
    ]);
    expect(context.sample_groups).toEqual([
      { id: "grp", name: "Controls", file_paths: ["/d/b.fcs", "/d/a.fcs"] },
      { id: "gone", name: "Closed", file_paths: [] },
    ]);
  });

  it("with no file open sends no file facts, names channels by index, and still names the plot's parameters", () => {
    const context = workspaceContextFrom(sources({ activeFile: undefined, files: [] }));
    expect([context.active_file_path, context.spillover_channels, context.spillover_values, context.parameter_aliases]).toEqual([null, null, null, null]);
    expect(context.gates.map((g) => [g.axes, g.event_count, g.percent_of_parent, g.population_gate, g.this_conversation])).toEqual([
      ["[0] vs [1]", null, null, null, false],
      ["[2]", null, null, null, false],
      ["label population 4 of set s1", null, null, null, false],
    ]);
    expect(context.current_plot).toMatchObject({ x_parameter: 2, y_parameter: 1 });
  });

  it("leaves the plot out when asked, and compensation and aliases out when there are none", () => {
    const context = workspaceContextFrom(sources({ spilloverArgs: () => ({}), aliases: () => new Map() }), { includePlot: false });
    expect([context.current_plot, context.spillover_channels, context.parameter_aliases]).toEqual([null, null, null]);
  });
});
