// The state of the local provider's pane, so that its component only draws: what the core knows
// of the inference engine, this machine, the model catalogue and the downloaded models, and a
// separately installed Ollama; the reads that keep it current (each read starts by itself once,
// and a failed one waits for its button, not for a loop), and the pane's actions.

import { translateCpuOnlyLabel } from "../i18n/backendMessages";
import type { AiService } from "./aiService.svelte";
import { formatBytes, localModelEntries, MIB, runtimeSummary } from "./localScreens";
import type { ModelDownloadStore } from "./modelDownloads.svelte";
import { SUGGESTED_OLLAMA_MODELS, type DownloadedModel, type OllamaStatus } from "./providers";
import type { CatalogueModel, EngineProgress, EngineStatus, EngineVariant, RuntimeStatus, SystemInfo } from "./types";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type LocalProviderService = Pick<
  AiService,
  | "getProvider"
  | "localBackend"
  | "refreshLocalBackend"
  | "llamaServerRuntimeStatus"
  | "llamaServerStatus"
  | "llamaServerVariants"
  | "detectSystem"
  | "getAvailableModels"
  | "getDownloadedModels"
  | "getRecommendedModel"
  | "ollamaStatus"
  | "onLlamaEngineStateChanged"
  | "clearTestResults"
  | "testProvider"
  | "deleteModel"
  | "downloadModel"
  | "adoptDownloadedModel"
  | "downloadLlamaServer"
  | "repairLlamaServerRuntime"
  | "removeLlamaServer"
  | "runLlamaOnCpu"
  | "ollamaEnsureRunning"
  | "ollamaPullModel"
  | "useOllamaModel"
>;

export interface LocalProviderDeps {
  ai: LocalProviderService;
  downloads: Pick<ModelDownloadStore, "finished" | "start">;
  t: Translate;
  /** The English text of a catalogue key (names the core writes in English are matched with it). */
  en: Translate;
  translateBackendError: (failure: unknown) => string;
  warn?: (message: string, error: unknown) => void;
}

export interface SystemLine {
  label: string;
  value: string;
  warn: boolean;
}

/** How long after an answer saying the engine is starting its status is read again. */
export const STARTING_POLL_MS = 2000;

export class LocalProviderState {
  engine = $state<EngineStatus | null>(null);
  variants = $state<EngineVariant[]>([]);
  runtime = $state<RuntimeStatus | null>(null);
  system = $state<SystemInfo | null>(null);
  catalogue = $state<CatalogueModel[]>([]);
  downloaded = $state<DownloadedModel[]>([]);
  recommended = $state<string | null>(null);
  ollama = $state<OllamaStatus | null>(null);
  engineBusy = $state(false);
  engineMessage = $state<string | null>(null);
  enginePercent = $state(0);
  ollamaMessage = $state<string | null>(null);
  detecting = $state(false);
  checkingOllama = $state(false);
  startingOllama = $state(false);
  pulling = $state(false);
  ollamaOpen = $state(false);
  deleteError = $state<string | null>(null);
  pullChoice = $state("");
  readonly #deps: LocalProviderDeps;
  #alive = true;
  #detectTried = false;
  #ollamaTried = false;

