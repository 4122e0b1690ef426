import { describe, expect, test } from "vitest";
import { englishText as t } from "../gates/texts";
import type { ModelPrediction } from "../ai/prediction";
import { elapsedLine, estimateText, GatingModelRun } from "./gatingModelRun.svelte";

// 3,500 events a second, a quarter longer: 600,000 events take 214 s.
const uncalibrated = { estimateSeconds: (events: number) => Math.max(1, Math.round(events / 2800)), calibrated: false };

describe("the gating model's estimate", () => {
  test.each([
    [600_000, 0, "about 4 minutes (estimated)"],
    [100_000, 0, "about a minute (estimated)"],
    [0, 0, null],
  ])("%i events", (events, _s, text) => expect(estimateText(events, uncalibrated, t)).toBe(text));

  test.each([
    [240, "240s elapsed · about 4 minutes (estimated) on this machine"],
    [241, "241s elapsed · Taking longer than estimated — still working"],
  ])("after %i s", (seconds, line) => expect(elapsedLine(seconds, 600_000, uncalibrated, t)).toBe(line));
});

describe("a run from the panel", () => {
  const file = { path: "/d/a.fcs", info: { total_events: 5000 } };
  const prediction = {
    verdict: "qualified",
    n_cells: 5000,
    populations: [{ population: "t_cells", label: "" }],
    chain_proposals: [],
  } as unknown as ModelPrediction;

  test("a result goes into the conversation and the steps store; a failure is shown and leaves the store cleared", async () => {
    for (const outcome of [prediction, new Error("The model is missing.")]) {
      const calls: string[] = [];
      const added: string[] = [];
      const run = new GatingModelRun();
      await run.run(file, {
        predict: async () => {
          if (outcome instanceof Error) throw outcome;
          return outcome;
        },
        clearSteps: () => calls.push("clear"),
        setSteps: (_p, path) => calls.push(`set ${path}`),
        record: (cells) => calls.push(`record ${cells}`),
        addResult: (content, _prediction, path) => {
          added.push(content);
          calls.push(`result ${path}`);
        },
        translateError: (e) => (e as Error).message,
        now: () => 0,
      });
      expect(run.running).toBe(false);
      expect(run.offerAnswered.has(file.path)).toBe(true);
      if (outcome instanceof Error) {
        expect(calls).toEqual(["clear"]);
        expect(run.error).toBe("The model is missing.");
      } else {
        expect(calls).toEqual(["clear", `set ${file.path}`, "record 5000", `result ${file.path}`]);
        expect(added[0]).toContain("It answered with qualifications. Populations it addressed: t_cells.");
      }
    }
    expect(new GatingModelRun().allowed({ path: "x", info: { total_events: 0 } })).toBe(false);
  });
});
