// The Korean catalogue. A key it does not have yet shows its English text (see ../README.md).
import type { CatalogueTree } from "../catalogue";
import aiPanels from "./aiPanels";
import aiSettings from "./aiSettings";
import analysis from "./analysis";
import app from "./app";
import common from "./common";
import compensation from "./compensation";
import copilot from "./copilot";
import errors from "./errors";
import gating from "./gating";
import plots from "./plots";
import settings from "./settings";
import stats from "./stats";
import tutor from "./tutor";
import updater from "./updater";
import workspace from "./workspace";

const catalogue: CatalogueTree = {
  common,
  settings,
  app,
  workspace,
  gating,
  compensation,
  plots,
  stats,
  analysis,
  aiSettings,
  copilot,
  aiPanels,
  tutor,
  updater,
  errors,
};

export default catalogue;

/** Keys whose English text is also the right text in this language. */
export const keptInEnglish: readonly string[] = [
  "copilot.messages.assistantMark",
  "settings.tabs.ai",
  "app.commands.categories.ai",
  "app.about.logicleMethod",
  "workspace.toolbar.ai",
  "gating.toolbar.algorithms.kmeans",
  "gating.toolbar.algorithms.dbscan",
  "gating.toolbar.algorithms.gmm",
  "gating.cluster.kmeans",
  "plots.transforms.logicle",
  "plots.transforms.asinh",
  "plots.transforms.hyperlog",
  "plots.palettes.jet",
  "plots.palettes.viridis",
  "plots.palettes.inferno",
  "plots.exportSettings.unitPt",
  "stats.parameterStat.std_dev",
  "stats.parameterStat.cv",
  "stats.parameterStat.robust_cv",
  "stats.correlation.scope",
  "stats.correlation.pearson",
  "analysis.graph.errorSem",
  "analysis.graph.autoUpgradeAnova",
  "analysis.graph.autoUpgradeKruskal",
  "analysis.graph.colN",
  "analysis.graph.colSd",
  "analysis.graph.colSem",
  "analysis.graph.colCv",
  "analysis.graph.nLabel",
  "analysis.graph.sdLabel",
  "analysis.graph.semLabel",
  "analysis.graph.cvLabel",
  "analysis.dose.ec50",
  "analysis.dose.logEc50",
  "analysis.dose.rSquared",
  "analysis.graph.tests.kruskalWallis",
  "analysis.graph.normality.colW",
  "analysis.graph.normality.colP",
  "analysis.stat.cvPercent",
  "analysis.batch.footerSd",
  "analysis.proliferation.colSd",
  "copilot.actions.gx4Badge",
  "aiSettings.bedrock.profileError",
  "aiSettings.local.runtime.gpu",
  "aiSettings.local.runtime.cpu",
  "aiSettings.system.cpu",
  "aiSettings.system.gpu",
  "aiSettings.models.sourceOllama",
  "copilot.modes.copilot",
  "copilot.empty.copilotTitle",
  "copilot.context.sampleTypes.pbmc",
  "aiPanels.panels.report.markdown",
  "gating.toolbar.aiButton",
  "gating.proposed.level",
  "aiSettings.engine.sizeMb",
];
