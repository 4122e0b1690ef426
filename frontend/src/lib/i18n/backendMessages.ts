// The core's English texts of the AI features (the Copilot's stop messages, provider tests, the
// local engine and models, the credential store) and the catalogue keys that show them in the
// interface language. Each rule's English catalogue text is the core's sentence with its variable
// parts as placeholders, so English is shown exactly as the core wrote it.

import { compile, type MessageCatalogue } from "../bridge/coreErrors";
import { errorText } from "../bridge";
import type { CatalogueTree } from "./catalogue";
import type { PluralEntry } from "./format";

type Params = Record<string, string | number>;

export interface BackendMessageRule {
  key: string;
  /** The core's text; {name} parts are captured (digits for the names in `digits`). */
  text: string;
  digits?: string[];
  /** The English catalogue text when it differs from the core's (an ellipsis for three full stops). */
  english?: string;
  /** Turns the captures into the key's values (default: as captured). */
  params?: (captured: Record<string, string>, catalogue: MessageCatalogue) => Params;
}

interface CompiledRule {
  pattern: RegExp;
  names: string[];
  key: string;
  params?: BackendMessageRule["params"];
}

// ---- the Copilot's stop messages ----

const KEPT_OWN = "The {count} action(s) I proposed along the way are unaffected and still awaiting your approval.";
const KEPT_EARLIER = "The {count} action(s) proposed earlier in this conversation are unaffected and still awaiting your approval.";

type StopKey =
  | "maxIterations"
  | "gateRetry"
  | "gateRetryNaming"
  | "gateRetryMixed"
  | "gateRetryProvenance"
  | "repeatStop"
  | "missingMarker"
  | "missingMarkers"
  | "contextFull";

interface StopMessage {
  key: StopKey;
  first: string;
  second: string;
  kept: "own" | "earlier";
  digits: string[];
  /** Only the form with the kept-actions sentence exists. */
  alwaysKept?: boolean;
  markers?: boolean;
}

const STOPS: StopMessage[] = [
  {
    key: "maxIterations",
    first: "I stopped after {iterations} steps without finishing that request.",
    second: "Ask me to continue, or try a narrower request — one population at a time is usually enough to finish.",
    kept: "own",
    digits: ["iterations"],
  },
  {
    key: "gateRetry",
    first:
      "I stopped after {attempts} attempts to place a gate. Each one described a region that could not contain any events on the channels concerned, so none of them were created.",
    second:
      "This usually means the model is not reading the channel ranges before choosing coordinates. You can draw the gate directly on the plot, or open AI Settings and choose a model with a stronger measured record at this task.",
    kept: "earlier",
    digits: ["attempts"],
  },
  {
    key: "gateRetryNaming",
    first:
      "I stopped after {attempts} attempts to place a gate. Each one was refused because its name or channels did not match this panel — for example, a marker that neither the gate's channels nor its parent gates carry — so none of them were created.",
    second:
      "Check that the markers you asked for are annotated on this file's channels (a channel's display name can be set with Edit Parameter Names), or draw the gate directly on the plot.",
    kept: "earlier",
    digits: ["attempts"],
  },
  {
    key: "gateRetryMixed",
    first:
      "I stopped after {attempts} attempts to place a gate. They were refused for different reasons — coordinates that could not contain any events, or a name or channels that did not match this panel — so none of them were created.",
    second: "You can draw the gate directly on the plot, or open AI Settings and choose a model with a stronger measured record at this task.",
    kept: "earlier",
    digits: ["attempts"],
  },
  {
    key: "gateRetryProvenance",
    first:
      "I stopped after {attempts} attempts to place a gate. Each one was refused because its boundaries were typed in by the model instead of measured from this file by Morvantix's gating tools, so none of them were created.",
    second: "Ask again naming the population, so the measuring tools are used, or draw the gate directly on the plot.",
    kept: "earlier",
    digits: ["attempts"],
  },
  {
    key: "repeatStop",
    first: "I stopped after proposing gates that were already awaiting your approval {repeats} times in a row.",
    second: "Review them below, then ask me for the next population.",
    kept: "own",
    digits: ["repeats"],
    alwaysKept: true,
  },
  {
    key: "missingMarker",
    first:
      "This file has no separate {markers} channel, so I can't gate a population defined by {markers}. I stopped rather than use another channel in its place.",
    second: "If a channel does carry {markers}, name it with Edit Parameter Names; otherwise ask for a gate this panel can support.",
    kept: "earlier",
    digits: [],
    markers: true,
  },
  {
    key: "missingMarkers",
    first:
      "This file has no separate {markers} channels, so I can't gate populations defined by them. I stopped rather than use other channels in their place.",
    second: "If a channel does carry {markers}, name it with Edit Parameter Names; otherwise ask for a gate this panel can support.",
    kept: "earlier",
    digits: [],
    markers: true,
  },
  {
    key: "contextFull",
    first: "I stopped because this conversation filled the local model's context window.",
    second: "Start a new chat to continue, or ask for fewer populations at a time.",
    kept: "own",
    digits: [],
  },
];

