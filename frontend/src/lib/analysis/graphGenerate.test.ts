import { describe, expect, it } from "vitest";
import { englishText as t } from "../gates/texts";
import type { GateSpec } from "../gates/types";
import { defaultOptions, type GraphGroup, type GraphOptions, type SampleGroup } from "./graphBuilder";
import { bindParameter, frequencyValue, generateGraph, type GenerateDeps } from "./graphGenerate";

const PARAMS = [
  { index: 0, short_name: "FSC-A" },
  { index: 1, short_name: "FL1-A", long_name: "CD3" },
  { index: 2, short_name: "FL2-A", long_name: "CD4" },
];
// The second file lists CD4 first.
const MOVED = [
  { index: 0, short_name: "FL2-A", long_name: "CD4" },
  { index: 1, short_name: "FSC-A" },
  { index: 2, short_name: "FL1-A", long_name: "CD3" },
];

type Call = { command: string; args: Record<string, unknown> };
type Answer = (args: Record<string, unknown>) => unknown;

function harness(answers: Record<string, Answer>, sampleGroups: SampleGroup[] = []) {
  const calls: Call[] = [];
  const gate = (id: string): GateSpec => ({ type: "range", param_index: 1, min: Number(id.length), max: 1e6 });
  const deps: GenerateDeps = {
    invoke: async <T>(command: string, args?: unknown) => {
      calls.push({ command, args: args as Record<string, unknown> });
      const answer = answers[command];
      if (!answer) throw new Error(`unexpected ${command}`);
      return answer(args as Record<string, unknown>) as T;
    },
    t,
    files: [
      { path: "/d/a.fcs", name: "a.fcs", parameters: PARAMS },
      { path: "/d/b.fcs", name: "b.fcs", parameters: MOVED },
      { path: "/d/c.fcs", name: "c.fcs", parameters: PARAMS },
      { path: "/d/d.fcs", name: "d.fcs", parameters: PARAMS },
    ],
    activeParameters: PARAMS,
    sampleGroups,
    gateExists: (id) => id !== "gone",
    resolveGate: (id, path) => {
      if (id === "unbound" && path === "/d/b.fcs") throw new Error("Not counted on this file: no FL9-A");
      return gate(id);
    },
    ancestorChain: (id) => (id === "child" ? gate("parent") : null),
    spillover: (path) => (path === "/d/a.fcs" ? { spilloverChannels: ["FL1-A"], spilloverValues: [1] } : {}),
  };
  return { deps, calls, commands: () => calls.map((c) => c.command) };
}

const group = (label: string, fileIndex: number, gateId: string | null = null): GraphGroup => ({ id: `id-${label}`, label, fileIndex, gateId });
const opts = (over: Partial<GraphOptions>): GraphOptions => ({ ...defaultOptions(), ...over });
const summary = (label: string) => ({ label, count: 3, mean: 1, median: 1 });
const test = { test_name: "Welch's t-test", p_value_formatted: "0.010", significance: "*", significant: true, group_labels: [] };

const populationAnswers: Record<string, Answer> = {
  get_group_summary: (a) => (a.groups as { label: string }[]).map((g) => summary(g.label)),
  get_group_values: (a) => (a.groups as { label: string }[]).map((g) => ({ label: g.label, values: [1, null, 2] })),
  run_statistical_test: () => test,
  run_pairwise_tests: () => ({ method: "tukey_hsd", method_name: "Tukey's HSD", comparisons: [] }),
};

