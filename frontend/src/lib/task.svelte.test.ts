import { describe, expect, it } from "vitest";
import { Task } from "./task.svelte";

/** A promise the test settles when it wants to. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const describeFailure = (failure: unknown) => `failed: ${failure instanceof Error ? failure.message : String(failure)}`;

describe("Task", () => {
  it("is running while its work is on its way, and keeps the value when it ends", async () => {
    const task = new Task<number>(describeFailure);
    const work = deferred<number>();
    const outcome = task.run(() => work.promise);
    expect([task.running, task.error, task.value]).toEqual([true, null, undefined]);
    work.resolve(7);
    expect(await outcome).toEqual({ status: "done", value: 7 });
    expect([task.running, task.error, task.value]).toEqual([false, null, 7]);
  });

  it.each([
    ["an Error", new Error("no file"), "failed: no file"],
    ["a text", "core said no", "failed: core said no"],
  ])("shows %s thrown by the work as its described failure, and clears it on the next run", async (_, thrown, shown) => {
    const task = new Task<number>(describeFailure);
    expect(await task.run(() => Promise.reject(thrown))).toEqual({ status: "failed", error: shown });
    expect([task.running, task.error]).toEqual([false, shown]);
    const next = deferred<number>();
    const outcome = task.run(() => next.promise);
    expect(task.error).toBeNull();
    next.resolve(1);
    await outcome;
    expect(task.error).toBeNull();
  });

  it("catches a failure thrown before the work's first await", async () => {
    const task = new Task(describeFailure);
    const outcome = await task.run(() => {
      throw new Error("bad arguments");
    });
    expect(outcome).toEqual({ status: "failed", error: "failed: bad arguments" });
    expect(task.running).toBe(false);
  });

  it.each(["answers", "fails"] as const)("drops an earlier run that %s after a later one started", async (how) => {
    const task = new Task<string>(describeFailure);
    const first = deferred<string>();
    const second = deferred<string>();
    const firstOutcome = task.run(() => first.promise);
    const secondOutcome = task.run(() => second.promise);
    if (how === "answers") first.resolve("old");
    else first.reject("old failure");
    expect(await firstOutcome).toEqual({ status: "stale" });
    // The later run is still on its way: the earlier one's end leaves it running, without its failure.
    expect([task.running, task.error, task.value]).toEqual([true, null, undefined]);
    second.resolve("new");
    expect(await secondOutcome).toEqual({ status: "done", value: "new" });
    expect([task.running, task.value]).toEqual([false, "new"]);
  });

  it("tells the work whether its run is still the latest", async () => {
    const task = new Task(describeFailure);
    const seen: boolean[] = [];
    const gate = deferred<void>();
    const first = task.run(async (isCurrent) => {
      seen.push(isCurrent());
      await gate.promise;
      seen.push(isCurrent());
    });
    const second = task.run(async () => {});
    gate.resolve();
    await Promise.all([first, second]);
    expect(seen).toEqual([true, false]);
  });

  it("shows a failure found before the work as its failure, until the next run", async () => {
    const task = new Task(describeFailure);
    task.fail("choose a file first");
    expect([task.running, task.error]).toEqual([false, "choose a file first"]);
    await task.run(() => Promise.resolve());
    expect(task.error).toBeNull();
  });

  it("cancel leaves the task idle and ignores the end of the run on its way; reset also forgets the last run", async () => {
    const task = new Task<number>(describeFailure);
    expect(await task.run(() => Promise.reject("first"))).toEqual({ status: "failed", error: "failed: first" });
    const work = deferred<number>();
    const outcome = task.run(() => work.promise);
    task.cancel();
    expect(task.running).toBe(false);
    work.reject("late");
    expect(await outcome).toEqual({ status: "stale" });
    expect(task.error).toBeNull();

    await task.run(() => Promise.resolve(3));
    task.reset();
    expect([task.running, task.error, task.value]).toEqual([false, null, undefined]);
  });
});
