import { flushSync } from "svelte";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LocalProviderState, STARTING_POLL_MS, systemLines, type LocalProviderService } from "./localProvider.svelte";
import type { DownloadedModel, OllamaStatus, ProviderConfig } from "./providers";
import type { EngineVariant, RuntimeStatus, SystemInfo } from "./types";

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

const model = (id: string): DownloadedModel => ({ id, name: id, path: `/models/${id}.gguf`, size_bytes: 1, quantization: "Q4" });
const runtime = (verdict: RuntimeStatus["verdict"]) => ({ running: verdict !== "not_running", verdict }) as RuntimeStatus;
const machine: SystemInfo = { arch: "x86_64", cpu_cores: 8, total_ram_mb: 16384, available_ram_mb: 8192, gpus: [], recommended_tier: "small" };

type Answers = Partial<Record<keyof LocalProviderService, (...args: never[]) => unknown>>;

/** The AI service as far as the pane uses it: each method answers from the table (or a default), and is recorded. */
function fakeService(answers: Answers = {}, local: ProviderConfig = { provider_type: "local", enabled: true, model: "qwen" }) {
  const calls: string[] = [];
  const state = $state({ localBackend: "builtin" as string, local });
  let engineChanged: () => void = () => {};
  const defaults: Answers = {
    llamaServerRuntimeStatus: async () => runtime("not_running"),
    llamaServerStatus: async () => ({ available: true, variant: "cpu" }),
    llamaServerVariants: async () => [{ id: "cpu", name: "CPU" } as EngineVariant],
    detectSystem: async () => machine,
    getAvailableModels: async () => [],
    getDownloadedModels: async () => [model("small")],
    getRecommendedModel: async () => "small",
    ollamaStatus: async () => ({ installed: true, running: true, models: [] }) as OllamaStatus,
    onLlamaEngineStateChanged: (async (callback: () => void) => {
      engineChanged = callback;
      return () => calls.push("unlisten");
    }) as never,
  };
  const service = new Proxy({} as LocalProviderService, {
    get(_, name: string) {
      if (name === "localBackend") return state.localBackend;
      if (name === "getProvider") return () => state.local;
      return async (...args: unknown[]) => {
        calls.push(args.length > 0 && typeof args[0] !== "function" ? `${name} ${JSON.stringify(args[0])}` : name);
        const answer = answers[name as keyof LocalProviderService] ?? defaults[name as keyof LocalProviderService];
        return answer ? (answer as (...a: unknown[]) => unknown)(...args) : undefined;
      };
    },
  });
  return { service, calls, state, engineChanged: () => engineChanged() };
}

let cleanups: (() => void)[] = [];
afterEach(() => {
  cleanups.forEach((c) => c());
  cleanups = [];
  vi.useRealTimers();
});

function setup(answers: Answers = {}, local?: ProviderConfig) {
  const fake = fakeService(answers, local);
  const downloads = $state({ finished: 0 });
  let pane!: LocalProviderState;
  const stop = $effect.root(() => {
    pane = new LocalProviderState({
      ai: fake.service,
      downloads: {
        get finished() {
          return downloads.finished;
        },
        start: async () => null,
      },
      t,
      en: t,
      translateBackendError: (f) => `translated: ${f instanceof Error ? f.message : String(f)}`,
      warn: () => {},
    });
  });
  cleanups.push(stop);
  flushSync();
  return { ...fake, pane, downloads, stop };
}

const settle = async () => {
  for (let i = 0; i < 8; i++) await Promise.resolve();
  flushSync();
};
const count = (calls: string[], name: string) => calls.filter((c) => c.split(" ")[0] === name).length;

