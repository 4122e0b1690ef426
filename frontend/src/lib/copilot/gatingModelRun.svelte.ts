// The gating model run from the Copilot panel, the estimate of how long it takes on this machine,
// and the elapsed-time line of its running card.

import type { ModelPrediction } from "../ai/prediction";
import { gatingModelResultMessage } from "../ai/systemPrompt";
import type { Translate } from "../gates/types";

export interface Estimator {
  estimateSeconds(events: number): number;
  calibrated: boolean;
}

/** "about 4 minutes (estimated)"; null when the file has no events. */
export function estimateText(events: number, estimator: Estimator, t: Translate): string | null {
  if (!(events > 0)) return null;
  const minutes = Math.round(estimator.estimateSeconds(events) / 60);
  const text = minutes >= 2 ? t("copilot.estimate.minutes", { count: minutes }) : t("copilot.estimate.aboutAMinute");
  return estimator.calibrated ? text : t("copilot.estimate.estimated", { estimate: text });
}

/** The second line of a running card. */
export function elapsedLine(seconds: number, events: number, estimator: Estimator, t: Translate): string {
  const expected = events > 0 ? estimator.estimateSeconds(events) : 0;
  const minutes = Math.round(expected / 60);
  if (expected > 0 && seconds > Math.max(expected, 60 * (minutes >= 2 ? minutes : 1))) return t("copilot.gx4.elapsedOverran", { seconds });
  const estimate = estimateText(events, estimator, t);
  return estimate ? t("copilot.gx4.elapsedEta", { seconds, estimate }) : t("copilot.gx4.elapsed", { seconds });
}

export interface GatingModelRunDeps {
  predict(filePath: string): Promise<ModelPrediction>;
  clearSteps(): void;
  setSteps(proposals: ModelPrediction["chain_proposals"], filePath: string): void;
  record(cells: number, seconds: number): void;
  /** The answer for the file it was asked for, with its summary as a message. */
  addResult(content: string, prediction: ModelPrediction, filePath: string): void;
  translateError(failure: unknown): string;
  now?: () => number;
}

export class GatingModelRun {
  running = $state(false);
  error = $state<string | null>(null);
  seconds = $state(0);
  offerAnswered = $state<ReadonlySet<string>>(new Set());
  #timer: ReturnType<typeof setInterval> | null = null;

  allowed(file: { path: string; info: { total_events: number } } | null | undefined): boolean {
    return !!file && file.info.total_events > 0 && !this.running;
  }

  answerOffer(path: string): void {
    this.offerAnswered = new Set([...this.offerAnswered, path]);
  }

  async run(file: { path: string; info: { total_events: number } } | null | undefined, deps: GatingModelRunDeps): Promise<void> {
    if (!file || !this.allowed(file)) return;
    const now = deps.now ?? (() => performance.now());
    this.answerOffer(file.path);
    this.running = true;
    this.error = null;
    deps.clearSteps();
    this.seconds = 0;
    this.#timer = setInterval(() => (this.seconds += 1), 1000);
    const started = now();
    try {
      const result = await deps.predict(file.path);
      deps.setSteps(result.chain_proposals ?? [], file.path);
      deps.record(result.n_cells, (now() - started) / 1000);
      deps.addResult(gatingModelResultMessage({ verdict: result.verdict, populations: result.populations ?? [] }), result, file.path);
    } catch (failure) {
      this.error = deps.translateError(failure);
    } finally {
      this.stop();
    }
  }

  stop(): void {
    if (this.#timer) clearInterval(this.#timer);
    this.#timer = null;
    this.running = false;
  }
}
