// The workspace service connected to the page's stores: what a saved workspace holds of each of
// them, and how each is emptied and restored when a workspace is opened.

import { tick } from "svelte";
import { appDataFile, invoke, messageBox, openFileDialog, saveFileDialog } from "../bridge";
import { GATE_PALETTE } from "../gates/gateStore.svelte";
import { rebuildQuadrantGroups, writeGateRecord } from "../gates/records";
import type { GateRecord } from "../gates/types";
import { plotLayout, plotViews } from "./plotServices.svelte";
import { readViewSections, writeViewSections } from "../plot/viewsWorkspace";
import {
  compensation,
  displayNames,
  gates,
  language,
  openFiles,
  preferences,
  recentWorkspaces,
  statsTable,
  updater,
  versionInfo,
  workspace,
} from "./services.svelte";
import { readStatsSection, writeStatsSection } from "../statistics/statsTable.svelte";
import { isObject, type Json, type JsonObject } from "../workspace/document";
import type { WorkspaceDeps } from "../workspace/workspace.svelte";

/**
 * A saved gate as the gate store takes it: entries without a text id or a gate definition are
 * left out, and a missing name, colour or parent is filled in.
 */
export function readGateRecords(saved: readonly JsonObject[]): GateRecord[] {
  const records: GateRecord[] = [];
  for (const entry of saved) {
    const gate = entry.gate;
    if (typeof entry.id !== "string" || !isObject(gate) || typeof gate.type !== "string") {
      console.warn("A saved gate is unreadable and was left out:", entry);
      continue;
    }
    records.push({
      ...(entry as unknown as GateRecord),
      name: typeof entry.name === "string" ? entry.name : entry.id,
      color: typeof entry.color === "string" ? entry.color : GATE_PALETTE[records.length % GATE_PALETTE.length],
      parentId: typeof entry.parentId === "string" ? entry.parentId : null,
    });
  }
  return rebuildQuadrantGroups(records.map(writeGateRecord));
}

const parametersOf = (path: string | null) => (path === null ? openFiles.activeFile : openFiles.findByPath(path))?.info.parameters;

/** The parameters saved channel references are read against: the active file's, else the first file's. */
const restoreParameters = () => (openFiles.activeFile ?? openFiles.files[0])?.info.parameters ?? [];

export function pageWorkspaceDeps(): WorkspaceDeps {
  return {
    call: invoke,
    ask: messageBox,
    openDialog: openFileDialog,
    saveDialog: saveFileDialog,
    appDataFile,
    afterUpdate: async () => {
      await tick();
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
    files: openFiles,
    gates: {
      records: () => gates.gates.map((g) => writeGateRecord(g) as unknown as JsonObject),
      hasLabelGates: () => gates.gates.some((g) => g.gate.type === "label"),
      clear: () => {
        gates.restoreGates([]);
        gates.clearHistory();
      },
      restore: (saved) => {
        const records = readGateRecords(saved);
        if (records.length > 0) gates.restoreGates(records);
        gates.clearHistory();
      },
      evaluateAll: (path) => gates.evaluateAllGates(path),
    },
    compensation,
    aliases: displayNames,
    views: {
      write: () => {
        const sections = writeViewSections({
          stack: plotViews.viewStack,
          layout: plotLayout.layout,
          main: plotLayout.main,
          grid: plotLayout.grid,
          parametersOf,
        });
        return sections as unknown as { plotView: Json; views: Json };
      },
      reset: () => {
        plotViews.restore([]);
        plotLayout.reset();
      },
      restore: (doc) => {
        const restored = readViewSections(doc, gates.gates);
        plotViews.restore(restored.stack);
        plotLayout.restore(restored);
        plotViews.requestedParams = restored.requestedParams;
      },
      relocateFile: (from, to) => plotLayout.relocateFile(from, to),
    },
    stats: {
      write: () => writeStatsSection(statsTable, parametersOf(null)) as unknown as Json,
      reset: () => statsTable.reset(),
      restore: (section) => {
        const settings = readStatsSection(section, restoreParameters());
        if (settings) statsTable.restore(settings);
      },
    },
    recent: recentWorkspaces,
    autoSaveInterval: () => preferences.autoSaveInterval,
    programVersion: () => versionInfo.version,
    update: { available: () => updater.updateFound, updateNow: () => void updater.updateNow() },
    formatWhen: (iso) => language.formatDate(iso, { dateStyle: "medium", timeStyle: "short" }),
  };
}

/** Connects the page's workspace service; called once by the main page. */
export function connectWorkspace(): void {
  workspace.connect(pageWorkspaceDeps());
}
