import { describe, expect, it } from "vitest";
import { LanguageStore } from "./language.svelte";
import type { MessageCatalogue } from "../bridge/coreErrors";
import {
  formatMarkerList,
  isRuntimeIncompleteError,
  matchBackendMessage,
  messageTranslator,
  splitCatalogueSlots,
  translateCpuOnlyLabel,
  translateModelDescription,
  translateVariantDescription,
} from "./backendMessages";

// A catalogue that shows which key and values a text was translated with.
const probe = (language = "de"): MessageCatalogue => ({
  language: () => language,
  text: (key, params) => `${key} ${JSON.stringify(params)}`,
  joinList: (items) => items.join(" & "),
});
const general = (text: string) => `general(${text})`;
const english = new LanguageStore({ preferredLanguages: () => ["en"], priorInstall: false, durable: false, injectedState: null });
const englishCatalogue: MessageCatalogue = { language: () => "en", text: (k, p) => english.t(k, p), joinList: (i) => i.join(", ") };

const KEPT = " The 2 action(s) I proposed along the way are unaffected and still awaiting your approval.";
const KEPT_EARLIER = " The 1 action(s) proposed earlier in this conversation are unaffected and still awaiting your approval.";
const MAX_FIRST = "I stopped after 25 steps without finishing that request.";
const MAX_SECOND = "Ask me to continue, or try a narrower request — one population at a time is usually enough to finish.";
const MARKER =
  "This file has no separate CD3 or CD19 channel, so I can't gate a population defined by CD3 or CD19. I stopped rather than use another channel in its place.";
const MARKER_SECOND = "If a channel does carry CD3 or CD19, name it with Edit Parameter Names; otherwise ask for a gate this panel can support.";

// Core texts, each with the key and values it must translate to.
const CASES: [string, string, Record<string, unknown>][] = [
  ["Claude connected: connected", "aiSettings.backend.connected", { provider: "Claude", reply: "connected" }],
  ["Ollama connected: Connected.", "aiSettings.backend.connected", { provider: "Ollama", reply: "Connected." }],
  ["Built-in engine connected: connected", "aiSettings.backend.builtinConnected", { reply: "connected" }],
  [
    "Privacy mode is set to Strict / Air-Gapped, which does not permit Anthropic Claude. Choose a local model, or change the privacy mode in AI settings.",
    "aiSettings.backend.privacyRefused",
    { mode: "aiSettings.privacy.strict.label {}", provider: "Anthropic Claude" },
  ],
  [
    "Privacy mode is set to Enhanced, which does not permit Local LLM. Choose a local model, or change the privacy mode in AI settings.",
    "aiSettings.backend.privacyRefused",
    { mode: "aiSettings.privacy.enhanced.label {}", provider: "aiSettings.providers.local.name {}" },
  ],
  [`${MAX_FIRST}\n\n${MAX_SECOND}`, "copilot.backend.maxIterations", { iterations: "25", count: 0 }],
  [`${MAX_FIRST}${KEPT}\n\n${MAX_SECOND}`, "copilot.backend.maxIterationsKept", { iterations: "25", count: 2 }],
  [
    `I stopped after proposing gates that were already awaiting your approval 3 times in a row.${KEPT}\n\nReview them below, then ask me for the next population.`,
    "copilot.backend.repeatStopKept",
    { repeats: "3", count: 2 },
  ],
  [`${MARKER}\n\n${MARKER_SECOND}`, "copilot.backend.missingMarker", { markers: "CD3 oder CD19", count: 0 }],
  [`${MARKER}${KEPT_EARLIER}\n\n${MARKER_SECOND}`, "copilot.backend.missingMarkerKept", { markers: "CD3 oder CD19", count: 1 }],
  ["Downloading... 12 / 340 MB", "aiSettings.engine.progress.downloading", { done: "12", total: "340" }],
  ["Downloading NVIDIA CUDA runtime... 1 / 2 MB", "aiSettings.engine.progress.runtimeDownloadingProgress", { done: "1", total: "2" }],
  [
    "The download stalled: no data arrived for 60 seconds. Check your internet connection, proxy or firewall, then try again.",
    "aiSettings.backend.download.stalled",
    { seconds: "60" },
  ],
  [
    "NVIDIA CUDA runtime installation is incomplete; required runtime libraries are missing. The installed engine was left unchanged.",
    "aiSettings.backend.runtimeArchiveIncompleteUnchanged",
    {},
  ],
  [
    "Secret Service is not available: no session bus. Turn on session-only keys to enter credentials for this run without storing them.",
    "aiSettings.credentials.storeUnavailable",
    { backend: "Secret Service", error: "no session bus" },
  ],
];

