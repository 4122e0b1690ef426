// The state every plot kind shares, so that its component only draws: the answer of the latest
// data request with its loading and failure state, the drawing objects of the canvas (the
// "surface") while it is up, and the marks each drawn frame leaves on the plot element for tests
// and measurements.
//
// A plot component creates one `PlotState` while it is set up, with a function that reads its
// inputs (props, stores) and answers what to ask for:
//
//   const plot = new PlotState<Surface, Shown>(() => ({
//     key: request.key,                       // same key as the last ask: nothing is asked
//     load: async () => shape(await invoke(request.command, request.args)),
//     blocked: source.populationError,        // set: nothing is asked, the plot shows this failure
//   }), { compensationVersion: () => source.compensationVersion });
//
// and then draws from `plot.data` in its own effects once `plot.surface` is there. The first request
// is made at once, when the plot is set up: before the rest of the page around it is built and
// while the canvas is still being made (under software WebGL that takes longer than the answer);
// it is made again whenever the inputs the function reads give another key or the file's
// compensation changes; an answer to an older request is dropped.

import { untrack } from "svelte";
import { errorMessage } from "../bridge";
import { LatestRequest } from "./requests";

/** What to ask for: one keyed load, or the reason why nothing can be asked. */
export interface Ask<Data> {
  /** The request's identity: an ask with the key of the last one keeps that one's answer. */
  key: string;
  load: () => Promise<Data>;
  /** Set: nothing is asked and the answer is dropped; this failure is shown instead. */
  blocked?: string | null;
  /**
   * Without it, the last answer stays shown until the next one arrives. With it, only an answer
   * with the same value stays shown meanwhile (and no loading state is shown); any other is
   * taken away at once (a histogram keeps its bars for a new scale of the same values).
   */
  keepSame?: string;
}

export type PlotStatus = "loading" | "error" | "drawn" | "empty";

/**
 * The answer of the latest request made from reactive inputs. `ask` is read inside an effect, so
 * the instance must be created while a component (or an effect) is being set up; an `ask` that
 * answers null asks for nothing and takes the answer away.
 */
export class LatestAnswer<Data> {
  data = $state.raw<Data | null>(null);
  loading = $state(false);
  failure = $state<string | null>(null);
  readonly #latest = new LatestRequest();
  #kept: string | undefined = undefined;

  /**
   * `when`: while it answers false nothing is asked and the answer stays as it is (colours by a
   * parameter are asked only in that colour mode, and kept while another mode is shown).
   */
  constructor(ask: () => Ask<Data> | null, options: { compensationVersion?: () => number; when?: () => boolean } = {}) {
    const { compensationVersion, when } = options;
    // Both effects run before the page's own effects (pre-effects run when they are made): the
    // first request leaves while the page is still being built, not after all of it is.
    // A compensation change asks again even for the same key (the key does not hold the matrix);
    // this effect runs before the one that asks.
    // Only another value counts: the inputs that carry it are also rebuilt for other reasons.
    if (compensationVersion) {
      let seen: number | null = null;
      $effect.pre(() => {
        const version = compensationVersion();
        if (seen !== null && version !== seen) untrack(() => this.#latest.clear());
        seen = version;
      });
    }
    $effect.pre(() => {
      if (when && !when()) return;
      const next = ask();
      untrack(() => this.#ask(next));
    });
  }

  /** Drops the answer on its way (if any) and forgets the last key, so that the next ask asks again. */
  protected forget(): void {
    this.#latest.next();
    this.#latest.clear();
    this.loading = false;
  }

  #ask(next: Ask<Data> | null): void {
    if (next === null || next.blocked) {
      this.forget();
      this.failure = next?.blocked ?? null;
      this.data = null;
      return;
    }
    const current = this.#latest.begin(next.key);
    if (!current) return;
    const keep = next.keepSame === undefined || (this.data !== null && this.failure === null && this.#kept === next.keepSame);
    if (!keep) this.data = null;
    this.loading = next.keepSame === undefined || !keep;
    void this.#load(next, current);
  }

  async #load(next: Ask<Data>, current: () => boolean): Promise<void> {
    try {
      const data = await next.load();
      if (!current()) return;
      this.failure = null;
      this.#kept = next.keepSame;
      this.data = data;
    } catch (error) {
      if (!current()) return;
      this.failure = errorMessage(error);
      this.data = null;
    } finally {
      if (current()) this.loading = false;
    }
  }
}

/**
 * One plot: its latest answer, the drawing objects while its canvas is up,
 * the element it draws into and its width, and what each frame marks on that element:
 * `data-frames` (frames drawn) and `data-drawn-at` (the time of the first frame of each new answer).
 */
export class PlotState<Surface, Data> extends LatestAnswer<Data> {
  surface = $state.raw<Surface | null>(null);
  /** The plot element (bound by its frame). */
  element = $state.raw<HTMLElement | null>(null);
  /** The plot element's width in pixels, for its footer. */
  width = $state(0);
  /** An answer that came before the canvas is still loading: it is not drawn yet. */
  readonly status: PlotStatus = $derived(this.loading || (this.data && !this.surface) ? "loading" : this.failure ? "error" : this.data ? "drawn" : "empty");
  #release: ((surface: Surface) => void) | null = null;
  #frames = 0;
  #drawn: unknown = null;

  /** The canvas is up: the plot draws on `surface` (the answer, when it is there); `release` destroys it again. */
  attach(surface: Surface, release: (surface: Surface) => void): void {
    this.#releaseSurface();
    this.#release = release;
    this.surface = surface;
  }

  /** The canvas goes away: the drawing objects are released and an answer on its way is dropped. */
  detach(): void {
    this.#releaseSurface();
    this.forget();
  }

  #releaseSurface(): void {
    const surface = this.surface;
    const release = this.#release;
    this.surface = null;
    this.#release = null;
    if (surface !== null && release) release(surface);
  }

  /** Call after every frame; `marks` are further data attributes of the frame (counts of what was drawn). */
  afterDraw(marks: Record<string, string> = {}): void {
    const element = this.element;
    if (!element) return;
    this.#frames += 1;
    element.dataset.frames = String(this.#frames);
    for (const [name, value] of Object.entries(marks)) element.dataset[name] = value;
    if (this.data && this.#drawn !== this.data) {
      this.#drawn = this.data;
      element.dataset.drawnAt = String(performance.now());
    }
  }
}
