// How the page reaches the core. The host tells which road it offers: the desktop window injects
// `window.__MORVANTIX_IPC__` before any page script runs; without it the page talks to the
// program's browser-mode server over HTTP. Nothing outside the bridge knows which one it has.

import type { ChannelEnvelope } from "./channel";

export type HostMessage = ({ kind: "channel" } & ChannelEnvelope) | { kind: "event"; event: string; payload: unknown };

export interface Transport {
  readonly kind: "window" | "browser";
  /** Resolves with the command's answer; rejects with its failure text. */
  invoke(command: string, payload: unknown): Promise<unknown>;
  /** Starts delivering events and channel messages from the host. */
  start(receive: (message: HostMessage) => void): void;
}

/** What the window host injects. */
export interface InjectedIpc {
  kind: "webkit";
  post(text: string): Promise<string>;
  receive: ((message: HostMessage) => void) | null;
  queue: HostMessage[];
}

declare global {
  interface Window {
    __MORVANTIX_IPC__?: InjectedIpc;
    __MORVANTIX_PRIOR_INSTALL__?: unknown;
    __MORVANTIX_LANGUAGE_STATE__?: unknown;
  }
}
