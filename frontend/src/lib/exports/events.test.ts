import { describe, expect, test } from "vitest";
import { englishText as t } from "../gates/texts";
import { batchExportEvents, batchTargets, eventsFileName, exportEvents, type EventsExportDeps } from "./events";

describe("names of event exports", () => {
  test("a single export proposes {base}_{gate}.csv, a slash in the gate name kept for the dialog to judge", () => {
    expect(eventsFileName("sample.01.fcs", "CD4/CD8")).toBe("sample.01_CD4/CD8.csv");
    expect(eventsFileName("sample", null)).toBe("sample_events.csv");
  });

  test.each([
    {
      what: "same base names get distinct files",
      names: ["a.fcs", "a.FCS", "A.fcs", "a.fcs"],
      files: ["a_events.csv", "a_events_2.csv", "A_events_3.csv", "a_events_4.csv"],
    },
    {
      what: "display names cannot leave the folder",
      names: ["../../etc/passwd.fcs", "..\\up.fcs", "x/../../y.fcs"],
      files: [".._.._etc_passwd_events.csv", ".._up_events.csv", "x_.._.._y_events.csv"],
    },
    {
      what: "control characters and empty names",
      names: ["a\u0000b\nc.fcs", ".fcs", "  .fcs", "..fcs"],
      files: ["a_b_c_events.csv", ".fcs_events.csv", "file_events.csv", "file_events_2.csv"],
    },
    {
      what: "a name that looks like a numbered one does not collide",
      names: ["a_events_2.fcs", "a.fcs", "a.fcs"],
      files: ["a_events_2_events.csv", "a_events.csv", "a_events_2.csv"],
    },
  ])("$what", ({ names, files }) => {
    const targets = batchTargets("/out", names);
    expect(targets).toEqual(files.map((f) => `/out/${f}`));
    expect(new Set(targets.map((p) => p.toLowerCase())).size).toBe(names.length);
    expect(targets.every((p) => p.lastIndexOf("/") === 4)).toBe(true);
  });

  test("a folder ending in a separator is not doubled", () => {
    expect(batchTargets("/out/", ["a.fcs"])).toEqual(["/out/a_events.csv"]);
    expect(batchTargets("C:\\out\\", ["a.fcs"])).toEqual(["C:\\out\\a_events.csv"]);
  });
});

function harness(answers: (number | Error)[]) {
  const calls: Record<string, unknown>[] = [];
  const shown: [string, string][] = [];
  const deps: EventsExportDeps = {
    t,
    invoke: async <T>(_command: string, args?: unknown) => {
      calls.push(args as Record<string, unknown>);
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next as T;
    },
    saveDialog: async () => "/out/x.csv",
    folderDialog: async () => "/out",
    populationGate: (id) => (id === "g" ? { type: "range", param_index: 0, min: 0, max: 1 } : null),
    gateName: (id) => (id === "g" ? "Lymphs" : null),
    spilloverArgs: (path) => (path === "/b.fcs" ? { spilloverChannels: ["FL1-A"], spilloverValues: [1] } : {}),
    formatNumber: (n) => n.toLocaleString("en"),
    status: (text, kind) => void shown.push([kind, text]),
  };
  return { deps, calls, shown };
}

describe("exporting events", () => {
  test("one gate's population, then the count shown", async () => {
    const h = harness([12345]);
    await exportEvents(h.deps, { path: "/a.fcs", name: "a.fcs" }, "g");
    expect(h.calls[0]).toEqual({ path: "/a.fcs", outputPath: "/out/x.csv", gate: { type: "range", param_index: 0, min: 0, max: 1 }, parameterIndices: null });
    expect(h.shown).toEqual([
      ["progress", "Exporting…"],
      ["success", "Exported 12,345 events"],
    ]);
  });

  test("a gate that is gone fails without writing", async () => {
    const h = harness([]);
    await exportEvents(h.deps, { path: "/a.fcs", name: "a.fcs" }, "gone");
    expect(h.calls).toEqual([]);
    expect(h.shown.at(-1)).toEqual(["failure", "Export failed: Selected gate not found."]);
  });

  test("a batch sums the counts with each file's compensation; the first failure stops it", async () => {
    const files = [
      { path: "/a.fcs", name: "s.fcs" },
      { path: "/b.fcs", name: "s.fcs" },
      { path: "/c.fcs", name: "c.fcs" },
    ];
    const ok = harness([1, 1000]);
    await batchExportEvents(ok.deps, files.slice(0, 2));
    expect(ok.calls.map((c) => c.outputPath)).toEqual(["/out/s_events.csv", "/out/s_events_2.csv"]);
    expect(ok.calls[1]).toMatchObject({ spilloverChannels: ["FL1-A"], gate: null });
    expect(ok.shown.at(-1)).toEqual(["success", "Exported 1,001 events from 2 files"]);

    const failing = harness([5, new Error("Parent directory does not exist: /out")]);
    await batchExportEvents(failing.deps, files);
    expect(failing.calls.length).toBe(2);
    expect(failing.shown.at(-1)).toEqual(["failure", "Batch export failed: Parent directory does not exist: /out"]);
  });
});
