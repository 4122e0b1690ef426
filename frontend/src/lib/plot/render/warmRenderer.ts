// Starts the browser's graphics at page start-up, in a worker (see warmRenderer.worker.ts), so
// that the first plot does not wait for it. Where workers or offscreen canvases are missing,
// nothing happens and the first plot starts the graphics itself. `then` runs when the worker is
// done (or could not start): the page's own renderer is made ahead from there.

export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

export function warmUpRenderer(start: () => WorkerLike = startWorker, then: () => void = () => {}): void {
  if (typeof OffscreenCanvas === "undefined" || typeof Worker === "undefined") return then();
  try {
    const worker = start();
    const done = () => {
      worker.terminate();
      then();
    };
    worker.onmessage = done;
    worker.onerror = done;
  } catch {
    // A page that may not start workers draws its first plot as before.
    then();
  }
}

function startWorker(): WorkerLike {
  return new Worker(new URL("./warmRenderer.worker.ts", import.meta.url), { type: "module" });
}
