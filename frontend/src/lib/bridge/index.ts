// The page bridge: the one road from the page to the core and the shell.
//
//   invoke(command, args)   call a core command or a shell operation ("plugin:dialog|open")
//   new Channel(handler)    a per-call channel, passed as an argument value
//   listen(event, handler)  subscribe to an event; resolves with the unsubscribe function
//   errorText / errorMessage / translateCoreMessage   how a failure becomes one text

import { messageCatalogue } from "./catalogue";
import { buildCoreErrorRules } from "./coreErrors";
import { httpTransport, loadGlobals, takeToken } from "./httpTransport";
import { invoke, useTransport } from "./invoke";
import type { Transport } from "./transport";
import { webkitTransport } from "./webkitTransport";

export { Channel } from "./channel";
export { emit, invoke, invokeAhead, listen, once, useTransport, type EventMessage, type EventTarget } from "./invoke";
export type { ArgsOf, CommandAnswer, CommandArgs, CommandCall, CommandName, Commands, Invoke, SpilloverArgs } from "./commands";
export { appDataFile, destroyWindow, folderDialog, messageBox, openFileDialog, saveFileDialog, setWindowTitle, type FileFilter } from "./shell";
export type { MessageCatalogue } from "./coreErrors";
export { setMessageCatalogue } from "./catalogue";

/** Events of the window: its close request (answer with "plugin:window|destroy") and file drags. */
export const windowEvents = {
  closeRequested: "morvantix://close-requested",
  dragEnter: "morvantix://drag-enter", // {paths, position}
  dragOver: "morvantix://drag-over", // {position}
  dragDrop: "morvantix://drag-drop", // {paths, position}
  dragLeave: "morvantix://drag-leave",
} as const;

/** Sets the bridge up at boot: the window's injected road, else the browser-mode server. */
export async function initBridge(): Promise<Transport["kind"]> {
  const injected = window.__MORVANTIX_IPC__;
  if (injected?.kind === "webkit") {
    useTransport(webkitTransport(injected));
    return "window";
  }
  const token = takeToken(window.location, window.sessionStorage, window.history);
  if (!token) {
    throw new Error("This page needs the address the program printed, with its #token=... part.");
  }
  await loadGlobals(token);
  useTransport(httpTransport(token));
  return "browser";
}

/** Opens a web, mail or telephone address with the system's program; falls back to a new browser window. */
export async function openLink(address: string): Promise<void> {
  if (!/^(https?|mailto|tel):/i.test(address)) return;
  try {
    await invoke("plugin:shell|open", { path: address });
  } catch {
    window.open(address, "_blank", "noopener");
  }
}

// ---- failures as text ----

export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  if (value && typeof value === "object" && typeof (value as { message?: unknown }).message === "string") {
    return (value as { message: string }).message;
  }
  return String(value);
}

const coreErrorRules = buildCoreErrorRules(
  (text) => translateCoreMessage(text),
  () => messageCatalogue(),
);

export function translateCoreMessage(text: string): string {
  for (const rule of coreErrorRules) {
    const match = rule.pattern.exec(text);
    if (match) return messageCatalogue().text(rule.key, rule.params ? rule.params(match) : {});
  }
  return text;
}

export function errorMessage(value: unknown): string {
  const text = errorText(value);
  return messageCatalogue().language() === "en" ? text : translateCoreMessage(text);
}
