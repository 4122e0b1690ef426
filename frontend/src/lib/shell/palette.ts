// The command palette's list: every frequent action with its category and shortcut, filtered by
// the words the user types. Names are searched in the interface language and in English.

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type CommandId =
  | "open-file"
  | "save-workspace"
  | "load-workspace"
  | "undo"
  | "redo"
  | "clear-gates"
  | "draw-rectangle"
  | "draw-polygon"
  | "draw-ellipse"
  | "draw-quadrant"
  | "draw-range"
  | "toggle-comp"
  | "toggle-stats"
  | "toggle-correlation"
  | "show-graph-builder"
  | "show-batch"
  | "show-proliferation"
  | "show-dose-response"
  | "toggle-copilot"
  | "open-tutor"
  | "tutor-mode"
  | "generate-report"
  | "data-check"
  | "batch-insights"
  | "quiz"
  | "show-shortcuts"
  | "show-preferences"
  | "show-ai-settings"
  | "show-getting-started";

type Category = "file" | "edit" | "gating" | "view" | "analysis" | "ai" | "help" | "settings";

interface CommandSpec {
  id: CommandId;
  key: string;
  category: Category;
  shortcut?: string;
  needsFile: boolean;
}

export const COMMAND_SPECS: CommandSpec[] = [
  { id: "open-file", key: "openFile", category: "file", shortcut: "Ctrl+O", needsFile: false },
  { id: "save-workspace", key: "saveWorkspace", category: "file", shortcut: "Ctrl+S", needsFile: false },
  { id: "load-workspace", key: "loadWorkspace", category: "file", shortcut: "Ctrl+Shift+O", needsFile: false },
  { id: "undo", key: "undo", category: "edit", shortcut: "Ctrl+Z", needsFile: false },
  { id: "redo", key: "redo", category: "edit", shortcut: "Ctrl+Y", needsFile: false },
  { id: "clear-gates", key: "clearGates", category: "gating", needsFile: true },
  { id: "draw-rectangle", key: "drawRectangle", category: "gating", needsFile: true },
  { id: "draw-polygon", key: "drawPolygon", category: "gating", needsFile: true },
  { id: "draw-ellipse", key: "drawEllipse", category: "gating", needsFile: true },
  { id: "draw-quadrant", key: "drawQuadrant", category: "gating", needsFile: true },
  { id: "draw-range", key: "drawRange", category: "gating", needsFile: true },
  { id: "toggle-comp", key: "toggleComp", category: "view", needsFile: true },
  { id: "toggle-stats", key: "toggleStats", category: "view", needsFile: true },
  { id: "toggle-correlation", key: "toggleCorrelation", category: "view", needsFile: true },
  { id: "show-graph-builder", key: "graphBuilder", category: "analysis", needsFile: false },
  { id: "show-batch", key: "batch", category: "analysis", needsFile: false },
  { id: "show-proliferation", key: "proliferation", category: "analysis", needsFile: false },
  { id: "show-dose-response", key: "doseResponse", category: "analysis", needsFile: false },
  { id: "toggle-copilot", key: "toggleCopilot", category: "ai", needsFile: true },
  { id: "open-tutor", key: "openTutor", category: "help", needsFile: false },
  { id: "tutor-mode", key: "tutorChat", category: "ai", needsFile: true },
  { id: "generate-report", key: "report", category: "ai", needsFile: false },
  { id: "data-check", key: "dataCheck", category: "ai", needsFile: false },
  { id: "batch-insights", key: "batchInsights", category: "ai", needsFile: false },
  { id: "quiz", key: "quiz", category: "ai", needsFile: false },
  { id: "show-shortcuts", key: "shortcuts", category: "help", shortcut: "?", needsFile: false },
  { id: "show-preferences", key: "preferences", category: "settings", needsFile: false },
  { id: "show-ai-settings", key: "aiSettings", category: "ai", needsFile: false },
  { id: "show-getting-started", key: "gettingStarted", category: "help", needsFile: false },
];

export interface PaletteCommand {
  id: CommandId;
  name: string;
  /** The English name, so that English words find a command in every language. */
  keywords: string;
  shortcut?: string;
  category: string;
  needsFile: boolean;
  disabled?: boolean;
  disabledReason?: string;
}

/** The palette's rows: the commands the page can carry out now (`available`), in palette order. */
export function paletteCommands(t: Translate, sourceText: Translate, hasFile: boolean, available: (id: CommandId) => boolean = () => true): PaletteCommand[] {
  return COMMAND_SPECS.filter((spec) => available(spec.id)).map((spec) => {
    const command: PaletteCommand = {
      id: spec.id,
      name: t(`app.commands.${spec.key}`),
      keywords: sourceText(`app.commands.${spec.key}`),
      shortcut: spec.shortcut,
      category: t(`app.commands.categories.${spec.category}`),
      needsFile: spec.needsFile,
    };
    if (spec.needsFile && !hasFile) {
      command.disabled = true;
      command.disabledReason = t("app.commands.needsFile");
    }
    return command;
  });
}

export function filterCommands(commands: PaletteCommand[], query: string): PaletteCommand[] {
  const terms = query
    .toLowerCase()
    .split(/\s+/)
    .filter((term) => term !== "");
  if (terms.length === 0) return commands;
  return commands.filter((c) => {
    const text = `${c.name} ${c.category} ${c.keywords}`.toLowerCase();
    return terms.every((term) => text.includes(term));
  });
}

/** The next enabled row from `from` in `step` direction, or `from` when there is none. */
export function nextEnabled(commands: PaletteCommand[], from: number, step: 1 | -1): number {
  for (let i = from + step; i >= 0 && i < commands.length; i += step) {
    if (!commands[i].disabled) return i;
  }
  return from;
}

export function firstEnabled(commands: PaletteCommand[]): number {
  return commands.findIndex((c) => !c.disabled);
}
