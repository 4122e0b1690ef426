import { afterEach, describe, expect, it, vi } from "vitest";
import { graphicsStarted, STARTED_AT_MOST_MS, warmUpRenderer, type WorkerLike } from "./warmRenderer";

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

  it("tells the plots when the graphics are up: after the worker's answer, not before", async () => {
    vi.stubGlobal("OffscreenCanvas", class {});
    vi.stubGlobal("Worker", class {});
    const worker = fakeWorker();
    warmUpRenderer(() => worker);
    let up = false;
    void graphicsStarted().then(() => (up = true));
    await new Promise((r) => setTimeout(r, 0));
    expect(up).toBe(false);
    worker.onmessage!(new MessageEvent("message", { data: true }));
    await new Promise((r) => setTimeout(r, 0));
    expect(up).toBe(true);
  });

  it("holds the plots back for a few seconds at most when the worker never answers", async () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal("OffscreenCanvas", class {});
      vi.stubGlobal("Worker", class {});
      warmUpRenderer(() => fakeWorker());
      let up = false;
      void graphicsStarted().then(() => (up = true));
      await vi.advanceTimersByTimeAsync(STARTED_AT_MOST_MS - 1);
      expect(up).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(up).toBe(true);
    } finally {
      vi.useRealTimers();
    }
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
