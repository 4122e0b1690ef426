import { describe, expect, it } from "vitest";
import { englishText as t } from "../gates/texts";
import { GraphBuilderState } from "./graphBuilder.svelte";
import { attachedFigureHandler, attachFigureHandler } from "./figureBridge.svelte";
import { createFigureHandler, type FigureRequest } from "./figureRequest";
import type { GenerateDeps } from "./graphGenerate";

const PARAMS = [
  { index: 0, short_name: "FSC-A" },
  { index: 1, short_name: "FL1-A", long_name: "CD3" },
  { index: 2, short_name: "FL2-A", long_name: "CD4" },
];
const FILES = ["/d/a.fcs", "/d/b.fcs", "/d/c.fcs"].map((path) => ({ path, name: path.slice(3), parameters: PARAMS }));

function setup() {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    get_group_summary: (a) =>
      (a.groups as { label: string }[]).map((g, i) => ({ label: g.label, count: 10 + i, mean: i, median: i, std_dev: Number.NaN, sem: 0.1, q1: 0, q3: 1 })),
    get_group_values: (a) => (a.groups as { label: string }[]).map((g) => ({ label: g.label, values: [1, 2] })),
    run_statistical_test: () => ({
      test_name: "One-way ANOVA",
      statistic: 9,
      p_value: 0.001,
      p_value_formatted: "0.001",
      significance: "**",
      significant: true,
      group_labels: [],
      normality: [],
    }),
    run_pairwise_tests: () => ({
      method: "dunnett",
      method_name: "Dunnett's test, two-sided, each group vs the control group",
      comparisons: [
        {
          group_a: "C",
          group_b: "A",
          group_a_index: 2,
          group_b_index: 0,
          p_adjusted: 0.004,
          p_value_formatted: "0.004",
          significance: "**",
          significant: true,
        },
        { group_a: "C", group_b: "B", group_a_index: 2, group_b_index: 1, p_adjusted: 0.5, p_value_formatted: "0.500", significance: "ns", significant: false },
      ],
    }),
    svg_to_png: () => undefined,
  };
  const invoke = (async (command: string, args?: unknown) => {
    calls.push({ command, args: args as Record<string, unknown> });
    return answers[command](args as Record<string, unknown>);
  }) as GenerateDeps["invoke"];
  const deps: GenerateDeps = {
    invoke,
    t,
    files: FILES,
    activeParameters: PARAMS,
    sampleGroups: [],
    gateExists: (id) => id === "cd3",
    resolveGate: () => ({ type: "range", param_index: 1, min: 1000, max: 1e6 }),
    ancestorChain: () => null,
    spillover: () => ({}),
  };
  const graph = new GraphBuilderState({ deps: () => deps, gates: () => [], activeFileIndex: () => 0, parameterName: () => "CD4", t });
  let ids = 0;
  let chosenPath: string | null = "/out/figure.png";
  const handler = createFigureHandler(graph, {
    files: () => FILES,
    samePath: (a, b) => a.replace(/\/+/g, "/") === b.replace(/\/+/g, "/"),
    gateExists: deps.gateExists,
    newId: () => `id-${++ids}`,
    screenSize: () => ({ width: 500, height: 300 }),
    exportDeps: {
      writer: { writeExport: async () => {}, showExportFailure: async () => {}, tryWriteExport: async () => true },
      invoke,
      t,
      saveDialog: async () => chosenPath,
      makeCanvas: () => null,
    },
    t,
  });
  return { graph, handler, calls, choose: (path: string | null) => (chosenPath = path) };
}

const group = (label: string, file: string, gate: string | null = "cd3") => ({ file_path: file, gate_id: gate, label });

