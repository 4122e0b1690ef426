// Small on-screen formats shared by several views.

import { numberFormat } from "./i18n/numberFormats";

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** 1,234,567 → "1.2M", 12,345 → "12.3K", 999 → "999" (the decimal separator the page's language's). */
export function compactCount(n: number): string {
  if (n >= 1_000_000) return `${fixedText(pageNumber, n / 1_000_000, 1)}M`;
  if (n >= 1_000) return `${fixedText(pageNumber, n / 1_000, 1)}K`;
  return String(Math.trunc(n));
}

/** "just now", "5m ago", "3h ago", "12d ago", or the date for anything older than 30 days. */
export function relativeTime(iso: string, t: Translate, formatDate: (value: number) => string, now: number = Date.now()): string {
  const then = Date.parse(iso);
  if (Number.isNaN(then)) return "";
  const minutes = Math.floor((now - then) / 60_000);
  if (minutes < 1) return t("app.welcome.justNow");
  if (minutes < 60) return t("app.welcome.minutesAgo", { n: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("app.welcome.hoursAgo", { n: hours });
  const days = Math.floor(hours / 24);
  if (days < 30) return t("app.welcome.daysAgo", { n: days });
  return formatDate(then);
}

/** The language's number format (`language.formatNumber`). */
export type FormatNumber = (value: number, options?: Intl.NumberFormatOptions) => string;

const english: FormatNumber = (value, options) => numberFormat("en-US", options).format(value);
let pageFormat: FormatNumber = english;

/**
 * The number format of the interface language, for code that draws or writes numbers on screen
 * outside the views (plot labels, panel lines). The page's services hand it the language store's
 * format at start; reading it inside a derived value follows a change of language. English until then.
 */
export const pageNumber: FormatNumber = (value, options) => pageFormat(value, options);

export function usePageNumberFormat(format: FormatNumber): void {
  pageFormat = format;
}

/** The decimal separator of the page's number format. */
export function pageDecimalSeparator(): string {
  return pageNumber(1.5).replace(/\d/g, "") || ".";
}

/** `value` with exactly `digits` decimals, in the interface language's format. */
export function fixedText(format: FormatNumber, value: number, digits: number): string {
  return format(value, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

/** A share given in percent (0 to 100) with `digits` decimals and the language's percent sign: "91.40%", "91,40 %". */
export function percentText(format: FormatNumber, value: number, digits: number): string {
  return format(value / 100, { style: "percent", minimumFractionDigits: digits, maximumFractionDigits: digits });
}
