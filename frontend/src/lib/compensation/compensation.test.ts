import { describe, expect, test } from "vitest";
import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import { CompensationStore, matrixFits } from "./compensation.svelte";

const matrix = (valid = true, values = [1, 0.1, 0, 1]): SpilloverMatrix => ({
  channels: ["FL1-A", "fl2-a"],
  values,
  size: 2,
  is_valid: valid,
});
const info = (names: string[], warnings: FcsInfo["warnings"] = []): FcsInfo => ({
  total_events: 10,
  parameter_count: names.length,
  sample_name: null,
  parameters: names.map((short_name, index) => ({ index, short_name, long_name: index === 1 ? "CD3" : null })),
  has_compensation: true,
  warnings,
});

describe("compensation per file", () => {
  test("a file's own usable matrix is switched on by default; an unusable one is not", () => {
    const store = new CompensationStore();
    store.ensureDefaults([
      { path: "/a.fcs", embedded: matrix(true) },
      { path: "/b.fcs", embedded: matrix(false) },
    ]);
    store.activate("/a.fcs");
    expect(store.isApplied).toBe(true);
    expect(store.spilloverArgs()).toEqual({ spilloverChannels: ["FL1-A", "fl2-a"], spilloverValues: [1, 0.1, 0, 1] });
    store.activate("/b.fcs");
    expect(store.isApplied).toBe(false);
    expect(store.spilloverArgs()).toEqual({});
  });

  test("the badge follows the state, the fit and the file's warnings", () => {
    const store = new CompensationStore();
    store.ensureDefaults([{ path: "/a.fcs", embedded: matrix() }]);
    store.activate("/a.fcs");
    expect(store.statusOf("/a.fcs", info(["FL1-A", "FL2-A"]))).toBe("on");
    expect(store.statusOf("/a.fcs", info(["FL1-A", "FL3-A"]))).toBe("mismatch");
    store.ensureDefaults([{ path: "/c.fcs", embedded: null }]);
    store.activate("/c.fcs");
    store.applyActiveMatrixTo(["/c.fcs"]);
    expect(store.statusOf("/c.fcs", info(["FL1-A", "FL2-A"]))).toBe(null);
    store.activate("/a.fcs");
    store.applyActiveMatrixTo(["/c.fcs", "/c.fcs"]);
    expect(store.statusOf("/c.fcs", info(["FL1-A", "FL2-A"]))).toBe("on");
    const unreadable = info(["FL1-A"], [{ kind: "legacy_comp_unsupported", message: "m" }]);
    expect(store.statusOf("/d.fcs", unreadable)).toBe("unreadable");
    store.toggleApplied();
    expect(store.statusOf("/a.fcs", info(["FL1-A", "FL2-A"]))).toBe(null);
  });

  test("a matrix fits when each channel names a parameter, by either name, in any case", () => {
    expect(matrixFits(matrix(), info(["fl1-a", "FL2-A"]))).toBe(true);
    expect(matrixFits({ ...matrix(), channels: ["CD3"] }, info(["FSC-A", "FL1-A"]))).toBe(true);
    expect(matrixFits(matrix(), info(["FL1-A"]))).toBe(false);
  });
});
