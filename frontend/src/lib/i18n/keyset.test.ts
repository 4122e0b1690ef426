// The sixteen catalogues against the English one, and the checker on small catalogues that show
// each fault it must find.
import { describe, expect, test } from "vitest";
import { flattenCatalogue, type CatalogueTree } from "./catalogue";
import { CATALOGUES, KEPT_IN_ENGLISH } from "./catalogues";
import { checkCatalogue, markdownShape } from "./keyset";
import { LANGUAGES, PLURAL_FORMS_OF, type LanguageTag } from "./languages";

const english = flattenCatalogue(CATALOGUES.en);

function report(language: LanguageTag) {
  return checkCatalogue(language, flattenCatalogue(CATALOGUES[language]), english, KEPT_IN_ENGLISH[language]);
}

describe("every catalogue", () => {
  test("exists for each interface language and nothing else", () => {
    expect(Object.keys(CATALOGUES).sort()).toEqual(LANGUAGES.map((l) => l.tag).sort());
  });

  test.each(LANGUAGES.map((l) => l.tag))(
    "%s: English keys only, English placeholders, its plural forms, English Markdown, nothing left in English",
    (language) => {
      expect(report(language).faults).toEqual([]);
    },
  );

  test.each(LANGUAGES.map((l) => l.tag))("%s is complete: every English key, and every key kept in English still the English text", (language) => {
    const { missing, staleKept } = report(language);
    expect({ missing, staleKept }).toEqual({ missing: [], staleKept: [] });
  });

  // The table of forms agrees with the platform's plural rules: no whole count picks a form the
  // language's entries do not have (which would silently show "other").
  test.each(LANGUAGES.map((l) => l.tag))("%s: the platform's categories for whole counts are among its forms", (language) => {
    const rules = new Intl.PluralRules(language);
    const unknown = new Set<string>();
    for (let n = 0; n <= 10000; n++) {
      const category = rules.select(n);
      if (!PLURAL_FORMS_OF[language].includes(category as never)) unknown.add(category);
    }
    expect([...unknown]).toEqual([]);
  });
});

