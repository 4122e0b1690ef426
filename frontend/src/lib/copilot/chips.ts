// The suggestion chips of an empty conversation: by mode, the active file and its gates.

import type { AssistantMode } from "../ai/systemPrompt";
import type { IntentHint } from "./conversation.svelte";

export interface CopilotSuggestion {
  key: string;
  intent: IntentHint;
}

const chip = (key: string, intent: IntentHint): CopilotSuggestion => ({ key: `copilot.suggestions.${key}`, intent });

export function suggestionChips(mode: AssistantMode, file: { parameters: readonly { short_name: string }[] } | null, gateCount: number): CopilotSuggestion[] {
  if (mode === "tutor") {
    if (file && gateCount > 0)
      return [
        chip("tutorWithGates.populations", "data_question"),
        chip("tutorWithGates.percentages", "data_question"),
        chip("tutorWithGates.improve", "data_question"),
      ];
    if (file)
      return [chip("tutorNoGates.walkThrough", "question"), chip("tutorNoGates.parameters", "data_question"), chip("tutorNoGates.compensation", "question")];
    return [chip("tutorNoFile.whatIsFlow", "question"), chip("tutorNoFile.scatterVsFluorescence", "question"), chip("tutorNoFile.panelDesign", "question")];
  }
  if (!file)
    return [chip("copilotNoFile.experimentTypes", "question"), chip("copilotNoFile.getStarted", "question"), chip("copilotNoFile.compensation", "question")];
  const list: CopilotSuggestion[] = [];
  if (gateCount === 0) list.push(chip("suggestStrategy", "action"), chip("identifyPopulations", "action"));
  if (file.parameters.some((p) => !/^(fsc|ssc|time)/i.test(p.short_name))) list.push(chip("transforms", "data_question"));
  if (gateCount > 0) list.push(chip("summarize", "data_question"), chip("expectedRanges", "data_question"), chip("omip", "data_question"));
  list.push(chip("showParameters", "data_question"));
  return list.slice(0, 3);
}
