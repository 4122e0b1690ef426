// The Copilot conversation wired to the page: the AI service, the gate store, the plot view, the
// compensation and the open files.

import { isRuntimeIncompleteError } from "../i18n/backendMessages";
import { buildWorkspaceContext } from "../page/pageContext.svelte";
import { buildSystemPrompt, type AssistantMode } from "../ai/systemPrompt";
import { figureBridge } from "../analysis/figureBridge.svelte";
import { confirmGx4Compensation } from "../compensation/gx4";
import { plotViews } from "../page/plotServices.svelte";
import { ai, aiMessages, compensation, displayNames, gates, language, openFiles, t } from "../page/services.svelte";
import type { ActionStores } from "./actions";
import { CopilotConversation } from "./conversation.svelte";

export function pageActionStores(): ActionStores {
  return {
    gates: () => gates.gates,
    importedNames: (names) => gates.importedNames(names),
    addGate: (...args) => gates.addGate(...args),
    addBooleanGate: (...args) => gates.addBooleanGate(...args),
    addQuadrantGates: (...args) => gates.addQuadrantGates(...args),
    removeGate: (id) => gates.removeGate(id),
    renameGate: (id, name) => gates.renameGate(id, name),
    evaluateAllGates: (path) => gates.evaluateAllGates(path),
    activeFile: () => {
      const file = openFiles.activeFile;
      return file ? { path: file.path, parameters: file.info.parameters } : null;
    },
    displayName: (path, index) => displayNames.getDisplayName(path, index, ""),
    updateParams: (x, y) => plotViews.updateParams(x, y),
    updateTransform: (axis, transform, options) => plotViews.updateTransform(axis, transform as never, options),
    compensationApplied: () => compensation.isApplied,
    toggleCompensation: () => compensation.toggleApplied(),
    gx4CompensationCheck: async () => {
      const file = openFiles.activeFile;
      return file ? confirmGx4Compensation(compensation, file.path, file.info, t) : false;
    },
    translateError: (failure) => aiMessages.translateBackendError(failure),
    formatNumber: (value) => language.formatNumber(value, { maximumFractionDigits: 1 }),
  };
}

export function pageConversation(
  mode: AssistantMode,
  figuresBetween: (start: number, end: number) => string[] = (start, end) => figureBridge.builtBetween(start, end),
): CopilotConversation {
  const conversation: CopilotConversation = new CopilotConversation(
    {
      chatWithTools: (messages, prompt, context, options) => ai.chatWithTools(messages, prompt, context, options),
      isReady: () => ai.isReady,
      provider: () => {
        const type = ai.settings.active_provider;
        return { name: ai.activeProviderName, type, model: type ? ai.getProvider(type)?.model : null };
      },
      systemPrompt: (m) => buildSystemPrompt(m, conversation.experimentContext, language.languageInstruction),
      workspaceContext: (conversationId) => buildWorkspaceContext({ conversationId }),
      translateReply: (text) => aiMessages.translateBackendText(text),
      translateError: (failure) => aiMessages.translateBackendError(failure),
      isRuntimeIncomplete: isRuntimeIncompleteError,
      builtinAlternative: () => ai.downloadedBuiltinAlternative(),
      figuresBetween,
      stores: pageActionStores(),
      t,
    },
    mode,
  );
  return conversation;
}
