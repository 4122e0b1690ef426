// The Italian catalogue. A key it does not have yet shows its English text (see ../README.md).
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
  "gating.proposed.model.scatter",
  "common.ok",
  "common.no",
  "app.commands.categories.file",
  "app.commands.categories.gating",
  "app.about.logicleMethod",
  "workspace.fileInfo.file",
  "workspace.fileItem.compOn",
  "workspace.fileItem.compMismatch",
  "workspace.fileItem.compEdited",
  "workspace.metadata.keyword",
  "workspace.toolbar.comp",
  "workspace.toolbar.batch",
  "gating.toolbar.autoButton",
  "gating.toolbar.algorithms.kmeans",
  "gating.toolbar.algorithms.dbscan",
  "gating.toolbar.algorithms.gmm",
  "gating.cluster.kmeans",
  "gating.cluster.clustering",
  "compensation.matrix.auto",
  "compensation.auto.columns.pos",
  "compensation.auto.columns.neg",
  "plots.plotTypes.zebra",
  "plots.transforms.log",
  "plots.transforms.logicle",
  "plots.transforms.asinh",
  "plots.transforms.hyperlog",
  "plots.palettes.jet",
  "plots.palettes.viridis",
  "plots.palettes.inferno",
  "plots.container.fileLabel",
  "plots.exportSettings.unitPt",
  "stats.table.file",
  "stats.parameterStat.cv",
  "stats.parameterStat.robust_cv",
  "stats.parameterStat.min",
  "stats.parameterStat.max",
  "stats.correlation.scope",
  "stats.correlation.pearson",
  "analysis.graph.title",
  "analysis.graph.groupFile",
  "analysis.graph.groupGate",
  "analysis.graph.autoUpgradeAnova",
  "analysis.graph.autoUpgradeKruskal",
  "analysis.graph.colN",
  "analysis.graph.colCv",
  "analysis.graph.nLabel",
  "analysis.graph.cvLabel",
  "analysis.graph.minLabel",
  "analysis.graph.maxLabel",
  "analysis.graph.methodsCaption",
  "analysis.graph.tests.kruskalWallis",
  "analysis.graph.normality.colW",
  "analysis.graph.normality.colP",
  "analysis.stat.cvPercent",
  "analysis.batch.colFile",
  "analysis.dose.ec50",
  "analysis.dose.logEc50",
  "analysis.dose.rSquared",
  "copilot.actions.gx4Badge",
  "gating.proposed.level",
  "aiSettings.bedrock.profileError",
  "aiSettings.local.runtime.gpu",
  "aiSettings.local.runtime.cpu",
  "aiSettings.system.cpu",
  "aiSettings.system.ram",
  "aiSettings.system.gpu",
  "aiSettings.engine.sizeMb",
  "aiSettings.models.sourceOllama",
  "aiSettings.privacy.standard.label",
  "copilot.modes.copilot",
  "copilot.modes.tutor",
  "copilot.empty.copilotTitle",
  "copilot.context.sampleTypes.pbmc",
  "copilot.actions.gateTypes.gate",
  "aiPanels.panels.report.file",
  "aiPanels.panels.report.markdown",
  "tutor.categories.gating",
  "tutor.quiz.topics.gating",
];
