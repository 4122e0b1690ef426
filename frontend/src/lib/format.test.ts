import { describe, expect, test } from "vitest";
import { compactCount, relativeTime } from "./format";
import { LanguageStore } from "./i18n/language.svelte";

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