  readonly configured = $derived(this.#ai.getProvider("local")?.model ?? null);
  readonly backend = $derived(this.#ai.localBackend);
  readonly summary = $derived(
    runtimeSummary(
      {
        backend: this.backend,
        configuredModel: this.configured,
        installedVariant: this.engine?.variant,
        runtime: this.runtime,
        ollamaRunning: this.ollama ? this.ollama.running : null,
        variantName: (id) => this.variantName(id),
        downloaded: this.downloaded,
        translateError: (text) => this.#deps.translateBackendError(text),
      },
      this.#t,
    ),
  );
  readonly rows = $derived(localModelEntries(this.configured, this.backend, this.downloaded, this.ollama));
  readonly cannotCallTools = $derived(this.rows.find((r) => r.inUse && r.source === "ollama" && r.tools === "no"));
  /** Whether activating the local provider could make a downloaded model its own. */
  readonly canAdopt = $derived(this.downloaded.length === 1 || (this.recommended !== null && this.downloaded.some((m) => m.id === this.recommended)));
  readonly installedListed = $derived(this.variants.some((v) => v.id === this.engine?.variant));
  readonly pullable = $derived(SUGGESTED_OLLAMA_MODELS.filter((m) => !this.ollama?.models.some((o) => o.name === m)));
  readonly systemLines = $derived(this.system ? systemLines(this.system, this.#t) : []);

  /** Created while the pane is set up: its reads start, and stop when the pane goes. */
  constructor(deps: LocalProviderDeps) {
    this.#deps = deps;
    $effect(() => {
      void this.configured;
      void this.#ai.refreshLocalBackend();
    });
    $effect(() => {
      if (this.engine === null) void this.refreshEngine();
    });
    $effect(() => {
      if (this.system === null && !this.detecting && !this.#detectTried) {
        this.#detectTried = true;
        void this.detectSystem();
      }
    });
    $effect(() => {
      if ((this.ollamaOpen || this.backend === "ollama") && this.ollama === null && !this.checkingOllama && !this.#ollamaTried) {
        this.#ollamaTried = true;
        void this.checkOllama();
      }
    });
    $effect(() => {
      void this.backend;
      void this.configured;
      void this.readRuntime();
    });
    // While the engine starts, its status is read again two seconds after each answer.
    $effect(() => {
      if (this.runtime?.verdict !== "starting") return;
      const poll = setTimeout(() => void this.readRuntime(), STARTING_POLL_MS);
      return () => clearTimeout(poll);
    });
    $effect(() => {
      if (this.#deps.downloads.finished > 0) void this.readDownloaded();
    });
    $effect(() => {
      if (!this.pullable.includes(this.pullChoice)) this.pullChoice = this.pullable[0] ?? "";
    });
    // The models already here are listed even when the machine's hardware cannot be read.
    void this.readDownloaded();

    let unlisten: (() => void) | null = null;
    void this.#ai
      .onLlamaEngineStateChanged(() => void this.readRuntime())
      .then((stop) => {
        if (this.#alive) unlisten = stop;
        else stop();
      });
    $effect(() => () => {
      this.#alive = false;
      unlisten?.();
    });
  }

  get #ai(): LocalProviderService {
    return this.#deps.ai;
  }

  get #t(): Translate {
    return this.#deps.t;
  }

  #warn(message: string, error: unknown): void {
    (this.#deps.warn ?? ((m, e) => console.warn(m, e)))(message, error);
  }

  /** An engine build's name in the interface language, or null for a build not listed. */
  variantName(id: string | null | undefined): string | null {
    const found = this.variants.find((v) => v.id === id);
    return found ? translateCpuOnlyLabel(found.name, this.#deps.t, this.#deps.en) : null;
  }

  // ---- reading what the core knows ----

  async readRuntime(): Promise<void> {
    try {
      const answer = await this.#ai.llamaServerRuntimeStatus();
      if (this.#alive) this.runtime = answer;
    } catch (error) {
      this.#warn("Could not read the local engine's runtime status:", error);
      if (this.#alive) this.runtime = null;
    }
  }

  async refreshEngine(): Promise<void> {
    // A failed read is logged and leaves what was read before.
    try {
      this.engine = await this.#ai.llamaServerStatus();
      this.variants = await this.#ai.llamaServerVariants();
    } catch (error) {
      this.#warn("Could not read the local engine:", error);
    }
    await this.readRuntime();
  }

  async detectSystem(): Promise<void> {
    this.detecting = true;
    try {
      this.system = await this.#ai.detectSystem();
      this.catalogue = await this.#ai.getAvailableModels();
      this.downloaded = await this.#ai.getDownloadedModels();
      this.recommended = await this.#ai.getRecommendedModel();
    } catch (error) {
      this.#warn("Could not detect this machine:", error);
    } finally {
      this.detecting = false;
    }
  }

  async checkOllama(): Promise<void> {
    this.checkingOllama = true;
    this.ollamaMessage = null;
    try {
      this.ollama = await this.#ai.ollamaStatus();
    } catch (error) {
      this.#warn("Could not read Ollama status:", error);
      this.ollama = null;
    } finally {
      this.checkingOllama = false;
    }
  }

  async readDownloaded(): Promise<void> {
    try {
      this.downloaded = await this.#ai.getDownloadedModels();
    } catch (error) {
      this.#warn("Could not list the downloaded models:", error);
    }
  }

  // ---- the test ----

  async testLocal(): Promise<void> {
    this.#ai.clearTestResults();
    await this.#ai.testProvider("local");
    await this.readRuntime();
    if (this.backend === "ollama") await this.checkOllama();
  }

  // ---- models ----

  async deleteModel(id: string): Promise<void> {
    this.deleteError = null;
    try {
      await this.#ai.deleteModel(id);
      this.downloaded = this.downloaded.filter((m) => m.id !== id);
    } catch (failure) {
      this.deleteError = this.#deps.translateBackendError(failure);
    }
  }

  download(model: CatalogueModel): void {
    void this.#deps.downloads.start(
      model.id,
      (onEvent) => this.#ai.downloadModel(model.id, onEvent),
      (id) => this.#ai.adoptDownloadedModel(id),
    );
  }

  // ---- the engine ----

  #progress = (p: EngineProgress) => {
    this.engineMessage = this.#deps.translateBackendError(p.message);
    this.enginePercent = p.percent;
  };

  async #engineWork(start: string, work: () => Promise<unknown>, done: () => string, failed: (error: string) => string): Promise<void> {
    this.engineBusy = true;
    this.engineMessage = start;
    this.enginePercent = 0;
    try {
      await work();
      this.engineMessage = done();
    } catch (failure) {
      this.engineMessage = failed(this.#deps.translateBackendError(failure));
    } finally {
      this.engineBusy = false;
    }
    await this.refreshEngine();
  }

  install(variant: EngineVariant): Promise<void> {
    const { t, en } = this.#deps;
    return this.#engineWork(
      t("aiSettings.engine.startingDownload"),
      () => this.#ai.downloadLlamaServer(variant.id, this.#progress),
      () => t("aiSettings.engine.installedMessage", { name: translateCpuOnlyLabel(variant.name, t, en) }),
      (error) => t("aiSettings.engine.installFailed", { error }),
    );
  }

  repair(): Promise<void> {
    const { t } = this.#deps;
    return this.#engineWork(
      t("aiSettings.engine.repairing"),
      () => this.#ai.repairLlamaServerRuntime(this.#progress),
      () => t("aiSettings.engine.repaired"),
      (error) => t("aiSettings.engine.repairFailed", { error }),
    );
  }

  removeEngine(): Promise<void> {
    const { t } = this.#deps;
    return this.#engineWork(
      t("aiSettings.engine.removing"),
      () => this.#ai.removeLlamaServer(),
      () => t("aiSettings.engine.removed"),
      (error) => t("aiSettings.engine.removeFailed", { error }),
    );
  }

  async runOnCpu(): Promise<void> {
    try {
      await this.#ai.runLlamaOnCpu();
    } catch (failure) {
      this.engineMessage = this.#deps.translateBackendError(failure);
    }
    await this.refreshEngine();
  }

  // ---- Ollama ----

  async startOllama(): Promise<void> {
    this.startingOllama = true;
    this.ollamaMessage = null;
    try {
      const answer = await this.#ai.ollamaEnsureRunning();
      this.ollamaMessage = this.#deps.translateBackendError(answer);
      await this.checkOllama();
      this.ollamaMessage = this.#deps.translateBackendError(answer);
    } catch (failure) {
      this.ollamaMessage = this.#deps.translateBackendError(failure);
    } finally {
      this.startingOllama = false;
    }
  }

  async pull(): Promise<void> {
    const { t } = this.#deps;
    const model = this.pullChoice;
    if (!model) return;
    this.pulling = true;
    this.ollamaMessage = t("aiSettings.ollama.pullStarted", { model });
    try {
      const answer = await this.#ai.ollamaPullModel(model);
      this.ollamaMessage = this.#deps.translateBackendError(answer);
      await this.checkOllama();
      this.ollamaMessage = this.#deps.translateBackendError(answer);
      await this.#ai.useOllamaModel(model);
    } catch (failure) {
      this.ollamaMessage = t("aiSettings.ollama.pullFailed", { error: this.#deps.translateBackendError(failure) });
    } finally {
      this.pulling = false;
    }
  }
}

/** The lines of the "This machine" block. */
export function systemLines(system: SystemInfo, t: Translate): SystemLine[] {
  const line = (label: string, value: string, warn = false) => ({ label, value, warn });
  const lines = [
    line(t("aiSettings.system.cpu"), t("aiSettings.system.cpuValue", { count: system.cpu_cores, arch: system.arch })),
    line(
      t("aiSettings.system.ram"),
      t("aiSettings.system.ramValue", { total: formatBytes(system.total_ram_mb * MIB), free: formatBytes(system.available_ram_mb * MIB) }),
    ),
  ];
  for (const gpu of system.gpus) {
    lines.push(
      line(
        t("aiSettings.system.gpu"),
        gpu.vram_known
          ? t("aiSettings.system.gpuValue", { name: gpu.name, vram: formatBytes(gpu.vram_mb * MIB) })
          : t("aiSettings.system.gpuVramUnknown", { name: gpu.name }),
      ),
    );
    if (gpu.compute_api.length > 0) lines.push(line(t("aiSettings.system.compute"), gpu.compute_api.join(", ")));
  }
  if (system.gpus.length === 0) lines.push(line(t("aiSettings.system.gpu"), t("aiSettings.system.noGpu"), true));
  lines.push(line(t("aiSettings.system.recommended"), t(`aiSettings.system.tier.${system.recommended_tier}`)));
  return lines;
}
