// The French catalogue. A key it does not have yet shows its English text (see ../README.md).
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
  "common.ok", "settings.export.transparent", "app.commands.categories.gating", "app.sidebar.gates",
  "app.toolbar.documentation", "app.shortcuts.sections.gates", "app.about.version", "app.about.logicleMethod",
  "app.about.notices.licence", "app.about.notices.version", "app.about.notices.source",
  "workspace.fileItem.compOn", "workspace.fileItem.compMismatch", "workspace.fileItem.compEdited",
  "workspace.persistence.gates", "workspace.toolbar.comp", "workspace.toolbar.stats",
  "gating.gateTypes.rectangle", "gating.gateTypes.ellipse", "gating.gateTypes.quadrant",
  "gating.channels.noColumn", "gating.toolbar.autoButton", "gating.toolbar.clustersK",
  "gating.toolbar.tools.rectangle", "gating.toolbar.tools.ellipse", "gating.toolbar.tools.quadrant",
  "gating.toolbar.algorithms.kmeans", "gating.toolbar.algorithms.dbscan", "gating.toolbar.algorithms.gmm",
  "gating.list.parentSuffix", "gating.cluster.kmeans", "gating.cluster.clusters", "gating.cluster.clustering",
  "compensation.matrix.auto", "compensation.auto.columns.pos", "plots.plotTypes.contour", "plots.transforms.log",
  "plots.transforms.logicle", "plots.transforms.asinh", "plots.transforms.hyperlog", "plots.palettes.jet",
  "plots.palettes.viridis", "plots.palettes.inferno", "plots.exportSettings.unitPt",
  "plots.exportSettings.transparent", "plots.grid.format", "plots.controls.palette", "stats.addStat.population",
  "stats.table.population", "stats.parameterStat.cv", "stats.parameterStat.robust_cv", "stats.parameterStat.min",
  "stats.parameterStat.max", "stats.correlation.scope", "stats.correlation.pearson", "analysis.graph.title",
  "analysis.graph.gatePopulation", "analysis.graph.addGates", "analysis.graph.groupGate",
  "analysis.graph.autoUpgradeAnova", "analysis.graph.autoUpgradeKruskal", "analysis.graph.colN",
  "analysis.graph.colCv", "analysis.graph.tests.kruskalWallis", "analysis.graph.normality.colW",
  "analysis.graph.normality.colP", "analysis.graph.methods.exact", "analysis.stat.cvPercent",
  "analysis.batch.gates", "analysis.dose.population", "analysis.dose.axisConcentration",
  "copilot.actions.gx4Badge", "copilot.actions.dataDrivenMethodQuadrants",
  "gating.proposed.levels.strict", "gating.proposed.level", "aiSettings.bedrock.profileError",
  "aiSettings.local.runtime.gpu", "aiSettings.local.runtime.cpu", "aiSettings.system.cpu",
  "aiSettings.system.ram", "aiSettings.system.gpu", "aiSettings.models.sourceOllama",
  "aiSettings.privacy.standard.label", "copilot.modes.copilot", "copilot.empty.copilotTitle",
  "copilot.input.gateCount", "copilot.context.sampleTypes.pbmc", "copilot.context.speciesOptions.rat",
  "copilot.actions.gateTypes.quadrant", "copilot.actions.gateTypes.rectangle",
  "copilot.actions.gateTypes.ellipse", "copilot.actions.gateTypes.gate", "aiPanels.panels.gates",
  "aiPanels.panels.report.markdown", "aiPanels.shared.gateTypes.rectangle",
  "aiPanels.shared.gateTypes.ellipse", "aiPanels.shared.gateTypes.quadrant", "tutor.categories.gating",
  "tutor.categories.compensation", "tutor.quiz.topics.gating", "tutor.quiz.topics.compensation",
  "tutor.quiz.topics.populations", "tutor.quiz.question",
];
