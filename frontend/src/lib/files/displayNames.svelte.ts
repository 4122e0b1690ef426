// Display names of channels: the analyst's alias for a channel of a file, else its marker ($PnS),
// else its detector name ($PnN); and named alias templates that carry a panel's names to other
// files with the same detector names.

export interface ChannelName {
  index: number;
  originalName: string;
}

interface FileAliases {
  aliases: Map<number, string>;
  appliedTemplate?: string;
}

interface Template {
  name: string;
  mappings: Map<string, string>;
}

export class DisplayNameStore {
  /** Raised by every change; every reading operation reads it so views refresh. */
  version = $state(0);
  #files = new Map<string, FileAliases>();
  #templates = new Map<string, Template>();
  #markers = new Map<string, Map<number, string>>();

  #changed(): void {
    this.version += 1;
  }

  registerMarkers(path: string, parameters: { index: number; long_name?: string | null }[]): void {
    const markers = new Map<number, string>();
    for (const p of parameters) {
      const marker = (p.long_name ?? "").trim();
      if (marker !== "") markers.set(p.index, marker);
    }
    this.#markers.set(path, markers);
    this.#changed();
  }

  getDisplayName(path: string, index: number, fallback: string): string {
    void this.version;
    const alias = this.#files.get(path)?.aliases.get(index);
    if (typeof alias === "string" && alias !== "") return alias;
    return this.#markers.get(path)?.get(index) ?? fallback;
  }

  getFileAliases(path: string): Map<number, string> {
    void this.version;
    return new Map(this.#files.get(path)?.aliases ?? []);
  }

  hasAliases(path: string): boolean {
    void this.version;
    return (this.#files.get(path)?.aliases.size ?? 0) > 0;
  }

  getAppliedTemplate(path: string): string | undefined {
    void this.version;
    return this.#files.get(path)?.appliedTemplate;
  }

  #entry(path: string): FileAliases {
    let entry = this.#files.get(path);
    if (!entry) {
      entry = { aliases: new Map() };
      this.#files.set(path, entry);
    }
    return entry;
  }

  /** A blank alias, or one equal to the channel's own name, removes the alias. */
  setAlias(path: string, index: number, originalName: string, alias: string): void {
    const entry = this.#entry(path);
    const aliases = new Map(entry.aliases);
    if (alias.trim() === "" || alias === originalName) aliases.delete(index);
    else aliases.set(index, alias);
    entry.aliases = aliases;
    this.#changed();
  }

  /** A file found under a new path takes its names along; names already there win. */
  moveFileAliases(fromPath: string, toPath: string): void {
    const entry = this.#files.get(fromPath);
    if (!entry || fromPath === toPath) return;
    this.#files.delete(fromPath);
    if (!this.#files.has(toPath)) this.#files.set(toPath, entry);
    this.#changed();
  }

  clearFileAliases(path: string): void {
    if (this.#files.delete(path)) this.#changed();
  }

  saveAsTemplate(path: string, name: string, channels: ChannelName[]): void {
    const entry = this.#files.get(path);
    if (!entry || entry.aliases.size === 0) return;
    const mappings = new Map<string, string>();
    for (const channel of channels) {
      const alias = entry.aliases.get(channel.index);
      if (alias !== undefined) mappings.set(channel.originalName, alias);
    }
    this.#templates.delete(name);
    this.#templates.set(name, { name, mappings });
    entry.appliedTemplate = name;
    this.#changed();
  }

  applyTemplate(path: string, name: string, channels: ChannelName[]): void {
    const template = this.#templates.get(name);
    if (!template) return;
    const aliases = new Map<number, string>();
    for (const channel of channels) {
      const mapped = template.mappings.get(channel.originalName);
      if (mapped !== undefined) aliases.set(channel.index, mapped);
    }
    const entry = this.#entry(path);
    entry.aliases = aliases;
    entry.appliedTemplate = name;
    this.#changed();
  }

  getTemplates(): string[] {
    void this.version;
    return [...this.#templates.keys()];
  }

  getTemplate(name: string): { name: string; mappings: Map<string, string> } | undefined {
    void this.version;
    const template = this.#templates.get(name);
    return template && { name: template.name, mappings: new Map(template.mappings) };
  }

  deleteTemplate(name: string): void {
    if (this.#templates.delete(name)) this.#changed();
  }

  exportFileAliases(): string {
    const out: Record<string, { aliases: Record<string, string>; appliedTemplate?: string }> = {};
    for (const [path, entry] of this.#files) {
      const record: { aliases: Record<string, string>; appliedTemplate?: string } = {
        aliases: Object.fromEntries([...entry.aliases].map(([i, n]) => [String(i), n])),
      };
      if (entry.appliedTemplate !== undefined) record.appliedTemplate = entry.appliedTemplate;
      out[path] = record;
    }
    return JSON.stringify(out, null, 2);
  }

  importFileAliases(text: string): void {
    try {
      const parsed = JSON.parse(text) as Record<string, { aliases?: Record<string, unknown>; appliedTemplate?: unknown }>;
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error("not an object");
      const files = new Map<string, FileAliases>();
      for (const [path, record] of Object.entries(parsed)) {
        const aliases = new Map<number, string>();
        for (const [index, name] of Object.entries(record?.aliases ?? {})) {
          const i = Number.parseInt(index, 10);
          if (Number.isInteger(i) && typeof name === "string") aliases.set(i, name);
        }
        const entry: FileAliases = { aliases };
        if (typeof record?.appliedTemplate === "string") entry.appliedTemplate = record.appliedTemplate;
        files.set(path, entry);
      }
      this.#files = files;
      this.#changed();
    } catch (error) {
      console.error("Failed to import file aliases:", error);
    }
  }

  exportTemplates(): string {
    const out: Record<string, Record<string, string>> = {};
    for (const [name, template] of this.#templates) out[name] = Object.fromEntries(template.mappings);
    return JSON.stringify(out, null, 2);
  }

  importTemplates(text: string): void {
    try {
      const parsed = JSON.parse(text) as Record<string, Record<string, unknown>>;
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error("not an object");
      const templates = new Map<string, Template>();
      for (const [name, mappings] of Object.entries(parsed)) {
        const map = new Map<string, string>();
        for (const [channel, alias] of Object.entries(mappings ?? {})) {
          if (typeof alias === "string") map.set(channel, alias);
        }
        templates.set(name, { name, mappings: map });
      }
      this.#templates = templates;
      this.#changed();
    } catch (error) {
      console.error("Failed to import templates:", error);
    }
  }
}
