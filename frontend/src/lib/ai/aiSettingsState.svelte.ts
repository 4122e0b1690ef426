// The state of the AI tab of Preferences, so that its component only draws: the provider tab
// shown, the keys typed and not yet saved, the line under each key field, the model lists fetched
// from the providers' accounts, where keys are stored, and the actions of the tab. The settings
// themselves live in the core and change through the page's AI service.

import type { AiService } from "./aiService.svelte";
import {
  defaultModelChoice,
  FLAG_OF,
  hasAccountModels,
  modelOptions,
  PROVIDER_TYPES,
  settingsPane,
  type AccountModelProvider,
  type CredentialField,
  type ProviderType,
} from "./providers";
import type { CredentialStorage } from "./types";

export type CredentialStatus = { ok: boolean; message: string };
export type RemoteProvider = AccountModelProvider;

/** The provider tabs, in the records' order: every provider whose settings have a pane. */
export const PROVIDER_TABS: readonly ProviderType[] = PROVIDER_TYPES.filter((provider) => settingsPane(provider) !== "none");

export const isRemote = (p: ProviderType): p is RemoteProvider => hasAccountModels(p);

/** The key of a credential field's pending text and status line. */
export const statusKey = (provider: ProviderType, field: CredentialField) => `${provider}.${field}`;

export type AiSettingsService = Pick<
  AiService,
  | "load"
  | "credentialStorage"
  | "getProvider"
  | "settings"
  | "isTesting"
  | "clearTestResults"
  | "setCredential"
  | "setActiveProvider"
  | "listRemoteModels"
  | "updateProvider"
  | "clearAllKeys"
  | "activateLocal"
  | "testProvider"
>;

export interface AiSettingsDeps {
  ai: AiSettingsService;
  t: (key: string, params?: Record<string, unknown>) => string;
  translateBackendError: (failure: unknown) => string;
}

export class AiSettingsState {
  selected = $state<ProviderType>("claude");
  /** What is typed in each key field and not yet saved, by `statusKey`. */
  pending = $state<Record<string, string>>({});
  statuses = $state<Record<string, CredentialStatus>>({});
  fetched = $state<Partial<Record<RemoteProvider, string[]>>>({});
  fetching = $state<RemoteProvider | null>(null);
  storage = $state<CredentialStorage | null>(null);
  confirmingClear = $state(false);
  /** Whether the local tab could make a downloaded model its own on activation. */
  localCanAdopt = $state(false);
  readonly #deps: AiSettingsDeps;

