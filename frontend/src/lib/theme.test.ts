import { describe, expect, test } from "vitest";
import { CHART_THEMES, ThemeStore, sequentialColors } from "./theme.svelte";

describe("the theme", () => {
  test.each([
    ["light", false, "light"],
    ["dark", true, "dark"],
    ["blue", true, "light"],
    [null, false, "dark"],
  ])("stored %s with a system preference for light %s gives %s", (stored, prefersLight, expected) => {
    if (stored) localStorage.setItem("morvantix-theme", stored);
    expect(new ThemeStore(() => prefersLight).current).toBe(expected);
  });

  test("toggling stores the choice and switches the colour sets", () => {
    const theme = new ThemeStore(() => false);
    expect(localStorage.getItem("morvantix-theme")).toBeNull();
    theme.toggle();
    expect(localStorage.getItem("morvantix-theme")).toBe("light");
    expect(theme.plotTheme.backgroundColor).toBe(0xffffff);
    expect(theme.chartTheme.accent).toBe("#1976d2");
  });

  test("sequential colours", () => {
    expect(sequentialColors(CHART_THEMES.dark, 0)).toEqual([]);
    expect(sequentialColors(CHART_THEMES.dark, 1)).toEqual(["#a8d5f7"]);
    expect(sequentialColors(CHART_THEMES.dark, 2)).toEqual(["#1f4b7a", "#a8d5f7"]);
    expect(sequentialColors(CHART_THEMES.dark, 3)[1]).toBe("#6490b9");
  });
});
