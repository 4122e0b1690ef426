import { describe, expect, it } from "vitest";
import type { PlotGate } from "./plotGates";
import { PlotLayoutStore } from "./plotLayout.svelte";
import { PlotViewStore } from "./plotViews.svelte";
import { defaultAxes, newRootView, rebindStack, stackOnFile, type PlotView } from "./viewState";
import { readViewSections, writeViewSections } from "./viewsWorkspace";

// outer ⊃ inner ⊃ leaf, and a root range gate.
const gates: PlotGate[] = [
  { id: "outer", name: "Lymphocytes", parentId: null, gate: rect(0, 1) },
  { id: "inner", name: "Singlets", parentId: "outer", gate: rect(2, 3) },
  { id: "leaf", name: "CD4+", parentId: "inner", gate: rect(4, 5) },
  { id: "range", name: "High", parentId: null, gate: { type: "range", param_index: 6, min: 0, max: 1 } },
];

function rect(x: number, y: number): PlotGate["gate"] {
  return { type: "rectangle", x_param_index: x, y_param_index: y, x_min: 0, x_max: 1, y_min: 0, y_max: 1 };
}

function viewStore(list: PlotGate[] = gates) {
  return new PlotViewStore({ gates: list }, () => "All Events");
}

const shown = (store: PlotViewStore) => store.viewStack.map((v) => v.populationGateId);

describe("the main plot's drill-down stack", () => {
  it("changes parameters only when they differ, dropping the mark of the axis that changed", () => {
    const store = viewStore();
    store.updateTransform("x", "log", { chosen: true });
    store.updateTransform("y", "log", { chosen: true });
    const revision = store.revision;
    store.updateParams(0, 1);
    expect(store.revision).toBe(revision);
    store.updateParams(4, 1);
    expect(store.currentView).toMatchObject({ xParamIndex: 4, yScaleChosen: true });
    expect(store.currentView.xScaleChosen).toBeUndefined();
    expect(store.revision).toBe(revision + 1);
    store.updateParams(4, 2, { edit: false });
    expect(store.revision).toBe(revision + 1);
  });

  it("drops transform parameters with a new transform, and counts only chosen scales as edits", () => {
    const store = viewStore();
    store.setStack([{ ...newRootView(), xTransform: "logicle", xTransformParams: { t: 1000 } }], false);
    store.updateTransform("x", "asinh");
    expect(store.currentView.xTransformParams).toBeUndefined();
    expect(store.revision).toBe(0);
    store.updateTransform("x", "asinh", { chosen: true });
    expect(store.currentView.xScaleChosen).toBe(true);
    expect(store.revision).toBe(1);
    store.updateTransform("x", "asinh", { chosen: true });
    expect(store.revision).toBe(1);
  });

  it("drills down through the ancestors with the current axes", () => {
    const store = viewStore();
    store.updateParams(7, 8);
    store.drillDown("leaf");
    expect(shown(store)).toEqual([null, "outer", "inner", "leaf"]);
    expect(store.viewStack.every((v) => v.xParamIndex === 7 && v.yParamIndex === 8)).toBe(true);
    expect(new Set(store.viewStack.map((v) => v.id)).size).toBe(4);
    expect(store.getBreadcrumbs()).toEqual([
      { id: null, name: "All Events", level: 0 },
      { id: "outer", name: "Lymphocytes", level: 1 },
      { id: "inner", name: "Singlets", level: 2 },
      { id: "leaf", name: "CD4+", level: 3 },
    ]);
    const before = store.viewStack;
    store.drillDown("leaf");
    store.drillDown("no-such-gate");
    expect(store.viewStack).toBe(before);
  });

  it("goes up and navigates back along the stack", () => {
    const store = viewStore();
    store.drillDown("leaf");
    store.navigateTo(2);
    expect(shown(store)).toEqual([null, "outer", "inner"]);
    store.goUp();
    expect(shown(store)).toEqual([null, "outer"]);
    store.reset();
    expect(shown(store)).toEqual([null]);
    const root = store.viewStack;
    store.goUp();
    expect(store.viewStack).toBe(root);
    store.setStack([{ ...newRootView(), populationGateId: "outer" }], false);
    store.goUp();
    expect(shown(store)).toEqual([null]);
  });

  it("leaves the levels before a deleted gate", () => {
    const store = viewStore();
    store.drillDown("leaf");
    store.handleGateDeleted("inner");
    expect(shown(store)).toEqual([null, "outer"]);
  });

  it("views a gate in its parent's population on the gate's parameters", () => {
    const store = viewStore();
    store.viewGate("inner", "/a.fcs");
    expect(shown(store)).toEqual([null, "outer"]);
    expect(store.requestedParams).toEqual({ xParamIndex: 2, yParamIndex: 3 });
    store.drillDown("leaf");
    store.viewGate("range", "/a.fcs");
    expect(shown(store)).toEqual([null]);
    expect(store.requestedParams).toEqual({ xParamIndex: 6, yParamIndex: 1 });
  });
});

