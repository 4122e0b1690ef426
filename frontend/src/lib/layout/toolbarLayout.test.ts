import { describe, expect, test } from "vitest";
import { toolbarLayout } from "./toolbarLayout";

describe("the toolbar's layout", () => {
  // The parts as measured with a file open: 190 px of buttons, 150 px of labels, a 640 px
  // analysis row and 200 px at the right, 8 px apart.
  const parts = { start: 190, labels: 150, analysis: 640, end: 200, gap: 8 };
  test.each([
    [1300, { rows: false, compact: false }],
    [1196, { rows: false, compact: false }],
    [1195, { rows: false, compact: true }],
    [1046, { rows: false, compact: true }],
    [1045, { rows: true, compact: false }],
    [548, { rows: true, compact: false }],
    [547, { rows: true, compact: true }],
  ])("in %d px", (available, layout) => {
    expect(toolbarLayout({ ...parts, available })).toEqual(layout);
  });

  test("without a file there is no second row; the labels go when they do not fit", () => {
    expect(toolbarLayout({ ...parts, analysis: 0, available: 600 })).toEqual({ rows: false, compact: false });
    expect(toolbarLayout({ ...parts, analysis: 0, available: 500 })).toEqual({ rows: false, compact: true });
  });
});
