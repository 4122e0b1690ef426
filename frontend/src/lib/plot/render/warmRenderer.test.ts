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
  ] as const)("ends the worker after %s, and goes on from there", (_, handler) => {
    vi.stubGlobal("OffscreenCanvas", class {});
    vi.stubGlobal("Worker", class {});
    const worker = fakeWorker();
    const then = vi.fn();
    warmUpRenderer(() => worker, then);
    expect(worker.ended).toBe(0);
    expect(then).not.toHaveBeenCalled();
    if (handler === "onmessage") worker.onmessage!(new MessageEvent("message", { data: true }));
    else worker.onerror!(new Event("error") as ErrorEvent);
    expect(worker.ended).toBe(1);
    expect(then).toHaveBeenCalledTimes(1);
  });

  it("starts nothing without offscreen canvases, and survives a worker that cannot start, going on at once", () => {
    vi.stubGlobal("OffscreenCanvas", undefined);
    vi.stubGlobal("Worker", class {});
    const start = vi.fn(fakeWorker);
    const then = vi.fn();
    warmUpRenderer(start, then);
    expect(start).not.toHaveBeenCalled();
    vi.stubGlobal("OffscreenCanvas", class {});
    expect(() =>
      warmUpRenderer(() => {
        throw new Error("refused by the page's policy");
      }, then),
    ).not.toThrow();
    expect(then).toHaveBeenCalledTimes(2);
  });
});