describe("the plot layout", () => {
  it("counts changes of layout, settings, cell files and cell stacks", () => {
    const store = new PlotLayoutStore();
    store.setLayout("2x2");
    store.set("main", "plotType", "density");
    store.set(2, "zebraBands", 20);
    store.set(2, "zebraBands", 20);
    expect(store.revision).toBe(3);
    expect(store.grid[2].zebraBands).toBe(20);
    store.setPanelFile(1, "/b.fcs");
    const stack = store.grid[1].viewStack;
    store.setPanelFile(1, "/b.fcs");
    expect(store.grid[1].viewStack).toBe(stack);
    store.navigatePanel(1, [newRootView(3, 4)]);
    expect(store.revision).toBe(4);
    store.setPanelStack(1, [newRootView(5, 6)]);
    expect(store.revision).toBe(5);
    store.reset();
    expect(store.layout).toBe("1x1");
    expect(store.grid.every((c) => c.filePath === null)).toBe(true);
  });
});

describe("the workspace's plot sections", () => {
  const parameters = [
    { index: 0, short_name: "FSC-A", long_name: null },
    { index: 1, short_name: "SSC-A", long_name: " " },
    { index: 3, short_name: "FL1-A", long_name: "CD3" },
  ];

  it("write parameter references, marks and colour parameters only where set", () => {
    const stack: PlotView[] = [{ ...newRootView(0, 3), xTransform: "logicle", xTransformParams: { t: 5000 }, yScaleChosen: true }];
    const layout = new PlotLayoutStore();
    layout.set("main", "colorMode", "parameter");
    layout.set("main", "colorParamIndex", 3);
    const { plotView, views } = writeViewSections({
      stack,
      layout: layout.layout,
      main: layout.main,
      grid: layout.grid,
      parametersOf: () => parameters,
    });
    expect(plotView).toEqual({ populationGateId: null, xParamIndex: 0, yParamIndex: 3 });
    const main = (views as { main: Record<string, unknown> }).main;
    expect(main.colorParam).toEqual({ paramIndex: 3, channel: "FL1-A", marker: "CD3" });
    expect(main.viewStack).toEqual([
      {
        populationGateId: null,
        x: { paramIndex: 0, channel: "FSC-A", transform: "logicle", transformParams: { t: 5000 } },
        y: { paramIndex: 3, channel: "FL1-A", marker: "CD3", transform: "linear", scaleChosen: true },
      },
    ]);
    const [cell] = (views as { grid: Record<string, unknown>[] }).grid;
    expect(cell.colorParam).toBeUndefined();
    expect(cell.filePath).toBeNull();

    // And they read back.
    const back = readViewSections({ views, plotView }, gates);
    expect(back.stack[0]).toMatchObject({ xTransform: "logicle", xTransformParams: { t: 5000 }, yScaleChosen: true });
    expect(back.main).toEqual(layout.main);
  });

  it("fall back to defaults value by value", () => {
    const back = readViewSections(
      {
        views: {
          layout: "3x3",
          main: { plotType: "violin", zebraBands: "16", densityPalette: "inferno", viewStack: [] },
          grid: [{ zebraBands: 100, filePath: 7 }, { zebraBands: 3.4 }, "junk", {}, {}],
        },
      },
      gates,
    );
    expect(back.layout).toBe("1x1");
    expect(back.main).toMatchObject({ plotType: "scatter", zebraBands: 16, densityPalette: "inferno" });
    expect(back.stack).toHaveLength(1);
    expect(back.grid.map((c) => c.zebraBands)).toEqual([32, 4, 16, 16]);
    expect(back.grid[0].filePath).toBeNull();
  });

  it("check stacks against the gates that were restored", () => {
    const level = (populationGateId: string | null) => ({ populationGateId, x: { paramIndex: 2 }, y: { paramIndex: 3 } });
    const read = (ids: (string | null)[], list = gates) =>
      readViewSections({ views: { main: { viewStack: ids.map(level) } } }, list).stack.map((v) => v.populationGateId);
    expect(read([null, "gone", "outer"])).toEqual([null, "outer"]);
    expect(read([null, "gone", "inner"])).toEqual([null]);
    expect(read(["gone", "outer", "inner", null, "leaf"])).toEqual([null, "outer", "inner"]);
    expect(read([null, "outer", "inner", "leaf"])).toEqual([null, "outer", "inner", "leaf"]);
  });

  it("open an older workspace with only the plot view on the path to its gate", () => {
    const back = readViewSections({ plotView: { populationGateId: "inner", xParamIndex: 3, yParamIndex: 5 } }, gates);
    expect(back.stack.map((v) => v.populationGateId)).toEqual([null, "outer", "inner"]);
    expect(back.stack.every((v) => v.xParamIndex === 3 && v.yParamIndex === 5)).toBe(true);
    expect(back.requestedParams).toEqual({ xParamIndex: 3, yParamIndex: 5 });
  });
});

