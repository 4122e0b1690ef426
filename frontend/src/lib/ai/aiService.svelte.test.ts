import { describe, expect, it, vi } from "vitest";
import { AiService } from "./aiService.svelte";
import type { AiSettings, ProviderConfig } from "./providers";

const names: Record<string, string> = {
  "aiSettings.notConfigured": "Not configured",
  "aiSettings.localBackend.builtin": "Local LLM (Built-in)",
  "aiSettings.localBackend.unset": "Local LLM",
  "aiSettings.providers.local.name": "Local LLM",
};

function settings(active: AiSettings["active_provider"], providers: ProviderConfig[]): AiSettings {
  return {
    active_provider: active,
    privacy_mode: "standard",
    providers,
    session_only_keys: false,
    total_input_tokens: 0,
    total_output_tokens: 0,
    active_model: "kept",
  };
}

type Answer = (args: Record<string, unknown>) => unknown;

/** A service whose core answers from the table; every call is recorded. */
function service(answers: Record<string, Answer | unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    calls.push([command, args]);
    const answer = answers[command];
    if (answer === undefined) throw new Error(`no answer for ${command}`);
    return typeof answer === "function" ? (answer as Answer)(args) : answer;
  });
  const ai = new AiService({ invoke: invoke as never, listen: (async () => () => {}) as never, t: (k) => names[k] ?? k });
  return { ai, calls, sent: (command: string) => calls.filter(([c]) => c === command).map(([, a]) => a) };
}

