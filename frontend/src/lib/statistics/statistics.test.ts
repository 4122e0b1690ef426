import { describe, expect, test } from "vitest";
import type { FcsParameter } from "../files/fcsInfo";
import { buildBatchRequests, mergeBatch, type GateStatistics, type StatsGate } from "./batch";
import {
  addParameterColumns,
  columnIndexOn,
  parameterColumn,
  parameterIndicesOn,
  populationColumn,
  recordsInColumnTerms,
  shortLabel,
  togglePopulationColumn,
} from "./columns";
import { csvText, tableCsv, allParametersCsv } from "./csv";
import { proposedCsvName } from "./exportCsv";
import { buildRows, cellText, cellValue, copyText, geoCoverage, type ResultsByFile } from "./rows";
import { readStatsSection, StatsTableState, writeStatsSection } from "./statsTable.svelte";

const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? JSON.stringify(params) : ""}`;

// A hierarchy: Lymphocytes > (T cells > CD4, B cells), and a second root Debris.
const gates: StatsGate[] = [
  { id: "lym", name: "Lymphocytes", parentId: null, gate: { type: "polygon", x_param_index: 0, y_param_index: 1 } },
  { id: "t", name: "T cells", parentId: "lym", gate: { type: "range", param_index: 2 } },
  { id: "b", name: "B cells", parentId: "lym", gate: { type: "rectangle", x_param_index: 2, y_param_index: 3 } },
  { id: "cd4", name: "CD4", parentId: "t", gate: { type: "boolean", operation: "and", gate_ids: [] } },
  { id: "debris", name: "Debris", parentId: null, gate: { type: "label", set_id: "s", code: 1 } },
];

function record(id: string, count: number, percentOfParent: number | null, extra: Partial<GateStatistics> = {}): GateStatistics {
  return {
    gate_id: id,
    count,
    total_events: 1000,
    percent_of_total: count / 10,
    parent_count: null,
    percent_of_parent: percentOfParent,
    parameter_stats: [{ param_index: 2, param_name: "FL1-A", count, median: count * 2, geometric_mean: 5, geometric_mean_n: count }],
    ...extra,
  };
}

const results = (path: string, list: GateStatistics[]): ResultsByFile => new Map([[path, new Map(list.map((r) => [r.gate_id, r]))]]);
const files = [{ path: "/a.fcs", name: "a.fcs" }];
const names = (rows: { gate: StatsGate; depth: number }[]) => rows.map((r) => `${"  ".repeat(r.depth)}${r.gate.name}`);

describe("the rows of the statistics table", () => {
  const byFile = results("/a.fcs", [
    record("lym", 600, null),
    record("t", 300, 50),
    record("b", 200, 33.3),
    { ...record("cd4", 0, null), error: "not bound" },
    record("debris", 100, null),
  ]);
  const columns = [populationColumn("count"), populationColumn("percent_of_parent")];

  test("without a sort, each file's hierarchy is walked depth first in store order", () => {
    expect(names(buildRows(files, gates, byFile, columns, null, true))).toEqual(["Lymphocytes", "  T cells", "    CD4", "  B cells", "Debris"]);
  });

  test("sorting by a percentage keeps children under their parents and puts missing values last both ways", () => {
    const descending = names(buildRows(files, gates, byFile, columns, "pop:percent_of_parent", true));
    const ascending = names(buildRows(files, gates, byFile, columns, "pop:percent_of_parent", false));
    // The roots have no % of parent: their order stays; the siblings under Lymphocytes sort.
    expect(descending).toEqual(["Lymphocytes", "  T cells", "    CD4", "  B cells", "Debris"]);
    expect(ascending).toEqual(["Lymphocytes", "  B cells", "  T cells", "    CD4", "Debris"]);
    // B cells not counted: no value, last under its parent in both directions.
    const missing = results("/a.fcs", [record("lym", 600, null), record("t", 300, 50), { ...record("b", 200, 33.3), error: "x" }]);
    const three = gates.slice(0, 3);
    expect(names(buildRows(files, three, missing, columns, "pop:percent_of_parent", true))).toEqual(["Lymphocytes", "  T cells", "  B cells"]);
    expect(names(buildRows(files, three, missing, columns, "pop:percent_of_parent", false))).toEqual(["Lymphocytes", "  T cells", "  B cells"]);
  });

  test("sorting by count or name orders the roots too", () => {
    expect(names(buildRows(files, gates, byFile, columns, "pop:count", false))[0]).toBe("Debris");
    expect(names(buildRows(files, gates, byFile, columns, "gate_name", true))).toEqual(["Lymphocytes", "  T cells", "    CD4", "  B cells", "Debris"]);
  });

  test("files follow one another, by name with numeric order when sorted by file", () => {
    const two = [
      { path: "/s10.fcs", name: "s10.fcs" },
      { path: "/s9.fcs", name: "s9.fcs" },
    ];
    const rows = buildRows(two, gates.slice(0, 1), new Map(), columns, "file_name", false);
    expect(rows.map((r) => r.file.name)).toEqual(["s9.fcs", "s10.fcs"]);
    expect(new Set(rows.map((r) => r.key)).size).toBe(2);
  });

  test("a parent cycle read from a file neither hangs nor repeats a gate", () => {
    const cyclic: StatsGate[] = [
      { id: "x", name: "X", parentId: "y" },
      { id: "y", name: "Y", parentId: "x" },
      { id: "z", name: "Z", parentId: "gone" },
    ];
    expect(names(buildRows(files, cyclic, new Map(), columns, null, true))).toEqual(["Z"]);
  });

  test("the copied text has a header, indented names and plain numbers", () => {
    const rows = buildRows(files, gates.slice(0, 2), byFile, columns, null, true);
    expect(copyText(rows, columns, byFile, false, () => "")).toBe("Population\tCount\t% Parent\nLymphocytes\t600\t\n  T cells\t300\t50");
  });
});

describe("cell texts", () => {
  const formats = { integer: (n: number) => n.toLocaleString("en-US"), decimal: (n: number) => `~${n}` };
  test.each([
    [populationColumn("count"), 12345, "12,345"],
    [populationColumn("percent_of_total"), 12.345, "12.35%"],
    [parameterColumn(2, "cv"), 7, "7.00%"],
    [parameterColumn(2, "median"), 812.5, "~812.5"],
    [parameterColumn(2, "median"), undefined, "-"],
  ])("%o with %s reads %s", (column, value, text) => {
    expect(cellText(value, column, formats)).toBe(text);
  });

  // A top-level gate is counted without a parent: it has no share of a parent to show.
  test.each<[string, Partial<GateStatistics>, number | undefined]>([
    ["a top-level gate", { parent_count: null, percent_of_parent: null }, undefined],
    ["a gate inside another", { parent_count: 200, percent_of_parent: 50 }, 50],
    ["a gate inside an empty parent", { parent_count: 0, percent_of_parent: null }, undefined],
    ["a gate not counted", { parent_count: null, percent_of_parent: null, error: "x" }, undefined],
  ])("%% Parent of %s is %s", (_, fields, expected) => {
    const counted = { ...record("g", 125, null), ...fields };
    expect(cellValue(counted, populationColumn("percent_of_parent"))).toBe(expected);
    expect(cellValue(counted, populationColumn("percent_of_total"))).toBe(fields.error ? undefined : 12.5);
  });

  test("a geometric mean on 89 of 100 values is flagged, on 90 of 100 it is not", () => {
    expect(geoCoverage({ param_index: 0, count: 100, geometric_mean_n: 89 })?.flagged).toBe(true);
    expect(geoCoverage({ param_index: 0, count: 100, geometric_mean_n: 90 })?.flagged).toBe(false);
    expect(geoCoverage({ param_index: 0, count: 0, geometric_mean_n: 0 })).toBeNull();
    expect(geoCoverage(undefined)).toBeNull();
  });
});

describe("columns", () => {
  test("population columns stay first and in canonical order", () => {
    const start = [populationColumn("percent_of_parent"), parameterColumn(4, "mean")];
    expect(togglePopulationColumn(start, "count").map((c) => c.id)).toEqual(["pop:count", "pop:percent_of_parent", "par:4:mean"]);
    expect(togglePopulationColumn(start, "percent_of_parent").map((c) => c.id)).toEqual(["par:4:mean"]);
  });

  test("parameter columns are added by index, then by canonical statistic, without duplicates", () => {
    const added = addParameterColumns([parameterColumn(3, "mean")], [3, 1], ["max", "median", "mean"]);
    expect(added.map((c) => c.id)).toEqual(["par:3:mean", "par:1:median", "par:1:mean", "par:1:max", "par:3:median", "par:3:max"]);
  });

  test("a header click sorts descending, then ascending, then not at all", () => {
    const state = new StatsTableState();
    state.cycleSort("pop:count");
    expect([state.sortColumn, state.sortDescending]).toEqual(["pop:count", true]);
    state.cycleSort("pop:count");
    expect([state.sortColumn, state.sortDescending]).toEqual(["pop:count", false]);
    state.cycleSort("pop:count");
    expect([state.sortColumn, state.sortDescending]).toEqual([null, false]);
    expect(state.revision).toBe(3);
  });
});

describe("the statsTable section of the workspace file", () => {
  const parameters = (list: [string, string | null][]): FcsParameter[] => list.map(([short_name, long_name], index) => ({ index, short_name, long_name }));

  test("a parameter column is re-bound to the marker's new position, with its sort", () => {
    const before = parameters([
      ["FSC-A", null],
      ["FL1-A", "CD3"],
      ["FL2-A", "CD4"],
    ]);
    const section = writeStatsSection(
      {
        columns: [populationColumn("count"), parameterColumn(2, "median")],
        scope: "all",
        sortColumn: "par:2:median",
        sortDescending: false,
      },
      before,
    );
    expect(section.columns[1]).toEqual({ kind: "parameter", stat: "median", param: { paramIndex: 2, channel: "FL2-A", marker: "CD4" } });
    const after = parameters([
      ["FSC-A", null],
      ["FL2-A", "CD4"],
      ["FL1-A", "CD3"],
    ]);
    expect(readStatsSection(JSON.parse(JSON.stringify(section)), after)).toEqual({
      columns: [populationColumn("count"), parameterColumn(1, "median", after)],
      scope: "all",
      sortColumn: "par:1:median",
      sortDescending: false,
    });
  });

  test("unreadable entries are skipped and defaults fill what is malformed", () => {
    const read = readStatsSection(
      {
        columns: [
          { kind: "population", key: "count" },
          { kind: "population", key: "count" },
          { kind: "population", key: "nonsense" },
          { kind: "parameter", stat: "mean", param: { paramIndex: -1 } },
          { kind: "parameter", stat: "mean", param: { paramIndex: 7, channel: "X" } },
          "junk",
        ],
        scope: "everything",
        sortColumn: "par:9:mean",
        sortDescending: "yes",
      },
      [],
    );
    expect(read).toEqual({
      columns: [populationColumn("count"), { ...parameterColumn(7, "mean"), channel: { name: "X" } }],
      scope: "active",
      sortColumn: null,
      sortDescending: true,
    });
    expect(readStatsSection({ columns: "none" }, [])).toBeNull();
    expect(readStatsSection([], [])).toBeNull();
  });
});

describe("asking the core for one file", () => {
  test("a gate that cannot be bound, and everything inside it, is not counted; the rest is asked", () => {
    const source = {
      gates,
      resolveGate: (gate: StatsGate["gate"]) => {
        if (gate?.type === "range") throw "Not counted on this file: no FL1-A";
        return { ...gate, resolved: true };
      },
    };
    const { requests, uncountable } = buildBatchRequests(source, "/a.fcs", [2], t);
    expect(requests.map((r) => [r.id, r.ancestor_ids])).toEqual([
      ["lym", []],
      ["b", ["lym"]],
      ["debris", []],
    ]);
    expect(requests[0].parameter_indices).toEqual([2]);
    expect(uncountable.get("t")).toBe("Not counted on this file: no FL1-A");
    expect(uncountable.get("cd4")).toBe('stats.errors.ancestorNotCounted{"parent":"T cells"}');
    const merged = mergeBatch(gates, [record("b", 5, 1), record("lym", 9, null)], uncountable, t);
    expect([...merged.keys()]).toEqual(["lym", "t", "b", "cd4"]);
    expect(merged.get("t")).toMatchObject({ count: 0, parent_count: null, error: "Not counted on this file: no FL1-A" });
  });

  test("a gate inside one the core could not count says that gate by its name, not its id", () => {
    const failed = { ...record("lym", 0, null), error: "Label set 'k' is not loaded" };
    const inside = { ...record("b", 0, 0), error: "its parent population 'lym' could not be counted: Label set 'k' is not loaded" };
    const merged = mergeBatch(gates, [failed, inside], new Map(), t);
    expect(merged.get("b")?.error).toBe('stats.errors.ancestorNotCounted{"parent":"Lymphocytes"}');
    expect(merged.get("lym")?.error).toBe("Label set 'k' is not loaded");
  });
});

describe("the CSV export", () => {
  test("text that a spreadsheet would run is defused; numbers and plain names are not", () => {
    expect(csvText('=HYPERLINK("x")')).toBe('"\'=HYPERLINK(""x"")"');
    expect(csvText("+CD3")).toBe("'+CD3");
    expect(csvText("@SUM")).toBe("'@SUM");
    expect(csvText("-12.5")).toBe("-12.5");
    expect(csvText("CD3, CD4")).toBe('"CD3, CD4"');
    expect(csvText("line\nbreak")).toBe('"line\nbreak"');
    expect(csvText("Lymphocytes")).toBe("Lymphocytes");
  });

  const file = (records: GateStatistics[]) => ({
    name: "=cmd.fcs",
    compensation: "on*",
    records: new Map(records.map((r) => [r.gate_id, r])),
    displayName: (i: number) => `P${i + 1}`,
  });
  const context = { gates, axisName: (i: number) => ["FSC", "SSC", "CD3", "CD4"][i] ?? `P${i + 1}` };

  test("'This table' has the leading cells, the parameter columns and the compensation word", () => {
    const text = tableCsv(
      [file([record("lym", 600, null), record("t", 300, 50), { ...record("cd4", 0, null), error: "x" }])],
      [populationColumn("count"), parameterColumn(2, "median")],
      context,
    );
    expect(text.split("\n")).toEqual([
      "File Name,Path,Gate Name,Type,X axis,Y axis,Count,% of Total,% of Parent,CD3 Median,Compensation",
      // A top-level gate has no parent population: its "% of Parent" cell is empty, not its share of the file.
      "'=cmd.fcs,Lymphocytes,Lymphocytes,polygon,FSC,SSC,600,60.00,,1200.00,on*",
      "'=cmd.fcs,Lymphocytes/T cells,T cells,range,CD3,,300,30.00,50.00,600.00,on*",
      "'=cmd.fcs,Lymphocytes/T cells/CD4,CD4,boolean,,,,,,,on*",
      "",
    ]);
  });

  test("'All parameters' has one row per parameter and one empty row for a gate not counted", () => {
    const text = allParametersCsv([file([record("b", 200, 33.333), { ...record("debris", 0, null), error: "x" }])], context);
    const lines = text.trimEnd().split("\n");
    expect(lines[0]).toBe(
      "File Name,Path,Gate Name,Type,X axis,Y axis,Count,% of Total,% of Parent,Marker,Detector,Mean,Median,Geo Mean,Std Dev,CV,rCV,Min,Max,Compensation",
    );
    expect(lines[1]).toBe("'=cmd.fcs,Lymphocytes/B cells,B cells,rectangle,CD3,CD4,200,20.00,33.33,P3,FL1-A,,400.00,5.00,,,,,,on*");
    expect(lines[2]).toBe("'=cmd.fcs,Debris,Debris,label,,,,,,,,,,,,,,,,on*");
  });

  test.each([
    ["table", ["run 1.fcs"], "run 1_statistics.csv"],
    ["allParameters", ["run.1.fcs"], "run.1_statistics_all_parameters.csv"],
    ["table", ["a.fcs", "b.fcs"], "2_files_statistics.csv"],
  ] as const)("the proposed name of %s for %o is %s", (kind, names, expected) => {
    expect(
      proposedCsvName(
        kind,
        names.map((name) => ({ name })),
      ),
    ).toBe(expected);
  });
});

describe("parameter columns on other files", () => {
  const parameters = (list: [string, string | null][]): FcsParameter[] => list.map(([short_name, long_name], index) => ({ index, short_name, long_name }));
  // The file the columns were chosen on: CD8 and CD4 in columns 7 and 8 (here 1 and 2).
  const chosenOn = parameters([
    ["FSC-A", null],
    ["V800-A", "CD8"],
    ["V655-A", "CD4"],
  ]);
  const cd8 = parameterColumn(1, "median", chosenOn);
  const cd4 = parameterColumn(2, "median", chosenOn);

  test.each([
    ["the same columns", chosenOn, [1, 2]],
    [
      "the channels in other columns",
      parameters([
        ["FSC-A", null],
        ["V655-A", "CD4"],
        ["SSC-A", null],
        ["V800-A", "CD8"],
      ]),
      [3, 1],
    ],
    [
      "the markers on other detectors",
      parameters([
        ["FL3-A", "cd8 "],
        ["FL4-A", "CD4"],
      ]),
      [0, 1],
    ],
    [
      "other channels in those columns, without markers",
      parameters([
        ["FSC-A", null],
        ["PerCP-Cy5-5-A", null],
        ["AmCyan-A", null],
      ]),
      [null, null],
    ],
    [
      "a channel named as one and marked as the other",
      parameters([
        ["V655-A", "CD8"],
        ["FL1-A", "CD4"],
      ]),
      [0, null],
    ],
  ])("a file with %s gives the columns' channels, or none", (_, file, expected) => {
    expect([columnIndexOn(cd8, file), columnIndexOn(cd4, file)]).toEqual(expected);
    expect(parameterIndicesOn([populationColumn("count"), cd8, cd4], file)).toEqual(expected.filter((i) => i !== null).sort());
  });

  test("a column saved without its channel keeps its index on every file", () => {
    expect(
      columnIndexOn(
        parameterColumn(2, "mean"),
        parameters([
          ["A", null],
          ["B", null],
          ["C", null],
        ]),
      ),
    ).toBe(2);
  });

  test("each file's statistics go to the columns of their channels; a missing channel leaves empty cells", () => {
    const other = parameters([
      ["FSC-A", null],
      ["V655-A", "CD4"],
      ["V800-A", "CD8"],
    ]);
    const stats = (entries: [number, number][]) => entries.map(([param_index, median]) => ({ param_index, median }));
    const records = new Map<string, GateStatistics>([
      [
        "lym",
        {
          ...record("lym", 600, null),
          parameter_stats: stats([
            [1, 40],
            [2, 80],
          ]),
        },
      ],
      ["t", { ...record("t", 0, null), parameter_stats: [], error: "Not counted on this file: no FL1-A" }],
    ]);
    const read = recordsInColumnTerms(records, [cd8, cd4], other);
    // CD8 is the file's column 2 and CD4 its column 1: the values swap places.
    expect([cellValue(read.get("lym"), cd8), cellValue(read.get("lym"), cd4)]).toEqual([80, 40]);
    expect(read.get("t")).toBe(records.get("t"));
    const without = recordsInColumnTerms(
      records,
      [cd8, cd4],
      parameters([
        ["FSC-A", null],
        ["PerCP-Cy5-5-A", null],
        ["AmCyan-A", null],
      ]),
    );
    expect([cellValue(without.get("lym"), cd8), cellValue(without.get("lym"), cd4)]).toEqual([undefined, undefined]);
    expect(cellText(cellValue(without.get("lym"), cd4), cd4, { integer: String, decimal: String })).toBe("-");
  });

  test("'This table' writes each file's own channel, empty cells where a file lacks it, under the active file's names", () => {
    const other = parameters([
      ["FSC-A", null],
      ["PerCP-Cy5-5-A", null],
      ["AmCyan-A", null],
    ]);
    const medians = {
      ...record("lym", 600, null),
      parameter_stats: [
        { param_index: 1, median: 11 },
        { param_index: 2, median: 22 },
      ],
    };
    const file = (name: string, list: FcsParameter[]) => ({
      name,
      compensation: "on",
      records: new Map([["lym", medians]]),
      displayName: (i: number) => list[i]?.short_name ?? "",
      parameters: list,
    });
    const text = tableCsv([file("a.fcs", chosenOn), file("b.fcs", other)], [cd8, cd4], {
      gates,
      axisName: (i) => chosenOn[i]?.long_name ?? "",
      axisParameters: chosenOn,
    });
    const [header, a, b] = text.trim().split("\n");
    expect(header.endsWith("CD8 Median,CD4 Median,Compensation")).toBe(true);
    expect(a.endsWith("11.00,22.00,on")).toBe(true);
    expect(b.endsWith(",,,on")).toBe(true);
    // Named on an active file that lacks the channel: the channel's own label.
    expect(shortLabel(cd4, (i) => other[i].short_name, other)).toBe("V655-A (CD4) Median");
  });
});
