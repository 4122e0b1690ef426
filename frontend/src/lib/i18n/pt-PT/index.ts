// The European Portuguese catalogue. A key it does not have yet shows its English text (see ../README.md).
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
  "common.ok",
  "app.commands.categories.gating",
  "app.sidebar.gates",
  "app.shortcuts.sections.gates",
  "app.about.logicleMethod",
  "workspace.fileItem.compOn",
  "workspace.fileItem.compMismatch",
  "workspace.fileItem.compEdited",
  "workspace.metadata.count",
  "workspace.metadata.keyword",
  "workspace.persistence.gates",
  "workspace.toolbar.comp",
  "gating.toolbar.autoButton",
  "gating.toolbar.clustersK",
  "gating.toolbar.algorithms.kmeans",
  "gating.toolbar.algorithms.dbscan",
  "gating.toolbar.algorithms.gmm",
  "gating.cluster.kmeans",
  "gating.cluster.clusters",
  "compensation.matrix.auto",
  "compensation.auto.columns.pos",
  "compensation.auto.columns.neg",
  "plots.plotTypes.zebra",
  "plots.transforms.linear",
  "plots.transforms.log",
  "plots.transforms.logicle",
  "plots.transforms.asinh",
  "plots.transforms.hyperlog",
  "plots.palettes.jet",
  "plots.palettes.viridis",
  "plots.palettes.inferno",
  "plots.exportSettings.unitPt",
  "stats.parameterStat.cv",
  "stats.parameterStat.robust_cv",
  "stats.correlation.scope",
  "stats.correlation.pearson",
  "analysis.graph.title",
  "analysis.graph.addGates",
  "analysis.graph.groupGate",
  "analysis.graph.autoUpgradeAnova",
  "analysis.graph.autoUpgradeKruskal",
  "analysis.graph.colN",
  "analysis.graph.colCv",
  "analysis.graph.nLabel",
  "analysis.graph.cvLabel",
  "analysis.graph.methodsCaption",
  "analysis.graph.tests.kruskalWallis",
  "analysis.graph.normality.colW",
  "analysis.graph.normality.colP",
  "analysis.stat.cvPercent",
  "analysis.batch.gates",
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
  "copilot.modes.copilot",
  "copilot.modes.tutor",
  "copilot.input.gateCount",
  "copilot.context.sampleTypes.pbmc",
  "copilot.context.sampleTypes.tumor",
  "copilot.actions.gateTypes.gate",
  "aiPanels.panels.gates",
  "aiPanels.panels.report.markdown",
  "aiPanels.gating.model.elapsed",
  "aiPanels.gating.model.elapsedOf",
  "tutor.categories.gating",
  "tutor.quiz.topics.gating",
];
