import { flushSync } from "svelte";
import { afterEach, describe, expect, it } from "vitest";
import { emptySettings } from "./aiService.svelte";
import { AiSettingsState, type AiSettingsService } from "./aiSettingsState.svelte";
import type { AiSettings, CredentialField, ProviderConfig, ProviderType } from "./providers";
import { FLAG_OF } from "./providers";

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

/** The AI service as far as the tab uses it: settings in memory, every call recorded. */
class FakeAi {
  settings = $state<AiSettings>(emptySettings());
  isTesting = $state(false);
  calls: string[] = [];
  storage = { available: true, backend: "Secret Service", detail: "" };
  credentialFailure: unknown = null;
  models: (provider: ProviderType) => Promise<string[]> = async () => [];

  constructor(providers: ProviderConfig[]) {
    this.settings.providers = providers;
  }
  async load() {
    this.calls.push("load");
  }
  async credentialStorage() {
    return this.storage;
  }
  getProvider(provider: ProviderType) {
    return this.settings.providers.find((p) => p.provider_type === provider);
  }
  clearTestResults() {
    this.calls.push("clear test results");
  }
  async setCredential(provider: ProviderType, field: CredentialField, value: string | null) {
    if (this.credentialFailure) throw this.credentialFailure;
    this.calls.push(`credential ${provider}.${field}=${value}`);
    await this.updateProvider(provider, { [FLAG_OF[field]]: value !== null });
  }
  async setActiveProvider(provider: ProviderType | null) {
    this.calls.push(`active ${provider}`);
    this.settings = { ...this.settings, active_provider: provider };
  }
  async listRemoteModels(provider: ProviderType) {
    this.calls.push(`list ${provider}`);
    return this.models(provider);
  }
  async updateProvider(provider: ProviderType, changes: Partial<ProviderConfig>) {
    this.settings = {
      ...this.settings,
      providers: this.settings.providers.map((p) => (p.provider_type === provider ? { ...p, ...changes } : p)),
    };
  }
  async clearAllKeys() {
    this.calls.push("clear keys");
  }
  async activateLocal() {
    this.calls.push("activate local");
  }
  async testProvider(provider: ProviderType) {
    this.calls.push(`test ${provider}`);
  }
}

let cleanups: (() => void)[] = [];
afterEach(() => {
  cleanups.forEach((c) => c());
  cleanups = [];
});

/** A tab set up inside an effect root, as the component does, over a fake service. */
function setup(providers: ProviderConfig[], initialProvider?: string, prepare: (ai: FakeAi) => void = () => {}) {
  const ai = new FakeAi(providers);
  prepare(ai);
  let tab!: AiSettingsState;
  cleanups.push(
    $effect.root(() => {
      tab = new AiSettingsState({ ai: ai as unknown as AiSettingsService, t, translateBackendError: (f) => `translated: ${String(f)}` }, initialProvider);
    }),
  );
  flushSync();
  return { ai, tab };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  flushSync();
};

const claude = (changes: Partial<ProviderConfig> = {}): ProviderConfig => ({
  provider_type: "claude",
  enabled: false,
  model: null,
  has_api_key: false,
  ...changes,
});

