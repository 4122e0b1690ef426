// The Dutch catalogue. A key it does not have yet shows its English text (see ../README.md).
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
  updater,
  errors,
  tutor,
};

export default catalogue;

/** Keys whose English text is also the right text in this language. */
export const keptInEnglish: readonly string[] = [
  "gating.proposed.model.singlets",
  "common.ok", "common.events", "settings.tabs.ai", "settings.tabs.updates", "app.commands.categories.gating",
  "app.commands.categories.ai", "app.commands.categories.help", "app.sidebar.gates", "app.toolbar.preview",
  "app.toolbar.help", "app.shortcuts.sections.gates", "app.about.logicleMethod", "app.about.notices.component",
  "app.about.notices.nativeComponent", "workspace.fileInfo.events", "workspace.fileInfo.parameters",
  "workspace.fileInfo.compensation", "workspace.fileItem.events", "workspace.fileItem.compOn",
  "workspace.fileItem.compMismatch", "workspace.fileItem.compEdited", "workspace.parameterEditor.detector",
  "workspace.parameterEditor.marker", "workspace.persistence.gates", "workspace.toolbar.comp",
  "workspace.toolbar.correlation", "workspace.toolbar.batch", "workspace.toolbar.proliferation", "workspace.toolbar.ai",
  "gating.gateTypes.label", "gating.toolbar.autoButton", "gating.toolbar.clustersK", "gating.toolbar.algorithms.kmeans",
  "gating.toolbar.algorithms.dbscan", "gating.toolbar.algorithms.gmm", "gating.labels.fileFilter",
  "gating.cluster.kmeans", "gating.cluster.clusters", "gating.cluster.seed", "compensation.matrix.auto",
  "compensation.auto.columns.pos", "compensation.auto.columns.neg", "plots.plotTypes.label", "plots.plotTypes.scatter",
  "plots.plotTypes.zebra", "plots.plotTypes.contour", "plots.plotTypes.histogram", "plots.plotTypes.overlay",
  "plots.transforms.log", "plots.transforms.logicle", "plots.transforms.asinh", "plots.transforms.hyperlog",
  "plots.palettes.jet", "plots.palettes.viridis", "plots.palettes.inferno", "plots.container.parameterFallback",
  "plots.events.count", "plots.exportSettings.unitPt", "stats.addStat.parameters", "stats.parameterStat.std_dev",
  "stats.parameterStat.cv", "stats.parameterStat.robust_cv", "stats.parameterStat.min", "stats.parameterStat.max",
  "stats.correlation.scope", "stats.correlation.pearson", "analysis.graph.title", "analysis.graph.parameter",
  "analysis.graph.addGates", "analysis.graph.groupGate", "analysis.graph.errorSem", "analysis.graph.autoUpgradeAnova",
  "analysis.graph.autoUpgradeKruskal", "analysis.graph.colEvents", "analysis.graph.colN", "analysis.graph.colSd",
  "analysis.graph.colSem", "analysis.graph.colCv", "analysis.graph.nLabel", "analysis.graph.sdLabel",
  "analysis.graph.semLabel", "analysis.graph.cvLabel", "analysis.graph.minLabel", "analysis.graph.maxLabel",
  "analysis.graph.methodsCaption", "analysis.graph.chartTypes.box", "analysis.graph.postHocMethods.tukeyHsd",
  "analysis.graph.postHocMethods.tukeyKramer", "analysis.graph.tests.kruskalWallis", "analysis.graph.normality.colW",
  "analysis.graph.normality.colP", "analysis.graph.methods.exact", "analysis.stat.cvPercent", "analysis.batch.gates",
  "analysis.batch.parameter", "analysis.batch.footerSd", "analysis.dose.mfiParameter",
  "analysis.dose.concentrationPlaceholder", "analysis.dose.parameters", "analysis.dose.ec50", "analysis.dose.logEc50",
  "analysis.dose.rSquared", "analysis.dose.model", "analysis.dose.paramFallback", "analysis.proliferation.colEvents",
  "analysis.proliferation.colSd", "analysis.embedding.seed", "copilot.actions.gx4Badge", "updater.actions.later",
  "updater.settings.title",
  "aiSettings.models.sourceOllama", "aiSettings.bedrock.profileError",
  "gating.proposed.level", "gating.proposed.extraCapped", "gating.proposed.extra", "gating.toolbar.aiButton", "aiSettings.model.label", "aiSettings.local.runtime.gpu", "aiSettings.local.runtime.cpu", "aiSettings.local.runtime.withLog", "aiSettings.system.cpu", "aiSettings.system.ram", "aiSettings.system.gpu", "aiSettings.system.gpuValue", "aiSettings.engine.sizeMb", "copilot.modes.copilot", "copilot.modes.tutor", "copilot.empty.copilotTitle", "copilot.input.context", "copilot.input.gateCount", "copilot.context.sampleTypes.pbmc", "copilot.context.sampleTypes.tumor", "copilot.context.speciesOptions.rat", "copilot.actions.gateTypes.gate", "aiPanels.panels.events", "aiPanels.panels.parameters", "aiPanels.panels.gates", "aiPanels.panels.report.markdown", "aiPanels.card.events", "aiPanels.card.modelLabel", "tutor.categories.gating", "tutor.quiz.score", "tutor.quiz.difficulties.beginner", "tutor.quiz.topics.gating", "tutor.quiz.hint",
];
