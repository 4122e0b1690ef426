import { describe, expect, test, vi } from "vitest";
import { PREFERENCE_DEFAULTS, Preferences, RecentFiles, RecentWorkspaces } from "./preferences.svelte";

describe("preferences", () => {
  test("a stored field is taken over and the others keep their defaults; saving writes all ten", () => {
    localStorage.setItem("morvantix-preferences", '{"defaultDpi": 300}');
    const prefs = new Preferences();
    expect(prefs.defaultDpi).toBe(300);
    expect(prefs.defaultMaxEvents).toBe(50000);
    prefs.save();
    expect(JSON.parse(localStorage.getItem("morvantix-preferences")!)).toEqual({ ...PREFERENCE_DEFAULTS, defaultDpi: 300 });
  });

  test.each(["not json", "[1,2]", "null", "42"])("a stored %s gives the defaults", (stored) => {
    localStorage.setItem("morvantix-preferences", stored);
    const prefs = new Preferences();
    expect(prefs.autoSaveInterval).toBe(30);
    expect(prefs.defaultBackground).toBe("white");
  });

  test("reset writes the defaults; a failing storage is ignored", () => {
    const prefs = new Preferences();
    prefs.autoSaveInterval = 0;
    prefs.reset();
    expect(prefs.autoSaveInterval).toBe(30);
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => prefs.save()).not.toThrow();
  });
});

describe("recent lists", () => {
  test("reopening moves an entry to the top; the sixteenth file pushes out the oldest", () => {
    const recent = new RecentFiles();
    for (let i = 1; i <= 15; i++) recent.addFile(`/d/f${i}.fcs`);
    recent.addFile("/d/f3.fcs");
    expect(recent.files.map((f) => f.name).slice(0, 2)).toEqual(["f3.fcs", "f15.fcs"]);
    expect(recent.files).toHaveLength(15);
    recent.addFile("/d/f16.fcs");
    expect(recent.files).toHaveLength(15);
    expect(recent.files.some((f) => f.path === "/d/f1.fcs")).toBe(false);
    expect(new RecentFiles().files[0].path).toBe("/d/f16.fcs");
  });

  test("paths differing in case or slashes are different entries; removing drops exact matches", () => {
    const recent = new RecentWorkspaces();
    recent.addWorkspace("C:\\w\\A.mgws");
    recent.addWorkspace("c:/w/a.mgws");
    expect(recent.files).toHaveLength(2);
    recent.removeWorkspace("c:/w/a.mgws");
    expect(recent.files.map((f) => f.path)).toEqual(["C:\\w\\A.mgws"]);
  });

  test("unreadable entries are dropped when loading", () => {
    localStorage.setItem(
      "morvantix-recent-files",
      JSON.stringify([{ path: "/a.fcs", name: "a.fcs", lastOpened: "2024-01-01T00:00:00Z" }, { path: 3 }, "x", null]),
    );
    expect(new RecentFiles().files.map((f) => f.path)).toEqual(["/a.fcs"]);
    localStorage.setItem("morvantix-recent-files", "{");
    expect(new RecentFiles().files).toEqual([]);
  });
});
