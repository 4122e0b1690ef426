// Filling catalogue entries: placeholders and plural forms, with the platform's plural rules and
// number separators of the language. Both are computed once per language and kept.

export const PLURAL_FORMS = ["zero", "one", "two", "few", "many", "other"] as const;
export type PluralForm = (typeof PLURAL_FORMS)[number];
export type PluralEntry = Partial<Record<PluralForm, string>> & { other: string };
export type Entry = string | PluralEntry;
export type Params = Record<string, unknown>;

const pluralRules = new Map<string, Intl.PluralRules>();
const separators = new Map<string, { group: string; decimal: string }>();

function rulesFor(language: string): Intl.PluralRules {
  let rules = pluralRules.get(language);
  if (!rules) {
    rules = new Intl.PluralRules(language);
    pluralRules.set(language, rules);
  }
  return rules;
}

/** Makes the plural rules of a language ahead of their first use (see LanguageStore.prepareFormats). */
export function preparePluralRules(language: string): void {
  rulesFor(language);
}

function separatorsFor(language: string): { group: string; decimal: string } {
  let found = separators.get(language);
  if (!found) {
    const parts = new Intl.NumberFormat(language).formatToParts(12345.5);
    found = {
      group: parts.find((p) => p.type === "group")?.value ?? ",",
      decimal: parts.find((p) => p.type === "decimal")?.value ?? ".",
    };
    separators.set(language, found);
  }
  return found;
}

/** A count given as text, read with the language's own separators ("1.234,5" in German). */
export function parseCount(text: string, language: string): number {
  const { group, decimal } = separatorsFor(language);
  let plain = text.replace(/[\s\u00a0\u202f]/g, "");
  if (group.trim() !== "") plain = plain.split(group).join("");
  if (decimal !== ".") plain = plain.split(decimal).join(".");
  return Number(plain);
}

function countOf(params: Params | undefined, language: string): number {
  const count = params?.count;
  if (count === undefined || count === null) return 0;
  if (typeof count === "number") return count;
  if (typeof count === "string") return parseCount(count, language);
  return Number(count);
}

export function isPluralEntry(value: unknown): value is PluralEntry {
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const keys = Object.keys(value);
  return (
    typeof (value as { other?: unknown }).other === "string" &&
    keys.every((k) => (PLURAL_FORMS as readonly string[]).includes(k) && typeof (value as Params)[k] === "string")
  );
}

export function pluralForm(entry: PluralEntry, count: number, language: string): string {
  if (count === 0 && entry.zero !== undefined) return entry.zero;
  const category = rulesFor(language).select(count) as PluralForm;
  return entry[category] ?? entry.other;
}

export function fillPlaceholders(text: string, params: Params | undefined): string {
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole));
}

export function formatMessage(entry: Entry, language: string, params?: Params): string {
  const text = typeof entry === "string" ? entry : pluralForm(entry, countOf(params, language), language);
  return fillPlaceholders(text, params);
}
