import { describe, expect, test } from "vitest";
import { DisplayNameStore } from "./displayNames.svelte";
import type { FcsInfo } from "./fcsInfo";
import { OpenFilesStore } from "./openFiles.svelte";

function info(events = 100, extra: Partial<FcsInfo> = {}): FcsInfo {
  return {
    total_events: events,
    parameter_count: 2,
    sample_name: null,
    parameters: [
      { index: 0, short_name: "FSC-A", long_name: null },
      { index: 1, short_name: "FL1-A", long_name: " CD3 " },
    ],
    has_compensation: false,
    warnings: [],
    ...extra,
  };
}

/** A store whose core answers `open_fcs_file` after `release()` is called for that path. */
function harness(failing = new Set<string>()) {
  const calls: { command: string; args: unknown }[] = [];
  const waiting = new Map<string, () => void>();
  const names = new DisplayNameStore();
  const store = new OpenFilesStore(names, (async (command: string, args: { path: string }) => {
    calls.push({ command, args });
    if (command !== "open_fcs_file") return null;
    if (failing.has(args.path)) throw "Failed to open FCS file: I/O error: No such file or directory (os error 2)";
    await new Promise<void>((resolve) => waiting.set(args.path, resolve));
    return info();
  }) as never);
  const release = async (path: string) => {
    for (let i = 0; i < 20 && !waiting.has(path); i++) await Promise.resolve();
    waiting.get(path)?.();
    waiting.delete(path);
  };
  const open = async (path: string) => {
    const opening = store.openFile(path);
    await release(path);
    return opening;
  };
  return { store, names, calls, release, open };
}

describe("opening files", () => {
  test("another spelling of an open file only makes it active, without a second call", async () => {
    const { store, calls, open } = harness();
    expect(await open("c:/data/a.fcs")).toBe(true);
    expect(await open("/x/b.fcs")).toBe(true);
    expect(await store.openFile("C:\\Data\\A.fcs")).toBe(false);
    expect(store.files).toHaveLength(2);
    expect(store.activeFile?.path).toBe("c:/data/a.fcs");
    expect(calls.filter((c) => c.command === "open_fcs_file")).toHaveLength(2);
  });

  test("two concurrent opens of one file open it once", async () => {
    const { store, calls, release } = harness();
    const first = store.openFile("/d/a.fcs");
    const second = store.openFile("/d/./a.fcs");
    await release("/d/a.fcs");
    expect(await first).toBe(true);
    expect(await second).toBe(false);
    expect(store.files).toHaveLength(1);
    expect(calls).toHaveLength(1);
    expect(store.isLoading).toBe(false);
  });

  test("a failure sets the error, is rethrown and leaves no entry", async () => {
    const { store } = harness(new Set(["/gone.fcs"]));
    await expect(store.openFile("/gone.fcs")).rejects.toMatch(/os error 2/);
    expect(store.error).toMatch(/^Failed to open FCS file/);
    expect(store.files).toEqual([]);
  });

  test("a file keeps its path as given, its markers and its notices", async () => {
    const { store, names, release } = harness();
    const opening = store.addFile("/d/../d/Sample 1.fcs");
    await release("/d/../d/Sample 1.fcs");
    await opening;
    const [file] = store.files;
    expect(file).toMatchObject({ path: "/d/../d/Sample 1.fcs", name: "Sample 1.fcs" });
    expect(names.getDisplayName(file.path, 1, "FL1-A")).toBe("CD3");
    expect(names.getDisplayName(file.path, 0, "FSC-A")).toBe("FSC-A");
    expect(store.fileNotices).toEqual([]);
  });
});

describe("closing, selection and groups", () => {
  async function threeFiles() {
    const h = harness();
    for (const p of ["/a.fcs", "/b.fcs", "/c.fcs"]) await h.open(p);
    return h;
  }

  test("closing the active last file makes the new last file active; closing the only file leaves none", async () => {
    const { store, calls } = await threeFiles();
    const [a, b, c] = store.files;
    store.closeFile(c.id);
    expect(store.activeFileId).toBe(b.id);
    expect(calls.at(-1)).toEqual({ command: "evict_fcs_file", args: { path: "/c.fcs" } });
    store.setActiveFile(a.id);
    store.closeFile(a.id);
    expect(store.activeFileId).toBe(b.id);
    store.closeFile(b.id);
    expect(store.activeFileId).toBeNull();
  });

  test("a file moved between groups belongs to one group; closing removes it everywhere", async () => {
    const { store } = await threeFiles();
    const [a, b] = store.files;
    const g1 = store.createGroup("Day 0");
    const g2 = store.createGroup("Day 1");
    store.addToGroup(g1, [a.id, a.id, b.id]);
    store.moveToGroup(g2, [a.id]);
    expect(store.groups.map((g) => g.fileIds)).toEqual([[b.id], [a.id]]);
    expect(store.ungroupedFiles.map((f) => f.path)).toEqual(["/c.fcs"]);
    store.removeFromGroups(a.id);
    expect(store.groups[1].fileIds).toEqual([]);
    store.toggleSelection(b.id);
    store.closeFiles([b.id]);
    expect(store.groups[0].fileIds).toEqual([]);
    expect(store.selectedFileIds.size).toBe(0);
    store.deleteGroup(g1);
    expect(store.groups.map((g) => g.name)).toEqual(["Day 1"]);
  });
});
