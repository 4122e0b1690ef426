// The English catalogue: the source of every other language and the fallback for missing keys.
import type { CatalogueTree } from "../catalogue";
import { nestKeys } from "../catalogue";
import { englishErrorTexts } from "../../bridge/coreErrors";
import app from "./app";
import common from "./common";
import compensation from "./compensation";
import { gateCopilotTexts, gating, workspaceToolbar } from "./gating";
import { plots } from "./other";
import settings from "./settings";
import stats from "./stats";
import workspace from "./workspace";

const en: CatalogueTree = {
  common,
  settings,
  app,
  workspace: { ...workspace, toolbar: workspaceToolbar },
  gating,
  compensation,
  plots,
  stats,
  copilot: gateCopilotTexts,
  // The core's failure texts, in the words of the rules that recognise them.
  errors: nestKeys(englishErrorTexts, "errors"),
};

export default en;
