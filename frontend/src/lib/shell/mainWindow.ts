// Rules of the main window: its title and the data-quality notes on the active file.

import type { FcsInfo } from "../files/fcsInfo";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const PRODUCT_NAME = "Morvantix FCS";

export function windowTitle(state: { workspaceName: string | null; dirty: boolean; fileCount: number; fromNewer?: boolean }, t: Translate): string {
  const mark = state.dirty ? "* " : "";
  if (state.workspaceName) {
    const hint = state.fromNewer ? ` (${t("workspace.newerVersion.hint")})` : "";
    return `${mark}${state.workspaceName} - ${PRODUCT_NAME}${hint}`;
  }
  if (state.fileCount > 0) return mark + t("app.windowTitleFiles", { count: state.fileCount });
  return PRODUCT_NAME;
}

/** The notes of the quality banner, in order. */
export function qualityMessages(info: FcsInfo, t: Translate, formatNumber: (n: number) => string): string[] {
  const messages: string[] = [];
  const events = formatNumber(info.total_events);
  if (info.total_events < 10_000) messages.push(t("app.qc.lowEvents", { events }));
  if (info.total_events > 5_000_000) messages.push(t("app.qc.highEvents", { events }));
  const names = info.parameters.map((p) => p.short_name.toUpperCase());
  if (!names.some((n) => n.startsWith("FSC"))) messages.push(t("app.qc.noFsc"));
  if (!names.some((n) => n.startsWith("SSC"))) messages.push(t("app.qc.noSsc"));
  return messages;
}
