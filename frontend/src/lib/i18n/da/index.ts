// The Danish catalogue. A key it does not have yet shows its English text (see ../README.md).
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
  "common.ok", "common.stop", "settings.tabs.ai", "app.commands.categories.gating", "app.commands.categories.ai",
  "app.sidebar.gates", "app.shortcuts.sections.gates", "app.about.version", "app.about.logicleMethod",
  "app.about.notices.version", "workspace.persistence.gates", "workspace.toolbar.batch",
  "workspace.toolbar.proliferation", "workspace.toolbar.ai", "gating.gateTypes.polygon", "gating.gateTypes.ellipse",
  "gating.toolbar.autoButton", "gating.toolbar.tools.polygon", "gating.toolbar.tools.ellipse",
  "gating.toolbar.algorithms.kmeans", "gating.toolbar.algorithms.dbscan", "gating.toolbar.algorithms.gmm",
  "gating.list.operation", "gating.cluster.kmeans", "gating.cluster.seed", "compensation.matrix.auto",
  "compensation.auto.columns.pos", "compensation.auto.columns.neg", "compensation.auto.columns.posMfi",
  "compensation.auto.columns.negMfi", "compensation.auto.columns.median", "plots.plotTypes.label",
  "plots.plotTypes.zebra", "plots.plotTypes.histogram", "plots.transforms.log", "plots.transforms.logicle",
  "plots.transforms.asinh", "plots.transforms.hyperlog", "plots.palettes.jet", "plots.palettes.viridis",
  "plots.palettes.inferno", "plots.container.parameterFallback", "plots.grid.layout", "plots.grid.format",
  "plots.exportSettings.unitPt", "stats.addStat.population", "stats.table.population", "stats.parameterStat.median",
  "stats.parameterStat.std_dev", "stats.parameterStat.cv", "stats.parameterStat.robust_cv", "stats.correlation.scope",
  "stats.correlation.pearson", "analysis.graph.title", "analysis.graph.parameter", "analysis.graph.gatePopulation",
  "analysis.graph.addGates", "analysis.graph.groupGate", "analysis.graph.errorSem", "analysis.graph.autoUpgradeAnova",
  "analysis.graph.autoUpgradeKruskal", "analysis.graph.colN", "analysis.graph.colMedian", "analysis.graph.colSd",
  "analysis.graph.colSem", "analysis.graph.colCv", "analysis.graph.nLabel", "analysis.graph.sdLabel",
  "analysis.graph.semLabel", "analysis.graph.cvLabel", "analysis.graph.methodsCaption",
  "analysis.graph.chartTypes.violin", "analysis.graph.centers.median", "analysis.graph.tests.mannWhitney",
  "analysis.graph.tests.kruskalWallis", "analysis.graph.normality.colW", "analysis.graph.normality.colP",
  "analysis.stat.median", "analysis.stat.cvPercent", "analysis.batch.gates", "analysis.batch.parameter",
  "analysis.batch.footerSd", "analysis.dose.population", "analysis.dose.mfiParameter", "analysis.dose.ec50",
  "analysis.dose.logEc50", "analysis.dose.rSquared", "analysis.dose.model", "analysis.dose.paramFallback",
  "analysis.dose.mfiStats.median", "analysis.proliferation.colSd", "analysis.embedding.seed",
  "copilot.actions.gx4Badge", "updater.actions.download",
  "gating.proposed.level", "gating.toolbar.aiButton", "aiSettings.model.label", "aiSettings.bedrock.region",
  "aiSettings.bedrock.profileError", "aiSettings.local.runtime.gpu", "aiSettings.local.runtime.cpu",
  "aiSettings.system.cpu", "aiSettings.system.ram", "aiSettings.system.gpu", "aiSettings.system.gpuValue",
  "aiSettings.engine.sizeMb", "aiSettings.models.sourceOllama", "aiSettings.models.download",
  "aiSettings.ollama.start", "aiSettings.actions.testOllama", "aiSettings.privacy.standard.label",
  "copilot.modes.copilot", "copilot.input.send", "copilot.input.gateCount",
  "copilot.context.experimentTypes.proliferation", "copilot.context.sampleTypes.pbmc",
  "copilot.context.sampleTypes.tumor", "copilot.actions.gateTypes.polygon", "copilot.actions.gateTypes.ellipse",
  "copilot.actions.gateTypes.gate", "aiPanels.panels.gates", "aiPanels.panels.report.download",
  "aiPanels.panels.report.markdown", "aiPanels.card.modelLabel", "aiPanels.shared.gateTypes.polygon",
  "aiPanels.shared.gateTypes.ellipse", "tutor.categories.gating", "tutor.quiz.topics.gating", "tutor.quiz.hint",
];
