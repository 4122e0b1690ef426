import { describe, expect, test } from "vitest";
import { GateStore } from "../gates/gateStore.svelte";
import { englishText as t } from "../gates/texts";
import type { ChatWithToolsResponse } from "../ai/types";
import {
  describeAction,
  nestingDepth,
  proposalProblem,
  refusedGateNames,
  refusedNotices,
  supersededSteps,
  type ActionStores,
  type AssistantAction,
} from "./actions";
import { CopilotConversation, shortModelName, type ConversationDeps } from "./conversation.svelte";

const PATH = "/data/pbmc.fcs";
const PARAMETERS = [{ short_name: "FSC-A" }, { short_name: "SSC-A" }, { short_name: "FL1-A" }, { short_name: "FL2-A" }];

const create = (definition: Record<string, unknown>): AssistantAction => ({ type: "create_gate", definition });
const rect = (name: string, extra: Record<string, unknown> = {}) =>
  create({
    name,
    gate_type: "rectangle",
    x_parameter_index: 0,
    y_parameter_index: 1,
    coordinates: { x_min: 10, x_max: 900, y_min: 5, y_max: 800 },
    ...extra,
  });

function reply(actions: AssistantAction[], extra: Partial<ChatWithToolsResponse> = {}): ChatWithToolsResponse {
  return {
    content: "Here are the gates.",
    tool_executions: [],
    actions,
    usage: { input_tokens: 10, output_tokens: 5 },
    moved_gates: [],
    unmatched_numbers: [],
    intent: { intent: "action", source: "model", latency_ms: 3 },
    ...extra,
  };
}

