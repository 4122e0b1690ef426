// The Copilot panel's own state beside its conversation, so that its component only draws: the
// gating model run from the panel, the counter of a planning run of the gating model the
// assistant started, the counter while the local engine loads its model, and the recovery
// actions of the local engine.

import type { AiService } from "../ai/aiService.svelte";
import type { ModelPrediction } from "../ai/prediction";
import type { CopilotConversation, IntentHint } from "./conversation.svelte";
import { GatingModelRun } from "./gatingModelRun.svelte";

export type CopilotPanelService = Pick<
  AiService,
  "load" | "llamaServerRuntimeStatus" | "onLlamaEngineStateChanged" | "onCopilotGx4Progress" | "useBuiltinModel" | "runLlamaOnCpu"
>;

export type PanelConversation = Pick<
  CopilotConversation,
  "send" | "currentRequestId" | "addPrediction" | "translateError" | "offeredBuiltinModel" | "error" | "builtinApplied" | "runtimeIncomplete" | "notice"
>;

export interface CopilotPanelDeps {
  conversation: PanelConversation;
  ai: CopilotPanelService;
  predict: (filePath: string) => Promise<ModelPrediction>;
  steps: { clear(): void; set(proposals: NonNullable<ModelPrediction["chain_proposals"]>, path: string): void };
  throughput: { record(cells: number, seconds: number): void };
  t: (key: string, params?: Record<string, unknown>) => string;
}

type File = { path: string; info: { total_events: number } };

export class CopilotPanelState {
  readonly gx4 = new GatingModelRun();
  /** Seconds the local engine has been loading its model, or null while it is not. */
  engineLoadingSeconds = $state<number | null>(null);
  planRunning = $state(false);
  planSeconds = $state(0);
  #engineTimer: ReturnType<typeof setInterval> | null = null;
  #planTimer: ReturnType<typeof setInterval> | null = null;
  #releases: (() => void)[] = [];
  #disposed = false;
  readonly #deps: CopilotPanelDeps;

  constructor(deps: CopilotPanelDeps) {
    this.#deps = deps;
  }

  /** When the panel is shown: the settings load, and the engine's and the gating model's events are followed. */
  start(): void {
    const { ai } = this.#deps;
    void ai.load();
    void ai.onLlamaEngineStateChanged(() => void this.engineStateChanged()).then((release) => this.#keep(release));
    void ai.onCopilotGx4Progress((running, requestId) => this.planProgress(running, requestId)).then((release) => this.#keep(release));
  }

  /** A subscription that arrives after the panel went is ended at once. */
  #keep(release: () => void): void {
    if (this.#disposed) release();
    else this.#releases.push(release);
  }

  /** When the panel goes: every counter stops and no event is followed any more. */
  dispose(): void {
    this.#disposed = true;
    this.#stopEngineTimer();
    this.#stopPlan();
    this.gx4.stop();
    this.#releases.forEach((release) => release());
    this.#releases = [];
  }

  runGatingModel(file: File | null | undefined): Promise<void> {
    const { conversation, steps, throughput } = this.#deps;
    return this.gx4.run(file, {
      predict: this.#deps.predict,
      clearSteps: () => steps.clear(),
      setSteps: (proposals, path) => steps.set(proposals ?? [], path),
      record: (cells, seconds) => throughput.record(cells, seconds),
      addResult: (content, prediction) => conversation.addPrediction(content, prediction as unknown as Record<string, unknown>),
      translateError: (failure) => conversation.translateError(failure),
    });
  }

  /** A planning run of the assistant's current request started or ended; others are not this panel's. */
  planProgress(running: boolean, requestId: string | null): void {
    if (requestId === null || requestId !== this.#deps.conversation.currentRequestId) return;
    this.#stopPlan();
    if (!running) return;
    this.planSeconds = 0;
    this.planRunning = true;
    this.#planTimer = setInterval(() => (this.planSeconds += 1), 1000);
  }

  /** The engine's state changed: while it is starting, its loading time is counted from what it says. */
  async engineStateChanged(): Promise<void> {
    try {
      const status = await this.#deps.ai.llamaServerRuntimeStatus();
      if (status.verdict === "starting") {
        this.#stopEngineTimer();
        this.engineLoadingSeconds = status.starting_secs ?? 0;
        this.#engineTimer = setInterval(() => (this.engineLoadingSeconds = (this.engineLoadingSeconds ?? 0) + 1), 1000);
        return;
      }
    } catch {
      // The counter is only a hint.
    }
    this.#stopEngineTimer();
    this.engineLoadingSeconds = null;
  }

  /** Sends the typed message (or a chip's); once the answer is in, no counter runs any more. */
  async send(chip?: { text: string; intent: IntentHint }): Promise<void> {
    await this.#deps.conversation.send(chip);
    this.#stopPlan();
    this.#stopEngineTimer();
    this.engineLoadingSeconds = null;
  }

  /** Takes the built-in model the failure offered. */
  async useBuiltin(): Promise<void> {
    const { conversation, ai } = this.#deps;
    const model = conversation.offeredBuiltinModel;
    if (!model) return;
    try {
      await ai.useBuiltinModel(model.path);
      conversation.offeredBuiltinModel = null;
      conversation.error = null;
      conversation.builtinApplied = model.name;
    } catch (error) {
      conversation.error = conversation.translateError(error);
    }
  }

  /** Runs the local engine on the processor when its graphics runtime is incomplete. */
  async runOnCpu(): Promise<void> {
    const { conversation, ai, t } = this.#deps;
    try {
      await ai.runLlamaOnCpu();
      conversation.runtimeIncomplete = false;
      conversation.error = null;
      conversation.notice = t("copilot.errors.cpuFallbackAccepted");
    } catch (error) {
      conversation.error = conversation.translateError(error);
    }
  }

  #stopEngineTimer(): void {
    if (this.#engineTimer) clearInterval(this.#engineTimer);
    this.#engineTimer = null;
  }

  #stopPlan(): void {
    if (this.#planTimer) clearInterval(this.#planTimer);
    this.#planTimer = null;
    this.planRunning = false;
  }
}
