// The lines of a file's notices and the reason texts of an unreadable spillover matrix.

import type { FileWarning } from "./fcsInfo";

type Translate = (key: string, params?: Record<string, unknown>) => string;

const REASONS: Record<string, string> = {
  bad_channel_count: "badChannelCount",
  wrong_entry_count: "wrongEntryCount",
  non_numeric: "nonNumeric",
  unknown_channel: "unknownChannel",
  duplicate_channel: "duplicateChannel",
};

/** Why the file's matrix could not be used, or null when the warning says nothing about it. */
export function warningReason(warning: FileWarning, t: Translate): string | null {
  if (warning.kind === "legacy_comp_unsupported") return t("workspace.fileWarnings.reason.legacyComp");
  if (warning.kind !== "spillover_unreadable" || !warning.problem) return null;
  const key = REASONS[warning.problem.kind];
  return key ? t(`workspace.fileWarnings.reason.${key}`, warning.problem as Record<string, unknown>) : null;
}

export function warningLine(warning: FileWarning, t: Translate): string {
  if (warning.kind === "spillover_unreadable") {
    const reason = warningReason(warning, t);
    if (reason === null) return warning.message ?? "";
    const keyword = warning.keyword ?? "";
    return warning.used_instead
      ? t("workspace.fileWarnings.spilloverUnreadableFallback", { keyword, reason, other: warning.used_instead })
      : t("workspace.fileWarnings.spilloverUnreadable", { keyword, reason });
  }
  if (warning.kind === "legacy_comp_unsupported") return t("workspace.fileWarnings.legacyComp");
  return warning.message ?? "";
}