describe("the catalogue check", () => {
  const en = flattenCatalogue({
    a: {
      close: "Close",
      opened: "Opened {name} in {ms} ms",
      files: { one: "{count} file", other: "{count} files" },
      columns: { zero: "Add columns", one: "Add {count} column", other: "Add {count} columns" },
      body: "## Steps\n\n1. Open **{file}**\n2. See [the guide](https://example.org/g)\n\nUse `FSC-A`.",
      fcs: "FCS",
      size: "{w} × {h}",
    },
  });
  const check = (language: LanguageTag, tree: CatalogueTree, kept: string[] = []) => checkCatalogue(language, flattenCatalogue(tree), en, new Set(kept));

  test("a faithful partial translation has no fault and lists what is missing", () => {
    const result = check(
      "pl",
      {
        a: {
          close: "Zamknij",
          files: { one: "{count} plik", few: "{count} pliki", many: "{count} plików", other: "{count} pliku" },
          columns: {
            zero: "Dodaj kolumny",
            one: "Dodaj {count} kolumnę",
            few: "Dodaj {count} kolumny",
            many: "Dodaj {count} kolumn",
            other: "Dodaj {count} kolumny",
          },
          body: "## Kroki\n\n1. Otwórz **{file}**\n2. Zobacz [przewodnik](https://example.org/g)\n\nUżyj `FSC-A`.",
          fcs: "FCS",
          size: "{w} × {h}",
        },
      },
      ["a.fcs"],
    );
    expect(result.faults).toEqual([]);
    expect(result.missing).toEqual(["a.opened"]);
    expect(result.present).toBe(6);
  });

  test.each([
    ["an extra key", { a: { closed: "Fermé" } }, "a.closed: not an English key"],
    ["a lost placeholder", { a: { opened: "Ouvert {name}" } }, "a.opened: placeholder {ms} is missing"],
    ["a renamed placeholder", { a: { opened: "Ouvert {nom} en {ms} ms" } }, "a.opened: placeholder {nom} is not in the English text"],
    ["a text for a plural entry", { a: { files: "{count} fichiers" } }, "a.files: a text where English has a plural entry"],
    ["a plural entry for a text", { a: { close: { one: "Fermer", other: "Fermer" } } }, "a.close: a plural entry where English has a text"],
    [
      "a form the language lacks",
      { a: { files: { one: "{count} fichier", few: "{count} f", other: "{count} fichiers" } } },
      "a.files: plural forms one, few, other; fr needs one, other",
    ],
    [
      "a missing zero form English has",
      { a: { columns: { one: "Ajouter {count} colonne", other: "Ajouter {count} colonnes" } } },
      "a.columns: plural forms one, other; fr needs zero, one, other",
    ],
    ["a plural form without its count", { a: { files: { one: "un fichier", other: "des fichiers" } } }, "a.files (one): placeholder {count} is missing"],
    ["a lost list item", { a: { body: "## Étapes\n\n1. Ouvrir **{file}**\n\nUtiliser `FSC-A`." } }, "a.body: Markdown structure differs from English"],
    [
      "a changed link target",
      { a: { body: "## Étapes\n\n1. Ouvrir **{file}**\n2. Voir [le guide](https://example.org/fr)\n\nUtiliser `FSC-A`." } },
      "a.body: Markdown structure differs from English",
    ],
    [
      "lost emphasis",
      { a: { body: "## Étapes\n\n1. Ouvrir {file}\n2. Voir [le guide](https://example.org/g)\n\nUtiliser `FSC-A`." } },
      "a.body: Markdown structure differs from English",
    ],
    ["English left in place", { a: { close: "Close" } }, "a.close: still the English text"],
    ["an English plural left in place", { a: { files: { one: "{count} file", other: "{count} files" } } }, "a.files: still the English text"],
    ["a kept key that English does not have", { a: {} }, "a.gone: listed as kept in English but not an English key"],
  ])("finds %s", (_name, tree, fault) => {
    const { faults } = check("fr", tree as CatalogueTree, ["a.gone"]);
    expect(
      faults.some((f) => f.startsWith(fault)),
      faults.join("\n"),
    ).toBe(true);
  });

  test("Brazilian Portuguese plural entries always have a zero form; Japanese only other", () => {
    expect(check("pt-BR", { a: { files: { one: "{count} arquivo", other: "{count} arquivos" } } }).faults).toEqual([
      "a.files: plural forms one, other; pt-BR needs zero, one, other",
    ]);
    expect(check("pt-BR", { a: { files: { zero: "nenhum arquivo", one: "{count} arquivo", other: "{count} arquivos" } } }).faults).toEqual([]);
    expect(check("ja", { a: { files: { other: "{count} 件のファイル" } } }).faults).toEqual([]);
  });

  test("emphasis must render, not only be marked: a mark against punctuation stays literal without a space", () => {
    const body = (step: string) => `## 手順\n\n1. ${step}\n2. [ガイド](https://example.org/g)を見る\n\n\`FSC-A\`を使う。`;
    expect(check("ja", { a: { body: body("**（{file}）**を開く") } }).faults).toEqual([
      "a.body: emphasis renders differently from English (English: bold 1, italic 0; here: bold 0, italic 0); a mark against punctuation needs a space or the punctuation outside it",
    ]);
    expect(check("ja", { a: { body: body("（**{file}**）を開く") } }).faults).toEqual([]);
    expect(check("ja", { a: { body: body("**{file}**を開く") } }).faults).toEqual([]);
  });

  test("texts without words may equal English; a kept text that changed is stale", () => {
    const result = check("de", { a: { size: "{w} × {h}", close: "Schließen" } }, ["a.close", "a.fcs"]);
    expect(result.faults).toEqual([]);
    expect(result.staleKept).toEqual(["a.close", "a.fcs"]);
  });

  test("Markdown shape ignores the words and counts the structure", () => {
    expect(markdownShape("Hello **world**")).toBe(markdownShape("Hallo **Welt**"));
    expect(markdownShape("a\nb\n\n- c\n  - d")).toBe(markdownShape("x\n\n- y\n  - z"));
    expect(markdownShape("- c\n  - d")).not.toBe(markdownShape("- c\n- d"));
  });
});
