// The workspace context from the page's own stores, as every assistant request sends it.

import { compensation, displayNames, gates, openFiles } from "../services.svelte";
import { plotViews } from "../plot/plotServices.svelte";
import type { WorkspaceContext } from "./types";
import { workspaceContextFrom, type ContextOptions } from "./workspaceContext";

export function buildWorkspaceContext(options: ContextOptions = {}): WorkspaceContext {
  return workspaceContextFrom(
    {
      files: openFiles.files,
      activeFile: openFiles.activeFile,
      groups: openFiles.groups,
      gates: gates.gates,
      displayGates: (path) => gates.displayGates(path),
      gateResult: (id, path) => gates.getGateResult(id, path),
      populationGate: (id, path) => gates.getPopulationGate(id, path),
      currentView: plotViews.currentView,
      spilloverArgs: (path) => compensation.spilloverArgs(path),
      aliases: (path) => displayNames.getFileAliases(path),
    },
    options,
  );
}