describe("AiSettingsState", () => {
  it.each([
    [undefined, "claude"],
    ["bedrock", "bedrock"],
    ["local", "local"],
    ["managed", "claude"],
    ["nonsense", "claude"],
  ])("opens on the tab asked for (%s), else on the first", (asked, shown) => {
    expect(setup([], asked).tab.selected).toBe(shown);
  });

  it("loads the settings and where keys are stored when it is set up", async () => {
    const { ai, tab } = setup([]);
    await settle();
    expect(ai.calls).toContain("load");
    expect(tab.storage).toEqual(ai.storage);
  });

  it.each([
    ["a typed key with the store known", "sk-1", false, true, 'aiSettings.credentials.savedTo {"backend":"Secret Service"}'],
    ["a typed key without a store", "sk-1", false, false, "aiSettings.credentials.savedToOsStore"],
    ["a typed key with session-only keys", "sk-1", true, true, "aiSettings.credentials.keptForSession"],
    ["an emptied field over a stored key", "  ", false, true, "aiSettings.credentials.removed"],
  ])("saving %s says where it went and forgets the typed text", async (_, typed, sessionOnly, storeAvailable, line) => {
    const { tab } = setup([{ provider_type: "bedrock", enabled: false, has_access_key_id: true }], "bedrock", (ai) => {
      ai.settings.session_only_keys = sessionOnly;
      ai.storage = { ...ai.storage, available: storeAvailable };
    });
    await settle();
    tab.setPending("bedrock", "access_key_id", typed);
    await tab.saveCredential("bedrock", "access_key_id");
    expect(tab.statuses["bedrock.access_key_id"]).toEqual({ ok: true, message: line });
    expect(tab.pending["bedrock.access_key_id"]).toBe("");
  });

  it("does nothing for an empty field without a stored key, and shows a failure under its field", async () => {
    const { ai, tab } = setup([claude()]);
    await tab.saveCredential("claude", "api_key");
    expect(ai.calls.filter((c) => c.startsWith("credential"))).toEqual([]);
    expect(tab.statuses).toEqual({});

    ai.credentialFailure = "the store is locked";
    tab.setPending("claude", "api_key", "sk-1");
    await tab.saveCredential("claude", "api_key");
    expect(tab.statuses["claude.api_key"]).toEqual({ ok: false, message: "translated: the store is locked" });
    expect(tab.pending["claude.api_key"]).toBe("sk-1");
  });

  it("a key saved for an enabled provider makes it active and fetches its models, choosing one the account has", async () => {
    const { ai, tab } = setup([claude({ enabled: true, model: "retired-model" })]);
    ai.models = async () => ["claude-opus", "claude-sonnet"];
    tab.setPending("claude", "api_key", "sk-1");
    await tab.saveCredential("claude", "api_key");
    await settle();
    expect(ai.calls).toContain("active claude");
    expect(tab.fetched.claude).toEqual(["claude-opus", "claude-sonnet"]);
    expect(ai.getProvider("claude")?.model).toBe("claude-sonnet");
    expect(tab.options).toEqual(["claude-opus", "claude-sonnet"]);
  });

  it("removing a key drops the fetched list, and deactivates the provider once it is disabled", async () => {
    const { ai, tab } = setup([claude({ has_api_key: true, enabled: false, model: "claude-opus" })]);
    ai.settings.active_provider = "claude";
    ai.models = async () => ["claude-opus"];
    await settle();
    expect(tab.fetched.claude).toEqual(["claude-opus"]);
    await tab.removeCredential("claude", "api_key");
    expect(tab.fetched.claude).toBeUndefined();
    expect(ai.calls).toContain("active null");
  });

  it("fetches a provider's list when its tab shows it with a key, once, and drops a list whose key went away meanwhile", async () => {
    const { ai, tab } = setup([claude(), { provider_type: "openai", enabled: true, has_api_key: true, model: null }]);
    let answer!: (models: string[]) => void;
    ai.models = () => new Promise((resolve) => (answer = resolve));
    await settle();
    expect(ai.calls.filter((c) => c.startsWith("list"))).toEqual([]);
    tab.selectTab("openai");
    flushSync();
    expect(tab.fetching).toBe("openai");
    tab.selectTab("claude");
    tab.selectTab("openai");
    flushSync();
    expect(ai.calls.filter((c) => c.startsWith("list"))).toEqual(["list openai"]);
    await ai.updateProvider("openai", { has_api_key: false });
    answer(["gpt-a"]);
    await settle();
    expect([tab.fetching, tab.fetched.openai]).toEqual([null, undefined]);
  });

  it.each([
    ["claude", { enabled: true }, false, true],
    ["claude", { enabled: false }, true, false],
    ["local", { model: "qwen" }, false, true],
    ["local", { model: null }, true, true],
    ["local", { model: null }, false, false],
  ] as const)("on the %s tab with %o (a download to adopt: %s) it can be made active: %s", (provider, config, canAdopt, can) => {
    const { tab } = setup([{ provider_type: provider, enabled: false, ...config }], provider);
    tab.localCanAdopt = canAdopt;
    expect(tab.canActivate).toBe(can);
  });

  it("runs the tab's actions on the shown provider, and clearing every key forgets what the tab holds", async () => {
    const { ai, tab } = setup([claude({ enabled: true }), { provider_type: "local", enabled: true, model: "qwen" }]);
    await tab.activate();
    await tab.test();
    tab.selectTab("local");
    await tab.activate();
    await tab.deactivate();
    expect(ai.calls.filter((c) => !c.startsWith("load") && !c.startsWith("list"))).toEqual([
      "active claude",
      "clear test results",
      "test claude",
      "clear test results",
      "activate local",
      "active null",
    ]);
    expect(ai.getProvider("local")?.enabled).toBe(false);

    tab.setPending("claude", "api_key", "sk-typed");
    tab.confirmingClear = true;
    await tab.clearAll();
    expect([tab.pending, tab.statuses, tab.fetched, tab.confirmingClear]).toEqual([{}, {}, {}, false]);
    expect(ai.calls).toContain("clear keys");
  });
});
