// The shell operations the page's views call, with the argument shapes the shell expects.

import { invoke } from "./invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The native open dialog; the chosen paths, or an empty list when it was cancelled. */
export async function openFileDialog(options: { title?: string; filters: FileFilter[]; multiple: boolean; defaultPath?: string }): Promise<string[]> {
  const answer = await invoke("plugin:dialog|open", { options: Object.freeze({ ...options }) });
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** The native folder dialog; the chosen folder, or null when it was cancelled. */
export async function folderDialog(options: { title?: string; defaultPath?: string }): Promise<string | null> {
  const answer = await invoke("plugin:dialog|open", {
    options: Object.freeze({ ...options, directory: true, multiple: false }),
  });
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === "string" && path !== "" ? path : null;
}

/** The native save dialog; the chosen path, or null when it was cancelled. */
export async function saveFileDialog(options: { title?: string; filters: FileFilter[]; defaultPath?: string }): Promise<string | null> {
  const answer = await invoke("plugin:dialog|save", { options: Object.freeze({ ...options }) });
  return typeof answer === "string" && answer !== "" ? answer : null;
}

/** The path of a file in the program's application-data folder. */
export async function appDataFile(name: string): Promise<string> {
  const folder = await invoke("plugin:path|resolve_directory", { directory: 14 });
  return invoke("plugin:path|join", { paths: [folder, name] });
}

/**
 * A native message box with custom buttons (one to three labels); answers the label pressed.
 * Two labels are an OK/Cancel pair, three a Yes/No/Cancel triple.
 */
export function messageBox(options: {
  title: string;
  message: string;
  kind?: "info" | "warning" | "error";
  buttons: [string] | [string, string] | [string, string, string];
}): Promise<string> {
  const { buttons } = options;
  const shaped = buttons.length === 3 ? { YesNoCancelCustom: buttons } : buttons.length === 2 ? { OkCancelCustom: buttons } : { OkCustom: buttons[0] };
  return invoke("plugin:dialog|message", {
    message: options.message,
    title: options.title,
    kind: options.kind,
    buttons: shaped,
  });
}

export function setWindowTitle(title: string): Promise<void> {
  return invoke("plugin:window|set_title", { label: "main", value: title });
}

export function destroyWindow(): Promise<void> {
  return invoke("plugin:window|destroy", { label: "main" });
}
