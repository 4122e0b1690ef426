import { describe, expect, test } from "vitest";
import { toolbarLayout } from "./toolbarLayout";

describe("the toolbar's layout", () => {
  // The parts as measured with a file open: 190 px of buttons, 150 px of labels, a 640 px
  // analysis row and 200 px at the right, 8 px apart.
  const parts = { start: 190, labels: 150, analysis: 640, end: 200, gap: 8 };
  test.each([
    [1300, { rows: false, compact: false, menu: false, nameBelow: false }],
    [1196, { rows: false, compact: false, menu: false, nameBelow: false }],
    [1195, { rows: false, compact: true, menu: false, nameBelow: false }],
    [1046, { rows: false, compact: true, menu: false, nameBelow: false }],
    [1045, { rows: true, compact: false, menu: false, nameBelow: false }],
    [548, { rows: true, compact: false, menu: false, nameBelow: false }],
    [547, { rows: true, compact: true, menu: false, nameBelow: false }],
  ])("in %d px", (available, layout) => {
    expect(toolbarLayout({ ...parts, available })).toEqual(layout);
  });

  test("without a file there is no second row; the labels go when they do not fit", () => {
    expect(toolbarLayout({ ...parts, analysis: 0, available: 600 })).toEqual({ rows: false, compact: false, menu: false, nameBelow: false });
    expect(toolbarLayout({ ...parts, analysis: 0, available: 500 })).toEqual({ rows: false, compact: true, menu: false, nameBelow: false });
  });

  test("before a second row, the launchers go into a menu, then the workspace name goes below", () => {
    // The launchers give up 100 px, the name 80 px; one compact row needs 1046 px.
    const more = { ...parts, launchers: 100, name: 80 };
    expect(toolbarLayout({ ...more, available: 1046 })).toEqual({ rows: false, compact: true, menu: false, nameBelow: false });
    expect(toolbarLayout({ ...more, available: 1045 })).toEqual({ rows: false, compact: true, menu: true, nameBelow: false });
    expect(toolbarLayout({ ...more, available: 946 })).toEqual({ rows: false, compact: true, menu: true, nameBelow: false });
    expect(toolbarLayout({ ...more, available: 945 })).toEqual({ rows: false, compact: true, menu: true, nameBelow: true });
    expect(toolbarLayout({ ...more, available: 866 })).toEqual({ rows: false, compact: true, menu: true, nameBelow: true });
    expect(toolbarLayout({ ...more, available: 865 })).toEqual({ rows: true, compact: false, menu: false, nameBelow: false });
    // Without launchers the name goes below at once.
    expect(toolbarLayout({ ...parts, name: 80, available: 1045 })).toEqual({ rows: false, compact: true, menu: false, nameBelow: true });
  });
});
