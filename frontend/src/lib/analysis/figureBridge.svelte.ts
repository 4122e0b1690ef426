// The page's side of the assistant's figure tools: the core asks for a figure with the event
// "copilot-figure-request", the bridge waits for the Graph Builder to be open, has it build or
// export, keeps the SVG of the last figures it built for the conversation, and answers the core.

import { invoke, listen } from "../bridge";
import type { ExportReport, ExportRequest } from "./graphExport";
import { failureReport, type FigureHandler, type FigureReport, type FigureRequest } from "./figureRequest";

export const FIGURE_REQUEST_EVENT = "copilot-figure-request";
/** How many built figures are kept for the conversation. */
export const FIGURES_KEPT = 20;
/** How long a request waits for the Graph Builder to open. */
export const OPEN_WAIT_MS = 10_000;

export interface FigureRequestEvent {
  request_id: string;
  kind: string;
  payload: unknown;
}

export interface FigureBridgeDeps {
  /** Answers the core's request. */
  reply: (requestId: string, reply: FigureReport | ExportReport) => Promise<unknown>;
  /** Subscribes to a core event; resolves with the function that stops it. */
  subscribe: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
  now?: () => number;
  warn?: (message: string, error: unknown) => void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class FigureBridge {
  /** Requests that needed the Graph Builder to open; the main window opens it whenever this grows. */
  openRequests = $state(0);
  handler = $state.raw<FigureHandler | null>(null);
  lastBuild: FigureRequest | null = null;
  built: { at: number; svg: string }[] = [];
  #waiting: { resolve: (handler: FigureHandler) => void }[] = [];
  readonly #deps: FigureBridgeDeps;

  constructor(deps: FigureBridgeDeps) {
    this.#deps = deps;
  }

  #now(): number {
    return (this.#deps.now ?? Date.now)();
  }

  #warn(message: string, error: unknown): void {
    (this.#deps.warn ?? ((m, e) => console.warn(m, e)))(message, error);
  }

  attach(handler: FigureHandler): () => void {
    this.handler = handler;
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const w of waiting) w.resolve(handler);
    return () => {
      if (this.handler === handler) this.handler = null;
    };
  }

  get isAttached(): boolean {
    return this.handler !== null;
  }

  open(): Promise<FigureHandler> {
    if (this.handler) return Promise.resolve(this.handler);
    this.openRequests += 1;
    return new Promise((resolve, reject) => {
      const waiter = {
        resolve: (handler: FigureHandler) => {
          clearTimeout(timer);
          resolve(handler);
        },
      };
      const timer = setTimeout(() => {
        this.#waiting = this.#waiting.filter((w) => w !== waiter);
        reject(new Error("Graph Builder did not open"));
      }, OPEN_WAIT_MS);
      this.#waiting.push(waiter);
    });
  }

  async build(payload: FigureRequest): Promise<FigureReport> {
    try {
      const handler = await this.open();
      const report = await handler.build(payload);
      if (report.ok) {
        this.lastBuild = payload;
        try {
          const svg = handler.svg();
          if (svg) {
            this.built.push({ at: this.#now(), svg });
            if (this.built.length > FIGURES_KEPT) this.built.splice(0, this.built.length - FIGURES_KEPT);
          }
        } catch (error) {
          this.#warn("[figureBridge] could not keep the figure for export:", error);
        }
      }
      return report;
    } catch (error) {
      return failureReport(messageOf(error));
    }
  }

  async export(payload: ExportRequest): Promise<ExportReport> {
    try {
      let handler = this.handler;
      if (!handler) {
        if (!this.lastBuild) return { outcome: "no_figure" };
        handler = await this.open();
        const rebuilt = await handler.build(this.lastBuild);
        if (!rebuilt.ok) return { outcome: "failed", error: rebuilt.error ?? "" };
      }
      return await handler.export(payload);
    } catch (error) {
      return { outcome: "failed", error: messageOf(error) };
    }
  }

  /** The SVG texts of the figures built between the two times, both included. */
  builtBetween(from: number, to: number): string[] {
    return this.built.filter((f) => f.at >= from && f.at <= to).map((f) => f.svg);
  }

  async handle(event: FigureRequestEvent): Promise<void> {
    const result: FigureReport | ExportReport =
      event.kind === "build"
        ? await this.build((event.payload ?? {}) as FigureRequest)
        : event.kind === "export"
          ? await this.export((event.payload ?? {}) as ExportRequest)
          : { outcome: "failed", error: `unknown request ${event.kind}` };
    try {
      await this.#deps.reply(event.request_id, result);
    } catch (error) {
      this.#warn("[figureBridge] could not answer the Copilot:", error);
    }
  }

  listen(): Promise<() => void> {
    return this.#deps.subscribe(FIGURE_REQUEST_EVENT, (payload) => void this.handle(payload as FigureRequestEvent));
  }
}

/** The page's one figure bridge. */
export const figureBridge = new FigureBridge({
  reply: (requestId, reply) => invoke("ai_figure_reply", { requestId, reply }),
  subscribe: (event, handler) => listen(event, (message) => handler(message.payload)),
});

/** The open Graph Builder registers its operations with the figure bridge; the returned function takes them back. */
export function attachFigureHandler(handler: FigureHandler): () => void {
  return figureBridge.attach(handler);
}

/** The operations of the open Graph Builder, or null while it is closed. */
export function attachedFigureHandler(): FigureHandler | null {
  return figureBridge.handler;
}
