// The page's services, each created once when the page script loads and kept for its life.

import { errorMessage, invoke, listen, messageBox, saveFileDialog, setMessageCatalogue } from "../bridge";
import { AiService } from "../ai/aiService.svelte";
import { messageTranslator } from "../i18n/backendMessages";
import { GatingModelThroughput } from "../ai/gx4Throughput.svelte";
import { ModelDownloadStore } from "../ai/modelDownloads.svelte";
import { CompensationStore } from "../compensation/compensation.svelte";
import { exportWriter } from "../exports/writeExport";
import { usePageNumberFormat } from "../format";
import { canvasEnv } from "../figures/canvasEnv";
import type { FigureDeps } from "../figures/export";
import { AnnotationStore } from "../plot/annotations.svelte";
import { DisplayNameStore } from "../files/displayNames.svelte";
import { OpenFilesStore } from "../files/openFiles.svelte";
import { GateStore, openFilesChannels } from "../gates/gateStore.svelte";
import { LanguageStore, pageLanguageEnvironment } from "../i18n/language.svelte";
import { PanelLayout } from "../layout/panelLayout.svelte";
import { Preferences, RecentFiles, RecentWorkspaces } from "../preferences.svelte";
import { StatsTableState } from "../statistics/statsTable.svelte";
import { readStored, writeStored } from "../storage";
import { TextPromptService } from "../textPrompt.svelte";
import { ThemeStore } from "../theme.svelte";
import { UpdaterStore } from "../updater.svelte";
import { VersionInfo } from "../version.svelte";
import { WorkspaceService } from "../workspace/workspace.svelte";

export const language = new LanguageStore(pageLanguageEnvironment());
export const t = language.t;
usePageNumberFormat(language.formatNumber);
language.applyToDocument();
window.addEventListener("languagechange", () => {
  language.refreshSystemLocale();
  language.applyToDocument();
});
const messageCatalogue = {
  language: () => language.locale,
  text: (key: string, params: Record<string, string>) => language.t(key, params),
  joinList: (items: string[]) => language.formatList(items),
};
setMessageCatalogue(messageCatalogue);

export const preferences = new Preferences();
export const recentFiles = new RecentFiles();
export const recentWorkspaces = new RecentWorkspaces();
export const panelLayout = new PanelLayout();
export const theme = new ThemeStore();
export const versionInfo = new VersionInfo();
export const updater = new UpdaterStore();
export const displayNames = new DisplayNameStore();
export const openFiles = new OpenFilesStore(displayNames);
export const compensation = new CompensationStore({ t });
export const gates = new GateStore({
  channels: openFilesChannels(openFiles),
  spilloverArgs: (path) => compensation.spilloverArgs(path),
  t,
});
compensation.onChange((path) => gates.invalidateFile(path));
export const statsTable = new StatsTableState();
export const textPrompt = new TextPromptService();
export const workspace = new WorkspaceService(t);
/** The page's one way to write export files, and its failure dialog. */
export const exportFiles = exportWriter({ invoke, messageBox, t });
/** What figure exports need: the page's canvases, the export writer and the save dialog. */
export const figures: FigureDeps = { t, invoke, env: canvasEnv(), writer: exportFiles, saveDialog: saveFileDialog };
/** Text labels and arrows on plots, kept in memory only. */
export const annotations = new AnnotationStore();
workspace.onRestore(() => annotations.clearAll());

/** The page-wide shorthand for asking one line of text. */
export const requestText = textPrompt.request.bind(textPrompt);

/** The page's one road to the core's AI commands. */
export const ai = new AiService({ invoke, listen, t });
/** The core's AI texts in the interface language. */
export const aiMessages = messageTranslator(messageCatalogue, (text) => (language.locale === "en" ? text : errorMessage(text)));
/** The gating model's speed on this machine, learnt from its runs. */
export const gx4Throughput = new GatingModelThroughput({ read: readStored, write: writeStored });
/** The one model download of the page; it outlives the AI settings dialog. */
export const modelDownloads = new ModelDownloadStore(() => t("aiSettings.models.unknownFailure"));
