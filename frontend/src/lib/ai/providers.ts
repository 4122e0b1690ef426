// The AI providers as the page's AI screens know them: their descriptors, which providers each
// privacy mode lets the core reach and the model lists offered when a provider answered none (all
// read from the core's records), the pane each one's settings show, how a default model is chosen,
// and the rules that decide whether the local provider's model is usable and which downloaded model
// it should take.

import type { DownloadedModel, OllamaStatus, PrivacyMode, ProviderConfig, ProviderType, Tier } from "../bridge/wire/ai";
import { PRIVACY_MODES as CORE_PRIVACY_MODES, PROVIDER_RECORDS } from "../bridge/wire/providerRecords";
export type { AiSettings, DownloadedModel, OllamaModel, OllamaStatus, PrivacyMode, ProviderConfig, ProviderType, Tier } from "../bridge/wire/ai";

export type CredentialField = "api_key" | "access_key_id" | "secret_access_key" | "session_token";
export type LocalBackend = "builtin" | "ollama" | "unset";

/** Every provider and privacy mode in the core's order, from the core's records. */
export const PROVIDER_TYPES: readonly ProviderType[] = PROVIDER_RECORDS.map((record) => record.type);
export const PRIVACY_MODES: readonly PrivacyMode[] = CORE_PRIVACY_MODES;

const recordOf = (provider: ProviderType) => PROVIDER_RECORDS.find((record) => record.type === provider);

/** The providers whose models are listed live from the account (Anthropic and OpenAI), from the core's records. */
export type AccountModelProvider = Extract<(typeof PROVIDER_RECORDS)[number], { accountModels: true }>["type"];

export function hasAccountModels(provider: ProviderType): provider is AccountModelProvider {
  return recordOf(provider)?.accountModels === true;
}

export const FLAG_OF: Record<CredentialField, "has_api_key" | "has_access_key_id" | "has_secret_access_key" | "has_session_token"> = {
  api_key: "has_api_key",
  access_key_id: "has_access_key_id",
  secret_access_key: "has_secret_access_key",
  session_token: "has_session_token",
};

export interface ProviderDescriptor {
  /** The display name; product names stay as they are in every language (the local one is `nameKey`). */
  name: string;
  nameKey?: string;
  /** The catalogue key of the one-line description. */
  descriptionKey: string;
  icon: string;
  /** The catalogue key of where the provider runs. */
  locationKey: string;
}

type ProviderRecord = (typeof PROVIDER_RECORDS)[number];

/** One value for each provider, made from its record. */
function byProvider<T>(value: (record: ProviderRecord) => T): Record<ProviderType, T> {
  const out: Partial<Record<ProviderType, T>> = {};
  for (const record of PROVIDER_RECORDS) out[record.type] = value(record);
  return out as Record<ProviderType, T>;
}

/** Each provider as the AI screens show it, from the core's records; its texts are the catalogue's `aiSettings.providers.<type>`. */
export const PROVIDERS: Record<ProviderType, ProviderDescriptor> = byProvider((record) => ({
  name: record.name,
  ...(record.nameInCatalogue ? { nameKey: `aiSettings.providers.${record.type}.name` } : {}),
  descriptionKey: `aiSettings.providers.${record.type}.description`,
  icon: record.icon,
  locationKey: `aiSettings.location.${record.location}`,
}));

/** The settings a provider's tab of the AI settings shows: an account's key and its models, AWS credentials, the local pane; the hosted service has no tab. */
export type SettingsPane = "account" | "aws" | "local" | "none";

export function settingsPane(provider: ProviderType): SettingsPane {
  switch (provider) {
    case "claude":
    case "openai":
      return "account";
    case "bedrock":
      return "aws";
    case "local":
      return "local";
    case "managed":
      return "none";
    default: {
      const unhandled: never = provider;
      return unhandled;
    }
  }
}

