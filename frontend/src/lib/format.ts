// Small on-screen formats shared by several views.

type Translate = (key: string, params?: Record<string, unknown>) => string;

/** 1,234,567 → "1.2M", 12,345 → "12.3K", 999 → "999". */
export function compactCount(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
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
