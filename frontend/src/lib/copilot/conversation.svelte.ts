// One Copilot conversation: its messages, the turn that is running, the failure shown under it,
// and the state of every proposed step with Apply, Skip and "Apply all".

import type { DownloadedModel } from "../ai/providers";
import { isOllamaMissing } from "../ai/providers";
import type { ChatMessage, ChatOptions, ChatWithToolsResponse, ToolExecution, WorkspaceContext } from "../ai/types";
import type { AssistantMode, ExperimentContext } from "../ai/systemPrompt";
import type { Translate } from "../gates/types";
import { applyAllCandidates, carryOut, isGx4Step, resolveActionParent, stepKey, type ActionStores, type AssistantAction, type StepState } from "./actions";

export type IntentHint = NonNullable<ChatOptions["intentHint"]>;

export interface CopilotMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  modelContent?: string;
  timestamp: number;
  intentHint?: IntentHint;
  intent?: { intent: string; source: string; latency_ms: number } | null;
  toolExecutions?: ToolExecution[];
  pendingActions?: AssistantAction[];
  movedGates?: { gate: string; parent: string }[];
  unmatchedNumbers?: string[];
  assistant?: { provider: string; model: string | null } | null;
  localFigure?: true;
  requestStartedAt?: number;
  usage?: { input_tokens: number; output_tokens: number } | null;
  figures?: string[];
  gx4Prediction?: Record<string, unknown>;
}

export interface ConversationDeps {
  chatWithTools(messages: ChatMessage[], systemPrompt: string, context: WorkspaceContext, options: ChatOptions): Promise<ChatWithToolsResponse>;
  isReady(): boolean;
  /** The active provider's display name, type and configured model. */
  provider(): { name: string; type: string | null; model: string | null | undefined };
  systemPrompt(mode: AssistantMode): string;
  workspaceContext(conversationId: string): WorkspaceContext;
  translateReply(text: string): string;
  translateError(failure: unknown): string;
  isRuntimeIncomplete(failure: unknown): boolean;
  builtinAlternative(): Promise<DownloadedModel | null>;
  /** The SVGs of the figures built between two times. */
  figuresBetween(start: number, end: number): string[];
  stores: ActionStores;
  t: Translate;
  now?: () => number;
  newId?: () => string;
}

const FIGURE_TOOLS = new Set(["build_figure", "export_figure"]);

/** The model's last path segment without a ".gguf" ending; null when none is configured. */
export function shortModelName(model: string | null | undefined): string | null {
  if (!model) return null;
  const last = model.split(/[/\\]/).pop() ?? model;
  return last.replace(/\.gguf$/i, "");
}

export class CopilotConversation {
  mode = $state<AssistantMode>("copilot");
  messages = $state<CopilotMessage[]>([]);
  conversationId = $state("");
  input = $state("");
  isSending = $state(false);
  currentRequestId = $state<string | null>(null);
  error = $state<string | null>(null);
  offeredBuiltinModel = $state<DownloadedModel | null>(null);
  ollamaMissingNoBuiltin = $state(false);
  runtimeIncomplete = $state(false);
  builtinApplied = $state<string | null>(null);
  notice = $state<string | null>(null);
  exportSavedAs = $state<string | null>(null);
  experimentContext = $state<ExperimentContext>({});
  steps = $state<Record<string, StepState>>({});
  isApplying = $state(false);

  readonly #deps: ConversationDeps;
  readonly #now: () => number;
  readonly #newId: () => string;

  constructor(deps: ConversationDeps, mode: AssistantMode = "copilot") {
    this.#deps = deps;
    this.#now = deps.now ?? (() => Date.now());
    this.#newId = deps.newId ?? (() => crypto.randomUUID());
    this.mode = mode;
    this.conversationId = this.#newId();
  }

  translateError(failure: unknown): string {
    return this.#deps.translateError(failure);
  }

  stepOf(messageId: string, index: number): StepState | undefined {
    return this.steps[stepKey(messageId, index)];
  }

