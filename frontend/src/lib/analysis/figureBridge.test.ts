import { afterEach, describe, expect, test, vi } from "vitest";
import { FigureBridge, FIGURES_KEPT, type FigureRequestEvent } from "./figureBridge.svelte";
import { failureReport, type FigureHandler, type FigureReport } from "./figureRequest";

const ok = (): FigureReport => ({ ...failureReport(""), ok: true, error: null, chart_type: "bar", center: "mean", error_bars: "sem" });

function harness() {
  const replies: { id: string; reply: unknown }[] = [];
  const warnings: string[] = [];
  let clock = 1000;
  const bridge = new FigureBridge({
    reply: async (id, reply) => {
      replies.push({ id, reply });
    },
    subscribe: async () => () => {},
    now: () => clock,
    warn: (m) => warnings.push(m),
  });
  let n = 0;
  const builds: unknown[] = [];
  const handler: FigureHandler = {
    build: async (request) => {
      builds.push(request);
      return (request as { fail?: string }).fail ? failureReport((request as { fail: string }).fail) : ok();
    },
    export: async (request) => ({ outcome: "saved", file_name: `figure.${request.format}` }),
    svg: () => `<svg id="${++n}"/>`,
  };
  const tick = (ms: number) => (clock += ms);
  return { bridge, handler, replies, warnings, builds, tick };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

afterEach(() => {
  vi.useRealTimers();
});

describe("the figure bridge", () => {
  test("a build while the dialog is closed asks it open once and proceeds when it attaches", async () => {
    const { bridge, handler, replies } = harness();
    const event: FigureRequestEvent = { request_id: "r1", kind: "build", payload: { chart_type: "bar" } };
    const second: FigureRequestEvent = { request_id: "r2", kind: "build", payload: { chart_type: "box" } };
    const done = Promise.all([bridge.handle(event), bridge.handle(second)]);
    await settle();
    expect(bridge.openRequests).toBe(2);
    expect(replies).toEqual([]);
    const detach = bridge.attach(handler);
    await done;
    expect(replies.map((r) => [r.id, (r.reply as FigureReport).ok])).toEqual([
      ["r1", true],
      ["r2", true],
    ]);
    // With the dialog open, a request goes straight to it.
    await bridge.handle({ request_id: "r3", kind: "build", payload: {} });
    expect(bridge.openRequests).toBe(2);
    detach();
    expect(bridge.isAttached).toBe(false);
  });

  test("a dialog that does not open within the wait fails the request", async () => {
    vi.useFakeTimers();
    const { bridge, replies } = harness();
    const build = bridge.handle({ request_id: "b", kind: "build", payload: {} });
    const exported = (async () => {
      bridge.lastBuild = {};
      await bridge.handle({ request_id: "e", kind: "export", payload: { format: "svg" } });
    })();
    await vi.advanceTimersByTimeAsync(10_001);
    await Promise.all([build, exported]);
    expect(replies.find((r) => r.id === "b")?.reply).toEqual(failureReport("Graph Builder did not open"));
    expect(replies.find((r) => r.id === "e")?.reply).toEqual({ outcome: "failed", error: "Graph Builder did not open" });
  });

  test("exports: nothing built, rebuilt after the dialog closed, or straight from the open dialog", async () => {
    const { bridge, handler, replies, builds } = harness();
    await bridge.handle({ request_id: "e1", kind: "export", payload: { format: "png" } });
    expect(replies[0].reply).toEqual({ outcome: "no_figure" });
    expect(bridge.openRequests).toBe(0);

    const detach = bridge.attach(handler);
    await bridge.handle({ request_id: "b", kind: "build", payload: { title: "A" } });
    detach();
    const again = bridge.handle({ request_id: "e2", kind: "export", payload: { format: "pdf" } });
    await settle();
    expect(bridge.openRequests).toBe(1);
    bridge.attach(handler);
    await again;
    expect(builds).toEqual([{ title: "A" }, { title: "A" }]);
    expect(replies.at(-1)?.reply).toEqual({ outcome: "saved", file_name: "figure.pdf" });
  });

  test("a rebuild that fails is the export's failure", async () => {
    const { bridge, handler, replies } = harness();
    bridge.lastBuild = { fail: "file not open: a.fcs" } as never;
    const pending = bridge.handle({ request_id: "e", kind: "export", payload: { format: "svg" } });
    await settle();
    bridge.attach(handler);
    await pending;
    expect(replies[0].reply).toEqual({ outcome: "failed", error: "file not open: a.fcs" });
  });

  test("the last twenty figures are kept and read back by time", async () => {
    const { bridge, handler, tick } = harness();
    bridge.attach(handler);
    for (let i = 0; i < FIGURES_KEPT + 1; i++) {
      tick(10);
      await bridge.build({});
    }
    expect(bridge.built).toHaveLength(FIGURES_KEPT);
    expect(bridge.built[0].svg).toBe('<svg id="2"/>');
    // Times 1020..1210; both ends included.
    expect(bridge.builtBetween(1030, 1050)).toEqual(['<svg id="3"/>', '<svg id="4"/>', '<svg id="5"/>']);
    // A failed build is neither kept nor remembered.
    await bridge.build({ fail: "no" } as never);
    expect(bridge.built).toHaveLength(FIGURES_KEPT);
    expect(bridge.lastBuild).toEqual({});
  });

  test("an unknown kind is answered as failed, and a reply that cannot be sent is only logged", async () => {
    const { bridge, replies } = harness();
    await bridge.handle({ request_id: "x", kind: "draw", payload: {} });
    expect(replies[0]).toEqual({ id: "x", reply: { outcome: "failed", error: "unknown request draw" } });

    const warnings: string[] = [];
    const broken = new FigureBridge({
      reply: async () => {
        throw new Error("gone");
      },
      subscribe: async () => () => {},
      warn: (m) => warnings.push(m),
    });
    await broken.handle({ request_id: "y", kind: "draw", payload: {} });
    expect(warnings).toEqual(["[figureBridge] could not answer the Copilot:"]);
  });
});
