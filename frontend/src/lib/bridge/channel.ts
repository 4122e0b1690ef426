// A per-call channel: the core numbers its messages, and they are handed to `onmessage` in index
// order, whatever order they arrive in. The end marker closes the channel once every earlier
// message has been handed on.

export type ChannelEnvelope = { id: number; index: number; message: unknown; end?: undefined } | { id: number; index: number; end: true; message?: undefined };

export const CHANNEL_PREFIX = "__CHANNEL__:";

let nextChannelId = 1;
const openChannels = new Map<number, Channel<unknown>>();

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #nextIndex = 0;
  #pending = new Map<number, T>();
  #endIndex: number | undefined;
  #closed = false;

  constructor(handler?: (message: T) => void) {
    this.id = nextChannelId++;
    this.onmessage = handler ?? (() => {});
    openChannels.set(this.id, this as Channel<unknown>);
  }

  get closed(): boolean {
    return this.#closed;
  }

  /** Takes one envelope from the core. */
  deliver(envelope: ChannelEnvelope): void {
    if (this.#closed) return;
    if (envelope.end) {
      this.#endIndex = envelope.index;
    } else if (envelope.index === this.#nextIndex) {
      this.#handOn(envelope.message as T);
      while (this.#pending.has(this.#nextIndex)) {
        const message = this.#pending.get(this.#nextIndex) as T;
        this.#pending.delete(this.#nextIndex);
        this.#handOn(message);
      }
    } else {
      this.#pending.set(envelope.index, envelope.message as T);
    }
    if (this.#endIndex !== undefined && this.#nextIndex >= this.#endIndex) this.#close();
  }

  #handOn(message: T): void {
    this.#nextIndex++;
    this.onmessage(message);
  }

  #close(): void {
    this.#closed = true;
    this.#pending.clear();
    openChannels.delete(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}

/** Routes one envelope to its channel; envelopes of unknown or closed channels are dropped. */
export function deliverToChannel(envelope: ChannelEnvelope): void {
  openChannels.get(envelope.id)?.deliver(envelope);
}
