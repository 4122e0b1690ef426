import { describe, expect, test, vi } from "vitest";
import type { LoadProgress } from "./openFiles.svelte";
import { createDropHandler, ignoredDropText, isNotFoundError, openFcsFiles, splitDroppedPaths } from "./openRoutine";

const t = (key: string, params?: Record<string, unknown>) => `${key} ${JSON.stringify(params ?? {})}`;

describe("opening several files", () => {
  test("one failure of three is summed up, and gates are counted on the two that opened", async () => {
    const progress: (LoadProgress | null)[] = [];
    const evaluated: string[] = [];
    const errors: string[] = [];
    const result = await openFcsFiles(["/d/a.fcs", "C:\\d\\bad.fcs", "/d/c.fcs"], {
      openFile: async (path) => {
        if (path.includes("bad")) throw "Failed to open FCS file: FCS parsing error: bad header";
        return true;
      },
      addRecent: () => {},
      hasGates: () => true,
      evaluateAllGates: async (path) => void evaluated.push(path),
      setProgress: (p) => progress.push(p),
      setError: (text) => errors.push(text),
      t,
    });
    expect(result.opened).toEqual(["/d/a.fcs", "/d/c.fcs"]);
    expect(evaluated).toEqual(["/d/a.fcs", "/d/c.fcs"]);
    expect(progress).toEqual([
      { current: 1, total: 3, name: "a.fcs" },
      { current: 2, total: 3, name: "bad.fcs" },
      { current: 3, total: 3, name: "c.fcs" },
      null,
    ]);
    expect(errors).toEqual([
      `app.open.someFailed ${JSON.stringify({ failed: 1, total: 3, details: "bad.fcs: Failed to open FCS file: FCS parsing error: bad header" })}`,
    ]);
  });

  test("a single path shows its own failure; a file already open is not counted again", async () => {
    const errors: string[] = [];
    const evaluate = vi.fn(async () => {});
    const callbacks = {
      openFile: async (path: string) => {
        if (path === "/x.fcs") throw "Failed to open FCS file: I/O error: gone";
        return false;
      },
      addRecent: vi.fn(),
      hasGates: () => true,
      evaluateAllGates: evaluate,
      setProgress: () => {},
      setError: (text: string) => errors.push(text),
      t,
    };
    await openFcsFiles(["/x.fcs"], callbacks);
    expect(errors).toEqual(["Failed to open FCS file: I/O error: gone"]);
    await openFcsFiles(["/open.fcs"], callbacks);
    expect(callbacks.addRecent).toHaveBeenCalledWith("/open.fcs");
    expect(evaluate).not.toHaveBeenCalled();
  });

  test.each([
    ["Failed to open FCS file: I/O error: No such file or directory (os error 2)", true],
    ["open failed: ENOENT: no such file", true],
    ["The system cannot find the file specified. (os error 2)", true],
    ["I/O error (os error 21)", false],
    ["XENOENTX", false],
    ["Failed to open FCS file: FCS parsing error: bad", false],
  ])("%j is a file-not-found text: %s", (text, expected) => {
    expect(isNotFoundError(text)).toBe(expected);
  });
});

describe("dropping files", () => {
  test("FCS paths are kept once; the rest only counts when nothing else was dropped", () => {
    expect(splitDroppedPaths(["/d/a.FCS", "/d/notes.txt", "/d/a.FCS", "", "/d/.fcs"])).toEqual({
      fcs: ["/d/a.FCS"],
      ignored: ["notes.txt", ".fcs"],
    });
  });

  test("five ignored files name three and count the others", () => {
    const names = ["1.txt", "2.txt", "3.txt", "4.txt", "5.txt"];
    expect(ignoredDropText(names, t)).toBe(`app.open.ignoredDropMore ${JSON.stringify({ files: "1.txt, 2.txt, 3.txt", more: 2 })}`);
    expect(ignoredDropText(names.slice(0, 2), t)).toBe(`app.open.ignoredDrop ${JSON.stringify({ files: "1.txt, 2.txt" })}`);
  });

  test("the drop handler opens FCS files and reports a drop of nothing but other files", () => {
    const seen: unknown[] = [];
    const handle = createDropHandler({
      setDragOver: (on) => seen.push(["over", on]),
      open: (paths) => seen.push(["open", paths]),
      setError: (text) => seen.push(["error", text.split(" ")[0]]),
      t,
    });
    handle({ type: "enter", paths: [] });
    handle({ type: "drop", paths: ["/a.fcs", "/b.csv"] });
    handle({ type: "drop", paths: ["/b.csv"] });
    expect(seen).toEqual([
      ["over", true],
      ["over", false],
      ["open", ["/a.fcs"]],
      ["over", false],
      ["error", "app.open.ignoredDrop"],
    ]);
  });
});
