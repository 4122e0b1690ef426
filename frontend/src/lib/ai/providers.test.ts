import { describe, expect, it } from "vitest";
import { flattenCatalogue } from "../i18n/catalogue";
import { CATALOGUES } from "../i18n/catalogues";
import { PROVIDER_TABS } from "./aiSettingsState.svelte";
import { GatingModelThroughput, GX4_RATE_KEY } from "./gx4Throughput.svelte";
import {
  builtinAlternative,
  defaultModelChoice,
  isOllamaMissing,
  isPermitted,
  isUsable,
  modelOptions,
  pickOnActivation,
  PRIVACY_MODES,
  PROVIDER_TYPES,
  PROVIDERS,
  settingsPane,
  shouldAdoptDownload,
  type DownloadedModel,
  type LocalSelection,
  type ProviderType,
} from "./providers";

const model = (id: string): DownloadedModel => ({ id, name: id, path: `/models/${id}.gguf`, size_bytes: 1, quantization: "Q4_K_M" });
const builtin = (configuredModel?: string): LocalSelection => ({ configuredModel, backend: "builtin", ollama: null });
const ollama = (installed: boolean, running: boolean): LocalSelection => ({
  configuredModel: "qwen2.5:7b",
  backend: "ollama",
  ollama: { installed, running, models: [] },
});

describe("privacy modes", () => {
  it("permit exactly their providers", () => {
    const permitted = Object.fromEntries(PRIVACY_MODES.map((m) => [m, PROVIDER_TYPES.filter((p) => isPermitted(m, p))]));
    expect(permitted).toEqual({
      standard: ["claude", "openai", "bedrock", "local", "managed"],
      enhanced: ["bedrock", "local", "managed"],
      strict: ["local"],
    });
  });
});

describe("provider descriptors from the core's records", () => {
  // The names, description and location keys are made from each record: a key made wrong (or a
  // provider added without its texts) shows the key itself on the settings tab.
  it("name catalogue texts that the English catalogue has", () => {
    const english = flattenCatalogue(CATALOGUES.en);
    const keys = PROVIDER_TYPES.flatMap((p) => [
      PROVIDERS[p].descriptionKey,
      PROVIDERS[p].locationKey,
      ...(PROVIDERS[p].nameKey ? [PROVIDERS[p].nameKey] : []),
    ]);
    expect(keys.filter((key) => !english.has(key))).toEqual([]);
    expect(PROVIDER_TYPES.filter((p) => PROVIDERS[p].nameKey)).toEqual(["local"]);
  });

  it("give a tab to every provider with a settings pane, in the records' order", () => {
    expect(PROVIDER_TABS).toEqual(["claude", "openai", "bedrock", "local"]);
    expect(PROVIDER_TYPES.map(settingsPane)).toEqual(["account", "account", "aws", "local", "none"]);
  });
});

describe("model choice", () => {
  it.each<[ProviderType, string[], string | undefined]>([
    ["claude", ["claude-opus-5", "claude-sonnet-5", "claude-haiku-4-5"], "claude-sonnet-5"],
    ["claude", ["claude-opus-5", "claude-haiku-4-5"], "claude-opus-5"],
    ["openai", ["gpt-4o", "gpt-5.5", "gpt-6.1-sol"], "gpt-6.1-sol"],
    ["openai", ["gpt-4o", "gpt-5.5"], "gpt-5.5"],
    ["openai", ["gpt-4o", "o3"], "gpt-4o"],
    ["bedrock", ["b1", "b2"], "b1"],
    ["openai", [], undefined],
  ])("%s from %j takes %s", (provider, models, expected) => {
    expect(defaultModelChoice(provider, models)).toBe(expected);
  });

  it("offers the account's list only with a key, the defaults elsewhere, the current model first", () => {
    const claude = { provider_type: "claude" as const, enabled: true, model: "old-model", has_api_key: false };
    expect(modelOptions("claude", claude, ["a", "b"])).toEqual([]);
    expect(modelOptions("claude", { ...claude, has_api_key: true }, ["a", "b"])).toEqual(["old-model", "a", "b"]);
    expect(modelOptions("claude", { ...claude, has_api_key: true, model: "b" }, ["a", "b"])).toEqual(["a", "b"]);
    expect(modelOptions("bedrock", { provider_type: "bedrock", enabled: false }, [])).toEqual([
      "anthropic.claude-opus-5",
      "anthropic.claude-sonnet-5",
      "anthropic.claude-haiku-4-5",
    ]);
    expect(modelOptions("local", { provider_type: "local", enabled: true, model: "/m/x.gguf" }, [])).toEqual(["/m/x.gguf", "qwen2.5:14b", "qwen2.5:7b"]);
  });
});