describe("the core's AI messages", () => {
  it.each(CASES)("%j is recognised", (text, key, params) => {
    expect(matchBackendMessage(text, probe())).toEqual({ key, params });
  });

  it.each([
    // a provider name the test answer does not use
    "Morvantix AI connected: hello",
    // a privacy mode that does not exist
    "Privacy mode is set to Loose, which does not permit X. Choose a local model, or change the privacy mode in AI settings.",
    // the repeated marker list differs
    `This file has no separate CD3 channel, so I can't gate a population defined by CD4. I stopped rather than use another channel in its place.\n\n${MARKER_SECOND}`,
    // a count that is not digits
    "The download stalled: no data arrived for many seconds. Check your internet connection, proxy or firewall, then try again.",
  ])("%j is not taken for a rule", (text) => {
    expect(matchBackendMessage(text, probe())).toBeNull();
  });

  it("English shows every core text as the core wrote it, with the ellipsis where the core writes three stops and one action read as one", () => {
    for (const [text] of CASES) {
      const found = matchBackendMessage(text, englishCatalogue);
      expect(found).not.toBeNull();
      const shown = english.t(found!.key, { ...found!.params, mode: undefined, provider: undefined, ...pickRaw(text, found!.params) });
      const one = Number(found!.params.count) === 1;
      const expected = text.replaceAll("...", "…").replace("action(s)", one ? "action" : "actions");
      expect(shown).toBe(
        one
          ? expected
              .replace("action proposed earlier in this conversation are", "action proposed earlier in this conversation is")
              .replace("action I proposed along the way are", "action I proposed along the way is")
          : expected,
      );
    }
  });

  it("translates failures and texts only away from English, falling back as told", () => {
    const de = messageTranslator(probe(), general);
    const en = messageTranslator(probe("en"), general);
    expect(en.translateBackendError("Downloading... 1 / 2 MB")).toBe("Downloading... 1 / 2 MB");
    expect(de.translateBackendError(new Error("Ollama is already running"))).toBe("aiSettings.backend.ollamaAlreadyRunning {}");
    expect(de.translateBackendError("Failed to open FCS file: x")).toBe("general(Failed to open FCS file: x)");
    expect(de.translateBackendText("Here are your gates.")).toBe("Here are your gates.");
  });

  it("joins marker lists as an 'or' list of the language", () => {
    expect(formatMarkerList("CD3, CD4 or CD8", "en")).toBe("CD3, CD4, or CD8");
    expect(formatMarkerList("CD3 or CD19", "de")).toBe("CD3 oder CD19");
    expect(formatMarkerList("CD3", "de")).toBe("CD3");
  });

  it("knows the engine's missing-runtime failure by its opening", () => {
    expect(isRuntimeIncompleteError("The NVIDIA CUDA engine is missing its NVIDIA runtime files, so it cannot use the GPU. It was not started.")).toBe(true);
    expect(isRuntimeIncompleteError("Download failed: HTTP 404")).toBe(false);
  });
});

// The privacy rule shows labels; the English check puts the captured words back.
function pickRaw(text: string, params: Record<string, unknown>): Record<string, unknown> {
  const m = /^Privacy mode is set to (.*), which does not permit (.*)\. Choose/.exec(text);
  return m ? { mode: m[1], provider: m[2] } : { mode: params.mode, provider: params.provider };
}

describe("texts of engine builds and models", () => {
  const t = (key: string) => `[${key}]`;
  const en = (key: string) => english.t(key);
  it("shows the language's text only where the core's is the known English one", () => {
    expect(translateVariantDescription("linux-cpu", "Works on any Linux PC. Slower but compatible.", t, en)).toBe("[aiSettings.engine.variants.linuxCpu]");
    expect(translateVariantDescription("linux-cpu", "Something new.", t, en)).toBe("Something new.");
    expect(translateVariantDescription("linux-riscv", "Works on any Linux PC. Slower but compatible.", t, en)).toBe(
      "Works on any Linux PC. Slower but compatible.",
    );
    expect(translateCpuOnlyLabel("CPU Only", t, en)).toBe("[aiSettings.engine.cpuOnly]");
    expect(translateCpuOnlyLabel("Vulkan", t, en)).toBe("Vulkan");
    expect(translateModelDescription("qwen2.5-14b-q4", en("aiSettings.models.descriptions.qwen14b"), t, en)).toBe("[aiSettings.models.descriptions.qwen14b]");
  });

  it("cuts a sentence at its unfilled placeholders", () => {
    expect(splitCatalogueSlots("aiSettings.ollama.notInstalledHelp", { button: "Check Ollama Status" }, english.t)).toEqual([
      { text: "Ollama is not installed. Download it from " },
      { slot: "site", text: "{site}" },
      { text: ' and install it, then click "Check Ollama Status" again.' },
    ]);
  });
});
