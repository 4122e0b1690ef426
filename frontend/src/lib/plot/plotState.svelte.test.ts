import { flushSync } from "svelte";
import { afterEach, describe, expect, it } from "vitest";
import { LatestAnswer, PlotState, type Ask } from "./plotState.svelte";

/** Loads that answer when the test says so, in any order. */
function loads() {
  const pending = new Map<string, { resolve: (v: string) => void; reject: (e: unknown) => void }>();
  const asked: string[] = [];
  return {
    asked,
    load: (key: string) => () =>
      new Promise<string>((resolve, reject) => {
        asked.push(key);
        pending.set(key, { resolve, reject });
      }),
    answer: async (key: string, value = `data of ${key}`) => {
      pending.get(key)!.resolve(value);
      await new Promise((r) => setTimeout(r, 0));
    },
    fail: async (key: string, message: string) => {
      pending.get(key)!.reject(message);
      await new Promise((r) => setTimeout(r, 0));
    },
  };
}

let cleanups: (() => void)[] = [];
afterEach(() => {
  cleanups.forEach((c) => c());
  cleanups = [];
});

/** Inputs the ask reads, and a state created inside an effect root as a component would. */
function setup<S>(
  make: (ask: () => Ask<string> | null, version: () => number) => S,
  initial: { key: string; blocked?: string | null; keepSame?: string } | null,
) {
  const io = loads();
  // The version sits in an object of its own, which is replaced as a panel rebuilds its inputs.
  const inputs = $state({ current: initial, compensation: { version: 0 } });
  let state!: S;
  cleanups.push(
    $effect.root(() => {
      state = make(
        () => (inputs.current ? { ...inputs.current, load: io.load(inputs.current.key) } : null),
        () => inputs.compensation.version,
      );
    }),
  );
  flushSync();
  return { io, inputs, state };
}

describe("the latest answer of a plot", () => {
  it("asks when it is made, before the effects of the page around it run", () => {
    const io = loads();
    const order: string[] = [];
    cleanups.push(
      $effect.root(() => {
        $effect(() => {
          order.push("page effect");
        });
        new LatestAnswer(() => ({
          key: "a",
          load: () => {
            order.push("asked");
            return io.load("a")();
          },
        }));
        order.push("made");
      }),
    );
    expect(order).toEqual(["asked", "made"]);
    flushSync();
    expect(order).toEqual(["asked", "made", "page effect"]);
  });

  it("keeps the answer of the latest request and drops a slower answer to an older one", async () => {
    const { io, inputs, state } = setup((ask) => new LatestAnswer(ask), { key: "a" });
    expect(state.loading).toBe(true);
    inputs.current = { key: "b" };
    flushSync();
    await io.answer("b");
    await io.answer("a");
    expect(state.data).toBe("data of b");
    expect(state.loading).toBe(false);
    expect(io.asked).toEqual(["a", "b"]);
  });

  it("asks nothing for the same key, and again after a compensation change", async () => {
    const { io, inputs, state } = setup((ask, version) => new LatestAnswer(ask, { compensationVersion: version }), { key: "a" });
    await io.answer("a");
    inputs.current = { key: "a" };
    flushSync();
    expect(io.asked).toEqual(["a"]);
    // Inputs rebuilt with the same version ask nothing again.
    inputs.compensation = { version: 0 };
    inputs.current = { key: "a" };
    flushSync();
    expect(io.asked).toEqual(["a"]);
    inputs.compensation = { version: 1 };
    inputs.current = { key: "a" };
    flushSync();
    expect(io.asked).toEqual(["a", "a"]);
    expect(state.data).toBe("data of a");
  });

  it("shows why it cannot ask, drops the answer on its way, and asks again once it can", async () => {
    const { io, inputs, state } = setup((ask) => new LatestAnswer(ask), { key: "a" });
    inputs.current = { key: "a", blocked: "Not counted on this file" };
    flushSync();
    await io.answer("a");
    expect(state).toMatchObject({ data: null, failure: "Not counted on this file", loading: false });
    inputs.current = { key: "a" };
    flushSync();
    await io.fail("a", "Failed to get values for parameter 9");
    expect(state).toMatchObject({ data: null, failure: "Failed to get values for parameter 9", loading: false });
  });

  it("keeps an answer meanwhile only for the same `keepSame`", async () => {
    const { io, inputs, state } = setup((ask) => new LatestAnswer(ask), { key: "linear", keepSame: "CD3" });
    await io.answer("linear");
    inputs.current = { key: "logicle", keepSame: "CD3" };
    flushSync();
    expect(state).toMatchObject({ data: "data of linear", loading: false });
    await io.answer("logicle");
    inputs.current = { key: "CD4", keepSame: "CD4" };
    flushSync();
    expect(state).toMatchObject({ data: null, loading: true });
  });
});

describe("the plot state", () => {
  it("asks while its canvas is being made, is drawn once both are there, and asks nothing more for the canvas", async () => {
    const { io, state } = setup((ask) => new PlotState<{ name: string }, string>(ask), { key: "a" });
    expect(io.asked).toEqual(["a"]);
    await io.answer("a");
    // The answer is there, the canvas is not: nothing is drawn yet.
    expect(state).toMatchObject({ data: "data of a", loading: false, status: "loading" });
    state.attach({ name: "canvas" }, () => {});
    flushSync();
    expect(state.status).toBe("drawn");
    expect(io.asked).toEqual(["a"]);
  });

  it("releases its canvas with an answer on its way dropped", async () => {
    const { io, state } = setup((ask) => new PlotState<{ name: string }, string>(ask), { key: "a" });
    const released: string[] = [];
    state.attach({ name: "canvas" }, (s) => released.push(s.name));
    flushSync();
    expect(io.asked).toEqual(["a"]);
    state.detach();
    await io.answer("a");
    expect(released).toEqual(["canvas"]);
    expect(state).toMatchObject({ surface: null, data: null, loading: false, status: "empty" });
  });

  it("marks frames, and the first frame of each new answer", async () => {
    const { io, inputs, state } = setup((ask) => new PlotState<object, string>(ask), { key: "a" });
    const element = { dataset: {} as Record<string, string> };
    state.element = element as unknown as HTMLElement;
    state.attach({}, () => {});
    flushSync();
    state.afterDraw();
    expect(element.dataset).toEqual({ frames: "1" });
    await io.answer("a");
    expect(state.status).toBe("drawn");
    state.afterDraw({ visiblePoints: "10" });
    const first = element.dataset.drawnAt;
    state.afterDraw();
    expect(element.dataset).toMatchObject({ frames: "3", visiblePoints: "10", drawnAt: first });
    inputs.current = { key: "b" };
    flushSync();
    expect(state.status).toBe("loading");
    await io.answer("b");
    await new Promise((r) => setTimeout(r, 2));
    state.afterDraw();
    expect(Number(element.dataset.drawnAt)).toBeGreaterThan(Number(first));
  });
});
