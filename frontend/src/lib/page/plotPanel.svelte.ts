// The state of one plot panel (the main plot, or one cell of the plot grid), so that its
// component only lays out controls and the plot: what the panel shows (file, parameters, the
// drill-down stack and its current view), the operations on that stack, the data source the plot
// is given, the transform suggestions of the shown file, and the panel's compact form.
//
// The main plot keeps its stack in the plot-view store, a cell in its grid cell of the layout
// store; every operation on the stack goes through `#setStack`, the one place that knows which.

import { untrack } from "svelte";
import { invoke } from "../bridge";
import type { FcsParameter } from "../files/fcsInfo";
import type { OpenFile } from "../files/openFiles.svelte";
import { lastPathSegment } from "../paths";
import { compensation, displayNames, gates, t } from "./services.svelte";
import { nextCompact, plotTitle } from "../plot/panelForm";
import type { PaletteName } from "../plot/palettes";
import { proposedSteps } from "./proposedServices.svelte";
import { gatesOnFile, populationOf } from "../plot/plotGates";
import { plotLayout, plotViews } from "./plotServices.svelte";
import type { ComparedFile, PlotSource } from "../plot/plotSource";
import { LatestAnswer } from "../plot/plotState.svelte";
import { loadSuggestions, suggestedChanges, type Suggestions } from "../plot/transformSuggestions";
import type { TransformKind } from "../transforms";
import {
  applyFocusPath,
  breadcrumbsOf,
  defaultAxes,
  focusIds,
  goUpStack,
  navigateStack,
  newRootView,
  setStackParams,
  setStackTransform,
  rebindStack,
  type PlotSettings,
  type PlotView,
  type ViewStack,
} from "../plot/viewState";

/** What the panel's component is given. */
export interface PanelProps {
  activePath: string;
  activeParameters: readonly FcsParameter[];
  files: readonly OpenFile[];
  independent: boolean;
  cellIndex: number;
}

export type PaletteKey = "densityPalette" | "contourPalette" | "zebraPalette";