/** The name a provider is shown by in the interface language. */
export function providerName(provider: string, t: (key: string) => string): string {
  const descriptor = PROVIDERS[provider as ProviderType];
  if (!descriptor) return provider;
  return descriptor.nameKey ? t(descriptor.nameKey) : descriptor.name;
}

/** Whether the privacy mode lets the core reach the provider: the core's own rule, read from its records. */
export function isPermitted(mode: PrivacyMode, provider: ProviderType): boolean {
  const modes: readonly string[] = recordOf(provider)?.privacyModes ?? [];
  return modes.includes(mode);
}

/** Offered when the core returned no list for the provider, from the core's records; Anthropic's and OpenAI's always come from the account. */
export const DEFAULT_MODELS: Record<ProviderType, readonly string[]> = byProvider((record) => record.offeredModels);

export const PREFERRED_OPENAI_MODELS: readonly string[] = ["gpt-6.1-sol", "gpt-5.5"];

/** The Ollama models the page suggests pulling. */
export const SUGGESTED_OLLAMA_MODELS: readonly string[] = DEFAULT_MODELS.local;

export const EVENTS = {
  engineState: "llama-engine-state",
  gx4Progress: "copilot-gx4-progress",
} as const;

/** The model to select when the current one is empty or not in the fetched list. */
export function defaultModelChoice(provider: ProviderType, models: readonly string[]): string | undefined {
  if (provider === "claude") return models.find((m) => m.includes("sonnet")) ?? models[0];
  if (provider === "openai") return PREFERRED_OPENAI_MODELS.find((m) => models.includes(m)) ?? models[0];
  return models[0];
}

/** The models a model menu offers; the configured model, when set and not listed, first. */
export function modelOptions(provider: ProviderType, config: ProviderConfig | undefined, fetched: readonly string[]): string[] {
  let options: string[];
  if (hasAccountModels(provider)) {
    if (!config?.has_api_key) return [];
    options = [...fetched];
  } else {
    options = fetched.length > 0 ? [...fetched] : [...DEFAULT_MODELS[provider]];
  }
  const current = config?.model;
  if (current && !options.includes(current)) options.unshift(current);
  return options;
}

// ---- the local provider's model ----

export interface LocalSelection {
  configuredModel?: string;
  backend: string;
  ollama: OllamaStatus | null;
}

/** Whether the local provider's model can answer: a built-in file, or an Ollama model while Ollama is not known to be missing. */
export function isUsable(selection: LocalSelection): boolean {
  if ((selection.configuredModel ?? "").trim() === "") return false;
  if (selection.backend === "builtin") return true;
  if (selection.backend !== "ollama") return false;
  const ollama = selection.ollama;
  return ollama === null || ollama.installed || ollama.running;
}

/** After a download: whether the new file should become the local provider's model. */
export function shouldAdoptDownload(selection: LocalSelection, downloadedId: string, recommendedId: string | null): boolean {
  if (!isUsable(selection)) return true;
  return recommendedId !== null && recommendedId === downloadedId && selection.backend !== "builtin";
}

/** When the local provider is made active without a usable model: the model to take, if any. */
export function pickOnActivation(selection: LocalSelection, downloaded: readonly DownloadedModel[], recommendedId: string | null): DownloadedModel | undefined {
  if (isUsable(selection)) return undefined;
  if (downloaded.length === 1) return downloaded[0];
  return downloaded.find((m) => m.id === recommendedId);
}

/** The built-in model to offer in place of a missing Ollama. */
export function builtinAlternative(downloaded: readonly DownloadedModel[], recommendedId: string | null): DownloadedModel | undefined {
  return downloaded.find((m) => m.id === recommendedId) ?? downloaded[0];
}

export const OLLAMA_MISSING_PREFIX = "Ollama is not installed. ";

export function isOllamaMissing(message: string): boolean {
  return message.startsWith(OLLAMA_MISSING_PREFIX);
}

/** The tiers of local models, smallest first. */
export const TIERS = ["tiny", "small", "medium", "large"] as const satisfies readonly Tier[];
