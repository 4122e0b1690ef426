// In a browser the shell's dialogs are drawn by the page itself: a message box with the requested
// buttons, and a file dialog with a path field and a folder listing read from the program (behind
// the same token), their own texts in the interface language. Opening links and the window title
// are the browser's own.

import { messageCatalogue } from "./catalogue";

type Args = Record<string, unknown>;
type Filter = { name: string; extensions: string[] };
type Entry = { name: string; directory: boolean };
type Listing = { path: string; parent: string | null; entries: Entry[] };

/** A text of the dialogs, from the catalogue of the interface language. */
const say = (key: string) => messageCatalogue().text(key, {});

export function pageDialogs(token: string, fetchImpl: typeof fetch) {
  async function list(path: string): Promise<Listing> {
    const response = await fetchImpl("/__morvantix/dialog/list", {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ path }),
    });
    if (!response.ok) throw await response.text();
    return (await response.json()) as Listing;
  }

  function serve(command: string, payload: unknown): Promise<unknown> | null {
    const args = (payload ?? {}) as Args;
    const options = (args.options ?? {}) as Args;
    switch (command) {
      case "plugin:dialog|message":
        return messageBox(String(args.message ?? ""), String(args.title ?? ""), buttonLabels(args));
      case "plugin:dialog|ask": {
        const yes = String(args.yesButtonLabel ?? say("common.yes"));
        return messageBox(String(args.message ?? ""), String(args.title ?? ""), [yes, String(args.noButtonLabel ?? say("common.no"))]).then(
          (label) => label === yes,
        );
      }
      case "plugin:dialog|confirm": {
        const ok = say("common.ok");
        return messageBox(String(args.message ?? ""), String(args.title ?? ""), [ok, say("common.cancel")]).then((label) => label === ok);
      }
      case "plugin:dialog|open":
      case "plugin:dialog|save":
        return fileDialog(command.endsWith("save") ? "save" : "open", options, list);
      case "plugin:shell|open":
        window.open(String(args.path ?? ""), "_blank", "noopener");
        return Promise.resolve(null);
      case "plugin:window|set_title":
        document.title = String(args.value ?? "");
        return Promise.resolve(null);
      case "plugin:window|destroy":
        return Promise.resolve(null);
      default:
        return null;
    }
  }

  return { serve };
}

export function buttonLabels(args: Args): string[] {
  const buttons = args.buttons as unknown;
  if (buttons && typeof buttons === "object") {
    const b = buttons as Record<string, unknown>;
    if (Array.isArray(b.OkCancelCustom)) return b.OkCancelCustom.map(String);
    if (Array.isArray(b.YesNoCancelCustom)) return b.YesNoCancelCustom.map(String);
    if (typeof b.OkCustom === "string") return [b.OkCustom];
  }
  switch (buttons) {
    case "OkCancel":
      return [say("common.ok"), say("common.cancel")];
    case "YesNo":
      return [say("common.yes"), say("common.no")];
    case "YesNoCancel":
      return [say("common.yes"), say("common.no"), say("common.cancel")];
  }
  return [String(args.okButtonLabel ?? say("common.ok"))];
}

function overlay(title: string): { box: HTMLElement; close: () => void } {
  const shade = document.createElement("div");
  shade.className = "mvx-dialog-shade";
  shade.style.cssText = "position:fixed;inset:0;background:rgba(0,0,0,.5);display:flex;align-items:center;justify-content:center;z-index:100000";
  const box = document.createElement("div");
  box.setAttribute("role", "dialog");
  box.setAttribute("aria-modal", "true");
  box.style.cssText =
    "background:var(--bg-secondary,#16213e);color:var(--text-primary,#eee);border:1px solid var(--border,#2a2a4e);border-radius:10px;padding:18px;min-width:380px;max-width:640px;box-shadow:0 12px 40px rgba(0,0,0,.45);font:13px/1.45 system-ui,sans-serif";
  if (title) {
    const heading = document.createElement("h2");
    heading.textContent = title;
    heading.style.cssText = "margin:0 0 8px;font-size:16px";
    box.append(heading);
  }
  shade.append(box);
  document.body.append(shade);
  return { box, close: () => shade.remove() };
}

function button(label: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.style.cssText =
    "margin-left:8px;height:28px;padding:0 12px;border:1px solid var(--border,#2a2a4e);border-radius:5px;background:var(--bg-primary,#1a1a2e);color:inherit;font:inherit;cursor:pointer";
  b.addEventListener("click", onClick);
  return b;
}

function messageBox(message: string, title: string, labels: string[]): Promise<string> {
  return new Promise((resolve) => {
    const { box, close } = overlay(title);
    const text = document.createElement("p");
    text.textContent = message;
    text.style.whiteSpace = "pre-wrap";
    const row = document.createElement("div");
    row.style.textAlign = "right";
    for (const label of labels) {
      row.append(
        button(label, () => {
          close();
          resolve(label);
        }),
      );
    }
    box.append(text, row);
  });
}

