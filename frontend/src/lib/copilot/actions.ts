// The Copilot's proposed steps: how each is described and checked, where a proposed gate finds its
// parent among the gates and the earlier steps, and what applying it does to the page's stores.
// Nothing here changes a store until a step is applied; a skipped step touches nothing.

import { makeOrigin, normalizeDataProvenance, originLabel } from "../gates/origin";
import type { GateStore } from "../gates/gateStore.svelte";
import type { GateRecord, GateSpec, Translate } from "../gates/types";
import { otherActionKind, type ActionOfType, type AssistantAction } from "../bridge/wire/assistantAction";
import { readProposedGate, type ProposedGate } from "../bridge/wire/proposedGate";
import { otherGateKind } from "../bridge/wire/gates";

export type { AssistantAction } from "../bridge/wire/assistantAction";
export type StepStatus = "applied" | "skipped" | "error";

export interface StepState {
  status?: StepStatus;
  error?: string;
  createdIds?: string[];
}

type GateOperations = Pick<GateStore, "importedNames" | "addGate" | "addBooleanGate" | "addQuadrantGates" | "removeGate" | "renameGate" | "evaluateAllGates">;

/** What a step needs of the page: the gate store, the plot view, the compensation and the file. */
export interface ActionStores extends GateOperations {
  gates(): readonly GateRecord[];
  activeFile(): { path: string; parameters: readonly { short_name: string }[] } | null;
  displayName(path: string, index: number): string | undefined;
  updateParams(x: number, y: number): void;
  updateTransform(axis: "x" | "y", transform: string, options: { chosen: true }): void;
  compensationApplied(): boolean;
  toggleCompensation(): void;
  /** The gating model's compensation check for the active file: false when declined; throws a failure. */
  gx4CompensationCheck(): Promise<boolean>;
  translateError(failure: unknown): string;
  formatNumber(value: number): string;
}

/** Who asked for the step: the reply's assistant record and the panel's conversation. */
export interface StepOrigin {
  assistant: { provider: string; model: string | null } | null;
  conversationId: string;
}

/** The kinds a proposed gate may name: every kind of definition but a label population. */
type ProposedKind = Exclude<GateSpec["type"], "label">;

/**
 * The coordinates each kind must be given. A kind added to GateSpec fails to compile here until
 * it is listed, and in the switch that builds it.
 */
const REQUIRED_COORDINATES = {
  quadrant: ["center_x", "center_y"],
  boolean: [],
  rectangle: ["x_min", "x_max", "y_min", "y_max"],
  polygon: [],
  ellipse: ["center_x", "center_y", "radius_x", "radius_y"],
  range: ["min", "max"],
} as const satisfies Record<ProposedKind, readonly string[]>;

type RequiredNumbers<K extends ProposedKind> = Record<(typeof REQUIRED_COORDINATES)[K][number], number>;

