import { describe, expect, test } from "vitest";
import { firstSentence, toolOutcome, withoutGateIds } from "./toolOutcome";

const REPEAT =
  "Not proposed again: the identical gate is already pending the analyst's approval as 'Big cells' from earlier in this conversation. Pending gates are not in the hierarchy yet.";

describe("a tool card's outcome", () => {
  test.each([
    {
      what: "a call that ran",
      status: "ran",
      is_error: false,
      result: "Gate 'Big cells' (range) proposed.",
      want: { mark: "✓", word: null, reason: null, tone: "ok" },
    },
    {
      what: "a repeat the core refused without an error",
      status: "refused",
      is_error: false,
      result: REPEAT,
      want: {
        mark: "⊘",
        word: "copilot.toolCard.refused",
        reason: "Not proposed again: the identical gate is already pending the analyst's approval as 'Big cells' from earlier in this conversation.",
        tone: "error",
      },
    },
    {
      what: "a refused change",
      status: "refused",
      is_error: true,
      result: "The gate was NOT created. Its arguments could not describe a usable gate: x",
      want: { mark: "⊘", word: "copilot.toolCard.refused", reason: "The gate was NOT created.", tone: "error" },
    },
    {
      what: "a call not run",
      status: "not_run",
      is_error: false,
      result: "Not available in this mode.",
      want: { mark: "–", word: "copilot.toolCard.notRun", reason: "Not available in this mode.", tone: "muted" },
    },
    {
      what: "a failed read",
      status: "failed",
      is_error: true,
      result: "Error: no file\nmore",
      want: { mark: "✗", word: "copilot.toolCard.failed", reason: "Error: no file", tone: "error" },
    },
    {
      what: "an error from an older record without a refusal",
      status: "ran",
      is_error: true,
      result: "",
      want: { mark: "✗", word: "copilot.toolCard.failed", reason: null, tone: "error" },
    },
  ] as const)("$what", ({ status, is_error, result, want }) => {
    expect(toolOutcome({ status, is_error, result })).toEqual(want);
  });

  test.each([
    ["One. Two.", "One."],
    ["No stop at all", "No stop at all"],
    ["First line\nsecond line.", "First line"],
    ["Version 1.5 is out. Next.", "Version 1.5 is out."],
  ])("the first sentence of %j is %j", (text, sentence) => {
    expect(firstSentence(text)).toBe(sentence);
  });

  // The core's texts for the model, as its refusals of repeated gates write them.
  test.each([
    [
      "Not proposed again: a gate with this name under the same parent is already in the hierarchy as 'Lymphocytes' (gate id e1).",
      "Not proposed again: a gate with this name under the same parent is already in the hierarchy as 'Lymphocytes'.",
    ],
    [
      "Not proposed again: 'CD4+ AND CD8+' [g-1735-ab] already combines these gates this way and is pending the analyst's approval.",
      "Not proposed again: 'CD4+ AND CD8+' already combines these gates this way and is pending the analyst's approval.",
    ],
    [
      "Gate 'g-9' not found, so nothing was computed (not falling back to the whole file).",
      "Gate 'g-9' not found, so nothing was computed (not falling back to the whole file).",
    ],
  ])("the card says %j as %j", (text, shown) => {
    expect(withoutGateIds(text)).toBe(shown);
    expect(toolOutcome({ status: "refused", is_error: false, result: `${text} Use it as the parent (parent_gate_id "e1").` }).reason).toBe(shown);
  });
});