/** A marker list as the core writes it ("CD3, CD4 or CD8") as an "or" list of the interface language. */
export function formatMarkerList(text: string, language: string): string {
  const items = text.split(/, | or /);
  if (items.length < 2) return text;
  try {
    return new Intl.ListFormat(language, { type: "disjunction" }).format(items);
  } catch {
    return text;
  }
}

function stopRules(): BackendMessageRule[] {
  const rules: BackendMessageRule[] = [];
  for (const stop of STOPS) {
    const kept = stop.kept === "own" ? KEPT_OWN : KEPT_EARLIER;
    const params = (captured: Record<string, string>, catalogue: MessageCatalogue): Params => {
      const values: Params = { ...captured, count: Number(captured.count ?? 0) };
      if (stop.markers) values.markers = formatMarkerList(captured.markers, catalogue.language());
      return values;
    };
    rules.push({
      key: `copilot.backend.${stop.key}Kept`,
      text: `${stop.first} ${kept}\n\n${stop.second}`,
      digits: [...stop.digits, "count"],
      params,
    });
    if (!stop.alwaysKept) {
      rules.push({ key: `copilot.backend.${stop.key}`, text: `${stop.first}\n\n${stop.second}`, digits: stop.digits, params });
    }
  }
  return rules;
}

// ---- provider tests, the local engine, model downloads and the credential store ----

const PRIVACY_MODES: Record<string, string> = {
  Standard: "aiSettings.privacy.standard.label",
  Enhanced: "aiSettings.privacy.enhanced.label",
  "Strict / Air-Gapped": "aiSettings.privacy.strict.label",
};

const B = "aiSettings.backend.";
const P = "aiSettings.engine.progress.";
const D = "aiSettings.backend.download.";

