// The page's one way to write an export file through the core, and its one failure dialog.
// Every export of the page (figures, tables, gate files, reports) goes through these.

import { bytesToBase64 } from "../bridge/bytes";
import { errorText, type Invoke } from "../bridge";

type Translate = (key: string, params?: Record<string, unknown>) => string;
type MessageBox = (options: { title: string; message: string; kind: "error"; buttons: [string] }) => Promise<unknown>;

export type ExportData = string | Uint8Array;

export interface ExportWriter {
  /** Text goes to `write_export_text`, bytes (base64) to `write_export_bytes`. */
  writeExport(path: string, data: ExportData): Promise<void>;
  /** Logs the failure and shows it in an error dialog titled with the operation. */
  showExportFailure(what: string, error: unknown): Promise<void>;
  /** Produces the data, writes it and answers true; any failure is shown and answers false. */
  tryWriteExport(what: string, path: string, data: ExportData | (() => ExportData | Promise<ExportData>)): Promise<boolean>;
}

/** The text of the failure dialog: "{what} failed." and the detail after a blank line. */
export function exportFailureText(what: string, error: unknown, t: Translate): string {
  const detail = errorText(error ?? "").trim();
  return t("app.export.failed", { what, detail: detail === "" ? t("app.export.unknownError") : detail });
}

export function exportWriter(deps: { invoke: Invoke; messageBox: MessageBox; t: Translate }): ExportWriter {
  const { invoke, messageBox, t } = deps;

  async function writeExport(path: string, data: ExportData): Promise<void> {
    if (typeof data === "string") await invoke("write_export_text", { path, contents: data });
    else await invoke("write_export_bytes", { path, dataBase64: bytesToBase64(data) });
  }

  async function showExportFailure(what: string, error: unknown): Promise<void> {
    console.error(`${what} failed:`, error);
    try {
      await messageBox({ title: what, message: exportFailureText(what, error, t), kind: "error", buttons: [t("common.ok")] });
    } catch {
      // A dialog that cannot be shown leaves the logged failure.
    }
  }

  async function tryWriteExport(what: string, path: string, data: ExportData | (() => ExportData | Promise<ExportData>)): Promise<boolean> {
    try {
      const produced = typeof data === "function" ? await data() : data;
      await writeExport(path, produced);
      return true;
    } catch (error) {
      await showExportFailure(what, error);
      return false;
    }
  }

  return { writeExport, showExportFailure, tryWriteExport };
}
