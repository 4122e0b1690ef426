// The page's one language service: the language in force, catalogue lookups, and the number,
// date and list formats of that language.

import { splitList } from "../bridge/coreErrors";
import { readStored, removeStored, storageWorks, writeStored } from "../storage";
import { flattenCatalogue, type CatalogueTree } from "./catalogue";
import { CATALOGUES } from "./catalogues";
import { formatMessage, preparePluralRules, type Entry, type Params } from "./format";
import { numberFormat } from "./numberFormats";
import { detectSystemLocale, languageDescription, languageName, type LanguageTag } from "./languages";
import { LOCALE_KEY, STORAGE_PROBE_KEY, UPGRADE_KEY, resolveLanguageState, type LanguageState, type Preference, type Upgrade } from "./languageState";

const catalogues: Record<LanguageTag, CatalogueTree> = { ...CATALOGUES };
const flattened = new Map<LanguageTag, Map<string, Entry>>();

/** Replaces the catalogue of a language. */
export function registerCatalogue(language: LanguageTag, tree: CatalogueTree): void {
  catalogues[language] = tree;
  flattened.delete(language);
}

/** The key → entry map of a language, flattened the first time the language is used. */
export function catalogueEntries(language: LanguageTag): ReadonlyMap<string, Entry> {
  let map = flattened.get(language);
  if (!map) {
    map = flattenCatalogue(catalogues[language]);
    flattened.set(language, map);
  }
  return map;
}

export function englishKeys(): Set<string> {
  return new Set(catalogueEntries("en").keys());
}

export interface LanguageEnvironment {
  /** The web view's preferred languages, most preferred first. */
  preferredLanguages(): readonly string[];
  /** Whether the application-data folder holds state of an earlier installation. */
  priorInstall: boolean;
  /** Whether the core injected its language global at all (also with a null value). */
  durable: boolean;
  injectedState: unknown;
}

export type LanguageWriter = (state: LanguageState) => Promise<unknown>;

export class LanguageStore {
  preference = $state<Preference>("system");
  systemLocale = $state<LanguageTag>("en");
  upgrade = $state<Upgrade | null>(null);
  readonly durable: boolean;
  /** The core's copy is out of date. */
  durableDirty = false;
  #writer: LanguageWriter | null = null;
  #environment: LanguageEnvironment;

  locale = $derived<LanguageTag>(this.preference === "system" ? this.systemLocale : this.preference);
  followsSystem = $derived(this.preference === "system");
  systemLocaleName = $derived(languageName(this.systemLocale));

  constructor(environment: LanguageEnvironment) {
    this.#environment = environment;
    this.durable = environment.durable;
    this.systemLocale = detectSystemLocale(environment.preferredLanguages());
    const { state, coreUpToDate } = resolveLanguageState(readStored, environment.priorInstall, environment.injectedState);
    this.preference = state.preference;
    this.upgrade = state.upgrade;
    this.#writeLocal();
    this.durableDirty = !coreUpToDate;
  }

  get state(): LanguageState {
    return { preference: this.preference, upgrade: this.upgrade };
  }

  get hasDurableStore(): boolean {
    return this.durable;
  }

  // ---- lookups ----

  t = (key: string, params?: Params): string => this.textIn(this.locale, key, params);

  sourceText = (key: string, params?: Params): string => this.textIn("en", key, params);

  textIn(language: LanguageTag, key: string, params?: Params): string {
    const entry = catalogueEntries(language).get(key) ?? catalogueEntries("en").get(key);
    return entry === undefined ? key : formatMessage(entry, language, params);
  }

  formatNumber = (value: number, options?: Intl.NumberFormatOptions): string => numberFormat(this.locale, options).format(value);

  /**
   * Makes the formats a newly opened file is first shown with (counts, with one decimal and
   * without, and plural forms), for the page to call in idle time: making each costs milliseconds
   * the first time, which the first file would otherwise wait for.
   */
  prepareFormats(): void {
    this.formatNumber(1_000_000);
    this.formatNumber(1.5, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
    preparePluralRules(this.locale);
  }

  formatDate = (value: number | string | Date, options?: Intl.DateTimeFormatOptions): string =>
    new Intl.DateTimeFormat(this.locale, options).format(new Date(value));

  /** Items joined with the language's "and" list form. */
  formatList(items: string[]): string {
    return new Intl.ListFormat(this.locale, { type: "conjunction" }).format(items);
  }

  /** A core text that lists items the English way ("A, B and C"), in the language's list form. */
  joinList(text: string): string {
    try {
      return this.formatList(splitList(text));
    } catch {
      return text;
    }
  }

  get languageInstruction(): string {
    if (this.locale === "en") return "";
    return `Respond to the user in ${languageDescription(this.locale)}. Keep marker names, fluorochromes, FCS keywords, gate names, file names, numbers and any machine-readable labels or formats you were asked to produce exactly as specified, in English.`;
  }

  // ---- the choice ----

  setPreference(value: Preference): void {
    this.preference = value;
    this.applyToDocument();
    this.#save();
  }

  useSystemLanguage(): void {
    this.setPreference("system");
  }

  refreshSystemLocale(): void {
    this.systemLocale = detectSystemLocale(this.#environment.preferredLanguages());
    this.applyToDocument();
  }

  /** The system language to offer once to users who kept English after an upgrade, or null. */
  pendingUpgradeOffer(): LanguageTag | null {
    if (this.upgrade !== "kept-english" || this.preference !== "en" || this.systemLocale === "en") return null;
    if (!this.durable && !storageWorks(STORAGE_PROBE_KEY)) return null;
    return this.systemLocale;
  }

  markUpgradeOfferShown(): void {
    if (this.upgrade !== "kept-english") return;
    this.upgrade = "offered";
    this.#save();
  }

  /** The core's writer; a copy that is out of date is written at once. */
  attachDurableStore(writer: LanguageWriter): void {
    this.#writer = writer;
    if (this.durableDirty) this.#flush();
  }

  applyToDocument(): void {
    if (typeof document !== "undefined") document.documentElement.lang = this.locale;
  }

  #writeLocal(): void {
    if (this.preference === "system") removeStored(LOCALE_KEY);
    else writeStored(LOCALE_KEY, this.preference);
    if (this.upgrade !== null) writeStored(UPGRADE_KEY, this.upgrade);
  }

  #save(): void {
    this.#writeLocal();
    this.durableDirty = true;
    this.#flush();
  }

  #flush(): void {
    const writer = this.#writer;
    if (!writer) return;
    this.durableDirty = false;
    writer(this.state).catch(() => {
      this.durableDirty = true;
    });
  }
}

/** The store of the running page, from the web view and the core's globals. */
export function pageLanguageEnvironment(): LanguageEnvironment {
  const w = typeof window === "undefined" ? undefined : window;
  return {
    preferredLanguages: () => {
      const nav = typeof navigator === "undefined" ? undefined : navigator;
      if (nav?.languages?.length) return nav.languages;
      return nav?.language ? [nav.language] : [];
    },
    priorInstall: w?.__MORVANTIX_PRIOR_INSTALL__ === true,
    durable: w !== undefined && "__MORVANTIX_LANGUAGE_STATE__" in w,
    injectedState: w?.__MORVANTIX_LANGUAGE_STATE__,
  };
}