describe("per-event parameter values", () => {
  it("sends each group with its gate, ancestors, bound parameter and matrix, and tests two groups", async () => {
    const h = harness(populationAnswers);
    const out = await generateGraph(opts({ parameterIndex: 2, groups: [group("A", 0, "child"), group("B", 1)] }), h.deps);
    expect(out.message).toBeNull();
    expect(h.commands().sort()).toEqual(["get_group_summary", "get_group_values", "run_statistical_test"]);
    const sent = h.calls.find((c) => c.command === "run_statistical_test")!.args;
    expect(sent.testType).toBe("t-test");
    expect(sent.groups).toEqual([
      {
        label: "A",
        file_path: "/d/a.fcs",
        gate: { type: "range", param_index: 1, min: 5, max: 1e6 },
        parent_gate: { type: "range", param_index: 1, min: 6, max: 1e6 },
        param_index: 2,
        spillover_channels: ["FL1-A"],
        spillover_values: [1],
      },
      { label: "B", file_path: "/d/b.fcs", gate: null, parent_gate: null, param_index: 0, spillover_channels: null, spillover_values: null },
    ]);
    expect(h.calls.find((c) => c.command === "get_group_values")!.args.maxPoints).toBe(500);
    expect(out.results?.values).toEqual([
      [1, 2],
      [1, 2],
    ]);
    expect(out.results?.groupIds).toEqual(["id-A", "id-B"]);
  });

  it("runs the many-group test with the post hoc and the control's position for three groups", async () => {
    const h = harness(populationAnswers);
    const groups = [group("A", 0), group("B", 2), group("C", 3)];
    await generateGraph(opts({ groups, test: "mann-whitney", rankPostHoc: "dunn-control", control: "id-C" }), h.deps);
    const pairwise = h.calls.find((c) => c.command === "run_pairwise_tests")!.args;
    expect(pairwise).toMatchObject({ testType: "kruskal-wallis", postHoc: "dunn-control", control: 2 });
    expect(h.calls.find((c) => c.command === "run_statistical_test")!.args.testType).toBe("kruskal-wallis");
  });

  it("names the group that cannot be built and asks nothing", async () => {
    const cases: [GraphGroup, string][] = [
      [group("Far", 9), "Far: File index 9 not found"],
      [group("Lost", 0, "gone"), "Lost: Selected gate not found."],
      [group("Unbound", 1, "unbound"), "Unbound: Not counted on this file: no FL9-A"],
    ];
    for (const [bad, message] of cases) {
      const h = harness(populationAnswers);
      const out = await generateGraph(opts({ groups: [group("A", 0), bad] }), h.deps);
      expect(out).toEqual({ results: null, message });
      expect(h.calls).toEqual([]);
    }
  });

  it("keeps the chart and says why when the test cannot be run", async () => {
    const h = harness({ ...populationAnswers, run_statistical_test: () => Promise.reject("Could not compute t-test (insufficient data or zero variance)") });
    const out = await generateGraph(opts({ groups: [group("A", 0), group("B", 2)] }), h.deps);
    expect(out.results?.summaries).toHaveLength(2);
    expect(out.results?.test).toBeNull();
    expect(out.message).toBe("No significance test: Could not compute t-test (insufficient data or zero variance)");
  });

  it("needs two groups, and one in frequency mode", async () => {
    const h = harness(populationAnswers);
    expect((await generateGraph(opts({ groups: [group("A", 0)] }), h.deps)).message).toBe("Add at least 2 groups to compare");
    expect((await generateGraph(opts({ measure: "count", groups: [] }), h.deps)).message).toBe("Add at least 1 group");
  });

  it("binds the active file's parameter by channel name and marker", () => {
    expect(bindParameter(PARAMS, 2, MOVED, t)).toBe(0);
    expect(() => bindParameter(PARAMS, 2, [{ index: 0, short_name: "FSC-A" }], t)).toThrow(/FL2-A/);
  });
});

describe("a gate's frequency per file", () => {
  it("reads the measure, falling back to the percentage of all events without a parent", () => {
    const stats = { count: 420, percent_of_total: 42, parent_count: 500, percent_of_parent: 84 };
    expect(frequencyValue("count", stats)).toBe(420);
    expect(frequencyValue("percent_of_parent", stats)).toBe(84);
    expect(frequencyValue("percent_of_total", stats)).toBe(42);
    expect(frequencyValue("percent_of_parent", { ...stats, parent_count: null })).toBe(42);
    expect(frequencyValue("percent_of_parent", { ...stats, percent_of_parent: null })).toBeNull();
  });

  it("draws one value per group with a gate and leaves out a group without a value instead of drawing 0", async () => {
    const h = harness({
      get_gate_statistics: (a) => {
        if (a.path === "/d/b.fcs") throw new Error("Not counted");
        return { count: 100, percent_of_total: 10, parent_count: 200, percent_of_parent: 50 };
      },
    });
    const groups = [group("A", 0, "child"), group("B", 1, "child"), group("All", 2), group("D", 3, "child")];
    const out = await generateGraph(opts({ measure: "percent_of_parent", groups }), h.deps);
    expect(out.results?.summaries.map((s) => [s.label, s.mean, s.count, s.sem])).toEqual([
      ["A", 50, 100, null],
      ["D", 50, 100, null],
    ]);
    expect(out.results?.test).toBeNull();
    expect(out.message).toBe("No value for B: the gate or its compensation could not be applied to that file, so it is left out rather than drawn as 0.");
    expect(h.calls[0].args).toMatchObject({ path: "/d/a.fcs", parameterIndices: null, spilloverChannels: ["FL1-A"] });
    expect(h.calls[0].args.parentGate).toEqual({ type: "range", param_index: 1, min: 6, max: 1e6 });

    const none = await generateGraph(opts({ measure: "count", groups: [group("All", 0)] }), harness({}).deps);
    expect(none).toEqual({ results: null, message: "Select at least one group with a gate." });
  });
});

