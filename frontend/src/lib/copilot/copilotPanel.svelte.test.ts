import { afterEach, describe, expect, it, vi } from "vitest";
import { CopilotPanelState, type CopilotPanelService, type PanelConversation } from "./copilotPanel.svelte";
import { contextIsSet, contextSummary } from "./experimentContext";
import { hasKeys, toolIcon, toolLabel } from "./toolCards";
import type { DownloadedModel } from "../ai/providers";
import type { RuntimeStatus } from "../ai/types";

afterEach(() => vi.useRealTimers());

/** A panel over a recorded conversation and service; the events it follows are handed to the test. */
function setup(service: Partial<CopilotPanelService> = {}) {
  const calls: string[] = [];
  const followed: { engine?: () => void; plan?: (running: boolean, requestId: string | null) => void } = {};
  const conversation: PanelConversation = {
    send: async () => void calls.push("send"),
    currentRequestId: "r1",
    addPrediction: () => {},
    translateError: (failure) => `translated: ${String(failure)}`,
    offeredBuiltinModel: null,
    error: "an error",
    builtinApplied: null,
    runtimeIncomplete: true,
    notice: null,
  };
  const ai: CopilotPanelService = {
    load: async () => void calls.push("load"),
    llamaServerRuntimeStatus: async () => ({ verdict: "not_running" }) as RuntimeStatus,
    onLlamaEngineStateChanged: async (callback) => ((followed.engine = callback), () => calls.push("release engine")),
    onCopilotGx4Progress: async (callback) => ((followed.plan = callback), () => calls.push("release plan")),
    useBuiltinModel: async (path) => void calls.push(`use ${path}`),
    runLlamaOnCpu: async () => void calls.push("cpu"),
    ...service,
  } as CopilotPanelService;
  const panel = new CopilotPanelState({
    conversation,
    ai,
    predict: async () => Promise.reject("no model"),
    steps: { clear: () => {}, set: () => {} },
    throughput: { record: () => {} },
    t: (key) => key,
  });
  return { panel, conversation, calls, followed };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe("CopilotPanelState", () => {
  it("counts a planning run of the current request only, and stops counting when it ends", async () => {
    vi.useFakeTimers();
    const { panel, followed } = setup();
    panel.start();
    await settle();
    followed.plan!(true, "another request");
    followed.plan!(true, null);
    expect(panel.planRunning).toBe(false);
    followed.plan!(true, "r1");
    vi.advanceTimersByTime(3000);
    expect([panel.planRunning, panel.planSeconds]).toEqual([true, 3]);
    followed.plan!(false, "r1");
    vi.advanceTimersByTime(3000);
    expect([panel.planRunning, panel.planSeconds]).toEqual([false, 3]);
  });

  it.each([
    ["starting, for 5 seconds so far", { verdict: "starting", starting_secs: 5 }, 7],
    ["starting, without a time", { verdict: "starting" }, 2],
    ["running", { verdict: "cpu" }, null],
  ])("counts the engine's loading time while it is %s", async (_, status, shown) => {
    vi.useFakeTimers();
    const { panel } = setup({ llamaServerRuntimeStatus: async () => status as RuntimeStatus });
    await panel.engineStateChanged();
    vi.advanceTimersByTime(2000);
    expect(panel.engineLoadingSeconds).toBe(shown);
  });

  it("stops the counters once a message is answered, and releases what it follows when it goes, even if that arrives late", async () => {
    vi.useFakeTimers();
    let arrive!: () => void;
    const { panel, calls } = setup({
      llamaServerRuntimeStatus: async () => ({ verdict: "starting", starting_secs: 1 }) as RuntimeStatus,
      onCopilotGx4Progress: () => new Promise((resolve) => (arrive = () => resolve(() => calls.push("release plan")))),
    });
    panel.start();
    await panel.engineStateChanged();
    await panel.send();
    vi.advanceTimersByTime(2000);
    expect(panel.engineLoadingSeconds).toBeNull();
    await settle();
    panel.dispose();
    expect(calls).toEqual(["load", "send", "release engine"]);
    arrive();
    await settle();
    expect(calls).toContain("release plan");
  });

  it("takes the offered built-in model, or shows why it could not", async () => {
    const offered: DownloadedModel = { id: "m", name: "Model M", path: "/m.gguf", size_bytes: 1, quantization: "Q4" };
    const { panel, conversation, calls } = setup();
    conversation.offeredBuiltinModel = offered;
    await panel.useBuiltin();
    expect(calls).toContain("use /m.gguf");
    expect([conversation.offeredBuiltinModel, conversation.error, conversation.builtinApplied]).toEqual([null, null, "Model M"]);

    const failing = setup({ useBuiltinModel: async () => Promise.reject("locked") });
    failing.conversation.offeredBuiltinModel = offered;
    await failing.panel.useBuiltin();
    expect([failing.conversation.offeredBuiltinModel, failing.conversation.error]).toEqual([offered, "translated: locked"]);
  });

  it("runs the engine on the processor and says so, or shows why it could not", async () => {
    const { panel, conversation } = setup();
    await panel.runOnCpu();
    expect([conversation.runtimeIncomplete, conversation.error, conversation.notice]).toEqual([false, null, "copilot.errors.cpuFallbackAccepted"]);
    const failing = setup({ runLlamaOnCpu: async () => Promise.reject("no runtime") });
    await failing.panel.runOnCpu();
    expect([failing.conversation.runtimeIncomplete, failing.conversation.error]).toEqual([true, "translated: no runtime"]);
  });

  it("shows a failed gating model run as the run's error", async () => {
    const { panel } = setup();
    await panel.runGatingModel({ path: "/a.fcs", info: { total_events: 10 } });
    expect([panel.gx4.running, panel.gx4.error]).toEqual([false, "translated: no model"]);
  });
});

describe("the tool cards and the experiment context", () => {
  it.each([
    ["create_gate", "rectangle", "copilot.toolCard.tools.create_gate"],
    ["create_boolean_gate", "polygon", "copilot.toolCard.tools.create_gate"],
    ["analyze_bivariate_distribution", "settings", "copilot.toolCard.tools.analyze_distributions"],
    ["delete_gate", "settings", "copilot.toolCard.tools.delete_gate"],
    ["a_new_tool", "settings", "a_new_tool"],
  ])("%s has the icon %s and the label %s", (name, icon, label) => {
    expect([toolIcon(name), toolLabel(name, (key) => key)]).toEqual([icon, label]);
  });

  it.each([
    [{ a: 1 }, true],
    [{}, false],
    [null, false],
    ["text", false],
  ])("arguments %o have keys: %s", (value, has) => expect(hasKeys(value)).toBe(has));

  it.each([
    [{}, "", false],
    [{ species: "Mouse", experimentType: "Cell Cycle" }, "copilot.context.speciesOptions.mouse | copilot.context.experimentTypes.cellCycle", true],
    [{ sampleType: "Ascites" }, "Ascites", true],
    [{ researchQuestion: "" }, "", false],
    [{ researchQuestion: "Why?" }, "", true],
  ])("the context %o reads %j and is set: %s", (context, summary, set) => {
    expect([contextSummary(context, (key) => key), contextIsSet(context)]).toEqual([summary, set]);
  });
});