const claude = (enabled: boolean): ProviderConfig => ({ provider_type: "claude", enabled, model: null, has_api_key: enabled });
const local = (model: string | null): ProviderConfig => ({ provider_type: "local", enabled: true, model });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("the AI settings as the page holds them", () => {
  it("is not ready before loading, nor with an active provider that is not enabled", async () => {
    const { ai } = service({ ai_load_settings: settings("claude", [claude(false)]), ai_local_backend: "unset" });
    expect([ai.isReady, ai.activeProviderName]).toEqual([false, "Not configured"]);
    await ai.load();
    expect([ai.isLoaded, ai.isReady, ai.activeProviderName]).toEqual([true, false, "Anthropic Claude"]);
  });

  it("names the local provider by its engine and loads only once", async () => {
    const { ai, sent } = service({ ai_load_settings: settings("local", [local("/m/a.gguf")]), ai_local_backend: "builtin" });
    await ai.load();
    await ai.load();
    expect([ai.isReady, ai.activeProviderName]).toEqual([true, "Local LLM (Built-in)"]);
    expect(sent("ai_load_settings")).toHaveLength(1);
  });

  it("keeps a key saved while the settings were being read, and reads them once for every caller meanwhile", async () => {
    const read = deferred<AiSettings>();
    const { ai, sent } = service({
      ai_load_settings: () => read.promise,
      ai_set_credential: settings(null, [claude(true)]),
      ai_save_settings: null,
      ai_local_backend: "unset",
    });
    const opening = ai.load();
    await ai.setCredential("claude", "api_key", "sk-ant-test");
    await ai.setActiveProvider("claude");
    const second = ai.load();
    read.resolve(settings(null, [claude(false)]));
    await Promise.all([opening, second]);
    expect(sent("ai_load_settings")).toHaveLength(1);
    expect([ai.isLoaded, ai.isReady, ai.settings.active_provider]).toEqual([true, true, "claude"]);
  });

  it("tries the load again after a failure", async () => {
    let fail = true;
    const { ai } = service({
      ai_load_settings: () => {
        if (fail) throw "Failed to read AI settings: broken";
        return settings(null, []);
      },
      ai_local_backend: "unset",
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await ai.load();
    expect([ai.isLoaded, ai.isLoading]).toEqual([false, false]);
    fail = false;
    await ai.load();
    expect(ai.isLoaded).toBe(true);
  });

  it("sends a blank key as a removal and keeps only the flags it answers", async () => {
    const { ai, sent } = service({ ai_set_credential: settings(null, [claude(true)]) });
    await ai.setCredential("claude", "api_key", "   ");
    await ai.setCredential("claude", "api_key", "  sk-ant-test  ");
    expect(sent("ai_set_credential")).toEqual([
      { providerType: "claude", field: "api_key", value: null },
      { providerType: "claude", field: "api_key", value: "sk-ant-test" },
    ]);
    expect(JSON.stringify(ai.settings)).not.toContain("sk-ant");
  });

  it("changes a provider it has, saving the whole copy with the keys it does not know; a missing one sends nothing", async () => {
    const { ai, sent } = service({
      ai_load_settings: settings(null, [claude(true), local(null)]),
      ai_local_backend: "builtin",
      ai_save_settings: null,
    });
    await ai.load();
    await ai.updateProvider("bedrock", { region: "eu-west-1" });
    expect(sent("ai_save_settings")).toHaveLength(0);
    await ai.updateProvider("local", { model: "/m/b.gguf" });
    const saved = sent("ai_save_settings")[0].settings as AiSettings;
    expect(saved.providers.find((p) => p.provider_type === "local")?.model).toBe("/m/b.gguf");
    expect(saved.active_model).toBe("kept");
    expect(sent("ai_local_backend")).toHaveLength(2);
  });
});

describe("the provider test", () => {
  it("keeps only the later of two overlapping tests", async () => {
    const first = deferred<string>();
    const second = deferred<string>();
    const answers = [first, second];
    const { ai } = service({ ai_test_provider: () => answers.shift()!.promise });
    const one = ai.testProvider("claude");
    const two = ai.testProvider("claude");
    first.resolve("Claude connected: first");
    await one;
    expect([ai.isTesting, ai.testResult]).toEqual([true, null]);
    second.reject("Privacy mode is set to Strict / Air-Gapped, which does not permit Anthropic Claude.");
    await two;
    expect([ai.isTesting, ai.testResult, ai.testError]).toEqual([
      false,
      null,
      "Privacy mode is set to Strict / Air-Gapped, which does not permit Anthropic Claude.",
    ]);
  });

  it("drops an answer that comes after the results were cleared", async () => {
    const pending = deferred<string>();
    const { ai } = service({ ai_test_provider: () => pending.promise });
    const test = ai.testProvider("openai");
    ai.clearTestResults();
    pending.resolve("OpenAI connected: hi");
    await test;
    expect([ai.isTesting, ai.testResult, ai.testError]).toEqual([false, null, null]);
  });
});

describe("assistant turns", () => {
  it("adds the gating model's guidance after a blank line, asking again after a failure", async () => {
    let guidance: () => string = () => {
      throw "not loaded";
    };
    const { ai, sent } = service({ ai_gating_model_guidance: () => guidance(), ai_chat_with_tools: { content: "ok" } });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const context = {} as never;
    await ai.chatWithTools([{ role: "user", content: "hi" }], "ROLE", context, { maxIterations: 25, requestId: "r1" });
    guidance = () => "GUIDE";
    await ai.chatWithTools([], "ROLE", context, { readOnly: true });
    guidance = () => "changed";
    await ai.chatWithTools([], "ROLE", context);
    const requests = sent("ai_chat_with_tools").map((a) => a.request as Record<string, unknown>);
    expect(requests.map((r) => r.system_prompt)).toEqual(["ROLE", "ROLE\n\nGUIDE", "ROLE\n\nGUIDE"]);
    expect(requests[0]).toMatchObject({ max_tokens: null, max_iterations: 25, read_only: false, intent_hint: null, request_id: "r1" });
    expect(requests[1]).toMatchObject({ max_iterations: null, read_only: true, request_id: null });
    expect(sent("ai_gating_model_guidance")).toHaveLength(2);
  });

  it("caches an empty guidance and sends the prompt alone", async () => {
    const { ai, sent } = service({ ai_gating_model_guidance: "", ai_chat_with_tools: { content: "ok" } });
    await ai.chatWithTools([], "ROLE", {} as never);
    await ai.chatWithTools([], "ROLE", {} as never);
    expect(sent("ai_chat_with_tools").map((a) => (a.request as { system_prompt: string }).system_prompt)).toEqual(["ROLE", "ROLE"]);
    expect(sent("ai_gating_model_guidance")).toHaveLength(1);
  });
});

describe("choosing the local model", () => {
  const downloaded = [
    { id: "a", name: "A", path: "/m/a.gguf", size_bytes: 1, quantization: "Q4" },
    { id: "b", name: "B", path: "/m/b.gguf", size_bytes: 1, quantization: "Q4" },
  ];

  it("activates the local provider with the recommended download when nothing usable is chosen", async () => {
    const { ai, sent } = service({
      ai_load_settings: settings("claude", [claude(true), { ...local(null), enabled: false }]),
      ai_local_backend: "unset",
      ai_save_settings: null,
      ai_downloaded_models: downloaded,
      ai_recommended_model: "b",
    });
    await ai.load();
    await ai.activateLocal();
    expect(ai.settings.active_provider).toBe("local");
    expect(ai.getProvider("local")).toMatchObject({ model: "/m/b.gguf", enabled: true });
    expect(sent("ai_save_settings").length).toBeGreaterThan(0);
  });

  it("adopts a finished download only under the adopt rule, never changing the active provider", async () => {
    const { ai } = service({
      ai_load_settings: settings("claude", [claude(true), local("/m/a.gguf")]),
      ai_local_backend: "builtin",
      ai_save_settings: null,
      ai_downloaded_models: downloaded,
      ai_recommended_model: () => {
        throw "no catalogue";
      },
    });
    expect(await ai.adoptDownloadedModel("b")).toBe(false);
    expect(await ai.adoptDownloadedModel("missing")).toBe(false);
    await ai.updateProvider("local", { model: null });
    expect(await ai.adoptDownloadedModel("b")).toBe(true);
    expect([ai.getProvider("local")?.model, ai.settings.active_provider]).toEqual(["/m/b.gguf", "claude"]);
  });

  it("passes a channel with each download and a variant id, never an address, to the engine install", async () => {
    const { ai, sent } = service({ ai_download_llama_server: null, ai_download_model: null });
    await ai.downloadLlamaServer("linux-cpu");
    await ai.downloadModel("qwen2.5-7b-q4");
    const [install] = sent("ai_download_llama_server");
    expect(Object.keys(install).sort()).toEqual(["onProgress", "variantId"]);
    expect(install.variantId).toBe("linux-cpu");
    expect(JSON.stringify(sent("ai_download_model")[0])).toMatch(/"onProgress":"__CHANNEL__:\d+"/);
  });
});
