// The window's global keys. The first matching rule wins; each match suppresses the browser's
// default action. The first six apply everywhere, text fields and dialogs included.

export type GlobalKeyAction = "toggle-palette" | "undo" | "redo" | "save-workspace" | "load-workspace" | "open-file" | "delete-gate" | "show-shortcuts";

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  /** The key comes from an input field, a text area or a select box. */
  inField: boolean;
}

export function globalKeyAction(e: KeyInput, gateSelected: boolean): GlobalKeyAction | null {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  if (mod && key === "k") return "toggle-palette";
  if (mod && key === "z" && !e.shiftKey) return "undo";
  if (mod && (key === "y" || (key === "z" && e.shiftKey))) return "redo";
  if (mod && key === "s") return "save-workspace";
  if (mod && key === "o" && e.shiftKey) return "load-workspace";
  if (mod && key === "o") return "open-file";
  if ((e.key === "Delete" || e.key === "Backspace") && !e.ctrlKey && !e.altKey && !e.shiftKey) {
    return !e.inField && gateSelected ? "delete-gate" : null;
  }
  if (e.key === "?" && !e.ctrlKey && !e.altKey) return e.inField ? null : "show-shortcuts";
  return null;
}

export function isFieldTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}
