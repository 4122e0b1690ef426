// The English catalogue: the source of every other language and the fallback for missing keys.
import type { CatalogueTree } from "../catalogue";
import { nestKeys } from "../catalogue";
import { englishErrorTexts } from "../../bridge/coreErrors";
import { englishBackendTexts } from "../backendMessages";
import aiPanels from "./aiPanels";
import aiSettings from "./aiSettings";
import analysis from "./analysis";
import app from "./app";
import common from "./common";
import compensation from "./compensation";
import copilotTexts from "./copilot";
import correlation from "./correlation";
import { gateCopilotTexts, gating, workspaceToolbar } from "./gating";
import { cluster, createPopulations, exchangeList, gatingMl, labels } from "./gatingExchange";
import { analysisTexts, eventsToolbar } from "./exports";
import { embedding, exportFile, exportSettings, gridExport, plotContainer } from "./figures";
import { plots } from "./other";
import settings from "./settings";
import stats from "./stats";
import tutor from "./tutor";
import updater from "./updater";
import workspace from "./workspace";

/** The two trees as one; where both have a group, its entries of both. */
function merged(a: CatalogueTree, b: CatalogueTree | undefined): CatalogueTree {
  const out: CatalogueTree = { ...a };
  for (const [name, value] of Object.entries(b ?? {})) {
    const mine = out[name];
    out[name] =
      mine && typeof mine === "object" && typeof value === "object" && !("other" in mine) ? merged(mine as CatalogueTree, value as CatalogueTree) : value;
  }
  return out;
}

// The texts of the core's AI messages, in the words of the rules that recognise them.
const backendTexts = englishBackendTexts();

const en: CatalogueTree = {
  common,
  settings,
  app,
  workspace: { ...workspace, toolbar: { ...workspaceToolbar, ...eventsToolbar } },
  gating: { ...gating, list: { ...gating.list, ...exchangeList }, gatingMl, labels, cluster, createPopulations },
  compensation,
  plots: {
    ...plots,
    container: { ...plots.container, ...plotContainer },
    exportSettings: { ...plots.exportSettings, ...exportSettings },
    exportFile,
    grid: { ...plots.grid, ...gridExport },
  },
  stats: { ...stats, correlation },
  // The analysis tools' texts hold the events export's gate-not-found text too.
  analysis: { ...analysisTexts, ...analysis, embedding },
  aiSettings: merged(aiSettings, backendTexts.aiSettings as CatalogueTree),
  copilot: merged(merged(copilotTexts as CatalogueTree, gateCopilotTexts), backendTexts.copilot as CatalogueTree),
  aiPanels,
  tutor,
  updater,
  // The core's failure texts, in the words of the rules that recognise them.
  errors: nestKeys(englishErrorTexts, "errors"),
};

export default en;
