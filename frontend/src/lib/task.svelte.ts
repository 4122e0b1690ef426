// One piece of work a view starts and shows: whether it is running, the failure of its last run
// as text, and the value of its last completed run. A run started while another is on its way
// replaces it: the earlier one's answer, failure and end are dropped, so a slow answer to an
// older request never overwrites a newer one.
//
//   const fit = new Task<DoseResponseFit>(errorMessage);
//   const outcome = await fit.run(() => invoke("fit_dose_response_cmd", args));
//   if (outcome.status === "done") ...        // also: "failed" (fit.error is set), "stale"
//
// The work is given a check that answers whether its run is still the latest, for work that
// applies what it got in several steps.

export type Outcome<T> = { status: "done"; value: T } | { status: "failed"; error: string } | { status: "stale" };

const STALE = Object.freeze({ status: "stale" as const });

export class Task<T = void> {
  running = $state(false);
  error = $state<string | null>(null);
  value = $state.raw<T | undefined>(undefined);
  #latest = 0;
  readonly #describe: (failure: unknown) => string;

  /** `describe` turns a failure into the text shown (the bridge's `errorMessage`). */
  constructor(describe: (failure: unknown) => string) {
    this.#describe = describe;
  }

  async run(work: (isCurrent: () => boolean) => Promise<T>): Promise<Outcome<T>> {
    const mine = ++this.#latest;
    const isCurrent = () => mine === this.#latest;
    this.running = true;
    this.error = null;
    try {
      const value = await work(isCurrent);
      if (!isCurrent()) return STALE;
      this.value = value;
      return { status: "done", value };
    } catch (failure) {
      if (!isCurrent()) return STALE;
      const error = this.#describe(failure);
      this.error = error;
      return { status: "failed", error };
    } finally {
      if (isCurrent()) this.running = false;
    }
  }

  /** Shows a failure found before any work was started (a value the work cannot take). */
  fail(message: string): void {
    this.error = message;
  }

  /** Drops the run on its way, if any: the task is idle and that run's end is ignored. */
  cancel(): void {
    this.#latest += 1;
    this.running = false;
  }

  /** Forgets the last run's failure and value. */
  reset(): void {
    this.cancel();
    this.error = null;
    this.value = undefined;
  }
}
