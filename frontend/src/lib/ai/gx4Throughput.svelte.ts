// How long the built-in gating model takes on a file, calibrated from the runs made on this machine
// and remembered in local storage.

export const GX4_RATE_KEY = "morvantix-gx4-cells-per-second";
const DEFAULT_RATE = 3500;
const LEAST_CALIBRATING_CELLS = 50_000;

interface RateStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
}

/** Cells per second of the built-in gating model on this machine, learnt from the runs made here. */
export class GatingModelThroughput {
  rate = $state(DEFAULT_RATE);
  calibrated = $state(false);
  #storage: RateStorage | null;

  constructor(storage: RateStorage | null) {
    this.#storage = storage;
    if (!storage) return;
    try {
      const stored = Number.parseFloat(storage.read(GX4_RATE_KEY) ?? "");
      if (Number.isFinite(stored) && stored > 0) {
        this.rate = stored;
        this.calibrated = true;
      }
    } catch {
      // unreadable storage keeps the default
    }
  }

  get cellsPerSecond(): number {
    return this.rate;
  }

  /** Seconds a run on this many events is expected to take; a quarter longer than the rate alone says. */
  estimateSeconds(events: number): number {
    if (!(events > 0)) return 0;
    return Math.max(1, Math.round(events / (this.rate * 0.8)));
  }

  /** Learns from one finished run; runs too small or too short to measure are ignored. */
  record(cells: number, seconds: number): void {
    if (!(cells >= LEAST_CALIBRATING_CELLS) || !(seconds > 0)) return;
    const measured = cells / seconds;
    if (!Number.isFinite(measured) || measured <= 0) return;
    this.rate = this.calibrated ? 0.4 * this.rate + 0.6 * measured : measured;
    this.calibrated = true;
    try {
      this.#storage?.write(GX4_RATE_KEY, String(this.rate));
    } catch {
      // the rate lives until the page is reloaded
    }
  }
}