/** A conversation over a real gate store; the scripted replies are answered in order. */
function harness(replies: (ChatWithToolsResponse | Error)[], options: { ready?: boolean; gx4Accept?: boolean | Error } = {}) {
  let n = 0;
  const store = new GateStore({ makeId: () => `g${++n}`, invoke: (async () => ({})) as never });
  const evaluated: string[] = [];
  const views: string[] = [];
  const sent: Parameters<ConversationDeps["chatWithTools"]>[] = [];
  let compensated = false;
  const stores: ActionStores = {
    gates: () => store.gates,
    importedNames: (names) => store.importedNames(names),
    addGate: (...args) => store.addGate(...args),
    addBooleanGate: (...args) => store.addBooleanGate(...args),
    addQuadrantGates: (...args) => store.addQuadrantGates(...args),
    removeGate: (id) => store.removeGate(id),
    renameGate: (id, name) => store.renameGate(id, name),
    evaluateAllGates: async (path) => void evaluated.push(path),
    activeFile: () => ({ path: PATH, parameters: PARAMETERS }),
    displayName: (_path, index) => (index === 2 ? "CD3" : undefined),
    updateParams: (x, y) => void views.push(`params ${x} ${y}`),
    updateTransform: (axis, transform, options) => void views.push(`${axis} ${transform}${options.chosen ? " chosen" : ""}`),
    compensationApplied: () => compensated,
    toggleCompensation: () => void (compensated = !compensated),
    gx4CompensationCheck: async () => {
      const answer = options.gx4Accept ?? true;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    translateError: (e) => (e instanceof Error ? e.message : String(e)),
    formatNumber: (v) => String(v),
  };
  let ids = 0;
  const conversation = new CopilotConversation({
    chatWithTools: async (...args) => {
      sent.push(args);
      const next = replies.shift();
      if (next instanceof Error) throw next;
      return next!;
    },
    isReady: () => options.ready ?? true,
    provider: () => ({ name: "Anthropic Claude", type: "claude", model: "models/claude.gguf" }),
    systemPrompt: (mode) => `prompt:${mode}`,
    workspaceContext: (id) => ({ conversation_id: id }) as never,
    translateReply: (text) => text,
    translateError: (e) => (e instanceof Error ? e.message : String(e)),
    isRuntimeIncomplete: () => false,
    builtinAlternative: async () => null,
    figuresBetween: () => [],
    stores,
    t,
    newId: () => `id${++ids}`,
  });
  return { conversation, store, stores, sent, evaluated, views, compensated: () => compensated };
}

async function turn(h: ReturnType<typeof harness>, text = "Gate my lymphocytes") {
  h.conversation.input = text;
  await h.conversation.send();
  return h.conversation.messages.at(-1)!;
}

describe("a turn", () => {
  test("sends the history, the mode's limits and keeps a failed message for the next turn", async () => {
    const h = harness([new Error("The provider is down."), reply([])]);
    await turn(h, "first");
    expect(h.conversation.error).toBe("The provider is down.");
    expect(h.conversation.messages.map((m) => m.role)).toEqual(["user"]);
    h.conversation.mode = "tutor";
    const answer = await turn(h, "second");
    const [history, prompt, , options] = h.sent[1];
    expect(history).toEqual([
      { role: "user", content: "first" },
      { role: "user", content: "second" },
    ]);
    expect(prompt).toBe("prompt:tutor");
    expect(options).toMatchObject({ maxIterations: 12, readOnly: true });
    expect(h.sent[0][3]).toMatchObject({ maxIterations: 25, readOnly: false });
    expect(h.conversation.error).toBeNull();
    // A reply without extras stores none of them.
    expect(answer).not.toHaveProperty("toolExecutions");
    expect(answer).not.toHaveProperty("pendingActions");
    expect(answer).not.toHaveProperty("movedGates");
    expect(answer.assistant).toEqual({ provider: "Anthropic Claude", model: "claude" });
    expect(h.conversation.messages[1].intent).toEqual({ intent: "action", source: "model", latency_ms: 3 });
  });

  test("with no provider ready nothing is sent and the text stays", async () => {
    const h = harness([], { ready: false });
    h.conversation.input = "hello";
    await h.conversation.send();
    expect(h.sent).toHaveLength(0);
    expect(h.conversation.input).toBe("hello");
    expect(h.conversation.error).toBe(t("copilot.errors.notConfigured"));
  });

  test.each([
    ["C:\\models\\Qwen-7B.GGUF", "Qwen-7B"],
    ["/home/a/llama.gguf", "llama"],
    ["gpt-5.5", "gpt-5.5"],
    [null, null],
  ])("model %s is shown as %s", (model, short) => expect(shortModelName(model)).toBe(short));
});

describe("proposed steps", () => {
  test("approve some, skip others: each approval is one undo step and a skip changes nothing", async () => {
    const h = harness([
      reply([rect("Lymphocytes", { gate_id: "p-lymph" }), rect("Singlets", { parent_gate_id: "p-lymph", parent_gate_name: "Lymphocytes" }), rect("Debris")]),
    ]);
    const message = await turn(h);
    const c = h.conversation;
    // The child waits for its parent.
    expect(c.unresolvedParent(message.id, 1)).toBe("Lymphocytes");
    c.skip(message.id, 2);
    expect(h.store.gates).toHaveLength(0);
    await c.apply(message.id, 0);
    expect(c.unresolvedParent(message.id, 1)).toBeNull();
    await c.apply(message.id, 1);
    expect(h.store.gates.map((g) => [g.name, g.parentId, g.origin?.kind, g.origin?.conversationId])).toEqual([
      ["Lymphocytes", null, "copilot", c.conversationId],
      ["Singlets", "p-lymph", "copilot", c.conversationId],
    ]);
    expect(h.evaluated).toEqual([PATH, PATH]);
    expect([c.stepOf(message.id, 0)?.status, c.stepOf(message.id, 1)?.status, c.stepOf(message.id, 2)?.status]).toEqual(["applied", "applied", "skipped"]);
    h.store.undo();
    expect(h.store.gates.map((g) => g.name)).toEqual(["Lymphocytes"]);
    // A decided step cannot be applied again.
    await c.apply(message.id, 2);
    expect(h.store.gates.map((g) => g.name)).toEqual(["Lymphocytes"]);
  });

  test("a proposal without coordinates or of an unknown type fails with its reason and creates nothing", async () => {
    const h = harness([
      reply([
        create({ name: "Box", gate_type: "rectangle", x_parameter_index: 0, y_parameter_index: 1 }),
        create({ name: "Blob", gate_type: "spline", x_parameter_index: 0, y_parameter_index: 1, coordinates: {} }),
        create({ name: "Poly", gate_type: "polygon", x_parameter_index: 0, y_parameter_index: 1, coordinates: { vertices: [[1, 2], [3]] } }),
        create({ name: "Cut", gate_type: "range", coordinates: { min: 1, max: 2 } }),
      ]),
    ]);
    const message = await turn(h);
    await h.conversation.applyAll(message.id);
    expect(h.store.gates).toHaveLength(0);
    const errors = [0, 1, 2, 3].map((i) => h.conversation.stepOf(message.id, i));
    expect(errors.every((s) => s?.status === "error")).toBe(true);
    expect(errors[0]?.error).toBe(
      `Create rectangle gate "Box": ${t("copilot.actions.missingCoordinates", { fields: "x_min, x_max, y_min, y_max", type: "rectangle" })}`,
    );
    expect(errors[1]?.error).toContain("“spline” is not a gate type");
    expect(errors[2]?.error).toContain("vertices");
    expect(errors[3]?.error).toContain("x_parameter_index");
  });

  test("each kind of proposed gate is built with the numbers it was given", async () => {
    const axes = { x_parameter_index: 2, y_parameter_index: 3 };
    const h = harness([
      reply([
        create({ name: "Box", gate_type: "rectangle", ...axes, coordinates: { x_min: 1, x_max: 2, y_min: 3, y_max: 4 } }),
        create({ name: "Oval", gate_type: "ellipse", ...axes, coordinates: { center_x: 5, center_y: 6, radius_x: 7, radius_y: 8 } }),
        create({ name: "Cut", gate_type: "range", x_parameter_index: 2, coordinates: { min: 9, max: 10 } }),
        create({
          name: "Tri",
          gate_type: "polygon",
          ...axes,
          coordinates: {
            vertices: [
              [0, 0],
              [1, 0],
              [0, 1],
            ],
          },
        }),
        create({ name: "Plain", ...axes, coordinates: { x_min: 0, x_max: 1, y_min: 0, y_max: 1 } }),
      ]),
    ]);
    const message = await turn(h);
    await h.conversation.applyAll(message.id);
    const made = (name: string) => h.store.gates.find((g) => g.name === name)?.gate;
    expect(made("Box")).toMatchObject({ type: "rectangle", x_param_index: 2, y_param_index: 3, x_min: 1, x_max: 2, y_min: 3, y_max: 4 });
    expect(made("Oval")).toMatchObject({
      type: "ellipse",
      x_param_index: 2,
      y_param_index: 3,
      center_x: 5,
      center_y: 6,
      radius_x: 7,
      radius_y: 8,
      rotation: 0,
    });
    expect(made("Cut")).toMatchObject({ type: "range", param_index: 2, min: 9, max: 10 });
    expect(made("Tri")).toMatchObject({
      type: "polygon",
      x_param_index: 2,
      y_param_index: 3,
      vertices: [
        [0, 0],
        [1, 0],
        [0, 1],
      ],
    });
    // A proposal naming no kind is a rectangle.
    expect(made("Plain")).toMatchObject({ type: "rectangle", x_min: 0, x_max: 1 });
  });

  test("Apply all takes the last of a repeated name, leaves destructive deletes, and builds children under new parents", async () => {
    const actions: AssistantAction[] = [
      rect("CD3+"),
      rect("CD3+", { gate_id: "p3" }),
      create({
        name: "Q",
        gate_type: "quadrant",
        x_parameter_index: 2,
        y_parameter_index: 3,
        parent_gate_id: "p3",
        gate_ids: ["mine", "q2", "q3", "q4"],
        quadrant_group_id: "grp",
        coordinates: { center_x: 5, center_y: 6 },
      }),
      { type: "delete_gate", gate_id: "mine", destructive: true },
      { type: "toggle_compensation", enable: true },
    ];
    expect([...supersededSteps(actions)]).toEqual([0]);
    expect(nestingDepth(actions, 2)).toBe(1);
    const hh = harness([reply(actions)]);
    hh.store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 } as never, name: "Mine", id: "mine" });
    const message = await turn(hh);
    await hh.conversation.applyAll(message.id);
    const names = hh.store.gates.map((g) => [g.id, g.name, g.parentId]);
    expect(names[0]).toEqual(["mine", "Mine", null]);
    expect(names[1]).toEqual(["p3", "CD3+", null]);
    // The id already in use is replaced; the others are kept, all in one group under the new parent.
    const quadrants = hh.store.gates.filter((g) => g.gate.type === "quadrant");
    expect(quadrants.map((g) => g.id).slice(1)).toEqual(["q2", "q3", "q4"]);
    expect(quadrants[0].id).not.toBe("mine");
    expect(new Set(quadrants.map((g) => g.quadrant_group_id))).toEqual(new Set(["grp"]));
    expect(quadrants.every((g) => g.parentId === "p3")).toBe(true);
    expect(hh.compensated()).toBe(true);
    expect(hh.conversation.stepOf(message.id, 0)).toBeUndefined();
    expect(hh.conversation.stepOf(message.id, 3)).toBeUndefined();
    // The superseded step may still be applied on its own; its name is made unique.
    await hh.conversation.apply(message.id, 0);
    expect(hh.store.gates.at(-1)?.name).not.toBe("CD3+");
  });

  // A step whose field is missing or empty would change nothing: it fails naming the field
  // instead of showing as applied.
  test.each([
    {
      what: "set_transform on both axes",
      step: { type: "set_transform", axis: "both", transform_type: "logicle" },
      views: ["x logicle chosen", "y logicle chosen"],
    },
    { what: "set_transform on x", step: { type: "set_transform", axis: "x", transform_type: "log" }, views: ["x log chosen"] },
    { what: "set_transform on another axis text", step: { type: "set_transform", axis: "xy", transform_type: "asinh" }, views: ["y asinh chosen"] },
    { what: "set_transform on an empty axis", step: { type: "set_transform", axis: "", transform_type: "log" }, missing: "axis" },
    { what: "set_transform without a transform", step: { type: "set_transform", axis: "y" }, missing: "transform_type" },
    { what: "set_plot_parameters", step: { type: "set_plot_parameters", x_parameter: 1, y_parameter: 2 }, views: ["params 1 2"] },
    { what: "set_plot_parameters without a y", step: { type: "set_plot_parameters", x_parameter: 1 }, missing: "y_parameter" },
    { what: "create_gate without a definition", step: { type: "create_gate" }, missing: "definition" },
    { what: "delete_gate of an empty id", step: { type: "delete_gate", gate_id: "", destructive: false }, missing: "gate_id" },
    // A gate that is gone is not there to delete: nothing is missing.
    { what: "delete_gate of a gate that is gone", step: { type: "delete_gate", gate_id: "gone", destructive: false }, views: [] },
    { what: "rename_gate without an id", step: { type: "rename_gate", new_name: "B" }, missing: "gate_id" },
    { what: "rename_gate of empty texts", step: { type: "rename_gate", gate_id: "", new_name: "" }, missing: "gate_id, new_name" },
  ])("$what is applied only when it can change something", async ({ step, views, missing }) => {
    const action = step as unknown as AssistantAction;
    const h = harness([reply([action])]);
    const message = await turn(h);
    await h.conversation.apply(message.id, 0);
    const state = h.conversation.stepOf(message.id, 0);
    if (missing === undefined) {
      expect(state?.status).toBe("applied");
      expect(h.views).toEqual(views);
    } else {
      const error = t("copilot.actions.missingStepFields", { fields: missing });
      expect(state).toEqual({ status: "error", error: `${describeAction(action, h.stores, t)}: ${error}` });
      expect(h.views).toEqual([]);
    }
  });

  test("a gating-model step waits for the compensation check", async () => {
    const gx4 = rect("T cells", { source: "gx-4" });
    for (const [accept, status, count] of [
      [false, undefined, 0],
      [true, "applied", 1],
      [new Error("No matrix."), "error", 0],
    ] as const) {
      const h = harness([reply([gx4])], { gx4Accept: accept });
      const message = await turn(h);
      await h.conversation.apply(message.id, 0);
      expect(h.conversation.stepOf(message.id, 0)?.status).toBe(status);
      expect(h.store.gates).toHaveLength(count);
      if (count) expect(h.store.gates[0].origin).toMatchObject({ kind: "gx-4", tool: "apply_model_gates" });
    }
  });

  test("a parent named by two existing gates and no earlier step stays unresolved", async () => {
    const h = harness([reply([rect("Child", { parent_gate_name: "Twin" })])]);
    h.store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 } as never, name: "Twin" });
    h.store.addGate({ gate: { type: "range", param_index: 0, min: 0, max: 1 } as never, name: "Twin" });
    const message = await turn(h);
    expect(h.conversation.unresolvedParent(message.id, 0)).toBe("Twin");
    await h.conversation.applyAll(message.id);
    expect(h.conversation.stepOf(message.id, 0)?.error).toContain("has not been applied or no longer exists");
    expect(h.store.gates).toHaveLength(2);
  });

  // A parent (or operand) whose step was skipped is said as the step gives it: its name, else its id.
  test.each([
    {
      what: "a child that names its parent by id only",
      second: rect("Singlets", { parent_gate_id: "p-lymph" }),
      parent: "p-lymph",
      said: "p-lymph",
    },
    {
      what: "a child that names its parent by id and name",
      second: rect("Singlets", { parent_gate_id: "p-lymph", parent_gate_name: "Lymphs" }),
      parent: "Lymphs",
      said: "Lymphs",
    },
    {
      what: "a boolean gate whose operand is named by id only",
      second: create({ name: "Both", gate_type: "boolean", operation: "and", operand_gate_ids: ["p-lymph", "p-lymph"] }),
      parent: null,
      said: "p-lymph",
    },
    {
      what: "a boolean gate whose operand is given a name",
      second: create({ name: "Both", gate_type: "boolean", operation: "and", operand_gate_ids: ["p-lymph", "p-lymph"], operand_names: ["Lymphs", "Lymphs"] }),
      parent: null,
      said: "Lymphs",
    },
  ])("$what is not created before it, and says it as given", async ({ second, parent, said }) => {
    const h = harness([reply([rect("Lymphocytes", { gate_id: "p-lymph" }), second])]);
    const message = await turn(h);
    h.conversation.skip(message.id, 0);
    expect(h.conversation.unresolvedParent(message.id, 1)).toBe(parent);
    await h.conversation.apply(message.id, 1);
    const error = h.conversation.stepOf(message.id, 1)?.error ?? "";
    expect(error).toContain(`“${said}” has not been applied or no longer exists`);
    expect(h.store.gates).toHaveLength(0);
  });

  test("descriptions, and refused-gate notices split into rebuilt and dropped", () => {
    const { stores } = harness([]);
    const table: [AssistantAction, string][] = [
      [{ type: "set_plot_parameters", x_parameter: 2, y_parameter: 9 }, "Change plot axes to CD3 (FL1-A) vs [9]"],
      [{ type: "set_transform", axis: "x", transform_type: "logicle" }, "Set X axis transform to logicle"],
      [{ type: "toggle_compensation", enable: null }, "Toggle compensation"],
      [{ type: "rename_gate", gate_id: "a", new_name: "B" }, "Rename gate to: B"],
      [create({ gate_type: "hexagon", parent_gate_name: "Live" }), 'Create hexagon gate "unnamed" under Live'],
      // A kind of a later core's, which this page does not know.
      [{ type: "teleport" } as unknown as AssistantAction, "Unknown action"],
    ];
    for (const [action, text] of table) expect(describeAction(action, stores, t)).toBe(text);
    expect(proposalProblem({ gate_type: "boolean" }, t)).toBeNull();
    const executions = [
      { tool_name: "create_gate", arguments: { name: "CD4+" }, is_error: true },
      { tool_name: "create_gate", arguments: { name: "CD4+" }, is_error: true },
      { tool_name: "create_gate", arguments: {}, is_error: true },
      { tool_name: "create_gate", arguments: { name: "CD8+" }, is_error: false },
    ];
    const refused = refusedGateNames(executions, [rect("CD4+")], t);
    expect(refused).toEqual({ rebuilt: ["CD4+"], dropped: ["a gate"] });
    expect(refusedNotices(refused, t)).toEqual([t("copilot.refused.rebuiltSingle", { name: "CD4+" }), t("copilot.refused.droppedSingle", { name: "a gate" })]);
  });
});