describe("figure requests", () => {
  it("refuses a file that is not open or a gate that does not exist, and changes nothing", async () => {
    const { graph, handler, calls } = setup();
    const before = graph.options;
    const notOpen = await handler.build({ measure: "count", groups: [group("A", "/d/a.fcs"), group("X", "/elsewhere/x.fcs")] });
    expect(notOpen).toMatchObject({ ok: false, error: "file not open: x.fcs", groups: [], test: null, chart_type: null });
    const noGate = await handler.build({ groups: [group("A", "/d/a.fcs"), group("B", "/d//b.fcs", "gone")] });
    expect(noGate.error).toBe("B: Selected gate not found.");
    expect(graph.options).toBe(before);
    expect(calls).toEqual([]);
  });

  it("configures the dialog in order, generates and reports what the figure shows", async () => {
    const { graph, handler, calls } = setup();
    const request: FigureRequest = {
      measure: "parameter",
      parameter_index: 2,
      groups: [group("A", "/d/a.fcs"), group("B", "/d//b.fcs"), group("C", "/d/c.fcs", null)],
      chart_type: "scatter",
      center: "median",
      error_bars: "iqr",
      test: "t-test",
      post_hoc: "dunnett",
      control: "C",
      label_style: "stars",
      brackets: "chosen",
      bracket_pairs: [
        ["A", "C"],
        ["A", "Nobody"],
      ],
      show_n: false,
      title: null,
    };
    const report = await handler.build(request);
    expect(calls.find((c) => c.command === "run_pairwise_tests")!.args).toMatchObject({ testType: "anova", postHoc: "dunnett", control: 2 });
    expect(graph.options).toMatchObject({ parameterIndex: 2, chartType: "scatter", center: "median", errorBars: "iqr", showN: false, title: "" });
    expect(report).toMatchObject({ ok: true, error: null, warnings: [], chart_type: "scatter", center: "median", error_bars: "iqr" });
    expect(report.groups[1]).toEqual({ label: "B", n: 11, mean: 1, median: 1, sd: null, sem: 0.1, ci95_half_width: null, q1: 0, q3: 1 });
    expect(report.test).toMatchObject({ name: "One-way ANOVA", p_formatted: "0.001", df: null });
    expect(report.post_hoc).toEqual({
      method_name: "Dunnett's test, two-sided, each group vs the control group",
      comparisons: [
        { a: "C", b: "A", p_adjusted: 0.004, p_formatted: "0.004", significance: "**" },
        { a: "C", b: "B", p_adjusted: 0.5, p_formatted: "0.500", significance: "ns" },
      ],
    });
    // Only the ticked pair is drawn; the pair naming an unknown group is dropped.
    expect(report.brackets).toEqual([{ a: "A", b: "C", label: "**" }]);
    expect(handler.svg()).toMatch(/^<svg [^>]*viewBox="0 0 600 \d+"/);
  });

  it("reports why nothing was built", async () => {
    const { handler } = setup();
    expect(handler.svg()).toBe("");
    const report = await handler.build({ measure: "parameter", groups: [group("A", "/d/a.fcs")] });
    expect(report).toMatchObject({ ok: false, error: "Add at least 2 groups to compare" });
  });

  it("exports the current figure at the requested size, through the core, at 216 DPI without one", async () => {
    const { handler, calls, choose } = setup();
    expect(await handler.export({ format: "png", width: 800 })).toEqual({ outcome: "no_figure" });
    await handler.build({ groups: [group("A", "/d/a.fcs"), group("B", "/d/b.fcs")] });
    expect(await handler.export({ format: "png", width: 800 })).toEqual({ outcome: "saved", file_name: "figure.png" });
    const png = calls.find((c) => c.command === "svg_to_png")!.args;
    expect(png.dpi).toBe(216);
    expect(png.svgContent).toMatch(/viewBox="0 0 800 400"/);
    choose(null);
    expect(await handler.export({ format: "svg" })).toEqual({ outcome: "cancelled" });
  });

  it("keeps the handler of the dialog that is open", () => {
    const { handler } = setup();
    const other = setup().handler;
    const detach = attachFigureHandler(handler);
    const detachOther = attachFigureHandler(other);
    detach();
    expect(attachedFigureHandler()).toBe(other);
    detachOther();
    expect(attachedFigureHandler()).toBeNull();
  });
});