  #setStep(messageId: string, index: number, state: StepState): void {
    this.steps = { ...this.steps, [stepKey(messageId, index)]: state };
  }

  /** Sends one turn: the chip's text and intent, else the input box. */
  async send(chip?: { text: string; intent: IntentHint }): Promise<void> {
    const text = (chip?.text ?? this.input).trim();
    if (text === "" || this.isSending) return;
    const deps = this.#deps;
    if (!deps.isReady()) {
      this.error = deps.t("copilot.errors.notConfigured");
      return;
    }
    const sentAt = this.#now();
    const user: CopilotMessage = { id: this.#newId(), role: "user", content: text, timestamp: sentAt };
    if (chip) user.intentHint = chip.intent;
    this.messages = [...this.messages, user];
    if (!chip) this.input = "";
    this.error = null;
    this.exportSavedAs = null;
    this.offeredBuiltinModel = null;
    this.ollamaMissingNoBuiltin = false;
    this.builtinApplied = null;
    this.isSending = true;
    const history: ChatMessage[] = this.messages.map((m) => ({ role: m.role, content: m.modelContent ?? m.content }));
    const provider = deps.provider();
    const model = shortModelName(provider.model);
    const assistant = { provider: provider.name, model };
    const requestId = this.#newId();
    this.currentRequestId = requestId;
    const copilot = this.mode === "copilot";
    try {
      const reply = await deps.chatWithTools(history, deps.systemPrompt(this.mode), deps.workspaceContext(this.conversationId), {
        maxIterations: copilot ? 25 : 12,
        readOnly: !copilot,
        intentHint: chip?.intent,
        requestId,
      });
      const receivedAt = this.#now();
      const message: CopilotMessage = {
        id: this.#newId(),
        role: "assistant",
        content: deps.translateReply(reply.content),
        modelContent: reply.content,
        timestamp: receivedAt,
        assistant,
        requestStartedAt: sentAt,
        usage: reply.usage ?? null,
        figures: deps.figuresBetween(sentAt, receivedAt),
      };
      if (reply.tool_executions?.length) message.toolExecutions = reply.tool_executions;
      if (reply.actions?.length) message.pendingActions = reply.actions;
      if (reply.moved_gates?.length) message.movedGates = reply.moved_gates;
      if (reply.unmatched_numbers?.length) message.unmatchedNumbers = reply.unmatched_numbers;
      if (provider.type === "local" && reply.tool_executions?.some((e) => FIGURE_TOOLS.has(e.tool_name) && !e.is_error)) message.localFigure = true;
      this.messages = [...this.messages.map((m) => (m.id === user.id ? { ...m, intent: reply.intent ?? null } : m)), message];
    } catch (failure) {
      this.error = deps.translateError(failure);
      this.runtimeIncomplete = deps.isRuntimeIncomplete(failure);
      const raw = typeof failure === "string" ? failure : failure instanceof Error ? failure.message : String(failure);
      if (isOllamaMissing(raw)) {
        this.offeredBuiltinModel = await deps.builtinAlternative();
        this.ollamaMissingNoBuiltin = this.offeredBuiltinModel === null;
      }
    } finally {
      this.isSending = false;
      this.currentRequestId = null;
    }
  }

  /** Puts a gating-model result into the conversation. */
  addPrediction(content: string, prediction: Record<string, unknown>): void {
    this.messages = [...this.messages, { id: this.#newId(), role: "assistant", content, timestamp: this.#now(), gx4Prediction: prediction }];
  }

  clear(): void {
    this.messages = [];
    this.steps = {};
    this.exportSavedAs = null;
    this.conversationId = this.#newId();
    this.error = null;
    this.offeredBuiltinModel = null;
    this.ollamaMissingNoBuiltin = false;
  }

  #message(id: string): CopilotMessage | undefined {
    return this.messages.find((m) => m.id === id);
  }

  /** The parent name a pending create_gate step still waits for, or null. */
  unresolvedParent(messageId: string, index: number): string | null {
    const actions = this.#message(messageId)?.pendingActions ?? [];
    if (actions[index]?.type !== "create_gate" || this.stepOf(messageId, index)?.status) return null;
    const parent = resolveActionParent(actions, index, (i) => this.stepOf(messageId, i), this.#deps.stores.gates());
    return "unresolved" in parent ? parent.unresolved : null;
  }

  async #run(messageId: string, index: number): Promise<void> {
    const message = this.#message(messageId)!;
    const state = await carryOut(
      message.pendingActions!,
      index,
      (i) => this.stepOf(messageId, i),
      this.#deps.stores,
      { assistant: message.assistant ?? null, conversationId: this.conversationId },
      this.#deps.t,
    );
    this.#setStep(messageId, index, state);
  }

  async apply(messageId: string, index: number): Promise<void> {
    const action = this.#message(messageId)?.pendingActions?.[index];
    if (!action || this.isApplying || this.stepOf(messageId, index)?.status) return;
    this.isApplying = true;
    try {
      if (isGx4Step(action)) {
        let accepted: boolean;
        try {
          accepted = this.#deps.stores.activeFile() !== null && (await this.#deps.stores.gx4CompensationCheck());
        } catch (failure) {
          this.#setStep(messageId, index, { status: "error", error: this.#deps.translateError(failure) });
          return;
        }
        if (!accepted) return;
      }
      await this.#run(messageId, index);
    } finally {
      this.isApplying = false;
    }
  }

  skip(messageId: string, index: number): void {
    if (this.isApplying || this.stepOf(messageId, index)?.status) return;
    this.#setStep(messageId, index, { status: "skipped" });
  }

  async applyAll(messageId: string): Promise<void> {
    const actions = this.#message(messageId)?.pendingActions;
    if (!actions || this.isApplying) return;
    this.isApplying = true;
    try {
      let candidates = applyAllCandidates(actions, (i) => this.stepOf(messageId, i));
      if (candidates.some((i) => isGx4Step(actions[i]))) {
        let accepted: boolean;
        try {
          accepted = this.#deps.stores.activeFile() !== null && (await this.#deps.stores.gx4CompensationCheck());
        } catch (failure) {
          // Kept for the export; the step itself stays pending.
          if (candidates.length > 0) this.#setStep(messageId, candidates[0], { error: this.#deps.translateError(failure) });
          return;
        }
        if (!accepted) candidates = candidates.filter((i) => !isGx4Step(actions[i]));
      }
      for (const i of candidates) await this.#run(messageId, i);
    } finally {
      this.isApplying = false;
    }
  }
}
