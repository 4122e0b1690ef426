// One renderer made ahead while the analyst picks a file: the first plot takes it instead of
// making its own. Making a renderer under software WebGL costs most of a second on the page's
// thread (the context, the graphics library's start, the shader programs); made in idle time at
// start-up, the first plot draws soon after its data arrives. The spare is given
// out once; a spare that does not fit the plot that asks (another pixel ratio) is released.

export class SpareRenderer<T> {
  #make: () => Promise<T | null>;
  #release: (spare: T) => void;
  #spare: Promise<T | null> | null = null;
  #given = false;
  #wanted = false;

  /** `make` answers null where no renderer can be made (no WebGL): the first plot finds out itself. */
  constructor(make: () => Promise<T | null>, release: (spare: T) => void) {
    this.#make = make;
    this.#release = release;
  }

  /** A plot waits for the spare: what is left of making it should not wait for idle time. */
  get wanted(): boolean {
    return this.#wanted;
  }

  /** Starts making the spare (once; nothing after it was given out). */
  prepare(): void {
    if (this.#spare || this.#given) return;
    this.#spare = this.#make().catch((error: unknown) => {
      console.warn("The renderer made ahead failed; the first plot makes its own:", error);
      return null;
    });
  }

  /**
   * The spare when one is ready or being made (waiting for it: making a second one at the same
   * time would only take longer), if `fits` accepts it; otherwise null.
   */
  async take(fits: (spare: T) => boolean): Promise<T | null> {
    const pending = this.#spare;
    this.#spare = null;
    this.#given = true;
    if (!pending) return null;
    this.#wanted = true;
    const spare = await pending;
    if (spare === null) return null;
    if (fits(spare)) return spare;
    this.#release(spare);
    return null;
  }
}

/**
 * Runs `work` when the page is idle (soon after, where idle callbacks are missing), or in the
 * next task when `hurry` answers true (the page's other work then goes on in between).
 */
export function whenIdle<T>(work: () => T | Promise<T>, hurry: () => boolean = () => false): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const run = () => {
      try {
        Promise.resolve(work()).then(resolve, reject);
      } catch (error) {
        reject(error);
      }
    };
    if (typeof requestIdleCallback === "function" && !hurry()) requestIdleCallback(run, { timeout: 50 });
    else setTimeout(run, 0);
  });
}