const RULES: BackendMessageRule[] = [
  ...stopRules(),
  {
    key: `${B}connected`,
    text: "{provider} connected: {reply}",
    params: (c) => c,
  },
  { key: `${B}builtinConnected`, text: "Built-in engine connected: {reply}" },
  { key: `${B}noLocalModel`, text: "No local model selected. Choose one under Built-in or Ollama, then test again." },
  {
    key: `${B}noLocalModelForChat`,
    text: "No local model selected. Download one or choose one in AI Settings (Local LLM), then try again.",
  },
  {
    key: `${B}privacyRefused`,
    text: "Privacy mode is set to {mode}, which does not permit {provider}. Choose a local model, or change the privacy mode in AI settings.",
    params: (c, catalogue) => ({
      mode: catalogue.text(PRIVACY_MODES[c.mode], {}),
      provider: c.provider === "Local LLM" ? catalogue.text("aiSettings.providers.local.name", {}) : c.provider,
    }),
  },
  {
    key: `${B}modelFileMissing`,
    text: "The selected built-in model file is missing: {path}. It may have been deleted or moved. Download it again or choose another model in AI Settings.",
  },
  {
    key: `${B}cannotDeleteSelected`,
    text: "{name} is the model selected for Local AI, so it cannot be deleted. Select a different model first, then delete this one.",
  },
  { key: `${B}ollamaStarted`, text: "Ollama started successfully" },
  { key: `${B}ollamaAlreadyRunning`, text: "Ollama is already running" },
  { key: `${B}ollamaModelReady`, text: "Model '{model}' is ready" },
  { key: `${B}earlyExit`, text: "The engine stopped unexpectedly ({status}). Its log may say why: {log}" },
  {
    key: `${B}runtimeIncomplete`,
    text: "The NVIDIA CUDA engine is missing its NVIDIA runtime files, so it cannot use the GPU. It was not started, rather than run on the CPU without saying so. To fix it, open AI Settings (Preferences > AI), select Local LLM, and click Repair under Inference Engine — this downloads only the missing runtime ({size} MB).",
    digits: ["size"],
  },
  {
    key: `${B}nothingToRepair`,
    text: "There is nothing to repair: the installed engine is not the NVIDIA CUDA engine this app installs, or it already has its NVIDIA runtime.",
  },
  {
    key: `${B}runtimeMoveFailed`,
    text: "Could not install the NVIDIA runtime files ({detail}). The engine was left as it was.",
  },
  {
    key: `${B}runtimeDownloadFailed`,
    text: "The NVIDIA CUDA runtime download failed: {detail}. Check your internet connection, proxy or firewall, then try again.",
  },
  {
    key: `${B}runtimeWriteFailed`,
    text: "Could not save the NVIDIA CUDA runtime in {folder} ({detail}). Check that the disk has enough free space, then try again.",
  },
  {
    key: `${B}runtimeArchiveInvalid`,
    text: "The downloaded NVIDIA CUDA runtime is not a valid ZIP archive ({detail}). Try again; if it keeps failing, the download is being altered in transit, e.g. by a proxy.",
  },
  {
    key: `${B}runtimeArchiveIncompleteUnchanged`,
    text: "NVIDIA CUDA runtime installation is incomplete; required runtime libraries are missing. The installed engine was left unchanged.",
  },
  {
    key: `${B}runtimeArchiveIncomplete`,
    text: "NVIDIA CUDA runtime installation is incomplete; required runtime libraries are missing.",
  },
  { key: `${B}stagingClearFailed`, text: "Failed to clear an earlier incomplete install: {detail}" },
  { key: `${B}stagingCreateFailed`, text: "Failed to create the engine staging directory: {detail}" },
  {
    key: `${B}runtimeDiskSpace`,
    text: "Not enough free disk space to repair the engine: about {needed} MB is needed in {folder}, and {free} MB is free. Free some space, then try again.",
    digits: ["needed", "free"],
  },
  { key: `${P}runtimeRepaired`, text: "NVIDIA CUDA runtime repaired" },
  { key: `${P}starting`, text: "Starting download...", english: "Starting download…" },
  { key: `${P}downloading`, text: "Downloading... {done} / {total} MB", digits: ["done", "total"], english: "Downloading… {done} / {total} MB" },
  { key: `${P}extracting`, text: "Extracting llama-server...", english: "Extracting llama-server…" },
  { key: `${P}runtimeDownloading`, text: "Downloading NVIDIA CUDA runtime...", english: "Downloading NVIDIA CUDA runtime…" },
  {
    key: `${P}runtimeDownloadingProgress`,
    text: "Downloading NVIDIA CUDA runtime... {done} / {total} MB",
    digits: ["done", "total"],
    english: "Downloading NVIDIA CUDA runtime… {done} / {total} MB",
  },
  { key: `${P}runtimeInstalling`, text: "Installing NVIDIA CUDA runtime...", english: "Installing NVIDIA CUDA runtime…" },
  { key: `${P}done`, text: "Done" },
  {
    key: `${D}stalled`,
    text: "The download stalled: no data arrived for {seconds} seconds. Check your internet connection, proxy or firewall, then try again.",
    digits: ["seconds"],
  },
  {
    key: `${D}network`,
    text: "The download failed: {detail}. Check your internet connection, proxy or firewall, then try again.",
  },
  {
    key: `${D}write`,
    text: "Could not save the model in {folder} ({detail}). Check that the disk has enough free space, then try again.",
  },
  {
    key: `${D}corrupt`,
    text: "The downloaded file failed its integrity check (SHA-256) and was discarded. Try again; if it keeps failing, the download is being altered in transit, e.g. by a proxy.",
  },
  {
    key: `${D}incomplete`,
    text: "The download ended early ({received} of {expected} bytes). Try again.",
    digits: ["received", "expected"],
  },
  { key: `${D}progress`, text: "Download progress could not be reported ({detail})." },
  {
    key: "aiSettings.credentials.storeUnavailable",
    text: "{backend} is not available: {error}. Turn on session-only keys to enter credentials for this run without storing them.",
  },
];

