// The browser-mode road: every request to the program carries the per-launch token, which the
// printed address gives in its fragment (#token=...) and the page then keeps for the tab. Calls
// are POST /ipc/{command}; events and channel messages arrive on one server-sent-events stream.
// The window-only shell operations are served inside the page.

import type { HostMessage, Transport } from "./transport";
import { SseParser } from "./sse";
import { pageDialogs } from "./pageDialogs";

const TOKEN_KEY = "morvantix-session-token";

export function takeToken(location: Location, storage: Storage, history: History): string | null {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match) {
    storage.setItem(TOKEN_KEY, match[1]);
    history.replaceState(history.state, "", location.pathname + location.search);
    return match[1];
  }
  return storage.getItem(TOKEN_KEY);
}

export function httpTransport(token: string, fetchImpl: typeof fetch = fetch.bind(globalThis)): Transport {
  const clientId = crypto.randomUUID();
  const headers = { Authorization: `Bearer ${token}`, "X-Morvantix-Client": clientId };
  const dialogs = pageDialogs(token, fetchImpl);

  async function post(command: string, payload: unknown): Promise<unknown> {
    const bytes = payload instanceof Uint8Array;
    const response = await fetchImpl(`/ipc/${encodeURIComponent(command)}`, {
      method: "POST",
      headers: { ...headers, "Content-Type": bytes ? "application/octet-stream" : "application/json" },
      body: bytes ? (payload as Uint8Array<ArrayBuffer>) : JSON.stringify(payload ?? {}),
    });
    if (response.ok) return response.json();
    throw await response.text();
  }

  async function stream(receive: (message: HostMessage) => void): Promise<void> {
    for (;;) {
      try {
        const response = await fetchImpl("/__morvantix/events", { headers });
        if (response.ok && response.body) {
          const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
          const parser = new SseParser();
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            for (const data of parser.push(value)) receive(JSON.parse(data) as HostMessage);
          }
        }
      } catch (error) {
        console.warn("Event stream interrupted:", error);
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }

  return {
    kind: "browser",
    invoke(command, payload) {
      const local = dialogs.serve(command, payload);
      return local ?? post(command, payload);
    },
    start(receive) {
      void stream(receive);
    },
  };
}

/** The page globals, which the window sets before any script; in a browser they are fetched. */
export async function loadGlobals(token: string, fetchImpl: typeof fetch = fetch.bind(globalThis)): Promise<void> {
  const response = await fetchImpl("/__morvantix/globals", { headers: { Authorization: `Bearer ${token}` } });
  if (!response.ok) throw new Error(`The program refused the page (${response.status}). Open the address it printed.`);
  const globals = (await response.json()) as { priorInstall: boolean; languageState: unknown };
  window.__MORVANTIX_PRIOR_INSTALL__ = globals.priorInstall;
  window.__MORVANTIX_LANGUAGE_STATE__ = globals.languageState;
}
