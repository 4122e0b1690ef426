// The drill-down stack of the main plot: which population it shows and, at each level, which
// parameters and axis transforms. The gates panel, proposed steps and approved assistant
// actions move the main plot through this store.

import { otherGateKind } from "../gates/types";
import { gatesOnFile, type PlotGateSource } from "./plotGates";
import type { TransformKind } from "../transforms";
import {
  applyFocusPath,
  breadcrumbsOf,
  focusIds,
  goUpStack,
  navigateStack,
  newRootView,
  setStackParams,
  setStackTransform,
  stackWithoutGate,
  type Breadcrumb,
  type PlotView,
  type ViewStack,
} from "./viewState";

export interface RequestedParams {
  xParamIndex: number;
  yParamIndex: number;
}

export class PlotViewStore {
  viewStack = $state<ViewStack>([newRootView()]);
  revision = $state(0);
  requestedParams = $state<RequestedParams | null>(null);
  /** No one has set the stack up yet (a new page, or one reset): a file's first plot takes its default axes. */
  untouched = $state(true);
  currentView = $derived<PlotView>(this.viewStack[this.viewStack.length - 1]);
  currentPopulationGateId = $derived<string | null>(this.currentView.populationGateId);
  readonly #gates: PlotGateSource;
  readonly #allEvents: () => string;

  constructor(gates: PlotGateSource, allEventsLabel: () => string) {
    this.#gates = gates;
    this.#allEvents = allEventsLabel;
  }

  setStack(stack: ViewStack, edit: boolean): void {
    if (stack === this.viewStack) return;
    this.viewStack = stack;
    this.untouched = false;
    if (edit) this.revision += 1;
  }

  restore(stack: ViewStack): void {
    this.viewStack = stack.length > 0 ? stack : [newRootView()];
    this.untouched = stack.length === 0;
  }

  getBreadcrumbs(): Breadcrumb[] {
    return breadcrumbsOf(this.viewStack, this.#gates.gates, this.#allEvents());
  }

  #exists(id: string): boolean {
    return this.#gates.gates.some((g) => g.id === id);
  }

  drillDown(gateId: string): void {
    if (!this.#exists(gateId)) return;
    this.setStack(applyFocusPath(this.viewStack, focusIds(this.#gates.gates, gateId)), false);
  }

  /** Shows the population a gate was drawn in, on the gate's own parameters. */
  viewGate(gateId: string, path: string): void {
    const record = this.#gates.gates.find((g) => g.id === gateId);
    if (!record) return;
    if (record.parentId && this.#exists(record.parentId)) this.drillDown(record.parentId);
    else this.reset();
    const shown = gatesOnFile(this.#gates, path).find((g) => g.id === gateId) ?? record;
    const definition = shown.gate;
    if (!definition) return;
    const onAxes = (x: number, y: number) => (this.requestedParams = { xParamIndex: x, yParamIndex: y });
    switch (definition.type) {
      case "rectangle":
      case "polygon":
      case "ellipse":
      case "quadrant":
        onAxes(definition.x_param_index, definition.y_param_index);
        break;
      case "range":
        onAxes(definition.param_index, this.currentView.yParamIndex);
        break;
      case "boolean":
      case "label":
        break;
      default: {
        // A definition of no known kind is shown on the two parameters it names, if any.
        const other = otherGateKind(definition, definition as { x_param_index?: number; y_param_index?: number });
        if ("x_param_index" in other) onAxes(other.x_param_index as number, other.y_param_index as number);
      }
    }
  }

  navigateTo(level: number): void {
    this.setStack(navigateStack(this.viewStack, level), false);
  }

  goUp(): void {
    this.setStack(goUpStack(this.viewStack), false);
  }

  reset(): void {
    this.navigateTo(0);
  }

  updateParams(x: number, y: number, options: { edit?: boolean } = {}): void {
    this.setStack(setStackParams(this.viewStack, x, y), options.edit !== false);
  }

  updateTransform(axis: "x" | "y", kind: TransformKind, options: { chosen?: boolean } = {}): void {
    this.setStack(setStackTransform(this.viewStack, axis, kind, options.chosen), options.chosen === true);
  }

  handleGateDeleted(gateId: string): void {
    this.setStack(stackWithoutGate(this.viewStack, gateId), false);
  }
}