const CONNECTED_PROVIDERS = new Set(["Claude", "OpenAI", "Bedrock", "Ollama"]);

function compileRules(): CompiledRule[] {
  return RULES.map((rule) => {
    const { pattern, names } = compile({ digits: rule.digits, lazy: namesOf(rule.text) }, rule.text);
    // "action(s)" may come as the word with its plural ending written out.
    const tolerant = new RegExp(pattern.source.replaceAll("action\\(s\\)", "action(?:\\(s\\)|s)?"));
    return { pattern: tolerant, names, key: rule.key, params: rule.params };
  });
}

function namesOf(text: string): string[] {
  return [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]);
}

const COMPILED = compileRules();

/** The rule's values from a match, or null when a repeated part differs or a value is not allowed. */
function capturedOf(rule: CompiledRule, match: RegExpExecArray): Record<string, string> | null {
  const captured: Record<string, string> = {};
  for (let i = 0; i < rule.names.length; i++) {
    const name = rule.names[i];
    const value = match[i + 1];
    if (name in captured && captured[name] !== value) return null;
    captured[name] = value;
  }
  if (rule.key.endsWith("backend.connected") && !CONNECTED_PROVIDERS.has(captured.provider)) return null;
  if (rule.key.endsWith("privacyRefused") && !(captured.mode in PRIVACY_MODES)) return null;
  return captured;
}

/** The key and values of the first rule that matches the whole text, or null. */
export function matchBackendMessage(text: string, catalogue: MessageCatalogue): { key: string; params: Params } | null {
  for (const rule of COMPILED) {
    const match = rule.pattern.exec(text);
    if (!match) continue;
    const captured = capturedOf(rule, match);
    if (!captured) continue;
    return { key: rule.key, params: rule.params ? rule.params(captured, catalogue) : captured };
  }
  return null;
}

export interface MessageTranslator {
  translateBackendError(failure: unknown): string;
  translateBackendText(text: string): string;
}

/**
 * The AI screens' translation of the core's texts: English as the core wrote it; another language
 * through the rules above, then the general core-error rules, then the text unchanged.
 */
export function messageTranslator(catalogue: MessageCatalogue, generalMapping: (text: string) => string): MessageTranslator {
  const translate = (text: string): string | null => {
    const found = matchBackendMessage(text, catalogue);
    return found ? catalogue.text(found.key, stringParams(found.params)) : null;
  };
  return {
    translateBackendError(failure) {
      const text = errorText(failure);
      if (catalogue.language() === "en") return text;
      return translate(text) ?? generalMapping(text);
    },
    translateBackendText(text) {
      if (catalogue.language() === "en") return text;
      return translate(text) ?? text;
    },
  };
}

function stringParams(params: Params): Record<string, string> {
  return params as Record<string, string>;
}

export function isRuntimeIncompleteError(failure: unknown): boolean {
  return errorText(failure).startsWith("The NVIDIA CUDA engine is missing its NVIDIA runtime files, so it cannot use the GPU.");
}

// ---- the stop messages' texts in a catalogue ----

/** A stop message's two paragraphs, in the words of one language. */
export interface StopParagraphs {
  first: string;
  second: string;
}

/**
 * A catalogue's texts of the Copilot's stop messages (its backend group): each message's two
 * paragraphs, alone and with the sentence on the actions still awaiting approval (those the Copilot
 * proposed along the way, or those proposed earlier in the conversation) after the first, in the
 * language's plural forms.
 */
