// The workspace context of the page as it stands: the open files, the gates with their counts,
// the main plot, the compensation in force and the parameter aliases.

import { plotViews } from "./plotServices.svelte";
import { compensation, displayNames, gates, openFiles } from "./services.svelte";
import type { WorkspaceContext } from "../ai/types";
import { workspaceContextFrom, type ContextOptions } from "../ai/workspaceContext";

/** The context every assistant request sends (the Copilot turn gives its conversation id). */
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
