import { describe, expect, test, vi } from "vitest";
import { DisplayNameStore } from "./displayNames.svelte";

const channels = [
  { index: 0, originalName: "FSC-A" },
  { index: 1, originalName: "FL1-A" },
  { index: 2, originalName: "FL2-A" },
];

describe("display names", () => {
  test("alias, then marker, then detector name", () => {
    const names = new DisplayNameStore();
    names.registerMarkers("/a.fcs", [
      { index: 1, long_name: "CD3" },
      { index: 2, long_name: "  " },
    ]);
    expect(names.getDisplayName("/a.fcs", 1, "FL1-A")).toBe("CD3");
    expect(names.getDisplayName("/a.fcs", 2, "FL2-A")).toBe("FL2-A");
    names.setAlias("/a.fcs", 1, "FL1-A", "T cells");
    expect(names.getDisplayName("/a.fcs", 1, "FL1-A")).toBe("T cells");
  });

  test.each([["FL1-A"], ["   "], [""]])("entering %j removes the alias", (alias) => {
    const names = new DisplayNameStore();
    names.setAlias("/a.fcs", 1, "FL1-A", "CD3");
    names.setAlias("/a.fcs", 1, "FL1-A", alias);
    expect(names.hasAliases("/a.fcs")).toBe(false);
  });

  test("a template made on another panel maps nothing here; one from the same panel maps by detector", () => {
    const names = new DisplayNameStore();
    names.setAlias("/a.fcs", 1, "FL1-A", "CD3");
    names.saveAsTemplate("/a.fcs", "T panel", channels);
    expect(names.getAppliedTemplate("/a.fcs")).toBe("T panel");
    names.applyTemplate("/b.fcs", "T panel", [{ index: 0, originalName: "B1-A" }]);
    expect(names.getFileAliases("/b.fcs").size).toBe(0);
    names.applyTemplate("/c.fcs", "T panel", [{ index: 5, originalName: "FL1-A" }]);
    expect([...names.getFileAliases("/c.fcs")]).toEqual([[5, "CD3"]]);
    names.saveAsTemplate("/empty.fcs", "nothing", channels);
    expect(names.getTemplates()).toEqual(["T panel"]);
  });

  test("moving aliases keeps those already at the target", () => {
    const names = new DisplayNameStore();
    names.setAlias("/old.fcs", 1, "FL1-A", "CD3");
    names.setAlias("/new.fcs", 1, "FL1-A", "CD4");
    names.moveFileAliases("/old.fcs", "/new.fcs");
    expect(names.getDisplayName("/new.fcs", 1, "")).toBe("CD4");
    expect(names.hasAliases("/old.fcs")).toBe(false);
  });

  test("exports round-trip; an unreadable import changes nothing", () => {
    const names = new DisplayNameStore();
    names.setAlias("/a.fcs", 2, "FL2-A", "CD8");
    names.saveAsTemplate("/a.fcs", "p", channels);
    const aliases = names.exportFileAliases();
    expect(JSON.parse(aliases)).toEqual({ "/a.fcs": { aliases: { "2": "CD8" }, appliedTemplate: "p" } });
    const other = new DisplayNameStore();
    other.importFileAliases(aliases);
    other.importTemplates(names.exportTemplates());
    expect(other.getDisplayName("/a.fcs", 2, "")).toBe("CD8");
    expect([...other.getTemplate("p")!.mappings]).toEqual([["FL2-A", "CD8"]]);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    other.importFileAliases("{not json");
    expect(log).toHaveBeenCalledWith("Failed to import file aliases:", expect.anything());
    expect(other.getDisplayName("/a.fcs", 2, "")).toBe("CD8");
  });
});
