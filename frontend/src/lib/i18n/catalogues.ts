// The sixteen catalogues, built into the page script. Each language other than English lists the
// keys whose English text is also its own (names of methods, abbreviations, units), so that any
// other English text left in it is found.

import type { CatalogueTree } from "./catalogue";
import * as cs from "./cs";
import * as da from "./da";
import * as de from "./de";
import en from "./en";
import * as es from "./es";
import * as fr from "./fr";
import * as it from "./it";
import * as ja from "./ja";
import * as ko from "./ko";
import type { LanguageTag } from "./languages";
import * as nl from "./nl";
import * as pl from "./pl";
import * as ptBR from "./pt-BR";
import * as ptPT from "./pt-PT";
import * as srLatn from "./sr-Latn";
import * as sv from "./sv";
import * as zhHans from "./zh-Hans";

interface Translation {
  default: CatalogueTree;
  keptInEnglish: readonly string[];
}

const translations: Record<Exclude<LanguageTag, "en">, Translation> = {
  ja,
  es,
  fr,
  de,
  it,
  "pt-PT": ptPT,
  "pt-BR": ptBR,
  sv,
  "sr-Latn": srLatn,
  "zh-Hans": zhHans,
  ko,
  nl,
  da,
  pl,
  cs,
};

function eachTranslation<T>(pick: (translation: Translation) => T): Record<Exclude<LanguageTag, "en">, T> {
  const tags = Object.keys(translations) as Exclude<LanguageTag, "en">[];
  return Object.fromEntries(tags.map((tag) => [tag, pick(translations[tag])])) as Record<Exclude<LanguageTag, "en">, T>;
}

export const CATALOGUES: Record<LanguageTag, CatalogueTree> = { en, ...eachTranslation((t) => t.default) };

export const KEPT_IN_ENGLISH: Record<LanguageTag, ReadonlySet<string>> = {
  en: new Set(),
  ...eachTranslation((t) => new Set(t.keptInEnglish)),
};
