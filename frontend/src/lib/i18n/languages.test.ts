import { describe, expect, test } from "vitest";
import { detectSystemLocale } from "./languages";

describe("the system language", () => {
  test.each([
    [["zh-TW", "ja-JP"], "ja"],
    [["zh"], "zh-Hans"],
    [["zh-Hant-HK", "zh-CHS"], "zh-Hans"],
    [["sr-RS"], "en"],
    [["sr-Cyrl-RS"], "en"],
    [["sr-Latn-RS"], "sr-Latn"],
    [["pt"], "pt-PT"],
    [["pt-AO"], "pt-PT"],
    [["pt_BR"], "pt-BR"],
    [["en-GB"], "en"],
    [["fr-CA"], "fr"],
    [["", "  de-AT "], "de"],
    [["tlh", "xx-YY"], "en"],
    [[], "en"],
  ])("%j gives %s", (preferred, expected) => {
    expect(detectSystemLocale(preferred)).toBe(expected);
  });
});