describe("a gate's frequency between sample groups", () => {
  const sample: SampleGroup[] = [
    { id: "ctrl", name: "Control", filePaths: ["/d/a.fcs", "/d/b.fcs"] },
    { id: "stim", name: "Stim", filePaths: ["/d/c.fcs", "/d/d.fcs", "/d/missing.fcs"] },
    { id: "empty", name: "Empty", filePaths: [] },
  ];
  const percent: Record<string, number | null> = { "/d/a.fcs": 10, "/d/b.fcs": null, "/d/c.fcs": 30, "/d/d.fcs": 34 };
  const answers: Record<string, Answer> = {
    get_gate_statistics: (a) => ({ count: 5, percent_of_total: percent[a.path as string], parent_count: null, percent_of_parent: null }),
    get_value_group_summary: (a) => (a.groups as { label: string }[]).map((g) => summary(g.label)),
    run_paired_test: () => ({ ...test, test_name: "Paired t-test" }),
    run_test_on_value_groups: () => test,
    run_pairwise_on_value_groups: () => ({ method: "dunnett", method_name: "", comparisons: [] }),
  };
  const condition = (over: Partial<GraphOptions>) => opts({ measure: "percent_of_total", compareBy: "groups", conditionGate: "child", ...over });

  it("pairs files by their position and sends the missing value as null", async () => {
    const h = harness(answers, sample);
    const out = await generateGraph(condition({ test: "paired-t" }), h.deps);
    expect(out.results?.pairs).toEqual([
      { a: "a.fcs", b: "c.fcs", complete: true },
      { a: "b.fcs", b: "d.fcs", complete: false },
    ]);
    expect(h.calls.find((c) => c.command === "run_paired_test")!.args).toEqual({
      testType: "paired-t",
      groups: [
        { label: "Control", values: [10, null] },
        { label: "Stim", values: [30, 34] },
      ],
    });
    expect(out.results?.values).toEqual([[10], [30, 34]]);
    expect(out.results?.fileCounts).toEqual([1, 2]);
    expect(out.message).toMatch(/^No value for b\.fcs: /);
  });

  it("runs no post hoc when the control has no values, and says so", async () => {
    const four: SampleGroup[] = [
      ...sample.slice(0, 2),
      { id: "third", name: "Third", filePaths: ["/d/c.fcs"] },
      { id: "none", name: "Blank", filePaths: ["/d/b.fcs"] },
    ];
    const h = harness(answers, four);
    const out = await generateGraph(condition({ test: "t-test", parametricPostHoc: "dunnett", control: "none" }), h.deps);
    expect(h.commands()).not.toContain("run_pairwise_on_value_groups");
    expect(h.calls.find((c) => c.command === "run_test_on_value_groups")!.args.testType).toBe("anova");
    expect(out.results?.test).not.toBeNull();

    const withControl = harness(answers, four);
    await generateGraph(condition({ test: "t-test", parametricPostHoc: "dunnett", control: "third" }), withControl.deps);
    expect(withControl.calls.find((c) => c.command === "run_pairwise_on_value_groups")!.args).toMatchObject({
      testType: "anova",
      postHoc: "dunnett",
      control: 2,
    });
    expect(out.message).toBe(
      'The control group "Blank" has no values for the selected gate, so nothing can be compared with it. ' +
        "No value for b.fcs, b.fcs: the gate or its compensation could not be applied to that file, so it is left out rather than drawn as 0.",
    );
  });

  it("asks for sample groups, a gate, and two groups with data", async () => {
    const cases: [SampleGroup[], Partial<GraphOptions>, string][] = [
      [sample.slice(0, 1), {}, "Create at least 2 sample groups (with files) in the file list to compare conditions."],
      [sample, { conditionGate: null }, "Select a gate to compare across groups."],
      [sample, { conditionGate: "gone" }, "Selected gate not found."],
    ];
    for (const [groups, over, message] of cases) {
      expect(await generateGraph(condition(over), harness(answers, groups).deps)).toEqual({ results: null, message });
    }
    const onlyOne = harness(
      { ...answers, get_gate_statistics: (a) => ({ count: 1, percent_of_total: a.path === "/d/a.fcs" ? 5 : null, parent_count: null }) },
      sample,
    );
    const out = await generateGraph(condition({}), onlyOne.deps);
    expect(out.results?.summaries).toHaveLength(1);
    expect(out.message).toMatch(/^Need at least 2 groups with data for the selected gate\. No value for b\.fcs, c\.fcs, d\.fcs: /);
  });
});
