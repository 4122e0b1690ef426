import { describe, expect, it, vi } from "vitest";
import { SseParser } from "./sse";
import { httpTransport, takeToken } from "./httpTransport";
import { webkitTransport } from "./webkitTransport";
import type { HostMessage, InjectedIpc } from "./transport";

describe("SseParser", () => {
  it("collects events split anywhere across chunks", () => {
    const parser = new SseParser();
    expect(parser.push('data: {"a"')).toEqual([]);
    expect(parser.push(":1}\n\n: keep-alive\n\ndata: 2\r\n\r\ndata: 3")).toEqual(['{"a":1}', "2"]);
    expect(parser.push("\n\n")).toEqual(["3"]);
  });
});

describe("browser transport", () => {
  it("takes the token from the address once and keeps it for the tab", () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v) };
    const history = { state: null, replaceState: vi.fn() };
    const location = { hash: "#token=ab12", pathname: "/", search: "" };
    expect(takeToken(location as unknown as Location, storage as unknown as Storage, history as unknown as History)).toBe("ab12");
    expect(history.replaceState).toHaveBeenCalledWith(null, "", "/");
    const later = { hash: "", pathname: "/", search: "" };
    expect(takeToken(later as unknown as Location, storage as unknown as Storage, history as unknown as History)).toBe("ab12");
  });

  it("sends the token and turns a refusal into its text", async () => {
    const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
      expect(url).toBe("/ipc/plugin%3Aapp%7Cversion");
      expect((init?.headers as Record<string, string>).Authorization).toBe("Bearer t0k");
      return new Response("Command plugin:app|version not found", { status: 400 });
    });
    const transport = httpTransport("t0k", fetchMock as unknown as typeof fetch);
    await expect(transport.invoke("plugin:app|version", {})).rejects.toBe("Command plugin:app|version not found");
  });
});

describe("window transport", () => {
  it("unwraps replies and hands on queued host messages", async () => {
    const ipc: InjectedIpc = {
      kind: "webkit",
      post: async (text) => {
        const { cmd } = JSON.parse(text) as { cmd: string };
        return cmd === "good" ? '{"ok":true,"value":[1]}' : '{"ok":false,"error":"Command bad not found"}';
      },
      receive: null,
      queue: [{ kind: "event", event: "early", payload: null }],
    };
    const transport = webkitTransport(ipc);
    await expect(transport.invoke("good", {})).resolves.toEqual([1]);
    await expect(transport.invoke("bad", {})).rejects.toBe("Command bad not found");
    const seen: HostMessage[] = [];
    transport.start((m) => seen.push(m));
    expect(seen).toEqual([{ kind: "event", event: "early", payload: null }]);
    ipc.receive?.({ kind: "event", event: "later", payload: 1 });
    expect(seen).toHaveLength(2);
  });
});
