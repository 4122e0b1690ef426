import { describe, expect, it } from "vitest";
import { LanguageStore } from "../i18n/language.svelte";
import {
  evidenceLine,
  formatBytes,
  gpuVariantWarning,
  isTooLarge,
  localModelEntries,
  runtimeSummary,
  samePath,
  variantAction,
  type SummaryInputs,
} from "./localScreens";
import type { CatalogueModel, EngineStatus, EngineVariant, RuntimeStatus, SystemInfo } from "./types";

const { t, formatNumber } = new LanguageStore({ preferredLanguages: () => ["en"], priorInstall: false, durable: false, injectedState: null });

const downloaded = [{ id: "q7", name: "Qwen 2.5 7B", path: "/m/Qwen7.gguf", size_bytes: 4_683_074_240, quantization: "Q4_K_M" }];

function runtime(over: Partial<RuntimeStatus> = {}): RuntimeStatus {
  return {
    running: true,
    verdict: "cpu",
    variant: "linux-cpu",
    model_path: "/m/Qwen7.gguf",
    offloaded_layers: null,
    total_layers: null,
    gpu_ignored: false,
    runtime_incomplete: false,
    runtime_from_path: false,
    cpu_fallback: false,
    last_error: null,
    log_path: "/logs/engine.log",
    engine: null,
    planned_ctx_size: null,
    ...over,
  };
}

function inputs(over: Partial<SummaryInputs> = {}): SummaryInputs {
  return {
    backend: "builtin",
    configuredModel: "/m/Qwen7.gguf",
    installedVariant: "linux-cuda",
    runtime: runtime(),
    ollamaRunning: null,
    variantName: (id) => ({ "linux-cpu": "CPU Only", "linux-cuda": "NVIDIA CUDA" })[id ?? ""] ?? null,
    downloaded,
    translateError: (text) => `translated(${text})`,
    ...over,
  };
}

describe("the runtime summary", () => {
  it.each<[string, Partial<SummaryInputs>, Partial<ReturnType<typeof runtimeSummary>>]>([
    ["on the CPU", {}, { heading: "Running on", state: "running", parts: ["Built-in engine", "CPU", "Qwen 2.5 7B"], detail: null }],
    [
      "on a verified GPU",
      { runtime: runtime({ verdict: "verified_gpu", variant: "linux-cuda", offloaded_layers: 28, total_layers: 29 }) },
      { state: "running", parts: ["Built-in engine", "NVIDIA CUDA", "Qwen 2.5 7B"], detail: "28/29 layers on the GPU" },
    ],
    [
      "on a GPU that offloaded nothing",
      { runtime: runtime({ verdict: "gpu_not_verified", variant: "linux-cuda", offloaded_layers: 0, total_layers: 29 }) },
      {
        heading: "Running — GPU offload not verified",
        state: "warning",
        detail: "0 of 29 layers offloaded — the NVIDIA CUDA engine is running this model on the CPU. Details: /logs/engine.log",
      },
    ],
    [
      "stopped with a missing runtime",
      { runtime: runtime({ running: false, verdict: "not_running", runtime_incomplete: true }) },
      { heading: "Not running — the engine needs repair", state: "warning", parts: ["Built-in engine", "Qwen 2.5 7B"] },
    ],
    [
      "failed",
      { runtime: runtime({ running: false, verdict: "not_running", last_error: "The engine stopped unexpectedly (exit 1). Its log may say why: /l" }) },
      { heading: "Not running — the engine failed", detail: "translated(The engine stopped unexpectedly (exit 1). Its log may say why: /l)" },
    ],
    [
      "starting",
      { runtime: runtime({ running: false, verdict: "starting" }) },
      { heading: "Configured", state: "configured", parts: ["Built-in engine", "NVIDIA CUDA", "Qwen 2.5 7B"], detail: "Starting the engine…" },
    ],
    ["not started", { runtime: null }, { state: "configured", detail: "Not started yet — it starts with the first request or a test." }],
    [
      "Ollama stopped",
      { backend: "ollama", configuredModel: "qwen2.5:7b", ollamaRunning: false },
      { heading: "Configured", state: "configured", parts: ["Ollama", "qwen2.5:7b"], detail: "Ollama is not running." },
    ],
    ["nothing chosen", { backend: "unset", configuredModel: null }, { state: "empty", parts: [] }],
  ])("%s", (_, over, expected) => {
    expect(runtimeSummary(inputs(over), t)).toMatchObject(expected);
  });

  it("reports the engine's context and a switch waiting for the next question", () => {
    const summary = runtimeSummary(
      inputs({
        configuredModel: "/m/Other.gguf",
        runtime: runtime({ engine: { n_ctx: 8192, cache_type_k: "q8_0", cache_type_v: "f16", flash_attention: true }, planned_ctx_size: 16384 }),
      }),
      t,
    );
    expect(summary.engine).toBe("Context: 8192 tokens · KV cache: q8_0/f16 · flash attention on");
    expect(summary.engineWarning).toMatch(/^The engine started with 8192 tokens of context, less than the 16384 planned/);
    expect(summary.pendingSwitch).toBe("Switches to Other.gguf on your next question.");
  });

  it.each<[string, string, boolean]>([
    ["C:\\Models\\A.gguf", "c:/models/a.gguf", true],
    ["/models/A.gguf", "/models/a.gguf", false],
    ["\\\\server\\m.gguf", "//server/m.gguf", true],
  ])("compares %j and %j as the same model: %s", (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });
});

