// Sizes of the resizable panels, remembered in local storage: the sidebar and Copilot widths and
// the heights of the two bottom panels, which can also be collapsed.

import { readStored, removeStored, writeStored } from "../storage";

export type PanelId = "sidebar" | "copilot" | "stats" | "correlation";
export type BottomPanelId = "stats" | "correlation";

interface PanelSpec {
  key: string;
  initial: number;
  min: number;
  max: number;
  collapsible: boolean;
}

export const PANELS: Record<PanelId, PanelSpec> = {
  sidebar: { key: "sidebarWidth", initial: 256, min: 180, max: 560, collapsible: false },
  copilot: { key: "copilotWidth", initial: 340, min: 280, max: 640, collapsible: false },
  stats: { key: "statsHeight", initial: 192, min: 96, max: 640, collapsible: true },
  correlation: { key: "correlationHeight", initial: 224, min: 120, max: 640, collapsible: true },
};

export const STORAGE_PREFIX = "morvantix.";
/** A default bottom-panel height takes at most this share of the window height. */
const DEFAULT_HEIGHT_SHARE = 0.25;

interface PanelState {
  size: number;
  userSet: boolean;
  collapsed: boolean;
}

const IDS = Object.keys(PANELS) as PanelId[];

export class PanelLayout {
  #panels = $state<Record<PanelId, PanelState>>(
    Object.fromEntries(IDS.map((id) => [id, { size: PANELS[id].initial, userSet: false, collapsed: false }])) as Record<PanelId, PanelState>,
  );

  constructor() {
    for (const id of IDS) {
      const spec = PANELS[id];
      const stored = readStored(STORAGE_PREFIX + spec.key);
      const value = stored === null || stored.trim() === "" ? NaN : Number(stored);
      const state = this.#panels[id];
      if (Number.isFinite(value) && value >= spec.min && value <= spec.max) {
        state.size = value;
        state.userSet = true;
      }
      if (spec.collapsible) state.collapsed = readStored(`${STORAGE_PREFIX}${id}Collapsed`) === "true";
    }
  }

  size(id: PanelId): number {
    return this.#panels[id].size;
  }

  bounds(id: PanelId): { min: number; max: number } {
    return { min: PANELS[id].min, max: PANELS[id].max };
  }

  /** A bottom panel's height: the user's size, else its initial size within a quarter of the window. */
  preferredHeight(id: PanelId, windowHeight: number): number {
    const { size, userSet } = this.#panels[id];
    if (userSet) return size;
    const spec = PANELS[id];
    if (!(windowHeight > 0)) return spec.initial;
    return Math.max(spec.min, Math.min(spec.initial, Math.round(windowHeight * DEFAULT_HEIGHT_SHARE)));
  }

  resize(id: PanelId, delta: number, sign = 1): void {
    this.setSize(id, this.#panels[id].size + delta * sign);
  }

  setSize(id: PanelId, value: number): void {
    const spec = PANELS[id];
    const clamped = Math.min(spec.max, Math.max(spec.min, value));
    const state = this.#panels[id];
    if (clamped === state.size && state.userSet) return;
    state.size = clamped;
    state.userSet = true;
    writeStored(STORAGE_PREFIX + spec.key, String(clamped));
  }

  isCollapsed(id: PanelId): boolean {
    return this.#panels[id].collapsed;
  }

  toggleCollapsed(id: PanelId): void {
    const state = this.#panels[id];
    state.collapsed = !state.collapsed;
    writeStored(`${STORAGE_PREFIX}${id}Collapsed`, String(state.collapsed));
  }

  reset(id: PanelId): void {
    const state = this.#panels[id];
    state.size = PANELS[id].initial;
    state.userSet = false;
    removeStored(STORAGE_PREFIX + PANELS[id].key);
  }
}

/** The height a drag of a bottom panel's separator asks for. */
export function bottomPanelDragSize(input: {
  preferred: number;
  rendered: number;
  delta: number;
  sign: number;
  min: number;
  max: number;
  room: number;
}): number {
  const { preferred, rendered, delta, sign, min, max, room } = input;
  const base = rendered > 0 && rendered < preferred - 1 ? rendered : preferred;
  const cap = Math.min(max, base + Math.max(0, room));
  const next = Math.min(cap, base + delta * sign);
  return Math.round(Math.max(min, next));
}

/** The minimum height the plot grid asks for so that each plot keeps a usable size. */
export function plotAreaMinHeight(gridHeight: number, cellHeights: number[], rows: number): number {
  if (!(gridHeight > 0) || cellHeights.length === 0) return 0;
  const target = rows > 1 ? 180 : 280;
  const shortfall = Math.max(...cellHeights.map((h) => target - h));
  return Math.max(0, Math.ceil(gridHeight + Math.max(1, rows) * shortfall));
}