describe("LocalProviderState", () => {
  it("reads the engine, the runtime, this machine and the downloaded models when it is set up", async () => {
    const { pane, calls } = setup();
    await settle();
    expect(pane.engine).toEqual({ available: true, variant: "cpu" });
    expect(pane.installedListed).toBe(true);
    expect(pane.system).toEqual(machine);
    expect([pane.downloaded, pane.recommended, pane.canAdopt]).toEqual([[model("small")], "small", true]);
    expect(pane.runtime?.verdict).toBe("not_running");
    // Ollama is not asked about while the built-in engine is in use and its section is closed.
    expect(count(calls, "ollamaStatus")).toBe(0);
  });

  it("does not try again by itself to detect a machine it could not read", async () => {
    const { pane, calls } = setup({ detectSystem: async () => Promise.reject(new Error("no access")) });
    await settle();
    expect([pane.system, pane.detecting]).toEqual([null, false]);
    await settle();
    expect(count(calls, "detectSystem")).toBe(1);
    await pane.detectSystem();
    expect(count(calls, "detectSystem")).toBe(2);
  });

  it("reads Ollama's status once when its section opens", async () => {
    const { pane, calls } = setup();
    await settle();
    pane.ollamaOpen = true;
    flushSync();
    await settle();
    pane.ollamaOpen = false;
    flushSync();
    pane.ollamaOpen = true;
    flushSync();
    await settle();
    expect(count(calls, "ollamaStatus")).toBe(1);
    expect(pane.ollama?.running).toBe(true);
  });

  it("reads the runtime again while the engine starts, and when the core says its state changed", async () => {
    vi.useFakeTimers();
    let verdict: RuntimeStatus["verdict"] = "starting";
    const { pane, calls, engineChanged } = setup({ llamaServerRuntimeStatus: async () => runtime(verdict) });
    await settle();
    const before = count(calls, "llamaServerRuntimeStatus");
    verdict = "verified_gpu";
    await vi.advanceTimersByTimeAsync(STARTING_POLL_MS);
    await settle();
    expect(count(calls, "llamaServerRuntimeStatus")).toBe(before + 1);
    expect(pane.runtime?.verdict).toBe("verified_gpu");
    await vi.advanceTimersByTimeAsync(STARTING_POLL_MS * 3);
    expect(count(calls, "llamaServerRuntimeStatus")).toBe(before + 1);
    engineChanged();
    await settle();
    expect(count(calls, "llamaServerRuntimeStatus")).toBe(before + 2);
  });

  it.each([
    ["an install that works", async () => {}, 'aiSettings.engine.installedMessage {"name":"CPU"}'],
    ["an install that fails", async () => Promise.reject(new Error("disk full")), 'aiSettings.engine.installFailed {"error":"translated: disk full"}'],
  ])("%s ends with its message and a fresh read of the engine", async (_, download, message) => {
    const { pane, calls } = setup({ downloadLlamaServer: download as never });
    await settle();
    const reads = count(calls, "llamaServerStatus");
    const work = pane.install({ id: "cpu", name: "CPU" } as EngineVariant);
    expect([pane.engineBusy, pane.engineMessage, pane.enginePercent]).toEqual([true, "aiSettings.engine.startingDownload", 0]);
    await work;
    expect([pane.engineBusy, pane.engineMessage]).toEqual([false, message]);
    expect(count(calls, "llamaServerStatus")).toBe(reads + 1);
  });

  it("lists a model as gone once it is deleted, and shows why when it cannot be", async () => {
    let fail = false;
    const { pane } = setup({ deleteModel: async () => (fail ? Promise.reject("in use") : undefined) });
    await settle();
    fail = true;
    await pane.deleteModel("small");
    expect([pane.deleteError, pane.downloaded.length]).toEqual(["translated: in use", 1]);
    fail = false;
    await pane.deleteModel("small");
    expect([pane.deleteError, pane.downloaded]).toEqual([null, []]);
  });

  it("refuses the only model, in use, with the core's refusal alone", async () => {
    const refusal = "small is the model selected for Local AI, so it cannot be deleted. Select a different model first, then delete this one.";
    const selected: ProviderConfig = { provider_type: "local", enabled: true, model: "/models/small.gguf" };
    const { pane } = setup({ getDownloadedModels: async () => [model("small")], deleteModel: async () => Promise.reject(refusal) }, selected);
    await settle();
    await pane.deleteModel("small");
    expect(pane.deleteError).toBe(`translated: ${refusal}`);
    expect(pane.downloaded).toEqual([model("small")]);
  });

  it("keeps the builds read before when a later read of them fails, and shows no message for it", async () => {
    let unreadable = false;
    const { pane, calls } = setup({
      llamaServerVariants: async () => (unreadable ? Promise.reject("the page bridge is gone") : [{ id: "cpu", name: "CPU" } as EngineVariant]),
    });
    await settle();
    expect(pane.variants.length).toBe(1);
    unreadable = true;
    const runtimeReads = count(calls, "llamaServerRuntimeStatus");
    await pane.refreshEngine();
    expect([pane.variants.length, pane.engineMessage]).toEqual([1, null]);
    expect(count(calls, "llamaServerRuntimeStatus")).toBe(runtimeReads + 1);
  });

  it("offers the suggested Ollama models not yet pulled, and pulls the chosen one into use", async () => {
    const { pane, calls } = setup({
      ollamaStatus: async () => ({ installed: true, running: true, models: [{ name: "qwen2.5:14b", tools: "yes" }] }) as OllamaStatus,
      ollamaPullModel: async () => "pulled",
    });
    pane.ollamaOpen = true;
    flushSync();
    await settle();
    expect([pane.pullable, pane.pullChoice]).toEqual([["qwen2.5:7b"], "qwen2.5:7b"]);
    await pane.pull();
    expect([pane.pulling, pane.ollamaMessage]).toEqual([false, "translated: pulled"]);
    expect(calls).toContain('useOllamaModel "qwen2.5:7b"');
  });

  it("keeps nothing that answers after the pane is gone, and stops listening to the engine", async () => {
    let answer!: (status: RuntimeStatus) => void;
    const { pane, calls, stop } = setup({ llamaServerRuntimeStatus: () => new Promise<RuntimeStatus>((resolve) => (answer = resolve)) });
    await settle();
    stop();
    answer(runtime("cpu"));
    await settle();
    expect(pane.runtime).toBeNull();
    expect(calls).toContain("unlisten");
  });
});

describe("systemLines", () => {
  it("lists the processor, the memory, each graphics card or its absence, and the recommended tier", () => {
    const lines = (gpus: SystemInfo["gpus"]) => systemLines({ ...machine, gpus }, (key) => key).map((l) => [l.label, l.warn]);
    expect(lines([])).toEqual([
      ["aiSettings.system.cpu", false],
      ["aiSettings.system.ram", false],
      ["aiSettings.system.gpu", true],
      ["aiSettings.system.recommended", false],
    ]);
    expect(lines([{ name: "GPU", vram_mb: 8192, vram_known: true, compute_api: ["vulkan"] }])).toEqual([
      ["aiSettings.system.cpu", false],
      ["aiSettings.system.ram", false],
      ["aiSettings.system.gpu", false],
      ["aiSettings.system.compute", false],
      ["aiSettings.system.recommended", false],
    ]);
  });
});
