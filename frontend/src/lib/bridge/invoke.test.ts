import { afterEach, describe, expect, it, vi } from "vitest";
import { AHEAD_KEPT_MS, invoke, invokeAhead, useTransport } from "./invoke";
import type { Transport } from "./transport";

/** A transport whose every call is recorded and answered with a new object (or refused). */
function recordingTransport(): { calls: [string, unknown][] } {
  const calls: [string, unknown][] = [];
  const transport: Transport = {
    kind: "browser",
    invoke: async (command, payload) => {
      calls.push([command, payload]);
      if ((payload as { path?: string }).path === "/gone.fcs") throw "Failed to open FCS file: gone";
      return { command, payload };
    },
    start: () => {},
  };
  useTransport(transport);
  return { calls };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("calls asked ahead", () => {
  it("are taken by the first call with the same command and arguments, once", async () => {
    const { calls } = recordingTransport();
    const args = { path: "/a.fcs", xIndex: 0, yIndex: 2, gate: null, spilloverValues: [1, 0.1, 0, 1] };
    invokeAhead("get_compensated_scatter_data", args as never);
    invokeAhead("get_compensated_scatter_data", { ...args } as never);
    expect(calls).toHaveLength(1);
    const taken = await invoke("get_compensated_scatter_data", { ...args } as never);
    expect(taken).toEqual({ command: "get_compensated_scatter_data", payload: args });
    expect(calls).toHaveLength(1);
    await invoke("get_compensated_scatter_data", { ...args } as never);
    expect(calls).toHaveLength(2);
    // Other arguments are another call.
    invokeAhead("get_compensated_scatter_data", { ...args, yIndex: 3 } as never);
    await invoke("get_compensated_scatter_data", { ...args, yIndex: 2 } as never);
    await invoke("suggest_transforms", { path: "/a.fcs" });
    expect(calls.map(([, payload]) => (payload as { yIndex?: number }).yIndex)).toEqual([2, 2, 3, 2, undefined]);
  });

  it("hand a failure to the call that takes it", async () => {
    recordingTransport();
    invokeAhead("suggest_transforms", { path: "/gone.fcs" });
    await expect(invoke("suggest_transforms", { path: "/gone.fcs" })).rejects.toBe("Failed to open FCS file: gone");
  });

  it("are dropped when no call takes them in time", async () => {
    vi.useFakeTimers();
    const { calls } = recordingTransport();
    invokeAhead("suggest_transforms", { path: "/b.fcs" });
    vi.advanceTimersByTime(AHEAD_KEPT_MS);
    await invoke("suggest_transforms", { path: "/b.fcs" });
    expect(calls).toHaveLength(2);
  });
});
