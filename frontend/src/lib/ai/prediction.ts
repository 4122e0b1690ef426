// The gating model's answer for one file, as the prediction card reads it.

import type { ChainProposal } from "../gates/proposedSteps.svelte";
import type { ModelPrediction, SuggestedModelGate } from "../bridge/wire/ai";
export type { ModelPrediction, PredictedPopulation, SuggestedModelGate } from "../bridge/wire/ai";

export type Verdict = "answer" | "qualified" | "abstain";
export type DistributionStatus = "typical" | "shifted" | "far_outside" | "not_comparable" | "unknown";

/** The verdict the card shows: anything the card does not know reads as answered with caveats. */
export function shownVerdict(verdict: string): Verdict {
  return verdict === "answer" || verdict === "abstain" ? verdict : "qualified";
}

/** The number of distinct steps over all chain proposals. */
export function proposedStepCount(proposals: readonly ChainProposal[] | null | undefined): number {
  return new Set((proposals ?? []).flatMap((p) => (p.steps ?? []).map((s) => s.id))).size;
}

/** What the prediction card shows of an answer. */
export interface CardView {
  verdict: Verdict;
  /** The populations, caveats and proposals: not shown when the model declined. */
  body: boolean;
  stepCount: number;
  /** The usable gates offered for creation (only with a create action and no chain steps). */
  creatable: SuggestedModelGate[];
  unusable: string[];
}

export function cardView(prediction: ModelPrediction, canCreate: boolean): CardView {
  const verdict = shownVerdict(prediction.verdict);
  const stepCount = proposedStepCount(prediction.chain_proposals);
  const gates = prediction.suggested_gates ?? [];
  return {
    verdict,
    body: verdict !== "abstain",
    stepCount,
    creatable: canCreate && stepCount === 0 ? gates.filter((g) => g.usable) : [],
    unusable: gates.filter((g) => !g.usable).map((g) => g.label),
  };
}

/** A gate's contamination is drawn as a warning above a quarter. */
export const contaminationWarns = (fraction: number) => fraction > 0.25;
