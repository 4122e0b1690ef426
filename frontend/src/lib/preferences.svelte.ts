// Interface preferences and the recent-file lists, kept in local storage.

import { lastPathSegment } from "./paths";
import { readStoredJson, writeStored } from "./storage";

export const PREFERENCES_KEY = "morvantix-preferences";
export const RECENT_FILES_KEY = "morvantix-recent-files";
export const RECENT_WORKSPACES_KEY = "morvantix-recent-workspaces";

export const PREFERENCE_DEFAULTS = {
  defaultMaxEvents: 50000,
  defaultHistogramBins: 256,
  autoSaveInterval: 30,
  showGridOnPlots: true,
  theme: "dark",
  plotPointSize: 2,
  plotPointOpacity: 0.6,
  defaultExportFormat: "png",
  defaultDpi: 150,
  defaultBackground: "white",
};
type PreferenceValues = typeof PREFERENCE_DEFAULTS;
const FIELDS = Object.keys(PREFERENCE_DEFAULTS) as (keyof PreferenceValues)[];

export const AUTOSAVE_CHOICES = [0, 15, 30, 60, 120];

export class Preferences implements PreferenceValues {
  defaultMaxEvents = $state(PREFERENCE_DEFAULTS.defaultMaxEvents);
  defaultHistogramBins = $state(PREFERENCE_DEFAULTS.defaultHistogramBins);
  autoSaveInterval = $state(PREFERENCE_DEFAULTS.autoSaveInterval);
  showGridOnPlots = $state(PREFERENCE_DEFAULTS.showGridOnPlots);
  theme = $state(PREFERENCE_DEFAULTS.theme);
  plotPointSize = $state(PREFERENCE_DEFAULTS.plotPointSize);
  plotPointOpacity = $state(PREFERENCE_DEFAULTS.plotPointOpacity);
  defaultExportFormat = $state(PREFERENCE_DEFAULTS.defaultExportFormat);
  defaultDpi = $state(PREFERENCE_DEFAULTS.defaultDpi);
  defaultBackground = $state(PREFERENCE_DEFAULTS.defaultBackground);

  constructor() {
    this.load();
  }

  /** Takes over every field the stored record has; values are not checked. */
  load(): void {
    const stored = readStoredJson(PREFERENCES_KEY);
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return;
    const record = stored as Record<string, unknown>;
    const self = this as unknown as Record<string, unknown>;
    for (const field of FIELDS) {
      if (field in record) self[field] = record[field];
    }
  }

  save(): void {
    const record: Record<string, unknown> = {};
    for (const field of FIELDS) record[field] = this[field];
    writeStored(PREFERENCES_KEY, JSON.stringify(record));
  }

  reset(): void {
    Object.assign(this, PREFERENCE_DEFAULTS);
    this.save();
  }
}

export interface RecentEntry {
  path: string;
  name: string;
  lastOpened: string;
}

class RecentList {
  files = $state<RecentEntry[]>([]);
  readonly #key: string;
  readonly #limit: number;

  constructor(key: string, limit: number) {
    this.#key = key;
    this.#limit = limit;
    this.load();
  }

  load(): void {
    const stored = readStoredJson(this.#key);
    const list = Array.isArray(stored) ? stored : [];
    this.files = list
      .filter(
        (e): e is RecentEntry => !!e && typeof e === "object" && typeof e.path === "string" && typeof e.name === "string" && typeof e.lastOpened === "string",
      )
      .map(({ path, name, lastOpened }) => ({ path, name, lastOpened }))
      .slice(0, this.#limit);
  }

  save(): void {
    writeStored(this.#key, JSON.stringify(this.files));
  }

  protected add(path: string): void {
    const entry = { path, name: lastPathSegment(path), lastOpened: new Date().toISOString() };
    this.files = [entry, ...this.files.filter((e) => e.path !== path)].slice(0, this.#limit);
    this.save();
  }

  protected remove(path: string): void {
    this.files = this.files.filter((e) => e.path !== path);
    this.save();
  }

  clear(): void {
    this.files = [];
    this.save();
  }
}

export class RecentFiles extends RecentList {
  constructor() {
    super(RECENT_FILES_KEY, 15);
  }
  addFile(path: string): void {
    this.add(path);
  }
  removeFile(path: string): void {
    this.remove(path);
  }
}

export class RecentWorkspaces extends RecentList {
  constructor() {
    super(RECENT_WORKSPACES_KEY, 10);
  }
  addWorkspace(path: string): void {
    this.add(path);
  }
  removeWorkspace(path: string): void {
    this.remove(path);
  }
}
