import { afterEach, describe, expect, it, vi } from "vitest";
import { warmUpRenderer, type WorkerLike } from "./warmRenderer";

function fakeWorker(): WorkerLike & { ended: number } {
  return {
    onmessage: null,
    onerror: null,
    ended: 0,
    terminate() {
      this.ended += 1;
    },
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("warming up the renderer", () => {
  it.each([
    ["its answer", "onmessage"],
    ["a failure", "onerror"],
  ] as const)("ends the worker after %s", (_, handler) => {
    vi.stubGlobal("OffscreenCanvas", class {});
    vi.stubGlobal("Worker", class {});
    const worker = fakeWorker();
    warmUpRenderer(() => worker);
    expect(worker.ended).toBe(0);
    if (handler === "onmessage") worker.onmessage!(new MessageEvent("message", { data: true }));
    else worker.onerror!(new Event("error") as ErrorEvent);
    expect(worker.ended).toBe(1);
  });

  it("starts nothing without offscreen canvases, and survives a worker that cannot start", () => {
    vi.stubGlobal("OffscreenCanvas", undefined);
    vi.stubGlobal("Worker", class {});
    const start = vi.fn(fakeWorker);
    warmUpRenderer(start);
    expect(start).not.toHaveBeenCalled();
    vi.stubGlobal("OffscreenCanvas", class {});
    expect(() =>
      warmUpRenderer(() => {
        throw new Error("refused by the page's policy");
      }),
    ).not.toThrow();
  });
});