describe("the local model", () => {
  it.each<[string, LocalSelection, boolean]>([
    ["a built-in file", builtin("/m/a.gguf"), true],
    ["no model", builtin("  "), false],
    ["an Ollama model with the status unknown", { configuredModel: "q", backend: "ollama", ollama: null }, true],
    ["an Ollama model, Ollama installed and stopped", ollama(true, false), true],
    ["an Ollama model, Ollama neither installed nor running", ollama(false, false), false],
    ["another backend", { configuredModel: "/m/a.gguf", backend: "unset", ollama: null }, false],
  ])("%s: usable %s", (_, selection, usable) => {
    expect(isUsable(selection)).toBe(usable);
  });

  it("adopts a download when nothing usable is chosen, or the recommended one over Ollama", () => {
    expect(shouldAdoptDownload(builtin(undefined), "a", null)).toBe(true);
    expect(shouldAdoptDownload(builtin("/m/b.gguf"), "a", "a")).toBe(false);
    expect(shouldAdoptDownload(ollama(true, true), "a", "a")).toBe(true);
    expect(shouldAdoptDownload(ollama(true, true), "a", "b")).toBe(false);
    expect(shouldAdoptDownload(ollama(true, true), "a", null)).toBe(false);
  });

  it("picks on activation the only download, else the recommended one", () => {
    expect(pickOnActivation(builtin("/m/a.gguf"), [model("a")], null)).toBeUndefined();
    expect(pickOnActivation(builtin(), [model("a")], null)?.id).toBe("a");
    expect(pickOnActivation(builtin(), [model("a"), model("b")], "b")?.id).toBe("b");
    expect(pickOnActivation(builtin(), [model("a"), model("b")], "c")).toBeUndefined();
    expect(builtinAlternative([model("a"), model("b")], "b")?.id).toBe("b");
    expect(builtinAlternative([model("a"), model("b")], "c")?.id).toBe("a");
    expect(builtinAlternative([], "c")).toBeUndefined();
  });

  it("recognises the missing-Ollama failure by its opening", () => {
    expect(isOllamaMissing("Ollama is not installed. Download it from ollama.com and install it, then try again.")).toBe(true);
    expect(isOllamaMissing("Failed to pull model: x. Is Ollama running?")).toBe(false);
  });
});

describe("the gating model's run estimate", () => {
  function storage(initial: Record<string, string> = {}) {
    const values = new Map(Object.entries(initial));
    return { values, read: (k: string) => values.get(k) ?? null, write: (k: string, v: string) => void values.set(k, v) };
  }

  it("estimates from the default rate, a quarter longer", () => {
    const gx4 = new GatingModelThroughput(storage());
    expect([gx4.estimateSeconds(1_000_000), gx4.estimateSeconds(100), gx4.estimateSeconds(0), gx4.estimateSeconds(-5)]).toEqual([357, 1, 0, 0]);
    expect(gx4.calibrated).toBe(false);
  });

  it("learns from runs big enough to measure and remembers the rate", () => {
    const stored = storage({ [GX4_RATE_KEY]: "5000" });
    const gx4 = new GatingModelThroughput(stored);
    expect([gx4.rate, gx4.calibrated]).toEqual([5000, true]);
    gx4.record(40_000, 1);
    gx4.record(100_000, 0);
    expect(gx4.rate).toBe(5000);
    gx4.record(100_000, 10);
    expect(gx4.rate).toBeCloseTo(8000, 9);
    expect(Number(stored.values.get(GX4_RATE_KEY))).toBeCloseTo(8000, 9);
  });

  it.each(["", "abc", "-3", "0", "Infinity"])("ignores the stored text %j", (text) => {
    const gx4 = new GatingModelThroughput(storage({ [GX4_RATE_KEY]: text }));
    expect([gx4.rate, gx4.calibrated]).toEqual([3500, false]);
  });

  it("takes the first measured rate whole and survives storage that throws", () => {
    const gx4 = new GatingModelThroughput({
      read: () => {
        throw new Error("no storage");
      },
      write: () => {
        throw new Error("full");
      },
    });
    gx4.record(60_000, 2);
    expect([gx4.rate, gx4.calibrated]).toEqual([30_000, true]);
  });
});