  readonly config = $derived(this.#ai.getProvider(this.selected));
  readonly canActivate = $derived.by(() => {
    if (this.selected === "local") return Boolean(this.config?.model) || this.localCanAdopt;
    return this.config?.enabled === true;
  });
  readonly canTest = $derived(!this.#ai.isTesting && (this.selected === "local" ? Boolean(this.config?.model) : this.config?.enabled === true));
  /** The models the model menu of a remote provider offers. */
  readonly options = $derived(isRemote(this.selected) ? modelOptions(this.selected, this.config, this.fetched[this.selected] ?? []) : []);

  /** Created while the tab is set up: it loads the settings and fetches model lists as keys appear. */
  constructor(deps: AiSettingsDeps, initialProvider?: string) {
    this.#deps = deps;
    if (PROVIDER_TABS.includes(initialProvider as ProviderType)) this.selected = initialProvider as ProviderType;
    $effect(() => {
      void this.#ai.load();
      if (this.storage === null) void this.#ai.credentialStorage().then((answer) => (this.storage = answer));
    });
    // A provider with a key and no list fetched in this dialog gets its list.
    $effect(() => {
      const provider = this.selected;
      if (!isRemote(provider)) return;
      if (this.#ai.getProvider(provider)?.has_api_key && this.fetched[provider] === undefined && this.fetching !== provider) void this.fetchModels(provider);
    });
  }

  get #ai(): AiSettingsService {
    return this.#deps.ai;
  }

  selectTab(provider: ProviderType): void {
    this.selected = provider;
    this.#ai.clearTestResults();
  }

  setPending(provider: ProviderType, field: CredentialField, text: string): void {
    this.pending = { ...this.pending, [statusKey(provider, field)]: text };
  }

  /** Saves the typed key, or removes the stored one when the field was emptied. */
  async saveCredential(provider: ProviderType, field: CredentialField): Promise<void> {
    const { t } = this.#deps;
    const key = statusKey(provider, field);
    const value = (this.pending[key] ?? "").trim();
    const stored = this.#ai.getProvider(provider)?.[FLAG_OF[field]] === true;
    if (value === "" && !stored) return;
    try {
      await this.#ai.setCredential(provider, field, value === "" ? null : value);
      // The typed secret leaves the page's memory as soon as the core has it.
      this.pending = { ...this.pending, [key]: "" };
      // With session-only keys on the core keeps the key in memory: saying it went to the store would be untrue.
      const storage = this.storage;
      const message =
        value === ""
          ? t("aiSettings.credentials.removed")
          : this.#ai.settings.session_only_keys
            ? t("aiSettings.credentials.keptForSession")
            : storage?.backend && storage.available
              ? t("aiSettings.credentials.savedTo", { backend: storage.backend })
              : t("aiSettings.credentials.savedToOsStore");
      this.statuses = { ...this.statuses, [key]: { ok: true, message } };
      await this.#afterSave(provider, field, value !== "");
    } catch (failure) {
      this.statuses = { ...this.statuses, [key]: { ok: false, message: this.#deps.translateBackendError(failure) } };
    }
  }

  /** Empties the field and removes its stored key. */
  removeCredential(provider: ProviderType, field: CredentialField): Promise<void> {
    this.setPending(provider, field, "");
    return this.saveCredential(provider, field);
  }

  async #afterSave(provider: ProviderType, field: CredentialField, saved: boolean): Promise<void> {
    const entry = this.#ai.getProvider(provider);
    if (saved && entry?.enabled) {
      await this.#ai.setActiveProvider(provider);
      if (field === "api_key" && isRemote(provider)) await this.fetchModels(provider);
    } else if (!entry?.enabled && this.#ai.settings.active_provider === provider) {
      await this.#ai.setActiveProvider(null);
    }
    if (!saved && field === "api_key" && isRemote(provider) && !entry?.has_api_key) {
      const { [provider]: _, ...rest } = this.fetched;
      this.fetched = rest;
    }
  }

  /** Fetches the account's model list, and picks a default model when the current one is not in it. */
  async fetchModels(provider: RemoteProvider): Promise<void> {
    if (!this.#ai.getProvider(provider)?.has_api_key || this.fetching === provider) return;
    this.fetching = provider;
    try {
      const models = await this.#ai.listRemoteModels(provider);
      const entry = this.#ai.getProvider(provider);
      // A key removed while the list was on its way: the list is not this account's any more.
      if (!entry?.has_api_key) return;
      if (models.length > 0) this.fetched = { ...this.fetched, [provider]: models };
      if (models.length > 0 && (!entry.model || !models.includes(entry.model))) {
        const choice = defaultModelChoice(provider, models);
        if (choice) await this.#ai.updateProvider(provider, { model: choice });
      }
    } finally {
      if (this.fetching === provider) this.fetching = null;
    }
  }

  async clearAll(): Promise<void> {
    await this.#ai.clearAllKeys();
    this.fetched = {};
    this.statuses = {};
    this.pending = {};
    this.confirmingClear = false;
  }

  async activate(): Promise<void> {
    if (this.selected === "local") await this.#ai.activateLocal();
    else await this.#ai.setActiveProvider(this.selected);
  }

  async deactivate(): Promise<void> {
    await this.#ai.updateProvider(this.selected, { enabled: false });
    await this.#ai.setActiveProvider(null);
  }

  async test(): Promise<void> {
    this.#ai.clearTestResults();
    await this.#ai.testProvider(this.selected);
  }
}
