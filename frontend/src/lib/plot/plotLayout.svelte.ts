// The plot layout: one plot or a grid of two or four, the settings of the main plot, and four
// grid cells, each with its own file, settings and drill-down stack.

import { defaultSettings, GRID_CELLS, newCell, newRootView, type GridCell, type Layout, type PlotSettings, type PlotView, type ViewStack } from "./viewState";

export type SettingsTarget = "main" | number;

export class PlotLayoutStore {
  layout = $state<Layout>("1x1");
  main = $state<PlotSettings>(defaultSettings());
  grid = $state<GridCell[]>(Array.from({ length: GRID_CELLS }, newCell));
  revision = $state(0);

  setLayout(layout: Layout): void {
    if (layout === this.layout) return;
    this.layout = layout;
    this.revision += 1;
  }

  settingsOf(target: SettingsTarget): PlotSettings | undefined {
    return target === "main" ? this.main : this.grid[target];
  }

  set<K extends keyof PlotSettings>(target: SettingsTarget, key: K, value: PlotSettings[K]): void {
    const current = this.settingsOf(target);
    if (!current || current[key] === value) return;
    if (target === "main") this.main = { ...this.main, [key]: value };
    else this.#replaceCell(target, { ...this.grid[target], [key]: value });
    this.revision += 1;
  }

  #replaceCell(index: number, cell: GridCell): void {
    this.grid = this.grid.map((c, i) => (i === index ? cell : c));
  }

  /** A cell's new file, shown from a new root view (`root`, by default on the first two parameters). */
  setPanelFile(index: number, path: string, root: PlotView = newRootView()): void {
    const cell = this.grid[index];
    if (!cell || cell.filePath === path) return;
    this.#replaceCell(index, { ...cell, filePath: path, viewStack: [root] });
    this.revision += 1;
  }

  setPanelStack(index: number, stack: ViewStack, edit = true): void {
    const cell = this.grid[index];
    if (!cell || cell.viewStack === stack) return;
    this.#replaceCell(index, { ...cell, viewStack: stack });
    if (edit) this.revision += 1;
  }

  navigatePanel(index: number, stack: ViewStack): void {
    this.setPanelStack(index, stack, false);
  }

  /** Rewrites the file of the cells that showed `from` (a relocated file). */
  relocateFile(from: string, to: string): void {
    if (!this.grid.some((c) => c.filePath === from)) return;
    this.grid = this.grid.map((c) => (c.filePath === from ? { ...c, filePath: to } : c));
  }

  reset(): void {
    this.layout = "1x1";
    this.main = defaultSettings();
    this.grid = Array.from({ length: GRID_CELLS }, newCell);
  }

  restore(state: { layout: Layout; main: PlotSettings; grid: GridCell[] }): void {
    this.layout = state.layout;
    this.main = { ...state.main };
    const cells = state.grid.slice(0, GRID_CELLS);
    while (cells.length < GRID_CELLS) cells.push(newCell());
    this.grid = cells;
  }
}
