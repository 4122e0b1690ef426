// The description of the analyst's workspace that goes with every assistant request: the active
// file, every gate with its counts and axes, the plot on screen with its axis transforms, the
// compensation in force, the parameter aliases, the open files and the sample groups.

import type { SpilloverArgs } from "../bridge";
import type { FileGroup, OpenFile } from "../files/openFiles.svelte";
import { originTextForCopilot } from "../gates/origin";
import { otherGateKind, type GateCount, type GateRecord, type GateSpec } from "../gates/types";
import type { PlotView } from "../plot/viewState";
import type { GateContextEntry, WorkspaceContext } from "./types";

/** The page's stores as the context reads them. */
export interface ContextSources {
  files: readonly OpenFile[];
  activeFile: OpenFile | undefined;
  groups: readonly FileGroup[];
  gates: readonly GateRecord[];
  displayGates(path: string): GateRecord[];
  gateResult(gateId: string, path: string): GateCount | undefined;
  populationGate(gateId: string, path: string): GateSpec | null;
  currentView: PlotView | undefined;
  spilloverArgs(path: string): SpilloverArgs;
  aliases(path: string): Map<number, string>;
}

export interface ContextOptions {
  includePlot?: boolean;
  conversationId?: string;
}

type Axes = Pick<GateContextEntry, "axes" | "axis_indices">;
const NO_AXES: Axes = { axes: null, axis_indices: null };

function axesOf(gate: GateSpec | undefined, channel: (index: number) => string): Axes {
  if (!gate) return NO_AXES;
  const twoAxes = (g: { x_param_index?: unknown; y_param_index?: unknown }): Axes =>
    typeof g.x_param_index === "number" && typeof g.y_param_index === "number"
      ? { axes: `${channel(g.x_param_index)} vs ${channel(g.y_param_index)}`, axis_indices: [g.x_param_index, g.y_param_index] }
      : NO_AXES;
  switch (gate.type) {
    case "rectangle":
    case "polygon":
    case "ellipse":
    case "quadrant":
      return twoAxes(gate);
    case "range":
      return typeof gate.param_index === "number" ? { axes: channel(gate.param_index), axis_indices: [gate.param_index] } : NO_AXES;
    case "boolean":
    case "label":
      return NO_AXES;
    default:
      // A definition of no known kind has axes when it names two.
      return otherGateKind(gate, twoAxes(gate as { x_param_index?: unknown; y_param_index?: unknown }));
  }
}

export function workspaceContextFrom(sources: ContextSources, options: ContextOptions = {}): WorkspaceContext {
  const active = sources.activeFile;
  const path = active?.path ?? null;
  const bound = new Map((path ? sources.displayGates(path) : sources.gates).map((g) => [g.id, g.gate]));
  const channel = (index: number) => active?.info.parameters.find((p) => p.index === index)?.short_name ?? `[${index}]`;

  const gates: GateContextEntry[] = sources.gates.map((record) => {
    const result = path ? sources.gateResult(record.id, path) : undefined;
    let population: GateSpec | null = null;
    if (path) {
      try {
        population = sources.populationGate(record.id, path);
      } catch (error) {
        console.warn(`[workspaceContext] could not resolve population for gate ${record.id}:`, error);
      }
    }
    const { axes, axis_indices } =
      record.gate.type === "label"
        ? { axes: `label population ${record.gate.code} of set ${record.gate.set_id}`, axis_indices: null }
        : axesOf(bound.get(record.id), channel);
    return {
      id: record.id,
      name: record.name,
      gate_type: record.gate.type,
      parent_id: record.parentId ?? null,
      event_count: result?.count ?? null,
      percent_of_parent: result ? (result.percentOfParent ?? result.percent ?? null) : null,
      axes,
      axis_indices,
      population_gate: population,
      origin: originTextForCopilot(record),
      this_conversation: options.conversationId !== undefined && record.origin?.conversationId === options.conversationId,
    };
  });

  const view = sources.currentView;
  const spillover = path ? sources.spilloverArgs(path) : {};
  const aliases = path ? [...sources.aliases(path)].map(([index, alias]) => ({ index, alias })) : [];
  const byId = new Map(sources.files.map((f) => [f.id, f.path]));

  return {
    active_file_path: path,
    gates,
    current_plot:
      options.includePlot === false || !view
        ? null
        : {
            x_parameter: view.xParamIndex,
            y_parameter: view.yParamIndex,
            // The axes as drawn, so that the assistant reads the data on the plot's own scales.
            x_transform: view.xTransform,
            y_transform: view.yTransform,
          },
    spillover_channels: spillover.spilloverChannels ?? null,
    spillover_values: spillover.spilloverValues ?? null,
    parameter_aliases: aliases.length > 0 ? aliases : null,
    open_files: sources.files.map((f) => ({ name: f.name, path: f.path })),
    sample_groups: sources.groups.map((g) => ({
      id: g.id,
      name: g.name,
      file_paths: g.fileIds.flatMap((id) => (byId.has(id) ? [byId.get(id) as string] : [])),
    })),
  };
}
