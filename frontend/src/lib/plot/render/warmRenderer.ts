// Starts the browser's graphics at page start-up, in a worker (see warmRenderer.worker.ts), so
// that the first plot does not wait for it. Where workers or offscreen canvases are missing,
// nothing happens and the first plot starts the graphics itself.

export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

export function warmUpRenderer(start: () => WorkerLike = startWorker): void {
  if (typeof OffscreenCanvas === "undefined" || typeof Worker === "undefined") return;
  try {
    const worker = start();
    const done = () => worker.terminate();
    worker.onmessage = done;
    worker.onerror = done;
  } catch {
    // A page that may not start workers draws its first plot as before.
  }
}

function startWorker(): WorkerLike {
  return new Worker(new URL("./warmRenderer.worker.ts", import.meta.url), { type: "module" });
}
