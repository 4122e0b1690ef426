// Which language the interface follows, kept in local storage and, durably, in the core's
// ui-language.json (injected at start as __MORVANTIX_LANGUAGE_STATE__).

import type { Upgrade } from "../bridge/wire/shell";
import { isLanguageTag, type LanguageTag } from "./languages";

export type { Upgrade } from "../bridge/wire/shell";

export type Preference = "system" | LanguageTag;
export interface LanguageState {
  preference: Preference;
  upgrade: Upgrade | null;
}

export const LOCALE_KEY = "morvantix-locale";
export const UPGRADE_KEY = "morvantix-locale-upgrade";
export const STORAGE_PROBE_KEY = "morvantix-storage-probe";

/** Keys that only an earlier version of the page can have written. */
const EARLIER_KEYS = [
  "morvantix-preferences",
  "morvantix-theme",
  "morvantix-recent-files",
  "morvantix-recent-workspaces",
  "morvantix-hide-getting-started",
  "morvantix-update-auto-check",
  "morvantix-gx4-cells-per-second",
  "morvantix.copilotWidth",
  "morvantix.statsHeight",
  "morvantix.statsCollapsed",
  "morvantix.correlationHeight",
];

export function isUpgrade(value: unknown): value is Upgrade {
  return value === "new" || value === "kept-english" || value === "offered";
}

export function normaliseState(value: { preference?: unknown; upgrade?: unknown }): LanguageState {
  return {
    preference: isLanguageTag(value.preference) ? value.preference : "system",
    upgrade: isUpgrade(value.upgrade) ? value.upgrade : null,
  };
}

/**
 * The state at start. `coreUpToDate` tells whether the core's copy already holds it; otherwise it
 * is written to the core as soon as a writer is attached.
 */
export function resolveLanguageState(
  read: (key: string) => string | null,
  priorInstall: boolean,
  injected: unknown,
): { state: LanguageState; coreUpToDate: boolean } {
  if (injected && typeof injected === "object" && !Array.isArray(injected)) {
    const object = injected as Record<string, unknown>;
    if ("preference" in object || "upgrade" in object) return { state: normaliseState(object), coreUpToDate: true };
  }
  const storedLocale = read(LOCALE_KEY);
  const storedUpgrade = read(UPGRADE_KEY);
  if (isLanguageTag(storedLocale) || isUpgrade(storedUpgrade)) {
    return {
      state: {
        preference: isLanguageTag(storedLocale) ? storedLocale : "system",
        upgrade: isUpgrade(storedUpgrade) ? storedUpgrade : null,
      },
      coreUpToDate: false,
    };
  }
  const earlierUse = priorInstall || EARLIER_KEYS.some((key) => read(key) !== null);
  return {
    state: earlierUse ? { preference: "en", upgrade: "kept-english" } : { preference: "system", upgrade: "new" },
    coreUpToDate: false,
  };
}