export function stopMessageTexts(stops: Record<StopKey, StopParagraphs>, kept: Record<StopMessage["kept"], PluralEntry>): CatalogueTree {
  const tree: CatalogueTree = {};
  for (const stop of STOPS) {
    const { first, second } = stops[stop.key];
    const sentence = kept[stop.kept];
    tree[`${stop.key}Kept`] = Object.fromEntries(Object.entries(sentence).map(([form, text]) => [form, `${first} ${text}\n\n${second}`])) as PluralEntry;
    if (!stop.alwaysKept) tree[stop.key] = `${first}\n\n${second}`;
  }
  return tree;
}

// ---- the English catalogue texts of the rules ----

/** The English texts of every rule's key, as a catalogue tree rooted at the namespaces. */
export function englishBackendTexts(): CatalogueTree {
  const tree: CatalogueTree = {};
  const put = (key: string, value: string) => {
    const parts = key.split(".");
    let node = tree as Record<string, unknown>;
    for (const part of parts.slice(0, -1)) node = (node[part] ??= {}) as Record<string, unknown>;
    node[parts[parts.length - 1]] = value;
  };
  for (const rule of RULES) {
    if (rule.key.startsWith("copilot.backend.")) continue;
    put(rule.key, rule.english ?? rule.text);
  }
  const english = (sentence: string): PluralEntry => ({
    one: sentence.replace("action(s)", "action").replace(" are unaffected and still", " is unaffected and still"),
    other: sentence.replace("action(s)", "actions"),
  });
  const stops = Object.fromEntries(STOPS.map(({ key, first, second }) => [key, { first, second }]));
  const backend = stopMessageTexts(stops as Record<StopKey, StopParagraphs>, {
    own: english(KEPT_OWN),
    earlier: english(KEPT_EARLIER),
  });
  tree.copilot = { ...(tree.copilot as CatalogueTree | undefined), backend };
  return tree;
}

// ---- texts of the engine builds and the model catalogue ----

type Lookup = (key: string, params?: Record<string, unknown>) => string;

const VARIANT_KEYS: Record<string, string> = {
  "win-cpu": "winCpu",
  "win-vulkan": "winVulkan",
  "win-cuda": "winCuda",
  "macos-arm64": "macosArm64",
  "macos-x64": "macosX64",
  "linux-cpu": "linuxCpu",
  "linux-vulkan": "linuxVulkan",
  "linux-cuda": "linuxCuda",
};

const MODEL_KEYS: Record<string, string> = {
  "ministral-3-3b-q4": "ministral3b",
  "ministral-3-8b-q4": "ministral8b",
  "qwen2.5-7b-q4": "qwen7b",
  "qwen2.5-14b-q4": "qwen14b",
};

/** The core's text in the interface language when it is the English text of the key, else unchanged. */
function knownText(key: string | undefined, text: string, t: Lookup, english: Lookup): string {
  if (!key) return text;
  return english(key) === text ? t(key) : text;
}

export function translateVariantDescription(variantId: string, text: string, t: Lookup, english: Lookup): string {
  const key = VARIANT_KEYS[variantId];
  return knownText(key && `aiSettings.engine.variants.${key}`, text, t, english);
}

export function translateModelDescription(modelId: string, text: string, t: Lookup, english: Lookup): string {
  const key = MODEL_KEYS[modelId];
  return knownText(key && `aiSettings.models.descriptions.${key}`, text, t, english);
}

export function translateCpuOnlyLabel(text: string, t: Lookup, english: Lookup): string {
  return knownText("aiSettings.engine.cpuOnly", text, t, english);
}

export type CataloguePiece = { text: string } | { slot: string; text: string };

/** The key's text cut at each placeholder left unfilled, so that views can style those parts. */
export function splitCatalogueSlots(key: string, values: Record<string, unknown>, t: Lookup): CataloguePiece[] {
  const text = t(key, values);
  const pieces: CataloguePiece[] = [];
  let last = 0;
  for (const m of text.matchAll(/\{(\w+)\}/g)) {
    if (m.index > last) pieces.push({ text: text.slice(last, m.index) });
    pieces.push({ slot: m[1], text: m[0] });
    last = m.index + m[0].length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last) });
  return pieces;
}
