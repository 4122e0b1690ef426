import { describe, expect, test } from "vitest";
import type { AssistantAction } from "../bridge/wire/assistantAction";
import { applyAllCandidates, isDestructive } from "./actions";

describe("a deletion the core marks", () => {
  const steps: AssistantAction[] = [
    { type: "delete_gate", gate_id: "mine", destructive: false },
    { type: "delete_gate", gate_id: "theirs", destructive: true },
    { type: "toggle_compensation" },
  ];

  test("only a deletion marked true is destructive", () => {
    expect(steps.map(isDestructive)).toEqual([false, true, false]);
  });

  test("Apply all takes the deletion marked false and leaves the one marked true", () => {
    expect(applyAllCandidates(steps, () => undefined)).toEqual([0, 2]);
  });
});
