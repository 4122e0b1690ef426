// How a tool card of the Copilot's reply shows the outcome of its call: a mark, a word for an
// outcome other than a plain run, and for a refused or failed call the reason the core gave.

import type { ToolExecution } from "../ai/types";

export interface ToolOutcome {
  mark: string;
  /** The catalogue key of the outcome's word; null for a call that ran. */
  word: string | null;
  /** The first sentence of the core's answer, for a call that was refused or failed. */
  reason: string | null;
  tone: "ok" | "error" | "muted";
}

/** The first sentence of a text (up to its first full stop before a space or line end, or its first line). */
export function firstSentence(text: string): string {
  const line = text.trim().split("\n")[0] ?? "";
  const stop = /[.!?](\s|$)/.exec(line);
  return (stop ? line.slice(0, stop.index + 1) : line).trim();
}

/**
 * A reason as the analyst reads it: the core writes it for the model, which refers to gates by id
 * ("'CD3+' (gate id g-17)", "'CD4+ AND CD8+' [g-18]"); on the card the gate's name says it.
 */
export function withoutGateIds(text: string): string {
  return text.replace(/ \(gate id [^)]*\)/g, "").replace(/('[^']*') \[[^\]]*\]/g, "$1");
}

export function toolOutcome(execution: Pick<ToolExecution, "status" | "is_error" | "result">): ToolOutcome {
  const reason = withoutGateIds(firstSentence(execution.result ?? "")) || null;
  switch (execution.status) {
    case "refused":
      return { mark: "⊘", word: "copilot.toolCard.refused", reason, tone: "error" };
    case "not_run":
      return { mark: "–", word: "copilot.toolCard.notRun", reason, tone: "muted" };
    case "failed":
      return { mark: "✗", word: "copilot.toolCard.failed", reason, tone: "error" };
    default:
      return execution.is_error ? { mark: "✗", word: "copilot.toolCard.failed", reason, tone: "error" } : { mark: "✓", word: null, reason: null, tone: "ok" };
  }
}
