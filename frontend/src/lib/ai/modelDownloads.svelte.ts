// The one model download of the page: which model, how far, whether its file is being checked,
// and the last failure. It outlives the AI settings dialog, so a download keeps going while the
// dialog is closed and shows its progress again when it reopens.

import { errorText } from "../bridge";
import type { ModelDownloadEvent } from "./types";

export const CANCELLED_TEXT = "Download cancelled";

export type DownloadOutcome = { kind: "completed" } | { kind: "cancelled" } | { kind: "failed"; message: string };

export class ModelDownloadStore {
  modelId = $state<string | null>(null);
  downloaded = $state(0);
  total = $state(0);
  verifying = $state(false);
  error = $state<{ modelId: string; message: string } | null>(null);
  /** Raised after every run, whatever its outcome. */
  finished = $state(0);
  busy = $derived(this.modelId !== null);

  #unknownFailure: () => string;

  constructor(unknownFailure: () => string) {
    this.#unknownFailure = unknownFailure;
  }

  /**
   * Runs one download: `run` calls the core with the event handler; `afterSuccess` follows a
   * completed one. A second start while one runs is ignored.
   */
  async start(
    modelId: string,
    run: (onEvent: (event: ModelDownloadEvent) => void) => Promise<unknown>,
    afterSuccess?: (modelId: string) => Promise<unknown>,
  ): Promise<DownloadOutcome | null> {
    if (this.busy) return null;
    this.modelId = modelId;
    this.downloaded = 0;
    this.total = 0;
    this.verifying = false;
    this.error = null;
    let eventMessage = "";
    const onEvent = (event: ModelDownloadEvent) => {
      if (this.modelId !== modelId) return;
      switch (event.type) {
        case "started":
          this.total = event.total_bytes;
          break;
        case "progress":
          this.downloaded = event.downloaded_bytes;
          this.total = event.total_bytes;
          break;
        case "verifying":
          this.verifying = true;
          break;
        case "error":
          eventMessage = event.message ?? "";
          this.verifying = false;
          break;
        default:
          this.verifying = false;
      }
    };
    let outcome: DownloadOutcome;
    try {
      await run(onEvent);
      outcome = { kind: "completed" };
    } catch (failure) {
      const text = errorText(failure);
      if (text === CANCELLED_TEXT) outcome = { kind: "cancelled" };
      else {
        const message = text.trim() !== "" ? text : eventMessage.trim() !== "" ? eventMessage : this.#unknownFailure();
        outcome = { kind: "failed", message };
        console.error("The model download failed:", message);
        this.error = { modelId, message };
      }
    } finally {
      this.modelId = null;
      this.verifying = false;
      this.finished++;
    }
    if (outcome.kind === "completed" && afterSuccess) {
      try {
        await afterSuccess(modelId);
      } catch (error) {
        console.error("Could not select the downloaded model:", error);
      }
    }
    return outcome;
  }
}