describe("the plot on another file", () => {
  const file = (list: [string, string | null][]) => list.map(([short_name, long_name], index) => ({ index, short_name, long_name }));
  const panel = file([
    ["FSC-A", null],
    ["FSC-H", null],
    ["SSC-A", null],
    ["R780-A", "CD3"],
    ["V655-A", "CD4"],
    ["G660-A", "CD33"],
  ]);

  it.each([
    ["FSC-A and SSC-A wherever they are", panel, [0, 2]],
    [
      "names in any case, trimmed",
      file([
        ["ssc-a ", null],
        ["Time", null],
        [" fsc-a", null],
      ]),
      [2, 0],
    ],
    [
      "only one of them",
      file([
        ["FSC-A", null],
        ["FL1-A", null],
      ]),
      [0, 1],
    ],
    [
      "neither",
      file([
        ["FL1", null],
        ["FL2", null],
        ["FL3", null],
      ]),
      [0, 1],
    ],
  ])("a first plot shows %s", (_, parameters, expected) => {
    expect(defaultAxes(parameters)).toEqual(expected);
  });

  it("keeps the channels shown, by name or marker, where the other file has them", () => {
    const other = file([
      ["FSC-A", null],
      ["SSC-A", null],
      ["CD33 PE", "CD33"],
      ["R780-A", "CD3"],
      ["FL9", null],
    ]);
    const drilled = [
      { ...newRootView(5, 3), xTransform: "logicle" as const },
      { ...newRootView(5, 3), populationGateId: "g" },
    ];
    const moved = stackOnFile(drilled, panel, other);
    expect(moved.map((v) => [v.xParamIndex, v.yParamIndex])).toEqual([
      [2, 3],
      [2, 3],
    ]);
    expect(moved[0]).toMatchObject({ xTransform: "logicle", id: drilled[0].id });
    // A channel the other file lacks keeps its column; nothing to move gives the same list.
    expect(stackOnFile([newRootView(4, 0)], panel, other).map((v) => [v.xParamIndex, v.yParamIndex])).toEqual([[4, 0]]);
    const same = [newRootView(0, 2)];
    expect(
      stackOnFile(
        same,
        panel,
        file([
          ["FSC-A", null],
          ["x", null],
          ["SSC-A", null],
        ]),
      ),
    ).toBe(same);
  });

  // An embedding's coordinates exist only on the file they were computed on: another file shows
  // its first plot rather than whatever sits at those column positions there.
  const embedded = [
    ...panel,
    { index: 6, short_name: "UMAP1", long_name: null, derived: true },
    { index: 7, short_name: "UMAP2", long_name: null, derived: true },
  ];
  it.each([
    {
      what: "both computed axes",
      stack: [newRootView(6, 7)],
      to: file([
        ["CCR5", null],
        ["SSC-A", null],
        ["FSC-A", null],
        ["CD19", null],
        ["a", null],
        ["b", null],
        ["CCR5b", null],
        ["CD19b", null],
      ]),
      axes: [[2, 1]],
      missing: ["UMAP1", "UMAP2"],
    },
    { what: "one computed axis beside a channel the file has", stack: [newRootView(3, 7)], to: panel, axes: [[0, 2]], missing: ["UMAP2"] },
    { what: "a file that has the coordinates too", stack: [newRootView(6, 7)], to: embedded, axes: [[6, 7]], missing: [] },
    {
      what: "plain channels the file lacks",
      stack: [newRootView(4, 5)],
      to: file([
        ["FSC-A", null],
        ["SSC-A", null],
      ]),
      axes: [[4, 5]],
      missing: [],
    },
  ])("$what", ({ stack, to, axes, missing }) => {
    const moved = rebindStack(stack, embedded, to);
    expect({ axes: moved.stack.map((v) => [v.xParamIndex, v.yParamIndex]), missing: moved.computedMissing }).toEqual({ axes, missing });
  });

  it("knows a main stack nobody has set up yet", () => {
    const store = viewStore();
    expect(store.untouched).toBe(true);
    store.updateParams(0, 2, { edit: false });
    expect(store.untouched).toBe(false);
    store.restore([]);
    expect(store.untouched).toBe(true);
    store.restore([newRootView(0, 1)]);
    expect(store.untouched).toBe(false);
  });
});