function isProposedKind(word: string): word is ProposedKind {
  return Object.hasOwn(REQUIRED_COORDINATES, word);
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}
function num(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** The kind's required coordinates as finite numbers, or null when one of them is not. */
function requiredNumbers<K extends ProposedKind>(kind: K, coordinates: Record<string, unknown>): RequiredNumbers<K> | null {
  const out: Record<string, number> = {};
  for (const key of REQUIRED_COORDINATES[kind] as readonly string[]) {
    const value = num(coordinates[key]);
    if (value === undefined) return null;
    out[key] = value;
  }
  return out as RequiredNumbers<K>;
}

/** A polygon's vertices when every one is a pair of finite numbers, else null. */
function polygonVertices(value: unknown): [number, number][] | null {
  if (!Array.isArray(value)) return null;
  const vertices: [number, number][] = [];
  for (const v of value) {
    const x = Array.isArray(v) ? num(v[0]) : undefined;
    const y = Array.isArray(v) ? num(v[1]) : undefined;
    if (x === undefined || y === undefined) return null;
    vertices.push([x, y]);
  }
  return vertices;
}
function obj(value: unknown): Record<string, unknown> {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}
/** The proposed gate of a create_gate step; nothing for the other kinds. */
export function definitionOf(action: AssistantAction | undefined): ProposedGate {
  return readProposedGate(isCreate(action) ? action.definition : undefined);
}
function isCreate(action: AssistantAction | undefined): action is ActionOfType<"create_gate"> {
  return action?.type === "create_gate";
}

/** The ids a create_gate step proposes: its four quadrant ids, else its one id. */
function stepIds(action: AssistantAction): string[] {
  const def = definitionOf(action);
  return def.gate_ids ?? (def.gate_id ? [def.gate_id] : []);
}
function stepNames(action: AssistantAction): string[] {
  const def = definitionOf(action);
  return def.names?.map((n) => n.trim()) ?? (def.name ? [def.name] : []);
}

export const stepKey = (messageId: string, index: number) => `${messageId}:${index}`;

/** Indices of the create_gate steps whose name a later step of the reply proposes again. */
export function supersededSteps(actions: readonly AssistantAction[]): Set<number> {
  const last = new Map<string, number>();
  actions.forEach((a, i) => {
    const name = definitionOf(a).name;
    if (isCreate(a) && name) last.set(name, i);
  });
  const out = new Set<number>();
  actions.forEach((a, i) => {
    const name = definitionOf(a).name;
    if (isCreate(a) && name && last.get(name) !== i) out.add(i);
  });
  return out;
}

export function isDestructive(action: AssistantAction): boolean {
  return action.type === "delete_gate" && action.destructive === true;
}

function parentRef(action: AssistantAction | undefined): { id?: string; name?: string } {
  const def = definitionOf(action);
  const id = def.parent_gate_id?.trim() || undefined;
  const name = def.parent_gate_name?.trim() || id;
  return { id, name };
}

/** The nearest create_gate step before `index` whose ids (or names) hold `key`, with its position there. */
function nearestEarlier(
  actions: readonly AssistantAction[],
  index: number,
  keysOf: (action: AssistantAction) => string[],
  key: string,
): { step: number; position: number } | null {
  for (let step = index - 1; step >= 0; step--) {
    if (!isCreate(actions[step])) continue;
    const position = keysOf(actions[step]).indexOf(key);
    if (position >= 0) return { step, position };
  }
  return null;
}

/** How many proposed ancestors step i has among the earlier steps (indentation, at most 6). */
export function nestingDepth(actions: readonly AssistantAction[], index: number): number {
  let depth = 0;
  let current = index;
  const visited = new Set<number>();
  for (;;) {
    const { id, name } = parentRef(actions[current]);
    if (!name || visited.has(current)) break;
    visited.add(current);
    // The nearest earlier step proposing that id or that name.
    const keys = (a: AssistantAction) => (id && stepIds(a).includes(id) ? [name] : stepNames(a));
    const found = nearestEarlier(actions, current, keys, name);
    if (!found) break;
    depth += 1;
    current = found.step;
  }
  return Math.min(depth, 6);
}

export type ParentResolution = { parentId: string | null } | { unresolved: string };

/** The gate a proposed gate goes under: a created step's gate, an existing gate, or unresolved. */
export function resolveActionParent(
  actions: readonly AssistantAction[],
  index: number,
  states: (i: number) => StepState | undefined,
  gates: readonly GateRecord[],
): ParentResolution {
  const { id, name } = parentRef(actions[index]);
  if (!id && !name) return { parentId: null };
  const exists = (gateId: string | undefined) => gateId !== undefined && gates.some((g) => g.id === gateId);
  const fromStep = (found: { step: number; position: number } | null, unresolved: string): ParentResolution | null => {
    if (!found) return null;
    const created = states(found.step)?.createdIds?.[found.position];
    return exists(created) ? { parentId: created! } : { unresolved };
  };
  if (id) {
    // Unresolved, the parent is said as the step gives it: its name, else its id.
    const found = fromStep(nearestEarlier(actions, index, stepIds, id), name ?? id);
    if (found) return found;
    if (exists(id)) return { parentId: id };
  }
  if (name) {
    const found = fromStep(nearestEarlier(actions, index, stepNames, name), name);
    if (found) return found;
    const named = gates.filter((g) => g.name === name);
    if (named.length === 1) return { parentId: named[0].id };
  }
  return { unresolved: name ?? "" };
}

function channelName(stores: ActionStores, index: number | undefined, withDisplay: boolean): string {
  if (index === undefined) return "?";
  const file = stores.activeFile();
  const parameter = file?.parameters[index];
  if (!file || !parameter) return `[${index}]`;
  const display = withDisplay ? stores.displayName(file.path, index) : undefined;
  return display && display !== parameter.short_name ? `${display} (${parameter.short_name})` : parameter.short_name;
}

export function gateTypeWord(type: string | undefined, t: Translate): string {
  const word = type ?? "gate";
  return isProposedKind(word) || word === "gate" ? t(`copilot.actions.gateTypes.${word}`) : word;
}

/** The one-line description of a step, in the interface language. */
export function describeAction(action: AssistantAction, stores: ActionStores, t: Translate): string {
  switch (action.type) {
    case "create_gate": {
      const def = definitionOf(action);
      const name = def.name || t("copilot.actions.unnamed");
      const type = gateTypeWord(def.gate_type, t);
      const parent = def.parent_gate_name;
      return parent ? t("copilot.actions.createGateUnder", { type, name, parent }) : t("copilot.actions.createGate", { type, name });
    }
    case "set_plot_parameters":
      return t("copilot.actions.setAxes", {
        x: channelName(stores, num(action.x_parameter), true),
        y: channelName(stores, num(action.y_parameter), true),
      });
    case "set_transform":
      return t("copilot.actions.setTransform", { axis: action.axis.toUpperCase(), transform: action.transform_type });
    case "toggle_compensation":
      return t(
        action.enable === true
          ? "copilot.actions.enableCompensation"
          : action.enable === false
            ? "copilot.actions.disableCompensation"
            : "copilot.actions.toggleCompensation",
      );
    case "delete_gate":
      return t("copilot.actions.deleteGate", { id: stores.gates().find((g) => g.id === action.gate_id)?.name ?? action.gate_id });
    case "rename_gate":
      return t("copilot.actions.renameGate", { name: action.new_name });
    default:
      return otherActionKind(action, t("copilot.actions.unknown"));
  }
}

/** The coordinates line of a create_gate step, or null. */
export function coordinatesLine(action: AssistantAction, stores: ActionStores, t: Translate): string | null {
  if (!isCreate(action)) return null;
  const def = definitionOf(action);
  if (!def.coordinates) return null;
  const c = def.coordinates;
  const X = channelName(stores, def.x_parameter_index, false);
  const Y = channelName(stores, def.y_parameter_index, false);
  const f = (v: unknown) => stores.formatNumber(Math.round((v as number) * 10) / 10);
  const all = (...keys: string[]) => keys.every((k) => num(c[k]) !== undefined);
  if (all("x_min", "x_max", "y_min", "y_max")) return `${X} ${f(c.x_min)} – ${f(c.x_max)} · ${Y} ${f(c.y_min)} – ${f(c.y_max)}`;
  if (all("center_x", "center_y", "radius_x", "radius_y")) return `${X} ${f(c.center_x)} ±${f(c.radius_x)} · ${Y} ${f(c.center_y)} ±${f(c.radius_y)}`;
  if (all("min", "max")) return `${X} ${f(c.min)} – ${f(c.max)}`;
  if (Array.isArray(c.vertices)) return t("copilot.actions.polygonVertices", { x: X, y: Y, count: c.vertices.length });
  return null;
}

export type StepBadge = { kind: "gx4" | "dataDriven" | "lowConfidence" | "computed"; low?: boolean } | null;

export function stepBadge(action: AssistantAction): StepBadge {
  if (!isCreate(action)) return null;
  const def = definitionOf(action);
  if (def.source === "gx-4") return { kind: "gx4" };
  const provenance = normalizeDataProvenance(def);
  if (provenance) return { kind: "dataDriven", low: provenance.confidence === "low" };
  if (def.confidence === "low") return { kind: "lowConfidence" };
  if (def.computed_by !== undefined) return { kind: "computed" };
  return null;
}

/** The destructive note's origin text: the gate's origin, or the unknown origin when it is gone. */
export function destructiveOrigin(action: AssistantAction, gates: readonly GateRecord[], t: Translate): string {
  const gate = action.type === "delete_gate" ? gates.find((g) => g.id === action.gate_id) : undefined;
  return gate ? originLabel(gate, t) : t("gating.origin.unknown");
}

/**
 * Refused-gate notices: names of failed create_gate executions split into those a step of the
 * reply rebuilt and those dropped.
 */
export function refusedGateNames(
  executions: readonly { tool_name: string; arguments: unknown; is_error: boolean }[],
  actions: readonly AssistantAction[],
  t: Translate,
): { rebuilt: string[]; dropped: string[] } {
  const names: string[] = [];
  for (const e of executions) {
    if (e.tool_name !== "create_gate" || !e.is_error) continue;
    const name = text(obj(e.arguments).name)?.trim() || t("copilot.refused.unnamed");
    if (!names.includes(name)) names.push(name);
  }
  const proposed = new Set(actions.filter(isCreate).map((a) => definitionOf(a).name?.trim()));
  return { rebuilt: names.filter((n) => proposed.has(n)), dropped: names.filter((n) => !proposed.has(n)) };
}

export function refusedNotices(refused: { rebuilt: string[]; dropped: string[] }, t: Translate): string[] {
  const out: string[] = [];
  const one = (names: string[], single: string, multiple: string) => {
    if (names.length === 1) out.push(t(single, { name: names[0] }));
    else if (names.length > 1) out.push(t(multiple, { count: names.length, names: names.join(", ") }));
  };
  one(refused.rebuilt, "copilot.refused.rebuiltSingle", "copilot.refused.rebuiltMultiple");
  one(refused.dropped, "copilot.refused.droppedSingle", "copilot.refused.droppedMultiple");
  return out;
}

// ---- applying ----

/**
 * Why a proposed gate cannot be built as it stands: an unknown type, or coordinates missing.
 * A gate is never made from stand-in numbers the model did not give.
 */
export function proposalProblem(definition: ProposedGate, t: Translate): string | null {
  const type = definition.gate_type ?? "rectangle";
  if (!isProposedKind(type)) return t("copilot.actions.unknownGateType", { type });
  const c = definition.coordinates ?? {};
  const missing: string[] = [];
  if (type !== "boolean" && definition.x_parameter_index === undefined) missing.push("x_parameter_index");
  if (type !== "boolean" && type !== "range" && definition.y_parameter_index === undefined) missing.push("y_parameter_index");
  missing.push(...(REQUIRED_COORDINATES[type] as readonly string[]).filter((k) => num(c[k]) === undefined));
  if (type === "polygon" && (polygonVertices(c.vertices)?.length ?? 0) < 3) missing.push("vertices");
  if (missing.length === 0) return null;
  return t("copilot.actions.missingCoordinates", { type: gateTypeWord(type, t), fields: missing.join(", ") });
}

class StepFailure extends Error {}

/**
 * The fields a step needs, each missing when it is absent or an empty text: a step that lacks one
 * would change nothing, so it fails naming them rather than count as applied.
 */
function given<T extends Record<string, unknown>>(fields: T, t: Translate): { [K in keyof T]: Exclude<T[K], undefined> } {
  const missing = Object.keys(fields).filter((key) => fields[key] === undefined || fields[key] === "");
  if (missing.length > 0) throw new StepFailure(t("copilot.actions.missingStepFields", { fields: missing.join(", ") }));
  return fields as { [K in keyof T]: Exclude<T[K], undefined> };
}

function createProposedGate(
  actions: readonly AssistantAction[],
  index: number,
  states: (i: number) => StepState | undefined,
  stores: ActionStores,
  origin: StepOrigin,
  t: Translate,
): string[] {
  const def = definitionOf(actions[index]);
  const problem = proposalProblem(def, t);
  if (problem) throw new StepFailure(problem);
  const type = def.gate_type ?? "rectangle";
  if (!isProposedKind(type)) throw new StepFailure(t("copilot.actions.unknownGateType", { type }));
  const gates = stores.gates();
  const inUse = new Set(gates.map((g) => g.id));
  const name = stores.importedNames([def.name || "AI Gate"])[0];
  const computedBy = def.computed_by;
  const gateOrigin = (tool?: string) =>
    def.source === "gx-4"
      ? makeOrigin("gx-4", { tool: "apply_model_gates", conversationId: origin.conversationId })
      : makeOrigin("copilot", {
          provider: origin.assistant?.provider,
          model: origin.assistant?.model ?? undefined,
          conversationId: origin.conversationId,
          tool: computedBy ?? tool,
        });
  const x = def.x_parameter_index ?? 0;
  const y = def.y_parameter_index ?? 1;
  const c = def.coordinates ?? {};
  const parentFailure = (parent: string) => new StepFailure(t("copilot.actions.parentNotApplied", { parent }));

  if (type === "boolean") {
    const given = def.operand_gate_ids ?? [];
    const names = def.operand_names ?? [];
    const operands = given.map((operand) => {
      const found = nearestEarlier(actions, index, stepIds, operand);
      return (found && states(found.step)?.createdIds?.[found.position]) || operand;
    });
    if (operands.length === 0) throw parentFailure("");
    const missing = operands.findIndex((o) => !inUse.has(o));
    // A missing operand is said by the name given for it, else by its id.
    if (missing >= 0) throw parentFailure(names[missing] ?? given[missing] ?? "");
    const operation = def.operation === "or" || def.operation === "not" ? def.operation : "and";
    const withId = def.gate_id;
    return [
      stores.addBooleanGate(operation, operands, name, {
        withId: withId && !inUse.has(withId) ? withId : undefined,
        origin: gateOrigin("create_boolean_gate"),
      }),
    ];
  }

  const parent = resolveActionParent(actions, index, states, gates);
  if ("unresolved" in parent) throw parentFailure(parent.unresolved);

  // The numbers proposalProblem found there.
  const numbers = <K extends ProposedKind>(kind: K): RequiredNumbers<K> => {
    const found = requiredNumbers(kind, c);
    if (!found) throw new StepFailure(proposalProblem(def, t) ?? "");
    return found;
  };
  let gate: GateSpec;
  switch (type) {
    case "quadrant": {
      const { center_x, center_y } = numbers(type);
      const ids = stepIds(actions[index]).map((id) => (inUse.has(id) ? "" : id));
      return stores.addQuadrantGates(x, y, center_x, center_y, parent.parentId, undefined, {
        names: def.names,
        ids,
        groupId: def.quadrant_group_id,
        origin: gateOrigin("create_quadrant_gates"),
      });
    }
    case "rectangle": {
      const { x_min, x_max, y_min, y_max } = numbers(type);
      gate = { type, x_param_index: x, y_param_index: y, x_min, x_max, y_min, y_max };
      break;
    }
    case "ellipse": {
      const { center_x, center_y, radius_x, radius_y } = numbers(type);
      gate = { type, x_param_index: x, y_param_index: y, center_x, center_y, radius_x, radius_y, rotation: num(c.rotation) ?? 0 };
      break;
    }
    case "range": {
      const { min, max } = numbers(type);
      gate = { type, param_index: x, min, max };
      break;
    }
    case "polygon":
      gate = { type, x_param_index: x, y_param_index: y, vertices: polygonVertices(c.vertices) ?? [] };
      break;
    default:
      return otherGateKind(type, []);
  }
  const id = def.gate_id;
  return [
    stores.addGate({
      gate,
      name,
      parentId: parent.parentId,
      id: id && !inUse.has(id) ? id : null,
      dataProvenance: normalizeDataProvenance(def),
      origin: gateOrigin(),
    }),
  ];
}

/** Carries one step out; answers its state after (applied or error). */
export async function carryOut(
  actions: readonly AssistantAction[],
  index: number,
  states: (i: number) => StepState | undefined,
  stores: ActionStores,
  origin: StepOrigin,
  t: Translate,
): Promise<StepState> {
  const action = actions[index];
  try {
    switch (action.type) {
      case "set_plot_parameters": {
        const { x_parameter, y_parameter } = given({ x_parameter: num(action.x_parameter), y_parameter: num(action.y_parameter) }, t);
        stores.updateParams(x_parameter, y_parameter);
        break;
      }
      case "set_transform": {
        const { axis, transform_type } = given({ axis: text(action.axis), transform_type: text(action.transform_type) }, t);
        // "both" sets the two axes, "x" the x axis and any other text the y axis.
        const axes = axis === "both" ? (["x", "y"] as const) : ([axis === "x" ? "x" : "y"] as const);
        for (const one of axes) stores.updateTransform(one, transform_type, { chosen: true });
        break;
      }
      case "create_gate": {
        const definition: unknown = action.definition;
        given({ definition: definition && typeof definition === "object" && !Array.isArray(definition) ? definition : undefined }, t);
        const createdIds = createProposedGate(actions, index, states, stores, origin, t);
        const file = stores.activeFile();
        if (file) await stores.evaluateAllGates(file.path);
        return { status: "applied", createdIds };
      }
      case "toggle_compensation": {
        const on = stores.compensationApplied();
        if (action.enable === undefined || action.enable === null || (action.enable === true) !== on) stores.toggleCompensation();
        break;
      }
      case "delete_gate": {
        const { gate_id: id } = given({ gate_id: text(action.gate_id) }, t);
        // A gate that is gone already is not there to delete: nothing to do.
        if (!stores.gates().some((g) => g.id === id)) break;
        stores.removeGate(id);
        const file = stores.activeFile();
        if (file) await stores.evaluateAllGates(file.path);
        break;
      }
      case "rename_gate": {
        const { gate_id, new_name } = given({ gate_id: text(action.gate_id), new_name: text(action.new_name) }, t);
        stores.renameGate(gate_id, new_name);
        break;
      }
      default:
        throw new StepFailure(otherActionKind(action, t("copilot.actions.unknownAction", { type: String((action as { type?: unknown }).type ?? "") })));
    }
    return { status: "applied" };
  } catch (failure) {
    const error = failure instanceof StepFailure ? failure.message : stores.translateError(failure);
    return { status: "error", error: t("copilot.actions.failedWith", { action: describeAction(action, stores, t), error }) };
  }
}

export function isGx4Step(action: AssistantAction): boolean {
  return isCreate(action) && definitionOf(action).source === "gx-4";
}

/** The steps "Apply all" takes, in order: untouched, neither superseded nor destructive. */
export function applyAllCandidates(actions: readonly AssistantAction[], states: (i: number) => StepState | undefined): number[] {
  const superseded = supersededSteps(actions);
  return actions.flatMap((a, i) => (states(i)?.status === undefined && !superseded.has(i) && !isDestructive(a) ? [i] : []));
}