export class PlotPanelState {
  /** Why the plot moved to other axes when the file changed (a computed axis the file lacks), or null. */
  axisNotice = $state<string | null>(null);
  // Set by the constructor; read only by the derived values and effects, which run after it.
  #props: () => PanelProps = () => {
    throw new Error("PlotPanelState: props read before construction");
  };

  readonly cell = $derived.by(() => {
    const p = this.#props();
    return p.independent ? plotLayout.grid[p.cellIndex] : undefined;
  });
  readonly settings = $derived<PlotSettings>(this.cell ?? plotLayout.main);
  readonly #target = $derived(this.#props().independent ? this.#props().cellIndex : ("main" as const));
  readonly #cellFileOpen = $derived.by(() => {
    const path = this.cell?.filePath;
    return path != null && this.#props().files.some((f) => f.path === path);
  });
  readonly shownPath = $derived(this.cell && this.#cellFileOpen ? this.cell.filePath! : this.#props().activePath);
  readonly shownFile = $derived(this.#props().files.find((f) => f.path === this.shownPath));
  readonly parameters = $derived(
    this.#props().independent ? (this.shownFile?.info.parameters ?? this.#props().activeParameters) : this.#props().activeParameters,
  );
  readonly stack = $derived<ViewStack>(this.cell ? this.cell.viewStack : plotViews.viewStack);
  readonly view = $derived(this.stack[this.stack.length - 1]);
  readonly populationGateId = $derived(this.view.populationGateId);
  readonly crumbs = $derived(breadcrumbsOf(this.stack, gates.gates, t("plots.breadcrumb.allEvents")));
  readonly title = $derived(
    plotTitle(
      this.shownFile?.name ?? lastPathSegment(this.shownPath),
      this.crumbs.slice(1).map((c) => c.name),
    ),
  );
  readonly kind = $derived(this.settings.plotType);
  readonly oneParameter = $derived(this.kind === "histogram" || this.kind === "overlay");
  readonly pickerParameters = $derived(this.parameters.map((p) => ({ index: p.index, displayName: this.nameOf(p.index), shortName: p.short_name })));
  readonly xName = $derived(this.nameOf(this.view.xParamIndex));
  readonly yName = $derived(this.nameOf(this.view.yParamIndex));

  // ---- what the plot is given ----
  /** While a proposed step is previewed, the main plot shows the population the step is cut inside. */
  readonly previewKey = $derived(this.#props().independent ? "" : proposedSteps.previewKey(this.shownPath));
  readonly #population = $derived(
    this.previewKey
      ? { ok: true as const, gate: proposedSteps.previewAncestorGate(this.shownPath) }
      : populationOf(gates, this.populationGateId, this.shownPath),
  );
  readonly source = $derived<PlotSource>({
    path: this.shownPath,
    gate: this.#population.ok ? this.#population.gate : null,
    populationError: this.#population.ok ? null : this.#population.error,
    populationGateId: this.populationGateId,
    spillover: compensation.spilloverArgs(this.shownPath),
    // This file's own changes: activating another file asks nothing again.
    compensationVersion: compensation.revisionOf(this.shownPath),
  });
  readonly fileGates = $derived(gatesOnFile(gates, this.shownPath));
  readonly compareOffered = $derived(this.kind === "overlay" && this.#props().files.length > 1);
  readonly compared = $derived<ComparedFile[]>(
    this.compareOffered && this.settings.compareFiles
      ? this.#props().files.flatMap((f, position) =>
          f.path === this.shownPath ? [] : [{ path: f.path, name: f.name, spillover: compensation.spilloverArgs(f.path), position }],
        )
      : [],
  );
  readonly populationName = $derived(this.populationGateId === null ? null : (gates.gates.find((g) => g.id === this.populationGateId)?.name ?? null));
  readonly paletteKey = $derived<PaletteKey>(this.kind === "contour" ? "contourPalette" : this.kind === "zebra" ? "zebraPalette" : "densityPalette");
  readonly palette = $derived<PaletteName>(this.settings[this.paletteKey]);

  // ---- transform suggestions of the shown file, on its values as compensated for the plot ----
  // Made by the constructor: it asks at once, from the props.
  readonly #suggestions: LatestAnswer<Suggestions>;
  readonly suggestions = $derived.by<Suggestions>(() => this.#suggestions.data ?? new Map());

  // ---- compact form ----
  /** The panel's width in pixels (bound by its component). */
  width = $state(0);
  compact = $state(false);

  constructor(props: () => PanelProps) {
    this.#props = props;

    // These two run when the panel is set up, before its plot is (pre-effects run when they are
    // made): the plot's first request then asks for the axes the file is shown on.
    // A cell takes the active file the first time it is shown.
    $effect.pre(() => {
      const cell = this.cell;
      const { activePath, cellIndex } = this.#props();
      if (cell && cell.filePath === null && activePath) untrack(() => plotLayout.setPanelFile(cellIndex, activePath, this.#rootFor(activePath)));
    });

    // The main plot follows the file shown: a first file is shown on its default axes, another
    // file on the channels the plot showed, where it has them.
    let last: { path: string; parameters: readonly FcsParameter[] } | null = null;
    $effect.pre(() => {
      const path = this.shownPath;
      const file = this.shownFile;
      if (this.#props().independent || !file) return;
      untrack(() => {
        const previous = last;
        last = { path, parameters: file.info.parameters };
        if (previous?.path === path) return;
        this.axisNotice = null;
        if (previous) {
          const moved = rebindStack(this.stack, previous.parameters, file.info.parameters);
          this.#setStack(moved.stack, false);
          if (moved.computedMissing.length > 0) {
            const [x, y] = defaultAxes(file.info.parameters);
            const name = (index: number) => file.info.parameters.find((p) => p.index === index)?.short_name ?? String(index);
            this.axisNotice = t("plots.container.computedAxisMissing", {
              file: file.name,
              axes: moved.computedMissing.join(", "),
              x: name(x),
              y: name(y),
            });
          }
        } else if (plotViews.untouched) {
          const [x, y] = defaultAxes(file.info.parameters);
          this.#setStack(setStackParams(this.stack, x, y), false);
        }
      });
    });

    // The main plot takes the parameters others ask it to show.
    $effect(() => {
      const requested = this.#props().independent ? null : plotViews.requestedParams;
      if (!requested) return;
      untrack(() => {
        plotViews.updateParams(requested.xParamIndex, requested.yParamIndex, { edit: false });
        plotViews.requestedParams = null;
      });
    });

    // A suggested scale replaces the one shown unless the analyst chose it.
    $effect(() => {
      const changes = suggestedChanges(this.view, this.suggestions);
      if (changes.length === 0) return;
      untrack(() => {
        let next = this.stack;
        for (const c of changes) next = setStackTransform(next, c.axis, c.kind);
        this.#setStack(next, false);
      });
    });

    $effect(() => {
      const width = this.width;
      untrack(() => (this.compact = nextCompact(this.compact, width)));
    });

    this.#suggestions = new LatestAnswer<Suggestions>(() => {
      const path = this.shownPath;
      const spillover = compensation.spilloverArgs(path);
      const key = `${path}|${compensation.compKeyOf(path)}`;
      return { key, keepSame: path, load: () => loadSuggestions(path, invoke, spillover) };
    });
  }

  nameOf(index: number): string {
    const p = this.parameters.find((q) => q.index === index);
    if (!p) return t("plots.container.parameterFallback", { index });
    return displayNames.getDisplayName(this.shownPath, index, p.short_name);
  }

  // ---- the stack ----
  /** `edit` counts the change as an edit of the analysis (the workspace's change tracking). */
  #setStack(next: ViewStack, edit: boolean): void {
    if (this.cell) plotLayout.setPanelStack(this.#props().cellIndex, next, edit);
    else plotViews.setStack(next, edit);
  }

  setParams(x: number, y: number): void {
    this.axisNotice = null;
    this.#setStack(setStackParams(this.stack, x, y), true);
  }

  /** `chosen` true marks the scale as the analyst's choice (an edit); see `setStackTransform`. */
  setTransform(axis: "x" | "y", kind: TransformKind, chosen?: boolean): void {
    this.#setStack(setStackTransform(this.stack, axis, kind, chosen), chosen === true);
  }

  pickParameter(axis: "x" | "y", index: number): void {
    if (axis === "x") this.setParams(index, this.view.yParamIndex);
    else this.setParams(this.view.xParamIndex, index);
  }

  goUp(): void {
    this.#setStack(goUpStack(this.stack), false);
  }

  navigateTo(level: number): void {
    this.#setStack(navigateStack(this.stack, level), false);
  }

  drillDown(gateId: string): void {
    if (!gates.gates.some((g) => g.id === gateId)) return;
    this.#setStack(applyFocusPath(this.stack, focusIds(gates.gates, gateId)), false);
  }

  setSetting<K extends keyof PlotSettings>(key: K, value: PlotSettings[K]): void {
    plotLayout.set(this.#target, key, value);
  }

  setFile(path: string): void {
    const { independent, cellIndex } = this.#props();
    if (independent) plotLayout.setPanelFile(cellIndex, path, this.#rootFor(path));
  }

  /** The root view a file is first shown from: its default axes. */
  #rootFor(path: string): PlotView {
    const file = this.#props().files.find((f) => f.path === path);
    return newRootView(...(file ? defaultAxes(file.info.parameters) : ([0, 1] as const)));
  }
}
