import { afterEach, describe, expect, test } from "vitest";
import { compactCount, fixedText, percentText, relativeTime, usePageNumberFormat } from "./format";
import { percentText as gatePercent } from "./gates/panelText";
import { LanguageStore } from "./i18n/language.svelte";
import { formatTickLabel } from "./plot/ticks";

const language = new LanguageStore({ preferredLanguages: () => ["en"], priorInstall: false, durable: false, injectedState: null });

test.each([
  [1_234_567, "1.2M"],
  [1_000_000, "1.0M"],
  [65_016, "65.0K"],
  [999, "999"],
  [1, "1"],
])("%d events read %s", (n, text) => {
  expect(compactCount(n)).toBe(text);
});

describe("how long ago", () => {
  const now = Date.parse("2025-03-10T12:00:00Z");
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  test.each([
    [0.5, "just now"],
    [45, "45m ago"],
    [90, "1h ago"],
    [60 * 24 * 3, "3d ago"],
  ])("%d minutes", (minutes, text) => {
    expect(relativeTime(ago(minutes), language.t, language.formatDate, now)).toBe(text);
  });

  test("45 days ago shows the date; an unreadable time shows nothing", () => {
    expect(relativeTime(ago(60 * 24 * 45), language.t, language.formatDate, now)).toBe("1/24/2025");
    expect(relativeTime("yesterday", language.t, language.formatDate, now)).toBe("");
  });
});

// In a language with a decimal comma every number on screen takes it: counts, statistics, shares,
// tick labels and chart values alike, never a mix of the two conventions.
describe("numbers in the interface language", () => {
  const store = (tag: string) => new LanguageStore({ preferredLanguages: () => [tag], priorInstall: false, durable: false, injectedState: null });
  afterEach(() => usePageNumberFormat(language.formatNumber));

  test.each([
    ["en", "59,422", "171.37", "91.40%", "12.3K", "1.5K", "0.50", "85.8%"],
    ["de", "59.422", "171,37", "91,40 %", "12,3K", "1,5K", "0,50", "85,8 %"],
    ["fr", "59 422", "171,37", "91,40 %", "12,3K", "1,5K", "0,50", "85,8 %"],
    ["ja", "59,422", "171.37", "91.40%", "12.3K", "1.5K", "0.50", "85.8%"],
  ])("%s", (tag, count, median, share, compact, tick, small, gateShare) => {
    const { formatNumber } = store(tag);
    usePageNumberFormat(formatNumber);
    // Blanks of any kind as one space: the platform writes no-break and narrow no-break spaces.
    const plain = (text: string) => text.replace(/[\s\u00a0\u202f]/g, " ");
    expect(plain(formatNumber(59422))).toBe(count);
    expect(fixedText(formatNumber, 171.3666, 2)).toBe(median);
    expect(plain(percentText(formatNumber, 91.4, 2))).toBe(share);
    expect(compactCount(12_345)).toBe(compact);
    expect(formatTickLabel(1500, 500)).toBe(tick);
    expect(formatTickLabel(0.5)).toBe(small);
    expect(plain(gatePercent(85.81))).toBe(gateShare);
  });
});
