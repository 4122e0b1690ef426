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

/** Calls a command of the core or an operation of the shell (see `Commands` for each one's arguments and answer). */
export function invoke<C extends CommandName>(command: C, ...args: ArgsOf<C>): Promise<CommandAnswer<C>> {
  if (!transport) return Promise.reject("The page bridge is not ready.");
  return transport.invoke(command, args[0] === undefined ? {} : args[0]) as Promise<CommandAnswer<C>>;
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
