// The interface languages, in menu order: tag, own name (shown in menus) and the English
// description used when the assistant is told which language to answer in.

import type { PluralForm } from "./format";

export const LANGUAGES = [
  { tag: "en", name: "English", description: "English" },
  { tag: "ja", name: "日本語", description: "Japanese" },
  { tag: "es", name: "Español", description: "Spanish" },
  { tag: "fr", name: "Français", description: "French" },
  { tag: "de", name: "Deutsch", description: "German" },
  { tag: "it", name: "Italiano", description: "Italian" },
  { tag: "pt-PT", name: "Português (Portugal)", description: "European Portuguese (as written in Portugal)" },
  { tag: "pt-BR", name: "Português (Brasil)", description: "Brazilian Portuguese" },
  { tag: "sv", name: "Svenska", description: "Swedish" },
  { tag: "sr-Latn", name: "Srpski (latinica)", description: "Serbian in Latin script (ekavian, as written in Serbia)" },
  { tag: "zh-Hans", name: "简体中文", description: "Simplified Chinese (as written in mainland China)" },
  { tag: "ko", name: "한국어", description: "Korean" },
  { tag: "nl", name: "Nederlands", description: "Dutch" },
  { tag: "da", name: "Dansk", description: "Danish" },
  { tag: "pl", name: "Polski", description: "Polish" },
  { tag: "cs", name: "Čeština", description: "Czech" },
] as const;

export type LanguageTag = (typeof LANGUAGES)[number]["tag"];

/**
 * The forms every plural entry of a language has: exactly these, plus "zero" where the English
 * entry has one. Brazilian Portuguese always has "zero", which keeps 0 from taking the singular
 * its plural rules would pick.
 */
export const PLURAL_FORMS_OF: Record<LanguageTag, readonly PluralForm[]> = {
  en: ["one", "other"],
  es: ["one", "other"],
  fr: ["one", "other"],
  de: ["one", "other"],
  it: ["one", "other"],
  "pt-PT": ["one", "other"],
  sv: ["one", "other"],
  nl: ["one", "other"],
  da: ["one", "other"],
  "pt-BR": ["zero", "one", "other"],
  ja: ["other"],
  "zh-Hans": ["other"],
  ko: ["other"],
  "sr-Latn": ["one", "few", "other"],
  pl: ["one", "few", "many", "other"],
  cs: ["one", "few", "many", "other"],
};

const TAGS = new Set<string>(LANGUAGES.map((l) => l.tag));

export function isLanguageTag(value: unknown): value is LanguageTag {
  return typeof value === "string" && TAGS.has(value);
}

export function languageName(tag: LanguageTag): string {
  return LANGUAGES.find((l) => l.tag === tag)?.name ?? tag;
}

export function languageDescription(tag: LanguageTag): string {
  return LANGUAGES.find((l) => l.tag === tag)?.description ?? tag;
}

/** The system's language list (most preferred first) as one of the interface languages. */
export function detectSystemLocale(preferred: readonly string[] | undefined): LanguageTag {
  for (const entry of preferred ?? []) {
    const parts = entry
      .trim()
      .toLowerCase()
      .split(/[-_]/)
      .filter((p) => p !== "");
    if (parts.length === 0) continue;
    const [primary, ...rest] = parts;
    if (primary === "sr" || primary === "zh") {
      const script = rest.find((p) => /^[a-z]{4}$/.test(p)) ?? (primary === "zh" ? chineseScript(rest) : undefined);
      if (primary === "sr" && script === "latn") return "sr-Latn";
      if (primary === "zh" && script === "hans") return "zh-Hans";
      continue;
    }
    if (primary === "pt") {
      const region = rest.find((p) => /^([a-z]{2}|\d{3})$/.test(p));
      return region === "br" ? "pt-BR" : "pt-PT";
    }
    if (isLanguageTag(primary)) return primary;
  }
  return "en";
}

function chineseScript(subtags: string[]): string {
  for (const subtag of subtags) {
    if (["tw", "hk", "mo", "cht"].includes(subtag)) return "hant";
    if (subtag === "chs") return "hans";
  }
  return "hans";
}
