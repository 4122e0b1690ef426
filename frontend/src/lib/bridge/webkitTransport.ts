// The desktop window's road: a script message handler with reply. Each request is
// {cmd, args} (or {cmd, bytes} with base64 for a raw-bytes payload); each reply is
// {ok: true, value} or {ok: false, error}.

import type { HostMessage, InjectedIpc, Transport } from "./transport";
import { bytesToBase64 } from "./bytes";

export function webkitTransport(ipc: InjectedIpc): Transport {
  return {
    kind: "window",
    async invoke(command, payload) {
      const request = payload instanceof Uint8Array ? { cmd: command, bytes: bytesToBase64(payload) } : { cmd: command, args: payload ?? {} };
      const reply = JSON.parse(await ipc.post(JSON.stringify(request))) as { ok: true; value: unknown } | { ok: false; error: string };
      if (reply.ok) return reply.value;
      throw reply.error;
    },
    start(receive: (message: HostMessage) => void) {
      ipc.receive = receive;
      for (const message of ipc.queue.splice(0)) receive(message);
    },
  };
}
