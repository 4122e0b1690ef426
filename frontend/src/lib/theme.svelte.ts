// The dark and light appearance: the class on the root element that the style sheets key on, and
// the colour sets handed to the plot and chart drawing code.

import { readStored, writeStored } from "./storage";

export type ThemeName = "dark" | "light";
export const THEME_KEY = "morvantix-theme";

export interface PlotTheme {
  backgroundColor: number;
  plotBackgroundColor: number;
  axisColor: number;
  gridColor: number;
  textColor: number;
  pointColor: number;
  pointAlpha: number;
}

export interface ChartTheme {
  background: string;
  grid: string;
  axis: string;
  textPrimary: string;
  textSecondary: string;
  textMuted: string;
  markOutline: string;
  markContrast: string;
  markHalo: string;
  bracket: string;
  accent: string;
  accentAlt: string;
  series: string[];
  sequential: { from: string; to: string };
}

export const PLOT_THEMES: Record<ThemeName, PlotTheme> = {
  dark: {
    backgroundColor: 0x1a1a2e,
    plotBackgroundColor: 0x16213e,
    axisColor: 0x888888,
    gridColor: 0x2a2a4e,
    textColor: 0xeeeeee,
    pointColor: 0x4fc3f7,
    pointAlpha: 0.5,
  },
  light: {
    backgroundColor: 0xffffff,
    plotBackgroundColor: 0xf5f5f5,
    axisColor: 0x666666,
    gridColor: 0xd0d0d0,
    textColor: 0x1a1a2e,
    pointColor: 0x1565c0,
    pointAlpha: 0.5,
  },
};

export const CHART_THEMES: Record<ThemeName, ChartTheme> = {
  dark: {
    background: "#16213e",
    grid: "#2a2a4e",
    axis: "#888888",
    textPrimary: "#eeeeee",
    textSecondary: "#b0b0b0",
    textMuted: "#888888",
    markOutline: "#cccccc",
    markContrast: "#ffffff",
    markHalo: "#1a1a2e",
    bracket: "#999999",
    accent: "#4fc3f7",
    accentAlt: "#ffb74d",
    series: ["#3987e5", "#d95926", "#199e70", "#c98500", "#d55181", "#008300", "#9085e9", "#e66767"],
    sequential: { from: "#1f4b7a", to: "#a8d5f7" },
  },
  light: {
    background: "#f5f5f5",
    grid: "#d0d0d0",
    axis: "#666666",
    textPrimary: "#1a1a2e",
    textSecondary: "#4a4a4a",
    textMuted: "#666666",
    markOutline: "#555555",
    markContrast: "#ffffff",
    markHalo: "#1a1a2e",
    bracket: "#777777",
    accent: "#1976d2",
    accentAlt: "#c26a00",
    series: ["#2a78d6", "#eb6834", "#1baf7a", "#eda100", "#e87ba4", "#008300", "#4a3aa7", "#e34948"],
    sequential: { from: "#cfe3f7", to: "#0d47a1" },
  },
};

/** Figures are exported light on white whatever the screen shows. */
export const EXPORT_CHART_THEME: ChartTheme = { ...CHART_THEMES.light, background: "#ffffff" };

function isThemeName(value: unknown): value is ThemeName {
  return value === "dark" || value === "light";
}

export class ThemeStore {
  current = $state<ThemeName>("dark");
  isDark = $derived(this.current === "dark");
  plotTheme = $derived(PLOT_THEMES[this.current]);
  chartTheme = $derived(CHART_THEMES[this.current]);

  /** The stored choice wins; without one a system preference for light selects light. */
  constructor(prefersLight: () => boolean = systemPrefersLight) {
    const stored = readStored(THEME_KEY);
    this.current = isThemeName(stored) ? stored : prefersLight() ? "light" : "dark";
    this.applyToDocument();
  }

  set(theme: ThemeName): void {
    this.current = theme;
    writeStored(THEME_KEY, theme);
    this.applyToDocument();
  }

  toggle(): void {
    this.set(this.current === "dark" ? "light" : "dark");
  }

  applyToDocument(): void {
    if (typeof document === "undefined") return;
    const root = document.documentElement.classList;
    root.add(this.current);
    root.remove(this.current === "dark" ? "light" : "dark");
  }
}

function systemPrefersLight(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: light)").matches;
}

function channels(hex: string): number[] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** `count` colours from the theme's sequential start to its end, evenly spaced. */
export function sequentialColors(theme: ChartTheme, count: number): string[] {
  if (count <= 0) return [];
  if (count === 1) return [theme.sequential.to];
  const from = channels(theme.sequential.from);
  const to = channels(theme.sequential.to);
  return Array.from({ length: count }, (_, i) => {
    const rgb = from.map((f, c) => Math.round(f + ((to[c] - f) * i) / (count - 1)));
    return "#" + rgb.map((v) => v.toString(16).padStart(2, "0")).join("");
  });
}
