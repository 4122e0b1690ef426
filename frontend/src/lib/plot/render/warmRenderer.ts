// Starts the browser's graphics at page start-up, in a worker (see warmRenderer.worker.ts), so
// that the first plot does not wait for it. Where workers or offscreen canvases are missing,
// nothing happens and the first plot starts the graphics itself. `then` runs when the worker is
// done (or could not start): the page's own renderer is made ahead from there.

export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

let started: Promise<void> = Promise.resolve();
export const STARTED_AT_MOST_MS = 5000;

/**
 * Resolves when the graphics started by `warmUpRenderer` are up (at once when none were started).
 * A plot opened before that waits for it instead of asking for WebGL itself: that would hold
 * the page's thread until the graphics are up, while the plot's data could be read meanwhile.
 */
export function graphicsStarted(): Promise<void> {
  return started;
}

export function warmUpRenderer(start: () => WorkerLike = startWorker, then: () => void = () => {}): void {
  if (typeof OffscreenCanvas === "undefined" || typeof Worker === "undefined") return then();
  let up: () => void = () => {};
  started = new Promise((resolve) => (up = resolve));
  // A worker that never answers holds the plots back for a few seconds at most.
  setTimeout(() => up(), STARTED_AT_MOST_MS);
  const finish = () => {
    then();
    up();
  };
  try {
    const worker = start();
    const done = () => {
      worker.terminate();
      finish();
    };
    worker.onmessage = done;
    worker.onerror = done;
  } catch {
    // A page that may not start workers draws its first plot as before.
    finish();
  }
}

function startWorker(): WorkerLike {
  return new Worker(new URL("./warmRenderer.worker.ts", import.meta.url), { type: "module" });
}
