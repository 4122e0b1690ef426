// The road from the page to the core and the shell: the transport the host chose, command calls
// over it, and the event subscriptions it delivers to.

import { deliverToChannel } from "./channel";
import type { ArgsOf, CommandAnswer, CommandName } from "./commands";
import type { HostMessage, Transport } from "./transport";

export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}
type Handler = (message: EventMessage) => void;
export type EventTarget = string | { kind: string; label?: string };

let transport: Transport | null = null;
const listeners = new Map<number, { event: string; handler: Handler }>();
let nextListenerId = 1;

function receive(message: HostMessage): void {
  if (message.kind === "channel") {
    deliverToChannel(message);
    return;
  }
  for (const [id, listener] of [...listeners]) {
    if (listener.event === message.event) listener.handler({ event: message.event, id, payload: message.payload });
  }
}

/** Chooses the road from what the host injected, and starts receiving. */
export function useTransport(chosen: Transport): void {
  transport = chosen;
  transport.start(receive);
}

// Answers asked for ahead of the code that will want them, by command and arguments (see
// invokeAhead). Each is taken by one call, or dropped after a while.
const ahead = new Map<string, Promise<unknown>>();
export const AHEAD_KEPT_MS = 10_000;

function aheadKey(command: string, payload: unknown): string {
  return `${command}\n${JSON.stringify(payload)}`;
}

/** Calls a command of the core or an operation of the shell (see `Commands` for each one's arguments and answer). */
export function invoke<C extends CommandName>(command: C, ...args: ArgsOf<C>): Promise<CommandAnswer<C>> {
  if (!transport) return Promise.reject("The page bridge is not ready.");
  const payload = args[0] === undefined ? {} : args[0];
  if (ahead.size > 0) {
    const key = aheadKey(command, payload);
    const answer = ahead.get(key);
    if (answer) {
      ahead.delete(key);
      return answer as Promise<CommandAnswer<C>>;
    }
  }
  return transport.invoke(command, payload) as Promise<CommandAnswer<C>>;
}

/**
 * Asks a command now for a call that is coming: the first `invoke` with the same command and
 * arguments within AHEAD_KEPT_MS takes this answer (or failure) instead of asking again. Only
 * for commands that change nothing, whose answer a moment later would be the same.
 */
export function invokeAhead<C extends CommandName>(command: C, ...args: ArgsOf<C>): void {
  if (!transport) return;
  const payload = args[0] === undefined ? {} : args[0];
  const key = aheadKey(command, payload);
  if (ahead.has(key)) return;
  const answer = transport.invoke(command, payload);
  // A failure reaches the call that takes it; nobody else waits for it.
  answer.catch(() => {});
  ahead.set(key, answer);
  setTimeout(() => {
    if (ahead.get(key) === answer) ahead.delete(key);
  }, AHEAD_KEPT_MS);
}

function normaliseTarget(target?: EventTarget): { kind: string; label?: string } {
  if (target === undefined) return { kind: "Any" };
  if (typeof target === "string") return { kind: "AnyLabel", label: target };
  return target;
}

export async function listen<T = unknown>(event: string, handler: (message: EventMessage<T>) => void, target?: EventTarget): Promise<() => void> {
  const id = nextListenerId++;
  listeners.set(id, { event, handler: handler as Handler });
  try {
    await invoke("plugin:event|listen", { event, target: normaliseTarget(target), handler: id });
  } catch (error) {
    listeners.delete(id);
    throw error;
  }
  return () => {
    if (!listeners.delete(id)) return;
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export async function once<T = unknown>(event: string, handler: (message: EventMessage<T>) => void) {
  const unlisten = await listen<T>(event, (message) => {
    unlisten();
    handler(message);
  });
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit", { event, payload });
}
