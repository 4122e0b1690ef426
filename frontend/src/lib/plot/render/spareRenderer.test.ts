import { afterEach, describe, expect, it, vi } from "vitest";
import { SpareRenderer, whenIdle } from "./spareRenderer";

function spareOf(make: () => Promise<string | null>) {
  const released: string[] = [];
  const spare = new SpareRenderer(make, (s) => released.push(s));
  return { spare, released };
}

describe("the renderer made ahead", () => {
  it("is given out once, to the first plot that asks, and made once however often it is prepared", async () => {
    const make = vi.fn(async () => "renderer");
    const { spare, released } = spareOf(make);
    spare.prepare();
    spare.prepare();
    expect(await spare.take(() => true)).toBe("renderer");
    expect(await spare.take(() => true)).toBeNull();
    spare.prepare();
    expect(make).toHaveBeenCalledTimes(1);
    expect(released).toEqual([]);
  });

  it("is waited for while it is being made, instead of making a second", async () => {
    let finish: (value: string) => void = () => {};
    const { spare } = spareOf(() => new Promise((resolve) => (finish = resolve)));
    spare.prepare();
    expect(spare.wanted).toBe(false);
    const taken = spare.take(() => true);
    // What is left of making it no longer waits for idle time.
    expect(spare.wanted).toBe(true);
    finish("renderer");
    expect(await taken).toBe("renderer");
  });

  it.each([
    ["does not fit the plot (released)", async () => "other ratio", false, ["other ratio"]],
    ["failed to be made", async () => Promise.reject(new Error("no context")), true, []],
    ["cannot be made (no WebGL)", async () => null, true, []],
  ])("gives nothing when it %s", async (_, make: () => Promise<string | null>, fits: boolean, releasedAfter: string[]) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { spare, released } = spareOf(make);
    spare.prepare();
    expect(await spare.take(() => fits)).toBeNull();
    expect(released).toEqual(releasedAfter);
    warn.mockRestore();
  });

  it("gives nothing when none was prepared", async () => {
    const { spare } = spareOf(async () => "renderer");
    expect(await spare.take(() => true)).toBeNull();
  });
});

describe("work in idle time", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("waits for an idle period, unless it is hurried: then it runs in the next task", async () => {
    const idle = vi.fn();
    vi.stubGlobal("requestIdleCallback", idle);
    const slow = whenIdle(() => "slow");
    expect(idle).toHaveBeenCalledTimes(1);
    const hurry = () => true;
    expect(await whenIdle(() => "hurried", hurry)).toBe("hurried");
    expect(idle).toHaveBeenCalledTimes(1);
    (idle.mock.calls[0][0] as () => void)();
    expect(await slow).toBe("slow");
  });
});
