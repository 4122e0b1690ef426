// What the shell's updater answers, and the language state the core keeps for the page.

/** An update the shell found; `rid` names it on the shell's side. */
export interface UpdateHandle {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export type DownloadEvent =
  { event: "Started"; data: { contentLength?: number | null } } | { event: "Progress"; data: { chunkLength: number } } | { event: "Finished"; data?: unknown };

export type Upgrade = "new" | "kept-english" | "offered";

/** The language state as the core stores it; the page narrows `preference` to its language tags. */
export interface SavedLanguageState {
  preference: string;
  upgrade: Upgrade | null;
}
