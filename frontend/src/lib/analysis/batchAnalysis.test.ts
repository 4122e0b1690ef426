import { describe, expect, it } from "vitest";
import type { GateStatistics } from "../statistics/batch";
import {
  cellNote,
  cellText,
  cellValue,
  columnShades,
  compactStatistic,
  fullCsv,
  matrixCsv,
  parameterNoteName,
  type BatchFile,
  type BatchMetric,
} from "./batchAnalysis";

const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? JSON.stringify(params) : ""}`;
const group = (n: number) => n.toLocaleString("en-US");

function record(gateId: string, over: Partial<GateStatistics> = {}): GateStatistics {
  return {
    gate_id: gateId,
    count: 12345,
    total_events: 50000,
    percent_of_total: 24.69,
    parent_count: 40000,
    percent_of_parent: 30.8625,
    parameter_stats: [
      { param_index: 2, param_name: "FL2-A", mean: 1523.25, median: 1400, geometric_mean: 1300.5, std_dev: 450.125, cv: 29.55, min: 1, max: 9000 },
    ],
    ...over,
  };
}

function file(name: string, records: [string, GateStatistics][], over: Partial<BatchFile> = {}): BatchFile {
  return { path: `/d/${name}`, name, compensation: "on", records: new Map(records), parameter: 2, ...over };
}

describe("cells", () => {
  const ok = file("a.fcs", [["g", record("g")]]);
  const cases: [BatchMetric, BatchFile, string, number | null][] = [
    ["count", ok, "12,345", 12345],
    ["percent_of_total", ok, "24.69%", 24.69],
    ["percent_of_parent", ok, "30.86%", 30.8625],
    ["mean", ok, "1.5K", 1523.25],
    ["std_dev", ok, "450.13", 450.125],
    ["cv", ok, "29.6%", 29.55],
    ["percent_of_parent", file("root.fcs", [["g", record("g", { percent_of_parent: null })]]), "-", null],
    ["mean", file("noCd4.fcs", [["g", record("g")]], { parameter: null }), "-", null],
    ["count", file("failed.fcs", [], { error: "could not read" }), "analysis.batch.notCounted", null],
    ["count", file("uncounted.fcs", [["g", record("g", { error: "Not counted on this file" })]]), "analysis.batch.notCounted", null],
    ["count", file("missing.fcs", []), "-", null],
  ];
  it("shows each metric's value, and why there is none", () => {
    for (const [metric, f, text, value] of cases) {
      expect(cellText(metric, f, "g", t, group), `${metric} ${f.name}`).toBe(text);
      expect(cellValue(metric, f, "g"), `${metric} ${f.name}`).toBe(value);
    }
  });

  it("notes a failed file, an uncounted gate and a file without the chosen channel", () => {
    expect(cellNote("count", file("x", [], { error: "could not read" }), "g", "FL2-A (CD4)", t)).toBe("could not read");
    expect(cellNote("count", file("x", [["g", record("g", { error: "Not counted" })]]), "g", "", t)).toBe("Not counted");
    expect(cellNote("mean", file("x", [["g", record("g")]], { parameter: null }), "g", "FL2-A (CD4)", t)).toBe(
      'analysis.batch.noParameter{"param":"FL2-A (CD4)"}',
    );
    expect(cellNote("count", file("x", [["g", record("g")]], { parameter: null }), "g", "FL2-A", t)).toBeNull();
    expect(parameterNoteName({ name: "FL2-A", marker: "CD4" }, 2)).toBe("FL2-A (CD4)");
    expect(parameterNoteName(undefined, 2)).toBe("3");
  });

  it("shades a column from 0.05 to 0.45 and leaves an equal column unshaded", () => {
    expect(columnShades([10, null, 20, 15])).toEqual([0.05, null, 0.45, 0.25]);
    expect(columnShades([7, 7, null])).toEqual([null, null, null]);
    expect(columnShades([null])).toEqual([null]);
  });

  it("writes mean, median and SD compactly", () => {
    expect([null, 0.5, 999.994, 1000, -2_500_000].map(compactStatistic)).toEqual(["-", "0.50", "999.99", "1.0K", "-2.5M"]);
  });
});

describe("CSV", () => {
  const gates = [
    { id: "g1", name: 'CD3+, "bright"' },
    { id: "g2", name: "=HYPERLINK(1)" },
  ];
  const files = [
    file("a.fcs", [
      ["g1", record("g1", { percent_of_total: 10 })],
      ["g2", record("g2", { percent_of_total: 1.5 })],
    ]),
    file("b, c.fcs", [["g1", record("g1", { percent_of_total: 20 })]], { compensation: "off" }),
  ];

  it("writes the matrix with a summary block; names stay one cell", () => {
    expect(matrixCsv({ metric: "percent_of_total", parameterName: "CD4", files, gates }).split("\n")).toEqual([
      "Batch Analysis - % of Total",
      'File,"CD3+, ""bright""","\'=HYPERLINK(1)",Compensation',
      '"a.fcs",10,1.5,on',
      '"b, c.fcs",20,,off',
      "",
      "Summary",
      'Statistic,"CD3+, ""bright""","\'=HYPERLINK(1)"',
      "Mean,15.0000,1.5000",
      "SD,7.0711,",
      "SEM,5.0000,",
      "CV%,47.1,",
      "",
    ]);
  });

  it("names the parameter of a per-parameter metric and keeps the summary block for one file", () => {
    const one = matrixCsv({ metric: "median", parameterName: "CD4", files: files.slice(0, 1), gates: gates.slice(0, 1) }).split("\n");
    expect(one[0]).toBe("Batch Analysis - Median (CD4)");
    expect(one.slice(6)).toEqual(["Mean,1400.0000", "SD,", "SEM,", "CV%,", ""]);
  });

  it("writes every parameter of every counted gate, and nothing when cancelled midway", async () => {
    const progress: string[] = [];
    const text = await fullCsv(
      files,
      gates,
      (c, n, name) => progress.push(`${c}/${n} ${name}`),
      () => false,
      async () => {},
    );
    expect(progress).toEqual(["1/2 a.fcs", "2/2 b, c.fcs"]);
    expect(text!.split("\n").slice(0, 2)).toEqual([
      "File,Gate,Count,% Total,% Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,Min,Max,Compensation",
      '"a.fcs","CD3+, ""bright""",12345,10.00,30.86,"FL2-A",1523.2500,1400.0000,1300.5000,450.1250,29.55,1.0000,9000.0000,on',
    ]);
    expect(text!.split("\n")).toHaveLength(5);

    let asked = false;
    const cancelled = await fullCsv(
      files,
      gates,
      () => (asked = true),
      () => asked,
      async () => {},
    );
    expect(cancelled).toBeNull();
  });
});