describe("Your Models", () => {
  it("puts a configured file the engine cannot use first, marked missing", () => {
    const rows = localModelEntries("/gone/Old.gguf", "unset", downloaded, null);
    expect(rows.map((r) => [r.name, r.source, r.inUse, r.problem, r.builtinId])).toEqual([
      ["Old.gguf", "builtin", true, "file_missing", null],
      ["Qwen 2.5 7B", "builtin", false, null, "q7"],
    ]);
  });

  it("shows no Ollama rows while it is stopped, and marks its configured model", () => {
    const stopped = { installed: true, running: false, models: [{ name: "llama3:8b", tools: "no" as const }] };
    expect(localModelEntries("qwen2.5:7b", "ollama", [], stopped).map((r) => [r.name, r.problem])).toEqual([["qwen2.5:7b", "ollama_not_running"]]);
    const running = { ...stopped, running: true };
    expect(localModelEntries("llama3:8b", "ollama", downloaded, running).map((r) => [r.name, r.source, r.tools, r.inUse])).toEqual([
      ["Qwen 2.5 7B", "builtin", null, false],
      ["llama3:8b", "ollama", "no", true],
    ]);
  });
});

describe("engine builds and catalogue models", () => {
  const variant = (id: string, gpu: EngineVariant["gpu_support"]): EngineVariant => ({
    id,
    name: id,
    description: "",
    download_url: "",
    size_mb: 30,
    gpu_support: gpu,
  });
  const model = (size_bytes: number, tier: CatalogueModel["tier"] = "small"): CatalogueModel =>
    ({ id: "m", name: "M", size_bytes, quantization: "Q4", description: "", tier, supports_tool_use: true, evidence: null }) as CatalogueModel;
  const system = (gpus: SystemInfo["gpus"]): SystemInfo => ({
    arch: "x86_64",
    cpu_cores: 8,
    total_ram_mb: 16000,
    available_ram_mb: 8000,
    gpus,
    recommended_tier: "small",
  });
  const gpu = (vram_mb: number, vram_known = true) => ({ name: "G", vram_mb, vram_known, compute_api: ["Vulkan"] });

  it("offers each build what it can do now", () => {
    const status = (over: Partial<EngineStatus>): EngineStatus => ({
      available: true,
      managed: true,
      variant: "linux-cpu",
      runtime_incomplete: false,
      runtime_from_path: false,
      cpu_fallback: false,
      runtime_repair_mb: 0,
      ...over,
    });
    expect(variantAction(variant("linux-cpu", "none"), status({}))).toBe("in_use");
    expect(variantAction(variant("linux-cpu", "none"), status({ runtime_incomplete: true }))).toBe("repair");
    expect(variantAction(variant("linux-vulkan", "vulkan"), status({}))).toBe("switch");
    expect(variantAction(variant("linux-vulkan", "vulkan"), status({ available: false }))).toBe("install");
    expect(variantAction(variant("linux-vulkan", "vulkan"), null)).toBe("install");
  });

  it.each<[string, SystemInfo["gpus"], string | null]>([
    // the smallest model is 2,000 MiB: a GPU needs 3,024 MiB
    [
      "below the smallest model and 1 GiB",
      [gpu(3023)],
      "This GPU has 3.0 GB of VRAM — too little to hold any model we offer. CPU Only will be faster on this machine.",
    ],
    ["exactly the smallest model and 1 GiB", [gpu(3024)], null],
    ["above it", [gpu(8192)], null],
    ["no GPU memory reported", [gpu(0, false)], "This machine's GPU memory could not be read, so this engine will run models on the CPU."],
  ])("warns a GPU build of a GPU %s", (_, gpus, warning) => {
    const catalogue = [model(2000 * 1_048_576), model(9e9)];
    expect(gpuVariantWarning(variant("linux-vulkan", "vulkan"), "install", system(gpus), catalogue, t, "CPU Only")).toBe(warning);
    expect(gpuVariantWarning(variant("linux-cpu", "none"), "install", system(gpus), catalogue, t, "CPU Only")).toBeNull();
  });

  it("writes sizes in decimal units and knows the tiers above the recommended one", () => {
    expect([formatBytes(4_683_074_240), formatBytes(32_500_000), formatBytes(999_999)]).toEqual(["4.7 GB", "33 MB", "999999 B"]);
    expect([isTooLarge(model(1, "medium"), "small"), isTooLarge(model(1, "small"), "small"), isTooLarge(model(1, "large"), undefined)]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it.each<[string, Partial<NonNullable<CatalogueModel["evidence"]>> | null, string]>([
    ["not measured", null, "Not yet measured against this app's tools."],
    [
      "with F1 figures",
      { cd4_f1: 0.8, cd8_f1: 0.876 },
      "Measured 2026-10-09: its CD4 T-cell gates matched expert gating at F1 0.80 (CD8 0.88); attempted a gate in 9 of 9 test runs; 5% of its tool calls were malformed.",
    ],
    [
      "with one run at the turn limit",
      { hit_turn_limit: 1 },
      "Measured 2026-10-09: attempted a gate in 9 of 9 test runs; 5% of its tool calls were malformed; 1 run hit the turn limit.",
    ],
  ])("an evidence line %s", (_, over, line) => {
    const evidence = over && { measured: "2026-10-09", attempted: 9, runs: 9, malformed: 1, calls: 20, ...over };
    expect(evidenceLine({ ...model(1), evidence } as CatalogueModel, t, formatNumber)).toBe(line);
  });
});
