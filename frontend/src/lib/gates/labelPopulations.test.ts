import { describe, expect, test } from "vitest";
import { GateStore } from "./gateStore.svelte";
import { addLabelPopulations, defaultLabelColumn, markerParameters, type LabelColumn } from "./labelPopulations";
import { makeOrigin } from "./origin";

const column = (index: number, distinctInSample: number, length = 10): LabelColumn => ({
  index,
  name: `Column ${index + 1}`,
  sample: Array.from({ length }, (_, i) => String(i)),
  distinctInSample,
});

describe("the default label column", () => {
  test.each([
    { what: "the repeating column with the fewest distinct values", columns: [column(0, 10), column(1, 4), column(2, 3), column(3, 3)], chosen: 2 },
    { what: "an event id (all distinct) is passed over for a column that repeats", columns: [column(0, 10), column(1, 7)], chosen: 1 },
    { what: "a constant column does not count as labels; then the last column", columns: [column(0, 1), column(1, 10)], chosen: 1 },
    { what: "no columns, no choice", columns: [], chosen: null },
  ])("$what", ({ columns, chosen }) => {
    expect(defaultLabelColumn(columns)).toBe(chosen);
  });
});

test("markers only: measured parameters that are not scatter or time", () => {
  const parameters = [
    { index: 0, short_name: "FSC-A" },
    { index: 1, short_name: " ssc-h" },
    { index: 2, short_name: "Time" },
    { index: 3, short_name: "FL1-A" },
    { index: 4, short_name: "TIMEX" },
    { index: 5, short_name: "UMAP1", derived: true },
  ];
  expect(markerParameters(parameters)).toEqual([3, 4]);
});

describe("label gates of a label set", () => {
  const origin = makeOrigin("imported", { format: "labels" });
  const summary = {
    setId: "labels-00ff",
    populations: [
      { code: 0, name: "T cells" },
      { code: 1, name: "B cells" },
    ],
  };

  test("importing the same set twice leaves one set; a clash with another gate takes a suffix", () => {
    let n = 0;
    const store = new GateStore({ makeId: () => `id-${++n}` });
    store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 }, name: "B cells" });
    addLabelPopulations(store, summary, origin);
    addLabelPopulations(store, summary, origin);
    expect(store.gates.map((g) => g.name)).toEqual(["B cells", "T cells", "B cells (2)"]);
    expect(store.gates.filter((g) => g.gate.type === "label").every((g) => g.parentId === null && g.origin?.format === "labels")).toBe(true);
    store.undo();
    expect(store.gates.map((g) => g.name)).toEqual(["B cells", "T cells", "B cells (2)"]);
    store.undo();
    expect(store.gates.map((g) => g.name)).toEqual(["B cells"]);
  });
});
