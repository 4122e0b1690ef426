// The page's one road to the core's AI commands: its copy of the AI settings (secrets only as
// flags), the provider test, the assistant turns, the local engine, models and Ollama, the
// composite choices of the local model, and the two AI events.

import { Channel, errorText, type Invoke } from "../bridge";
import { builtinAlternative, isUsable, pickOnActivation, providerName, shouldAdoptDownload } from "./providers";
import type { AiSettings, CredentialField, DownloadedModel, LocalSelection, OllamaStatus, PrivacyMode, ProviderConfig, ProviderType } from "./providers";
import type {
  AiPopulationName,
  ChatMessage,
  ChatOptions,
  ChatWithToolsResponse,
  CredentialStorage,
  EngineProgress,
  GateSuggestionAnswer,
  LocalBackendAnswer,
  ModelDownloadEvent,
  WorkspaceContext,
} from "./types";
import { EVENTS } from "./providers";

type Listen = <T>(event: string, handler: (message: { payload: T }) => void) => Promise<() => void>;

export interface AiServiceDeps {
  invoke: Invoke;
  listen: Listen;
  t: (key: string, params?: Record<string, unknown>) => string;
}

/** The settings before the core's have been read: no provider, standard privacy. */
export function emptySettings(): AiSettings {
  return {
    active_provider: null,
    privacy_mode: "standard",
    providers: [],
    session_only_keys: false,
    total_input_tokens: 0,
    total_output_tokens: 0,
  };
}

export class AiService {
  settings = $state<AiSettings>(emptySettings());
  isLoaded = $state(false);
  isLoading = $state(false);
  testResult = $state<string | null>(null);
  testError = $state<string | null>(null);
  isTesting = $state(false);
  localBackend = $state<LocalBackendAnswer>("unset");

  isReady = $derived.by(() => {
    const active = this.settings.active_provider;
    if (!active) return false;
    return this.settings.providers.find((p) => p.provider_type === active)?.enabled === true;
  });

  localBackendLabel = $derived(
    this.#t(`aiSettings.localBackend.${this.localBackend === "builtin" || this.localBackend === "ollama" ? this.localBackend : "unset"}`),
  );

  activeProviderName = $derived.by(() => {
    const active = this.settings.active_provider;
    if (!active) return this.#t("aiSettings.notConfigured");
    if (active === "local") return this.localBackendLabel;
    return providerName(active, this.#t);
  });

  #deps: AiServiceDeps;
  #testGeneration = 0;
  #loading: Promise<void> | null = null;
  #guidance: string | null = null;

  constructor(deps: AiServiceDeps) {
    this.#deps = deps;
  }

  #t(key: string, params?: Record<string, unknown>): string {
    return this.#deps.t(key, params);
  }