function matches(name: string, filters: Filter[]): boolean {
  if (filters.length === 0) return true;
  const lower = name.toLowerCase();
  return filters.some((f) => f.extensions.some((e) => e === "*" || lower.endsWith(`.${e.toLowerCase()}`)));
}

function fileDialog(mode: "open" | "save", options: Args, list: (path: string) => Promise<Listing>) {
  const filters = (options.filters ?? []) as Filter[];
  const directory = options.directory === true;
  const multiple = options.multiple === true;
  return new Promise<unknown>((resolve) => {
    const { box, close } = overlay(String(options.title ?? say(mode === "save" ? "common.save" : "common.open")));
    const field = document.createElement("input");
    field.type = "text";
    field.setAttribute("aria-label", say("app.fileDialog.path"));
    field.style.cssText =
      "width:100%;box-sizing:border-box;margin-bottom:8px;height:28px;padding:0 8px;border:1px solid var(--border,#2a2a4e);border-radius:5px;background:var(--bg-primary,#1a1a2e);color:inherit;font:inherit";
    const listing = document.createElement("ul");
    listing.style.cssText =
      "list-style:none;margin:0;padding:4px;max-height:320px;overflow:auto;border:1px solid var(--border,#2a2a4e);border-radius:5px;background:var(--bg-primary,#1a1a2e)";
    const error = document.createElement("p");
    error.style.color = "#ff8a80";
    let folder = "";
    // With multiple selection, each click on a file adds it to the chosen list or takes it out.
    let chosen: string[] = [];
    // Only the listing asked for last is shown: an earlier one answering late is dropped.
    let latest = 0;
    // Bumped whenever the analyst goes to the field: a listing answering after that leaves the field
    // alone, even when its text is unchanged (selected to be typed over, say).
    let touched = 0;
    for (const type of ["focus", "select", "input", "keydown"]) field.addEventListener(type, () => touched++);

    async function show(path: string) {
      const request = ++latest;
      const typed = field.value;
      const touchedBefore = touched;
      try {
        const result = await list(path);
        if (request !== latest) return;
        folder = result.path;
        error.textContent = "";
        listing.replaceChildren();
        chosen = [];
        const rows: Array<[string, (item: HTMLElement) => void]> = [];
        if (result.parent) rows.push(["..", () => void show(result.parent as string)]);
        for (const entry of result.entries) {
          const full = `${folder.replace(/\/$/, "")}/${entry.name}`;
          if (entry.directory) rows.push([`${entry.name}/`, () => void show(full)]);
          else if (!directory && matches(entry.name, filters)) rows.push([entry.name, (item) => pick(full, item)]);
        }
        for (const [label, onClick] of rows) {
          const item = document.createElement("li");
          item.textContent = label;
          item.style.cssText = "padding:3px 8px;border-radius:4px;cursor:pointer";
          item.addEventListener("click", () => onClick(item));
          listing.append(item);
        }
        // The field follows the folder shown, unless something was typed or picked meanwhile.
        if ((directory || mode === "save") && field.value === typed && touched === touchedBefore) {
          const name = field.value.includes("/") ? field.value.slice(field.value.lastIndexOf("/") + 1) : field.value;
          field.value = directory ? folder : `${folder.replace(/\/$/, "")}/${name}`;
        }
      } catch (e) {
        if (request === latest) error.textContent = String(e);
      }
    }

    function pick(path: string, item: HTMLElement) {
      field.value = path;
      if (!multiple) return;
      const at = chosen.indexOf(path);
      if (at >= 0) chosen.splice(at, 1);
      else chosen.push(path);
      item.style.background = at >= 0 ? "" : "color-mix(in srgb, var(--accent, #4fc3f7) 22%, transparent)";
      item.setAttribute("aria-selected", String(at < 0));
    }

    const finish = (value: unknown) => {
      close();
      resolve(value);
    };
    const accept = () => {
      const path = field.value.trim();
      if (!path.startsWith("/")) {
        error.textContent = say("app.fileDialog.absolutePath");
        return;
      }
      if (multiple) finish(chosen.length > 0 ? [...chosen] : [path]);
      else finish(path);
    };
    // Enter on a folder path (ending in "/") lists that folder; on anything else it accepts.
    field.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      const path = field.value.trim();
      if (path.endsWith("/") && !directory) void show(path);
      else accept();
    });
    const row = document.createElement("div");
    row.style.cssText = "text-align:right;margin-top:8px";
    row.append(
      button(say("common.cancel"), () => finish(null)),
      button(say(mode === "save" ? "common.save" : "common.open"), accept),
    );
    box.append(field, listing, error, row);
    const start = typeof options.defaultPath === "string" ? options.defaultPath : "";
    field.value = start;
    void show(start.includes("/") ? start.slice(0, start.lastIndexOf("/")) || "/" : "");
  });
}
