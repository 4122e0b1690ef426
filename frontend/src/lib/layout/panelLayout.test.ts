import { describe, expect, test } from "vitest";
import { PanelLayout, bottomPanelDragSize, plotAreaMinHeight } from "./panelLayout.svelte";

describe("panel sizes", () => {
  test("a stored size outside its bounds is ignored and stays in storage", () => {
    localStorage.setItem("morvantix.copilotWidth", "700");
    localStorage.setItem("morvantix.sidebarWidth", "300");
    localStorage.setItem("morvantix.statsCollapsed", "yes");
    localStorage.setItem("morvantix.correlationCollapsed", "true");
    const layout = new PanelLayout();
    expect(layout.size("copilot")).toBe(340);
    expect(layout.size("sidebar")).toBe(300);
    expect(localStorage.getItem("morvantix.copilotWidth")).toBe("700");
    expect(layout.isCollapsed("stats")).toBe(false);
    expect(layout.isCollapsed("correlation")).toBe(true);
  });

  test.each([
    [600, 150, 150],
    [300, 96, 120],
    [2000, 192, 224],
    [0, 192, 224],
  ])("default heights in a window %d px high", (height, stats, correlation) => {
    const layout = new PanelLayout();
    expect(layout.preferredHeight("stats", height)).toBe(stats);
    expect(layout.preferredHeight("correlation", height)).toBe(correlation);
  });

  test("resizing clamps and stores; resetting returns to the window-dependent default", () => {
    const layout = new PanelLayout();
    layout.resize("copilot", 100, -1);
    expect(layout.size("copilot")).toBe(280);
    expect(localStorage.getItem("morvantix.copilotWidth")).toBe("280");
    layout.setSize("stats", 400);
    expect(layout.preferredHeight("stats", 600)).toBe(400);
    layout.reset("stats");
    expect(localStorage.getItem("morvantix.statsHeight")).toBeNull();
    expect(layout.preferredHeight("stats", 600)).toBe(150);
    layout.toggleCollapsed("stats");
    expect(localStorage.getItem("morvantix.statsCollapsed")).toBe("true");
  });
});

describe("bottom panels and the plots", () => {
  test("dragging up grows a panel only by the room above the plots' minimum", () => {
    const drag = (delta: number, room: number) => bottomPanelDragSize({ preferred: 150, rendered: 150, delta, sign: -1, min: 96, max: 640, room });
    expect(drag(-1000, 200)).toBe(350);
    expect(drag(-1000, 5000)).toBe(640);
    expect(drag(1000, 200)).toBe(96);
    expect(drag(-10.4, 200)).toBe(160);
  });

  test("a panel drawn smaller than it prefers grows from its drawn height", () => {
    expect(bottomPanelDragSize({ preferred: 300, rendered: 200, delta: -20, sign: -1, min: 96, max: 640, room: 100 })).toBe(220);
  });

  test.each([
    [400, [150, 200], 2, 460],
    [400, [300], 1, 380],
    [0, [150], 1, 0],
    [400, [], 1, 0],
  ])("a grid %d px high with cells %j in %d rows asks for %d px", (grid, cells, rows, expected) => {
    expect(plotAreaMinHeight(grid, cells, rows)).toBe(expected);
  });
});