  get #invoke(): Invoke {
    return this.#deps.invoke;
  }

  // ---- settings ----

  /** Reads the core's settings once; callers that come while the read is on its way share it. */
  load(): Promise<void> {
    if (this.isLoaded) return Promise.resolve();
    this.#loading ??= this.#read().finally(() => (this.#loading = null));
    return this.#loading;
  }

  async #read(): Promise<void> {
    this.isLoading = true;
    const before = this.settings;
    try {
      const loaded: AiSettings = await this.#invoke("ai_load_settings");
      // A change answered meanwhile (a key saved, a provider chosen) is newer than this read.
      if (this.settings === before) this.settings = loaded;
      this.isLoaded = true;
      await this.refreshLocalBackend();
    } catch (error) {
      console.error("Failed to load AI settings:", error);
    } finally {
      this.isLoading = false;
    }
  }

  async save(): Promise<void> {
    try {
      await this.#invoke("ai_save_settings", { settings: $state.snapshot(this.settings) as AiSettings });
    } catch (error) {
      console.error("Failed to save AI settings:", error);
    }
  }

  getProvider(provider: ProviderType): ProviderConfig | undefined {
    return this.settings.providers.find((p) => p.provider_type === provider);
  }

  async updateProvider(provider: ProviderType, changes: Partial<ProviderConfig>): Promise<void> {
    if (!this.getProvider(provider)) return;
    this.settings = {
      ...this.settings,
      providers: this.settings.providers.map((p) => (p.provider_type === provider ? { ...p, ...changes } : p)),
    };
    this.clearTestResults();
    await this.save();
    if (provider === "local" && "model" in changes) await this.refreshLocalBackend();
  }

  /** Sends a typed secret once; the answer (flags only) replaces the settings. */
  async setCredential(provider: ProviderType, field: CredentialField, value: string | null | undefined): Promise<void> {
    const trimmed = value?.trim() ?? "";
    this.settings = await this.#invoke("ai_set_credential", {
      providerType: provider,
      field,
      value: trimmed === "" ? null : trimmed,
    });
  }

  async credentialStorage(): Promise<CredentialStorage | null> {
    try {
      return await this.#invoke("ai_credential_storage");
    } catch (error) {
      console.error("Failed to read credential storage status:", error);
      return null;
    }
  }

  async setActiveProvider(provider: ProviderType | null): Promise<void> {
    this.settings = { ...this.settings, active_provider: provider };
    this.clearTestResults();
    await this.save();
  }

  async setPrivacyMode(mode: PrivacyMode): Promise<void> {
    this.settings = { ...this.settings, privacy_mode: mode };
    await this.save();
  }

  async setSessionOnlyKeys(on: boolean): Promise<void> {
    this.settings = { ...this.settings, session_only_keys: on };
    await this.save();
  }

  async clearAllKeys(): Promise<void> {
    try {
      this.settings = await this.#invoke("ai_clear_all_keys");
    } catch (error) {
      console.error("Failed to clear keys:", error);
    }
  }

  /** Only the latest test writes its outcome; a `clearTestResults` meanwhile discards it. */
  async testProvider(provider: ProviderType): Promise<void> {
    this.isTesting = true;
    this.testResult = null;
    this.testError = null;
    const generation = ++this.#testGeneration;
    try {
      const answer = await this.#invoke("ai_test_provider", { providerType: provider });
      if (generation === this.#testGeneration) this.testResult = answer;
    } catch (error) {
      if (generation === this.#testGeneration) this.testError = errorText(error);
    } finally {
      if (generation === this.#testGeneration) this.isTesting = false;
    }
  }

  clearTestResults(): void {
    this.testResult = null;
    this.testError = null;
    this.#testGeneration++;
    this.isTesting = false;
  }

  async refreshLocalBackend(): Promise<void> {
    try {
      this.localBackend = await this.#invoke("ai_local_backend");
    } catch (error) {
      console.error("Failed to read local backend:", error);
      this.localBackend = "unset";
    }
  }

  async listRemoteModels(provider: ProviderType): Promise<string[]> {
    try {
      return await this.#invoke("ai_list_remote_models", { providerType: provider });
    } catch (error) {
      console.warn(`Could not list the models of ${provider}:`, error);
      return [];
    }
  }

  // ---- assistant turns ----

  async gatingModelGuidance(): Promise<string> {
    if (this.#guidance !== null) return this.#guidance;
    try {
      this.#guidance = await this.#invoke("ai_gating_model_guidance");
      return this.#guidance;
    } catch (error) {
      console.warn("Could not load GX-4 routing guidance:", error);
      return "";
    }
  }

  async chatWithTools(
    messages: ChatMessage[],
    systemPrompt: string,
    workspaceContext: WorkspaceContext,
    options: ChatOptions = {},
  ): Promise<ChatWithToolsResponse> {
    const guidance = await this.gatingModelGuidance();
    return this.#invoke("ai_chat_with_tools", {
      request: {
        messages,
        system_prompt: guidance === "" ? systemPrompt : `${systemPrompt}\n\n${guidance}`,
        workspace_context: workspaceContext,
        max_tokens: options.maxTokens ?? null,
        max_iterations: options.maxIterations ?? null,
        read_only: options.readOnly ?? false,
        intent_hint: options.intentHint ?? null,
        request_id: options.requestId ?? null,
      },
    });
  }

  suggestGates(instruction: string, filePath: string, workspaceContext: WorkspaceContext): Promise<GateSuggestionAnswer> {
    return this.#invoke("ai_suggest_gates", { request: { instruction, file_path: filePath, workspace_context: workspaceContext } });
  }

  namePopulations(filePath: string, gateIds: string[], workspaceContext: WorkspaceContext): Promise<AiPopulationName[]> {
    return this.#invoke("ai_name_populations", { request: { file_path: filePath, gate_ids: gateIds, workspace_context: workspaceContext } });
  }

  // ---- the machine, the local engine, the models and Ollama ----

  detectSystem = () => this.#invoke("ai_detect_system");
  getAvailableModels = () => this.#invoke("ai_available_models");
  getRecommendedModel = () => this.#invoke("ai_recommended_model");
  getDownloadedModels = () => this.#invoke("ai_downloaded_models");
  cancelDownload = () => this.#invoke("ai_cancel_download");
  deleteModel = (modelId: string) => this.#invoke("ai_delete_model", { modelId });
  ollamaStatus = () => this.#invoke("ai_ollama_status");
  ollamaEnsureRunning = () => this.#invoke("ai_ollama_ensure_running");
  ollamaPullModel = (modelName: string) => this.#invoke("ai_ollama_pull_model", { modelName });
  llamaServerStatus = () => this.#invoke("ai_llama_server_status");
  llamaServerRuntimeStatus = () => this.#invoke("ai_llama_server_runtime_status");
  llamaServerVariants = () => this.#invoke("ai_llama_server_variants");
  runLlamaOnCpu = () => this.#invoke("ai_llama_server_run_on_cpu");
  removeLlamaServer = () => this.#invoke("ai_remove_llama_server");

  downloadModel(modelId: string, onEvent?: (event: ModelDownloadEvent) => void): Promise<unknown> {
    return this.#invoke("ai_download_model", { modelId, onProgress: new Channel<ModelDownloadEvent>((e) => onEvent?.(e)) });
  }

  /** Installs the engine build of that id; the core alone knows where each build comes from. */
  downloadLlamaServer(variantId: string, onProgress?: (progress: EngineProgress) => void): Promise<unknown> {
    return this.#invoke("ai_download_llama_server", { variantId, onProgress: new Channel<EngineProgress>((p) => onProgress?.(p)) });
  }

  repairLlamaServerRuntime(onProgress?: (progress: EngineProgress) => void): Promise<unknown> {
    return this.#invoke("ai_repair_llama_server_runtime", { onProgress: new Channel<EngineProgress>((p) => onProgress?.(p)) });
  }

  // ---- choosing the local model ----

  async useBuiltinModel(path: string): Promise<void> {
    await this.updateProvider("local", { model: path, enabled: true });
    await this.setActiveProvider("local");
  }

  async useOllamaModel(name: string): Promise<void> {
    await this.useBuiltinModel(name);
  }

  async localSelection(): Promise<LocalSelection> {
    await this.refreshLocalBackend();
    let ollama: OllamaStatus | null = null;
    if (this.localBackend === "ollama") {
      try {
        ollama = await this.ollamaStatus();
      } catch (error) {
        console.warn("Could not read Ollama status:", error);
      }
    }
    const model = this.getProvider("local")?.model;
    return { configuredModel: model ?? undefined, backend: this.localBackend, ollama };
  }

  async #downloadedAndRecommended(): Promise<[DownloadedModel[], string | null]> {
    return Promise.all([this.getDownloadedModels(), this.getRecommendedModel().catch(() => null)]);
  }

  /** After a download: makes the new file the local model when the adopt rule says so. */
  async adoptDownloadedModel(modelId: string): Promise<boolean> {
    try {
      await this.load();
      const [downloaded, recommended] = await this.#downloadedAndRecommended();
      const entry = downloaded.find((m) => m.id === modelId);
      if (!entry) return false;
      const selection = await this.localSelection();
      if (!shouldAdoptDownload(selection, modelId, recommended)) return false;
      await this.updateProvider("local", { model: entry.path, enabled: true });
      return true;
    } catch (error) {
      console.error("Could not select the downloaded model:", error);
      return false;
    }
  }

  /** Makes the local provider active, taking a downloaded model when none usable is chosen. */
  async activateLocal(): Promise<void> {
    let picked: DownloadedModel | undefined;
    try {
      const selection = await this.localSelection();
      if (!isUsable(selection)) {
        const [downloaded, recommended] = await this.#downloadedAndRecommended();
        picked = pickOnActivation(selection, downloaded, recommended);
      }
    } catch (error) {
      console.warn("Could not check the local model before activating:", error);
    }
    await this.updateProvider("local", picked ? { model: picked.path, enabled: true } : { enabled: true });
    await this.setActiveProvider("local");
  }

  async downloadedBuiltinAlternative(): Promise<DownloadedModel | null> {
    try {
      const [downloaded, recommended] = await this.#downloadedAndRecommended();
      return builtinAlternative(downloaded, recommended) ?? null;
    } catch {
      return null;
    }
  }

  // ---- events ----

  async onCopilotGx4Progress(callback: (running: boolean, requestId: string | null) => void): Promise<() => void> {
    try {
      return await this.#deps.listen<{ running?: boolean; request_id?: string | null }>(EVENTS.gx4Progress, ({ payload }) =>
        callback(payload?.running === true, payload?.request_id ?? null),
      );
    } catch {
      return () => {};
    }
  }

  async onLlamaEngineStateChanged(callback: () => void): Promise<() => void> {
    try {
      return await this.#deps.listen(EVENTS.engineState, () => callback());
    } catch {
      return () => {};
    }
  }
}
