import { describe, expect, test } from "vitest";
import { CATALOGUES } from "../i18n/catalogues";
import { flattenCatalogue } from "../i18n/catalogue";
import { formatMessage } from "../i18n/format";
import { LANGUAGES } from "../i18n/languages";
import { chainReason, markerState, ruleWarningText, stepLabel } from "./chainTexts";

/** A lookup in one language's catalogue, as the page's `t` does it (English as the fallback). */
function lookup(language: string) {
  const own = flattenCatalogue(CATALOGUES[language as keyof typeof CATALOGUES]);
  const english = flattenCatalogue(CATALOGUES.en);
  return (key: string, params: Record<string, unknown> = {}) => {
    const entry = own.get(key) ?? english.get(key);
    if (entry === undefined) throw new Error(`${language}: no text for ${key}`);
    return formatMessage(entry, language, params as never);
  };
}

// The texts the gating model builds, as the core writes them, and what English shows for them.
const CORE_TEXTS = [
  { build: stepLabel, text: "Scatter", english: "Scatter" },
  { build: stepLabel, text: "Singlets", english: "Singlets" },
  { build: chainReason, text: "not measurable: too few cells survived to fit a cut on", english: "not measurable: too few cells survived to fit a cut on" },
  { build: chainReason, text: "not measurable: the Singlets step matched no cells", english: "not measurable: the Singlets step matched no cells" },
  { build: chainReason, text: "CD127 is not in this panel", english: "CD127 is not in this panel" },
  { build: chainReason, text: "this file has none of the parameter pairs Singlets needs", english: "this file has none of the parameter pairs Singlets needs" },
  { build: (text: string, t: Parameters<typeof stepLabel>[1]) => markerState("CD28", text, t), text: "high", english: "CD28 high" },
  { build: ruleWarningText, text: "Tregs cells are not CD127 high", english: "Tregs cells are not CD127 high" },
];

describe("the gating model's texts in the proposed-steps list", () => {
  test.each(CORE_TEXTS)("$text reads in English as the core wrote it", ({ build, text, english }) => {
    expect(build(text, lookup("en"))).toBe(english);
  });

  // Every other language has its own words for each of them: no English is left on the list.
  test.each(LANGUAGES.filter((l) => l.tag !== "en").map((l) => l.tag))("%s translates every one of them", (language) => {
    const t = lookup(language);
    const leftInEnglish = CORE_TEXTS.filter(({ build, text, english }) => build(text, t) === english && !/^(Scatter|Singlets)$/.test(english));
    expect(leftInEnglish.map((c) => c.text)).toEqual([]);
  });

  test("a text the page does not know is shown unchanged", () => {
    expect(chainReason("the model ran out of ideas", lookup("de"))).toBe("the model ran out of ideas");
    expect(stepLabel("CD4 T cells", lookup("de"))).toBe("CD4 T cells");
  });
});
