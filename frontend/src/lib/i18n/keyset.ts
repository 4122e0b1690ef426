// Checks a language's catalogue against the English one: the same keys, the same placeholders,
// the plural forms the language needs, the same Markdown structure, and no English text left
// where a translation belongs.

import { Marked } from "marked";
import { PLURAL_FORMS, isPluralEntry, type Entry, type PluralForm } from "./format";
import { PLURAL_FORMS_OF, type LanguageTag } from "./languages";

export interface CatalogueReport {
  language: LanguageTag;
  /** Faults whatever the state of the translation, one line each ("key: what is wrong"). */
  faults: string[];
  /** English keys the language does not have yet, in English catalogue order. */
  missing: string[];
  /** Keys listed as kept in English whose text is not (or no longer) the English one. */
  staleKept: string[];
  /** English keys the language has. */
  present: number;
}

const PLACEHOLDER = /\{(\w+)\}/g;

export function placeholders(text: string): Set<string> {
  return new Set([...text.matchAll(PLACEHOLDER)].map((m) => m[1]));
}

/** Whether a text has words to translate once its placeholders are taken out. */
export function hasWords(text: string): boolean {
  return /\p{L}/u.test(text.replace(PLACEHOLDER, ""));
}

function lineKind(line: string): string | null {
  const indent = Math.floor((line.length - line.trimStart().length) / 2);
  const body = line.trim();
  if (body === "") return "blank";
  const heading = /^(#{1,6})\s/.exec(body);
  if (heading) return `h${heading[1].length}`;
  if (/^[-*+]\s/.test(body)) return `${indent}:bullet`;
  if (/^\d+[.)]\s/.test(body)) return `${indent}:numbered`;
  if (body.startsWith(">")) return "quote";
  if (body.startsWith("```")) return "fence";
  if (body.startsWith("|")) return `row${body.split("|").length - 2}`;
  return null;
}

/**
 * The Markdown structure of a text: its kinds of lines (runs of plain lines count as one
 * paragraph), its emphasis and code marks, and its link targets. Words may change, this may not.
 */
export function markdownShape(text: string): string {
  const lines: string[] = [];
  for (const line of text.split("\n")) {
    const kind = lineKind(line) ?? "text";
    if (kind !== "text" || lines.at(-1) !== "text") lines.push(kind);
  }
  const stars = (text.match(/\*/g) ?? []).length;
  const ticks = (text.match(/`/g) ?? []).length;
  const links = [...text.matchAll(/\]\(([^)\s]*)[^)]*\)/g)].map((m) => m[1]).sort();
  return `${lines.join(" ")} | * ${stars} | \` ${ticks} | links ${links.join(" ")}`;
}

const markdown = new Marked({ gfm: true, async: false });

/**
 * The bold and italic spans a text renders to. The marks alone are not enough: a mark closes only
 * next to a space or punctuation on its outer side, so in a script without spaces `**幅（W）**で`
 * stays as written, stars and all. Placeholders count as the words that will fill them.
 */
export function emphasisShape(text: string): string {
  if (!/[*_]/.test(text)) return "bold 0, italic 0";
  const html = markdown.parse(text.replace(PLACEHOLDER, "x"), { async: false }) as string;
  return `bold ${(html.match(/<strong>/g) ?? []).length}, italic ${(html.match(/<em>/g) ?? []).length}`;
}

function formsOf(entry: Entry): string[] {
  return typeof entry === "string" ? [] : PLURAL_FORMS.filter((f) => entry[f] !== undefined);
}

function englishForm(english: Entry, form: PluralForm): string {
  if (typeof english === "string") return english;
  return english[form] ?? english.other;
}

function allPlaceholders(entry: Entry): Set<string> {
  const texts = typeof entry === "string" ? [entry] : Object.values(entry);
  return new Set(texts.flatMap((text) => [...placeholders(text)]));
}

function checkText(key: string, text: string, englishText: string, allowed: Set<string>, zero: boolean): string[] {
  const faults: string[] = [];
  const have = placeholders(text);
  for (const name of placeholders(englishText)) {
    // A zero form may say "no files" instead of "0 files".
    if (!have.has(name) && !(zero && name === "count")) faults.push(`${key}: placeholder {${name}} is missing`);
  }
  for (const name of have) if (!allowed.has(name)) faults.push(`${key}: placeholder {${name}} is not in the English text`);
  const shape = markdownShape(text);
  const englishShape = markdownShape(englishText);
  if (shape !== englishShape) faults.push(`${key}: Markdown structure differs from English (English: ${englishShape}; here: ${shape})`);
  else if (emphasisShape(text) !== emphasisShape(englishText)) {
    faults.push(
      `${key}: emphasis renders differently from English (English: ${emphasisShape(englishText)}; here: ${emphasisShape(text)}); a mark against punctuation needs a space or the punctuation outside it`,
    );
  }
  return faults;
}

/** The plural forms an entry of this language must have, given the English entry. */
export function requiredForms(language: LanguageTag, english: Entry): PluralForm[] {
  const forms = new Set<PluralForm>(PLURAL_FORMS_OF[language]);
  if (typeof english !== "string" && english.zero !== undefined) forms.add("zero");
  return PLURAL_FORMS.filter((f) => forms.has(f));
}

/**
 * Checks one language's flattened catalogue against the flattened English one. `keptInEnglish`
 * lists the keys whose English text is also the right text in this language (names of methods,
 * abbreviations, units); any other translated text that equals the English one is a fault.
 */
export function checkCatalogue(
  language: LanguageTag,
  entries: ReadonlyMap<string, Entry>,
  english: ReadonlyMap<string, Entry>,
  keptInEnglish: ReadonlySet<string> = new Set(),
): CatalogueReport {
  const faults: string[] = [];
  const staleKept: string[] = [];
  for (const [key, entry] of entries) {
    const source = english.get(key);
    if (source === undefined) {
      faults.push(`${key}: not an English key`);
      continue;
    }
    if (isPluralEntry(entry) !== isPluralEntry(source)) {
      faults.push(
        `${key}: ${typeof entry === "string" ? "a text" : "a plural entry"} where English has ${typeof source === "string" ? "a text" : "a plural entry"}`,
      );
      continue;
    }
    const allowed = allPlaceholders(source);
    if (typeof entry === "string") {
      faults.push(...checkText(key, entry, source as string, allowed, false));
    } else {
      const want = requiredForms(language, source);
      const have = formsOf(entry);
      if (want.join(",") !== have.join(",")) faults.push(`${key}: plural forms ${have.join(", ")}; ${language} needs ${want.join(", ")}`);
      for (const form of have as PluralForm[]) {
        faults.push(...checkText(`${key} (${form})`, entry[form] as string, englishForm(source, form), allowed, form === "zero"));
      }
    }
    if (language === "en") continue;
    const text = typeof entry === "string" ? entry : entry.other;
    const sourceText = englishForm(source, "other");
    const kept = keptInEnglish.has(key);
    if (text === sourceText && hasWords(sourceText) && !kept) {
      faults.push(`${key}: still the English text; translate it, or list the key among the texts kept in English`);
    }
    if (kept && text !== sourceText) staleKept.push(key);
  }
  for (const key of keptInEnglish) {
    if (!english.has(key)) faults.push(`${key}: listed as kept in English but not an English key`);
    else if (!entries.has(key)) staleKept.push(key);
  }
  const missing = [...english.keys()].filter((key) => !entries.has(key));
  return { language, faults, missing, staleKept, present: english.size - missing.length };
}
